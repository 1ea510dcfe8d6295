// Panning a 4000 x 3000 picture in a 1000 x 700 image viewer: each frame scrolls by a few pixels and paints the
// whole window, at a tenth, at three tenths and at whole size. Beside it, the same frames drawn the plain way,
// the full picture scaled by cairo straight into the window. At the end a line per scale prints the ratio (below
// 1: the viewer is faster). The scene belongs to a window, so this needs a display: run it under xvfb-run -a.
#include <benchmark/benchmark.h>
#include <cairo.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <map>
#include <vector>

#include "BenchPhoto.h"
#include "Engine.h"
#include "controls/ImageViewer.h"
#include "scene/Scene.h"
#include "ui/Window.h"

namespace {

constexpr int WindowW = 1000, WindowH = 700, PictureW = 4000, PictureH = 3000;
constexpr int Frames = 40;

std::map<int, double> OursBest, OursFirst, PeerBest;

const plat::image::Picture& Photo() {
  static const plat::image::Picture photo = benchphoto::Photo(PictureW, PictureH, 3);
  return photo;
}

float ScaleOf(const benchmark::State& State) { return float(State.range(0)) / 100; }

// The scroll position of frame I of a pan across the picture's middle at AScale.
void PanAt(int I, float AScale, float& X, float& Y) {
  X = std::max(0.0f, PictureW * AScale / 2 - WindowW / 2) + float(I % Frames) * 3;
  Y = std::max(0.0f, PictureH * AScale / 2 - WindowH / 2) + float(I % Frames) * 2;
}

void BM_ViewerPan(benchmark::State& State) {
  const float scale = ScaleOf(State);
  InitializeVectorEngine();
  auto* scene = new TvxScene(nullptr);
  scene->SetSize(WindowW, WindowH);
  auto* viewer = new TvxImageViewer(nullptr);
  viewer->SetBounds(0, 0, WindowW, WindowH);
  scene->AddObject(viewer);
  {
    TvxBitmap picture(1, 1);
    plat::classlib::PixelBuffer pixels = Photo().Pixels;
    picture.AdoptPixels(std::move(pixels), PictureW, PictureH);
    viewer->SetBitmap(picture);
  }
  viewer->ApplyResource();
  viewer->SetBitmapScale(scale);
  std::vector<uint32_t> pixels(size_t(WindowW) * WindowH);
  plat::draw::Surface target(pixels.data(), WindowW, WindowH);
  const plat::draw::Rect whole[] = {{0, 0, WindowW, WindowH}};
  auto frame = [&](int I) {
    float x = 0, y = 0;
    PanAt(I, scale, x, y);
    viewer->ScrollTo(x, y);
    plat::draw::Context context(target);
    scene->AddUpdateRect(MakeRect(0, 0, WindowW, WindowH));
    scene->PaintEvent(context, whole);
  };
  // The first frame makes the reduced copy, once for the pan.
  const auto first = std::chrono::steady_clock::now();
  frame(0);
  OursFirst[State.range(0)] = std::chrono::duration<double>(std::chrono::steady_clock::now() - first).count();
  double best = 1e30;
  int i = 1;
  for (auto _ : State) {
    const auto start = std::chrono::steady_clock::now();
    frame(i++);
    target.Flush();
    benchmark::DoNotOptimize(pixels.data());
    const double t = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    State.SetIterationTime(t);
    best = std::min(best, t);
  }
  OursBest[State.range(0)] = best;
  scene->Free();
  FinalizeVectorEngine();
}

void BM_CairoFullPicturePan(benchmark::State& State) {
  const float scale = ScaleOf(State);
  plat::classlib::PixelBuffer source = Photo().Pixels;
  cairo_surface_t* picture = cairo_image_surface_create_for_data(
      reinterpret_cast<unsigned char*>(source.data()), CAIRO_FORMAT_ARGB32, PictureW, PictureH, PictureW * 4);
  std::vector<uint32_t> pixels(size_t(WindowW) * WindowH);
  cairo_surface_t* s = cairo_image_surface_create_for_data(reinterpret_cast<unsigned char*>(pixels.data()),
                                                           CAIRO_FORMAT_ARGB32, WindowW, WindowH, WindowW * 4);
  cairo_t* cr = cairo_create(s);
  double best = 1e30;
  int i = 1;
  for (auto _ : State) {
    const auto start = std::chrono::steady_clock::now();
    float x = 0, y = 0;
    PanAt(i++, scale, x, y);
    cairo_save(cr);
    cairo_set_source_rgb(cr, 0.12, 0.12, 0.12);
    cairo_paint(cr);
    cairo_translate(cr, -x, -y);
    cairo_scale(cr, scale, scale);
    cairo_set_source_surface(cr, picture, 0, 0);
    cairo_pattern_set_filter(cairo_get_source(cr), scale == 1 ? CAIRO_FILTER_NEAREST : CAIRO_FILTER_GOOD);
    cairo_paint(cr);
    cairo_restore(cr);
    cairo_surface_flush(s);
    benchmark::DoNotOptimize(pixels.data());
    const double t = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    State.SetIterationTime(t);
    best = std::min(best, t);
  }
  PeerBest[State.range(0)] = best;
  cairo_destroy(cr);
  cairo_surface_destroy(s);
  cairo_surface_destroy(picture);
}

// Scales in hundredths.
BENCHMARK(BM_ViewerPan)->Arg(10)->Arg(30)->Arg(100)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(Frames);
BENCHMARK(BM_CairoFullPicturePan)
    ->Arg(10)
    ->Arg(30)
    ->Arg(100)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(Frames);

}  // namespace

int main(int argc, char** argv) {
  if (!plat::ui::OpenDisplay()) {
    std::fprintf(stderr, "no display: run it under xvfb-run -a\n");
    return 1;
  }
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  std::printf("\n");
  for (const auto& [scale, ours] : OursBest)
    if (PeerBest.count(scale))
      std::printf(
          "pan at %.2f, best frame: viewer %.2f ms (first frame %.1f ms), full picture through cairo %.2f ms, "
          "ratio viewer/peer %.2f\n",
          scale / 100.0, ours * 1e3, OursFirst[scale] * 1e3, PeerBest[scale] * 1e3, ours / PeerBest[scale]);
  return 0;
}
