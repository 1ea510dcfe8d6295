// Built without sanitizers, whose allocators would stand in for the system's: what the large-block store does with
// the process's memory. Runs the part its argument names and prints what it saw, one "name value" a line; fails
// (status 1, saying why) when a block it asked for could not be had at all, so that no figure stands for a picture
// that was never made.
#include <sys/resource.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <mutex>
#include <new>
#include <string>
#include <thread>
#include <vector>

#include "classlib/Memory.h"
#include "support/CountedNew.h"

namespace {

using plat::classlib::GiveBackBlock;
using plat::classlib::LargeBlocksHeld;
using plat::classlib::TakeBlock;
using plat::classlib::TReuseFreedMemory;

constexpr std::size_t Mib = std::size_t(1) << 20;

long Faults() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_minflt;
}

// A figure of /proc/self/status in kB: VmRSS (memory held) or VmSize (address space mapped).
long StatusKb(const char* Field) {
  std::ifstream in("/proc/self/status");
  for (std::string line; std::getline(in, line);)
    if (line.rfind(Field, 0) == 0) return std::stol(line.substr(std::strlen(Field)));
  return -1;
}

void Print(const char* Name, long Value) { std::printf("%s %ld\n", Name, Value); }

[[noreturn]] void Fail(const char* Why) {
  std::fprintf(stderr, "%s\n", Why);
  std::exit(1);
}

// Bytes of Block that are not zero.
long NonZero(const void* Block, std::size_t Bytes) {
  long count = 0;
  const auto* p = static_cast<const unsigned char*>(Block);
  for (std::size_t i = 0; i < Bytes; ++i) count += p[i] != 0;
  return count;
}

// Lets Count threads on only once all have come.
class TBarrier {
 public:
  explicit TBarrier(int Count) : FLeft(Count) {}
  void Arrive() {
    std::unique_lock lock(FLock);
    if (--FLeft == 0) FAll.notify_all();
    FAll.wait(lock, [this] { return FLeft == 0; });
  }

 private:
  std::mutex FLock;
  std::condition_variable FAll;
  int FLeft;
};

// A round of pictures made on Threads threads at once, as a render's bands make them: each takes a zeroed block,
// counts the bytes in it that are not zero, writes every page, and gives it back only once all hold theirs, so that
// the round holds Threads blocks together however the threads happen to run. Answers the page faults the round took
// and adds the stale bytes seen to Stale.
long Round(int Threads, std::size_t Bytes, long& Stale) {
  const long before = Faults();
  TBarrier allHold(Threads);
  std::atomic<long> stale{0};
  std::atomic<bool> refused{false};
  std::vector<std::thread> threads;
  for (int i = 0; i < Threads; ++i)
    threads.emplace_back([&] {
      void* block = TakeBlock(Bytes, true);
      if (block) {
        stale += NonZero(block, Bytes);
        std::memset(block, 0x5A, Bytes);
      } else {
        refused = true;
      }
      allHold.Arrive();
      GiveBackBlock(block, Bytes);
    });
  for (std::thread& t : threads) t.join();
  if (refused) Fail("a block could not be taken");
  Stale += stale;
  return Faults() - before;
}

// Pictures freed on threads serve the next round on others while kept, a large one too; the bytes handed out are
// zero where asked; and all goes back when the keeping ends, as it does when nothing keeps it.
void Threads() {
  const long start = StatusKb("VmRSS:");
  long stale = 0;
  {
    const TReuseFreedMemory keep;
    Print("first", Round(4, 40 * Mib, stale));
    Print("kept", long(LargeBlocksHeld().Kept / Mib));
    Print("keptRss", StatusKb("VmRSS:") - start);
    Print("again", Round(4, 40 * Mib, stale));
    Print("big", Round(1, 96 * Mib, stale));
    Print("bigAgain", Round(1, 96 * Mib, stale));
  }
  Print("stale", stale);
  Print("endedKept", long(LargeBlocksHeld().Kept / Mib));
  Print("endedRss", StatusKb("VmRSS:") - start);
  Round(1, 64 * Mib, stale);
  Print("unkeptRss", StatusKb("VmRSS:") - start);
}

// However much is given back while kept, the store keeps at most its share of the machine's memory, and close to
// it. The blocks are never written, so they take address space alone.
void Cap() {
  const std::size_t most = plat::classlib::MostKeptBytes();
  const std::size_t block = 256 * Mib;
  std::vector<void*> blocks;
  const TReuseFreedMemory keep;
  for (std::size_t taken = 0; taken < most + 2 * block; taken += block) {
    blocks.push_back(TakeBlock(block, false));
    if (!blocks.back()) Fail("a block could not be taken");
  }
  for (void* b : blocks) GiveBackBlock(b, block);
  Print("mostMib", long(most / Mib));
  Print("keptMib", long(LargeBlocksHeld().Kept / Mib));
}

