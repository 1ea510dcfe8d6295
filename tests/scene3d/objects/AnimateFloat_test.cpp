// The one-call float animations of scene objects, over a float animation installed as the animation module does.
#include <gtest/gtest.h>

#include <chrono>
#include <ctime>
#include <string>

#include "support/TestScene3D.h"
#include "classlib/classlib.h"
#include "objects/Animation.h"
#include "objects/VisualObject.h"
#include "ui/EventLoop.h"

namespace {

using testsupport::TOwned;
using testsupport::TTestScene3D;

// Moves one named property of its parent from a start value to StopValue as the run's normalized
// time goes from 0 to 1. The target is found by name through the class library, so the same class
// drives "Position.Y" and "Opacity" alike. Without StartFromCurrent the start value stays 0.
class TTestFloatAnimation : public TdxAnimation, public IdxPropertyAnimation {
  DECLARE_CLASS(TTestFloatAnimation, TdxAnimation)
  static void DescribeClass(TClassBuilder<TTestFloatAnimation>& c) {
    c.Property("PropertyName", &TTestFloatAnimation::PropertyName, &TTestFloatAnimation::SetPropertyName);
    c.Property("StartFromCurrent", &TTestFloatAnimation::StartFromCurrent, &TTestFloatAnimation::SetStartFromCurrent);
    c.Property("StopValue", &TTestFloatAnimation::StopValue, &TTestFloatAnimation::SetStopValue);
  }

 public:
  explicit TTestFloatAnimation(TComponent* AOwner) : TdxAnimation(AOwner) {}
  const std::string& PropertyName() const override { return FPropertyName; }
  void SetPropertyName(const std::string& V) { FPropertyName = V; }
  bool StartFromCurrent() const { return FStartFromCurrent; }
  void SetStartFromCurrent(bool V) { FStartFromCurrent = V; }
  float StopValue() const { return FStopValue; }
  void SetStopValue(float V) { FStopValue = V; }

  void Start() override {
    // The start value is read before the inherited Start, because that call may already apply a
    // value: an instant run goes to its end inside it. Read later, the first value applied would
    // be worked out from a stale start.
    if (FStartFromCurrent && Parent()) FStartValue = float(GetPropValue(*Parent(), FPropertyName).AsFloat());
    inherited::Start();
  }
  void ProcessAnimation() override {
    // A straight line between the two values: from 10 to 20, a normalized time of 0.5 writes 15.
    // Without a parent there is nothing to write to.
    if (Parent())
      SetPropValue(*Parent(), FPropertyName, TVariant(FStartValue + (FStopValue - FStartValue) * NormalizedTime()));
  }

 private:
  std::string FPropertyName;
  bool FStartFromCurrent = false;
  float FStopValue = 0;
  float FStartValue = 0;
};
const TClassInfo& TTestFloatAnimation::StaticClassInfo() {
  return ClassInfoOf<TTestFloatAnimation>("TTestFloatAnimation");
}

class AnimateFloat3D : public ::testing::Test {
 protected:
  void SetUp() override {
    // The clock is shared by the whole process. Freeing it here and in TearDown keeps one test's
    // time and list of running animations out of the next.
    FreeAnimationClock();
    SetFloatAnimationClass(&TTestFloatAnimation::StaticClassInfo());
    Scene.reset(new TTestScene3D(nullptr));
    Object = new TdxVisualObject(nullptr);
    Scene->AddObject(Object);
  }
  void TearDown() override {
    // Object is null when a test has handed it over to be freed elsewhere. It goes before the
    // scene it was added to.
    if (Object) Object->Free();
    Scene.reset();
    SetFloatAnimationClass(nullptr);
    FreeAnimationClock();
  }
  TdxAnimation* Child(int I) { return dynamic_cast<TdxAnimation*>(Object->GetChild(I)); }

