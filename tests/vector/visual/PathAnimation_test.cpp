// The path animation on a clock driven by hand: positions on the spline through the flattened path, laid out from
// the run's start point, the turn along the path, restarts, and the inert path switcher.
#include "visual/PathAnimation.h"

#include <gtest/gtest.h>

#include <cmath>

#include "foundation/CanvasQuartz.h"
#include "support/TestScene.h"

using testsupport::TTestScene;

namespace {

class PathAnimationTest : public ::testing::Test {
 protected:
  void SetUp() override {
    InstallQuartzCanvas();
    Scene = new TTestScene(nullptr);
    Scene->Canvas = Surface.Canvas();
    Root = new TvxVisualObject(nullptr);
    Scene->AddObject(Root);
    Moved = new TvxVisualObject(nullptr);
    Moved->SetParent(Root);
    Moved->Position().SetPoint({10, 20});
  }
  void TearDown() override {
    FreeAniThread();
    Scene->Free();
  }
  TvxPathAnimation* Make(TvxObject* AParent, const std::string& APathText) {
    auto* a = new TvxPathAnimation(nullptr);
    a->SetDuration(1);
    a->Path().SetData(APathText);
    a->SetParent(AParent);
    return a;
  }
  void Advance(float Seconds) { AniThread()->Advance(AniThread()->LastTime() + Seconds); }
  TvxPoint At() const { return Moved->Position().GetPoint(); }

  TvxBitmap Surface{8, 8};
  TTestScene* Scene = nullptr;
  TvxVisualObject* Root = nullptr;
  TvxVisualObject* Moved = nullptr;
};

TEST_F(PathAnimationTest, PositionsLieOnTheSplineThroughTheFlattenedPathFromTheStartPoint) {
  const char* path = "M 0 0 C 40 -30 80 60 120 0 L 120 50 Z";
  TvxPathAnimation* a = Make(Moved, path);
  a->Start();
  EXPECT_EQ(At(), (TvxPoint{10, 20})) << "the first run moves nothing before its first tick";
  // The polygon the run follows, made independently: close points become the point before them.
  TvxPathData p;
  p.SetData(path);
  TvxPolygon polygon;
  p.FlattenToPolygon(polygon, 0.25f);
  for (size_t i = 1; i < polygon.size(); ++i)
    if (polygon[i] == ClosePolygonPoint) polygon[i] = polygon[i - 1];
  ASSERT_EQ(a->Polygon(), polygon);
  ASSERT_GT(polygon.size(), 4u);
  const TvxSpline spline(polygon);
  for (int step = 1; step <= 10; ++step) {
    Advance(0.1f);
    float x = 0, y = 0;
    spline.Evaluate(a->NormalizedTime() * float(polygon.size() - 1), x, y);
    EXPECT_NEAR(At().X, x + 10, 1e-3) << step;
    EXPECT_NEAR(At().Y, y + 20, 1e-3) << step;
  }
  EXPECT_NEAR(At().X, polygon.back().X + 10, 1e-3);
  EXPECT_NEAR(At().Y, polygon.back().Y + 20, 1e-3);
}

TEST_F(PathAnimationTest, RotateTurnsTheDownwardAxisAlongTheStepAndKeepsItOnAxisSteps) {
  struct Case {
    const char* Path;
    bool Inverse;
    float Expected;  // degrees, after every step of the run
  };
  const Case cases[] = {
      {"M 0 0 L 100 0", false, 30},      // horizontal: no step changes Y
      {"M 0 0 L 0 100", false, 30},      // vertical: no step changes X
      {"M 0 0 L 100 100", false, -45},   // down and right
      {"M 0 0 L -100 100", false, 45},   // down and left
      {"M 0 0 L 100 100", true, 315},    // run backwards: up and left
      {"M 0 0 L -100 100", true, 45},    // run backwards: up and right
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Path + std::string(c.Inverse ? " inverse" : ""));
    Moved->SetRotateAngle(30);
    Moved->Position().SetPoint({10, 20});
    TvxPathAnimation* a = Make(Moved, c.Path);
    a->SetRotate(true);
    a->SetInverse(c.Inverse);
    a->Start();
    // The first tick jumps from the start point to the run's first place, whichever way the run goes.
    Advance(0.2f);
    for (int step = 1; step < 4; ++step) {
      Advance(0.2f);
      EXPECT_NEAR(Moved->RotateAngle(), c.Expected, 1e-2) << step;
    }
    a->Free();
  }
}

TEST_F(PathAnimationTest, ARestartFirstPutsTheObjectWhereThePreviousRunBegan) {
  TvxPathAnimation* a = Make(Moved, "M 5 5 L 105 5");
  a->Start();
  Advance(1);
  EXPECT_EQ(At(), (TvxPoint{115, 25}));
  a->Start();  // its first step still follows the previous run, from the previous start point
  EXPECT_EQ(At(), (TvxPoint{15, 25}));
  EXPECT_EQ(a->StartPoint(), (TvxPoint{15, 25}));
  Advance(1);
  EXPECT_EQ(At(), (TvxPoint{120, 30}));
}

TEST_F(PathAnimationTest, WithoutACanvasOrAVisualParentNothingMoves) {
  Scene->Canvas = nullptr;
  TvxPathAnimation* a = Make(Moved, "M 0 0 L 100 0");
  a->Start();
  Advance(0.5f);
  EXPECT_TRUE(a->Polygon().empty());
  EXPECT_EQ(At(), (TvxPoint{10, 20}));
}

// The animation may be handed to another parent while the one it moves is freed.
TEST_F(PathAnimationTest, AMovedObjectFreedMidRunIsLeftAlone) {
  auto* other = new TvxVisualObject(nullptr);
  other->SetParent(Root);
  TvxPathAnimation* a = Make(Moved, "M 0 0 L 100 0");
  a->SetLoop(true);
  a->Start();
  Advance(0.25f);
  a->SetParent(other);
  Moved->Free();
  Advance(0.25f);
  EXPECT_EQ(other->Position().GetPoint(), (TvxPoint{0, 0}));
  EXPECT_TRUE(a->Running());
}

TEST_F(PathAnimationTest, ThePathSwitcherEndsAtTheFirstTickAndChangesNothing) {
  auto* s = new TvxPathSwitcher(nullptr);
  s->SetParent(Moved);
  s->SetPropertyName("Position.X");
  s->SetPathTrue("M 0 0 L 1 1");
  EXPECT_FLOAT_EQ(s->Duration(), 0.001f);
  int finished = 0;
  s->OnFinish = [&](TPersistent*) { ++finished; };
  s->SetTrigger("IsMouseOver=false");
  s->StartTrigger(Moved, "IsMouseOver");
  EXPECT_TRUE(s->Running());
  Advance(0.033f);
  EXPECT_FALSE(s->Running());
  EXPECT_EQ(finished, 1);
  EXPECT_EQ(At(), (TvxPoint{10, 20}));
}

}  // namespace
