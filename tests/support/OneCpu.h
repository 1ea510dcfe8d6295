#pragma once
// Runs a call with the calling thread kept to one CPU: the engine's pixel passes then count one usable CPU and work
// on this thread alone, which gives the pixels their runs on several threads must match.
#include <sched.h>

#include <functional>

namespace testsupport {

inline void OnOneCpu(const std::function<void()>& Call) {
  cpu_set_t all;
  CPU_ZERO(&all);
  sched_getaffinity(0, sizeof all, &all);
  cpu_set_t one;
  CPU_ZERO(&one);
  for (int c = 0; c < CPU_SETSIZE; ++c)
    if (CPU_ISSET(c, &all)) {
      CPU_SET(c, &one);
      break;
    }
  struct TRestore {
    const cpu_set_t& All;
    ~TRestore() { sched_setaffinity(0, sizeof All, &All); }
  } restore{all};
  sched_setaffinity(0, sizeof one, &one);
  Call();
}

}  // namespace testsupport
