// The main window, read from the program's own layout, redrawn during a slider drag at 1079 x 659 as a user does it:
// the pointer is pressed on the slider's knob, moved along the track a step at a time with the button held, and
// released, the events handed to the scene as its window hands them. Each event is followed by its frame, which
// repaints the dirty rectangles of the layers in their buffers, uploads them as textures, renders the GL frame,
// reads it back, paints it into the window and has the X server show it. Two drags: Rotate (Tracking on: each step
// turns the card's layer and repaints the slider's panel) and Radius (Tracking off, as in the window: a step moves
// only the knob; the release reshapes the card, its glow and reflection in the card's buffer).
// Beside them, frames of the minimal EGL program of the same size that draws one textured quad and reads it back.
// At the end a table prints the time of a step and of a release with its frame (goal: within one 60 Hz frame,
// 16.7 ms) and their ratio to the floor.
// The window is real: run it under xvfb-run -a when there is no display.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <functional>
#include <string>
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
#include "vglayer/ObjectLayer.h"
// Last: the X headers define names such as None as macros.
#include <gdk/gdk.h>
#include <gdk/gdkx.h>

namespace {

constexpr int WindowW = 1079, WindowH = 659;
constexpr int StepsPerRun = 20;

// The fastest run's time of a step and of a release, each with its frame, in seconds.
struct TDragFigures {
  double Step = 0;
  double Release = 0;
};
TDragFigures Rotate, Radius;
double FloorBest = 0;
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

// Drags of the named slider's knob from one end of its track to the other and back, a run each way; Figures gets
// the fastest run's step and release.
void Drag(benchmark::State& State, const char* Slider, TDragFigures& Figures) {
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
  auto* layer = form->Component<TdxCustomObjectLayer>("SetupLayer");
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
  if (!shown() || !view || !slider || !layer) {
    State.SkipWithError("no frame at the window's size, no window, no slider or no panel");
    form->Free();
    return;
  }
  TvxTrackBar& bar = *slider->TrackBar();
  // The event, then its frame: the display's paint is asked for and served at once, and the X server has finished
  // with it before the next event. Without that the frame clock would pace the steps at the display's rate. An
  // event that changes nothing shown (the press on the knob, the release of a tracking slider) has no frame.
  bool framed = true;
  const auto handle = [&](const std::function<void()>& Event, bool Shows) {
    const int before = scene->PaintCount();
    Event();
    if (!Shows) {
      while (plat::ui::IterateMainLoop(false)) {
      }
      return;
    }
    G_GNUC_BEGIN_IGNORE_DEPRECATIONS
    gdk_window_process_updates(view, TRUE);
    G_GNUC_END_IGNORE_DEPRECATIONS
    if (scene->PaintCount() == before) {
      PaintedInPlace = false;
      const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
      while (scene->PaintCount() == before && std::chrono::steady_clock::now() < end) plat::ui::IterateMainLoop(false);
      framed = framed && scene->PaintCount() != before;
    }
    gdk_display_sync(gdk_display_get_default());
  };
  // The knob's centre at a value, in the scene's pixels.
  const auto knob = [&](float Value) {
    const TvxRect thumb = bar.ThumbRect();
    const float length = thumb.Right - thumb.Left, fraction = (Value - bar.Min()) / (bar.Max() - bar.Min());
    const TvxPoint p = layer->LocalToScreen(
        bar.LocalToAbsolute({length / 2 + (bar.Width() - length) * fraction, (thumb.Top + thumb.Bottom) / 2}));
    const TvxPoint origin = scene->LocalToScreen({0, 0});
    return TvxPoint{p.X - origin.X, p.Y - origin.Y};
  };
  const bool tracking = bar.Tracking();
  const float low = bar.Min(), high = bar.Max();
  handle([&] { bar.SetValue(low); }, true);
  bool up = true, reached = true;
  double bestStep = 1e9, bestRelease = 1e9;
  for (auto _ : State) {
    const float from = up ? low : high, to = up ? high : low;
    TvxPoint at = knob(from);
    handle([&] { scene->MouseDown(mbLeft, {ssLeft}, at.X, at.Y); }, false);
    const auto start = std::chrono::steady_clock::now();
    for (int i = 1; i <= StepsPerRun; ++i) {
      at = knob(from + (to - from) * float(i) / StepsPerRun);
      handle([&] { scene->MouseMove({ssLeft}, at.X, at.Y); }, true);
    }
    const auto stepped = std::chrono::steady_clock::now();
    handle([&] { scene->MouseUp(mbLeft, {}, at.X, at.Y); }, !tracking);
    const auto released = std::chrono::steady_clock::now();
    State.SetIterationTime(std::chrono::duration<double>(released - start).count());
    bestStep = std::min(bestStep, std::chrono::duration<double>(stepped - start).count() / StepsPerRun);
    bestRelease = std::min(bestRelease, std::chrono::duration<double>(released - stepped).count());
    reached = reached && bar.Value() == to;
    up = !up;
  }
  if (!reached || !framed) State.SkipWithError("the knob did not reach the end of its track, or an event drew nothing");
  Figures.Step = bestStep;
  State.counters["step ms"] = bestStep * 1e3;
  if (!tracking) {
    Figures.Release = bestRelease;
    State.counters["release ms"] = bestRelease * 1e3;
  }
  form->Free();
}

void BM_MainWindowRotateDrag(benchmark::State& State) { Drag(State, "trackRotate", Rotate); }
void BM_MainWindowRadiusDrag(benchmark::State& State) { Drag(State, "trackRadius", Radius); }

void BM_FloorQuad(benchmark::State& State) {
  FloorBest = benchfloor::TimeFloorFrames(State, WindowW, WindowH, StepsPerRun);
}

// An even count of runs: as many drags up the track as down.
BENCHMARK(BM_MainWindowRotateDrag)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(6);
BENCHMARK(BM_MainWindowRadiusDrag)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(6);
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
    std::printf(
        "\nmain window %dx%d, a slider drag's events each with its frame (goal 16.7 ms), beside the floor "
        "%.2f ms:\n",
        WindowW, WindowH, FloorBest * 1e3);
    const auto row = [](const char* Name, double Best) {
      if (Best > 0) std::printf("  %-20s %6.2f ms  ratio to floor %.2f\n", Name, Best * 1e3, Best / FloorBest);
    };
    row("Rotate step", Rotate.Step);
    row("Radius knob step", Radius.Step);
    row("Radius release", Radius.Release);
    if (!PaintedInPlace) std::printf("  (some paints waited for the frame clock)\n");
  }
  return 0;
}
