// The one-call float animations of vector objects, with the engine's float animation, on the animation clock and
// the real event loop.
#include <gtest/gtest.h>

#include <chrono>
#include <ctime>

#include "model/Object.h"
#include "support/TestScene.h"
#include "ui/EventLoop.h"
#include "visual/Animation.h"
#include "visual/PropertyAnimation.h"
#include "visual/VisualObject.h"

using testsupport::TTestScene;

namespace {

using Clock = std::chrono::steady_clock;

double SecondsSince(Clock::time_point Start) { return std::chrono::duration<double>(Clock::now() - Start).count(); }

class AnimateFloatVector : public ::testing::Test {
 protected:
  void SetUp() override {
    TvxObject::SetFloatAnimationClass(&TvxFloatAnimation::StaticClassInfo());
    SetProcessMessagesProc([] { plat::ui::IterateMainLoop(true); });
    Scene = new TTestScene(nullptr);
    Object = new TvxVisualObject(nullptr);
    Object->SetBounds(0, 0, 100, 50);
    Scene->AddObject(Object);
  }
  void TearDown() override {
    if (Object) Object->Free();
    Scene->Free();
    FreeAniThread();
    SetProcessMessagesProc(nullptr);
    TvxObject::SetFloatAnimationClass(nullptr);
  }
  // Runs the event loop until Done or five seconds have passed.
  static bool LoopUntil(const std::function<bool()>& Done) {
    const auto End = Clock::now() + std::chrono::seconds(5);
    while (!Done() && Clock::now() < End) plat::ui::IterateMainLoop(false);
    return Done();
  }

  TTestScene* Scene = nullptr;
  TvxVisualObject* Object = nullptr;
};

TEST_F(AnimateFloatVector, RunsOnTheClockFromTheCurrentValue_AndFreesItselfAtTheEnd) {
  Object->Position().SetX(10);
  Object->AnimateFloat("Position.X", 50, 0.2f);
  ASSERT_EQ(Object->GetChildrenCount(), 1);
  auto* A = dynamic_cast<TvxFloatAnimation*>(Object->GetChild(0));
  ASSERT_NE(A, nullptr);
  EXPECT_TRUE(A->Running());
  EXPECT_FALSE(A->Stored()) << "a passing animation is never written with the object";
  EXPECT_FLOAT_EQ(Object->Position().X(), 10) << "it starts from the current value";
  // A second run of the same property does not stop the first.
  Object->AnimateFloat("Position.X", 50, 0.3f, vgAnimationOut, vgInterpolationQuadratic);
  EXPECT_EQ(Object->GetChildrenCount(), 2);
  EXPECT_TRUE(A->Running());
  EXPECT_TRUE(LoopUntil([&] { return Object->GetChildrenCount() == 0; }));
  EXPECT_FLOAT_EQ(Object->Position().X(), 50);
}

TEST_F(AnimateFloatVector, AnInstantRunOrOneThatCannotStart_LeavesNoAnimationBehind) {
  Object->AnimateFloat("Opacity", 0.5f, 0);
  EXPECT_FLOAT_EQ(Object->Opacity(), 0.5f);
  EXPECT_EQ(Object->GetChildrenCount(), 0);
  // An animation of a hidden object does not start.
  Object->SetVisible(false);
  Object->AnimateFloat("Opacity", 1, 0.2f);
  EXPECT_EQ(Object->GetChildrenCount(), 0);
  EXPECT_FLOAT_EQ(Object->Opacity(), 0.5f);
}

TEST_F(AnimateFloatVector, WaitingRunsTheEventLoopUntilTheEnd_WithoutSpinning) {
  const auto Start = Clock::now();
  const std::clock_t Cpu0 = std::clock();
  Object->AnimateFloatWait("Position.Y", 4, 0.3f);
  const double Wall = SecondsSince(Start), Cpu = double(std::clock() - Cpu0) / CLOCKS_PER_SEC;
  EXPECT_FLOAT_EQ(Object->Position().Y(), 4);
  EXPECT_EQ(Object->GetChildrenCount(), 0);
  EXPECT_GE(Wall, 0.25);
  EXPECT_LT(Cpu, Wall / 2) << "cpu " << Cpu << " s over " << Wall << " s";
}

TvxVisualObject* GDoomed = nullptr;
bool FreeDoomed(unsigned) {
  if (GDoomed) GDoomed->Free();
  GDoomed = nullptr;
  return false;
}

TEST_F(AnimateFloatVector, WaitingEndsWhenItsObjectIsFreedMeanwhile) {
  GDoomed = Object;
  Object = nullptr;
  plat::ui::InstallTimer(60, FreeDoomed);
  const auto Start = Clock::now();
  GDoomed->AnimateFloatWait("Position.X", 1, 60);
  EXPECT_EQ(GDoomed, nullptr);
  // Far short of the run's minute, however busy the machine: the wait ended with its object, not with the run.
  EXPECT_LT(SecondsSince(Start), 30);
  ASSERT_NE(AniThread(), nullptr);
  EXPECT_TRUE(AniThread()->Animations().empty());
}

bool RequestQuit(unsigned) {
  plat::ui::RequestQuit();
  return false;
}

TEST_F(AnimateFloatVector, WaitingEndsWhenTheApplicationQuits_OrHasNoEventLoop) {
  plat::ui::InstallTimer(60, RequestQuit);
  auto Start = Clock::now();
  // A run of a minute: where it stopped shows the wait ended long before the run would have, however busy the
  // machine.
  Object->AnimateFloatWait("Position.X", 1, 60);
  EXPECT_LT(Object->Position().X(), 0.5f);
  EXPECT_LT(SecondsSince(Start), 30);
  EXPECT_EQ(Object->GetChildrenCount(), 0) << "the wait frees its animation";
  plat::ui::RunMainLoop();  // takes the quit request back
  // Without a loop nothing could end the run: a wait that loses the loop returns.
  SetProcessMessagesProc([] {
    plat::ui::IterateMainLoop(true);
    SetProcessMessagesProc(nullptr);
  });
  Object->Position().SetX(0);
  Start = Clock::now();
  Object->AnimateFloatWait("Position.X", 1, 60);
  EXPECT_LT(Object->Position().X(), 0.5f);
  EXPECT_LT(SecondsSince(Start), 30);
  EXPECT_EQ(Object->GetChildrenCount(), 0);
}

}  // namespace
