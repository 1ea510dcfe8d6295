// Scroll bars and tracks styled from the program's built-in style, driven the way a window's host drives them:
// the press goes to the object under the pointer, moves and the release to the one that captured it, the wheel
// to the object under the pointer and up its parents. Values stay in range, change events come only with real
// changes, the thumb is painted where the value puts it, and a held arrow repeats on the real main loop.
#include "controls/ScrollBar.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "controls/Buttons.h"
#include "controls/Resources.h"
#include "foundation/FilterQuartz.h"
#include "foundation/Timer.h"
#include "support/EngineClasses.h"
#include "support/PaintScene.h"
#include "support/TempDir.h"
#include "ui/EventLoop.h"
#include "visual/Animation.h"
#include "visual/Effects.h"
#include "visual/Ellipse.h"
#include "visual/Layout.h"
#include "visual/Path.h"
#include "visual/PropertyAnimation.h"
#include "visual/Rectangle.h"
#include "visual/Text.h"

namespace {

constexpr float NaN = std::numeric_limits<float>::quiet_NaN();
constexpr float Inf = std::numeric_limits<float>::infinity();

// Runs every animation under AObject to its end, as the clock would given the time.
void Settle(TvxObject* AObject) {
  AObject->ForEachChild([](TvxObject* c) {
    if (auto* a = dynamic_cast<TvxAnimation*>(c); a && a->Running()) a->Stop();
    Settle(c);
  });
}

// Runs the main loop for about Ms milliseconds, or until Until says so.
void RunLoop(int Ms, const std::function<bool()>& Until = {}) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(Ms);
  while (std::chrono::steady_clock::now() < end && !(Until && Until())) plat::ui::IterateMainLoop(false);
}
double MsSince(std::chrono::steady_clock::time_point T) {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - T).count();
}

class ScrollBarTest : public ::testing::Test {
 protected:
  void SetUp() override {
    testsupport::KnowEngineClasses();
    InstallQuartzFilter();  // the pictures written for a person to look at are PNG
    SetProgramResourceProc(nullptr);
    FreeDefaultStyle();
    Scene = new testsupport::TPaintScene(220, 220);
  }
  void TearDown() override {
    Scene->Free();
    FreeDefaultStyle();
  }

  // A control of class T at (0, 0), AWidth x AHeight, a root of the scene, styled as its first paint would.
  template <class T>
  T* Add(float AWidth, float AHeight) {
    auto* c = new T(nullptr);
    c->SetBounds(0, 0, AWidth, AHeight);
    Scene->AddObject(c);
    c->ApplyResource();
    return c;
  }

  // The pointer as a host sends it, in host coordinates.
  TvxVisualObject* Hit(float X, float Y) {
    for (auto it = Scene->Roots.rbegin(); it != Scene->Roots.rend(); ++it)
      if (TvxVisualObject* v = (*it)->GetVisual())
        if (TvxVisualObject* o = v->ObjectAtPoint(X, Y)) return o;
    return nullptr;
  }
  TvxVisualObject* Down(float X, float Y) {
    TvxVisualObject* o = Hit(X, Y);
    if (!o) return nullptr;
    const TvxPoint p = o->AbsoluteToLocal({X, Y});
    o->MouseDown(mbLeft, {ssLeft}, p.X, p.Y);
    return o;
  }
  void Move(float X, float Y) {
    TvxVisualObject* o = Scene->Captured ? Scene->Captured : Hit(X, Y);
    if (!o) return;
    const TvxPoint p = o->AbsoluteToLocal({X, Y});
    o->MouseMove({ssLeft}, p.X, p.Y, 0, 0);
  }
  void Up(float X, float Y) {
    TvxVisualObject* o = Scene->Captured ? Scene->Captured : Hit(X, Y);
    if (!o) return;
    const TvxPoint p = o->AbsoluteToLocal({X, Y});
    o->MouseUp(mbLeft, {}, p.X, p.Y);
  }
  void Wheel(float X, float Y, int32_t ADelta) {
    bool handled = false;
    for (TvxVisualObject* o = Hit(X, Y); o && !handled; o = o->Parent() ? o->Parent()->GetVisual() : nullptr)
      o->MouseWheel({}, ADelta, handled);
  }

