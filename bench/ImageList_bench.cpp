// The photo list with a folder of 1,000 and of 10,000 empty picture files: the folder listed, every item resized,
// the list cleared, in a window scene with the built-in style as the application has it. At the end a line per step
// prints the growth from 1,000 to 10,000 (linear: 10x). Then the folder of 10,000 listed, painted for the first time
// in a 240 x 240 view and cleared, beside a GTK tree view of the same 10,000 file names in process (rows appended
// to its store, its first drawing in an offscreen window of that size, the store cleared); the ratio is printed. Then a
// list of 500 with its bar shown laid out again, as a list filled a slice at a time is after each slice, beside the
// same list tried in the bar's room and laid back (the way of content whose extent is only known by arranging it); the
// ratio is printed. The scene needs a display: run it under xvfb-run -a when there is none.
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

#include <gtk/gtk.h>

#include "Engine.h"
#include "controls/ImageListBox.h"
#include "draw/Surface.h"
#include "scene/Scene.h"
#include "ui/Window.h"

namespace {

constexpr int SmallCount = 1000, LargeCount = 10000;
constexpr int ViewSide = 240;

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

// What the user waits on when a large folder is opened, looked at and let go: listed, first painted, cleared.
struct TSteps {
  double List = 1e30, Paint = 1e30, Clear = 1e30;
  void Keep(double AList, double APaint, double AClear) {
    List = std::min(List, AList);
    Paint = std::min(Paint, APaint);
    Clear = std::min(Clear, AClear);
  }
  double Total() const { return List + Paint + Clear; }
};
std::optional<TSteps> OursSteps, PeerSteps;

void BM_ListPaintClear(benchmark::State& State) {
  const std::string folder = Folder(LargeCount).string();
  InitializeVectorEngine();
  std::vector<uint32_t> pixels(size_t(ViewSide) * ViewSide);
  plat::draw::Surface target(pixels.data(), ViewSide, ViewSide);
  const plat::draw::Rect whole[] = {{0, 0, ViewSide, ViewSide}};
  TSteps steps;
  for (auto _ : State) {
    // A new window each time: its first paint styles the list too, as opening the window does.
    auto* scene = new TvxScene(nullptr);
    scene->SetSize(ViewSide, ViewSide);
    auto* list = new TvxImageListBox(scene);
    list->SetBounds(0, 0, ViewSide, ViewSide);
    list->SetShowFileName(true);
    list->SetItemHeight(100);
    scene->AddObject(list);
    const double t0 = Now();
    list->AddFolder(folder);
    const double t1 = Now();
    scene->AddUpdateRect(MakeRect(0, 0, ViewSide, ViewSide));
    {
      plat::draw::Context context(target);
      scene->PaintEvent(context, whole);
      target.Flush();
    }
    const double t2 = Now();
    if (list->Count() != LargeCount || !list->ItemByIndex(0)->StyleObject())
      State.SkipWithError("the folder was not listed whole, or its first item not styled");
    list->Clear();
    const double t3 = Now();
    State.SetIterationTime(t3 - t0);
    steps.Keep(t1 - t0, t2 - t1, t3 - t2);
    scene->Free();
  }
  State.counters["list_ms"] = steps.List * 1e3;
  State.counters["paint_ms"] = steps.Paint * 1e3;
  State.counters["clear_ms"] = steps.Clear * 1e3;
  OursSteps = steps;
  FinalizeVectorEngine();
}

BENCHMARK(BM_ListPaintClear)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

// The peer: GTK's tree view over a list store, in its fast mode for long lists (rows of one fixed height, 100 as
// ours), a picture and a name per row as the photo list shows them; the pictures are empty, as ours are before
// they load.
void BM_ListPaintClearGtk(benchmark::State& State) {
  const std::filesystem::path folder = Folder(LargeCount);
  TSteps steps;
  for (auto _ : State) {
    GtkListStore* store = gtk_list_store_new(2, GDK_TYPE_PIXBUF, G_TYPE_STRING);
    GtkWidget* window = gtk_offscreen_window_new();
    gtk_window_set_default_size(GTK_WINDOW(window), ViewSide, ViewSide);
    GtkWidget* scrolled = gtk_scrolled_window_new(nullptr, nullptr);
    GtkWidget* view = gtk_tree_view_new_with_model(GTK_TREE_MODEL(store));
    for (int column = 0; column < 2; ++column) {
      GtkCellRenderer* cell = column == 0 ? gtk_cell_renderer_pixbuf_new() : gtk_cell_renderer_text_new();
      gtk_cell_renderer_set_fixed_size(cell, -1, 100);
      GtkTreeViewColumn* c =
          gtk_tree_view_column_new_with_attributes("", cell, column == 0 ? "pixbuf" : "text", column, nullptr);
      gtk_tree_view_column_set_sizing(c, GTK_TREE_VIEW_COLUMN_FIXED);
      gtk_tree_view_column_set_fixed_width(c, column == 0 ? 100 : 120);
      gtk_tree_view_append_column(GTK_TREE_VIEW(view), c);
    }
    gtk_tree_view_set_fixed_height_mode(GTK_TREE_VIEW(view), TRUE);
    gtk_container_add(GTK_CONTAINER(scrolled), view);
    gtk_container_add(GTK_CONTAINER(window), scrolled);
    gtk_widget_show_all(window);
    while (gtk_events_pending()) gtk_main_iteration_do(FALSE);

    const double t0 = Now();
    std::vector<std::string> names;
    std::error_code error;
    for (std::filesystem::directory_iterator it(folder, error), end; !error && it != end; it.increment(error))
      if (!it->is_directory(error)) names.push_back(it->path().filename().string());
    std::sort(names.begin(), names.end());
    GtkTreeIter row;
    for (const std::string& name : names) gtk_list_store_insert_with_values(store, &row, -1, 1, name.c_str(), -1);
    const double t1 = Now();
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, ViewSide, ViewSide);
    cairo_t* cr = cairo_create(surface);
    while (gtk_events_pending()) gtk_main_iteration_do(FALSE);
    gtk_widget_draw(window, cr);
    cairo_surface_flush(surface);
    const double t2 = Now();
    if (gtk_tree_model_iter_n_children(GTK_TREE_MODEL(store), nullptr) != LargeCount)
      State.SkipWithError("GTK did not list the folder whole");
    gtk_list_store_clear(store);
    while (gtk_events_pending()) gtk_main_iteration_do(FALSE);
    const double t3 = Now();
    State.SetIterationTime(t3 - t0);
    steps.Keep(t1 - t0, t2 - t1, t3 - t2);
    cairo_destroy(cr);
    cairo_surface_destroy(surface);
    gtk_widget_destroy(window);
    g_object_unref(store);
  }
  PeerSteps = steps;
}

