/*
 * Keeps one block of 32-bit pixels through growth, copying, moving and release. Requests for more
 * room go through Grow, which takes a new block, carries the live pixels over and records the
 * capacity the block must later be given back with. FZeroTail ties the calls together: while it is
 * true, resize can expose new pixels without filling them, and shrinking clears it because old
 * pixels then lie past FSize. Copy assignment and shrink_to_fit build a second buffer and swap, so
 * a failed allocation leaves the target unchanged.
 */
#include "PixelBuffer.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <new>

#include "Memory.h"

namespace plat::classlib {

namespace {
// This cap keeps the byte count of a block from wrapping.
constexpr std::size_t MostPixels = std::numeric_limits<std::size_t>::max() / sizeof(std::uint32_t);
}  // namespace

PixelBuffer::PixelBuffer(const PixelBuffer& Other) {
  if (Other.FSize == 0) return;
  Grow(Other.FSize, true);
  std::memcpy(FData, Other.FData, Other.FSize * sizeof(std::uint32_t));
  FSize = Other.FSize;
}

PixelBuffer& PixelBuffer::operator=(const PixelBuffer& Other) {
  if (this != &Other) {
    PixelBuffer copy(Other);
    swap(copy);
  }
  return *this;
}

PixelBuffer& PixelBuffer::operator=(PixelBuffer&& Other) noexcept {
  if (this != &Other) {
    // The old pixels pass to gone and are released with it, so Other ends up empty instead of
    // holding them.
    PixelBuffer gone;
    gone.swap(*this);
    swap(Other);
  }
  return *this;
}

PixelBuffer::~PixelBuffer() {
  if (FData) GiveBackBlock(FData, FCapacity * sizeof(std::uint32_t));
}

void PixelBuffer::Grow(std::size_t Count, bool Exact, bool Zeroed) {
  if (Count <= FCapacity) return;
  if (Count > MostPixels) throw std::bad_alloc();
  // Room to grow, as the standard vector keeps, for pixels added a row at a time.
  const std::size_t capacity = Exact ? Count : std::max(Count, std::min(MostPixels, FCapacity * 2));
  auto* data = static_cast<std::uint32_t*>(TakeBlock(capacity * sizeof(std::uint32_t), Zeroed));
  if (!data) throw std::bad_alloc();
  if (FSize > 0) std::memcpy(data, FData, FSize * sizeof(std::uint32_t));
  // The old block goes back with its own size, so this must come before FCapacity changes.
  if (FData) GiveBackBlock(FData, FCapacity * sizeof(std::uint32_t));
  FData = data;
  FCapacity = capacity;
  FZeroTail = Zeroed;
}

void PixelBuffer::resize(std::size_t Count) {
  if (Count > FSize) {
    // The first sizing is exact; a later one doubles at least, so 100 full pixels resized to 101
    // get room for 200.
    Grow(Count, FSize == 0);
    if (!FZeroTail) std::fill(FData + FSize, FData + Count, 0u);
  } else if (Count < FSize) {
    FZeroTail = false;
  }
  FSize = Count;
}

void PixelBuffer::resize_for_overwrite(std::size_t Count) {
  if (Count > FSize) {
    Grow(Count, FSize == 0, false);
  } else if (Count < FSize) {
    FZeroTail = false;
  }
  FSize = Count;
}

void PixelBuffer::resize(std::size_t Count, std::uint32_t Value) {
  const std::size_t old = FSize;
  resize(Count);
  if (Count > old && Value != 0) std::fill(FData + old, FData + Count, Value);
}

void PixelBuffer::reserve(std::size_t Count) { Grow(Count, true); }

void PixelBuffer::push_back(std::uint32_t Value) {
  if (FSize == FCapacity) Grow(FSize + 1, false);
  FData[FSize++] = Value;
}

void PixelBuffer::assign(std::size_t Count, std::uint32_t Value) {
  clear();
  resize(Count, Value);
}

void PixelBuffer::clear() {
  if (FSize > 0) FZeroTail = false;
  FSize = 0;
}

void PixelBuffer::shrink_to_fit() {
  if (FSize == FCapacity) return;
  PixelBuffer copy(*this);
  swap(copy);
}

void PixelBuffer::swap(PixelBuffer& Other) noexcept {
  std::swap(FData, Other.FData);
  std::swap(FSize, Other.FSize);
  std::swap(FCapacity, Other.FCapacity);
  std::swap(FZeroTail, Other.FZeroTail);
}

bool PixelBuffer::operator==(const PixelBuffer& Other) const {
  return FSize == Other.FSize && (FSize == 0 || std::memcmp(FData, Other.FData, FSize * sizeof(std::uint32_t)) == 0);
}

}  // namespace plat::classlib
