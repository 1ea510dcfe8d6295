// Exporting the decorated card: the main window read from the program's layout, its card showing a photo (from the
// picture list) turned in perspective with its stroke, glow, reflection and shadow, rendered off screen and written;
// beside ImageMagick making a comparable composition of the same photo (perspective distortion, a faded reflection,
// a soft shadow) at the same size, in the same run. The card carries the photo at the detail the export needs, so
// both work from the photo's own pixels, reduced to the size asked for:
//   - a 4000 x 3000 photo exported at 4000 x 3000 as a transparent PNG and as a JPEG, the PNG also beside
//     ImageMagick's composition in alternating rounds (min / median / max and the rounds' ratios);
//   - a 24-megapixel camera JPEG exported at 4000 and at 8192 wide (and at 8192 as a transparent PNG), with the peak
//     memory each takes;
//   - the peak memory of one export at 8192 as a JPEG, a PNG and a transparent PNG beside ImageMagick's on the same
//     work, in alternating rounds;
//   - the same 8192 through the export dialog's Save, at the same size, against the export without the dialog, round
//     by round;
//   - what the dialog holds idle after ten saves at 8192 and after a batch, and once closed;
//   - the export dialog's batch of 20 photos against its batch of one, which must take at least a twentieth of it;
//   - a batch of 20 camera photos at 3000 x 3000 on two and on four cores, with the processor time it used.
// Needs a display (xvfb-run).
#include <benchmark/benchmark.h>
#include <gtk/gtk.h>
#include <time.h>

#include <sched.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "BenchPhoto.h"
#include "ExportForm.h"
#include "MainForm.h"
#include "Modules.h"
#include "classlib/Memory.h"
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
#include "ui/EventLoop.h"
#include "ui/Window.h"

