#pragma once
// Time spent on the calling thread's own work: a bound on it holds on a busy machine, where the wall clock also
// counts the time other programs had the core.
#include <time.h>

#include <chrono>

namespace testsupport {

inline std::chrono::nanoseconds ThreadCpuTime() {
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return std::chrono::seconds(now.tv_sec) + std::chrono::nanoseconds(now.tv_nsec);
}

}  // namespace testsupport
