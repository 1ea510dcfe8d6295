// The main window on the screen: the program's first picture against a golden screenshot, and each decoration
// setting driven through its control with the pointer, changing the rendered card where it should.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "MainForm.h"
#include "MainLayout.h"
#include "classlib/Properties.h"
#include "classlib/Stream.h"
#include "foundation/Canvas.h"
#include "controls/Buttons.h"
#include "controls/Compound.h"
#include "controls/Expander.h"
#include "controls/Labels.h"
#include "controls/ColorButton.h"
#include "controls/ListBox.h"
#include "controls/ScrollBox.h"
#include "image/Image.h"
#include "lumi_resources.h"
#include "scene/Scene3D.h"
#include "support/Display.h"
#include "support/TempDir.h"
#include "ui/Window.h"
#include "vglayer/ObjectLayer.h"
#include "visual/Rectangle.h"

namespace {

using testsupport::GrabWindowUntilPasses;
using testsupport::RunLoopUntil;
using testsupport::Screenshot;
using testsupport::Xdotool;

constexpr int SceneWidth = 1079, SceneHeight = 659;

// The largest difference of two pixels in any channel.
int PixelChannelDiff(uint32_t A, uint32_t B) {
  int worst = 0;
  for (int shift = 0; shift < 32; shift += 8)
    worst = std::max(worst, std::abs(int((A >> shift) & 0xFF) - int((B >> shift) & 0xFF)));
  return worst;
}

// The scene's part of a window screenshot: the rows below the menu bar. Empty when the window has another size.
std::vector<uint32_t> ScenePixels(const Screenshot& S) {
  if (S.Width != SceneWidth || S.Height < SceneHeight) return {};
  return {S.Pixels.end() - ptrdiff_t(SceneWidth) * SceneHeight, S.Pixels.end()};
}

void WritePng(const std::string& Name, const std::vector<uint32_t>& Pixels) {
  plat::image::PictureView view{SceneWidth, SceneHeight, Pixels.data()};
  plat::image::EncodeFile(view, plat::image::Format::Png, std::nullopt,
                          (testsupport::OutputDir("app") / (Name + ".png")).string());
}

bool UpdatingGolden() {
  const char* update = std::getenv("LUMI_UPDATE_GOLDEN");
  return update && std::string(update) == "1";
}

// The scene against tests/golden/app/<Name>.png: at most MaxBad pixels may differ by more than Tolerance in a
// channel (font hinting and the rasteriser's rounding move a few edge pixels). LUMI_UPDATE_GOLDEN=1 writes the
// golden picture instead.
::testing::AssertionResult MatchesGolden(const std::string& Name, const std::vector<uint32_t>& Pixels, int Tolerance,
                                         int MaxBad) {
  if (Pixels.size() != size_t(SceneWidth) * SceneHeight) return ::testing::AssertionFailure() << "no scene pixels";
  const auto golden = testsupport::SourceDir() / "tests" / "golden" / "app" / (Name + ".png");
  if (UpdatingGolden()) {
    std::filesystem::create_directories(golden.parent_path());
    plat::image::PictureView view{SceneWidth, SceneHeight, Pixels.data()};
    plat::image::EncodeFile(view, plat::image::Format::Png, std::nullopt, golden.string());
    return ::testing::AssertionSuccess();
  }
  plat::image::Picture expected;
  if (!plat::image::DecodeFile(golden.string(), expected))
    return ::testing::AssertionFailure() << "no golden picture " << golden;
  if (expected.Width != SceneWidth || expected.Height != SceneHeight)
    return ::testing::AssertionFailure() << "golden size " << expected.Width << "x" << expected.Height;
  std::vector<uint32_t> diff(Pixels.size());
  int worst = 0, bad = 0;
  for (size_t i = 0; i < Pixels.size(); ++i) {
    const int d = PixelChannelDiff(Pixels[i], expected.Pixels[i]);
    worst = std::max(worst, d);
    bad += d > Tolerance;
    const uint32_t v = uint32_t(std::min(255, d * 8));
    diff[i] = 0xFF000000u | v << 16 | v << 8 | v;
  }
  if (bad <= MaxBad) return ::testing::AssertionSuccess();
  WritePng(Name + ".actual", Pixels);
  WritePng(Name + ".diff", diff);
  return ::testing::AssertionFailure() << bad << " pixels differ by more than " << Tolerance << " (worst " << worst
                                       << ")";
}

// The program itself, as ./run.sh starts it: its window titled "Lumitrope" shows the scene as the golden picture
// does: the checkerboard, the grey card with its two rounded corners, glow and reflection, the drop hint, the tool
// bar with Crop greyed, the picture list, the settings panel and the status bar.
TEST(MainWindow, Program_ShowsTheStartSceneOfTheGoldenScreenshot) {
  testsupport::Background program({LUMITROPE_PATH});
  ASSERT_TRUE(program.Started());
  std::string found;
  ASSERT_TRUE(RunLoopUntil(
      [&] {
        found.clear();
        return testsupport::RunProgram({"xdotool", "search", "--onlyvisible", "--name", "^Lumitrope$"}, &found) == 0 &&
               !found.empty();
      },
      20000))
      << "no window titled Lumitrope";
  const uint64_t window = std::stoull(found);
  if (UpdatingGolden()) {
    // Long after the first frame, when every layer and effect is drawn.
    testsupport::RunLoopFor(5000);
    ASSERT_TRUE(MatchesGolden("main-window", ScenePixels(testsupport::GrabWindow(window)), 24, 400));
    return;
  }
  std::vector<uint32_t> scene;
  GrabWindowUntilPasses(
      window,
      [&](const Screenshot& S) {
        scene = ScenePixels(S);
        EXPECT_TRUE(MatchesGolden("main-window", scene, 24, 400));
      },
      30000);
  WritePng("main-window", scene);
}

// A rectangle of the scene, in its pixels.
struct TRegion {
  const char* Name;
  int Left, Top, Right, Bottom;
};
// Where the card, its glow, its reflection, its shadow and the background lie at the start (the first
// screenshot).
constexpr TRegion Card{"card", 360, 140, 720, 430};
constexpr TRegion Halo{"glow", 330, 115, 750, 440};
constexpr TRegion Mirror{"reflection", 360, 425, 720, 560};
constexpr TRegion Backdrop{"background", 160, 70, 350, 140};
constexpr TRegion Floor{"shadow", 340, 380, 740, 470};

// How many pixels of the region differ by more than a faint amount.
int ChangedIn(const TRegion& R, const std::vector<uint32_t>& A, const std::vector<uint32_t>& B) {
  int changed = 0;
  for (int y = R.Top; y < R.Bottom; ++y)
    for (int x = R.Left; x < R.Right; ++x)
      changed += PixelChannelDiff(A[size_t(y) * SceneWidth + x], B[size_t(y) * SceneWidth + x]) > 16;
  return changed;
}

// The main window read from the program's layout and shown, as the program shows it.
class MainWindowControls : public ::testing::Test {
 public:
  void SetUp() override {
    Form = ReadMainForm();
    ASSERT_TRUE(Form);
    Form->Show();
    Window = Form->Window().NativeId();
    ASSERT_TRUE(RunLoopUntil([&] { return Form->Component<Tdx3DScene>("dx3DScene1")->PaintCount() > 0; }, 20000));
    Last = SettledScene();
    ASSERT_FALSE(Last.empty());
  }
  void TearDown() override { Form->Free(); }