  // Where along the middle line the thumb is painted: the first and one past the last pixel lighter than the
  // track, between AFrom and ATo.
  std::pair<int, int> PaintedThumb(TvxVisualObject* ABar, bool AVertical, int AFrom, int ATo) {
    Scene->Screen.Clear(0);
    Scene->PaintRoot(*ABar, {0, 0, 220, 220});
    const int across = int((AVertical ? ABar->Width() : ABar->Height()) / 2);
    int first = -1, last = -1;
    for (int i = AFrom; i < ATo; ++i) {
      const uint32_t px = AVertical ? Scene->At(across, i) : Scene->At(i, across);
      if (((px >> 16) & 255) > 0x48) {
        if (first < 0) first = i;
        last = i;
      }
    }
    return {first, last + 1};
  }

  testsupport::TPaintScene* Scene = nullptr;
};

// Min, Max and ViewportSize in any order keep Value inside Min .. Max - ViewportSize, and never below Min.
TEST(ScrollRange, ValueStaysWithinTheRangeLessTheViewport_AndNonFiniteInputChangesNothing) {
  struct TStep {
    const char* Name;
    float Arg;
  };
  const struct {
    const char* Case;
    std::vector<TStep> Steps;
    float Min, Max, Value, Viewport;
    int Changes;
  } cases[] = {
      {"plain value", {{"Value", 40}}, 0, 100, 40, 0, 1},
      {"the same value again", {{"Value", 40}, {"Value", 40}}, 0, 100, 40, 0, 1},
      {"above the top", {{"Value", 500}}, 0, 100, 100, 0, 1},
      {"below min", {{"Value", 10}, {"Value", -5}}, 0, 100, 0, 0, 2},
      {"the viewport lowers the top", {{"ViewportSize", 30}, {"Value", 90}}, 0, 100, 70, 30, 1},
      {"a larger viewport pulls the value back", {{"Value", 90}, {"ViewportSize", 30}}, 0, 100, 70, 30, 2},
      {"a viewport beyond the range keeps Min", {{"Value", 50}, {"ViewportSize", 250}}, 0, 100, 0, 250, 2},
      {"a negative viewport is none", {{"ViewportSize", -20}, {"Value", 100}}, 0, 100, 100, 0, 1},
      {"Max below the value", {{"Value", 80}, {"Max", 50}}, 0, 50, 50, 0, 2},
      {"Min above the value", {{"Value", 10}, {"Min", 20}}, 20, 100, 20, 0, 2},
      {"Max below Min pins to Min", {{"Min", 10}, {"Max", 5}, {"Value", 7}}, 10, 5, 10, 0, 1},
      {"a range change that keeps the value fires nothing", {{"Value", 10}, {"Max", 60}, {"Min", -5}}, -5, 60, 10, 0,
       1},
      {"NaN and infinities are refused",
       {{"Value", 30}, {"Value", NaN}, {"Value", Inf}, {"Min", -Inf}, {"Max", NaN}, {"ViewportSize", Inf}},
       0, 100, 30, 0, 1},
      {"huge ends stay finite", {{"Min", -3e38f}, {"Max", 3e38f}, {"Value", 1e38f}}, -3e38f, 3e38f, 1e38f, 0, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Case);
    auto* bar = new TvxScrollBar(nullptr);
    auto* track = new TvxTrack(nullptr);
    bar->SetBounds(0, 0, 200, 16);
    track->SetBounds(0, 0, 200, 16);
    int barChanges = 0, trackChanges = 0;
    bar->OnChange = [&](TPersistent*) { ++barChanges; };
    track->OnChange = [&](TPersistent*) { ++trackChanges; };
    for (const TStep& s : c.Steps) {
      const std::string n = s.Name;
      if (n == "Value") bar->SetValue(s.Arg), track->SetValue(s.Arg);
      if (n == "Min") bar->SetMin(s.Arg), track->SetMin(s.Arg);
      if (n == "Max") bar->SetMax(s.Arg), track->SetMax(s.Arg);
      if (n == "ViewportSize") bar->SetViewportSize(s.Arg), track->SetViewportSize(s.Arg);
    }
    for (const auto& [value, min, max, viewport] :
         {std::tuple{bar->Value(), bar->Min(), bar->Max(), bar->ViewportSize()},
          std::tuple{track->Value(), track->Min(), track->Max(), track->ViewportSize()}}) {
      EXPECT_EQ(value, c.Value);
      EXPECT_EQ(min, c.Min);
      EXPECT_EQ(max, c.Max);
      EXPECT_EQ(viewport, c.Viewport);
    }
    EXPECT_EQ(barChanges, c.Changes);
    EXPECT_EQ(trackChanges, c.Changes);
    // Whatever the numbers, the thumb's rectangle is finite and inside the track.
    const TvxRect r = track->ThumbRect();
    for (float v : {r.Left, r.Top, r.Right, r.Bottom}) EXPECT_TRUE(std::isfinite(v));
    EXPECT_GE(r.Left, 0);
    EXPECT_LE(r.Right, 200);
    bar->Free();
    track->Free();
  }
}

