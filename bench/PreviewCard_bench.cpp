// The picture card while a setting is dragged: the preview tree of the layer's 1000 x 1400 buffer as the main
// window builds it (the glow rectangle behind the card with its glow, the card, its reflection), each frame a step
// of the stroke width slider and the paint of what it dirtied. The card holds the copy of a 4000 x 3000 photo
// reduced to its shown size, as a selection makes it. Beside it in the same run, the same frames with the card
// filled from the whole photo, scaled at every paint. Also the projected shadow's texture, built every frame the
// layer is drawn, beside the copy of the layer's pixels into its texture that every frame makes anyway. The scene
// belongs to a window, so this needs a display: run it under xvfb-run -a. At the end lines print the frame times
// and the ratios (below 1: ours is faster).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include "BenchPhoto.h"
#include "MainForm.h"
#include "MainShadow.h"
#include "Modules.h"
#include "PreviewObjects.h"
#include "bitmaps/Bitmap.h"
#include "image/Image.h"
#include "scene/Scene.h"
#include "ui/Window.h"
#include "visual/Effects.h"
#include "visual/Layout.h"
#include "visual/Rectangle.h"

namespace {

constexpr int LayerW = 1000, LayerH = 1400, PhotoW = 4000, PhotoH = 3000, Frames = 12;
// The photo fitted into the card's 840 x 700 area.
constexpr int ShownW = 840, ShownH = 630;

double ReducedBest = 0, WholeBest = 0, ShadowBest = 0, CopyBest = 0;

TvxBitmap& Photo() {
  static TvxBitmap* photo = [] {
    const plat::image::Picture p = benchphoto::Photo(PhotoW, PhotoH, 7);
    auto* b = new TvxBitmap(PhotoW, PhotoH);
    std::memcpy(b->Bits(), p.Pixels.data(), p.Pixels.size() * 4);
    return b;
  }();
  return *photo;
}

void CardFrames(benchmark::State& State, bool AWholePhoto, double& ABest) {
  StartModules();
  auto* form = new TfrmMain(nullptr);
  auto* scene = new TvxScene(nullptr);
  scene->SetSize(LayerW, LayerH);
  scene->GetCanvas()->ResizeBuffer(LayerW, LayerH);
  auto* root = new TvxLayout(form);
  root->SetName("PreviewRoot");
  root->SetBounds(0, 0, LayerW, LayerH);
  scene->AddObject(root);
  auto* layout = new TvxLayout(form);
  layout->SetName("PreviewLayout");
  layout->SetParent(root);
  layout->SetAlign(vaTop);
  layout->Padding().SetRect({80, 80, 80, 0});
  layout->SetBounds(80, 80, 840, 700);
  auto* card = new TvxRectangle(form);
  card->SetName("Preview");
  card->SetParent(layout);
  card->SetAlign(vaFit);
  card->SetBounds(0, 0, ShownW, ShownH);
  card->Stroke().SetColor("#FF333333");
  card->SetStrokeThickness(10);
  card->SetxRadius(30);
  card->SetyRadius(30);
  auto* reflection = new TvxReflectionEffect(form);
  reflection->SetParent(card);
  reflection->SetOpacity(0.5f);
  reflection->SetLength(0.5f);
  form->FormCreate(form);
  TvxGlowRect* glow = form->GlowRect();
  form->GlowEffect()->SetSoftness(5);

  // What a selection leaves on the card and its glow: the reduced copy, or the whole photo scaled to the card.
  TvxBitmap reduced(ShownW, ShownH);
  if (TvxCanvas* c = reduced.Canvas()) {
    c->BeginScene();
    c->SetMatrix(IdentityMatrix);
    c->DrawBitmap(&Photo(), MakeRect(0, 0, PhotoW, PhotoH), MakeRect(0, 0, ShownW, ShownH), 1, false);
    c->EndScene();
  }
  for (TvxRectangle* r : {card, static_cast<TvxRectangle*>(glow)}) {
    r->Fill().SetStyle(vgBrushBitmap);
    r->Fill().Bitmap().SetBitmap(AWholePhoto ? Photo() : reduced);
    r->Fill().Bitmap().SetWrapMode(AWholePhoto || r == glow ? vgWrapTileStretch : vgWrapTileOriginal);
  }
  card->SetAlign(vaFit);
  glow->SetAlign(vaFit);
  card->SetWidth(ShownW);
  card->SetHeight(ShownH);
  glow->SetWidth(ShownW - 2);
  glow->SetHeight(ShownH - 2);

  std::vector<uint32_t> pixels(size_t(LayerW) * LayerH);
  plat::draw::Surface target(pixels.data(), LayerW, LayerH);
  auto paint = [&](const TvxRect& R) {
    plat::draw::Context context(target);
    const plat::draw::Rect dirty[] = {{std::floor(R.Left), std::floor(R.Top), std::ceil(R.Right), std::ceil(R.Bottom)}};
    scene->PaintEvent(context, dirty);
  };
  paint(MakeRect(0, 0, LayerW, LayerH));
  double best = 1e30;
  for (auto _ : State) {
    const auto start = std::chrono::steady_clock::now();
    for (int f = 1; f <= Frames; ++f) {
      // The stroke width slider: the card's stroke and the glow rectangle's, then the dirtied part painted.
      const float width = float(10 + f % 4);
      card->SetStrokeThickness(width);
      glow->SetStrokeThickness(width);
      TvxRect dirty = card->GetUpdateRect();
      const TvxRect g = glow->GetUpdateRect();
      dirty = MakeRect(std::min(dirty.Left, g.Left), std::min(dirty.Top, g.Top), std::max(dirty.Right, g.Right),
                       std::max(dirty.Bottom, g.Bottom));
      paint(dirty);
    }
    target.Flush();
    benchmark::DoNotOptimize(pixels.data());
    const double t = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() / Frames;
    State.SetIterationTime(t);
    best = std::min(best, t);
  }
  ABest = best;
  scene->Free();
  form->Free();
  StopModules();
}

void BM_CardFrame_ReducedCopy(benchmark::State& State) { CardFrames(State, false, ReducedBest); }
void BM_CardFrame_WholePhotoScaled(benchmark::State& State) { CardFrames(State, true, WholeBest); }

// The layer as the card leaves it: a card of opaque pixels over the picture's rows, the reflection below.
TdxBitmap& LayerPixels() {
  static TdxBitmap* layer = [] {
    auto* b = new TdxBitmap(LayerW, LayerH);
    uint32_t* bits = nullptr;
    if (b->MapBits(bits, true)) {
      for (int y = 80; y < 1050; ++y) std::fill(bits + size_t(y) * LayerW + 80, bits + size_t(y) * LayerW + 920, 0xFF806040u);
      b->UnmapBits();
    }
    return b;
  }();
  return *layer;
}

void BM_ShadowTexture(benchmark::State& State) {
  double best = 1e30;
  for (auto _ : State) {
    const auto start = std::chrono::steady_clock::now();
    auto texture = MakeShadowTexture(LayerPixels(), 710, 0xFF202020, 0.5f, 8);
    benchmark::DoNotOptimize(texture.get());
    texture.reset();
    const double t = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    State.SetIterationTime(t);
    best = std::min(best, t);
  }
  ShadowBest = best;
}

// The copy every frame of the layer makes of its canvas into its texture bitmap.
void BM_LayerTextureCopy(benchmark::State& State) {
  TdxBitmap copy(LayerW, LayerH);
  double best = 1e30;
  for (auto _ : State) {
    const auto start = std::chrono::steady_clock::now();
    uint32_t* bits = nullptr;
    if (copy.MapBits(bits, true)) {
      std::memcpy(bits, LayerPixels().Scanline(0), size_t(LayerW) * LayerH * 4);
      copy.UnmapBits();
    }
    benchmark::DoNotOptimize(bits);
    const double t = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    State.SetIterationTime(t);
    best = std::min(best, t);
  }
  CopyBest = best;
}

BENCHMARK(BM_CardFrame_ReducedCopy)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_CardFrame_WholePhotoScaled)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_ShadowTexture)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(200);
BENCHMARK(BM_LayerTextureCopy)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(200);

}  // namespace

int main(int argc, char** argv) {
  if (!plat::ui::OpenDisplay()) {
    std::fprintf(stderr, "no display: run it under xvfb-run -a\n");
    return 1;
  }
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  if (ReducedBest > 0 && WholeBest > 0)
    std::printf("\ncard frame while a setting is dragged, best of each: reduced copy %.3f ms, whole photo %.3f ms, "
                "ratio %.2f\n",
                ReducedBest * 1e3, WholeBest * 1e3, ReducedBest / WholeBest);
  if (ShadowBest > 0 && CopyBest > 0)
    std::printf("shadow texture per frame %.3f ms, the layer's own texture copy %.3f ms, ratio %.2f\n",
                ShadowBest * 1e3, CopyBest * 1e3, ShadowBest / CopyBest);
  return 0;
}