// Kept blocks never make the process larger than its pictures did: a block mapped afresh sends back kept ones of as
// many bytes first, the kept blocks go back at once when asked while the keeping goes on, and the pages of a band of
// a picture go back when let go of, the rest of the picture kept.
void Room() {
  const long start = StatusKb("VmRSS:");
  long stale = 0;
  const TReuseFreedMemory keep;
  Round(4, 40 * Mib, stale);
  Print("kept", long(LargeBlocksHeld().Kept / Mib));
  void* big = TakeBlock(96 * Mib, true);
  if (!big) Fail("a block could not be taken");
  std::memset(big, 0x5A, 96 * Mib);
  Print("keptBeside", long(LargeBlocksHeld().Kept / Mib));
  Print("besideRss", (StatusKb("VmRSS:") - start) / 1024);
  plat::classlib::LetGoKeptBlocks();
  Print("letGoKept", long(LargeBlocksHeld().Kept / Mib));
  Print("letGoRss", (StatusKb("VmRSS:") - start) / 1024);
  auto* bytes = static_cast<unsigned char*>(big);
  // A band from 16 MiB and a byte on to 80 MiB: the pages wholly within it go.
  plat::classlib::LetGoPages(bytes + 16 * Mib + 1, 64 * Mib);
  Print("bandRss", (StatusKb("VmRSS:") - start) / 1024);
  Print("bandNonZero", NonZero(bytes + 16 * Mib + 4096, 64 * Mib - 4096));
  Print("restNonZero", NonZero(bytes, 16 * Mib + 4096) + NonZero(bytes + 80 * Mib, 16 * Mib));
  GiveBackBlock(big, 96 * Mib);
  Print("keptAfter", long(LargeBlocksHeld().Kept / Mib));
}

// A block taken when the store cannot note it (no memory for its bookkeeping) is not left mapped: the caller gets
// nil, as with no memory at all.
void CannotNote() {
  const long mapped = StatusKb("VmSize:");
  const std::size_t inUse = LargeBlocksHeld().InUse;
  testsupport::RefuseNew(true);
  void* block = nullptr;
  bool threw = false;
  try {
    block = TakeBlock(256 * Mib, true);
  } catch (const std::bad_alloc&) {
    threw = true;
  }
  testsupport::RefuseNew(false);
  Print("threw", threw);
  Print("given", block != nullptr);
  Print("mappedMib", (StatusKb("VmSize:") - mapped) / 1024);
  Print("inUseMib", long((LargeBlocksHeld().InUse - inUse) / Mib));
}

// A figure of /proc/self/smaps_rollup in kB: AnonHugePages, the process's memory the system backs with huge pages.
long RollupKb(const char* Field) {
  std::ifstream in("/proc/self/smaps_rollup");
  for (std::string line; std::getline(in, line);)
    if (line.rfind(Field, 0) == 0) return std::stol(line.substr(std::strlen(Field)));
  return -1;
}

// A picture let go of from its start in bands of a render's odd size (rows of 3001 pixels, 131 at a time): its pages
// go as the bands pass, and once it is written again it is backed by as many huge pages as at first.
void Behind() {
  const std::size_t bytes = 64 * Mib, band = std::size_t(3001) * 4 * 131;
  void* block = TakeBlock(bytes, true);
  if (!block) Fail("a block could not be taken");
  std::memset(block, 0x5A, bytes);
  const long start = StatusKb("VmRSS:");
  Print("hugeKb", RollupKb("AnonHugePages:"));
  plat::classlib::TPagesBehind behind(block, bytes);
  long most = 0;
  std::size_t done = 0;
  for (; done + band < bytes; done += band) {
    behind.Passed(done + band);
    // What is held beyond the pages not yet passed.
    most = std::max(most, (StatusKb("VmRSS:") - start) * 1024 + long(done + band));
  }
  auto* bytesOf = static_cast<unsigned char*>(block);
  Print("lagKb", most / 1024);
  // Read where nothing was let go of: reading pages that went would bring them back.
  Print("aheadLost", long(bytes - done) - NonZero(bytesOf + done, bytes - done));
  behind.Passed(bytes);
  Print("passedRss", (StatusKb("VmRSS:") - start + long(bytes / 1024)) / 1024);
  Print("passedNonZero", NonZero(block, bytes));
  std::memset(block, 0x5A, bytes);
  Print("hugeAgainKb", RollupKb("AnonHugePages:"));
  GiveBackBlock(block, bytes);
}

}  // namespace

int main(int argc, char** argv) {
  const std::string part = argc > 1 ? argv[1] : "";
  if (part == "threads") Threads();
  else if (part == "cap") Cap();
  else if (part == "cannotnote") CannotNote();
  else if (part == "room") Room();
  else if (part == "behind") Behind();
  else Fail("usage: memory_probe threads|cap|cannotnote|room|behind");
  return 0;
}
