// The track bar styled from the program's built-in style: its value from code, keys and the pointer, when its
// change event comes, and where its thumb and fill are painted. Also which entries the track family's classes
// find by their names.
#include "controls/TrackBar.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "controls/Buttons.h"
#include "controls/Resources.h"
#include "controls/ScrollBar.h"
#include "foundation/FilterQuartz.h"
#include "support/EngineClasses.h"
#include "support/PaintScene.h"
#include "support/TempDir.h"
#include "visual/Effects.h"
#include "visual/Ellipse.h"
#include "visual/Layout.h"
#include "visual/Path.h"
#include "visual/PropertyAnimation.h"
#include "visual/Rectangle.h"
#include "visual/Text.h"

namespace {

constexpr uint16_t PageUp = 33, PageDown = 34, End = 35, Home = 36, Left = 37, Up = 38, Right = 39, Down = 40;
constexpr float NaN = std::numeric_limits<float>::quiet_NaN();

// Shows the data its source pushes, as a value label bound to a track bar does.
class TvxShownValue : public TvxControl {
 public:
  explicit TvxShownValue(TComponent* AOwner) : TvxControl(AOwner) {}
  void SetData(const TVariant& V) override { Shown.push_back(V.AsFloat()); }
  std::vector<double> Shown;
};

class TrackBarTest : public ::testing::Test {
 protected:
  void SetUp() override {
    testsupport::KnowEngineClasses();
    InstallQuartzFilter();
    SetProgramResourceProc(nullptr);
    FreeDefaultStyle();
    Scene = new testsupport::TPaintScene(220, 220);
  }
  void TearDown() override {
    Scene->Free();
    FreeDefaultStyle();
  }

  template <class T>
  T* Add(float AWidth, float AHeight) {
    auto* c = new T(nullptr);
    c->SetBounds(0, 0, AWidth, AHeight);
    Scene->AddObject(c);
    c->ApplyResource();
    return c;
  }
  void Remove(TvxVisualObject* C) {
    Scene->RemoveObject(C);
    C->Free();
  }

  testsupport::TPaintScene* Scene = nullptr;
};

void Press(TvxVisualObject* C, uint16_t AKey) {
  uint16_t key = AKey;
  char16_t ch = 0;
  C->KeyDown(key, ch, {});
}

TEST_F(TrackBarTest, ValueStaysBetweenMinAndMax_NonFiniteIsRefused_AndOnlyRealChangesAreReported) {
  auto* bar = Add<TvxTrackBar>(200, 22);
  auto* label = new TvxShownValue(nullptr);
  label->SetBindingSource(bar);
  std::vector<float> seen;
  bar->OnChange = [&](TPersistent*) { seen.push_back(bar->Value()); };
  bar->SetValue(40);
  bar->SetValue(40);
  bar->SetValue(NaN);
  bar->SetValue(250);
  bar->SetMax(50);
  bar->SetMin(60);
  bar->SetMax(NaN);
  bar->SetFrequency(NaN);
  bar->SetMin(0);
  bar->SetMax(100);
  // Min above Max pins the value to Min; bringing Min down again lets it back to Max.
  EXPECT_EQ(seen, (std::vector<float>{40, 100, 50, 60, 50}));
  EXPECT_EQ(bar->Max(), 100);
  // The bound control saw the value at once and after every change.
  EXPECT_EQ(label->Shown, (std::vector<double>{0, 40, 100, 50, 60, 50}));
  bar->SetData(TVariant(12.5));
  EXPECT_EQ(bar->Value(), 12.5f);
  label->Free();
  Remove(bar);
}

// Forms read and write a track bar's value by its binding name; a value it cannot take leaves it as it was.
TEST_F(TrackBarTest, BindingName_ReadsAndWritesTheValue) {
  auto* form = new TvxLayout(nullptr);
  auto* bar = new TvxTrackBar(form);
  bar->SetParent(form);
  bar->SetBounds(0, 0, 200, 22);
  bar->SetBindingName("fontsize");
  bar->SetMin(6);
  bar->SetMax(72);
  bar->SetValue(22);
  EXPECT_EQ(form->GetBinding("fontsize").AsFloat(), 22);
  int changes = 0;
  bar->OnChange = [&](TPersistent*) { ++changes; };
  form->SetBinding("fontsize", TVariant(30));
  EXPECT_EQ(bar->Value(), 30);
  form->SetBinding("fontsize", TVariant("large"));
  form->SetBinding("fontsize", TVariant(std::string("1e999")));
  form->SetBinding("fontsize", TVariant(500));
  EXPECT_EQ(bar->Value(), 72);
  EXPECT_EQ(changes, 2);
  form->Free();
}

TEST_F(TrackBarTest, Keys_StepPageAndJumpToTheEnds_SnappingToFrequency) {
  const struct {
    const char* Case;
    TvxOrientation Orientation;
    float Frequency, Start;
    uint16_t Key;
    float Expected;
  } cases[] = {
      {"right steps a hundredth of the range", vgHorizontal, 0, 50, Right, 52},
      {"left steps back", vgHorizontal, 0, 50, Left, 48},
      {"up on a horizontal bar goes toward Max", vgHorizontal, 0, 50, Up, 52},
      {"up on a vertical bar goes toward Min, as the thumb moves up", vgVertical, 0, 50, Up, 48},
      {"down on a vertical bar goes toward Max", vgVertical, 0, 50, Down, 52},
      {"page down moves a tenth", vgHorizontal, 0, 50, PageDown, 70},
      {"page up moves back a tenth", vgHorizontal, 0, 50, PageUp, 30},
      {"home goes to Min", vgHorizontal, 0, 50, Home, -100},
      {"end goes to Max", vgHorizontal, 0, 50, End, 100},
      {"a frequency is the arrow step", vgHorizontal, 5, 50, Right, 55},
      {"a frequency snaps an off-grid value", vgHorizontal, 5, 51, Right, 55},
      {"a page larger than the frequency snaps too", vgHorizontal, 7, 50, PageDown, 68},
      {"at the end a step stays there", vgHorizontal, 0, 100, Right, 100},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Case);
    auto* bar = Add<TvxTrackBar>(200, 22);
    bar->SetMin(-100);
    bar->SetOrientation(c.Orientation);
    bar->SetFrequency(c.Frequency);
    bar->SetValue(c.Start);
    int changes = 0;
    bar->OnChange = [&](TPersistent*) { ++changes; };
    Press(bar, c.Key);
    EXPECT_NEAR(bar->Value(), c.Expected, 1e-4);
    EXPECT_EQ(changes, c.Expected != c.Start ? 1 : 0);
    Remove(bar);
  }
  // Keys it does not use are left for others.
  auto* bar = Add<TvxTrackBar>(200, 22);
  uint16_t key = 65;
  char16_t ch = u'a';
  bar->KeyDown(key, ch, {});
  EXPECT_EQ(key, 65);
  Remove(bar);
}

