#include "support/OnCpus.h"

#include <dlfcn.h>
#include <sched.h>

#include <atomic>

// Named, not unnamed: the file may be compiled in one batch with a test's own helpers.
namespace testsupport::oncpus {

// The CPU count masks read as; 0 while OnCpus does not run.
std::atomic<int> GCount{0};
thread_local int GAsks = 0;

// The mask of Count CPUs: the first Count the real one holds, or all of them and as many more beyond.
void Narrow(size_t Size, cpu_set_t* Set, int Count) {
  int kept = 0;
  const int bits = int(Size * 8);
  for (int cpu = 0; cpu < bits; ++cpu)
    if (CPU_ISSET_S(cpu, Size, Set) && ++kept > Count) CPU_CLR_S(cpu, Size, Set);
  for (int cpu = 0; cpu < bits && kept < Count; ++cpu)
    if (!CPU_ISSET_S(cpu, Size, Set)) {
      CPU_SET_S(cpu, Size, Set);
      ++kept;
    }
}

}  // namespace testsupport::oncpus

// Stands in for the C library's in this binary: the program's code asks through it.
extern "C" int sched_getaffinity(pid_t Pid, size_t Size, cpu_set_t* Set) {
  using TGet = int (*)(pid_t, size_t, cpu_set_t*);
  static const auto real = reinterpret_cast<TGet>(dlsym(RTLD_NEXT, "sched_getaffinity"));
  ++testsupport::oncpus::GAsks;
  const int result = real(Pid, Size, Set);
  const int count = testsupport::oncpus::GCount.load();
  if (result == 0 && Pid == 0 && count > 0) testsupport::oncpus::Narrow(Size, Set, count);
  return result;
}

namespace testsupport {

void OnCpus(int Count, const std::function<void()>& Call) {
  struct TRestore {
    int Before;
    ~TRestore() { oncpus::GCount = Before; }
  } restore{oncpus::GCount.exchange(Count > 0 ? Count : 1)};
  Call();
}

int AffinityAsks() { return oncpus::GAsks; }

}  // namespace testsupport
