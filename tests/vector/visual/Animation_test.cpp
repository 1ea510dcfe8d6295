// The animation base on a clock driven by hand: runs, delays, loops, reversal, instant runs, stops, triggers, the
// caret's slow tick, and handlers that start, stop or free animations (or the clock) inside a tick.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include <chrono>

#include "support/TestScene.h"
#include "ui/EventLoop.h"
#include "visual/Animation.h"
#include "visual/VisualObject.h"

using testsupport::TTestScene;

namespace {

// Records the progress applied on each ProcessAnimation.
class TProbeAnimation : public TvxAnimation {
 public:
  using TvxAnimation::TvxAnimation;
  std::vector<float> Applied;
  std::function<void(TProbeAnimation*)> OnProcess;
  void ProcessAnimation() override {
    Applied.push_back(NormalizedTime());
    if (OnProcess) OnProcess(this);
  }
};

// A parent with the published Booleans that triggers and visibility read.
class TFlagObject : public TvxObject {
  DECLARE_CLASS(TFlagObject, TvxObject)
  static void DescribeClass(TClassBuilder<TFlagObject>& c) {
    c.Property("IsMouseOver", &TFlagObject::IsMouseOver, &TFlagObject::SetIsMouseOver);
    c.Property("IsPressed", &TFlagObject::IsPressed, &TFlagObject::SetIsPressed);
    c.Property("Caption", &TFlagObject::Caption, &TFlagObject::SetCaption);
  }

 public:
  using TvxObject::TvxObject;
  bool IsMouseOver() const { return FOver; }
  void SetIsMouseOver(bool V) { FOver = V; }
  bool IsPressed() const { return FPressed; }
  void SetIsPressed(bool V) { FPressed = V; }
  std::string Caption() const { return "x"; }
  void SetCaption(const std::string&) {}

 private:
  bool FOver = false, FPressed = false;
};

}  // namespace

const TClassInfo& TFlagObject::StaticClassInfo() { return ClassInfoOf<TFlagObject>("TFlagObject"); }

namespace {

class AnimationTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Scene = new TTestScene(nullptr);
    Root = new TFlagObject(nullptr);
    Scene->AddObject(Root);
  }
  void TearDown() override {
    FreeAniThread();
    if (Root) Root->Free();
    Scene->Free();
  }
  TProbeAnimation* Make(float Duration) {
    auto* A = new TProbeAnimation(Root);
    A->SetDuration(Duration);
    A->SetParent(Root);
    return A;
  }
  // Ticks the clock Count times, Step seconds apart, from where it stands.
  void Tick(int Count, float Step = 0.033f) {
    for (int I = 0; I < Count && AniThread(); ++I) {
      Now += Step;
      AniThread()->Advance(Now);
    }
  }
  TTestScene* Scene = nullptr;
  TFlagObject* Root = nullptr;
  float Now = 0;
};

TEST_F(AnimationTest, ARunEndsOnItsSeventhTickWithTheEndValueAndFinishesOnce) {
  TProbeAnimation* A = Make(0.2f);
  int Finished = 0;
  A->OnFinish = [&](TPersistent*) { ++Finished; };
  A->Start();
  ASSERT_TRUE(A->Running());
  EXPECT_TRUE(A->Enabled());
  EXPECT_EQ(A->Applied, std::vector<float>{0.f});
  Tick(6);
  EXPECT_TRUE(A->Running());
  Tick(1);
  EXPECT_FALSE(A->Running());
  EXPECT_EQ(A->Applied.back(), 1.f);
  EXPECT_EQ(A->Applied.size(), 8u);
  EXPECT_EQ(Finished, 1);
  EXPECT_TRUE(A->Enabled()) << "the end of a run leaves Enabled set";
  EXPECT_FALSE(AniThread()->Contains(A));
  Tick(3);
  EXPECT_EQ(Finished, 1);
}

TEST_F(AnimationTest, InstantRunsApplyTheEndAtOnceAndStayInstant) {
  // A tiny duration, and any duration without a host.
  auto* Hostless = new TProbeAnimation(nullptr);
  Hostless->SetDuration(5);
  for (TProbeAnimation* A : {Make(0.0001f), Hostless}) {
    int Finished = 0;
    A->OnFinish = [&](TPersistent*) { ++Finished; };
    A->SetEnabled(true);
    EXPECT_EQ(A->Applied, std::vector<float>{1.f});
    EXPECT_FALSE(A->Running());
    EXPECT_FALSE(A->Enabled());
    EXPECT_EQ(Finished, 1);
    EXPECT_FLOAT_EQ(A->Duration(), 0.00001f);
    EXPECT_TRUE(!AniThread() || !AniThread()->Contains(A));
  }
  Hostless->Free();
}

