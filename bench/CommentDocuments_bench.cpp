// Project documents loaded, shown, rendered as a 4000 x 3000 export and saved by the main window with a photo on its
// card, beside the same card without comments (a document of the settings alone) in the same run: the documents of
// the issue that bounded them (long texts in small and huge boxes, pictures costing their decoder much for what they
// keep, many pictures to write back; most are now past a bound and refused, which is measured too), then the costliest
// within each bound (all the text visible, the whole cover, the pixels read and kept, the document's size, the count).
// Each document and the bare card run in a process of their own, in alternating rounds, so each peak of memory is its
// own. A table prints, for each step (load; the window's next frame, which paints the card at the screen's size;
// render; save), the time (min / median / max), what the document adds to the bare card's median, the processor time,
// the most memory the process held during the step beyond the bare card's, and the longest the window's event loop
// went unrun. Run it on one core, as a user's slowest machine would:
//   taskset -c 3 xvfb-run -a build/release/bench/lumi_bench_comment_documents [rounds] [document names...]
// LUMI_BENCH_LIMIT bounds each process's seconds (default 300); LUMI_BENCH_SHOW names a folder for the renders.
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include <glib.h>

#include "BenchPhoto.h"
#include "DocumentText.h"
#include "MainForm.h"
#include "Modules.h"
#include "classlib/Errors.h"
#include "classlib/Stream.h"
#include "controls/ImageListBox.h"
#include "foundation/Bitmap.h"
#include "foundation/FilterQuartz.h"
#include "image/Image.h"
#include "lumi_resources.h"
#include "objects/BufferLayer.h"
#include "scene/Application.h"
#include "scene/Scene3D.h"
#include "support/LargePng.h"
#include "ui/Window.h"

namespace {

using testsupport::RowsPng;
using testsupport::StoredPng;

std::filesystem::path Dir() { return benchphoto::DataDir("comments"); }

// The settings of a window just started: a document without comments.
const char* const Settings =
    "background=True\ntransparent=True\nbackcolor=#FF000000\n3d=True\n3drotate=0\n3dcurve=0\n3dscalex=100\n"
    "corners=True\ncornerradius=30\ncornertype=0\ncornertl=-1\ncornertr=0\ncornerbl=0\ncornerbr=-1\nshadow=True\n"
    "shadowblur=5\nshadowcolor=#FF202020\n3dshadow=True\n3dshadowrotate=0\n3dshadowopacity=50\n3dshadowblur=8\n"
    "3dshadowcolor=#FF202020\nstroke=True\nstrokewidth=10\nstrokecolor=#FF333333\nreflect=True\nreflectlen=50\n"
    "reflectop=50\nreflectoff=0\ncameraz=0\ncamerax=0\ncamerapos=(0,-10,0)\n";

// A document being written: the settings, the count, then each comment's component text hex-encoded.
class TDocumentFile {
 public:
  TDocumentFile(const std::filesystem::path& APath, size_t ACount) : FOut(APath, std::ios::binary | std::ios::trunc) {
    FOut << Settings << "count=" << ACount << "\n";
  }
  void Add(const std::string& AComment) { FOut << "item" << FNext++ << "=" << HexEncode(AComment) << "\n"; }