// A press beside the thumb puts it under the pointer; a press on it keeps the hold where it was taken. With
// Tracking every movement is reported, without it one report comes at the release, and none when the drag ends
// where it began.
TEST_F(TrackBarTest, Pointer_JumpsAndDrags_AndTrackingDecidesWhenTheChangeIsReported) {
  const struct {
    const char* Case;
    bool Tracking;
    std::vector<float> Path;  // press, moves..., release, in x
    float Expected;
    std::vector<float> Seen;
  } cases[] = {
      // 200 wide, a 16 wide thumb: 184 pixels for 0 .. 100; x = 8 + 1.84 v puts the thumb's centre at v.
      {"a press beside the thumb jumps, with tracking", true, {100, 100}, 50, {50}},
      {"a drag with tracking reports each step", true, {100, 146, 192.0f, 192.0f}, 100, {50, 75, 100}},
      {"a drag without tracking reports once", false, {100, 146, 192.0f, 192.0f}, 100, {100}},
      {"without tracking a drag back to the start reports nothing", false, {8, 100, 8, 8}, 0, {}},
      {"a press on the thumb off its centre does not move it", true, {12, 12}, 0, {}},
      {"the hold keeps its offset from the thumb's centre", true, {12, 58, 58}, 25, {25}},
      {"far past the end stops at Max", true, {300, 400}, 100, {100}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Case);
    auto* bar = Add<TvxTrackBar>(200, 22);
    bar->SetTracking(c.Tracking);
    std::vector<float> seen;
    bar->OnChange = [&](TPersistent*) { seen.push_back(bar->Value()); };
    bar->MouseDown(mbLeft, {ssLeft}, c.Path.front(), 11);
    EXPECT_EQ(Scene->Focused, bar);
    EXPECT_EQ(Scene->Captured, bar);
    for (size_t i = 1; i + 1 < c.Path.size(); ++i) bar->MouseMove({ssLeft}, c.Path[i], 11, 0, 0);
    bar->MouseUp(mbLeft, {}, c.Path.back(), 11);
    EXPECT_EQ(Scene->Captured, nullptr);
    EXPECT_NEAR(bar->Value(), c.Expected, 1e-3);
    ASSERT_EQ(seen.size(), c.Seen.size());
    for (size_t i = 0; i < seen.size(); ++i) EXPECT_NEAR(seen[i], c.Seen[i], 1e-3);
    Remove(bar);
  }
}

TEST_F(TrackBarTest, Pointer_SnapsToFrequency) {
  auto* bar = Add<TvxTrackBar>(200, 22);
  bar->SetFrequency(10);
  bar->MouseDown(mbLeft, {ssLeft}, 8 + 1.84f * 33, 11);
  EXPECT_EQ(bar->Value(), 30);
  bar->MouseMove({ssLeft}, 8 + 1.84f * 36, 11, 0, 0);
  EXPECT_EQ(bar->Value(), 40);
  bar->MouseUp(mbLeft, {}, 8 + 1.84f * 36, 11);
  Remove(bar);
}

