#pragma once
// What the heap is asked for while some code runs, for tests of how much memory a reader takes. The sanitizers'
// allocators are watched through one pair of hooks, installed once (they offer no way to take hooks out again) and
// switched on and off.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>

#include "support/Sanitizers.h"

#if defined(LUMI_UNDER_ASAN) || defined(LUMI_UNDER_TSAN)
#define LUMI_HEAP_HOOKS 1
// Declared here: g++'s thread sanitizer comes without the header that declares them.
extern "C" int __sanitizer_install_malloc_and_free_hooks(void (*Malloc)(const volatile void*, std::size_t),
                                                         void (*Free)(const volatile void*));
extern "C" std::size_t __sanitizer_get_allocated_size(const volatile void* Block);
extern "C" std::size_t __sanitizer_get_current_allocated_bytes();
#endif

namespace testsupport {

namespace heapwatch {

#ifdef LUMI_HEAP_HOOKS
// Bytes asked for while Summing; bytes held beyond the start, and the most of them, while Holding.
inline std::atomic<bool> Summing{false}, Holding{false};
inline std::atomic<std::int64_t> Total{0}, Held{0}, MostHeld{0};

// Whether the hooks are in.
inline bool Hooked() {
  static const bool installed =
      __sanitizer_install_malloc_and_free_hooks(
          [](const volatile void*, std::size_t Bytes) {
            if (Summing.load(std::memory_order_relaxed))
              Total.fetch_add(std::int64_t(Bytes), std::memory_order_relaxed);
            if (!Holding.load(std::memory_order_relaxed)) return;
            const std::int64_t now =
                Held.fetch_add(std::int64_t(Bytes), std::memory_order_relaxed) + std::int64_t(Bytes);
            std::int64_t was = MostHeld.load(std::memory_order_relaxed);
            while (now > was && !MostHeld.compare_exchange_weak(was, now, std::memory_order_relaxed)) {
            }
          },
          [](const volatile void* Block) {
            if (Block && Holding.load(std::memory_order_relaxed))
              Held.fetch_sub(std::int64_t(__sanitizer_get_allocated_size(Block)), std::memory_order_relaxed);
          }) != 0;
  return installed;
}
#endif

}  // namespace heapwatch

// The bytes requested from the heap while Body runs, on any thread (freed ones included); -1 when the build cannot
// watch allocations (only the address sanitizer build does). Calls must not overlap.
inline std::int64_t BytesAllocatedDuring(const std::function<void()>& Body) {
#if defined(LUMI_UNDER_ASAN)
  if (!heapwatch::Hooked()) return -1;
  heapwatch::Total = 0;
  heapwatch::Summing = true;
  Body();
  heapwatch::Summing = false;
  return heapwatch::Total.load();
#else
  Body();
  return -1;
#endif
}

// The most heap the process held at once while Body ran, on any thread, above what it held when Body began; -1
// when the build cannot watch allocations (only the sanitizer builds can). Calls must not overlap.
inline std::int64_t PeakHeapGrowthDuring(const std::function<void()>& Body) {
#ifdef LUMI_HEAP_HOOKS
  if (!heapwatch::Hooked()) return -1;
  heapwatch::Held = 0;
  heapwatch::MostHeld = 0;
  heapwatch::Holding = true;
  Body();
  heapwatch::Holding = false;
  return heapwatch::MostHeld.load();
#else
  Body();
  return -1;
#endif
}

// The bytes the heap holds now; -1 where the build cannot tell (only the address sanitizer build can).
inline std::int64_t HeapBytesHeld() {
#if defined(LUMI_UNDER_ASAN)
  return std::int64_t(__sanitizer_get_current_allocated_bytes());
#else
  return -1;
#endif
}

}  // namespace testsupport
