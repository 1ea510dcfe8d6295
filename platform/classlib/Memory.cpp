#include "Memory.h"

#include <mutex>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace plat::classlib {

namespace {
std::mutex Lock;
int Holders = 0;
// The allocator's own defaults, taken back when the last holder goes.
constexpr int DefaultThreshold = 128 * 1024;
// Larger than any picture the program makes (8192 x 8192 pixels take 256 MiB).
constexpr int KeepUpTo = 1 << 30;
}  // namespace

TReuseFreedMemory::TReuseFreedMemory() {
  std::lock_guard guard(Lock);
  if (Holders++ > 0) return;
#if defined(__GLIBC__)
  mallopt(M_MMAP_THRESHOLD, KeepUpTo);
  mallopt(M_TRIM_THRESHOLD, KeepUpTo);
#endif
}

TReuseFreedMemory::~TReuseFreedMemory() {
  std::lock_guard guard(Lock);
  if (--Holders > 0) return;
#if defined(__GLIBC__)
  mallopt(M_MMAP_THRESHOLD, DefaultThreshold);
  mallopt(M_TRIM_THRESHOLD, DefaultThreshold);
  malloc_trim(0);
#endif
}

}  // namespace plat::classlib