// The thumb's centre and the fill's end are painted where the value puts them, in either orientation.
TEST_F(TrackBarTest, Paint_ThumbAndFillFollowTheValue) {
  const struct {
    TvxOrientation Orientation;
    float Value;
    int ThumbCentre;
  } cases[] = {{vgHorizontal, 0, 8}, {vgHorizontal, 50, 100}, {vgHorizontal, 100, 192}, {vgVertical, 25, 54}};
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(n);
    const bool h = c.Orientation == vgHorizontal;
    auto* bar = Add<TvxTrackBar>(h ? 200 : 22, h ? 22 : 200);
    bar->SetOrientation(c.Orientation);
    bar->SetValue(c.Value);
    Scene->Screen.Clear(0);
    Scene->PaintRoot(*bar, {0, 0, 220, 220});
    Scene->Screen.SaveToFile((testsupport::OutputDir("trackbar") / ("bar" + std::to_string(n++) + ".png")).string());
    auto at = [&](int along, int across = 11) { return h ? Scene->At(along, across) : Scene->At(across, along); };
    // The thumb is light grey; the fill is orange (much more red than blue); the empty track is dark.
    auto light = [](uint32_t px) { return ((px >> 16) & 255) > 0xC0 && (px & 255) > 0xC0; };
    auto orange = [](uint32_t px) { return ((px >> 16) & 255) > 0xC0 && (px & 255) < 0x80; };
    int first = -1, last = -1, fillEnd = -1;
    for (int i = 0; i < 200; ++i) {
      if (light(at(i))) {
        if (first < 0) first = i;
        last = i;
      }
      if (orange(at(i))) fillEnd = i;
    }
    EXPECT_NEAR((first + last + 1) / 2.0, c.ThumbCentre, 1.5);
    // Under the thumb the fill is hidden; before it, orange runs up to the thumb.
    if (c.Value > 0) {
      EXPECT_GE(fillEnd, first - 2);
      EXPECT_TRUE(orange(at(first - 3)));
      // A thin groove across the middle, not the whole bar.
      EXPECT_FALSE(orange(at(first - 3, 5)));
      EXPECT_FALSE(orange(at(first - 3, 17)));
    } else {
      EXPECT_EQ(fillEnd, -1);
    }
    // Past the thumb the track is dark.
    if (c.Value < 100) {
      EXPECT_LT((at(last + 4) >> 16) & 255, 0x60u);
    }
    Remove(bar);
  }
}

// Each class of the family finds its own entry by its name, the HUD classes the HUD entries.
TEST_F(TrackBarTest, ClassesFindTheirOwnEntries_AndAPlainTracksThumbDrags) {
  const struct {
    std::function<TvxControl*()> Make;
    const char* Entry;
  } cases[] = {
      {[&] { return Add<TvxTrackBar>(200, 22); }, "trackbarstyle"},
      {[&] { return Add<TvxHudTrackBar>(200, 22); }, "hudtrackbarstyle"},
      {[&] { return Add<TvxTrack>(200, 16); }, "trackstyle"},
      {[&] { return Add<TvxHudTrack>(200, 16); }, "hudtrackstyle"},
      {[&] { return Add<TvxScrollBar>(200, 16); }, "scrollbarstyle"},
      {[&] { return Add<TvxSmallScrollBar>(200, 16); }, "smallscrollbarstyle"},
      {[&] { return Add<TvxHudScrollBar>(200, 16); }, "hudscrollbarstyle"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Entry);
    TvxControl* control = c.Make();
    ASSERT_NE(control->StyleObject(), nullptr);
    EXPECT_EQ(control->StyleObject()->ResourceName(), c.Entry);
    if (auto* track = dynamic_cast<TvxTrack*>(control)) {
      track->SetViewportSize(50);
      auto* thumb = dynamic_cast<TvxThumb*>(track->ThumbPart());
      ASSERT_NE(thumb, nullptr);
      EXPECT_EQ(thumb->Track(), track);
      // The thumb lies in the style copy, in the track's first half; a drag by 50 pixels moves a quarter.
      const TvxPoint at = thumb->AbsoluteToLocal({50, 8});
      EXPECT_TRUE(thumb->PointInObject(50, 8));
      thumb->MouseDown(mbLeft, {ssLeft}, at.X, at.Y);
      thumb->MouseMove({ssLeft}, at.X + 50, at.Y, 0, 0);
      thumb->MouseUp(mbLeft, {}, at.X + 50, at.Y);
      EXPECT_FLOAT_EQ(track->Value(), 25);
      EXPECT_FLOAT_EQ(track->ThumbRect().Left, 50);
    }
    Remove(control);
  }
}

}  // namespace
