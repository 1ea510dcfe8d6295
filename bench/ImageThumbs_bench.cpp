// Thumbnails (fitted to 160 x 160) of 50 camera-size JPEGs on one thread and on as many threads as the process has
// CPUs, beside vips making the same thumbnails into memory in this process, the files shared out among the same
// number of threads (vips' own threads held to one each, so both sides use the same CPUs). The files are made once
// into <build>/bench-data/thumbs. At the end a table prints each ratio (below 1: we are faster).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <thread>
#include <vector>

#include "BenchPhoto.h"
#include "VipsPeer.h"
#include "classlib/Cpus.h"
#include "image/Image.h"

namespace {

constexpr int FileCount = 50, PhotoWidth = 4000, PhotoHeight = 3000, Fit = 160;

std::filesystem::path DataDir() { return benchphoto::DataDir("thumbs"); }

plat::image::Picture Photo(int Seed) { return benchphoto::Photo(PhotoWidth, PhotoHeight, Seed); }

const std::vector<std::string>& Files() {
  static const std::vector<std::string> List = [] {
    std::filesystem::create_directories(DataDir());
    std::vector<std::string> Out;
    for (int I = 0; I < FileCount; ++I) {
      const auto Path = DataDir() / ("photo" + std::to_string(I) + ".jpg");
      if (!std::filesystem::exists(Path)) plat::image::EncodeFile(Photo(I), plat::image::Format::Jpeg, 0.9, Path.string());
      Out.push_back(Path.string());
    }
    return Out;
  }();
  return List;
}

// The thread counts compared: one, and the CPUs the process may use.
int ManyThreads() { return std::max(2, UsableCpuCount()); }

std::map<std::string, double> Seconds;  // best time of each benchmark, by name

// Seconds for every file through Make on Threads threads; -1 when one fails.
double RunAll(int Threads, const std::function<bool(const std::string&)>& Make) {
  const auto& List = Files();
  const auto Start = std::chrono::steady_clock::now();
  std::atomic<std::size_t> Next{0};
  std::atomic<int> Failed{0};
  auto Work = [&] {
    for (std::size_t I; (I = Next++) < List.size();)
      if (!Make(List[I])) ++Failed;
  };
  std::vector<std::thread> Pool;
  for (int T = 1; T < Threads; ++T) Pool.emplace_back(Work);
  Work();
  for (auto& T : Pool) T.join();
  return Failed ? -1 : std::chrono::duration<double>(std::chrono::steady_clock::now() - Start).count();
}

bool Ours(const std::string& File) {
  plat::image::Picture Thumb;
  const bool Ok = plat::image::DecodeFileThumbnail(File, Fit, Thumb) && Thumb.Width == Fit;
  benchmark::DoNotOptimize(Thumb.Pixels.data());
  return Ok;
}

bool Vips(const std::string& File) { return vipspeer::Thumbnail(File, Fit) >= 0; }

void Measure(benchmark::State& State, const std::string& Key, const std::function<bool(const std::string&)>& Make) {
  const int Threads = State.range(0) == 1 ? 1 : ManyThreads();
  Files();
  double Best = 1e30;
  for (auto _ : State) {
    const double T = RunAll(Threads, Make);
    if (T < 0) {
      State.SkipWithError("a thumbnail failed");
      return;
    }
    State.SetIterationTime(T);
    Best = std::min(Best, T);
  }
  State.SetItemsProcessed(State.iterations() * FileCount);
  State.SetLabel(std::to_string(Threads) + " threads");
  Seconds[Key + "/" + std::to_string(Threads)] = Best;
}

// range(0): 1 for one thread, 0 for one a CPU.
void BM_Thumbnails(benchmark::State& State) { Measure(State, "ours", Ours); }
void BM_VipsThumbnails(benchmark::State& State) {
  if (!vipspeer::Available()) {
    State.SkipWithError(vipspeer::Missing());
    return;
  }
  vipspeer::SetThreads(1);
  Measure(State, "vips", Vips);
}
BENCHMARK(BM_Thumbnails)->Arg(1)->Arg(0)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_VipsThumbnails)->Arg(1)->Arg(0)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

void PrintRatios() {
  std::printf("\n%-8s %10s %10s %16s\n", "threads", "ours ms", "vips ms", "ratio ours/vips");
  for (int Threads : {1, ManyThreads()}) {
    const auto Ours = Seconds.find("ours/" + std::to_string(Threads));
    const auto Peer = Seconds.find("vips/" + std::to_string(Threads));
    if (Ours == Seconds.end()) continue;
    if (Peer == Seconds.end()) {
      std::printf("%-8d %10.1f %10s %16s\n", Threads, Ours->second * 1e3, "-", "not measured");
      continue;
    }
    std::printf("%-8d %10.1f %10.1f %16.2f\n", Threads, Ours->second * 1e3, Peer->second * 1e3,
                Ours->second / Peer->second);
  }
}

}  // namespace

int main(int argc, char** argv) { return benchphoto::RunThenPrint(argc, argv, PrintRatios); }