  // The scene once two screenshots in a row are alike: effects and the layers' buffers are drawn in the frames
  // after a change.
  std::vector<uint32_t> SettledScene() {
    std::vector<uint32_t> before;
    std::vector<uint32_t> now;
    RunLoopUntil(
        [&] {
          before = std::move(now);
          now = ScenePixels(testsupport::GrabWindow(Window));
          return !now.empty() && now == before;
        },
        15000);
    return now;
  }

  template <class T>
  T& Need(const std::string& Name) {
    T* c = Form->Component<T>(Name);
    if (!c) throw std::runtime_error("no component " + Name);
    return *c;
  }

  // The screen point at (FX, FY) of the control's size, the panel first scrolled with the wheel until the whole
  // control shows.
  void PointAt(TvxVisualObject& Control, float FX, float FY) {
    auto& box = Need<TvxVisualObject>("ScrollRoot");
    auto& layer = dynamic_cast<TdxCustomObjectLayer&>(*Control.Scene());
    if (&layer == Need<TvxVisualObject>("ScrollRoot").Scene()) {
      for (int turn = 0; turn < 40; ++turn) {
        const TvxRect view = box.GetAbsoluteRect(), r = Control.GetAbsoluteRect();
        if (r.Top >= view.Top && r.Bottom <= view.Bottom - 4) break;
        const TvxPoint middle = layer.LocalToScreen(box.LocalToAbsolute({box.Width() / 2, box.Height() / 2}));
        Xdotool({"mousemove", std::to_string(int(middle.X)), std::to_string(int(middle.Y))});
        Xdotool({"click", r.Top < view.Top ? "4" : "5"});
        RunLoopUntil([&] { return Control.GetAbsoluteRect().Top != r.Top; }, 2000);
      }
    }
    const TvxPoint p = layer.LocalToScreen(Control.LocalToAbsolute({Control.Width() * FX, Control.Height() * FY}));
    Xdotool({"mousemove", std::to_string(int(p.X)), std::to_string(int(p.Y))});
  }
  void ClickAt(TvxVisualObject& Control, float FX = 0.5f, float FY = 0.5f) {
    PointAt(Control, FX, FY);
    Xdotool({"click", "1"});
    testsupport::PauseBeyondDoubleClick();
  }

