// Long lists read from a component stream, painted once in an 800 x 600 window scene and freed: a tab control of
// tabs, a tree view of items, a list box of items and a string combo box of strings, each at two sizes, beside the
// same layout of plain shapes (a text for each item, in the row or column the control puts its items in). Each
// run is a process of its own, so that its peak memory is its own. At the end a line per case and size prints the
// time per item of each step, the peak memory the run adds and the growth from the smaller size (linear: 2.0x the
// total time), and the ratio of the control's time per item to the shapes'. Times are the thread's own. The scene
// belongs to a window: run it under xvfb-run -a when there is no display.
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "Engine.h"
#include "classlib/Stream.h"
#include "classlib/StreamText.h"
#include "draw/Surface.h"
#include "model/Registry.h"
#include "scene/Scene.h"
#include "ui/Window.h"
#include "visual/VisualObject.h"

namespace {

constexpr int WindowW = 800, WindowH = 600;

enum TCase { Tabs, Tree, List, Strings, CaseCount };
const char* const CaseNames[] = {"tabs", "tree items", "list-box items", "combo strings"};
// The smaller size of each case; the larger is twice it.
constexpr int SmallSizes[] = {10000, 10000, 20000, 50000};

std::string Caption(int I) { return "'Item " + std::to_string(I) + "'"; }

// The control's document: the items as the control's children, or Items.Strings for the string combo.
std::string ControlText(TCase ACase, int N) {
  std::string t;
  t.reserve(size_t(N) * 64);
  const char* cls[] = {"TvxTabControl", "TvxTreeView", "TvxListBox", "TvxStringComboBox"};
  const char* item[] = {"TvxTabItem", "TvxTreeViewItem", "TvxListBoxItem", ""};
  t += std::string("object ") + cls[ACase] + "\n  Width = " + std::to_string(WindowW) + "\n";
  t += ACase == Strings ? "  Height = 24\n  ItemIndex = 0\n" : "  Height = " + std::to_string(WindowH) + "\n";
  if (ACase == List) t += "  ItemHeight = 20\n";
  if (ACase == Strings) {
    t += "  Items.Strings = (";
    for (int i = 0; i < N; ++i) t += "\n    " + Caption(i);
    t += ")\n";
  } else {
    for (int i = 0; i < N; ++i) {
      t += std::string("  object ") + item[ACase] + "\n";
      if (ACase != List) t += "    Text = " + Caption(i) + "\n";
      t += "  end\n";
    }
  }
  return t + "end\n";
}

// The peer: a rectangle of the window's size holding a text for each item, where the control would put the item.
std::string ShapesText(TCase ACase, int N) {
  std::string t;
  t.reserve(size_t(N) * 128);
  t += "object TvxRectangle\n  Width = " + std::to_string(WindowW) + "\n  Height = " + std::to_string(WindowH) + "\n";
  for (int i = 0; i < N; ++i) {
    const int x = ACase == Tabs ? i * 60 : 0, y = ACase == Tabs ? 0 : i * 20;
    const int w = ACase == Tabs ? 60 : WindowW;
    t += "  object TvxText\n    Position.Point = '(" + std::to_string(x) + "," + std::to_string(y) + ")'\n";
    t += "    Width = " + std::to_string(w) + "\n    Height = 20\n    Text = " + Caption(i) + "\n  end\n";
  }
  return t + "end\n";
}

// The thread's own time: the machine is shared, and the wall clock also counts the time others had the core.
double Now() {
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return double(now.tv_sec) + double(now.tv_nsec) * 1e-9;
}

long PeakKilobytes() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}

struct TRun {
  double Read = 0, Paint = 0, Free = 0;
  double PeakMB = 0;
  bool Whole = false;
  bool Display = true;
  double Total() const { return Read + Paint + Free; }
};