 private:
  std::ofstream FOut;
  size_t FNext = 0;
};

std::string TextComment(float X, float Y, float W, float H, float FontSize, const std::string& Text) {
  char head[256];
  std::snprintf(head, sizeof head,
                "object TvxText\n  BindingName = 'text'\n  Position.Point = '(%g,%g)'\n  Width = %g\n  Height = %g\n"
                "  Fill.Color = '#FFE0E0E0'\n  Font.Size = %g\n  Text = '",
                double(X), double(Y), double(W), double(H), double(FontSize));
  return head + Text + "'\nend\n";
}

std::string PictureComment(float X, float Y, float W, float H, const std::vector<uint8_t>& Data) {
  char head[256];
  std::snprintf(head, sizeof head,
                "object TvxImage\n  BindingName = 'image'\n  Position.Point = '(%g,%g)'\n  Width = %g\n  Height = %g\n"
                "  Bitmap.PNG = {",
                double(X), double(Y), double(W), double(H));
  return head + HexEncode(std::string_view(reinterpret_cast<const char*>(Data.data()), Data.size())) + "}\nend\n";
}

// Words of prose, Count characters of them, each text its own (a text shared by many comments is laid out once).
std::string Words(size_t Count, size_t Seed) {
  static const std::string unit = "lorem ipsum dolor sit amet, consectetur adipiscing elit, sed do eiusmod tempor ";
  std::string t = std::to_string(Seed) + " ";
  t.reserve(Count + unit.size());
  for (size_t i = Seed % unit.size(); t.size() < Count; i = 0) t += unit.substr(i);
  t.resize(Count);
  return t;
}

// Translucent grain: each channel a few bits of noise over a level, so that the PNG is as large as a photo's.
std::vector<uint8_t> GrainPng(uint32_t Width, uint32_t Height, uint32_t Seed, int NoiseBits) {
  uint32_t noise = Seed * 2654435761u + 1;
  return RowsPng(Width, Height, 8, 6, [&](uint32_t, std::vector<uint8_t>& Row) {
    Row.push_back(0);
    for (uint32_t x = 0; x < Width * 4; ++x) {
      noise = noise * 1664525u + 1013904223u;
      const uint8_t grain = uint8_t((noise >> 24) & ((1u << NoiseBits) - 1));
      Row.push_back(uint8_t((x % 4 == 3 ? 0xC0 : 0x40 + 0x30 * (x % 4)) + grain));
    }
  });
}

struct TDocumentKind {
  const char* Name;
  const char* What;
  std::function<void(const std::filesystem::path&)> Make;
};

// A PNG of Width x Height in 16 bits a channel, smooth (its file small for its pixels).
std::vector<uint8_t> Png16(uint32_t Width, uint32_t Height) {
  return RowsPng(Width, Height, 16, 6, [Width](uint32_t Y, std::vector<uint8_t>& R) {
    R.assign(1 + Width * 8, 0);
    for (uint32_t x = 0; x < Width; ++x) {
      R[1 + x * 8] = uint8_t(x >> 4);
      R[1 + x * 8 + 2] = uint8_t(Y >> 4);
      R[1 + x * 8 + 6] = 0xFF;
    }
  });
}

// A PNG of one row of Width pixels, all alike.
std::vector<uint8_t> LinePng(uint32_t Width) {
  return RowsPng(Width, 1, 8, 6, [Width](uint32_t, std::vector<uint8_t>& R) {
    R.assign(1 + Width * 4, 0x80);
    R[0] = 0;
  });
}

// The PNG of 16 x 16 the rows were made with, followed by ZeroGiB gigabytes of deflated zeros.
std::vector<uint8_t> ZerosPng(uint64_t ZeroGiB) {
  return RowsPng(
      16, 16, 8, 0, [](uint32_t, std::vector<uint8_t>& R) { R.assign(17, 0); }, ZeroGiB << 30);
}

// The documents: first those of the table as they were made then (most now past a bound), then the
// costliest within the bounds for each kind of cost.
std::vector<TDocumentKind> Kinds() {
  const auto spread = [](int I) { return std::pair{float(I % 40 * 20), float(I / 40 % 25 * 28)}; };
  return {
      {"texts", "10,000 comments of 838 characters in boxes of 200 x 90",
       [=](const std::filesystem::path& P) {
         TDocumentFile f(P, 10000);
         for (int i = 0; i < 10000; ++i)
           f.Add(TextComment(spread(i).first, spread(i).second, 200, 90, 22, Words(838, size_t(i))));
       }},
      {"texts-huge", "10,000 comments of 838 characters, font size 10,000, boxes of 1,000,000 a side on the card",
       [](const std::filesystem::path& P) {
         TDocumentFile f(P, 10000);
         for (int i = 0; i < 10000; ++i)
           f.Add(TextComment(-500000 + float(i % 100), -500000, 1000000, 1000000, 10000, Words(838, size_t(i))));
       }},
      {"text-300k-huge", "one comment of 300,000 characters in a box of 1,000,000 a side on the card",
       [](const std::filesystem::path& P) {
         TDocumentFile f(P, 1);
         f.Add(TextComment(-500000, -500000, 1000000, 1000000, 22, Words(300000, 0)));
       }},
      {"texts-8x1M-huge", "8 comments of 1,048,576 characters in boxes of 1,000,000 a side on the card",
       [](const std::filesystem::path& P) {
         TDocumentFile f(P, 8);
         for (int i = 0; i < 8; ++i)
           f.Add(
               TextComment(-500000 + float(i * 50), -500000, 1000000, 1000000, 22, Words(size_t(1) << 20, size_t(i))));
       }},
      {"texts-8x1M-small", "8 comments of 1,048,576 characters in boxes of 300 x 100",
       [](const std::filesystem::path& P) {
         TDocumentFile f(P, 8);
         for (int i = 0; i < 8; ++i)
           f.Add(TextComment(float(i * 50), float(i * 50), 300, 100, 22, Words(size_t(1) << 20, size_t(i))));
       }},
      {"png-zeros-1", "one PNG of 16 x 16 followed by 1 GiB of deflated zeros",
       [](const std::filesystem::path& P) {
         TDocumentFile f(P, 1);
         f.Add(PictureComment(40, 40, 100, 100, ZerosPng(1)));
       }},
      {"png-zeros-4", "four PNGs of 16 x 16 each followed by 4 GiB of deflated zeros",
       [](const std::filesystem::path& P) {
         TDocumentFile f(P, 4);
         const std::vector<uint8_t> png = ZerosPng(4);
         for (int i = 0; i < 4; ++i) f.Add(PictureComment(float(i * 40), 40, 100, 100, png));
       }},
      {"png-16bit", "16 PNGs of 4096 x 4096 at 16 bits a channel",
       [](const std::filesystem::path& P) {
         TDocumentFile f(P, 16);
         const std::vector<uint8_t> png = Png16(4096, 4096);
         for (int i = 0; i < 16; ++i) f.Add(PictureComment(float(i * 40), 40, 100, 100, png));
       }},
      {"png-lines", "10,000 PNGs of 26843 x 1",
       [=](const std::filesystem::path& P) {
         TDocumentFile f(P, 10000);
         const std::vector<uint8_t> png = LinePng(26843);
         for (int i = 0; i < 10000; ++i) f.Add(PictureComment(spread(i).first, spread(i).second, 20, 20, png));
       }},
      {"png-small", "10,000 PNGs of 40 x 40 grain",
       [=](const std::filesystem::path& P) {
         TDocumentFile f(P, 10000);
         for (int i = 0; i < 10000; ++i)
           f.Add(PictureComment(spread(i).first, spread(i).second, 40, 40, GrainPng(40, 40, uint32_t(i), 8)));
       }},
      {"png-grain", "17 PNGs of 1400 x 1400 fine grain (the saved project that no longer opened)",
       [](const std::filesystem::path& P) {
         TDocumentFile f(P, 17);
         for (int i = 0; i < 17; ++i)
           f.Add(PictureComment(float(i * 40), 40, 300, 300, GrainPng(1400, 1400, uint32_t(i), 2)));
       }},
      // Within the bounds.
      {"in-text-one", "within: one text of 1,048,576 characters at font size 1 over the card's whole layer",
       [](const std::filesystem::path& P) {
         TDocumentFile f(P, 1);
         f.Add(TextComment(-200, -200, 1400, 1800, 1, Words(size_t(1) << 20, 0)));
       }},
      {"in-texts-16", "within: 16 texts of 65,536 characters at font size 1, each over the card's whole layer",
       [](const std::filesystem::path& P) {
         TDocumentFile f(P, 16);
         for (int i = 0; i < 16; ++i) f.Add(TextComment(-200 + float(i), -200, 1400, 1800, 1, Words(65536, size_t(i))));
       }},
      {"in-texts-many", "within: 10,000 texts of 104 characters at font size 6 in boxes of 44 x 44",
       [=](const std::filesystem::path& P) {
         TDocumentFile f(P, 10000);
         for (int i = 0; i < 10000; ++i)
           f.Add(TextComment(spread(i).first, spread(i).second, 44, 44, 6, Words(104, size_t(i))));
       }},
      {"in-cover", "within: 16 texts of letters at font size 10,000, each over the card's whole layer",
       [](const std::filesystem::path& P) {
         TDocumentFile f(P, 16);
         for (int i = 0; i < 16; ++i)
           f.Add(TextComment(-500000, -500000, 1000000, 1000000, 10000, "WIW" + std::to_string(i)));
       }},
      {"in-read-16bit", "within: 4 PNGs of 4096 x 4096 at 16 bits a channel (2^26 pixels read)",
       [](const std::filesystem::path& P) {
         TDocumentFile f(P, 4);
         const std::vector<uint8_t> png = Png16(4096, 4096);
         for (int i = 0; i < 4; ++i) f.Add(PictureComment(float(i * 40), 40, 100, 100, png));
       }},
      {"in-read-lines", "within: 2,500 PNGs of 26843 x 1 (2^26 pixels read)",
       [=](const std::filesystem::path& P) {
         TDocumentFile f(P, 2500);
         const std::vector<uint8_t> png = LinePng(26843);
         for (int i = 0; i < 2500; ++i) f.Add(PictureComment(spread(i).first, spread(i).second, 20, 20, png));
       }},
      {"in-small", "within: 10,000 PNGs of 18 x 18 grain",
       [=](const std::filesystem::path& P) {
         TDocumentFile f(P, 10000);
         for (int i = 0; i < 10000; ++i)
           f.Add(PictureComment(spread(i).first, spread(i).second, 18, 18, StoredPng(18, 18, uint32_t(i))));
       }},
      {"in-kept", "within: 15 PNGs of 1400 x 1400 each over the card's whole layer, and 3 of 1400 x 989 (2^25 kept)",
       [](const std::filesystem::path& P) {
         TDocumentFile f(P, 18);
         const auto smooth = [](uint32_t Width, uint32_t Height) {
           return RowsPng(Width, Height, 8, 6, [Width](uint32_t Y, std::vector<uint8_t>& R) {
             R.assign(1 + Width * 4, 0);
             for (uint32_t x = 0; x < Width; ++x) {
               R[1 + x * 4] = uint8_t(x);
               R[1 + x * 4 + 1] = uint8_t(Y);
               R[1 + x * 4 + 3] = 0xC0;
             }
           });
         };
         const std::vector<uint8_t> whole = smooth(1400, 1400), part = smooth(1400, 989);
         for (int i = 0; i < 15; ++i) f.Add(PictureComment(-200 + float(i), -200, 1400, 1800, whole));
         for (int i = 0; i < 3; ++i) f.Add(PictureComment(40 + float(i * 100), 40, 100, 100, part));
       }},
      {"in-size", "within: a document of 64 MB: two PNGs of stored grain, 1400 pixels wide",
       [](const std::filesystem::path& P) {
         // Each row of 1400 pixels stored takes 5,601 bytes of file and about 24 KB of document as the program
         // writes it.
         TDocumentFile f(P, 2);
         for (uint32_t i = 0; i < 2; ++i) f.Add(PictureComment(float(i * 40), 40, 300, 300, StoredPng(1400, 1385, i)));
       }},
      {"in-count", "within: 10,000 texts of a few characters",
       [=](const std::filesystem::path& P) {
         TDocumentFile f(P, 10000);
         for (int i = 0; i < 10000; ++i)
           f.Add(TextComment(spread(i).first, spread(i).second, 40, 20, 12, "note " + std::to_string(i)));
       }},
  };
}

// What a step cost in its process.
struct TStep {
  double Wall = 0, Cpu = 0, PeakMb = 0, LongestMs = 0;
};
struct TRun {
  bool Ok = false;
  // The steps done: a process stopped midway tells how far it came.
  int Done = 0;
  bool Refused = false;
  TStep Load, Frame, Render, Save;
  char Message[400] = {};
};

long StatusKb(const char* Field) {
  std::ifstream in("/proc/self/status");
  for (std::string line; std::getline(in, line);)
    if (line.rfind(Field, 0) == 0) return std::stol(line.substr(std::strlen(Field)));
  return -1;
}

double Now(clockid_t Clock) {
  timespec t{};
  clock_gettime(Clock, &t);
  return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

// The longest stretch the event loop went unrun during a step: a timer of the highest priority fires every 10 ms
// while it runs.
class TLoopWatch {
 public:
  TLoopWatch() : FLast(Now(CLOCK_MONOTONIC)) { FSource = g_timeout_add_full(G_PRIORITY_HIGH, 10, Fire, this, nullptr); }
  ~TLoopWatch() { g_source_remove(FSource); }
  double Longest() const { return std::max(FLongest, Now(CLOCK_MONOTONIC) - FLast); }

 private:
  static gboolean Fire(gpointer Data) {
    auto* w = static_cast<TLoopWatch*>(Data);
    const double now = Now(CLOCK_MONOTONIC);
    w->FLongest = std::max(w->FLongest, now - w->FLast);
    w->FLast = now;
    return G_SOURCE_CONTINUE;
  }
  guint FSource = 0;
  double FLast, FLongest = 0;
};

// A step's time and the most memory the process held during it.
TStep Measure(const std::function<void()>& Work) {
  std::ofstream("/proc/self/clear_refs") << "5";
  const double wall = Now(CLOCK_MONOTONIC), cpu = Now(CLOCK_PROCESS_CPUTIME_ID);
  TStep s;
  {
    TLoopWatch watch;
    Work();
    s.LongestMs = watch.Longest() * 1e3;
  }
  s.Wall = Now(CLOCK_MONOTONIC) - wall;
  s.Cpu = Now(CLOCK_PROCESS_CPUTIME_ID) - cpu;
  s.PeakMb = double(StatusKb("VmHWM:")) / 1024;
  return s;
}

// In this process: the main window with the photo on its card loads the document, renders the card at 4000 x 3000
// and saves the document again.
void RunDocument(const std::string& Document, const std::string& Photo, int Out) {
  TRun run;
  const auto report = [&] {
    if (::write(Out, &run, sizeof run) != ssize_t(sizeof run)) ::_exit(1);
  };
  if (!plat::ui::OpenDisplay()) {
    std::snprintf(run.Message, sizeof run.Message, "no display (run it under xvfb-run -a)");
    return report();
  }
  StartModules();
  Application().Initialize();
  InstallQuartzFilter();
  auto* main = new TfrmMain(nullptr);
  const auto layout = resources::FindResource("frmmain");
  TMemoryStream stream(std::vector<uint8_t>(layout->begin(), layout->end()));
  main->ReadLayout(stream);
  auto* scene = main->Component<Tdx3DScene>("dx3DScene1");
  scene->SetSize(1079, 659);
  scene->CreateWnd();
  main->Component<TvxImageListBox>("ImageList")->AddFile(Photo);
  main->WaitForPictures(60000);
  scene->RenderScene();
  if (std::getenv("LUMI_BENCH_SHOW")) {
    const auto* layer = main->Component<TdxCustomBufferLayer>("PreviewLayer");
    std::fprintf(stderr, "the card's layer: %d x %d pixels\n", layer->BufferWidth(), layer->BufferHeight());
  }
  try {
    std::snprintf(run.Message, sizeof run.Message, "stopped loading");
    report();
    // A document past a bound is refused: what that costs is measured too.
    std::string refused;
    run.Load = Measure([&] {
      try {
        main->LoadDocument(Document);
      } catch (const std::exception& e) {
        refused = e.what();
      }
    });
    if (!refused.empty()) {
      run.Refused = true;
      std::snprintf(run.Message, sizeof run.Message, "refused: %s", refused.c_str());
      return report();
    }
    // The window's next frame, which paints the card with its comments at the screen's size.
    run.Frame = Measure([&] { scene->RenderScene(); });
    run.Done = 1;
    std::snprintf(run.Message, sizeof run.Message, "stopped rendering");
    report();
    TvxBitmap out(1, 1);
    run.Render = Measure([&] {
      main->ForgetPrefetched();
      main->ReleaseRenderTarget();
      main->RenderPicture(4000, 3000, out, false);
    });
    // The render to look at, when asked for.
    if (const char* show = std::getenv("LUMI_BENCH_SHOW"))
      CreateDefaultFilter()->SaveToFile(
          (std::filesystem::path(show) / (std::filesystem::path(Document).stem().string() + ".jpg")).string(), out, "");
    run.Done = 2;
    std::snprintf(run.Message, sizeof run.Message, "stopped saving");
    report();
    const std::string saved = (Dir() / "saved.lmtp").string() + std::to_string(::getpid());
    run.Save = Measure([&] { main->SaveDocument(saved); });
    run.Done = 3;
    std::snprintf(run.Message, sizeof run.Message, "saved %.1f MB",
                  double(std::filesystem::file_size(saved)) / (1 << 20));
    std::filesystem::remove(saved);
    run.Ok = out.Width() == 4000;
  } catch (const std::exception& e) {
    std::snprintf(run.Message, sizeof run.Message, "%s", e.what());
  }
  report();
}

// Seconds a process may take before it is stopped: a step past it is reported as not done.
int TimeLimit() {
  const char* limit = std::getenv("LUMI_BENCH_LIMIT");
  return limit ? std::atoi(limit) : 300;
}

TRun InChild(const std::string& Document, const std::string& Photo) {
  int fds[2];
  if (::pipe(fds) != 0) return {};
  std::fflush(nullptr);
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::close(fds[0]);
    ::alarm(unsigned(TimeLimit()));
    RunDocument(Document, Photo, fds[1]);
    ::_exit(0);
  }
  ::close(fds[1]);
  // The last whole report.
  TRun run, next;
  size_t got = 0;
  for (;;) {
    const ssize_t n = ::read(fds[0], reinterpret_cast<char*>(&next) + got, sizeof next - got);
    if (n <= 0) break;
    got += size_t(n);
    if (got == sizeof next) {
      run = next;
      got = 0;
    }
  }
  ::close(fds[0]);
  int status = 0;
  ::waitpid(pid, &status, 0);
  if (WIFSIGNALED(status)) {
    const std::string was = run.Message;
    std::snprintf(run.Message, sizeof run.Message, "%s after %d s", was.c_str(), TimeLimit());
  }
  return run;
}

double Median(std::vector<double> V) {
  std::sort(V.begin(), V.end());
  return V.empty() ? 0 : V[V.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  int rounds = 3;
  std::vector<std::string> names;
  for (int i = 1; i < argc; ++i) {
    if (std::all_of(argv[i], argv[i] + std::strlen(argv[i]), [](char c) { return c >= '0' && c <= '9'; }))
      rounds = std::max(1, std::atoi(argv[i]));
    else
      names.push_back(argv[i]);
  }
  std::filesystem::create_directories(Dir());
  const auto photo = Dir() / "photo.png";
  if (!std::filesystem::exists(photo))
    plat::image::EncodeFile(benchphoto::Photo(4000, 3000, 3), plat::image::Format::Png, {}, photo.string());
  const auto bare = Dir() / "bare.lmtp";
  std::ofstream(bare, std::ios::binary | std::ios::trunc) << Settings;

  std::printf("%-18s %-6s %26s %8s %8s %10s %10s\n", "document", "step", "s (min / median / max)", "+s", "cpu s",
              "+peak MB", "unrun ms");
  std::fflush(stdout);
  for (const TDocumentKind& kind : Kinds()) {
    if (!names.empty() && std::find(names.begin(), names.end(), kind.Name) == names.end()) continue;
    const auto path = Dir() / (std::string(kind.Name) + ".lmtp");
    if (!std::filesystem::exists(path)) kind.Make(path);
    std::vector<TRun> ours, bares;
    for (int r = 0; r < rounds; ++r) {
      bares.push_back(InChild(bare.string(), photo.string()));
      ours.push_back(InChild(path.string(), photo.string()));
    }
    std::printf("%s: %s, %.1f MB; %s\n", kind.Name, kind.What, double(std::filesystem::file_size(path)) / (1 << 20),
                ours.back().Message);
    const std::pair<TStep TRun::*, const char*> steps[] = {
        {&TRun::Load, "load"}, {&TRun::Frame, "frame"}, {&TRun::Render, "render"}, {&TRun::Save, "save"}};
    for (int k = 0; k < (ours.back().Refused ? 1 : 4); ++k) {
      const auto [step, name] = steps[k];
      std::vector<double> wall, cpu, peak, longest, bareWall, barePeak;
      for (const TRun& r : ours)
        if (r.Done > std::max(k - 1, 0) || (k == 0 && r.Refused)) {
          wall.push_back((r.*step).Wall);
          cpu.push_back((r.*step).Cpu);
          peak.push_back((r.*step).PeakMb);
          longest.push_back((r.*step).LongestMs);
        }
      for (const TRun& r : bares)
        if (r.Done > std::max(k - 1, 0)) {
          bareWall.push_back((r.*step).Wall);
          barePeak.push_back((r.*step).PeakMb);
        }
      if (wall.empty() || bareWall.empty()) {
        std::printf("%-18s %-6s not done\n", "", name);
        continue;
      }
      std::printf("%-18s %-6s %8.2f / %6.2f / %6.2f %8.2f %8.2f %10.0f %10.0f\n", "", name,
                  *std::min_element(wall.begin(), wall.end()), Median(wall),
                  *std::max_element(wall.begin(), wall.end()), Median(wall) - Median(bareWall), Median(cpu),
                  Median(peak) - Median(barePeak), Median(longest));
    }
    std::fflush(stdout);
  }
  return 0;
}