BENCHMARK(BM_ListPaintClearGtk)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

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
  if (OursSteps) {
    const TSteps& o = *OursSteps;
    std::printf(
        "%d pictures in a %dx%d view: list %.1f ms, first paint %.1f ms, clear %.1f ms, together %.1f ms "
        "(under 1 s: %s); clear / list %.2f\n",
        LargeCount, ViewSide, ViewSide, o.List * 1e3, o.Paint * 1e3, o.Clear * 1e3, o.Total() * 1e3,
        o.Total() < 1 ? "yes" : "no", o.Clear / o.List);
    if (PeerSteps) {
      const TSteps& p = *PeerSteps;
      std::printf(
          "GTK tree view of %d rows:    list %.1f ms, first paint %.1f ms, clear %.1f ms, together %.1f ms\n"
          "ours / GTK: list %.2f, first paint %.2f, clear %.2f, together %.2f\n",
          LargeCount, p.List * 1e3, p.Paint * 1e3, p.Clear * 1e3, p.Total() * 1e3, o.List / p.List, o.Paint / p.Paint,
          o.Clear / p.Clear, o.Total() / p.Total());
    }
  }
  const auto worked = Seconds.find("realign"), arranged = Seconds.find("realign-arranged");
  if (worked != Seconds.end() && arranged != Seconds.end())
    std::printf("realign of 500 with the bar: %.3f ms, arranged in the bar's room and back %.3f ms: %.1fx faster\n",
                worked->second * 1e3, arranged->second * 1e3, arranged->second / worked->second);
  return 0;
}
