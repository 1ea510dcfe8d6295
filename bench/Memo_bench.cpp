// Typing one character into a 700 x 500 memo and painting the window's frame, in a memo of 10,000 lines and,
// beside it, in one of 10 lines. The lines run to about 60 characters, the caret in the middle of the text. At the
// end a line prints the best and the median frame of each, their ratio (near 1: the long text costs little more)
// and whether the long memo stays under a 60 Hz frame. The scene belongs to a window, so this needs a display: run
// it under xvfb-run -a.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "Engine.h"
#include "controls/Memo.h"
#include "scene/Scene.h"
#include "ui/Window.h"

namespace {

constexpr int WindowW = 700, WindowH = 500;
constexpr int Frames = 200;
constexpr double FrameBudget = 1.0 / 60;

struct TResult {
  double Best = 0;
  double Median = 0;
};
std::map<int, TResult> Results;

std::u16string Text(int ALines) {
  std::u16string text;
  for (int i = 0; i < ALines; ++i) {
    const std::string line = "line " + std::to_string(i) + " of a comment that runs on for a while, say sixty";
    text.append(line.begin(), line.end());
    if (i + 1 < ALines) text += u'\n';
  }
  return text;
}

void BM_MemoTypeAndPaint(benchmark::State& State) {
  const int lines = int(State.range(0));
  InitializeVectorEngine();
  auto* scene = new TvxScene(nullptr);
  scene->SetSize(WindowW, WindowH);
  auto* memo = new TvxMemo(nullptr);
  memo->SetBounds(0, 0, WindowW, WindowH);
  scene->AddObject(memo);
  memo->ApplyResource();
  memo->SetText(Text(lines));
  memo->SetFocus();
  memo->SetSelection({lines / 2, 20}, {lines / 2, 20});
  std::vector<uint32_t> pixels(size_t(WindowW) * WindowH);
  plat::draw::Surface target(pixels.data(), WindowW, WindowH);
  const plat::draw::Rect whole[] = {{0, 0, WindowW, WindowH}};
  auto paint = [&] {
    plat::draw::Context context(target);
    scene->PaintEvent(context, whole);
    target.Flush();
  };
  scene->AddUpdateRect(MakeRect(0, 0, WindowW, WindowH));
  paint();
  std::vector<double> times;
  int i = 0;
  for (auto _ : State) {
    const auto start = std::chrono::steady_clock::now();
    uint16_t key = 0;
    char16_t c = char16_t(u'a' + i++ % 26);
    memo->KeyDown(key, c, {});
    // The whole window is painted, the most a keystroke's frame can cost.
    paint();
    benchmark::DoNotOptimize(pixels.data());
    const double t = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    State.SetIterationTime(t);
    times.push_back(t);
  }
  if (memo->Lines().Count() != lines) State.SkipWithError("the memo lost or gained lines");
  std::sort(times.begin(), times.end());
  if (!times.empty()) Results[lines] = {times.front(), times[times.size() / 2]};
  scene->Free();
  FinalizeVectorEngine();
}

BENCHMARK(BM_MemoTypeAndPaint)->Arg(10)->Arg(10000)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(Frames);

}  // namespace

int main(int argc, char** argv) {
  if (!plat::ui::OpenDisplay()) {
    std::fprintf(stderr, "no display: run it under xvfb-run -a\n");
    return 1;
  }
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  if (Results.count(10) && Results.count(10000)) {
    const TResult& longer = Results[10000];
    const TResult& shorter = Results[10];
    std::printf(
        "\ntyping a character and painting: 10,000 lines best %.3f ms, median %.3f ms; 10 lines best %.3f ms, "
        "median %.3f ms; ratio long/short (median) %.2f; under a 60 Hz frame: %s\n",
        longer.Best * 1e3, longer.Median * 1e3, shorter.Best * 1e3, shorter.Median * 1e3,
        longer.Median / shorter.Median, longer.Median < FrameBudget ? "yes" : "no");
  }
  return 0;
}