  // Clicks the colour button and answers the desktop's colour chooser it opens by double-clicking one of its
  // swatches (a red one).
  void ChooseColour(TvxColorButton& Button) {
    testsupport::Background chooser(
        {"sh", "-c",
         "d=$(xdotool search --sync --onlyvisible --name '^Select Color$' | head -1) && sleep 0.5 && "
         "eval $(xdotool getwindowgeometry --shell $d) && xdotool mousemove $((X + 244)) $((Y + 95)) && "
         "xdotool click --repeat 2 --delay 80 1"});
    const std::string before = Button.Color();
    ClickAt(Button);
    ASSERT_TRUE(RunLoopUntil([&] { return Button.Color() != before; }, 20000)) << "no colour was chosen";
    // Screenshots taken while the chooser still shows would see it, not the card.
    ASSERT_TRUE(RunLoopUntil(
        [] { return testsupport::RunProgram({"xdotool", "search", "--onlyvisible", "--name", "^Select Color$"}) != 0; },
        10000));
  }

  TfrmMain* Form = nullptr;
  uint64_t Window = 0;
  std::vector<uint32_t> Last;
};

// Each setting, in turn, through its control: a slider pressed at a place along its track, a switch, a box, a
// radio button or a list item clicked, a colour chosen. Where a region is named, the card must change there; switches turned off
// are turned on again so the controls after them stay enabled.
TEST_F(MainWindowControls, EachSettingChangesTheRenderedCardThroughItsControl) {
  enum TKind { Slider, Switch, Click, Item, Colour };
  struct TCase {
    const char* Control;
    TKind Kind;
    float Where;  // along a slider's track, 0 to 1
    const TRegion* Changes;
  };
  const TCase cases[] = {
      {"trackRotate", Slider, 0.85f, &Card},
      {"invertRotate", Click, 0, &Card},
      {"check3D", Switch, 0, &Card},
      {"trackCurving", Slider, 0.8f, &Card},
      {"trackScaleX", Slider, 0.1f, &Card},
      {"StrokeWidthTrack", Slider, 0.95f, &Card},
      {"strokeColor", Colour, 0, &Card},
      {"checkStroke", Switch, 0, &Card},
      {"trackRadius", Slider, 0.9f, &Card},
      {"cornerItemBevel", Item, 0, &Card},
      {"CheckBox2", Click, 0, &Card},
      {"checkCorners", Switch, 0, &Card},
      {"glowTrack", Slider, 1, &Halo},
      {"glowColorBtn", Colour, 0, &Halo},
      {"checkGlow", Switch, 0, &Halo},
      {"trackReflectionLength", Slider, 1, &Mirror},
      {"trackReflectionOpacity", Slider, 1, &Mirror},
      {"trackReflectionOffset", Slider, 1, &Mirror},
      {"checkReflection", Switch, 0, &Card},
      {"shadowRotate", Slider, 1, &Floor},
      {"shadowOpacity", Slider, 1, &Floor},
      {"shadowBlur", Slider, 0, &Floor},
      {"shadowColor", Colour, 0, &Floor},
      {"checkShadow", Switch, 0, &Floor},
      {"backColor", Click, 0, &Backdrop},
      {"backTransparent", Click, 0, &Backdrop},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Control);
    switch (c.Kind) {
      case Slider: {
        auto& slider = Need<TvxCompoundTrackBar>(c.Control);
        TvxTrackBar& track = *slider.TrackBar();
        const float before = slider.Value();
        // The thumb's centre runs from half its width in from either end.
        const float half = (track.ThumbRect().Right - track.ThumbRect().Left) / 2 / track.Width();
        ClickAt(track, half + c.Where * (1 - 2 * half));
        ASSERT_TRUE(RunLoopUntil([&] { return slider.Value() != before; })) << slider.Value();
        break;
      }
      case Switch: {
        auto& expander = Need<TvxExpander>(c.Control);
        ClickAt(*expander.CheckBox());
        ASSERT_TRUE(RunLoopUntil([&] { return !expander.IsChecked(); }));
        break;
      }
      case Click:
      case Item:
        ClickAt(Need<TvxVisualObject>(c.Control));
        break;
      case Colour:
        ChooseColour(*Need<TvxCompoundColorButton>(c.Control).ColorButton());
        break;
    }
    std::vector<uint32_t> now;
    ASSERT_TRUE(RunLoopUntil(
        [&] {
          now = ScenePixels(testsupport::GrabWindow(Window));
          return !now.empty() && ChangedIn(*c.Changes, Last, now) > 150;
        },
        15000))
        << "nothing changed in the " << c.Changes->Name << " region";
    WritePng(std::string("setting-") + c.Control, now);
    if (c.Kind == Switch) {
      auto& expander = Need<TvxExpander>(c.Control);
      ClickAt(*expander.CheckBox());
      ASSERT_TRUE(RunLoopUntil([&] { return expander.IsChecked(); }));
    }
    Last = SettledScene();
  }
}

