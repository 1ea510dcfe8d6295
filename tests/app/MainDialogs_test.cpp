// The About panel on the main window read from the program's own layout, worked with the pointer: it flies in
// from the top-right corner over the dimmed interface and back, the comment editor taking part only while shown;
// its links glow under the pointer and open in the desktop's browser.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "MainForm.h"
#include "MainLayout.h"
#include "animations/FloatAnimation.h"
#include "classlib/Stream.h"
#include "controls/Labels.h"
#include "lumi_resources.h"
#include "objects/VisualObject.h"
#include "scene/Scene3D.h"
#include "support/Display.h"
#include "support/TempDir.h"
#include "ui/EventLoop.h"
#include "ui/Window.h"
#include "vglayer/ObjectLayer.h"
#include "visual/Effects.h"

namespace {

using testsupport::RunLoopUntil;
using testsupport::Xdotool;

// The desktop's default browser here: a program of ours writing down the address it was given. The desktop's
// folders are read once per process, so they are set before anything reads them.
// The folder goes with the test program, under the build tree rather than the machine's temporary folder.
const testsupport::TempDir DesktopHome;
[[maybe_unused]] const bool DesktopFoldersSet = [] {
  setenv("XDG_DATA_HOME", (DesktopHome / "data").c_str(), 1);
  setenv("XDG_CONFIG_HOME", (DesktopHome / "config").c_str(), 1);
  return true;
}();

constexpr const char* Layers[] = {"ToolLayer", "SetupLayer", "StatusLayer", "ImageLayer"};

class MainDialogs : public ::testing::Test {
 public:
  void SetUp() override {
    Form = ReadMainForm();
    ASSERT_TRUE(Form);
    Form->Show();
    ASSERT_TRUE(RunLoopUntil([&] { return Form->Component<Tdx3DScene>("dx3DScene1")->PaintCount() > 0; }, 20000));
    Dialog = Form->Component<TdxVisualObject>("DialogLayout");
    ASSERT_TRUE(Dialog);
  }
  void TearDown() override {
    if (Watch) plat::ui::RemoveTimer(Watch);
    if (Form) Form->Free();
    // Clears a quit request a test made.
    if (plat::ui::QuitRequested()) plat::ui::RunMainLoop();
  }

  TdxVisualObject& Layer(const char* Name) { return *Form->Component<TdxVisualObject>(Name); }
  TvxVisualObject& Control(const char* Name) { return *Form->Component<TvxVisualObject>(Name); }
  void PointAt(TvxVisualObject& C, float FX = 0.5f, float FY = 0.5f) {
    auto& layer = dynamic_cast<TdxCustomObjectLayer&>(*C.Scene());
    const TvxPoint p = layer.LocalToScreen(C.LocalToAbsolute({C.Width() * FX, C.Height() * FY}));
    Xdotool({"mousemove", std::to_string(int(p.X)), std::to_string(int(p.Y))});
  }
  void ClickAt(TvxVisualObject& C) {
    PointAt(C);
    testsupport::RunLoopFor(100);
    Xdotool({"click", "1"});
  }
  // Records the dialog layer's running animations, by property, at every turn of the loop.
  void WatchDialog() {
    Flights.clear();
    Watched = this;
    Watch = plat::ui::InstallTimer(5, [](unsigned) {
      TdxVisualObject* d = Watched->Dialog;
      for (int i = 0; i < d->GetChildrenCount(); ++i)
        if (auto* a = dynamic_cast<TdxFloatAnimation*>(d->GetChild(i)))
          Watched->Flights[a->PropertyName()] = {a->StartValue(), a->StopValue(), a->Duration(), a->AnimationType(),
                                                 a->Interpolation()};
      return true;
    });
  }
  struct TFlight {
    float Start, Stop, Duration;
    TvxAnimationType Type;
    TvxInterpolationType Interpolation;
  };
  void ExpectFlights(const std::map<std::string, TFlight>& Expected) {
    ASSERT_EQ(Flights.size(), Expected.size());
    for (const auto& [name, e] : Expected) {
      SCOPED_TRACE(name);
      const TFlight& f = Flights[name];
      EXPECT_NEAR(f.Start, e.Start, 0.01f);
      EXPECT_NEAR(f.Stop, e.Stop, 0.01f);
      EXPECT_FLOAT_EQ(f.Duration, e.Duration);
      EXPECT_EQ(f.Type, e.Type);
      EXPECT_EQ(f.Interpolation, e.Interpolation);
    }
  }
  static inline MainDialogs* Watched = nullptr;
  bool AtRest(float X, float Y, float Scale, bool Visible) {
    return Dialog->Visible() == Visible && std::abs(Dialog->Position().X() - X) < 0.01f &&
           std::abs(Dialog->Position().Y() - Y) < 0.01f && std::abs(Dialog->Scale().X() - Scale) < 0.001f &&
           std::abs(Dialog->Scale().Y() - Scale) < 0.001f;
  }
  bool LayersAt(float Opacity) {
    return std::all_of(std::begin(Layers), std::end(Layers),
                       [&](const char* L) { return std::abs(Layer(L).Opacity() - Opacity) < 0.001f; });
  }
  // The window once two screenshots in a row are alike: the layers and their effects are drawn in the frames
  // after a change.
  std::vector<uint32_t> SettledScreen() {
    std::vector<uint32_t> before, now;
    RunLoopUntil(
        [&] {
          before = std::move(now);
          now = testsupport::GrabWindow(Form->Window().NativeId()).Pixels;
          return !now.empty() && now == before;
        },
        30000);
    return now;
  }

