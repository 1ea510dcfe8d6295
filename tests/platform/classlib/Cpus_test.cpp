#include "classlib/Cpus.h"

#include <gtest/gtest.h>
#include <pthread.h>
#include <sched.h>

#include <thread>
#include <vector>

namespace {

// The CPUs this process may use, lowest first.
std::vector<int> AllowedCpus() {
  cpu_set_t set;
  CPU_ZERO(&set);
  std::vector<int> cpus;
  if (sched_getaffinity(0, sizeof set, &set) != 0) return cpus;
  for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu)
    if (CPU_ISSET(cpu, &set)) cpus.push_back(cpu);
  return cpus;
}

// The count a thread sees once its mask holds the first Count allowed CPUs; -1 when the mask cannot be set.
int CountUnder(int Count) {
  const std::vector<int> allowed = AllowedCpus();
  int seen = -1;
  std::thread([&] {
    cpu_set_t set;
    CPU_ZERO(&set);
    for (int i = 0; i < Count; ++i) CPU_SET(allowed[size_t(i)], &set);
    if (pthread_setaffinity_np(pthread_self(), sizeof set, &set) == 0) seen = UsableCpuCount();
  }).join();
  return seen;
}

TEST(UsableCpuCount, FollowsTheAffinityMaskNotTheMachine) {
  const std::vector<int> allowed = AllowedCpus();
  ASSERT_FALSE(allowed.empty());
  EXPECT_EQ(UsableCpuCount(), int(allowed.size()));
  EXPECT_EQ(CountUnder(1), 1);
  if (allowed.size() < 3) GTEST_SKIP() << "a mask narrower than the process's needs three CPUs";
  EXPECT_EQ(CountUnder(2), 2);
  // The narrowing belonged to that thread alone.
  EXPECT_EQ(UsableCpuCount(), int(allowed.size()));
}

}  // namespace