namespace {

constexpr int Width = 4000, Height = 3000;
constexpr int BatchWidth = 1024, BatchHeight = 768, BatchCount = 20;
// The batch's pictures: camera-like photos, each its own, as a user's list holds.
constexpr int SourceWidth = 2000, SourceHeight = 1500;

std::filesystem::path Dir() { return benchphoto::DataDir("export"); }
std::string Q(const std::filesystem::path& P) { return benchphoto::Quoted(P); }

// The camera photo: 24 megapixels, as a JPEG.
constexpr int CameraWidth = 6000, CameraHeight = 4000;
// The large batch: camera-like photos, each its own, at 3000 x 3000.
constexpr int LargeBatchSide = 3000, LargeBatchSourceWidth = 4000, LargeBatchSourceHeight = 3000;

std::map<std::string, double> Seconds;  // best time of each benchmark, by name
std::map<std::string, double> PeakMb;   // the most memory each took above what the process held before, in MB
TfrmMain* Main = nullptr;

TMemoryStream Layout(const char* Name) {
  const auto layout = resources::FindResource(Name);
  return TMemoryStream(std::vector<uint8_t>(layout->begin(), layout->end()));
}

// The main window with the photo on its card, a PNG both sides read.
void MakeMain() {
  std::filesystem::create_directories(Dir());
  const plat::image::Picture photo = benchphoto::Photo(Width, Height, 3);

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

// The process's resident memory now and at its peak since the last Reset, in kB.
long StatusKb(const char* Field) {
  std::ifstream in("/proc/self/status");
  for (std::string line; std::getline(in, line);)
    if (line.rfind(Field, 0) == 0) return std::stol(line.substr(std::strlen(Field)));
  return -1;
}
void ResetPeak() { std::ofstream("/proc/self/clear_refs") << "5"; }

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

// As the export dialog does for a Save right after it opens: its memory is reused within the render, and goes back
// to the system at the end.
void Export(int W, int H, bool Transparent, const std::string& File, bool KeepTarget = false) {
  // As a Save after the dialog opens: the photo is decoded at the export's detail (as ImageMagick decodes it too),
  // and the renderer's target and textures are made afresh (unless kept, as for a Save after another).
  Main->ForgetPrefetched();
  if (!KeepTarget) Main->ReleaseRenderTarget();
  plat::classlib::TReuseFreedMemory reuse;
  TvxBitmap out(1, 1);
  Main->RenderPicture(W, H, out, Transparent);
  if (!CreateDefaultFilter()->SaveToFile(File, out, "")) std::fprintf(stderr, "cannot write %s\n", File.c_str());
}

// The 24-megapixel JPEG on the card, shown through the list as a user shows it.
std::filesystem::path CameraPhoto() {
  const auto jpeg = Dir() / "camera.jpg";
  if (!std::filesystem::exists(jpeg))
    plat::image::EncodeFile(benchphoto::Photo(CameraWidth, CameraHeight, 24), plat::image::Format::Jpeg, {},
                            jpeg.string());
  return jpeg;
}
void ShowCameraPhoto() {
  auto* list = Main->Component<TvxImageListBox>("ImageList");
  list->Clear();
  list->AddFile(CameraPhoto().string());
  Main->WaitForPictures(60000);
}
// A JPEG of the card at Width x (three quarters of it), its peak memory above the memory held before it began.
void BM_OursCameraExport(benchmark::State& State, int Width, const std::string& Key, bool Png = false) {
  ShowCameraPhoto();
  double peak = 0;
  Seconds[Key] = Best(State, [&] {
    // What the last export's target held is not counted against this one.
    Main->ReleaseRenderTarget();
    const long before = StatusKb("VmRSS:");
    ResetPeak();
    Export(Width, Width * 3 / 4, Png, (Dir() / ("camera-" + std::to_string(Width) + (Png ? ".png" : ".jpg"))).string());
    peak = std::max(peak, double(StatusKb("VmHWM:") - before) / 1024);
  });
  PeakMb[Key] = peak;
}

// How long the program's event loop went unrun: a timer of the highest priority fires every 10 ms while the loop
// runs, and the longest time between two firings is the longest a window waited for an answer. The main thread's
// processor time over that stretch is kept too: on shared cores the wall time holds the other work as well.
class TLoopWatch {
 public:
  TLoopWatch() {
    Mark();
    FSource = g_timeout_add_full(G_PRIORITY_HIGH, 10, Fire, this, nullptr);
  }
  ~TLoopWatch() { g_source_remove(FSource); }
  double LongestMs = 0, LongestCpuMs = 0;

 private:
  static double Now(clockid_t Clock) {
    timespec t{};
    clock_gettime(Clock, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
  }
  void Mark() {
    FWall = Now(CLOCK_MONOTONIC);
    FCpu = Now(CLOCK_THREAD_CPUTIME_ID);
  }
  static gboolean Fire(gpointer Data) {
    auto* w = static_cast<TLoopWatch*>(Data);
    const double wall = Now(CLOCK_MONOTONIC) - w->FWall, cpu = Now(CLOCK_THREAD_CPUTIME_ID) - w->FCpu;
    w->LongestMs = std::max(w->LongestMs, wall);
    w->LongestCpuMs = std::max(w->LongestCpuMs, cpu);
    w->Mark();
    return G_SOURCE_CONTINUE;
  }
  guint FSource = 0;
  double FWall = 0, FCpu = 0;
};

// Answers the next save chooser with File as a user does, and notes when.
class TChooserAnswer {
 public:
  explicit TChooserAnswer(std::string File) : FFile(std::move(File)) {
    FSource = g_timeout_add(20, Poll, this);
  }
  ~TChooserAnswer() {
    if (FSource) g_source_remove(FSource);
  }
  std::chrono::steady_clock::time_point Answered{};

 private:
  static gboolean Poll(gpointer Data) {
    auto* a = static_cast<TChooserAnswer*>(Data);
    GtkWidget* chooser = nullptr;
    GList* all = gtk_window_list_toplevels();
    for (GList* l = all; l; l = l->next)
      if (GTK_IS_FILE_CHOOSER_DIALOG(l->data) && gtk_widget_get_mapped(GTK_WIDGET(l->data))) chooser = GTK_WIDGET(l->data);
    g_list_free(all);
    if (!chooser) return G_SOURCE_CONTINUE;
    // The chooser changes its folder in the background: the name is given first, the answer once it shows it.
    if (!a->FNamed) {
      a->FNamed = true;
      const std::filesystem::path file(a->FFile);
      gtk_file_chooser_set_current_folder(GTK_FILE_CHOOSER(chooser), file.parent_path().c_str());
      gtk_file_chooser_set_current_name(GTK_FILE_CHOOSER(chooser), file.filename().c_str());
      return G_SOURCE_CONTINUE;
    }
    gchar* folder = gtk_file_chooser_get_current_folder(GTK_FILE_CHOOSER(chooser));
    gchar* name = gtk_file_chooser_get_current_name(GTK_FILE_CHOOSER(chooser));
    const std::filesystem::path file(a->FFile);
    const bool there = folder && name && file.parent_path() == folder && file.filename() == name;
    g_free(folder);
    g_free(name);
    if (!there) return G_SOURCE_CONTINUE;
    a->FSource = 0;
    a->Answered = std::chrono::steady_clock::now();
    gtk_dialog_response(GTK_DIALOG(chooser), GTK_RESPONSE_ACCEPT);
    return G_SOURCE_REMOVE;
  }
  std::string FFile;
  guint FSource = 0;
  bool FNamed = false;
};

// The export dialog's own Save in the program's window, as a user makes it: the dialog open over the shown main
// window at the size typed, its preview rendered, Save pressed and the chooser answered; timed from the answer to
// the file closed, the longest the loop went unrun meanwhile kept beside it. Each round times the export without the
// dialog, then a new dialog's first Save (which renders the picture anew and decodes the photo at its detail, as
// the first save after opening the dialog does), then a second Save of the same size in that dialog after another
// size was tried, which renders anew but finds the memory and the renderer's textures of the first still kept: the
// machine's load changes from round to round, and the ratio within one round holds the least of it.
std::map<std::string, double> LongestGapMs, LongestGapCpuMs;
std::map<std::string, std::vector<double>> RoundRatios;
// The dialog's Save of File, its seconds from the chooser's answer to the file closed; -1 when no file came.
double TimedSave(TfrmExport* Dialog, const std::string& File, const std::string& Key) {
  std::filesystem::remove(File);
  TChooserAnswer answer(File);
  TLoopWatch watch;
  Dialog->btnSaveClick(Dialog);
  const auto done = std::chrono::steady_clock::now();
  LongestGapMs[Key] = std::max(LongestGapMs[Key], watch.LongestMs);
  LongestGapCpuMs[Key] = std::max(LongestGapCpuMs[Key], watch.LongestCpuMs);
  if (!std::filesystem::exists(File)) return -1;
  return std::chrono::duration<double>(done - answer.Answered).count();
}
// Whether two picture files hold pictures of one size.
bool SameSize(const std::string& A, const std::string& B) {
  const std::unique_ptr<TvxFilter> codec = CreateDefaultFilter();
  const TvxPoint a = codec->GetImageSize(A), b = codec->GetImageSize(B);
  return a.X > 0 && a.X == b.X && a.Y == b.Y;
}
// Runs the loop until the dialog has let its kept memory go, as an idle dialog does a few seconds after its work.
bool WaitForLetGo() {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (plat::classlib::LargeBlocksHeld().Keeping && std::chrono::steady_clock::now() < deadline)
    plat::ui::IterateMainLoop(true);
  return !plat::classlib::LargeBlocksHeld().Keeping;
}
void BM_OursDialogSave(benchmark::State& State, int Width, const char* Format, const std::string& Key) {
  ShowCameraPhoto();
  Main->Show();
  const std::string file = (Dir() / ("dialog-" + std::to_string(Width) + "." + Format)).string();
  const std::string exported = (Dir() / ("export-" + std::to_string(Width) + "." + Format)).string();
  double bestExport = 1e30, bestSave = 1e30, bestAgain = 1e30;
  for (auto _ : State) {
    const auto start = std::chrono::steady_clock::now();
    Export(Width, Width * 3 / 4, false, exported);
    const double alone = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    auto* dialog = new TfrmExport(Main);
    TMemoryStream stream = Layout("frmexport");
    dialog->ReadLayout(stream);
    SetPropValue(*dialog->Component<TComponent>("checkTransparent"), "IsChecked", false);
    SetPropValue(*dialog->Component<TComponent>("popupExt"), "ItemIndex", std::string(Format) == "jpeg" ? 1 : 0);
    dialog->UpdatePreview();
    dialog->Show();
    // The size the export without the dialog writes, not the card's own proportions.
    SetPropValue(*dialog->Component<TComponent>("checkProp"), "IsChecked", false);
    SetPropValue(*dialog->Component<TComponent>("numberWidth"), "Value", float(Width));
    SetPropValue(*dialog->Component<TComponent>("numberHeight"), "Value", float(Width * 3 / 4));
    while (dialog->Component<TTimer>("UpdateTimer")->Enabled()) plat::ui::IterateMainLoop(true);
    const double save = TimedSave(dialog, file, Key);
    if (!SameSize(file, exported)) {
      State.SkipWithError("the dialog and the export wrote pictures of different sizes");
      dialog->Free();
      break;
    }
    // Another size and back, as a user trying sizes does: the output of the first is gone, and the second save
    // renders anew.
    SetPropValue(*dialog->Component<TComponent>("numberWidth"), "Value", float(Width - 192));
    dialog->UpdatePreview();
    SetPropValue(*dialog->Component<TComponent>("numberWidth"), "Value", float(Width));
    dialog->UpdatePreview();
    const double again = TimedSave(dialog, file, Key + "-again");
    dialog->Free();
    if (save < 0 || again < 0) {
      State.SkipWithError("the dialog wrote no file");
      break;
    }
    State.SetIterationTime(save);
    bestExport = std::min(bestExport, alone);
    bestSave = std::min(bestSave, save);
    bestAgain = std::min(bestAgain, again);
    RoundRatios[Key].push_back(save / alone);
    RoundRatios[Key + "-again"].push_back(again / alone);
  }
  Seconds[Key] = bestSave;
  Seconds[Key + "-again"] = bestAgain;
  Seconds[Key + "-export"] = bestExport;
}
void BM_OursDialogSaveCameraAt8192(benchmark::State& State) {
  BM_OursDialogSave(State, 8192, "jpeg", "camera8192/dialog");
}
void BM_OursCameraAt4000(benchmark::State& State) { BM_OursCameraExport(State, 4000, "camera4000/ours"); }
// The camera photo at 4000 right after an export at 8192 in the same dialog, whose renderer's target and textures
// are kept, against the same export with them made afresh, in alternating rounds: what fresh textures cost.
std::vector<double> KeptTextureRatios;
void BM_OursCameraAt4000AfterAnother(benchmark::State& State) {
  ShowCameraPhoto();
  const std::string file = (Dir() / "camera-4000-after.jpg").string();
  const auto timed = [&](bool Kept) {
    if (Kept) Export(8192, 6144, false, (Dir() / "camera-8192-before.jpg").string());
    const auto start = std::chrono::steady_clock::now();
    Export(4000, 3000, false, file, Kept);
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  };
  double bestFresh = 1e30, bestKept = 1e30;
  for (auto _ : State) {
    const double fresh = timed(false), kept = timed(true);
    State.SetIterationTime(kept);
    KeptTextureRatios.push_back(kept / fresh);
    bestFresh = std::min(bestFresh, fresh);
    bestKept = std::min(bestKept, kept);
  }
  Seconds["camera4000/fresh"] = bestFresh;
  Seconds["camera4000/kept"] = bestKept;
}
void BM_OursCameraAt8192(benchmark::State& State) { BM_OursCameraExport(State, 8192, "camera8192/ours"); }
// The same as a transparent PNG: rendered on black and on white and matted.
void BM_OursCameraPngAt8192(benchmark::State& State) {
  BM_OursCameraExport(State, 8192, "camera8192png/ours", true);
}

void BM_OursExportPng(benchmark::State& State) {
  Seconds["png/ours"] = Best(State, [] { Export(Width, Height, true, (Dir() / "ours.png").string()); });
}
void BM_OursExportJpeg(benchmark::State& State) {
  Seconds["jpeg/ours"] = Best(State, [] { Export(Width, Height, false, (Dir() / "ours.jpg").string()); });
}

// The decorated card as ours makes it, from the same photo file (its decode timed on both sides): the photo at the
// card's size with two rounded corners and a stroke, a glow behind it, turned in perspective, a reflection below it
// fading to half and a soft dark shadow, fitted into Width x Height on a transparent (PNG) or white (JPEG)
// background. The card takes about what ours takes of the picture, so neither works on more pixels than it shows.
std::string Composition(const std::filesystem::path& Photo, int PhotoWidth, int PhotoHeight, const std::string& Out,
                        const char* Background, int Width = 4000, int Height = 3000) {
  const auto p = [](int V) { return std::to_string(V); };
  const double card = std::min(0.7 * Width / PhotoWidth, 0.45 * Height / PhotoHeight);
  const int cw = int(std::lround(PhotoWidth * card)), ch = int(std::lround(PhotoHeight * card));
  // Our card's radius 30, stroke 10 and glow 5 are of a card 840 wide.
  const int radius = std::max(1, cw * 30 / 840), stroke = std::max(1, cw * 10 / 840), glow = std::max(1, cw * 5 / 840);
  const int w = cw - 1, h = ch - 1, dx = cw * 3 / 40, dy = ch / 15;
  const std::string size = p(Width) + "x" + p(Height);
  return "convert " + Q(Photo) + " -resize " + p(cw) + "x" + p(ch) + "! -alpha set" +
         // Two corners round: a mask of a rounded rectangle with the other two squared off.
         " \\( -size " + p(cw) + "x" + p(ch) + " xc:black -fill white -draw 'roundrectangle 0,0," + p(w) + "," +
         p(h) + "," + p(radius) + "," + p(radius) + "' -draw 'rectangle " + p(cw / 2) + ",0," + p(w) + "," +
         p(ch / 2) + "' -draw 'rectangle 0," + p(ch / 2) + "," + p(cw / 2) + "," + p(h) + "' \\)" +
         " -alpha off -compose CopyOpacity -composite -compose Over" +
         " -fill none -stroke white -strokewidth " + p(stroke) + " -draw 'roundrectangle " + p(stroke / 2) + "," +
         p(stroke / 2) + "," + p(w - stroke / 2) + "," + p(h - stroke / 2) + "," + p(radius) + "," + p(radius) + "'" +
         " \\( +clone -background white -shadow 80x" + p(glow) + "+0+0 \\) +swap -background none -layers merge" +
         " +repage -virtual-pixel transparent +distort Perspective '0,0 " + p(dx) + "," + p(dy) + " " + p(w) +
         ",0 " + p(w - dx) + ",0 0," + p(h) + " " + p(dx) + "," + p(h - dy) + " " + p(w) + "," + p(h) + " " +
         p(w - dx) + "," + p(h) + "'" +
         " \\( +clone -flip -channel A -evaluate multiply 0.5 +channel \\) -append" +
         " \\( +clone -background '#202020' -shadow 60x8+0+0 \\) +swap -background " + Background +
         " -layers merge +repage -resize " + size + " -gravity center -extent " + size + " " + Q(Dir() / Out);
}
std::string Composition(const std::string& Out, const char* Background) {
  return Composition(Dir() / "photo.png", Width, Height, Out, Background);
}

// The system's policy holds ImageMagick to 256 MiB of memory and 1 GiB of disk, too little for a 24-megapixel photo
// turned and shadowed: a policy of the bench's own lets it work in memory, as ours does.
void LetImageMagickUseMemory() {
  const std::filesystem::path policy = Dir() / "magick";
  std::filesystem::create_directories(policy);
  std::ofstream(policy / "policy.xml") << "<policymap>\n"
                                          "  <policy domain=\"resource\" name=\"memory\" value=\"8GiB\"/>\n"
                                          "  <policy domain=\"resource\" name=\"map\" value=\"8GiB\"/>\n"
                                          "  <policy domain=\"resource\" name=\"area\" value=\"1GP\"/>\n"
                                          "  <policy domain=\"resource\" name=\"disk\" value=\"16GiB\"/>\n"
                                          "</policymap>\n";
  setenv("MAGICK_CONFIGURE_PATH", policy.c_str(), 1);
}

// A command's peak resident memory in MB, run once on its own; -1 when it fails.
double CommandPeakMb(const std::string& Command) {
  const pid_t child = fork();
  if (child == 0) {
    execl("/bin/sh", "sh", "-c", Command.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  int status = 0;
  rusage usage{};
  if (child < 0 || wait4(child, &status, 0, &usage) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
    return -1;
  return double(usage.ru_maxrss) / 1024;
}
void Peer(benchmark::State& State, const std::string& Key, const std::string& Command) {
  if (const double B =
          benchphoto::PeerBest(State, "convert", Key, Command, "convert -size 1x1 xc:none null:");
      B >= 0)
    Seconds[Key] = B;
}
void BM_ImageMagickCompositionPng(benchmark::State& State) {
  Peer(State, "png/imagemagick", Composition("im.png", "none"));
}
// The transparent PNG export and ImageMagick's composition in turns, its start-up taken away in each round: the
// figure the PNG export is held to, on the CPUs the bench is given (taskset), ImageMagick's threads on the same.
benchphoto::Alternated PngExport;
void BM_PngExportBesideImageMagick(benchmark::State& State) {
  if (!benchphoto::HaveCommand("convert")) {
    State.SkipWithError("convert is not installed: no comparison");
    return;
  }
  const std::string command = Composition("im.png", "none"), startup = "convert -size 1x1 xc:none null:";
  for (auto _ : State) {
    const auto start = std::chrono::steady_clock::now();
    Export(Width, Height, true, (Dir() / "ours.png").string());
    const double ours = benchphoto::Since(start);
    const double whole = benchphoto::TimeCommand(command), base = benchphoto::TimeCommand(startup);
    if (whole < 0 || base < 0) {
      State.SkipWithError("convert failed");
      return;
    }
    PngExport.Add(ours, whole - base);
    State.SetIterationTime(ours);
  }
}
void BM_ImageMagickCompositionJpeg(benchmark::State& State) {
  Peer(State, "jpeg/imagemagick", Composition("im.jpg", "white"));
}
void ImageMagickCamera(benchmark::State& State, int W, const std::string& Key) {
  const std::string command = Composition(CameraPhoto(), CameraWidth, CameraHeight,
                                          "im-camera-" + std::to_string(W) + ".jpg", "white", W, W * 3 / 4);
  Peer(State, Key, command);
  if (Seconds.count(Key)) PeakMb[Key] = CommandPeakMb(command);
}
// The peak memory of one export of the camera photo at 8192 x 6144, as a JPEG (argument 0), a PNG (1) or a
// transparent PNG (2), beside ImageMagick's process making the same composition, in alternating rounds: ours is what
// the program's resident memory rose to above what it held before the export, the renderer's target and the memory
// it freed gone first, as the export dialog lets them go once idle. Every round so starts where a fresh program does.
struct TPeakRound {
  double Ours, Before, Peer;
};
std::map<std::string, std::vector<TPeakRound>> PeakRounds;
constexpr int PeakRoundCount = 5;
void BM_PeakMemoryAt8192(benchmark::State& State) {
  ShowCameraPhoto();
  constexpr int W = 8192, H = W * 3 / 4;
  const struct {
    const char* Key;
    bool Png, Transparent;
  } works[] = {{"jpeg", false, false}, {"png", true, false}, {"transparent png", true, true}};
  const auto& w = works[std::clamp<int64_t>(State.range(0), 0, 2)];
  const std::string ext = w.Png ? ".png" : ".jpg";
  for (auto _ : State) {
    for (int round = 0; round < PeakRoundCount; ++round) {
      Main->ForgetPrefetched();
      Main->ReleaseRenderTarget();
      const long before = StatusKb("VmRSS:");
      ResetPeak();
      Export(W, H, w.Transparent, (Dir() / ("peak" + ext)).string());
      const double ours = double(StatusKb("VmHWM:") - before) / 1024;
      const double peer = CommandPeakMb(Composition(CameraPhoto(), CameraWidth, CameraHeight, "im-peak" + ext,
                                                    w.Transparent ? "none" : "white", W, H));
      PeakRounds[w.Key].push_back({ours, double(before) / 1024, peer});
    }
    State.SetIterationTime(1);
  }
}

void BM_ImageMagickCameraAt4000(benchmark::State& State) { ImageMagickCamera(State, 4000, "camera4000/imagemagick"); }
void BM_ImageMagickCameraAt8192(benchmark::State& State) { ImageMagickCamera(State, 8192, "camera8192/imagemagick"); }

// The batch's source photos, Count of them at Width x Height, each its own.
std::vector<std::filesystem::path> BatchSources(int Count, int Width, int Height) {
  const auto sources = Dir() / ("sources-" + std::to_string(Width));
  std::filesystem::create_directories(sources);
  std::vector<std::filesystem::path> files;
  for (int i = 0; i < Count; ++i) {
    files.push_back(sources / ("p" + std::to_string(i) + ".jpg"));
    if (!std::filesystem::exists(files.back()))
      plat::image::EncodeFile(benchphoto::Photo(Width, Height, 10 + i), plat::image::Format::Jpeg, {},
                              files.back().string());
  }
  return files;
}

// The processor time the process has used, all its threads.
double CpuSeconds() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
         double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// The batch: the export dialog over the main window, its list holding Count picture files, each written as a
// PNG of W x H (a JPEG when Jpeg).
double BatchCpuSeconds = 0;
double Batch(benchmark::State& State, int Count, int W = BatchWidth, int H = BatchHeight, int SourceW = SourceWidth,
             int SourceH = SourceHeight, bool Jpeg = false) {
  auto* list = Main->Component<TvxImageListBox>("ImageList");
  list->Clear();
  for (const auto& file : BatchSources(Count, SourceW, SourceH)) list->AddFile(file.string());
  Main->WaitForPictures(60000);
  auto* dialog = new TfrmExport(Main);
  TMemoryStream stream = Layout("frmexport");
  dialog->ReadLayout(stream);
  SetPropValue(*dialog->Component<TComponent>("checkProp"), "IsChecked", false);
  SetPropValue(*dialog->Component<TComponent>("numberWidth"), "Value", float(W));
  SetPropValue(*dialog->Component<TComponent>("numberHeight"), "Value", float(H));
  if (Jpeg) {
    SetPropValue(*dialog->Component<TComponent>("checkTransparent"), "IsChecked", false);
    SetPropValue(*dialog->Component<TComponent>("listFormat"), "ItemIndex", 1);
  }
  SetPropValue(*dialog->Component<TComponent>("autoRenameIndex"), "IsChecked", true);
  const auto out = Dir() / ("batch" + std::to_string(Count) + "-" + std::to_string(W));
  dialog->Component<TvxTextBox>("textDestFolder")->SetText(Utf8ToUtf16(out.string()));
  // The size boxes scheduled a preview render: not part of the batch.
  dialog->Component<TTimer>("UpdateTimer")->SetEnabled(false);
  // The processor time of the batch alone, not of the pictures shown before it.
  double cpu = 0;
  const double best = Best(
      State,
      [&] {
        const double before = CpuSeconds();
        dialog->btnStartClick(dialog);
        cpu += CpuSeconds() - before;
      },
      [&] {
        std::filesystem::remove_all(out);
        // Every picture of the batch, the first too, is read anew for the card, as it is for a fresh list.
        list->SetItemIndex(-1);
      });
  const int written = int(std::distance(std::filesystem::directory_iterator(out), {}));
  if (written != Count) State.SkipWithError(("the batch wrote " + std::to_string(written) + " files").c_str());
  dialog->Free();
  BatchCpuSeconds = cpu / double(std::max<int64_t>(1, int64_t(State.iterations())));
  return best;
}
// What the program holds with the export dialog open and idle, and once it has closed, against what it held before
// the dialog opened: after ten JPEG saves of the camera photo at 8192 wide, and after a batch of 24 photos at 3000 x
// 3000. The memory of the dialog's work is kept for a few seconds after it and then goes back, with what the C
// library holds freed; the idle figure is taken once it has.
std::map<std::string, double> HeldMb;
std::vector<double> SavedMb;
double OutputMb = 0;
void PumpEvents() {
  for (int i = 0; i < 50; ++i) plat::ui::IterateMainLoop(false);
}
TfrmExport* OpenDialog(int W, bool Jpeg) {
  auto* dialog = new TfrmExport(Main);
  TMemoryStream stream = Layout("frmexport");
  dialog->ReadLayout(stream);
  SetPropValue(*dialog->Component<TComponent>("checkTransparent"), "IsChecked", false);
  SetPropValue(*dialog->Component<TComponent>("popupExt"), "ItemIndex", Jpeg ? 1 : 0);
  SetPropValue(*dialog->Component<TComponent>("numberWidth"), "Value", float(W));
  dialog->UpdatePreview();
  dialog->Show();
  dialog->Component<TTimer>("UpdateTimer")->SetEnabled(false);
  return dialog;
}
void BM_OursMemoryAfterDialog(benchmark::State& State) {
  ShowCameraPhoto();
  Main->Show();
  PumpEvents();
  // What the dialog held right after its work, once idle, and once closed, against Before.
  const auto close = [](TfrmExport* Dialog, long Before, const std::string& Key) {
    HeldMb[Key + "/open"] = double(StatusKb("VmRSS:") - Before) / 1024;
    if (!WaitForLetGo()) std::fprintf(stderr, "the dialog kept its memory for a minute\n");
    HeldMb[Key + "/idle"] = double(StatusKb("VmRSS:") - Before) / 1024;
    Dialog->Free();
    PumpEvents();
    HeldMb[Key + "/closed"] = double(StatusKb("VmRSS:") - Before) / 1024;
  };
  for (auto _ : State) {
    const long before = StatusKb("VmRSS:");
    TfrmExport* dialog = OpenDialog(8192, true);
    const std::string file = (Dir() / "memory.jpeg").string();
    // As a photographer's session in the program: ten Saves of one size, the first rendering the picture that the
    // dialog keeps and every Save writes.
    SavedMb.clear();
    for (int i = 0; i < 10; ++i) {
      std::filesystem::remove(file);
      TChooserAnswer answer(file);
      dialog->btnSaveClick(dialog);
      SavedMb.push_back(double(StatusKb("VmRSS:") - before) / 1024);
    }
    // The dialog keeps the last save's output for its view.
    OutputMb = double(GetPropValue(*dialog->Component<TComponent>("numberWidth"), "Value").AsFloat()) *
               double(GetPropValue(*dialog->Component<TComponent>("numberHeight"), "Value").AsFloat()) * 4 / (1 << 20);
    close(dialog, before, "saves");

    auto* list = Main->Component<TvxImageListBox>("ImageList");
    list->Clear();
    for (const auto& source : BatchSources(24, LargeBatchSourceWidth, LargeBatchSourceHeight))
      list->AddFile(source.string());
    Main->WaitForPictures(60000);
    PumpEvents();
    const long beforeBatch = StatusKb("VmRSS:");
    dialog = OpenDialog(LargeBatchSide, true);
    SetPropValue(*dialog->Component<TComponent>("checkProp"), "IsChecked", false);
    SetPropValue(*dialog->Component<TComponent>("numberHeight"), "Value", float(LargeBatchSide));
    SetPropValue(*dialog->Component<TComponent>("listFormat"), "ItemIndex", 1);
    SetPropValue(*dialog->Component<TComponent>("autoRenameIndex"), "IsChecked", true);
    const auto out = Dir() / "memory-batch";
    std::filesystem::remove_all(out);
    dialog->Component<TvxTextBox>("textDestFolder")->SetText(Utf8ToUtf16(out.string()));
    dialog->btnStartClick(dialog);
    close(dialog, beforeBatch, "batch");
    State.SetIterationTime(1);
  }
}

void BM_OursExportOneAt1024(benchmark::State& State) {
  Seconds["one/ours"] = Best(State, [] { Export(BatchWidth, BatchHeight, true, (Dir() / "one.png").string()); });
}
void BM_OursBatchOf1(benchmark::State& State) { Seconds["batch1/ours"] = Batch(State, 1); }
void BM_OursBatchOf20(benchmark::State& State) { Seconds["batch20/ours"] = Batch(State, BatchCount); }

// The cores the process may run on.
const cpu_set_t& Affinity() {
  static cpu_set_t set = [] {
    cpu_set_t s;
    CPU_ZERO(&s);
    sched_getaffinity(0, sizeof s, &s);
    return s;
  }();
  return set;
}
// Keeps the process to its first Cores cores, before any thread starts: every thread made later inherits it.
void KeepToCores(int Cores) {
  cpu_set_t set;
  CPU_ZERO(&set);
  const cpu_set_t& all = Affinity();
  for (int c = 0, taken = 0; c < CPU_SETSIZE && taken < Cores; ++c)
    if (CPU_ISSET(c, &all)) {
      CPU_SET(c, &set);
      ++taken;
    }
  sched_setaffinity(0, sizeof set, &set);
  const_cast<cpu_set_t&>(Affinity()) = set;
}

// The batch of 20 camera photos at 3000 x 3000, as JPEGs, with the processor time it used (all threads).
void BM_OursLargeBatch(benchmark::State& State) {
  Seconds["large/ours"] =
      Batch(State, BatchCount, LargeBatchSide, LargeBatchSide, LargeBatchSourceWidth, LargeBatchSourceHeight, true);
  Seconds["large/ours-cpu"] = BatchCpuSeconds;
}
// ImageMagick making the same 20 compositions, one after the other, with the processor time its processes used.
void BM_ImageMagickLargeBatch(benchmark::State& State) {
  const auto sources = BatchSources(BatchCount, LargeBatchSourceWidth, LargeBatchSourceHeight);
  std::string command = "true";
  for (size_t i = 0; i < sources.size(); ++i)
    command += " && " + Composition(sources[i], LargeBatchSourceWidth, LargeBatchSourceHeight,
                                    "im-large-" + std::to_string(i) + ".jpg", "white", LargeBatchSide, LargeBatchSide);
  rusage before{};
  getrusage(RUSAGE_CHILDREN, &before);
  Peer(State, "large/imagemagick", command);
  rusage after{};
  getrusage(RUSAGE_CHILDREN, &after);
  const auto seconds = [](const rusage& U) {
    return double(U.ru_utime.tv_sec + U.ru_stime.tv_sec) + double(U.ru_utime.tv_usec + U.ru_stime.tv_usec) / 1e6;
  };
  if (State.iterations() > 0)
    Seconds["large/imagemagick-cpu"] = (seconds(after) - seconds(before)) / double(State.iterations());
}

#define LUMI_EXPORT_BENCH(Name) BENCHMARK(Name)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3)
LUMI_EXPORT_BENCH(BM_OursExportPng);
LUMI_EXPORT_BENCH(BM_ImageMagickCompositionPng);
BENCHMARK(BM_PngExportBesideImageMagick)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(7);
LUMI_EXPORT_BENCH(BM_OursExportJpeg);
LUMI_EXPORT_BENCH(BM_ImageMagickCompositionJpeg);
LUMI_EXPORT_BENCH(BM_OursCameraAt4000);
LUMI_EXPORT_BENCH(BM_ImageMagickCameraAt4000);
BENCHMARK(BM_OursCameraAt4000AfterAnother)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
LUMI_EXPORT_BENCH(BM_OursCameraAt8192);
LUMI_EXPORT_BENCH(BM_ImageMagickCameraAt8192);
LUMI_EXPORT_BENCH(BM_OursCameraPngAt8192);
BENCHMARK(BM_OursDialogSaveCameraAt8192)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
LUMI_EXPORT_BENCH(BM_OursExportOneAt1024);
LUMI_EXPORT_BENCH(BM_OursBatchOf1);
LUMI_EXPORT_BENCH(BM_OursBatchOf20);
BENCHMARK(BM_OursMemoryAfterDialog)->UseManualTime()->Iterations(1);
BENCHMARK(BM_PeakMemoryAt8192)->UseManualTime()->Iterations(1)->Arg(0)->Arg(1)->Arg(2);

void PrintRatios() {
  std::printf("\n%-12s %12s %18s %16s\n", "work", "ours ms", "imagemagick ms", "ratio ours/peer");
  for (const char* work : {"png", "jpeg", "camera4000", "camera8192", "large"}) {
    const auto ours = Seconds.find(std::string(work) + "/ours");
    const auto peer = Seconds.find(std::string(work) + "/imagemagick");
    if (ours == Seconds.end()) continue;
    if (peer == Seconds.end()) {
      std::printf("%-12s %12.1f %18s %16s\n", work, ours->second * 1e3, "-", "not measured");
      continue;
    }
    // A decorated camera photo exported 4000 wide is the work a user most often asks for.
    std::printf("%-12s %12.1f %18.1f %16.2f%s\n", work, ours->second * 1e3, peer->second * 1e3,
                ours->second / peer->second, std::string(work) == "camera4000" ? " (goal: at most 0.16)" : "");
  }
  PngExport.Print("4000x3000 transparent PNG export", "imagemagick");
  {
    // Not the same picture: ImageMagick's composition is only like ours.
    std::error_code e;
    const auto ours = std::filesystem::file_size(Dir() / "ours.png", e);
    const auto im = e ? 0 : std::filesystem::file_size(Dir() / "im.png", e);
    if (!e)
      std::printf("its files: ours %.2f MB, imagemagick's %.2f MB (zlib level 6, adaptive filters)\n",
                  double(ours) / 1e6, double(im) / 1e6);
  }
  for (const char* work : {"camera4000", "camera8192", "camera8192png"}) {
    const auto ours = PeakMb.find(std::string(work) + "/ours");
    const auto peer = PeakMb.find(std::string(work) + "/imagemagick");
    if (ours == PeakMb.end()) continue;
    if (peer == PeakMb.end()) {
      std::printf("%s peak memory: ours %.0f MB above what the program held\n", work, ours->second);
      continue;
    }
    std::printf("%s peak memory: ours %.0f MB above what the program held, imagemagick %.0f MB (its process), ratio"
                " %.2f\n",
                work, ours->second, peer->second, ours->second / peer->second);
  }
  if (!KeptTextureRatios.empty()) {
    std::vector<double> v = KeptTextureRatios;
    std::sort(v.begin(), v.end());
    std::printf("camera4000 right after an export at 8192 in the same dialog: best %.1f ms, with the target and its"
                " textures made afresh best %.1f ms; ratio kept/fresh over %zu rounds: %.2f / %.2f / %.2f (min /"
                " median / max)\n",
                Seconds["camera4000/kept"] * 1e3, Seconds["camera4000/fresh"] * 1e3, v.size(), v.front(),
                v[v.size() / 2], v.back());
  }
  for (const auto& [work, rounds] : PeakRounds) {
    std::vector<double> ours, peer, ratio;
    for (size_t i = 0; i < rounds.size(); ++i) {
      const TPeakRound& r = rounds[i];
      ours.push_back(r.Ours);
      peer.push_back(r.Peer);
      ratio.push_back(r.Ours / r.Peer);
      std::printf("%s at 8192x6144, round %zu: the program held %.0f MB before, ours %.0f MB above it, imagemagick"
                  " %.0f MB; ratio %.2f\n",
                  work.c_str(), i, r.Before, r.Ours, r.Peer, r.Ours / r.Peer);
    }
    // Min / median / max, each with Digits decimals.
    const auto spread = [](std::vector<double> V, int Digits) {
      std::sort(V.begin(), V.end());
      const double median = V.size() % 2 ? V[V.size() / 2] : (V[V.size() / 2 - 1] + V[V.size() / 2]) / 2;
      char text[96];
      std::snprintf(text, sizeof text, "%.*f / %.*f / %.*f", Digits, V.front(), Digits, median, Digits, V.back());
      return std::string(text);
    };
    std::printf("peak memory of one %s export at 8192x6144 over %zu alternating rounds (min / median / max): ours %s"
                " MB above what the program held, imagemagick %s MB (its process); ratio ours/imagemagick %s (goal:"
                " at most 1)\n",
                work.c_str(), rounds.size(), spread(ours, 0).c_str(), spread(peer, 0).c_str(), spread(ratio, 2).c_str());
  }
  for (const auto& [key, ratios] : RoundRatios) {
    if (ratios.empty()) continue;
    const std::string work = key.substr(0, key.find('/'));
    const bool again = key.find("-again") != std::string::npos;
    std::vector<double> sorted = ratios;
    std::sort(sorted.begin(), sorted.end());
    const double median = sorted.size() % 2 ? sorted[sorted.size() / 2]
                                            : (sorted[sorted.size() / 2 - 1] + sorted[sorted.size() / 2]) / 2;
    std::printf("%s through the dialog's Save%s: best %.1f ms (export without the dialog best %.1f ms), the loop"
                " unrun at most %.0f ms (%.0f ms of the main thread's time); ratio dialog/export over %zu rounds:"
                " median %.2f, %.2f-%.2f%s\n",
                work.c_str(), again ? ", a second one in the same dialog" : "", Seconds[key] * 1e3,
                Seconds[work + "/dialog-export"] * 1e3, LongestGapMs[key], LongestGapCpuMs[key], sorted.size(), median,
                sorted.front(), sorted.back(), again ? "" : " (goal: 1.25)");
  }
  if (HeldMb.count("saves/closed")) {
    // No zoom asked for a reduction of the output.
    const double output = OutputMb;
    std::printf("\nmemory the export dialog adds after each of ten JPEG saves at 8192 wide (MB):");
    for (const double mb : SavedMb) std::printf(" %.0f", mb);
    std::printf("\nmemory the export dialog adds: ten JPEG saves at 8192 wide %.0f MB as the last ended, %.0f MB idle"
                " (its output %.0f MB; goal: at most %.0f MB), %.0f MB once closed; a batch of 24 photos at %dx%d"
                " %.0f MB as it ended, %.0f MB idle, %.0f MB once closed\n",
                HeldMb["saves/open"], HeldMb["saves/idle"], output, output + 150, HeldMb["saves/closed"],
                LargeBatchSide, LargeBatchSide, HeldMb["batch/open"], HeldMb["batch/idle"], HeldMb["batch/closed"]);
  }
  if (Seconds.count("large/ours") && Seconds.count("large/ours-cpu")) {
    const double wall = Seconds["large/ours"], cpu = Seconds["large/ours-cpu"];
    std::printf("\nbatch of %d photos at %dx%d on %ld cores: %.1f s, %.1f s of processor time (%.2f cores busy)",
                BatchCount, LargeBatchSide, LargeBatchSide, long(CPU_COUNT(&Affinity())), wall, cpu, cpu / wall);
    if (Seconds.count("large/imagemagick") && Seconds.count("large/imagemagick-cpu"))
      std::printf("; imagemagick %.1f s, %.1f s of processor time; ratio ours/imagemagick %.2f",
                  Seconds["large/imagemagick"], Seconds["large/imagemagick-cpu"], wall / Seconds["large/imagemagick"]);
    std::printf("\n");
    // For the parent, which compares the numbers of cores.
    std::ofstream(Dir() / ("large-" + std::to_string(CPU_COUNT(&Affinity())) + ".txt")) << wall << "\n";
  }
  if (std::getenv("LUMI_BENCH_CORES") && Seconds.count("camera8192/ours")) {
    std::ofstream(Dir() / ("camera8192-" + std::to_string(CPU_COUNT(&Affinity())) + ".txt"))
        << Seconds["camera8192/ours"] << "\n";
  }
  if (Seconds.count("one/ours") && Seconds.count("batch20/ours") && Seconds.count("batch1/ours")) {
    const double one = Seconds["batch1/ours"], all = Seconds["batch20/ours"];
    std::printf(
        "\nbatch at %dx%d of %dx%d photos: %d pictures %.1f ms, 1 picture %.1f ms: %.2f times the batch of 1"
        " (at most %d wanted)\n",
        BatchWidth, BatchHeight, SourceWidth, SourceHeight, BatchCount, all * 1e3, one * 1e3, all / one, BatchCount);
    std::printf("each further picture %.1f ms; exporting the card alone %.1f ms\n",
                (all - one) / (BatchCount - 1) * 1e3, Seconds["one/ours"] * 1e3);
  }
}

}  // namespace

// Runs the benchmarks Filter selects in a process of its own kept to Cores cores from its start; what it measured of
// Work, in seconds, or -1.
double OnCores(const char* Self, int Cores, const std::string& Filter, const std::string& Work) {
  const auto result = Dir() / (Work + "-" + std::to_string(Cores) + ".txt");
  std::filesystem::remove(result);
  // The environment is made before the fork: the child of a process with threads only execs.
  std::vector<std::string> env;
  for (char** e = environ; *e; ++e) env.emplace_back(*e);
  env.push_back("LUMI_BENCH_CORES=" + std::to_string(Cores));
  std::vector<char*> envp;
  for (std::string& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  std::string filterArg = "--benchmark_filter=" + Filter;
  char* args[] = {const_cast<char*>(Self), filterArg.data(), nullptr};
  std::fflush(stdout);
  const pid_t child = fork();
  if (child == 0) {
    execve(Self, args, envp.data());
    _exit(127);
  }
  int status = 0;
  if (child > 0) waitpid(child, &status, 0);
  double seconds = -1;
  std::ifstream(result) >> seconds;
  return seconds;
}

std::string Spread(std::vector<double> Values) {
  if (Values.empty()) return "not measured";
  std::sort(Values.begin(), Values.end());
  const size_t n = Values.size();
  const double median = n % 2 ? Values[n / 2] : (Values[n / 2 - 1] + Values[n / 2]) / 2;
  char text[96];
  std::snprintf(text, sizeof text, "%.2f / %.2f / %.2f", Values.front(), median, Values.back());
  return text;
}

// Work (a file the child writes) on Fewer and on More cores, in rounds that alternate the two so that the machine's
// load falls on both alike: min / median / max of each and of the ratio within each round.
void CompareCores(const char* Self, const std::string& Filter, const std::string& Work, int Fewer, int More,
                  const char* Goal) {
  const char* roundsText = std::getenv("LUMI_BENCH_ROUNDS");
  const int rounds = roundsText ? std::max(1, std::atoi(roundsText)) : 5;
  std::vector<double> fewer, more, ratios;
  for (int round = 0; round < rounds; ++round) {
    const double a = OnCores(Self, Fewer, Filter, Work), b = OnCores(Self, More, Filter, Work);
    if (a <= 0 || b <= 0) continue;
    fewer.push_back(a);
    more.push_back(b);
    ratios.push_back(a / b);
  }
  std::printf("\n%s: on %d cores %s s, on %d cores %s s (min / median / max over %zu alternating rounds); %d cores"
              " are %s times as fast as %d (%s)\n",
              Work.c_str(), Fewer, Spread(fewer).c_str(), More, Spread(more).c_str(), ratios.size(), More,
              Spread(ratios).c_str(), Fewer, Goal);
}

int main(int argc, char** argv) {
  LetImageMagickUseMemory();
  const char* cores = std::getenv("LUMI_BENCH_CORES");
  if (cores) {
    KeepToCores(std::atoi(cores));
    benchmark::RegisterBenchmark("BM_OursLargeBatch", BM_OursLargeBatch)
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond)
        ->Iterations(1);
    benchmark::RegisterBenchmark("BM_ImageMagickLargeBatch", BM_ImageMagickLargeBatch)
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond)
        ->Iterations(1);
  }
  std::string filter;
  for (int i = 1; i < argc; ++i)
    if (std::string(argv[i]).rfind("--benchmark_filter=", 0) == 0) filter = std::string(argv[i]).substr(19);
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
  if (!cores && (filter.empty() || filter.find("Large") != std::string::npos))
    CompareCores("/proc/self/exe", "BM_OursLargeBatch", "large", 2, 4, "goal: at least 1.5");
  if (!cores && (filter.empty() || filter.find("Cores") != std::string::npos))
    CompareCores("/proc/self/exe", "BM_OursCameraAt8192/", "camera8192", 4, 6, "goal: above 1");
  return 0;
}
