// Thumbnails (fitted to 160 x 160) of 50 camera-size JPEGs, one loader thread and eight, beside vipsthumbnail on the
// same files in the same run. The files are made once into <build>/bench-data/thumbs.
#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <thread>
#include <vector>

#include "BenchPhoto.h"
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

double OursOneThread = 0, OursEightThreads = 0;

double RunOurs(int Threads) {
  const auto& List = Files();
  const auto Start = std::chrono::steady_clock::now();
  std::atomic<std::size_t> Next{0};
  std::atomic<int> Failed{0};
  auto Work = [&] {
    for (std::size_t I; (I = Next++) < List.size();) {
      plat::image::Picture Thumb;
      if (!plat::image::DecodeFileThumbnail(List[I], Fit, Thumb) || Thumb.Width != Fit) ++Failed;
      benchmark::DoNotOptimize(Thumb.Pixels.data());
    }
  };
  std::vector<std::thread> Pool;
  for (int T = 1; T < Threads; ++T) Pool.emplace_back(Work);
  Work();
  for (auto& T : Pool) T.join();
  if (Failed) std::abort();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - Start).count();
}

void BM_Thumbnails(benchmark::State& State) {
  const int Threads = int(State.range(0));
  Files();
  double Seconds = 0;
  for (auto _ : State) {
    const double T = RunOurs(Threads);
    State.SetIterationTime(T);
    Seconds = T;
  }
  (Threads == 1 ? OursOneThread : OursEightThreads) = Seconds;
  State.SetItemsProcessed(State.iterations() * FileCount);
}
BENCHMARK(BM_Thumbnails)->Arg(1)->Arg(8)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

// vipsthumbnail writes small JPEGs beside the inputs' names in a scratch folder; its own threading is left as is.
void BM_VipsThumbnail(benchmark::State& State) {
  if (std::system("command -v vipsthumbnail >/dev/null 2>&1") != 0) {
    State.SkipWithError("vipsthumbnail is not installed (Debian package libvips-tools)");
    return;
  }
  const auto Out = DataDir() / "vips-out";
  std::filesystem::create_directories(Out);
  std::string Command = "vipsthumbnail -s " + std::to_string(Fit) + "x" + std::to_string(Fit) + " -o '" +
                        (Out / "%s.jpg").string() + "'";
  for (const auto& F : Files()) Command += " '" + F + "'";
  double Seconds = 0;
  for (auto _ : State) {
    const auto Start = std::chrono::steady_clock::now();
    if (std::system(Command.c_str()) != 0) {
      State.SkipWithError("vipsthumbnail failed");
      return;
    }
    Seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - Start).count();
    State.SetIterationTime(Seconds);
  }
  State.SetItemsProcessed(State.iterations() * FileCount);
  // Below 1 means faster than vipsthumbnail.
  if (OursOneThread > 0) State.counters["ours_1_thread_ratio"] = OursOneThread / Seconds;
  if (OursEightThreads > 0) State.counters["ours_8_threads_ratio"] = OursEightThreads / Seconds;
}
BENCHMARK(BM_VipsThumbnail)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