// One read, paint and free, in this process.
TRun RunHere(TCase ACase, int N, bool AShapes) {
  TRun run;
  // Opened here, not before the fork: a child must not share its parent's connection.
  if (!plat::ui::OpenDisplay()) {
    run.Display = false;
    return run;
  }
  InitializeVectorEngine();
  const std::string text = AShapes ? ShapesText(ACase, N) : ControlText(ACase, N);
  const plat::classlib::Bytes binary = plat::classlib::ObjectTextToBinary(text);
  TMemoryStream stream(std::vector<uint8_t>(binary.begin(), binary.end()));
  auto* scene = new TvxScene(nullptr);
  scene->SetSize(WindowW, WindowH);
  std::vector<uint32_t> pixels(size_t(WindowW) * WindowH);
  plat::draw::Surface target(pixels.data(), WindowW, WindowH);
  const plat::draw::Rect whole[] = {{0, 0, WindowW, WindowH}};
  const long before = PeakKilobytes();

  const double t0 = Now();
  TvxObject* root = CreateObjectFromStream(nullptr, stream);
  const double t1 = Now();
  if (root) {
    scene->AddObject(root);
    scene->AddUpdateRect(MakeRect(0, 0, WindowW, WindowH));
    plat::draw::Context context(target);
    scene->PaintEvent(context, whole);
    target.Flush();
  }
  const double t2 = Now();
  // Each item found once, wherever the control keeps it; a style's own parts are never items.
  const char* itemClass[] = {"TvxTabItem", "TvxTreeViewItem", "TvxListBoxItem", "TvxStringListBoxItem"};
  const std::string counted = AShapes ? "TvxText" : itemClass[ACase];
  int found = 0;
  const auto count = [&](auto& self, TvxObject* AObject) -> void {
    for (int i = 0; i < AObject->GetChildrenCount(); ++i) {
      TvxObject* c = AObject->GetChild(i);
      if (c->ClassInfo().Name() == counted)
        ++found;
      else
        self(self, c);
    }
  };
  if (root) count(count, root);
  run.Whole = found == N;
  if (root) {
    scene->RemoveObject(root);
    root->Free();
  }
  const double t3 = Now();
  run.Read = t1 - t0;
  run.Paint = t2 - t1;
  run.Free = t3 - t2;
  run.PeakMB = double(PeakKilobytes() - before) / 1024;
  scene->Free();
  FinalizeVectorEngine();
  return run;
}

// The run in a child process: its peak memory is then the run's alone.
TRun RunApart(TCase ACase, int N, bool AShapes) {
  int fds[2];
  if (pipe(fds) != 0) return {};
  const pid_t child = fork();
  if (child == 0) {
    close(fds[0]);
    const TRun run = RunHere(ACase, N, AShapes);
    const ssize_t written = write(fds[1], &run, sizeof run);
    _exit(written == ssize_t(sizeof run) ? 0 : 1);
  }
  close(fds[1]);
  TRun run;
  const bool got = child > 0 && read(fds[0], &run, sizeof run) == ssize_t(sizeof run);
  close(fds[0]);
  int status = 0;
  if (child > 0) waitpid(child, &status, 0);
  if (!got) run = {};
  return run;
}

std::map<std::string, TRun> Best;

std::string Key(TCase ACase, int N, bool AShapes) {
  return std::string(CaseNames[ACase]) + "/" + std::to_string(N) + (AShapes ? "/shapes" : "");
}

void BM_LongList(benchmark::State& State) {
  const auto kase = TCase(State.range(0));
  const int n = int(State.range(1));
  const bool shapes = State.range(2) != 0;
  TRun best;
  best.Read = 1e30;
  for (auto _ : State) {
    const TRun run = RunApart(kase, n, shapes);
    if (!run.Display) {
      State.SkipWithError("no display: run it under xvfb-run -a");
      break;
    }
    if (!run.Whole) {
      State.SkipWithError("the document did not read back whole");
      break;
    }
    State.SetIterationTime(run.Total());
    if (run.Total() < best.Total()) best = run;
  }
  if (!best.Whole) return;
  State.counters["read_ms"] = best.Read * 1e3;
  State.counters["paint_ms"] = best.Paint * 1e3;
  State.counters["free_ms"] = best.Free * 1e3;
  State.counters["peak_MB"] = best.PeakMB;
  Best[Key(kase, n, shapes)] = best;
}

void Sizes(benchmark::internal::Benchmark* B) {
  for (int c = 0; c < CaseCount; ++c)
    for (const int n : {SmallSizes[c], 2 * SmallSizes[c]})
      for (const int shapes : {0, 1}) B->Args({c, n, shapes});
}

BENCHMARK(BM_LongList)->Apply(Sizes)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  std::printf("\nper item, microseconds of the thread: read / paint / free; peak memory the run adds\n");
  for (int c = 0; c < CaseCount; ++c) {
    const auto kase = TCase(c);
    const TRun* small = nullptr;
    for (const int n : {SmallSizes[c], 2 * SmallSizes[c]}) {
      const auto ours = Best.find(Key(kase, n, false));
      const auto peer = Best.find(Key(kase, n, true));
      if (ours == Best.end() || peer == Best.end()) continue;
      const TRun& o = ours->second;
      const TRun& p = peer->second;
      const double us = 1e6 / n;
      std::printf("%-15s %6d: %6.1f / %6.1f / %6.1f us  %7.1f MB (%5.1f KB an item)", CaseNames[c], n, o.Read * us,
                  o.Paint * us, o.Free * us, o.PeakMB, o.PeakMB * 1024 / n);
      if (small) std::printf("  growth %.1fx (linear: 2.0x)", o.Total() / small->Total());
      std::printf("  shapes %6.1f us, %6.1f MB: ratio %.1f\n", p.Total() * us, p.PeakMB, o.Total() / p.Total());
      small = &o;
    }
  }
  return 0;
}
