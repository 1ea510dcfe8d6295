// Exporting the decorated card: the main window read from the program's layout, its card showing a 4000 x 3000
// photo (from the picture list) turned in perspective with its stroke, glow, reflection and shadow, rendered off
// screen at 4000 x 3000 and written as a transparent PNG and as a JPEG; beside ImageMagick making a comparable
// composition of the same photo (perspective distortion, a faded reflection, a soft shadow) into the same two
// formats, in the same run. Then the export dialog's batch of 20 photos against its batch of one, which must take
// at least a twentieth of it (no cost that grows with the list). Needs a display (xvfb-run).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "BenchPhoto.h"
#include "ExportForm.h"
#include "MainForm.h"
#include "Modules.h"
#include "classlib/Properties.h"
#include "classlib/StrUtils.h"
#include "classlib/Stream.h"
#include "controls/ImageListBox.h"
#include "controls/TextBox.h"
#include "foundation/Bitmap.h"
#include "foundation/FilterQuartz.h"
#include "lumi_resources.h"
#include "scene/Application.h"
#include "scene/Scene3D.h"
#include "scene/Timer.h"
#include "ui/Window.h"

namespace {

constexpr int Width = 4000, Height = 3000;
constexpr int BatchWidth = 1024, BatchHeight = 768, BatchCount = 20;
// The batch's pictures: camera-like photos, each its own, as a user's list holds.
constexpr int SourceWidth = 2000, SourceHeight = 1500;

std::filesystem::path Dir() { return benchphoto::DataDir("export"); }
std::string Q(const std::filesystem::path& P) { return benchphoto::Quoted(P); }

std::map<std::string, double> Seconds;  // best time of each benchmark, by name
TfrmMain* Main = nullptr;

TMemoryStream Layout(const char* Name) {
  const auto layout = resources::FindResource(Name);
  return TMemoryStream(std::vector<uint8_t>(layout->begin(), layout->end()));
}

// The photo as a PPM for ImageMagick, and as the card's picture.
void MakeMain() {
  std::filesystem::create_directories(Dir());
  const plat::image::Picture photo = benchphoto::Photo(Width, Height, 3);
  const auto ppm = Dir() / "photo.ppm";
  if (!std::filesystem::exists(ppm)) {
    std::string bytes = "P6 " + std::to_string(Width) + " " + std::to_string(Height) + " 255\n";
    for (const uint32_t p : photo.Pixels) {
      bytes.push_back(char(p >> 16));
      bytes.push_back(char(p >> 8));
      bytes.push_back(char(p));
    }
    if (std::FILE* f = std::fopen(ppm.c_str(), "wb")) {
      std::fwrite(bytes.data(), 1, bytes.size(), f);
      std::fclose(f);
    }
  }

  Main = new TfrmMain(nullptr);
  TMemoryStream stream = Layout("frmmain");
  Main->ReadLayout(stream);
  auto* scene = Main->Component<Tdx3DScene>("dx3DScene1");
  scene->SetSize(1079, 659);
  scene->CreateWnd();
  // Shown as a user shows it: added to the list, whose selection puts it on the card once decoded.
  const auto png = Dir() / "photo.png";
  if (!std::filesystem::exists(png)) plat::image::EncodeFile(photo, plat::image::Format::Png, {}, png.string());
  Main->Component<TvxImageListBox>("ImageList")->AddFile(png.string());
  Main->WaitForPictures(60000);
  SetPropValue(*Main->Component<TComponent>("trackRotate"), "Value", 25.0f);
  SetPropValue(*Main->Component<TComponent>("checkShadow"), "IsChecked", true);
  scene->RenderScene();
}

double Best(benchmark::State& State, const std::function<void()>& Run, const std::function<void()>& Prepare = {}) {
  double B = 1e30;
  for (auto _ : State) {
    if (Prepare) Prepare();
    const auto Start = std::chrono::steady_clock::now();
    Run();
    const double T = std::chrono::duration<double>(std::chrono::steady_clock::now() - Start).count();
    State.SetIterationTime(T);
    B = std::min(B, T);
  }
  return B;
}

void Export(int W, int H, bool Transparent, const std::string& File) {
  TvxBitmap out(1, 1);
  Main->RenderPicture(W, H, out, Transparent);
  if (!CreateDefaultFilter()->SaveToFile(File, out, "")) std::fprintf(stderr, "cannot write %s\n", File.c_str());
}

void BM_OursExportPng(benchmark::State& State) {
  Seconds["png/ours"] = Best(State, [] { Export(Width, Height, true, (Dir() / "ours.png").string()); });
}
void BM_OursExportJpeg(benchmark::State& State) {
  Seconds["jpeg/ours"] = Best(State, [] { Export(Width, Height, false, (Dir() / "ours.jpg").string()); });
}

// The photo turned in perspective, a reflection below it fading to half, a soft dark shadow behind, fitted into
// 4000 x 3000 on a transparent (PNG) or white (JPEG) background.
std::string Composition(const std::string& Out, const char* Background) {
  return "convert " + Q(Dir() / "photo.ppm") +
         " -alpha set -virtual-pixel transparent +distort Perspective"
         " '0,0 300,200 3999,0 3699,0 0,2999 300,2799 3999,2999 3699,2999'"
         " \\( +clone -flip -channel A -evaluate multiply 0.5 +channel \\) -append"
         " \\( +clone -background '#202020' -shadow 60x8+0+0 \\) +swap -background " +
         Background + " -layers merge +repage -resize 4000x3000 -gravity center -extent 4000x3000 " + Q(Dir() / Out);
}
void Peer(benchmark::State& State, const std::string& Key, const std::string& Command) {
  if (const double B = benchphoto::PeerBest(State, "convert", Key, Command, "convert " + Q(Dir() / "photo.ppm") + " null:");
      B >= 0)
    Seconds[Key] = B;
}
void BM_ImageMagickCompositionPng(benchmark::State& State) {
  Peer(State, "png/imagemagick", Composition("im.png", "none"));
}
void BM_ImageMagickCompositionJpeg(benchmark::State& State) {
  Peer(State, "jpeg/imagemagick", Composition("im.jpg", "white"));
}

// The batch: the export dialog over the main window, its list holding Count picture files.
double Batch(benchmark::State& State, int Count) {
  auto* list = Main->Component<TvxImageListBox>("ImageList");
  list->Clear();
  const auto sources = Dir() / "sources";
  std::filesystem::create_directories(sources);
  for (int i = 0; i < Count; ++i) {
    const auto file = sources / ("p" + std::to_string(i) + ".jpg");
    if (!std::filesystem::exists(file))
      plat::image::EncodeFile(benchphoto::Photo(SourceWidth, SourceHeight, 10 + i), plat::image::Format::Jpeg, {},
                              file.string());
    list->AddFile(file.string());
  }
  Main->WaitForPictures(60000);
  auto* dialog = new TfrmExport(Main);
  TMemoryStream stream = Layout("frmexport");
  dialog->ReadLayout(stream);
  SetPropValue(*dialog->Component<TComponent>("checkProp"), "IsChecked", false);
  SetPropValue(*dialog->Component<TComponent>("numberWidth"), "Value", float(BatchWidth));
  SetPropValue(*dialog->Component<TComponent>("numberHeight"), "Value", float(BatchHeight));
  SetPropValue(*dialog->Component<TComponent>("autoRenameIndex"), "IsChecked", true);
  const auto out = Dir() / ("batch" + std::to_string(Count));
  dialog->Component<TvxTextBox>("textDestFolder")->SetText(Utf8ToUtf16(out.string()));
  // The size boxes scheduled a preview render: not part of the batch.
  dialog->Component<TTimer>("UpdateTimer")->SetEnabled(false);
  const double best = Best(
      State, [&] { dialog->btnStartClick(dialog); },
      [&] {
        std::filesystem::remove_all(out);
        // Every picture of the batch, the first too, is read anew for the card, as it is for a fresh list.
        list->SetItemIndex(-1);
      });
  const int written = int(std::distance(std::filesystem::directory_iterator(out), {}));
  if (written != Count) State.SkipWithError(("the batch wrote " + std::to_string(written) + " files").c_str());
  dialog->Free();
  return best;
}
void BM_OursExportOneAt1024(benchmark::State& State) {
  Seconds["one/ours"] = Best(State, [] { Export(BatchWidth, BatchHeight, true, (Dir() / "one.png").string()); });
}
void BM_OursBatchOf1(benchmark::State& State) { Seconds["batch1/ours"] = Batch(State, 1); }
void BM_OursBatchOf20(benchmark::State& State) { Seconds["batch20/ours"] = Batch(State, BatchCount); }

#define LUMI_EXPORT_BENCH(Name) BENCHMARK(Name)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3)
LUMI_EXPORT_BENCH(BM_OursExportPng);
LUMI_EXPORT_BENCH(BM_ImageMagickCompositionPng);
LUMI_EXPORT_BENCH(BM_OursExportJpeg);
LUMI_EXPORT_BENCH(BM_ImageMagickCompositionJpeg);
LUMI_EXPORT_BENCH(BM_OursExportOneAt1024);
LUMI_EXPORT_BENCH(BM_OursBatchOf1);
LUMI_EXPORT_BENCH(BM_OursBatchOf20);

void PrintRatios() {
  std::printf("\n%-8s %12s %18s %16s\n", "work", "ours ms", "imagemagick ms", "ratio ours/peer");
  for (const char* work : {"png", "jpeg"}) {
    const auto ours = Seconds.find(std::string(work) + "/ours");
    const auto peer = Seconds.find(std::string(work) + "/imagemagick");
    if (ours == Seconds.end()) continue;
    if (peer == Seconds.end()) {
      std::printf("%-8s %12.1f %18s %16s\n", work, ours->second * 1e3, "-", "not installed");
      continue;
    }
    std::printf("%-8s %12.1f %18.1f %16.2f\n", work, ours->second * 1e3, peer->second * 1e3,
                ours->second / peer->second);
  }
  if (Seconds.count("one/ours") && Seconds.count("batch20/ours") && Seconds.count("batch1/ours")) {
    const double one = Seconds["batch1/ours"], all = Seconds["batch20/ours"];
    std::printf("\nbatch at %dx%d of %dx%d photos: %d pictures %.1f ms, 1 picture %.1f ms: %.2f times the batch of 1"
                " (at most %d wanted)\n",
                BatchWidth, BatchHeight, SourceWidth, SourceHeight, BatchCount, all * 1e3, one * 1e3, all / one,
                BatchCount);
    std::printf("each further picture %.1f ms; exporting the card alone %.1f ms\n", (all - one) / (BatchCount - 1) * 1e3,
                Seconds["one/ours"] * 1e3);
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (!plat::ui::OpenDisplay()) {
    std::fprintf(stderr, "The export benchmark needs a display (run it under xvfb-run).\n");
    return 1;
  }
  StartModules();
  Application().Initialize();
  InstallQuartzFilter();
  MakeMain();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  PrintRatios();
  Main->Free();
  StopModules();
  return 0;
}
