// A hover animation on a button (its background's fill running from #FF505050 to #FF686868 as the built-in style's
// colour animation does) inside a 480 x 320 panel with a glow, one frame painted per step as the host paints the
// button's dirty rect. Beside it in the same run, the same frames with the glow's picture marked stale on every frame,
// as every repaint inside the panel used to mark it: the glow rebuilt per frame. The colour changes nothing of the
// silhouette the glow draws from, so now the panel is only rendered again and its glow kept. The scene belongs to a
// window, so this needs a display: run it under xvfb-run -a when there is none. At the end a line prints both frame
// times and the ratio (below 1: the kept glow is faster).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <vector>

#include "Engine.h"
#include "controls/Buttons.h"
#include "controls/Control.h"
#include "foundation/Bitmap.h"
#include "foundation/Canvas.h"
#include "foundation/CanvasQuartz.h"
#include "scene/Scene.h"
#include "ui/Window.h"
#include "visual/Effects.h"
#include "visual/Rectangle.h"

namespace {

constexpr int WindowW = 800, WindowH = 600, Frames = 12;

double KeptBest = 0, RebuiltBest = 0;

TvxColor Between(TvxColor A, TvxColor B, float T) {
  auto mix = [&](int Shift) {
    const float a = float((A >> Shift) & 255), b = float((B >> Shift) & 255);
    return uint32_t(a + (b - a) * T + 0.5f) << Shift;
  };
  return mix(24) | mix(16) | mix(8) | mix(0);
}

// One run of the hover: Frames frames, each a colour step and the paint of the button's dirty rect.
void Hover(benchmark::State& State, bool AGlowStaleEachFrame, double& ABest) {
  InitializeVectorEngine();
  auto* scene = new TvxScene(nullptr);
  scene->SetSize(WindowW, WindowH);
  // Without a window the host keeps the canvas it was made with; a window's host sizes it to the window.
  scene->GetCanvas()->ResizeBuffer(WindowW, WindowH);
  auto* root = new TvxBackground(nullptr);
  root->SetBounds(0, 0, WindowW, WindowH);
  root->SetResource("backgroundstyle");
  scene->AddObject(root);
  auto* panel = new TvxRectangle(root);
  panel->SetParent(root);
  panel->SetBounds(160, 140, 480, 320);
  panel->Fill().SetColorValue(0xFF303848);
  auto* glow = new TvxGlowEffect(panel);
  glow->SetParent(panel);
  auto* button = new TvxButton(panel);
  button->SetParent(panel);
  button->SetBounds(40, 40, 120, 32);
  button->ApplyResource();
  auto* background = dynamic_cast<TvxRectangle*>(button->FindResource("background"));
  if (!background) {
    State.SkipWithError("the built-in button style has no background");
    return;
  }
  std::vector<uint32_t> pixels(size_t(WindowW) * WindowH);
  plat::draw::Surface target(pixels.data(), WindowW, WindowH);
  auto paint = [&](const plat::draw::Rect& ARect) {
    plat::draw::Context context(target);
    const plat::draw::Rect dirty[] = {ARect};
    scene->PaintEvent(context, dirty);
  };
  paint({0, 0, WindowW, WindowH});
  const TvxRect r = button->GetUpdateRect();
  const plat::draw::Rect buttonRect{std::floor(r.Left), std::floor(r.Top), std::floor(r.Right) + 1,
                                    std::floor(r.Bottom) + 1};
  double best = 1e30;
  for (auto _ : State) {
    const auto start = std::chrono::steady_clock::now();
    for (int f = 1; f <= Frames; ++f) {
      background->Fill().SetColorValue(Between(0xFF505050, 0xFF686868, float(f) / Frames));
      if (AGlowStaleEachFrame) panel->UpdateEffects();
      paint(buttonRect);
    }
    target.Flush();
    benchmark::DoNotOptimize(pixels.data());
    const double t = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() / Frames;
    State.SetIterationTime(t);
    best = std::min(best, t);
    background->Fill().SetColorValue(0xFF505050);
    paint(buttonRect);
  }
  ABest = best;
  scene->Free();
  FinalizeVectorEngine();
}

void BM_HoverInGlowingPanel_GlowKept(benchmark::State& State) { Hover(State, false, KeptBest); }
void BM_HoverInGlowingPanel_GlowRebuiltEachFrame(benchmark::State& State) { Hover(State, true, RebuiltBest); }

BENCHMARK(BM_HoverInGlowingPanel_GlowKept)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(40);
BENCHMARK(BM_HoverInGlowingPanel_GlowRebuiltEachFrame)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(40);

}  // namespace

int main(int argc, char** argv) {
  if (!plat::ui::OpenDisplay()) {
    std::fprintf(stderr, "no display: run it under xvfb-run -a\n");
    return 1;
  }
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  if (KeptBest > 0 && RebuiltBest > 0)
    std::printf("\nhover frame in a glowing panel, best of each: glow kept %.3f ms, glow rebuilt %.3f ms, ratio %.2f\n",
                KeptBest * 1e3, RebuiltBest * 1e3, KeptBest / RebuiltBest);
  return 0;
}