TEST_F(AnimationTest, ADelayHoldsProgressAtZeroAndIsNotCarriedIntoTheRun) {
  TProbeAnimation* A = Make(1);
  A->SetDelay(0.1f);
  A->Start();
  Tick(3, 0.04f);  // 0.1 - 0.12: the third tick uses the delay up without advancing Time
  EXPECT_EQ(A->Time(), 0.f);
  EXPECT_EQ(A->NormalizedTime(), 0.f);
  Tick(1, 0.04f);
  EXPECT_FLOAT_EQ(A->Time(), 0.04f);
}

TEST_F(AnimationTest, LoopsRestartOrReverseAndNeverFinish) {
  TProbeAnimation* Restart = Make(0.1f);
  TProbeAnimation* Reverse = Make(0.1f);
  Restart->SetLoop(true);
  Reverse->SetLoop(true);
  Reverse->SetAutoReverse(true);
  int Finished = 0;
  Restart->OnFinish = Reverse->OnFinish = [&](TPersistent*) { ++Finished; };
  Restart->Start();
  Reverse->Start();
  std::vector<bool> Inverse;
  for (int I = 0; I < 12; ++I) {
    Tick(1, 0.05f);
    Inverse.push_back(Reverse->Inverse());
  }
  EXPECT_EQ(Finished, 0);
  EXPECT_TRUE(Restart->Running());
  EXPECT_TRUE(Reverse->Running());
  // Reaching the end jumps back to 0 and applies progress 0 on that tick.
  EXPECT_EQ(Restart->Applied[2], 0.f);
  EXPECT_EQ(Inverse, (std::vector<bool>{false, true, true, false, false, true, true, false, false, true, true, false}));
}

TEST_F(AnimationTest, StopAppliesTheEndButStopAtCurrentKeepsTheValue) {
  TProbeAnimation* A = Make(1);
  A->SetInverse(true);
  A->Start();
  Tick(2);
  int Finished = 0;
  A->OnFinish = [&](TPersistent*) { ++Finished; };
  A->Stop();
  EXPECT_EQ(A->Applied.back(), 0.f) << "an inverse run ends at progress 0";
  EXPECT_FALSE(A->Enabled());
  EXPECT_EQ(Finished, 1);
  A->Stop();
  EXPECT_EQ(Finished, 1) << "stopping an idle animation does nothing";

  TProbeAnimation* B = Make(1);
  B->Start();
  Tick(2);
  const std::size_t Before = B->Applied.size();
  B->StopAtCurrent();
  EXPECT_EQ(B->Applied.size(), Before);
  EXPECT_FALSE(B->Running());
}

TEST_F(AnimationTest, StartingARunningAnimationListsItOnce) {
  TProbeAnimation* A = Make(1);
  A->Start();
  A->Start();
  EXPECT_EQ(AniThread()->Animations().size(), 1u);
  Tick(1, 0.1f);
  EXPECT_FLOAT_EQ(A->Time(), 0.1f) << "advanced once per tick";
  A->Free();
  EXPECT_TRUE(AniThread()->Animations().empty());
}

TEST_F(AnimationTest, TriggersNeedEveryNamedBooleanToHold) {
  struct Case {
    const char* Trigger;
    const char* Offered;
    bool Over, Pressed, Starts;
  };
  const Case Cases[] = {
      {"IsMouseOver=true;IsPressed=false", "IsMouseOver", true, false, true},
      {"IsMouseOver=true;IsPressed=false", "IsPressed", true, true, false},
      {"IsMouseOver=true;IsPressed=false", "IsFocused", true, false, false},  // not a name the trigger mentions
      {"IsmouseOver=false", "ismouseover", false, false, true},
      {" IsMouseOver = TRUE ", "IsMouseOver", true, false, true},
      {"IsMouseOver=yes", "IsMouseOver", true, false, false},
      {"Caption=true", "Caption", true, false, false},       // no Boolean property: never starts
      {"Missing=true;IsPressed=true", "IsPressed", false, true, true},  // unknown names are skipped
  };
  for (const Case& C : Cases) {
    TProbeAnimation* A = Make(1);
    A->SetTrigger(C.Trigger);
    Root->SetIsMouseOver(C.Over);
    Root->SetIsPressed(C.Pressed);
    A->StartTrigger(Root, C.Offered);
    EXPECT_EQ(A->Running(), C.Starts) << C.Trigger << " / " << C.Offered;
    A->Free();
  }
}

