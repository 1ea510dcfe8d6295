#pragma once
// Time spent on the calling thread's own work: a bound on it holds on a busy machine, where the wall clock also
// counts the time other programs had the core.
#include <time.h>

#include <chrono>

#include "support/Sanitizers.h"

namespace testsupport {

inline std::chrono::nanoseconds ThreadCpuTime() {
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return std::chrono::seconds(now.tv_sec) + std::chrono::nanoseconds(now.tv_nsec);
}

inline double ThreadCpuMs() { return std::chrono::duration<double, std::milli>(ThreadCpuTime()).count(); }

// The same for the whole process, every thread's work added: for work the code under test hands to threads of its
// own.
inline std::chrono::nanoseconds ProcessCpuTime() {
  timespec now{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
  return std::chrono::seconds(now.tv_sec) + std::chrono::nanoseconds(now.tv_nsec);
}

// How many times slower the code under test runs in the sanitizers' build than in the program a user runs: a bound
// on processor time stated for the program is this many times as large there.
inline constexpr int SanitizedSlowdown = UnderAddressSanitizer ? 4 : 1;

}  // namespace testsupport