// The card's corners as the first screenshot shows them, 2 pixels inside the corners of its box: a shaped corner
// shows what lies behind the card there, a square one the card's dark stroke.
struct TCornerProbe {
  const char* Name;
  int X, Y;
  bool ShapedAtStart;
};
constexpr TCornerProbe CornerProbes[] = {{"top left", 375, 153, true},
                                         {"top right", 704, 153, false},
                                         {"bottom left", 375, 417, false},
                                         {"bottom right", 704, 417, true}};

bool Square(const std::vector<uint32_t>& Scene, const TCornerProbe& P) {
  const uint32_t c = Scene[size_t(P.Y) * SceneWidth + size_t(P.X)];
  return std::max({(c >> 16) & 0xFF, (c >> 8) & 0xFF, c & 0xFF}) < 0x48;
}

// With all four boxes checked, switching Corners off squares every corner and switching it on shapes all four again.
TEST_F(MainWindowControls, CornersSwitch_WithAllFourBoxesChecked_OffSquaresAndOnShapesEveryCorner) {
  // At the start the top-left and bottom-right corners are shaped.
  for (const TCornerProbe& p : CornerProbes) EXPECT_EQ(Square(Last, p), !p.ShapedAtStart) << p.Name;
  ClickAt(Need<TvxVisualObject>("CheckBox2"));
  ClickAt(Need<TvxVisualObject>("CheckBox3"));
  std::vector<uint32_t> now;
  const auto corners = [&](bool ASquare) {
    const bool seen = RunLoopUntil(
        [&] {
          now = ScenePixels(testsupport::GrabWindow(Window));
          return !now.empty() && std::all_of(std::begin(CornerProbes), std::end(CornerProbes),
                                             [&](const TCornerProbe& p) { return Square(now, p) == ASquare; });
        },
        15000);
    if (!seen && !now.empty()) WritePng(ASquare ? "corners-square" : "corners-shaped", now);
    return seen;
  };
  EXPECT_TRUE(corners(false)) << "the boxes did not shape all four corners";
  auto& expander = Need<TvxExpander>("checkCorners");
  ClickAt(*expander.CheckBox());
  EXPECT_TRUE(corners(true)) << "Corners off left a corner shaped";
  ClickAt(*expander.CheckBox());
  EXPECT_TRUE(corners(false)) << "Corners on did not shape all four corners";
  for (int i = 1; i <= 4; ++i) EXPECT_TRUE(Need<TvxCheckBox>("CheckBox" + std::to_string(i)).IsChecked()) << i;
}

