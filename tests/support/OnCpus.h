#pragma once
// Runs a call with the calling thread kept to a few CPUs: the engine's pixel passes count the CPUs the thread may
// use, so a test sees what a machine of that many CPUs makes.
#include <gtest/gtest.h>
#include <sched.h>

#include <functional>

namespace testsupport {

// False, without calling, when the thread may use fewer than Count CPUs.
inline bool OnCpus(int Count, const std::function<void()>& Call) {
  cpu_set_t all;
  CPU_ZERO(&all);
  if (sched_getaffinity(0, sizeof all, &all) != 0) return false;
  cpu_set_t some;
  CPU_ZERO(&some);
  for (int c = 0, taken = 0; c < CPU_SETSIZE && taken < Count; ++c)
    if (CPU_ISSET(c, &all)) {
      CPU_SET(c, &some);
      ++taken;
    }
  if (CPU_COUNT(&some) < Count) return false;
  struct TRestore {
    const cpu_set_t& All;
    ~TRestore() { sched_setaffinity(0, sizeof All, &All); }
  } restore{all};
  if (sched_setaffinity(0, sizeof some, &some) != 0) return false;
  Call();
  return true;
}

// On one CPU the passes work on this thread alone, which gives the pixels their runs on several threads must match.
inline void OnOneCpu(const std::function<void()>& Call) {
  if (!OnCpus(1, Call)) ADD_FAILURE() << "the thread cannot be kept to one CPU";
}

}  // namespace testsupport
