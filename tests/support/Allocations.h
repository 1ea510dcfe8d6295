#pragma once
// What the heap is asked for while some code runs, for tests of how much memory a reader takes.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>

#include "support/Sanitizers.h"

#if defined(LUMI_UNDER_ASAN)
#include <sanitizer/allocator_interface.h>
extern "C" int __sanitizer_install_malloc_and_free_hooks(void (*Malloc)(const volatile void*, std::size_t),
                                                         void (*Free)(const volatile void*));
#endif

namespace testsupport {

// The bytes requested from the heap while Body runs, on any thread (freed ones included); -1 when the build cannot
// watch allocations (only the sanitizer build can). Calls must not overlap.
inline std::int64_t BytesAllocatedDuring(const std::function<void()>& Body) {
#if defined(LUMI_UNDER_ASAN)
  static std::atomic<bool> Watching{false};
  static std::atomic<std::int64_t> Total{0};
  // The sanitizer offers no way to take hooks out again: install once and switch them on and off.
  static const bool Installed = __sanitizer_install_malloc_and_free_hooks(
                                    [](const volatile void*, std::size_t Bytes) {
                                      if (Watching.load(std::memory_order_relaxed))
                                        Total.fetch_add(std::int64_t(Bytes), std::memory_order_relaxed);
                                    },
                                    [](const volatile void*) {}) != 0;
  if (!Installed) return -1;
  Total = 0;
  Watching = true;
  Body();
  Watching = false;
  return Total.load();
#else
  Body();
  return -1;
#endif
}

// The bytes the heap holds now; -1 where the build cannot tell (only the sanitizer build can).
inline std::int64_t HeapBytesHeld() {
#if defined(LUMI_UNDER_ASAN)
  return std::int64_t(__sanitizer_get_current_allocated_bytes());
#else
  return -1;
#endif
}

}  // namespace testsupport
