// The photo list with a folder of 1,000 and of 10,000 empty picture files: the folder listed, every item resized,
// the list cleared, in a window scene with the built-in style as the application has it. At the end a line per step
// prints the growth from 1,000 to 10,000 (linear: 10x). Then a list of 500 with its bar shown laid out again, as a
// list filled a slice at a time is after each slice, beside the same list tried in the bar's room and laid back
// (the way of content whose extent is only known by arranging it); the ratio is printed. The scene needs a
// display: run it under xvfb-run -a when there is none.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <string>
#include <type_traits>

#include "Engine.h"
#include "controls/ImageListBox.h"
#include "scene/Scene.h"
#include "ui/Window.h"

namespace {

constexpr int SmallCount = 1000, LargeCount = 10000;

std::map<std::string, double> Seconds;

std::string FileName(int I) {
  std::string name = std::to_string(I);
  name.append(".png");
  return name;
}

// Empty files: listing reads names, not pictures.
std::filesystem::path Folder(int N) {
  const char* build = std::getenv("LUMI_BINARY_DIR");
  const auto dir = std::filesystem::path(build ? build : std::filesystem::temp_directory_path().string()) /
                   "bench-data" / "emptypictures" / std::to_string(N);
  if (!std::filesystem::exists(dir / FileName(N - 1))) {
    std::filesystem::create_directories(dir);
    for (int i = 0; i < N; ++i) std::ofstream(dir / FileName(i));
  }
  return dir;
}

double Now() { return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count(); }

// A 300 x 700 scene's photo list with file names under 100-pixel items, as the program shows it.
template <class TList>
TList* AddList(TvxScene& AScene) {
  InitializeVectorEngine();
  AScene.SetSize(300, 700);
  auto* list = new TList(&AScene);
  list->SetBounds(0, 0, 300, 700);
  list->SetShowFileName(true);
  list->SetItemHeight(100);
  AScene.AddObject(list);
  return list;
}

void BM_ListResizeClear(benchmark::State& State) {
  const int n = int(State.range(0));
  const std::string folder = Folder(n).string();
  auto* scene = new TvxScene(nullptr);
  auto* list = AddList<TvxImageListBox>(*scene);
  double listed = 1e30, resized = 1e30, cleared = 1e30;
  for (auto _ : State) {
    const double t0 = Now();
    list->AddFolder(folder);
    const double t1 = Now();
    list->SetItemHeight(list->ItemHeight() == 100 ? 60 : 100);
    const double t2 = Now();
    if (list->Count() != n) State.SkipWithError("the folder was not listed whole");
    list->Clear();
    const double t3 = Now();
    State.SetIterationTime(t3 - t0);
    listed = std::min(listed, t1 - t0);
    resized = std::min(resized, t2 - t1);
    cleared = std::min(cleared, t3 - t2);
  }
  State.counters["list_ms"] = listed * 1e3;
  State.counters["resize_ms"] = resized * 1e3;
  State.counters["clear_ms"] = cleared * 1e3;
  const std::string key = std::to_string(n) + "/";
  Seconds[key + "list"] = listed;
  Seconds[key + "resize"] = resized;
  Seconds[key + "clear"] = cleared;
  Seconds[key + "total"] = listed + resized + cleared;
  scene->Free();
  FinalizeVectorEngine();
}

BENCHMARK(BM_ListResizeClear)
    ->Arg(SmallCount)
    ->Arg(LargeCount)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

// The list whose extent is found by arranging it, as content of unknown layout is.
class TArrangedList : public TvxImageListBox {
 public:
  using TvxImageListBox::TvxImageListBox;

 protected:
  std::optional<TvxRect> ArrangedBounds(const TvxPoint&) override { return std::nullopt; }
};

template <class TList>
void BM_RealignWithBar(benchmark::State& State) {
  const std::string folder = Folder(500).string();
  auto* scene = new TvxScene(nullptr);
  auto* list = AddList<TList>(*scene);
  list->ApplyResource();
  list->AddFolder(folder);
  if (list->Count() != 500 || !list->VScrollBar()) State.SkipWithError("no list of 500 with its bar");
  double fastest = 1e30;
  for (auto _ : State) {
    const double t0 = Now();
    list->Realign();
    const double t = Now() - t0;
    State.SetIterationTime(t);
    fastest = std::min(fastest, t);
  }
  if (fastest < 1e30) Seconds[std::is_same_v<TList, TvxImageListBox> ? "realign" : "realign-arranged"] = fastest;
  scene->Free();
  FinalizeVectorEngine();
}

BENCHMARK(BM_RealignWithBar<TvxImageListBox>)
    ->Name("BM_RealignWithBar/worked-out")
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RealignWithBar<TArrangedList>)
    ->Name("BM_RealignWithBar/arranged")
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  if (!plat::ui::OpenDisplay()) {
    std::fprintf(stderr, "no display: run it under xvfb-run -a\n");
    return 1;
  }
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  for (const char* step : {"list", "resize", "clear", "total"}) {
    const auto small = Seconds.find(std::to_string(SmallCount) + "/" + step);
    const auto large = Seconds.find(std::to_string(LargeCount) + "/" + step);
    if (small == Seconds.end() || large == Seconds.end()) continue;
    std::printf("%-6s %5d: %9.1f ms  %5d: %9.1f ms  growth %5.1fx (linear: 10x)\n", step, SmallCount,
                small->second * 1e3, LargeCount, large->second * 1e3, large->second / small->second);
  }
  const auto worked = Seconds.find("realign"), arranged = Seconds.find("realign-arranged");
  if (worked != Seconds.end() && arranged != Seconds.end())
    std::printf("realign of 500 with the bar: %.3f ms, arranged in the bar's room and back %.3f ms: %.1fx faster\n",
                worked->second * 1e3, arranged->second * 1e3, arranged->second / worked->second);
  return 0;
}