TEST(ScrollRange, SmallChangeRefusesNonFiniteAndNegativeSteps) {
  auto* bar = new TvxScrollBar(nullptr);
  bar->SetSmallChange(5);
  bar->SetSmallChange(NaN);
  EXPECT_EQ(bar->SmallChange(), 5);
  bar->SetSmallChange(-3);
  EXPECT_EQ(bar->SmallChange(), 0);
  bar->Free();
}

// Every part the orientation needs is a working control of the right kind, styled from the right entries; the
// other orientation's parts are hidden.
TEST_F(ScrollBarTest, BuiltInStyles_GiveEveryScrollBarWorkingPartsForItsOrientation) {
  const struct {
    const char* Class;
    TvxOrientation Orientation;
    const char* TrackStyle;
    const char* ThumbStyle;
    const char* FirstButtonStyle;  // empty: no arrows
  } cases[] = {
      {"TvxScrollBar", vgHorizontal, "scrollbarhtrackstyle", "hthumbstyle", "scrollbarleftbutton"},
      {"TvxScrollBar", vgVertical, "scrollbarvtrackstyle", "vthumbstyle", "scrollbartopbutton"},
      {"TvxSmallScrollBar", vgHorizontal, "smallscrollbarhtrackstyle", "hthumbstyle", ""},
      {"TvxSmallScrollBar", vgVertical, "smallscrollbarvtrackstyle", "vthumbstyle", ""},
      {"TvxHudScrollBar", vgHorizontal, "hudscrollbarhtrackstyle", "hudhthumbstyle", "hudscrollbarleftbutton"},
      {"TvxHudScrollBar", vgVertical, "hudscrollbarvtrackstyle", "hudvthumbstyle", "hudscrollbartopbutton"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.Class) + (c.Orientation == vgHorizontal ? " horizontal" : " vertical"));
    TvxScrollBar* bar = nullptr;
    const std::string cls = c.Class;
    if (cls == "TvxScrollBar") bar = Add<TvxScrollBar>(200, 200);
    if (cls == "TvxSmallScrollBar") bar = Add<TvxSmallScrollBar>(200, 200);
    if (cls == "TvxHudScrollBar") bar = Add<TvxHudScrollBar>(200, 200);
    bar->SetOrientation(c.Orientation);
    ASSERT_NE(bar->StyleObject(), nullptr);
    TvxTrack* track = bar->Track();
    ASSERT_NE(track, nullptr);
    EXPECT_TRUE(track->Visible());
    EXPECT_EQ(track->Orientation(), c.Orientation);
    EXPECT_EQ(track->Resource(), c.TrackStyle);
    EXPECT_NE(track->StyleObject(), nullptr);
    auto* thumb = dynamic_cast<TvxThumb*>(track->ThumbPart());
    ASSERT_NE(thumb, nullptr);
    EXPECT_EQ(thumb->Track(), track);
    EXPECT_EQ(thumb->Resource(), c.ThumbStyle);
    EXPECT_NE(thumb->StyleObject(), nullptr);
    const bool h = c.Orientation == vgHorizontal;
    auto* other = dynamic_cast<TvxVisualObject*>(bar->FindResource(h ? "vtrack" : "htrack"));
    ASSERT_NE(other, nullptr);
    EXPECT_FALSE(other->Visible());
    for (const char* name : {"leftbutton", "rightbutton", "topbutton", "bottombutton"}) {
      auto* button = dynamic_cast<TvxButton*>(bar->FindResource(name));
      if (!*c.FirstButtonStyle) {
        EXPECT_EQ(button, nullptr) << name;
        continue;
      }
      ASSERT_NE(button, nullptr) << name;
      const bool ofThisOrientation = (std::string(name) == "leftbutton" || std::string(name) == "rightbutton") == h;
      EXPECT_EQ(button->Visible(), ofThisOrientation) << name;
      EXPECT_FALSE(button->CanFocused()) << name;
      EXPECT_NE(button->StyleObject(), nullptr) << name;
    }
    if (*c.FirstButtonStyle) {
      EXPECT_EQ(static_cast<TvxControl*>(bar->FindResource(h ? "leftbutton" : "topbutton"))->Resource(),
                c.FirstButtonStyle);
    }
    // The hidden pair takes no room: the track runs between the shown arrows.
    const float arrows = *c.FirstButtonStyle ? 32 : 0;
    EXPECT_FLOAT_EQ(h ? track->Width() : track->Height(), 200 - arrows);
    Scene->RemoveObject(bar);
    bar->Free();
  }
}