TEST_F(AnimationTest, TheCaretMovesOnEveryThirdTick) {
  TProbeAnimation* Caret = Make(10);
  Caret->SetBindingName("Caret");
  Caret->Start();
  Tick(9, 0.1f);
  EXPECT_FLOAT_EQ(Caret->Time(), 0.3f);
}

TEST_F(AnimationTest, HandlersMayStopOrFreeOtherAnimationsAndTheClockDuringATick) {
  // Listed first to last: A, B, C. Walking last to first, C's handler frees B and A goes on untouched.
  TProbeAnimation* A = Make(1);
  TProbeAnimation* B = Make(1);
  TProbeAnimation* C = Make(1);
  A->Start();
  B->Start();
  C->Start();
  C->OnProcess = [&](TProbeAnimation*) {
    if (B) FreeAndNil(B);
  };
  Tick(1);
  EXPECT_EQ(A->Applied.size(), 2u);
  EXPECT_EQ(AniThread()->Animations().size(), 2u);
  // A finish handler that frees its own animation and one that frees the clock.
  A->OnFinish = [&](TPersistent*) { A->Free(); };
  A->Stop();
  C->OnProcess = [&](TProbeAnimation*) { FreeAniThread(); };
  Tick(1);
  EXPECT_EQ(AniThread(), nullptr);
}

TEST_F(AnimationTest, HidingTheVisualParentStopsTheRunWithItsEndValueAtTheNextTick) {
  auto* Visual = new TvxVisualObject(Root);
  Visual->SetParent(Root);
  auto* A = new TProbeAnimation(Visual);
  A->SetParent(Visual);
  A->SetDuration(1);
  int Finished = 0;
  A->OnFinish = [&](TPersistent*) { ++Finished; };
  A->Start();
  Tick(1);
  EXPECT_TRUE(A->Running());
  Visual->SetVisible(false);
  Tick(1);
  EXPECT_FALSE(A->Running());
  EXPECT_EQ(A->Applied.back(), 1.f);
  EXPECT_EQ(Finished, 1);
  // A hidden parent's animation does not start at all.
  A->Start();
  EXPECT_FALSE(A->Running());
}

TEST_F(AnimationTest, AStoredEnabledAnimationStartsWhenLoaded) {
  TProbeAnimation* A = Make(1);
  A->SetComponentState(csLoading, true);
  A->SetEnabled(true);
  EXPECT_FALSE(A->Running());
  A->Loaded();
  EXPECT_TRUE(A->Running());
}

TEST_F(AnimationTest, NaNDurationsAndDelaysChangeNothing) {
  TProbeAnimation* A = Make(1);
  A->SetDelay(0.5f);
  A->SetDuration(std::nanf(""));
  A->SetDelay(std::nanf(""));
  EXPECT_EQ(A->Duration(), 1.f);
  EXPECT_EQ(A->Delay(), 0.5f);
}

TEST_F(AnimationTest, AWaitingAnimationStartedInsideAClockTickFinishes) {
  // The wait runs the main loop from inside the clock's own tick: the clock's timer must still fire there.
  SetProcessMessagesProc([] { plat::ui::IterateMainLoop(true); });
  double WaitedFor = -1;
  auto* Waited = new TFlagObject(nullptr);
  Scene->AddObject(Waited);
  Waited->SetIsMouseOver(true);
  auto* Fade = new TProbeAnimation(Waited);
  Fade->SetParent(Waited);
  Fade->SetDuration(0.15f);
  Fade->SetTrigger("IsMouseOver=true");
  bool Kicked = false, Returned = false;
  TProbeAnimation* Kicker = Make(10);
  Kicker->OnProcess = [&](TProbeAnimation* Self) {
    if (Self->Time() == 0 || Kicked) return;  // not at Start: inside a tick, once
    Kicked = true;
    const auto Started = std::chrono::steady_clock::now();
    Waited->StartTriggerAnimationWait(Waited, "IsMouseOver");
    WaitedFor = std::chrono::duration<double>(std::chrono::steady_clock::now() - Started).count();
    Returned = true;
  };
  Kicker->Start();
  const auto End = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (!Returned && std::chrono::steady_clock::now() < End) plat::ui::IterateMainLoop(false);
  SetProcessMessagesProc(nullptr);
  EXPECT_TRUE(Returned);
  EXPECT_FALSE(Fade->Running());
  EXPECT_EQ(Fade->Applied.back(), 1.f) << "the waited run reached its end";
  EXPECT_GE(WaitedFor, 0.1) << "the wait lasted the run";
  // Only a stuck clock goes past this, however busy the machine.
  EXPECT_LT(WaitedFor, 20.0);
  Waited->Free();
}

}  // namespace
