// Built without sanitizers, whose allocators would stand in for the system's: what the large-block store does with
// the process's memory. Prints, one per line: the page faults of a round of pictures made on four threads and of the
// same round again, those of a 96 MiB picture made on one thread and again on another, and the resident memory
// (kB) before the keeping began, at its end, and after a picture made and freed with nothing kept.
#include <sys/resource.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "classlib/Memory.h"

namespace {

long Faults() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_minflt;
}

long ResidentKb() {
  std::ifstream in("/proc/self/status");
  for (std::string line; std::getline(in, line);)
    if (line.rfind("VmRSS:", 0) == 0) return std::stol(line.substr(6));
  return -1;
}

// A picture as a render makes one: taken, every page written, given back.
void Picture(std::size_t Bytes) {
  void* block = plat::classlib::TakeBlock(Bytes, true);
  if (!block) return;
  std::memset(block, 0x5A, Bytes);
  plat::classlib::GiveBackBlock(block, Bytes);
}

long OnThreads(int Threads, std::size_t Bytes) {
  const long before = Faults();
  std::vector<std::thread> threads;
  for (int i = 0; i < Threads; ++i) threads.emplace_back(Picture, Bytes);
  for (std::thread& t : threads) t.join();
  return Faults() - before;
}

}  // namespace

int main() {
  constexpr std::size_t Mib = std::size_t(1) << 20;
  const long start = ResidentKb();
  long first = 0, again = 0, big = 0, bigAgain = 0, kept = 0;
  {
    plat::classlib::TReuseFreedMemory keep;
    first = OnThreads(4, 40 * Mib);
    again = OnThreads(4, 40 * Mib);
    big = OnThreads(1, 96 * Mib);
    bigAgain = OnThreads(1, 96 * Mib);
    kept = ResidentKb();
  }
  const long ended = ResidentKb();
  Picture(64 * Mib);
  const long unkept = ResidentKb();
  std::printf("%ld\n%ld\n%ld\n%ld\n%ld\n%ld\n%ld\n%ld\n", first, again, big, bigAgain, start, kept, ended, unkept);
  return 0;
}
