// A window of styled controls redrawn whole, 1000 x 750: 120 buttons and 40 check boxes from the built-in style,
// beside the same looks (gradient rounded rectangles, borders and a label each) drawn straight with cairo and pango.
// At the end a line prints the ratio (below 1: we are faster). The scene belongs to a window, so this needs a
// display: run it under xvfb-run -a when there is none.
#include <benchmark/benchmark.h>
#include <pango/pangocairo.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "Engine.h"
#include "controls/Buttons.h"
#include "controls/Control.h"
#include "foundation/Bitmap.h"
#include "foundation/CanvasQuartz.h"
#include "scene/Scene.h"
#include "ui/Window.h"
#include "visual/Text.h"

namespace {

constexpr int WindowW = 1000, WindowH = 750;
// These give 120 buttons and 40 check boxes. The last column ends at 8 + 9 * 96 + 84 = 956 and the
// last row at 8 + 15 * 30 + 22 = 480, so the grid fits the window.
constexpr int Columns = 10, ButtonRows = 12, BoxRows = 4;
constexpr float CellW = 96, CellH = 30, ControlW = 84, ControlH = 22;

// Best seconds of one redraw on each side, written once the loop is over. Zero means that side did
// not run, and main then prints no ratio.
double OursBest = 0, PeerBest = 0;

// Widens byte by byte, which is right for ASCII prefixes only.
std::u16string Label(const char* Prefix, int N) {
  const std::string s = Prefix + std::to_string(N);
  return std::u16string(s.begin(), s.end());
}

// Leaves the control as it is when its "text" resource is absent or is not a TvxText.
void SetStyleText(TvxControl* C, const std::u16string& Text) {
  if (auto* t = dynamic_cast<TvxText*>(C->FindResource("text"))) t->SetText(Text);
}

// Builds the tree with the root owning the controls. The root itself has no owner, and the caller
// hands it to the scene.
TvxBackground* MakeWindow() {
  auto* root = new TvxBackground(nullptr);
  root->SetBounds(0, 0, WindowW, WindowH);
  root->SetResource("backgroundstyle");
  for (int i = 0; i < ButtonRows * Columns; ++i) {
    auto* b = new TvxButton(root);
    b->SetParent(root);
    // The integer division picks the row before the cast to float: button 25 is in column 5 of row
    // 2, at x = 8 + 5 * 96 = 488 and y = 8 + 2 * 30 = 68.
    b->SetBounds(8 + (i % Columns) * CellW, 8 + float(i / Columns) * CellH, ControlW, ControlH);
    b->ApplyResource();
    SetStyleText(b, Label("Button ", i));
  }
  for (int i = 0; i < BoxRows * Columns; ++i) {
    auto* c = new TvxCheckBox(root);
    c->SetParent(root);
    // The rows continue below the buttons, so the first check box is at y = 8 + 12 * 30 = 368.
    c->SetBounds(8 + (i % Columns) * CellW, 8 + float(ButtonRows + i / Columns) * CellH, ControlW, ControlH);
    c->ApplyResource();
    SetStyleText(c, Label("Option ", i));
    // Every other box is checked, so both states are part of the measured picture.
    c->SetIsChecked(i % 2 == 0);
  }
  root->ApplyResource();
  return root;
}

void BM_OursWindowRedraw(benchmark::State& State) {
  InitializeVectorEngine();
  // The scene paints as it does for the display, into pixels of our own: no window is needed.
  auto* scene = new TvxScene(nullptr);
  scene->SetSize(WindowW, WindowH);
  TvxBackground* root = MakeWindow();
  scene->AddObject(root);
  // The surface draws straight into this buffer, so it has to outlive the target and keep its
  // size.
  std::vector<uint32_t> pixels(size_t(WindowW) * WindowH);
  plat::draw::Surface target(pixels.data(), WindowW, WindowH);
  const plat::draw::Rect whole[] = {{0, 0, WindowW, WindowH}};
  double best = 1e30;
  for (auto _ : State) {
    const auto start = std::chrono::steady_clock::now();
    {
      // The context lives in a block of its own, so it is destroyed before the target is flushed,
      // and its destruction counts in the time.
      plat::draw::Context context(target);
      // Asked for again on each pass, so that the update region covers the whole window as the
      // rectangle given to PaintEvent does.
      scene->AddUpdateRect(MakeRect(0, 0, WindowW, WindowH));
      scene->PaintEvent(context, whole);
    }
    target.Flush();
    benchmark::DoNotOptimize(pixels.data());
    const double t = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    State.SetIterationTime(t);
    best = std::min(best, t);
  }
  OursBest = best;
  // With the variable set, the last frame is saved to the path it holds, for a look at what was
  // measured. This comes after the loop and does not touch the times.
  if (const char* out = std::getenv("LUMI_BENCH_PNG")) {
    TvxBitmap shot(WindowW, WindowH);
    std::copy(pixels.begin(), pixels.end(), shot.Bits());
    shot.SaveToFile(out);
  }
  // The scene goes before the engine it was built on is shut down.
  scene->Free();
  FinalizeVectorEngine();
}

// Adds four quarter circles clockwise from the top right corner, and cairo joins each to the next
// with a straight line. Angles grow clockwise because y points down. The new sub-path keeps a line
// from being drawn from an earlier current point.
void RoundRect(cairo_t* cr, double L, double T, double W, double H, double R) {
  cairo_new_sub_path(cr);
  cairo_arc(cr, L + W - R, T + R, R, -G_PI / 2, 0);
  cairo_arc(cr, L + W - R, T + H - R, R, 0, G_PI / 2);
  cairo_arc(cr, L + R, T + H - R, R, G_PI / 2, G_PI);
  cairo_arc(cr, L + R, T + R, R, G_PI, 3 * G_PI / 2);
  cairo_close_path(cr);
}

void BM_CairoPangoWindowRedraw(benchmark::State& State) {
  std::vector<uint32_t> pixels(size_t(WindowW) * WindowH);
  // The stride is 4 bytes a pixel, 4000 a row, with no padding, which matches the packed vector.
  cairo_surface_t* s = cairo_image_surface_create_for_data(reinterpret_cast<unsigned char*>(pixels.data()),
                                                           CAIRO_FORMAT_ARGB32, WindowW, WindowH, WindowW * 4);
  cairo_t* cr = cairo_create(s);
  // Layout and font are made once outside the timing, and only the text changes from label to
  // label.
  PangoLayout* layout = pango_cairo_create_layout(cr);
  PangoFontDescription* font = pango_font_description_from_string("Sans 11px");
  pango_layout_set_font_description(layout, font);
  double best = 1e30;
  for (auto _ : State) {
    const auto start = std::chrono::steady_clock::now();
    cairo_set_source_rgb(cr, 0.17, 0.17, 0.17);
    cairo_paint(cr);
    for (int i = 0; i < (ButtonRows + BoxRows) * Columns; ++i) {
      const double l = 8 + (i % Columns) * CellW, t = 8 + (i / Columns) * CellH;
      // The gradient is in surface coordinates, so each control needs one that starts at its own
      // top.
      cairo_pattern_t* g = cairo_pattern_create_linear(0, t, 0, t + ControlH);
      cairo_pattern_add_color_stop_rgb(g, 0, 0.35, 0.35, 0.35);
      cairo_pattern_add_color_stop_rgb(g, 1, 0.2, 0.2, 0.2);
      // The half pixel puts the one-pixel border on whole pixels: an edge at 8.5 is stroked from 8
      // to 9 and stays sharp.
      RoundRect(cr, l + 0.5, t + 0.5, ControlW - 1, ControlH - 1, 3);
      cairo_set_source(cr, g);
      // Keeps the path, which the stroke below uses again.
      cairo_fill_preserve(cr);
      cairo_pattern_destroy(g);
      cairo_set_source_rgb(cr, 0.05, 0.05, 0.05);
      cairo_set_line_width(cr, 1);
      cairo_stroke(cr);
      const std::string text = (i < ButtonRows * Columns ? "Button " : "Option ") + std::to_string(i);
      pango_layout_set_text(layout, text.c_str(), -1);
      int tw = 0, th = 0;
      pango_layout_get_pixel_size(layout, &tw, &th);
      cairo_set_source_rgb(cr, 0.9, 0.9, 0.9);
      // Centres the label by its measured size: a text 50 pixels wide starts (84 - 50) / 2 = 17
      // from the left edge.
      cairo_move_to(cr, l + (ControlW - tw) / 2, t + (ControlH - th) / 2);
      pango_cairo_show_layout(cr, layout);
    }
    cairo_surface_flush(s);
    benchmark::DoNotOptimize(pixels.data());
    const double t = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    State.SetIterationTime(t);
    best = std::min(best, t);
  }
  PeerBest = best;
  pango_font_description_free(font);
  g_object_unref(layout);
  cairo_destroy(cr);
  cairo_surface_destroy(s);
}

BENCHMARK(BM_OursWindowRedraw)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(200);
BENCHMARK(BM_CairoPangoWindowRedraw)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(200);

}  // namespace

int main(int argc, char** argv) {
  // Checked before any benchmark runs, since the scene cannot be made without a display.
  if (!plat::ui::OpenDisplay()) {
    std::fprintf(stderr, "no display: run it under xvfb-run -a\n");
    return 1;
  }
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  if (OursBest > 0 && PeerBest > 0)
    std::printf("\nwindow redraw, best of each: ours %.2f ms, cairo+pango %.2f ms, ratio ours/peer %.2f\n",
                OursBest * 1e3, PeerBest * 1e3, OursBest / PeerBest);
  return 0;
}
