// The canvas against the same work done straight on cairo: 10,000 rounded rectangles filled, and a 4000x3000
// bitmap drawn scaled to 1000x750.
#include <benchmark/benchmark.h>
#include <cairo.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "foundation/CanvasQuartz.h"

namespace {

constexpr int RectCount = 10000;
constexpr int TargetW = 1000, TargetH = 750;
constexpr int PhotoW = 4000, PhotoH = 3000;
constexpr double Radius = 6;
// The share of the radius between a corner and its curves' control points: 0.4477 x 6 is about
// 2.69 pixels.
constexpr double CornerControl = 0.4477152502;

// Edges in target pixels and an opaque ARGB colour, kept as doubles for cairo and narrowed to
// float for the canvas.
struct TPlacedRect {
  double L, T, R, B;
  uint32_t Color;
};

// The same pseudo-random rectangles for both sides.
const std::vector<TPlacedRect>& Rects() {
  static const std::vector<TPlacedRect> rects = [] {
    std::vector<TPlacedRect> out;
    uint32_t seed = 12345;
    // Steps the seed and returns it, wrapping at 32 bits; the fixed start gives the same list in
    // every run.
    auto next = [&seed] { return seed = seed * 1664525u + 1013904223u; };
    for (int i = 0; i < RectCount; ++i) {
      // Left is at most 939 and top at most 709, so the largest right and bottom edges, 998 and
      // 748, stay inside the target.
      const double l = next() % (TargetW - 60), t = next() % (TargetH - 40);
      out.push_back({l + 0.25, t + 0.5, l + 20 + next() % 40, t + 12 + next() % 28, 0xFF000000u | (next() >> 8)});
    }
    return out;
  }();
  return rects;
}

// Built on the first call and shared by both bitmap benchmarks, so they read the same pixels. Each
// is opaque, which makes its premultiplied and plain values equal.
TvxBitmap& Photo() {
  static const std::unique_ptr<TvxBitmap> photo = [] {
    auto b = std::make_unique<TvxBitmap>(PhotoW, PhotoH);
    for (int y = 0; y < PhotoH; ++y) {
      uint32_t* row = b->GetScanline(y);
      for (int x = 0; x < PhotoW; ++x)
        row[x] = 0xFF000000u | static_cast<uint32_t>((x & 0xFF) << 16 | (y & 0xFF) << 8 | ((x ^ y) & 0xFF));
    }
    return b;
  }();
  return *photo;
}

void BM_CanvasRoundRects(benchmark::State& State) {
  InstallQuartzCanvas();
  TvxBitmap target(TargetW, TargetH);
  TvxCanvas& canvas = *target.Canvas();
  for (auto _ : State) {
    for (const TPlacedRect& r : Rects()) {
      canvas.Fill().SetColorValue(r.Color);
      canvas.FillRect(
          MakeRect(static_cast<float>(r.L), static_cast<float>(r.T), static_cast<float>(r.R), static_cast<float>(r.B)),
          Radius, Radius, AllCorners, 1);
    }
    benchmark::DoNotOptimize(target.Bits());
  }
  // Turns the time into rectangles per second, counting every pass over the list.
  State.SetItemsProcessed(State.iterations() * RectCount);
}

void BM_CairoRoundRects(benchmark::State& State) {
  std::vector<uint32_t> pixels(static_cast<size_t>(TargetW) * TargetH);
  // The surface draws straight into the vector's memory, so the vector must outlive it.
  cairo_surface_t* s = cairo_image_surface_create_for_data(reinterpret_cast<unsigned char*>(pixels.data()),
                                                           CAIRO_FORMAT_ARGB32, TargetW, TargetH, TargetW * 4);
  cairo_t* cr = cairo_create(s);
  for (auto _ : State) {
    for (const TPlacedRect& r : Rects()) {
      cairo_set_source_rgba(cr, ((r.Color >> 16) & 0xFF) / 255.0, ((r.Color >> 8) & 0xFF) / 255.0,
                            (r.Color & 0xFF) / 255.0, 1.0);
      const double x = Radius, y = Radius, cx = CornerControl * x, cy = CornerControl * y;
      // The path runs clockwise from below the top left corner. With L 10.25 and T 20.5 it starts
      // at (10.25, 26.5) and curves to (16.25, 20.5).
      cairo_move_to(cr, r.L, r.T + y);
      cairo_curve_to(cr, r.L, r.T + cy, r.L + cx, r.T, r.L + x, r.T);
      cairo_line_to(cr, r.R - x, r.T);
      cairo_curve_to(cr, r.R - cx, r.T, r.R, r.T + cy, r.R, r.T + y);
      cairo_line_to(cr, r.R, r.B - y);
      cairo_curve_to(cr, r.R, r.B - cy, r.R - cx, r.B, r.R - x, r.B);
      cairo_line_to(cr, r.L + x, r.B);
      cairo_curve_to(cr, r.L + cx, r.B, r.L, r.B - cy, r.L, r.B - y);
      cairo_close_path(cr);
      // Filling also clears the path, so the next rectangle starts afresh.
      cairo_fill(cr);
    }
    benchmark::DoNotOptimize(pixels.data());
  }
  State.SetItemsProcessed(State.iterations() * RectCount);
  cairo_destroy(cr);
  cairo_surface_destroy(s);
}

void BM_CanvasScaledBitmap(benchmark::State& State) {
  InstallQuartzCanvas();
  TvxBitmap& photo = Photo();
  TvxBitmap target(TargetW, TargetH);
  TvxCanvas& canvas = *target.Canvas();
  for (auto _ : State) {
    canvas.DrawBitmap(&photo, MakeRect(0, 0, PhotoW, PhotoH), MakeRect(0, 0, TargetW, TargetH), 1, false);
    benchmark::DoNotOptimize(target.Bits());
  }
}

void BM_CairoScaledBitmap(benchmark::State& State) {
  TvxBitmap& photo = Photo();
  // Wraps the photo's own memory without a copy; the stride relies on its rows lying one after
  // another without padding.
  cairo_surface_t* source = cairo_image_surface_create_for_data(reinterpret_cast<unsigned char*>(photo.Bits()),
                                                                CAIRO_FORMAT_ARGB32, PhotoW, PhotoH, PhotoW * 4);
  std::vector<uint32_t> pixels(static_cast<size_t>(TargetW) * TargetH);
  cairo_surface_t* s = cairo_image_surface_create_for_data(reinterpret_cast<unsigned char*>(pixels.data()),
                                                           CAIRO_FORMAT_ARGB32, TargetW, TargetH, TargetW * 4);
  cairo_t* cr = cairo_create(s);
  for (auto _ : State) {
    // Without the save and restore the scale would multiply from pass to pass: 0.25, then 0.0625.
    cairo_save(cr);
    cairo_rectangle(cr, 0, 0, TargetW, TargetH);
    cairo_clip(cr);
    cairo_scale(cr, static_cast<double>(TargetW) / PhotoW, static_cast<double>(TargetH) / PhotoH);
    // Set after the scale, because a source is fixed to the coordinates in force when it is set;
    // set before it, the photo would be drawn at full size and cut off.
    cairo_set_source_surface(cr, source, 0, 0);
    // Samples past the photo's border repeat its edge pixels instead of mixing in transparency.
    // This applies to the current source, so it has to follow the call that sets it.
    cairo_pattern_set_extend(cairo_get_source(cr), CAIRO_EXTEND_PAD);
    cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_GOOD);
    cairo_paint(cr);
    cairo_restore(cr);
    benchmark::DoNotOptimize(pixels.data());
  }
  cairo_destroy(cr);
  cairo_surface_destroy(s);
  cairo_surface_destroy(source);
}

// Each canvas benchmark is registered just before its cairo counterpart, so their results print on
// neighbouring lines.
BENCHMARK(BM_CanvasRoundRects)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CairoRoundRects)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CanvasScaledBitmap)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CairoScaledBitmap)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
