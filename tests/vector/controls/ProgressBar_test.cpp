// The progress bar in the built-in style on a host that paints: the indicator of its orientation sized by where
// Value lies between Min and Max, cut to the range; the values it refuses; the data a binding hands it.
#include "controls/ProgressBar.h"

#include <gtest/gtest.h>

#include <limits>

#include "BuiltInStyle.h"
#include "controls/TrackBar.h"

namespace {

// Quiet NaN, handed to the setters below to check that they refuse it. It fails every ordered
// comparison, so clamping a value between two ends cannot be relied on to stop it.
constexpr float NaN = std::numeric_limits<float>::quiet_NaN();

class ProgressBarTest : public testsupport::TPaintedStyleTest {
 public:
  // Applies the style at once instead of waiting for a first paint, because the indicator parts
  // exist only in the style copy and Part() finds nothing before that. Scene takes the bar, and
  // the tests do not free it.
  TvxProgressBar* Add(float W, float H) {
    auto* bar = new TvxProgressBar(nullptr);
    bar->SetBounds(0, 0, W, H);
    Scene->AddObject(bar);
    bar->ApplyResource();
    EXPECT_NE(bar->StyleObject(), nullptr);
    return bar;
  }
  static TvxVisualObject* Part(TvxProgressBar* ABar, const char* AName) {
    TvxObject* p = ABar->FindResource(AName);
    return p ? p->GetVisual() : nullptr;
  }
};

TEST_F(ProgressBarTest, TheIndicatorOfItsOrientationCoversThePartOfTheRangeValueReaches) {
  struct Case {
    float Min, Max, Value;
    TvxOrientation Orientation;
    float Shown;  // the indicator's length in a bar 200 long
  };
  // Shown is 200 * (Value - Min) / (Max - Min) with the fraction cut to 0 .. 1: in 50 .. 150 a
  // Value of 100 gives half, so 100, and 140 in 0 .. 100 gives the full 200. An empty range (10 ..
  // 10) or a reversed one (20 .. 10) shows nothing.
  const Case cases[] = {
      {0, 100, 0, vgHorizontal, 0},      {0, 100, 25, vgHorizontal, 50},   {0, 100, 100, vgHorizontal, 200},
      {50, 150, 100, vgHorizontal, 100}, {0, 100, 140, vgHorizontal, 200}, {0, 100, -3, vgHorizontal, 0},
      {10, 10, 10, vgHorizontal, 0},     {20, 10, 15, vgHorizontal, 0},    {0, 100, 75, vgVertical, 150},
      {-1, 1, 0, vgVertical, 100},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.Min << " .. " << c.Max << ": " << c.Value);
    const bool horizontal = c.Orientation == vgHorizontal;
    TvxProgressBar* bar = horizontal ? Add(200, 12) : Add(12, 200);
    bar->SetOrientation(c.Orientation);
    bar->SetMin(c.Min);
    bar->SetMax(c.Max);
    bar->SetValue(c.Value);
    // The range limits the drawn length, not the stored number: 140 in 0 .. 100 still reads back
    // as 140.
    EXPECT_EQ(bar->Value(), c.Value) << "kept as set";
    TvxVisualObject* shown = Part(bar, horizontal ? "hindicator" : "vindicator");
    TvxVisualObject* hidden = Part(bar, horizontal ? "vindicator" : "hindicator");
    ASSERT_NE(shown, nullptr);
    EXPECT_TRUE(shown->Visible());
    EXPECT_FALSE(hidden->Visible());
    EXPECT_FLOAT_EQ(horizontal ? shown->Width() : shown->Height(), c.Shown);
    // From the left, or up from the bottom.
    const TvxRect r = shown->GetAbsoluteRect();
    if (horizontal)
      EXPECT_EQ(r.Left, 0);
    else
      EXPECT_EQ(r.Bottom, 200);
  }
}

TEST_F(ProgressBarTest, ItsPixelsShowTheValue_AndFollowANewSize) {
  TvxProgressBar* bar = Add(200, 12);
  bar->SetValue(60);
  Scene->Screen.Clear(0);
  Scene->PaintRoot(*bar, MakeRect(0, 0, 240, 240));
  // Tests red, green and blue against loose bounds rather than one exact colour. The cleared
  // background, 0, fails it.
  auto orange = [](uint32_t P) { return ((P >> 16) & 255) > 0xC0 && ((P >> 8) & 255) > 0x70 && (P & 255) < 0x60; };
  // 60 of the default range 0 .. 100 fills 120 of the 200 pixels, so 100 and 115 lie inside the
  // indicator and 125 lies past its end.
  EXPECT_TRUE(orange(Scene->At(100, 6)));
  EXPECT_TRUE(orange(Scene->At(115, 6)));
  EXPECT_FALSE(orange(Scene->At(125, 6)));
  // No new value is set here: the resize alone must lay the indicator out again, at 60% of 100.
  bar->SetWidth(100);
  EXPECT_FLOAT_EQ(Part(bar, "hindicator")->Width(), 60);
}

TEST_F(ProgressBarTest, RefusesValuesThatAreNoFiniteNumber_AndShowsWhatABindingHandsIt) {
  TvxProgressBar* bar = Add(100, 12);
  bar->SetValue(30);
  for (float bad : {NaN, std::numeric_limits<float>::infinity()}) {
    bar->SetValue(bad);
    bar->SetMin(bad);
    bar->SetMax(bad);
  }
  EXPECT_EQ(bar->Value(), 30);
  EXPECT_EQ(bar->Min(), 0);
  EXPECT_EQ(bar->Max(), 100);
  // Data that cannot be read as a number leaves the last good value in place.
  bar->SetData(TVariant(u"not a number"));
  EXPECT_EQ(bar->Value(), 30);
  auto* track = new TvxTrackBar(nullptr);
  Scene->AddObject(track);
  track->SetValue(45);
  bar->SetBindingSource(track);
  EXPECT_EQ(bar->Value(), 45) << "joining shows the source's value";
  // From here the source pushes its changes: the bar is not touched, yet its value and its
  // indicator both follow.
  track->SetValue(70);
  EXPECT_EQ(bar->Value(), 70);
  EXPECT_FLOAT_EQ(Part(bar, "hindicator")->Width(), 70);
}

}  // namespace
