// Pixel fills and moves on a 4000x3000 bitmap against memset/memcpy on the same buffers; and a fill of fresh memory,
// as a picture's first clear is, beside memset's in alternating rounds.
#include <benchmark/benchmark.h>
#include <sys/mman.h>

#include <chrono>
#include <cstdint>
#include <cstring>
#include <vector>

#include "BenchPhoto.h"
#include "model/Routines.h"

namespace {

constexpr int32_t Width = 4000;
constexpr int32_t Height = 3000;
constexpr size_t Pixels = static_cast<size_t>(Width) * Height;
constexpr int64_t Bytes = Pixels * sizeof(uint32_t);

// Touched once up front, so no run pays for first-use page faults.
std::vector<uint32_t>& Source() {
  static std::vector<uint32_t> pixels(Pixels, 0xFF102030);
  return pixels;
}
std::vector<uint32_t>& Dest() {
  static std::vector<uint32_t> pixels(Pixels, 0);
  return pixels;
}

void Finish(benchmark::State& State, int64_t BytesPerRun) { State.SetBytesProcessed(State.iterations() * BytesPerRun); }

void BM_Memset(benchmark::State& State) {
  uint32_t* dest = Dest().data();
  for (auto _ : State) {
    std::memset(dest, 0x7F, Bytes);
    benchmark::ClobberMemory();
  }
  Finish(State, Bytes);
}

void BM_FillLongword(benchmark::State& State) {
  uint32_t* dest = Dest().data();
  for (auto _ : State) {
    FillLongword(dest, Pixels, 0xFF336699);
    benchmark::ClobberMemory();
  }
  Finish(State, Bytes);
}

void BM_FillLongwordRect_Whole(benchmark::State& State) {
  uint32_t* dest = Dest().data();
  for (auto _ : State) {
    FillLongwordRect(dest, Width, Height, 0, 0, Width, Height, 0xFF336699);
    benchmark::ClobberMemory();
  }
  Finish(State, Bytes);
}

// Inset by one pixel so every row is its own fill.
void BM_FillLongwordRect_Inset(benchmark::State& State) {
  uint32_t* dest = Dest().data();
  for (auto _ : State) {
    FillLongwordRect(dest, Width, Height, 1, 1, Width - 1, Height - 1, 0xFF336699);
    benchmark::ClobberMemory();
  }
  Finish(State, static_cast<int64_t>(Width - 2) * (Height - 2) * sizeof(uint32_t));
}

void BM_Memcpy(benchmark::State& State) {
  const uint32_t* source = Source().data();
  uint32_t* dest = Dest().data();
  for (auto _ : State) {
    std::memcpy(dest, source, Bytes);
    benchmark::ClobberMemory();
  }
  Finish(State, Bytes);
}

void BM_MoveLongword(benchmark::State& State) {
  const uint32_t* source = Source().data();
  uint32_t* dest = Dest().data();
  for (auto _ : State) {
    MoveLongword(source, dest, Pixels);
    benchmark::ClobberMemory();
  }
  Finish(State, Bytes);
}

// A picture's first clear: fresh pages, which the kernel clears as they are first written. Ours shares them out in
// bands on the CPUs given (taskset); memset writes them on one thread. Each round maps its block afresh for each.
benchphoto::Alternated FreshFills;
double FreshFill(bool Ours) {
  void* p = mmap(nullptr, Bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (p == MAP_FAILED) return -1;
  madvise(p, Bytes, MADV_HUGEPAGE);
  const auto start = std::chrono::steady_clock::now();
  if (Ours)
    FillLongwordRect(static_cast<uint32_t*>(p), Width, Height, 0, 0, Width, Height, 0);
  else
    std::memset(p, 0, Bytes);
  benchmark::ClobberMemory();
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  munmap(p, Bytes);
  return seconds;
}
void BM_FreshFillBesideMemset(benchmark::State& State) {
  for (auto _ : State) {
    const double ours = FreshFill(true), peer = FreshFill(false);
    if (ours < 0 || peer < 0) {
      State.SkipWithError("no memory mapped");
      return;
    }
    FreshFills.Add(ours, peer);
    State.SetIterationTime(ours);
  }
}

BENCHMARK(BM_Memset)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FillLongword)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FillLongwordRect_Whole)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FillLongwordRect_Inset)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Memcpy)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MoveLongword)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FreshFillBesideMemset)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(15);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  FreshFills.Print("fresh 4000x3000 fill", "memset");
  return 0;
}
