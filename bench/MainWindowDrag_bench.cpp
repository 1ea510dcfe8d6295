// The main window, read from the program's own layout, redrawn during a slider drag at 1079 x 659: each step moves
// a settings slider as the pointer would, its handler changes the card, and the frame that follows repaints the
// dirty rectangles of the layers in their buffers, uploads them as textures, renders the GL frame, reads it back,
// paints it into the window and has the X server show it. Two drags: Rotate (the layer turns; only the slider's
// panel is repainted) and Radius (the card's shape, its glow and reflection are repainted in the card's buffer).
// Beside them, frames of the minimal EGL program of the same size that draws one textured quad and reads it back.
// At the end a table prints the step times (goal: within one 60 Hz frame, 16.7 ms) and their ratio to the floor.
// The window is real: run it under xvfb-run -a when there is no display.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "GLFloor.h"
#include "MainForm.h"
#include "Modules.h"
#include "classlib/Stream.h"
#include "controls/Compound.h"
#include "lumi_resources.h"
#include "scene/Scene3D.h"
#include "ui/EventLoop.h"
#include "ui/Window.h"
// Last: the X headers define names such as None as macros.
#include <gdk/gdk.h>
#include <gdk/gdkx.h>

namespace {

constexpr int WindowW = 1079, WindowH = 659;
constexpr int StepsPerRun = 20;

double RotateBest = 0, RadiusBest = 0, FloorBest = 0;
bool PaintedInPlace = true;

// The scene control's own window, the child of the toplevel whose content it is.
GdkWindow* SceneWindow(uint64_t TopId) {
  GdkWindow* top = gdk_x11_window_lookup_for_display(gdk_display_get_default(), Window(TopId));
  if (!top) return nullptr;
  GList* children = gdk_window_get_children(top);
  GdkWindow* child = children ? GDK_WINDOW(children->data) : top;
  g_list_free(children);
  return child;
}

// One drag of the named slider back and forth over its range, a step per frame; Best is the fastest run's time per
// step.
void Drag(benchmark::State& State, const char* Slider, double& Best) {
  const auto layout = resources::FindResource("frmmain");
  if (!layout) {
    State.SkipWithError("no main window layout");
    return;
  }
  TMemoryStream stream(std::vector<uint8_t>(layout->begin(), layout->end()));
  auto* form = new TfrmMain(nullptr);
  form->ReadLayout(stream);
  form->Show();
  auto* scene = form->Component<Tdx3DScene>("dx3DScene1");
  auto* slider = form->Component<TvxCompoundTrackBar>(Slider);
  // Settled once it has shown a frame at the window's size and run what its start left queued. The window paints
  // on demand: after its first frames nothing asks for another, so waiting for a count of paints would not end.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  const auto shown = [&] {
    return scene->PaintCount() > 0 && scene->GetCanvas() && scene->GetCanvas()->Width() == WindowW &&
           scene->GetCanvas()->Height() == WindowH;
  };
  while (!shown() && std::chrono::steady_clock::now() < deadline) plat::ui::IterateMainLoop(true);
  while (plat::ui::IterateMainLoop(false) && std::chrono::steady_clock::now() < deadline) {
  }
  GdkWindow* view = SceneWindow(form->Window().NativeId());
  if (!shown() || !view || !slider) {
    State.SkipWithError("no frame at the window's size, no window or no slider");
    form->Free();
    return;
  }
  // The step's value, then its frame: the display's paint is asked for and served at once, and the X server has
  // finished with it before the next step. Without that the frame clock would pace the steps at the display's rate.
  // Up the range in StepsPerRun steps and down again, each step to a new value.
  const float low = slider->Min(), high = slider->Max();
  constexpr int Period = 2 * (StepsPerRun - 1);
  int step = 0;
  const auto frame = [&] {
    const int before = scene->PaintCount();
    const int at = step++ % Period, i = at < StepsPerRun ? at : Period - at;
    slider->TrackBar()->SetValue(low + (high - low) * float(i) / (StepsPerRun - 1));
    G_GNUC_BEGIN_IGNORE_DEPRECATIONS
    gdk_window_process_updates(view, TRUE);
    G_GNUC_END_IGNORE_DEPRECATIONS
    if (scene->PaintCount() == before) {
      PaintedInPlace = false;
      while (scene->PaintCount() == before) plat::ui::IterateMainLoop(true);
    }
    gdk_display_sync(gdk_display_get_default());
  };
  frame();
  double best = 1e9;
  for (auto _ : State) {
    const auto start = std::chrono::steady_clock::now();
    for (int f = 0; f < StepsPerRun; ++f) frame();
    const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    State.SetIterationTime(s);
    best = std::min(best, s / StepsPerRun);
  }
  State.counters["fps"] = 1 / best;
  Best = best;
  form->Free();
}

void BM_MainWindowRotateDrag(benchmark::State& State) { Drag(State, "trackRotate", RotateBest); }
void BM_MainWindowRadiusDrag(benchmark::State& State) { Drag(State, "trackRadius", RadiusBest); }

void BM_FloorQuad(benchmark::State& State) {
  FloorBest = benchfloor::TimeFloorFrames(State, WindowW, WindowH, StepsPerRun);
}

BENCHMARK(BM_MainWindowRotateDrag)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_MainWindowRadiusDrag)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_FloorQuad)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace

int main(int argc, char** argv) {
  if (!plat::ui::OpenDisplay()) {
    std::fprintf(stderr, "no display: run it under xvfb-run -a\n");
    return 1;
  }
  // The engines start once, as in the program, and stop after the windows are gone.
  StartModules();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  StopModules();
  if (FloorBest > 0) {
    std::printf("\nmain window %dx%d, one slider step with its frame (goal 16.7 ms), beside the floor %.2f ms:\n",
                WindowW, WindowH, FloorBest * 1e3);
    for (const auto& [name, best] : {std::pair{"Rotate", RotateBest}, std::pair{"Radius", RadiusBest}})
      if (best > 0) std::printf("  %-7s %6.2f ms  ratio to floor %.2f\n", name, best * 1e3, best / FloorBest);
    if (!PaintedInPlace) std::printf("  (some paints waited for the frame clock)\n");
  }
  return 0;
}
