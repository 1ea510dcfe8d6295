// The angle button in the program's built-in style: a drag turns it to the pointer's direction from its centre,
// snapped to Frequency; the keys step it; its tick turns with the value and its track text shows the value while
// it is dragged; OnChange tells each real change once.
#include "controls/AngleButton.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "BuiltInStyle.h"
#include "visual/Text.h"

namespace {

constexpr uint16_t Home = 36, Left = 37, Up = 38, Right = 39, Down = 40;
constexpr uint32_t Orange = 0xFFF69E2D;

class AngleButtonTest : public testsupport::TPaintedStyleTest {
 protected:
  TvxAngleButton* Add(float ASize = 60) {
    auto* b = AddRoot<TvxAngleButton>(0, 0, ASize, ASize);
    b->OnChange = [this, b](TPersistent*) { Told.push_back(b->Value()); };
    return b;
  }
  static void Press(TvxAngleButton* B, uint16_t AKey) {
    uint16_t key = AKey;
    char16_t ch = 0;
    B->KeyDown(key, ch, {});
    EXPECT_EQ(key, 0) << "the key was taken";
  }
  static TvxText* TrackText(TvxAngleButton* B) { return dynamic_cast<TvxText*>(B->FindResource("tracktext")); }
  // The centre of the orange thumb dot, as painted.
  TvxPoint ThumbCentre(TvxAngleButton* B) {
    Scene->Screen.Clear(0xFF000000);
    Scene->PaintRoot(*B, {0, 0, 240, 240});
    double x = 0, y = 0, n = 0;
    for (int py = 0; py < 240; ++py)
      for (int px = 0; px < 240; ++px)
        if (Scene->At(px, py) == Orange) {
          x += px + 0.5;
          y += py + 0.5;
          ++n;
        }
    return n ? TvxPoint{float(x / n), float(y / n)} : TvxPoint{-1, -1};
  }

  std::vector<float> Told;
};

TEST_F(AngleButtonTest, ADragTurnsItToThePointersDirection_SnappedToFrequency_TheTextShowingItMeanwhile) {
  TvxAngleButton* b = Add();
  ASSERT_NE(TrackText(b), nullptr);
  const struct {
    float Frequency, X, Y, Value;
  } drags[] = {
      {0, 55, 30, 0},   {0, 30, 5, 90},   {0, 5, 30, 180}, {0, 30, 55, 270}, {0, 50, 10, 45},
      {15, 50, 12, 45}, {30, 52, 20, 30}, {90, 40, 56, 270}, {0, 55, 31, 357.70937f},
  };
  for (const auto& d : drags) {
    SCOPED_TRACE(testing::Message() << d.X << "," << d.Y << " every " << d.Frequency);
    b->SetFrequency(d.Frequency);
    b->MouseDown(mbLeft, {ssLeft}, 30, 20);
    EXPECT_TRUE(TrackText(b)->Visible()) << "the value shows while the knob is held";
    b->MouseMove({ssLeft}, d.X, d.Y, 0, 0);
    EXPECT_NEAR(b->Value(), d.Value, 1e-3);
    EXPECT_EQ(TrackText(b)->Text(), Utf8ToUtf16(std::to_string(int(std::lround(d.Value)) % 360) + "\u00B0"));
    b->MouseUp(mbLeft, {}, d.X, d.Y);
    EXPECT_FALSE(TrackText(b)->Visible());
    EXPECT_NEAR(b->Value(), d.Value, 1e-3);
  }
  // The press at (30, 20) points up: each drag turned the knob there first, unless it pointed there already.
  EXPECT_EQ(Told, (std::vector<float>{90, 0, 90, 180, 90, 270, 90, 45, 90, 45, 90, 30, 90, 270, 90, 357.70937f}));
  // A point at the very centre points nowhere.
  Told.clear();
  b->MouseDown(mbLeft, {ssLeft}, 30, 30);
  b->MouseMove({ssLeft}, 30.2f, 29.9f, 0, 0);
  b->MouseUp(mbLeft, {}, 30, 30);
  EXPECT_TRUE(Told.empty());
  FreeRoot(b);
}

TEST_F(AngleButtonTest, KeysAndCode_KeepTheValueInACircle_AndTellEachRealChangeOnce) {
  TvxAngleButton* b = Add();
  const struct {
    const char* Step;
    void (*Do)(TvxAngleButton*);
    float Value;
    size_t Told;
  } steps[] = {
      {"Right", [](TvxAngleButton* x) { Press(x, Right); }, 1, 1},
      {"Up", [](TvxAngleButton* x) { Press(x, Up); }, 2, 2},
      {"Down, Left, Left: past 0", [](TvxAngleButton* x) { Press(x, Down), Press(x, Left), Press(x, Left); }, 359, 5},
      {"Home", [](TvxAngleButton* x) { Press(x, Home); }, 0, 6},
      {"Home again", [](TvxAngleButton* x) { Press(x, Home); }, 0, 6},
      {"a step of 30", [](TvxAngleButton* x) { x->SetFrequency(30), Press(x, Left); }, 330, 7},
      {"more than a turn", [](TvxAngleButton* x) { x->SetValue(450); }, 90, 8},
      {"below 0", [](TvxAngleButton* x) { x->SetValue(-90); }, 270, 9},
      {"a whole turn", [](TvxAngleButton* x) { x->SetValue(360); }, 0, 10},
      {"the same", [](TvxAngleButton* x) { x->SetValue(720); }, 0, 10},
      {"not a number", [](TvxAngleButton* x) { x->SetValue(std::numeric_limits<float>::quiet_NaN()); }, 0, 10},
      {"bound data", [](TvxAngleButton* x) { x->SetData(TVariant(12.5)); }, 12.5f, 11},
      {"data that is no number", [](TvxAngleButton* x) { x->SetData(TVariant("north")); }, 12.5f, 11},
  };
  for (const auto& s : steps) {
    SCOPED_TRACE(s.Step);
    s.Do(b);
    EXPECT_NEAR(b->Value(), s.Value, 1e-4);
    EXPECT_EQ(Told.size(), s.Told);
  }
  FreeRoot(b);
}

// The style's thumb dot sits right of the centre at 0, at 7/15 of the radius on a knob of any size, and goes round
// counter-clockwise.
TEST_F(AngleButtonTest, TheThumbDotShowsTheValue) {
  TvxAngleButton* b = Add(30);
  for (float size : {30.0f, 80.0f})
    for (float value : {0.0f, 90.0f, 180.0f, 225.0f}) {
      SCOPED_TRACE(testing::Message() << value << " on " << size);
      b->SetBounds(0, 0, size, size);
      b->SetValue(value);
      const TvxPoint c = ThumbCentre(b);
      ASSERT_GE(c.X, 0) << "no thumb dot painted";
      const float a = float(value * M_PI / 180), r = size / 2 * 7 / 15;
      EXPECT_NEAR(c.X, size / 2 + r * std::cos(a), 1);
      EXPECT_NEAR(c.Y, size / 2 - r * std::sin(a), 1);
    }
  FreeRoot(b);
}

}  // namespace
