#pragma once
// The pixels of a picture or a bitmap: a vector of 32-bit words (the standard one's names and meanings, as far as
// pictures use them) whose large storage comes from TakeBlock. A fresh buffer's zeros cost no pass over it: its pages
// are touched as its rows are written, so a picture made and filled a band at a time is touched a band at a time;
// and while memory is kept for reuse, one picture's storage serves the next of about its size.
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <iterator>
#include <type_traits>
#include <utility>

namespace plat::classlib {

class PixelBuffer {
 public:
  using value_type = std::uint32_t;
  using size_type = std::size_t;
  using iterator = std::uint32_t*;
  using const_iterator = const std::uint32_t*;

  PixelBuffer() = default;
  // Count zero pixels.
  explicit PixelBuffer(std::size_t Count) { resize(Count); }
  PixelBuffer(std::size_t Count, std::uint32_t Value) { resize(Count, Value); }
  PixelBuffer(std::initializer_list<std::uint32_t> Values) { assign(Values.begin(), Values.end()); }
  template <class It, class = typename std::iterator_traits<It>::iterator_category>
  PixelBuffer(It First, It Last) {
    assign(First, Last);
  }
  PixelBuffer(const PixelBuffer& Other);
  PixelBuffer(PixelBuffer&& Other) noexcept { swap(Other); }
  PixelBuffer& operator=(const PixelBuffer& Other);
  PixelBuffer& operator=(PixelBuffer&& Other) noexcept;
  ~PixelBuffer();

  std::size_t size() const { return FSize; }
  std::size_t capacity() const { return FCapacity; }
  bool empty() const { return FSize == 0; }
  std::uint32_t* data() { return FData; }
  const std::uint32_t* data() const { return FData; }
  std::uint32_t& operator[](std::size_t I) { return FData[I]; }
  const std::uint32_t& operator[](std::size_t I) const { return FData[I]; }
  std::uint32_t* begin() { return FData; }
  std::uint32_t* end() { return FData + FSize; }
  const std::uint32_t* begin() const { return FData; }
  const std::uint32_t* end() const { return FData + FSize; }
  std::uint32_t& front() { return FData[0]; }
  std::uint32_t& back() { return FData[FSize - 1]; }
  const std::uint32_t& front() const { return FData[0]; }
  const std::uint32_t& back() const { return FData[FSize - 1]; }

  // New pixels are zero (or Value). Raises std::bad_alloc when no memory can be had, the buffer unchanged.
  void resize(std::size_t Count);
  void resize(std::size_t Count, std::uint32_t Value);
  // New pixels hold whatever their storage held (a kept block, the last picture's pixels), for a caller that writes
  // every one before reading any: a picture about to be drawn whole is not cleared first.
  void resize_for_overwrite(std::size_t Count);
  void reserve(std::size_t Count);
  void push_back(std::uint32_t Value);
  void pop_back() { resize(FSize - 1); }
  void assign(std::size_t Count, std::uint32_t Value);
  template <class It>
  void assign(It First, It Last) {
    clear();
    if constexpr (std::is_base_of_v<std::forward_iterator_tag, typename std::iterator_traits<It>::iterator_category>)
      reserve(std::size_t(std::distance(First, Last)));
    for (; First != Last; ++First) push_back(std::uint32_t(*First));
  }
  void clear();
  // Gives the storage back.
  void shrink_to_fit();
  void swap(PixelBuffer& Other) noexcept;

  bool operator==(const PixelBuffer& Other) const;

 private:
  // Storage for at least Count, the pixels kept; Exact takes no room to grow in. Unless Zeroed, the storage past the
  // pixels holds anything.
  void Grow(std::size_t Count, bool Exact, bool Zeroed = true);

  std::uint32_t* FData = nullptr;
  std::size_t FSize = 0;
  std::size_t FCapacity = 0;
  // The storage past the pixels holds zeros: growing into it writes nothing.
  bool FZeroTail = true;
};

inline void swap(PixelBuffer& A, PixelBuffer& B) noexcept { A.swap(B); }

}  // namespace plat::classlib