// A colour chosen for "Solid:" while "Transparent" is selected switches to "Solid:", and the scene shows that
// colour where the checkerboard was. The desktop's colour chooser is answered by double-clicking one of its swatches.
TEST_F(MainWindowControls, ChoosingASolidColour_SwitchesFromTransparentAndReplacesTheCheckerboard) {
  auto& button = Need<TvxColorButton>("backColorButton");
  ASSERT_TRUE(Need<TvxRadioButton>("backTransparent").IsChecked());
  ChooseColour(button);
  EXPECT_TRUE(Need<TvxRadioButton>("backColor").IsChecked());
  EXPECT_FALSE(Need<TvxRadioButton>("backTransparent").IsChecked());
  const uint32_t chosen = uint32_t(std::stoul(button.Color().substr(1), nullptr, 16));
  std::vector<uint32_t> now;
  EXPECT_TRUE(RunLoopUntil(
      [&] {
        now = ScenePixels(testsupport::GrabWindow(Window));
        if (now.empty()) return false;
        for (int y = Backdrop.Top; y < Backdrop.Bottom; y += 7)
          for (int x = Backdrop.Left; x < Backdrop.Right; x += 5)
            if (PixelChannelDiff(now[size_t(y) * SceneWidth + size_t(x)], chosen) > 2) return false;
        return true;
      },
      15000))
      << "the background is not " << button.Color();
  WritePng("solid-background", now);
}

}  // namespace

// What a batch came to, told by an export dialog that closed during it, shows whole on the status bar, and the hint
// comes back after a while.
TEST_F(MainWindowControls, ABatchsOutcome_ShowsOnTheStatusBarAWhile_ThenTheHintAgain) {
  auto& hint = Need<TvxLabel>("Label1");
  const std::u16string before = hint.Text();
  const std::u16string said = u"Stopped: 4 of 10 pictures written.";
  // The status bar's rows, at the scene's bottom.
  const auto bar = [](const std::vector<uint32_t>& P) {
    return std::vector<uint32_t>(P.end() - std::ptrdiff_t(SceneWidth) * 38, P.end());
  };
  Form->SayExportOutcome(said);
  EXPECT_EQ(hint.Text(), said);
  EXPECT_GE(hint.Width(), GetLineWidth(hint.Font(), said)) << "the text is cut";
  const auto shown = bar(SettledScene());
  int changed = 0;
  for (size_t i = 0; i < shown.size(); ++i) changed += PixelChannelDiff(shown[i], bar(Last)[i]) > 64;
  EXPECT_GT(changed, 200) << "the status bar does not show it";
  EXPECT_TRUE(RunLoopUntil([&] { return hint.Text() == before; }, 60000)) << "the hint did not come back";
  EXPECT_TRUE(RunLoopUntil([&] { return bar(ScenePixels(testsupport::GrabWindow(Window))) == bar(Last); }, 20000))
      << "the status bar is not as it was";
}
