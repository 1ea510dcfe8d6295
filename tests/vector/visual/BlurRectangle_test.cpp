#include "visual/BlurRectangle.h"

#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <string>

#include "ShapeTestUtil.h"
#include "foundation/Canvas.h"

namespace {

using shapetest::TStage;

// Counts the pictures built into the buffer.
class TCountingBlurRectangle : public TvxBlurRectangle {
 public:
  using TvxBlurRectangle::TvxBlurRectangle;
  int Builds = 0;

 protected:
  void PaintBuffer(TvxCanvas& ACanvas, const TvxRect& ARect) override {
    ++Builds;
    TvxBlurRectangle::PaintBuffer(ACanvas, ARect);
  }
};

TEST(BlurRectangle, Buffer_IsRebuiltOnlyWhenTheRoundedSizeOrWhatItShowsChanges) {
  TStage stage(160, 60);
  auto* r = stage.Add<TCountingBlurRectangle>(0, 0, 100.4f, 40);
  stage.Paint(r);
  EXPECT_EQ(r->Builds, 1);
  ASSERT_NE(r->Buffer(), nullptr);
  EXPECT_EQ(r->Buffer()->Width(), 100);
  stage.Paint(r);
  EXPECT_EQ(r->Builds, 1) << "an unchanged picture is reused";

  const struct {
    const char* What;
    std::function<void()> Change;
    int Builds;  // expected after the next paint
  } steps[] = {
      {"100.2 rounds to the same width", [r] { r->SetWidth(100.2f); }, 1},
      {"100.6 rounds to 101", [r] { r->SetWidth(100.6f); }, 2},
      {"opacity is applied when drawn", [r] { r->SetOpacity(0.5f); }, 2},
      {"softness", [r] { r->SetSoftness(0.5f); }, 3},
      {"fill colour", [r] { r->Fill().SetColorValue(0xFF00FF00); }, 4},
      {"stroke colour", [r] { r->Stroke().SetColorValue(0xFFFF0000); }, 5},
      {"stroke thickness", [r] { r->SetStrokeThickness(3); }, 6},
      {"xRadius", [r] { r->SetxRadius(5); }, 7},
      {"yRadius", [r] { r->SetyRadius(5); }, 8},
      {"corners", [r] { r->SetCorners(TvxCorners{vgCornerTopLeft}); }, 9},
      {"corner type", [r] { r->SetCornerType(vgCornerBevel); }, 10},
      {"the same corner type again", [r] { r->SetCornerType(vgCornerBevel); }, 10},
  };
  for (const auto& s : steps) {
    s.Change();
    stage.Paint(r);
    EXPECT_EQ(r->Builds, s.Builds) << s.What;
  }
  EXPECT_EQ(r->Buffer()->Width(), 101);
}

TEST(BlurRectangle, StrokeChanges_ShowOnTheNextPaint) {
  TStage stage(60, 40);
  auto* r = stage.Add<TvxBlurRectangle>(0, 0, 60, 40);
  r->SetSoftness(0);
  r->Stroke().SetStyle(vgBrushSolid);
  r->Stroke().SetColorValue(0xFFFF0000);
  r->SetStrokeThickness(4);  // half of it lies inside the buffer
  stage.Paint(r);
  EXPECT_EQ(stage.At(30, 0), 0xFFFF0000u);
  EXPECT_EQ(stage.At(30, 20), 0xFFE0E0E0u);

  r->Stroke().SetColorValue(0xFF0000FF);
  stage.Clear();
  stage.Paint(r);
  EXPECT_EQ(stage.At(30, 0), 0xFF0000FFu);

  r->SetStrokeThickness(8);
  stage.Clear();
  stage.Paint(r);
  EXPECT_EQ(stage.At(30, 3), 0xFF0000FFu);
}

TEST(BlurRectangle, Opacity_IsAppliedOnceWhenDrawn_AndFollowsItsChanges) {
  TStage stage(40, 40);
  auto* r = stage.Add<TvxBlurRectangle>(0, 0, 40, 40);
  r->SetSoftness(0);
  r->Fill().SetColorValue(0xFFFFFFFF);
  r->SetOpacity(0.5f);
  stage.Paint(r);
  EXPECT_NEAR(static_cast<int>(stage.Alpha(20, 20)), 128, 1);
  r->SetOpacity(1);
  stage.Clear();
  stage.Paint(r);
  EXPECT_EQ(stage.At(20, 20), 0xFFFFFFFFu);
}

TEST(BlurRectangle, Softness_SetsTheBlurRadiusAndTheMarginKeptClear) {
  TStage stage(60, 40);
  auto* r = stage.Add<TvxBlurRectangle>(0, 0, 60, 40);
  r->Fill().SetColorValue(0xFFFFFFFF);
  r->SetSoftness(0);
  stage.Paint(r);
  for (auto [x, y] : {std::pair{0, 0}, {59, 39}, {30, 20}}) EXPECT_EQ(stage.At(x, y), 0xFFFFFFFFu) << x << "," << y;

  // 15 x 0.3 = 4.5, truncated to 4: the picture starts 4 in and is blurred over 4 pixels each way.
  r->SetSoftness(0.3f);
  stage.Clear();
  stage.Paint(r);
  EXPECT_EQ(stage.Alpha(0, 20), 255u / 25);
  EXPECT_GT(stage.Alpha(4, 20), stage.Alpha(2, 20));
  EXPECT_EQ(stage.Alpha(30, 20), 255u);
}

TEST(BlurRectangle, HostileSizesAndSoftness_PaintBoundedOrNothing) {
  const float inf = std::numeric_limits<float>::infinity();
  const struct {
    const char* What;
    float Width, Height, Softness;
    bool Draws, HasBuffer;
  } cases[] = {
      // A margin wider than half the shape leaves nothing to blur.
      {"huge softness", 40, 30, 1e30f, false, true},
      {"infinite softness", 40, 30, inf, false, true},
      {"softness a little over half the height", 40, 30, 1.2f, false, true},
      {"negative softness", 40, 30, -3, true, true},
      {"negative width", -40, 30, 0.3f, false, false},
      {"width rounding to zero", 0.4f, 30, 0.3f, false, false},
      // Only the part the target shows is made.
      {"huge width", 1e9f, 30, 0.3f, true, true},
      {"infinite height", 40, inf, 0.3f, false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.What);
    TStage stage(50, 40);
    auto* r = stage.Add<TvxBlurRectangle>(0, 0, c.Width, c.Height);
    r->Fill().SetColorValue(0xFFFFFFFF);
    r->SetSoftness(c.Softness);
    stage.Paint(r);
    bool any = false;
    for (int32_t y = 0; y < 40 && !any; ++y)
      for (int32_t x = 0; x < 50 && !any; ++x) any = stage.At(x, y) != 0;
    EXPECT_EQ(any, c.Draws);
    EXPECT_EQ(r->Buffer() != nullptr, c.HasBuffer);
    if (r->Buffer()) {
      EXPECT_LE(r->Buffer()->Width(), 50 + 2 * 5);
    }
    r->SetSoftness(std::numeric_limits<float>::quiet_NaN());
    EXPECT_EQ(r->Softness(), c.Softness) << "NaN changes nothing";
  }
}

// A blurred shape larger than its target is made only where the target shows it, and shows there the pixels of the
// whole shape blurred: compared with the same shape on a target holding all of it.
TEST(BlurRectangle, AShapeLargerThanItsTarget_IsMadeOnlyWhereShown_WithTheWholeShapesPixels) {
  struct TCase {
    const char* Where;
    float X, Y;
  } const Cases[] = {{"across the left and top edges", -370, -270},
                     {"across the right and bottom edges", 30, 20},
                     {"beyond every edge", -170, -130}};
  for (const TCase& c : Cases) {
    SCOPED_TRACE(c.Where);
    TStage small(60, 40), whole(400, 300);
    auto* r = small.Add<TvxBlurRoundRect>(c.X, c.Y, 400, 300);
    auto* w = whole.Add<TvxBlurRoundRect>(0, 0, 400, 300);
    for (TvxBlurRoundRect* s : {r, w}) {
      s->Fill().SetColorValue(0xFF40A0E0);
      s->SetSoftness(0.6f);
    }
    small.Paint(r);
    whole.Paint(w);
    ASSERT_NE(r->Buffer(), nullptr);
    EXPECT_LE(r->Buffer()->Width(), 60 + 2 * 10);
    EXPECT_LE(r->Buffer()->Height(), 40 + 2 * 10);
    int mismatches = 0;
    for (int32_t y = 0; y < 40; ++y)
      for (int32_t x = 0; x < 60; ++x) {
        const int32_t wx = x - int32_t(c.X), wy = y - int32_t(c.Y);
        const uint32_t expected = wx >= 0 && wx < 400 && wy >= 0 && wy < 300 ? whole.At(wx, wy) : 0;
        if (small.At(x, y) != expected) ++mismatches;
      }
    EXPECT_EQ(mismatches, 0);
  }
}

// Shown far smaller than its size, a huge shape is made at a lower resolution: still drawn, its buffer bounded.
TEST(BlurRectangle, AHugeShapeShownSmall_IsMadeAtALowerResolution) {
  TStage stage(100, 80);
  auto* r = stage.Add<TvxBlurRectangle>(0, 0, 1e6f, 8e5f);
  r->Scale().SetPoint({1e-4f, 1e-4f});
  r->Fill().SetColorValue(0xFFFFFFFF);
  r->SetSoftness(0);
  stage.Paint(r);
  ASSERT_NE(r->Buffer(), nullptr);
  EXPECT_LE(int64_t(r->Buffer()->Width()) * r->Buffer()->Height(), (int64_t(1) << 22) + 2 * 4096);  // whole pixels
  EXPECT_EQ(stage.At(50, 40), 0xFFFFFFFFu);
}

// A very wide blur is made at a lower resolution, so that a huge softness costs what a moderate one does, and its
// edge still ramps through half cover where the unblurred edge lies.
TEST(BlurRectangle, AVeryWideBlur_IsMadeSmall_AndStillRampsAcrossTheEdge) {
  TStage stage(160, 120);
  // Softness 100 blurs 1500 pixels each way: the stage shows 80 pixels either side of the picture's left edge.
  auto* r = stage.Add<TvxBlurRectangle>(-1420, -8000, 16000, 16000);
  r->Fill().SetColorValue(0xFFFFFFFF);
  r->SetSoftness(100);
  stage.Paint(r);
  ASSERT_NE(r->Buffer(), nullptr);
  EXPECT_LE(int64_t(r->Buffer()->Width()) * r->Buffer()->Height(), int64_t(1) << 16);
  // A triangular window 1500 pixels wide each way moves cover by 1/1501 a pixel: 0.5 +- 80/1501 over the stage.
  EXPECT_NEAR(int(stage.Alpha(80, 60)), 128, 8);
  EXPECT_NEAR(int(stage.Alpha(0, 60)), 114, 8);
  EXPECT_NEAR(int(stage.Alpha(159, 60)), 141, 8);
  for (int32_t x = 1; x < 160; ++x) EXPECT_GE(stage.Alpha(x, 60) + 1, stage.Alpha(x - 1, 60)) << x;
}

TEST(BlurRectangle, BlurRoundRect_UsesHalfTheInnerHeightAsRadiusWhateverItsProportions) {
  TStage stage(40, 100);
  auto* r = stage.Add<TvxBlurRoundRect>(0, 0, 40, 100);
  r->SetSoftness(0);
  r->Fill().SetColorValue(0xFFFFFFFF);
  stage.Paint(r);
  // Radius 50 is cut to 20 across and stays 50 down: a pixel a 20-radius corner would keep is cut away.
  EXPECT_EQ(stage.Alpha(2, 20), 0u);
  EXPECT_EQ(stage.Alpha(20, 50), 255u);
  EXPECT_EQ(stage.Alpha(2, 50), 255u);
}

TEST(BlurRectangle, NewBlurShapes_HaveNoStrokeAndSoftness03) {
  TStage stage(10, 10);
  auto* r = stage.Add<TvxBlurRectangle>(0, 0, 10, 10);
  auto* p = stage.Add<TvxBlurRoundRect>(0, 0, 10, 10);
  EXPECT_EQ(r->Stroke().Style(), vgBrushNone);
  EXPECT_EQ(p->Stroke().Style(), vgBrushNone);
  EXPECT_EQ(r->Stroke().DefStyle(), vgBrushSolid);
  EXPECT_FLOAT_EQ(r->Softness(), 0.3f);
  EXPECT_FLOAT_EQ(p->Softness(), 0.3f);
  EXPECT_TRUE(r->BufferStale());
}

}  // namespace