  TOwned<TTestScene3D> Scene;
  TdxVisualObject* Object = nullptr;
};

TEST_F(AnimateFloat3D, ASecondAnimationOfAPropertyReplacesTheFirstAndEachFreesItself) {
  Object->AnimateFloat("Position.Y", 10, 1);
  // Stopping the first run jumps it to 10, so the second one starts from 10 and not from 0.
  Object->AnimateFloat("Position.Y", 20, 1);
  ASSERT_EQ(Object->GetChildrenCount(), 1);
  EXPECT_FLOAT_EQ(Object->Position().Y(), 10);  // the first was stopped at its end
  // The first reading only sets the clock's time. The next is half a second later, halfway through
  // the run: 10 + (20 - 10) * 0.5 = 15. The reading at 3 lies past the end and gives 20.
  AnimationClock()->DoSyncTimer(1);
  AnimationClock()->DoSyncTimer(1.5f);
  EXPECT_FLOAT_EQ(Object->Position().Y(), 15);
  AnimationClock()->DoSyncTimer(3);
  EXPECT_FLOAT_EQ(Object->Position().Y(), 20);
  EXPECT_EQ(Object->GetChildrenCount(), 0);
  EXPECT_TRUE(AnimationClock()->AniList().empty());

  // With a duration of 0 the run ends inside the call, so the value is set and the child gone
  // without a tick.
  Object->AnimateFloat("Opacity", 0.5f, 0);
  EXPECT_FLOAT_EQ(Object->Opacity(), 0.5f);
  EXPECT_EQ(Object->GetChildrenCount(), 0);
}

TEST_F(AnimateFloat3D, StoppingAPropertyReachesEveryMatchingSibling) {
  for (int i = 0; i < 3; ++i) {
    auto* a = new TTestFloatAnimation(nullptr);
    // The two matches side by side: stopping the first frees it, and the second slides into its place.
    a->SetPropertyName(i == 2 ? "Opacity" : "position.x");
    a->SetDuration(1);
    a->SetParent(Object);
    // Each animation frees itself when it finishes, so the list of children shrinks while
    // StopPropertyAnimation is still walking it.
    a->OnFinish = [a](TPersistent*) { a->Free(); };
    a->Start();
  }
  // The animations were named "position.x", so the match must ignore case.
  Object->StopPropertyAnimation("Position.X");
  ASSERT_EQ(Object->GetChildrenCount(), 1);
  EXPECT_EQ(static_cast<TTestFloatAnimation*>(Child(0))->PropertyName(), "Opacity");
  EXPECT_TRUE(Child(0)->Running());
}

TEST_F(AnimateFloat3D, WaitingRunsTheEventLoopUntilTheEndWithoutSpinning) {
  const auto wall0 = std::chrono::steady_clock::now();
  // std::clock counts processor time, not elapsed time. A wait that polled in a tight loop would
  // use about as much of it as wall time, while one that sleeps between events uses little.
  const std::clock_t cpu0 = std::clock();
  Object->AnimateFloatWait("Position.Z", 4, 0.3f);
  const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - wall0).count();
  const double cpu = double(std::clock() - cpu0) / CLOCKS_PER_SEC;
  EXPECT_FLOAT_EQ(Object->Position().Z(), 4);
  EXPECT_EQ(Object->GetChildrenCount(), 0);
  EXPECT_GE(wall, 0.25);
  EXPECT_LT(cpu, wall / 2) << "cpu " << cpu << " s over " << wall << " s";
}

TdxVisualObject* GDoomed = nullptr;
bool FreeDoomed(unsigned) {
  // Clearing GDoomed makes a further call harmless and shows the test that the timer did fire.
  if (GDoomed) GDoomed->Free();
  GDoomed = nullptr;
  return false;
}

TEST_F(AnimateFloat3D, WaitingEndsWhenItsObjectIsFreedMeanwhile) {
  GDoomed = Object;
  // TearDown must not free the object again after the timer has done so.
  Object = nullptr;
  // The timer has to be installed before the wait, which does not return until the run or its
  // object is gone.
  plat::ui::InstallTimer(60, FreeDoomed);
  const auto wall0 = std::chrono::steady_clock::now();
  GDoomed->AnimateFloatWait("Position.X", 1, 60);
  EXPECT_EQ(GDoomed, nullptr);
  // Far short of the run's minute, however busy the machine: the wait ended with its object, not with the run.
  EXPECT_LT(std::chrono::duration<double>(std::chrono::steady_clock::now() - wall0).count(), 30);
  EXPECT_TRUE(AnimationClock()->AniList().empty());
}

}  // namespace