// The thumb's length stands for the viewport and its place for the value, in painted pixels.
TEST_F(ScrollBarTest, Thumb_IsPaintedWhereValueAndViewportPutIt) {
  const struct {
    bool Small, Vertical;
    float Value, Viewport;
    int First, Last;  // the painted thumb, one past its end
  } cases[] = {
      // A 200 long bar with 16 pixel arrows leaves 168 for the track; a quarter of the range is 42 long.
      {false, false, 0, 25, 16, 58},
      {false, false, 75, 25, 142, 184},
      {false, false, 37.5f, 25, 79, 121},
      {false, true, 37.5f, 25, 79, 121},
      // Without arrows the track is the whole 200.
      {true, false, 50, 50, 100, 200},
      {true, true, 0, 10, 0, 20},
      // A tiny viewport still leaves a thumb as long as the bar is thick.
      {false, false, 0, 0.001f, 16, 32},
  };
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(n);
    const float thick = c.Small ? 8 : 16;
    TvxScrollBar* bar = c.Small ? Add<TvxSmallScrollBar>(c.Vertical ? thick : 200, c.Vertical ? 200 : thick)
                                : Add<TvxScrollBar>(c.Vertical ? thick : 200, c.Vertical ? 200 : thick);
    bar->SetOrientation(c.Vertical ? vgVertical : vgHorizontal);
    bar->SetViewportSize(c.Viewport);
    bar->SetValue(c.Value);
    const auto [first, last] = PaintedThumb(bar, c.Vertical, c.Small ? 0 : 16, c.Small ? 200 : 184);
    Scene->Screen.SaveToFile((testsupport::OutputDir("scrollbar") / ("thumb" + std::to_string(n) + ".png")).string());
    EXPECT_NEAR(first, c.First, 1);
    EXPECT_NEAR(last, c.Last, 1);
    Scene->RemoveObject(bar);
    bar->Free();
    ++n;
  }
}

