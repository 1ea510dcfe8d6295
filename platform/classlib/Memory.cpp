#include "Memory.h"

#include <mutex>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace plat::classlib {

namespace {
std::mutex Lock;
int Holders = 0;
// Where the allocator's own sliding thresholds end once the program has freed large blocks (its frames and pictures
// do); set, they no longer slide, so the last holder leaves them there rather than at their small start.
constexpr int SettledMapThreshold = 32 * 1024 * 1024, SettledTrimThreshold = 2 * SettledMapThreshold;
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
  mallopt(M_MMAP_THRESHOLD, SettledMapThreshold);
  mallopt(M_TRIM_THRESHOLD, SettledTrimThreshold);
  malloc_trim(0);
#endif
}

}  // namespace plat::classlib
