// Pixel fills and moves on a 4000x3000 bitmap against memset/memcpy on the same buffers.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <vector>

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

BENCHMARK(BM_Memset)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FillLongword)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FillLongwordRect_Whole)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FillLongwordRect_Inset)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Memcpy)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MoveLongword)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