// Each kind of input moves the value, and OnChange comes once per real change and never for none.
TEST_F(ScrollBarTest, OnChange_ComesOnlyWithRealChanges_FromCodeThumbArrowsTrackAndWheel) {
  auto* bar = Add<TvxScrollBar>(200, 16);
  bar->SetViewportSize(25);  // a 42 pixel thumb on a 168 pixel track: 126 pixels for 75 units
  std::vector<float> seen;
  bar->OnChange = [&](TPersistent*) { seen.push_back(bar->Value()); };

  const struct {
    const char* Step;
    std::function<void()> Do;
    std::vector<float> Seen;
  } steps[] = {
      {"value from code", [&] { bar->SetValue(10); }, {10}},
      {"the same value", [&] { bar->SetValue(10); }, {}},
      {"a drag of the thumb by 42 pixels moves 25",
       [&] {
         // The thumb starts at 16 + 126 * 10 / 75 = 32.8.
         EXPECT_NE(dynamic_cast<TvxThumb*>(Down(50, 8)), nullptr);
         Move(71, 8);
         Move(92, 8);
         Up(92, 8);
       },
       {22.5f, 35}},
      {"a drag that ends where it began", [&] {
         Down(80, 8);
         Move(120, 8);
         Move(80, 8);
         Up(80, 8);
       },
       {35 + 40 * 75 / 126.0f, 35}},
      {"a drag past the end stops there", [&] {
         Down(80, 8);
         Move(400, 8);
         Move(500, 8);
         Up(500, 8);
       },
       {75}},
      {"the left arrow steps back by SmallChange", [&] {
         Down(5, 8);
         Up(5, 8);
       },
       {74}},
      {"the right arrow at the end changes nothing", [&] {
         bar->SetValue(75);
         Down(195, 8);
         Up(195, 8);
       },
       {75}},
      {"a press on the track before the thumb pages back", [&] {
         Down(20, 8);
         Up(20, 8);
       },
       {50}},
      {"a press on the track after the thumb pages on", [&] {
         Down(180, 8);
         Up(180, 8);
       },
       {75}},
      {"the wheel turned away scrolls back three steps", [&] { Wheel(100, 8, 120); }, {72}},
      {"the wheel turned toward the user scrolls on", [&] { Wheel(100, 8, -240); }, {75}},
      {"the wheel at the end changes nothing", [&] { Wheel(100, 8, -120); }, {}},
  };
  for (const auto& s : steps) {
    SCOPED_TRACE(s.Step);
    seen.clear();
    s.Do();
    ASSERT_EQ(seen.size(), s.Seen.size());
    for (size_t i = 0; i < seen.size(); ++i) EXPECT_NEAR(seen[i], s.Seen[i], 1e-3f);
    EXPECT_EQ(Scene->Captured, nullptr);
  }
}

TEST_F(ScrollBarTest, Thumb_ShowsIsPressedOnlyWhileDragged) {
  auto* bar = Add<TvxScrollBar>(200, 16);
  bar->SetViewportSize(25);
  auto* thumb = dynamic_cast<TvxThumb*>(bar->Track()->ThumbPart());
  ASSERT_NE(thumb, nullptr);
  auto* background = dynamic_cast<TvxRectangle*>(thumb->FindResource("background"));
  ASSERT_NE(background, nullptr);
  EXPECT_EQ(background->Fill().ColorValue(), 0xFF5A5A5Au);
  EXPECT_EQ(Down(30, 8), thumb);
  EXPECT_TRUE(thumb->IsPressed());
  EXPECT_EQ(Scene->Captured, thumb);
  Settle(thumb);
  EXPECT_EQ(background->Fill().ColorValue(), 0xFFF69E2Du);
  Up(30, 8);
  EXPECT_FALSE(thumb->IsPressed());
  Settle(thumb);
  EXPECT_EQ(background->Fill().ColorValue(), 0xFF5A5A5Au);
}

