#include "Cpus.h"

#include <sched.h>

#include <algorithm>
#include <memory>
#include <thread>

int UsableCpuCount() {
  // A machine may have more CPUs than a cpu_set_t holds: the mask grows until the kernel takes it.
  for (int cpus = CPU_SETSIZE; cpus <= (1 << 16); cpus *= 4) {
    const size_t size = CPU_ALLOC_SIZE(cpus);
    const std::unique_ptr<cpu_set_t, void (*)(cpu_set_t*)> set(CPU_ALLOC(cpus), [](cpu_set_t* S) { CPU_FREE(S); });
    if (!set) break;
    CPU_ZERO_S(size, set.get());
    if (sched_getaffinity(0, size, set.get()) == 0) return std::max(1, CPU_COUNT_S(size, set.get()));
  }
  return std::max(1, int(std::thread::hardware_concurrency()));
}
