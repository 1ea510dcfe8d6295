#include "Memory.h"

#include <sys/mman.h>
#include <unistd.h>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <mutex>
#include <new>
#include <unordered_map>

// The address sanitizer checks what the C library's allocator hands out: under it every block comes from there.
#if defined(__SANITIZE_ADDRESS__)
#define LUMI_BLOCKS_FROM_HEAP 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(memory_sanitizer)
#define LUMI_BLOCKS_FROM_HEAP 1
#endif
#endif

namespace plat::classlib {

namespace {
[[maybe_unused]] constexpr std::size_t PageBytes = 4096;
// Mapped in steps of a huge page: the system can then back them with huge pages, which cost less to touch first,
// and blocks of nearby sizes round to one size a kept block serves.
[[maybe_unused]] constexpr std::size_t HugePageBytes = std::size_t(2) << 20;
// A kept block serves a request at most an eighth smaller: more would hold memory nothing uses.
[[maybe_unused]] constexpr std::size_t SlackShare = 8;

[[maybe_unused]] std::size_t MappedBytes(std::size_t Bytes) {
  const std::size_t step = Bytes >= HugePageBytes ? HugePageBytes : PageBytes;
  return (Bytes + step - 1) / step * step;
}

struct TBlock {
  void* Address = nullptr;
  std::size_t Bytes = 0;
};

struct TStore {
  std::mutex Lock;
  int Holders = 0;
  // Kept blocks, oldest first.
  std::deque<TBlock> Kept;
  std::size_t KeptBytes = 0;
  // Blocks in use, by address: a block kept and reused may be larger than the request that gives it back.
  std::unordered_map<void*, std::size_t> Live;
  std::size_t LiveBytes = 0;
};

// Never destroyed: a picture may be freed after the program's statics are gone.
TStore& Store() {
  static TStore* store = new TStore;
  return *store;
}

// Gives blocks back to the system, and what the C library holds freed: what others took meanwhile through it (the
// renderer's textures and targets) and freed in the middle of its heaps would stay with the process. Called
// without the lock: it takes a while.
[[maybe_unused]] void LetGo(const std::deque<TBlock>& Blocks) {
  for (const TBlock& b : Blocks) munmap(b.Address, b.Bytes);
#if defined(__GLIBC__)
  malloc_trim(0);
#endif
}

// Gives back the oldest kept blocks, of at least Bytes together (all when they hold less): room for a block about to
// be mapped afresh. One at a time, each unmapped outside the lock, and without taking memory to list them.
[[maybe_unused]] void MakeRoom(TStore& S, std::size_t Bytes) {
  for (std::size_t freed = 0; freed < Bytes;) {
    TBlock b;
    {
      std::lock_guard guard(S.Lock);
      if (S.Kept.empty()) return;
      b = S.Kept.front();
      S.Kept.pop_front();
      S.KeptBytes -= b.Bytes;
    }
    munmap(b.Address, b.Bytes);
    freed += b.Bytes;
  }
}

// The kept block that serves Bytes best, taken out of the store; nil when none does. Called with the lock held.
[[maybe_unused]] TBlock TakeKept(TStore& S, std::size_t Bytes) {
  auto best = S.Kept.end();
  for (auto it = S.Kept.begin(); it != S.Kept.end(); ++it)
    if (it->Bytes >= Bytes && it->Bytes - Bytes <= Bytes / SlackShare && (best == S.Kept.end() || it->Bytes < best->Bytes))
      best = it;
  if (best == S.Kept.end()) return {};
  const TBlock b = *best;
  S.Kept.erase(best);
  S.KeptBytes -= b.Bytes;
  return b;
}

}  // namespace

std::size_t MostKeptBytes() {
  static const std::size_t most = [] {
    const long pages = sysconf(_SC_PHYS_PAGES), pageBytes = sysconf(_SC_PAGESIZE);
    // Without a figure, as much as a machine of 4 GiB would keep.
    if (pages <= 0 || pageBytes <= 0) return std::size_t(512) << 20;
    return std::size_t(pages) / 8 * std::size_t(pageBytes);
  }();
  return most;
}

void* TakeBlock(std::size_t Bytes, bool Zeroed) {
  if (Bytes == 0) Bytes = 1;
#if !defined(LUMI_BLOCKS_FROM_HEAP)
  if (Bytes >= LargeBlockBytes) {
    TStore& s = Store();
    const std::size_t mapped = MappedBytes(Bytes);
    TBlock b;
    bool fresh = false;
    {
      std::lock_guard guard(s.Lock);
      b = TakeKept(s, mapped);
    }
    if (!b.Address) {
      MakeRoom(s, mapped);
      void* p = mmap(nullptr, mapped, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
      if (p == MAP_FAILED) return nullptr;
      madvise(p, mapped, MADV_HUGEPAGE);
      b = {p, mapped};
      fresh = true;
    }
    try {
      std::lock_guard guard(s.Lock);
      s.Live.emplace(b.Address, b.Bytes);
      s.LiveBytes += b.Bytes;
    } catch (const std::bad_alloc&) {
      // No room to note it: the block is nobody's, and goes back.
      munmap(b.Address, b.Bytes);
      return nullptr;
    }
    if (Zeroed && !fresh) std::memset(b.Address, 0, Bytes);
    return b.Address;
  }
#endif
  return Zeroed ? std::calloc(1, Bytes) : std::malloc(Bytes);
}

void GiveBackBlock(void* Block, std::size_t Bytes) {
  if (!Block) return;
#if !defined(LUMI_BLOCKS_FROM_HEAP)
  if (Bytes >= LargeBlockBytes) {
    TStore& s = Store();
    std::deque<TBlock> gone;
    {
      std::lock_guard guard(s.Lock);
      const auto live = s.Live.find(Block);
      if (live == s.Live.end()) std::abort();  // not a block of ours: memory is corrupt
      const TBlock b{Block, live->second};
      s.Live.erase(live);
      s.LiveBytes -= b.Bytes;
      if (s.Holders > 0) {
        s.Kept.push_back(b);
        s.KeptBytes += b.Bytes;
        while (s.KeptBytes > MostKeptBytes()) {
          gone.push_back(s.Kept.front());
          s.KeptBytes -= s.Kept.front().Bytes;
          s.Kept.pop_front();
        }
      } else {
        gone.push_back(b);
      }
    }
    // Unmapped outside the lock: giving back a large block takes a while.
    for (const TBlock& b : gone) munmap(b.Address, b.Bytes);
    return;
  }
#else
  (void)Bytes;
#endif
  std::free(Block);
}

TReuseFreedMemory::TReuseFreedMemory() {
  TStore& s = Store();
  std::lock_guard guard(s.Lock);
  ++s.Holders;
}

TReuseFreedMemory::~TReuseFreedMemory() {
  TStore& s = Store();
  std::deque<TBlock> gone;
  {
    std::lock_guard guard(s.Lock);
    if (--s.Holders > 0) return;
    gone.swap(s.Kept);
    s.KeptBytes = 0;
  }
#if !defined(LUMI_BLOCKS_FROM_HEAP)
  LetGo(gone);
#endif
}

void LetGoKeptBlocks() {
  TStore& s = Store();
  std::deque<TBlock> gone;
  {
    std::lock_guard guard(s.Lock);
    gone.swap(s.Kept);
    s.KeptBytes = 0;
  }
#if !defined(LUMI_BLOCKS_FROM_HEAP)
  LetGo(gone);
#endif
}

void LetGoPages(void* First, std::size_t Bytes) {
#if !defined(LUMI_BLOCKS_FROM_HEAP)
  const auto first = reinterpret_cast<std::uintptr_t>(First);
  const std::uintptr_t from = (first + PageBytes - 1) / PageBytes * PageBytes, to = (first + Bytes) / PageBytes * PageBytes;
  if (to > from) madvise(reinterpret_cast<void*>(from), to - from, MADV_DONTNEED);
#else
  (void)First;
  (void)Bytes;
#endif
}

void ClearLettingPagesGo(void* First, std::size_t Bytes) {
  auto* bytes = static_cast<unsigned char*>(First);
#if !defined(LUMI_BLOCKS_FROM_HEAP)
  const auto first = reinterpret_cast<std::uintptr_t>(First);
  const std::uintptr_t from = (first + PageBytes - 1) / PageBytes * PageBytes, to = (first + Bytes) / PageBytes * PageBytes;
  if (to > from) {
    std::memset(bytes, 0, from - first);
    madvise(reinterpret_cast<void*>(from), to - from, MADV_DONTNEED);
    std::memset(reinterpret_cast<unsigned char*>(to), 0, first + Bytes - to);
    return;
  }
#endif
  std::memset(bytes, 0, Bytes);
}

void TPagesBehind::Passed(std::size_t Done) {
  Done = std::min(Done, FBytes);
  const auto start = reinterpret_cast<std::uintptr_t>(FBlock);
  const std::uintptr_t upto = Done == FBytes ? start + FBytes : (start + Done) / HugePageBytes * HugePageBytes;
  if (upto <= start + FGone) return;
  LetGoPages(FBlock + FGone, upto - start - FGone);
  FGone = upto - start;
}

LargeBlockBytesHeld LargeBlocksHeld() {
  TStore& s = Store();
  std::lock_guard guard(s.Lock);
  return {s.LiveBytes, s.KeptBytes, s.Holders > 0};
}

}  // namespace plat::classlib