// A held arrow steps once at the press, then again and again from the main loop until it is released.
TEST_F(ScrollBarTest, HeldArrow_RepeatsOnTheMainLoop_UntilReleased) {
  auto* bar = Add<TvxScrollBar>(16, 200);
  bar->SetOrientation(vgVertical);
  bar->SetSmallChange(2);
  int changes = 0;
  double repeatedAt = -1;
  const auto pressed = std::chrono::steady_clock::now();
  bar->OnChange = [&](TPersistent*) {
    if (++changes == 2) repeatedAt = MsSince(pressed);
  };
  auto* down = dynamic_cast<TvxButton*>(Down(8, 195));
  ASSERT_NE(down, nullptr);
  EXPECT_EQ(down, bar->FindResource("bottombutton"));
  EXPECT_TRUE(down->IsPressed());
  EXPECT_EQ(bar->Value(), 2);
  // Repeats come, the first not before the delay has passed (a busy machine only holds them back longer); the
  // generous wait fails only a repeat that never comes.
  RunLoop(20000, [&] { return bar->Value() >= 8; });
  const float held = bar->Value();
  EXPECT_GE(held, 8);
  EXPECT_GE(repeatedAt, 400 - 5) << "a repeat before the delay";
  EXPECT_EQ(changes, int(held / 2));
  Up(8, 195);
  EXPECT_FALSE(down->IsPressed());
  ASSERT_NE(bar->RepeatTimer(), nullptr);
  EXPECT_FALSE(bar->RepeatTimer()->Enabled());
  RunLoop(200);
  EXPECT_EQ(bar->Value(), held);

  // The upper arrow steps back the same way.
  Down(8, 5);
  RunLoop(20000, [&] { return bar->Value() < held - 2; });
  Up(8, 5);
  EXPECT_LT(bar->Value(), held - 2);
}

TEST_F(ScrollBarTest, AnArrowFreedWhileHeld_StopsTheRepeat) {
  auto* bar = Add<TvxScrollBar>(200, 16);
  Down(195, 8);
  EXPECT_EQ(bar->Value(), 1);
  // A new style frees the held arrow with the old copy.
  bar->SetResource("");
  Scene->Captured = nullptr;
  RunLoop(600);
  EXPECT_EQ(bar->Value(), 1);
}

TEST_F(ScrollBarTest, Streams_WriteTheRangeAndOrientation_AndReadThemBack) {
  auto* bar = Add<TvxScrollBar>(200, 16);
  bar->SetMin(-10);
  bar->SetMax(300);
  bar->SetViewportSize(40);
  bar->SetValue(250);
  bar->SetSmallChange(7);
  bar->SetOrientation(vgVertical);
  TMemoryStream text;
  bar->SaveToStream(text);
  const std::string written = text.AsString();
  EXPECT_NE(written.find("Orientation = vgVertical"), std::string::npos) << written;
  // The style copy is the control's own and is not written.
  EXPECT_EQ(written.find("TvxTrack"), std::string::npos) << written;
  text.Seek(0, TSeekOrigin::Beginning);
  TvxObject* read = CreateObjectFromTextStream(nullptr, text);
  auto* back = dynamic_cast<TvxScrollBar*>(read);
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(back->Min(), -10);
  EXPECT_EQ(back->Max(), 300);
  EXPECT_EQ(back->ViewportSize(), 40);
  EXPECT_EQ(back->Value(), 250);
  EXPECT_EQ(back->SmallChange(), 7);
  EXPECT_EQ(back->Orientation(), vgVertical);
  read->Free();
}

}  // namespace