  bool Opened = testsupport::OpenTestDisplayOrAbort();
  TfrmMain* Form = nullptr;
  TdxVisualObject* Dialog = nullptr;
  std::map<std::string, TFlight> Flights;
  unsigned Watch = 0;
};

TEST_F(MainDialogs, About_FliesInOverTheDimmedInterface_AndCloseFliesItBack) {
  const std::vector<uint32_t> before = SettledScreen();
  WatchDialog();
  ClickAt(Control("btnAbout"));
  ASSERT_TRUE(RunLoopUntil([&] { return AtRest(539.5f, 329.5f, 1, true) && LayersAt(0.7f); }, 10000))
      << Dialog->Position().X() << ", " << Dialog->Position().Y() << " scale " << Dialog->Scale().X();
  EXPECT_EQ(Control("labelVersion").Scene(), Control("About").Scene());
  EXPECT_EQ(dynamic_cast<TvxLabel&>(Control("labelVersion")).Text(), u"Version 2.20");
  EXPECT_FALSE(Layer("PropEdit").Visible()) << "the hidden comment editor stays hidden";
  EXPECT_FLOAT_EQ(Layer("PropEdit").Opacity(), 1);
  // It set out from the top-right corner below the tool bar as a speck, overshooting the middle as it settled.
  ExpectFlights({{"Scale.X", {0.01f, 1, 0.5f, vgAnimationIn, vgInterpolationLinear}},
                 {"Scale.Y", {0.01f, 1, 0.5f, vgAnimationIn, vgInterpolationLinear}},
                 {"Position.X", {1079, 539.5f, 0.5f, vgAnimationOut, vgInterpolationBack}},
                 {"Position.Y", {60, 329.5f, 0.5f, vgAnimationOut, vgInterpolationBack}}});

  // At rest the panel shows in the middle, and the dimmed tool bar looks different.
  std::vector<uint32_t> shown;
  testsupport::GrabWindowUntilPasses(Form->Window().NativeId(), [&](const testsupport::Screenshot& S) {
    shown = S.Pixels;
    ASSERT_EQ(S.Pixels.size(), before.size());
    int panel = 0, tools = 0;
    const int menu = S.Height - 659;
    for (int y = 230; y < 430; ++y)
      for (int x = 360; x < 720; ++x) panel += S.Pixels[size_t(y + menu) * S.Width + x] != before[size_t(y + menu) * S.Width + x];
    for (int y = 5; y < 55; ++y)
      for (int x = 10; x < 200; ++x) tools += S.Pixels[size_t(y + menu) * S.Width + x] != before[size_t(y + menu) * S.Width + x];
    EXPECT_GT(panel, 20000);
    EXPECT_GT(tools, 2000);
  });

  Flights.clear();
  ClickAt(Control("aboutBtnOk"));
  ASSERT_TRUE(RunLoopUntil([&] { return !Dialog->Visible() && LayersAt(1); }, 10000));
  EXPECT_TRUE(AtRest(1079, 60, 0.01f, false));
  // Back to the corner, backing off a little first.
  ExpectFlights({{"Scale.X", {1, 0.01f, 0.5f, vgAnimationIn, vgInterpolationLinear}},
                 {"Scale.Y", {1, 0.01f, 0.5f, vgAnimationIn, vgInterpolationLinear}},
                 {"Position.X", {539.5f, 1079, 0.5f, vgAnimationIn, vgInterpolationBack}},
                 {"Position.Y", {329.5f, 60, 0.5f, vgAnimationIn, vgInterpolationBack}}});
  // And the window looks as before.
  testsupport::GrabWindowUntilPasses(Form->Window().NativeId(), [&](const testsupport::Screenshot& S) {
    int changed = 0;
    for (size_t i = 0; i < S.Pixels.size() && i < before.size(); ++i) changed += S.Pixels[i] != before[i];
    EXPECT_LT(changed, 200);
  }, 30000);
}

TEST_F(MainDialogs, TheCommentEditor_IsDimmedAndRestoredOnlyWhileShown) {
  Layer("PropEdit").SetVisible(true);
  Form->btnAboutClick(nullptr);
  EXPECT_TRUE(AtRest(539.5f, 329.5f, 1, true));
  EXPECT_TRUE(LayersAt(0.7f));
  EXPECT_NEAR(Layer("PropEdit").Opacity(), 0.7f, 0.001f);
  Form->aboutBtnOkClick(nullptr);
  EXPECT_TRUE(LayersAt(1));
  EXPECT_NEAR(Layer("PropEdit").Opacity(), 1, 0.001f);
}

TEST_F(MainDialogs, QuittingOrFreeingTheWindowDuringAFlight_EndsTheWaitAndTouchesNothingGone) {
  // The program quits while the panel flies in: the handler returns at once and leaves the layers alone.
  Watched = this;
  Watch = plat::ui::InstallTimer(60, [](unsigned) {
    plat::ui::RequestQuit();
    return false;
  });
  Form->btnAboutClick(nullptr);
  Watch = 0;
  EXPECT_TRUE(plat::ui::QuitRequested());
  EXPECT_FALSE(AtRest(539.5f, 329.5f, 1, true));
  plat::ui::RunMainLoop();

  // The window is freed while the panel flies out: the handler returns without touching it.
  Form->btnAboutClick(nullptr);
  ASSERT_TRUE(AtRest(539.5f, 329.5f, 1, true));
  Watch = plat::ui::InstallTimer(60, [](unsigned) {
    Watched->Form->Free();
    Watched->Form = nullptr;
    return false;
  });
  Form->aboutBtnOkClick(nullptr);
  Watch = 0;
  EXPECT_EQ(Form, nullptr);
}

TEST_F(MainDialogs, ALink_GlowsUnderThePointer_AndReleasedOnItOpensItsAddressInTheBrowser) {
  const std::filesystem::path seen = DesktopHome / "seen";
  std::filesystem::create_directories(DesktopHome / "data/applications");
  std::filesystem::create_directories(DesktopHome / "config");
  std::ofstream(DesktopHome / "data/applications/lumi-browser.desktop")
      << "[Desktop Entry]\nType=Application\nName=Browser\nExec=/bin/sh -c 'printf %s \"$1\" > " << seen.string()
      << "' sh %u\nMimeType=x-scheme-handler/https;x-scheme-handler/http;\n";
  std::ofstream(DesktopHome / "config/mimeapps.list")
      << "[Default Applications]\nx-scheme-handler/https=lumi-browser.desktop\n"
         "x-scheme-handler/http=lumi-browser.desktop\n";
  auto read = [&] {
    std::ifstream f(seen);
    return std::string(std::istreambuf_iterator<char>(f), {});
  };

  Form->btnAboutClick(nullptr);
  struct {
    const char* Label;
    const char* Glow;
    const char* Address;
  } const links[] = {
      {"Label13", "MakerGlow", "https://lumitrope.example.org/"},
      {"Label14", "EngineGlow", "https://lumitrope.example.org/engine/?from=lumitrope"},
  };
  for (const auto& link : links) {
    SCOPED_TRACE(link.Label);
    std::filesystem::remove(seen);
    auto* glow = Form->Component<TvxGlowEffect>(link.Glow);
    ASSERT_TRUE(glow);
    EXPECT_FALSE(glow->Enabled());
    PointAt(Control(link.Label));
    ASSERT_TRUE(RunLoopUntil([&] { return glow->Enabled(); }));
    Xdotool({"click", "1"});
    ASSERT_TRUE(RunLoopUntil([&] { return read() == link.Address; }, 8000)) << read();
    PointAt(Control("aboutBtnOk"));
    ASSERT_TRUE(RunLoopUntil([&] { return !glow->Enabled(); }));
    testsupport::PauseBeyondDoubleClick();
  }
  std::filesystem::remove_all(DesktopHome.Path());
}

}  // namespace
