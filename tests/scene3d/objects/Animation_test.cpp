/*
 * Checks the timing of TdxAnimation by feeding the animation clock made-up readings instead of
 * waiting for real time. A test makes a recording animation under Host, starts it, passes readings
 * through Tick, and compares the values recorded and the number of OnFinish calls. The clock is
 * shared by the process, so the fixture frees it around each test. Within a test its time carries
 * on, so each reading continues from the one before, even for an animation started later.
 */
#include "objects/Animation.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "support/TestScene3D.h"
#include "classlib/classlib.h"
#include "objects/Registry.h"
#include "objects/VisualObject.h"

namespace {

using testsupport::TOwned;
using testsupport::TTestScene3D;

// Records each value it would apply.
class TSampledAnimation : public TdxAnimation {
  DECLARE_CLASS(TSampledAnimation, TdxAnimation)

 public:
  explicit TSampledAnimation(TComponent* AOwner) : TdxAnimation(AOwner) {}
  void ProcessAnimation() override { Values.push_back(NormalizedTime()); }
  // NAN equals nothing, so a comparison fails when no value was ever applied.
  float Last() const { return Values.empty() ? NAN : Values.back(); }
  std::vector<float> Values;
};
const TClassInfo& TSampledAnimation::StaticClassInfo() { return ClassInfoOf<TSampledAnimation>("TSampledAnimation"); }

// An object whose hover state a test sets, as pointer input does.
class THoverObject : public TdxVisualObject {
  DECLARE_CLASS(THoverObject, TdxVisualObject)

 public:
  explicit THoverObject(TComponent* AOwner) : TdxVisualObject(AOwner) {}
  void Hover(bool Value) {
    // The state is set before the trigger is offered, because a trigger is decided by the
    // property's value at that moment.
    SetIsMouseOver(Value);
    StartTriggerAnimation(this, "IsMouseOver");
  }
};
const TClassInfo& THoverObject::StaticClassInfo() { return ClassInfoOf<THoverObject>("THoverObject"); }

// Holds a scene with one hoverable object, the default parent of the animations. Finished counts
// the OnFinish calls of all animations from Make, so a test with several of them reads a sum.
class Animation3D : public ::testing::Test {
 protected:
  void SetUp() override {
    FreeAnimationClock();
    Scene.reset(new TTestScene3D(nullptr));
    Host.reset(new THoverObject(nullptr));
    Scene->AddObject(Host.get());
  }
  void TearDown() override {
    // Host leaves before the scene it was added to.
    Host.reset();
    Scene.reset();
    FreeAnimationClock();
  }
  // The animation gets no owner, only a parent, and is returned idle. A test that needs its own
  // OnFinish replaces the counting one.
  TSampledAnimation* Make(float ADuration, TdxObject* AParent = nullptr) {
    auto* a = new TSampledAnimation(nullptr);
    a->SetDuration(ADuration);
    a->SetParent(AParent ? AParent : Host.get());
    a->OnFinish = [this](TPersistent*) { ++Finished; };
    return a;
  }
  // The first reading only sets the clock's time.
  void Tick(float Now) { AnimationClock()->DoSyncTimer(Now); }

  TOwned<TTestScene3D> Scene;
  TOwned<THoverObject> Host;
  int Finished = 0;
};

TEST_F(Animation3D, ANewAnimationIsIdleAndStreamsItsTimingUnlessEmpty) {
  TOwned<TSampledAnimation> a(new TSampledAnimation(nullptr));
  EXPECT_FLOAT_EQ(a->Duration(), 0.2f);
  EXPECT_EQ(a->Delay(), 0);
  EXPECT_FALSE(a->Enabled());
  EXPECT_FALSE(a->Running());
  TMemoryStream bin, text;
  WriteComponentBinary(bin, *a);
  // The stream stands at its end after writing, so it is rewound before it is read.
  bin.SetPosition(0);
  ObjectBinaryToText(bin, text);
  // Without a default a false flag is written, a zero number and an empty text are not.
  for (const char* p : {"Duration =", "Inverse = False", "Loop = False"})
    EXPECT_NE(text.AsString().find(p), std::string::npos) << p << "\n" << text.AsString();
  for (const char* p : {"Enabled", "Delay", "Trigger"})
    EXPECT_EQ(text.AsString().find(p), std::string::npos) << p << "\n" << text.AsString();
}

TEST_F(Animation3D, AnInstantRunAppliesItsEndAndFinishesBeforeStartReturns) {
  // Durations of 0.0005 on either side of zero count as instant. The single value applied is the
  // end of the run: 1, or 0 when inverse.
  const struct {
    float Duration;
    bool Inverse;
    float Value;
  } cases[] = {{0, false, 1}, {0, true, 0}, {0.0005f, false, 1}, {-0.0005f, false, 1}};
  for (const auto& c : cases) {
    Finished = 0;
    TSampledAnimation* a = Make(c.Duration);
    a->SetInverse(c.Inverse);
    a->Start();
    EXPECT_EQ(a->Values, std::vector<float>{c.Value}) << c.Duration << " inverse " << c.Inverse;
    EXPECT_EQ(Finished, 1);
    EXPECT_FALSE(a->Enabled());
    EXPECT_FALSE(a->Running());
    // The tiny durations read back as 0 after the run, not as they were set.
    EXPECT_EQ(a->Duration(), 0);
    // An instant run is over before it needs the clock, so none is created.
    EXPECT_EQ(AnimationClock(), nullptr);
  }
}

TEST_F(Animation3D, ClockTicksAdvanceTheEasedValueUntilTheRunEnds) {
  TSampledAnimation* a = Make(1);
  a->Start();
  // Start applies the start value itself, without waiting for a tick.
  EXPECT_EQ(a->Values, std::vector<float>{0});
  ASSERT_NE(AnimationClock(), nullptr);
  EXPECT_EQ(AnimationClock()->Interval(), 25);
  // After the first reading the run advances by the differences: 0.25, then 0.5 in all. The last
  // step of 1.25 would reach 1.75 and is cut to 1.
  Tick(10);
  Tick(10.25f);
  Tick(10.5f);
  Tick(10.5f);  // no time passed: nothing
  Tick(11.75f);
  EXPECT_EQ(a->Values, (std::vector<float>{0, 0.25f, 0.5f, 1}));
  EXPECT_EQ(Finished, 1);
  EXPECT_FALSE(a->Running());
  EXPECT_FALSE(AnimationClock()->Contains(a));

  TSampledAnimation* eased = Make(1);
  eased->SetInterpolation(vgInterpolationQuadratic);
  eased->SetAnimationType(vgAnimationOut);
  eased->Start();
  // The clock still stands at 11.75 from the run above, so this one reading already moves the new
  // run by 0.5.
  Tick(12.25f);
  EXPECT_FLOAT_EQ(eased->Last(), 1 - 0.5f * 0.5f);  // ease-out: 1 - (1 - t)^2 at t = 0.5
}

TEST_F(Animation3D, ADelayHoldsTheStartValue) {
  TSampledAnimation* a = Make(1);
  a->SetDelay(1);
  a->Start();
  // The readings 1, 1.5 and 2 use up the one second of delay and apply nothing beyond the value
  // from Start. The run's own time begins at 2, so 2.25 gives 0.25.
  Tick(1);
  Tick(1.5f);
  Tick(2);
  EXPECT_EQ(a->Values, std::vector<float>{0});
  Tick(2.25f);
  Tick(2.5f);
  EXPECT_EQ(a->Values, (std::vector<float>{0, 0.25f, 0.5f}));
}

TEST_F(Animation3D, LoopsJumpBackOrSwingAndNeverFinish) {
  TSampledAnimation* jump = Make(1);
  jump->SetLoop(true);
  TSampledAnimation* swing = Make(1);
  swing->SetLoop(true);
  swing->SetAutoReverse(true);
  jump->Start();
  swing->Start();
  Tick(1);
  std::vector<bool> inverse;
  // Steps of 0.5, 0.75, 0.5 and 0.75. The second step passes the end: the jumping loop goes to 0
  // and drops the extra 0.25, while the swinging one stops at 1 and turns inverse. The third step
  // brings both to 0.5, and the fourth takes both to 0, where the swing turns forward again.
  for (float t : {1.5f, 2.25f, 2.75f, 3.5f}) {
    Tick(t);
    inverse.push_back(swing->Inverse());
  }
  EXPECT_EQ(jump->Values, (std::vector<float>{0, 0.5f, 0, 0.5f, 0}));
  EXPECT_EQ(swing->Values, (std::vector<float>{0, 0.5f, 1, 0.5f, 0}));
  EXPECT_EQ(inverse, (std::vector<bool>{false, true, true, false}));
  EXPECT_EQ(Finished, 0);
  // A loop has no end of its own, so it takes Stop to raise OnFinish.
  swing->Stop();
  EXPECT_FALSE(swing->Inverse());
  EXPECT_EQ(Finished, 1);
}

TEST_F(Animation3D, RestartingARunningAnimationKeepsItsSpeed) {
  TSampledAnimation* a = Make(1);
  a->Start();
  Tick(1);
  Tick(1.25f);
  // The second Start begins again at 0 without listing the animation twice. Listed twice, it would
  // advance by 0.25 two times at the next tick and show 0.5.
  a->Start();
  EXPECT_EQ(AnimationClock()->AniList().size(), 1u);
  Tick(1.5f);
  EXPECT_FLOAT_EQ(a->Last(), 0.25f);
}

TEST_F(Animation3D, ARunWithoutASceneLeavesTheClockSilently) {
  // The parent belongs to no scene, so the run is dropped by the clock and OnFinish is not called.
  TOwned<TdxVisualObject> loose(new TdxVisualObject(nullptr));
  TSampledAnimation* a = Make(0.5f, loose.get());
  a->Start();
  Tick(1);
  Tick(2);
  EXPECT_FALSE(a->Running());
  EXPECT_EQ(Finished, 0);
  EXPECT_TRUE(AnimationClock()->AniList().empty());

  // In a real-time scene the animation does not join the clock and depends on its parent's
  // ProcessTick.
  Scene->IsRealTime = true;
  TSampledAnimation* realTime = Make(0.5f);
  realTime->Start();
  EXPECT_FALSE(AnimationClock()->Contains(realTime));
  Host->ProcessTick(3, 1);  // the scene ticks its objects itself
  EXPECT_FALSE(realTime->Running());
  EXPECT_EQ(Finished, 0);
}

TEST_F(Animation3D, AHiddenParentStartsNothingAndStopsARunAtTheNextTick) {
  TSampledAnimation* a = Make(1);
  // Starting under a hidden parent applies no value and leaves Enabled false.
  Host->SetVisible(false);
  a->Start();
  EXPECT_TRUE(a->Values.empty());
  EXPECT_FALSE(a->Enabled());
  Host->SetVisible(true);
  a->Start();
  Tick(1);
  Host->SetVisible(false);
  // A quarter of the run has passed, but the recorded value is 1 and not 0.25: hiding the parent
  // stops the run, a stop jumps to the end, and it counts as a finish.
  Tick(1.25f);
  EXPECT_EQ(a->Values, (std::vector<float>{0, 1}));
  EXPECT_EQ(Finished, 1);
}

TEST_F(Animation3D, AnimationsFreedFromOnFinishDuringATickAreNotTouchedAgain) {
  TSampledAnimation* other = Make(5);
  TSampledAnimation* self = Make(0.5f);
  TSampledAnimation* survivor = Make(5);
  // The weak references turn false once their animations are freed, so the test can ask about them
  // without touching the raw pointers.
  TWeak<TdxAnimation> otherRef(other), selfRef(self);
  // Listed other, self, survivor: the walk meets survivor, then self, whose end frees itself and other.
  self->OnFinish = [self, other](TPersistent*) {
    // The closure is held by self's own OnFinish, so self is freed last, after the captured
    // pointer to other has been used.
    other->Free();
    self->Free();
  };
  other->Start();
  self->Start();
  survivor->Start();
  Tick(1);
  // One second passes. That is beyond the 0.5 of self, whose finish handler runs inside the walk,
  // and a fifth of survivor's 5, hence 0.2.
  Tick(2);
  EXPECT_FALSE(selfRef);
  EXPECT_FALSE(otherRef);
  EXPECT_EQ(Host->GetChildrenCount(), 1);
  EXPECT_FLOAT_EQ(survivor->Last(), 0.2f);
  EXPECT_EQ(AnimationClock()->AniList(), std::vector<TdxAnimation*>{survivor});
}

TEST_F(Animation3D, TriggersStartOnlyWhenEveryNamedBooleanHolds) {
  // Names and values match without regard to case, and the offered name must appear in the
  // trigger. A name the object lacks is passed over if another condition holds, but cannot start
  // the animation alone. "yes" does not count as true.
  const struct {
    const char* Trigger;
    const char* Offered;
    bool MouseOver;
    bool Starts;
  } cases[] = {
      {"IsMouseOver=true;IsFocused=false", "IsMouseOver", true, true},
      {"ISMOUSEOVER=TRUE;ISFOCUSED=FALSE", "IsMouseOver", true, true},
      {"IsMouseOver=true;IsFocused=false", "IsDragOver", true, false},
      {"IsMouseOver=true;IsFocused=false", "IsMouseOver", false, false},
      {"IsMouseOver=yes", "IsMouseOver", true, false},
      {"NoSuchThing=true;IsMouseOver=true", "IsMouseOver", true, true},
      {"NoSuchThing=true", "NoSuchThing", true, false},
  };
  for (const auto& c : cases) {
    TSampledAnimation* a = Make(1);
    a->SetTrigger(c.Trigger);
    Host->Hover(c.MouseOver);
    // Hover offers the trigger too and may have started the run already. Stopping it makes the
    // result below depend on the explicit StartTrigger alone.
    a->Stop();
    a->StartTrigger(Host.get(), c.Offered);
    EXPECT_EQ(a->Running(), c.Starts) << c.Trigger << " offered " << c.Offered;
    // Freed so that the Hover of the next case does not start it as well.
    a->Free();
  }
}

TEST_F(Animation3D, HoverStartsItsTriggerAnimationAndLeavingStopsIt) {
  TSampledAnimation* glow = Make(1);
  glow->SetTrigger("IsMouseOver=true");
  TSampledAnimation* fade = Make(1);
  fade->SetTrigger("IsMouseOver=false");
  // Both animations name IsMouseOver, so both are offered the change, and the value each asks for
  // decides which one runs.
  Host->Hover(true);
  EXPECT_TRUE(glow->Running());
  EXPECT_FALSE(fade->Running());
  Tick(1);
  Tick(1.5f);
  EXPECT_FLOAT_EQ(glow->Last(), 0.5f);
  Host->Hover(false);
  EXPECT_FALSE(glow->Running());
  EXPECT_FLOAT_EQ(glow->Last(), 1);  // a stop jumps to the end
  EXPECT_TRUE(fade->Running());
}

TEST_F(Animation3D, ElasticAndBackCurvesLeaveTheUnitRange) {
  for (TvxInterpolationType kind : {vgInterpolationElastic, vgInterpolationBack}) {
    TSampledAnimation* a = Make(1);
    a->SetInterpolation(kind);
    a->SetAnimationType(vgAnimationInOut);
    a->Start();
    // The clock left by the previous curve stands near 2, and a reading of 1.05 would go
    // backwards. A new clock takes 1.05 as its starting time, and the second Start puts the
    // animation on it.
    FreeAnimationClock();
    a->Start();
    for (float t = 1.05f; t < 2; t += 0.05f) Tick(t);
    // The bounds begin at the ends of the unit range, so they move only if a value falls outside
    // it.
    float lo = 0, hi = 1;
    for (float v : a->Values) {
      lo = std::min(lo, v);
      hi = std::max(hi, v);
    }
    EXPECT_LT(lo, 0) << kind;
    EXPECT_GT(hi, 1) << kind;
    a->Free();
  }
}

TEST_F(Animation3D, AnAnimationStreamedEnabledStartsWhenLoaded) {
  // The reader creates the child from the class name in the text, so the classes must be
  // registered first.
  RegisterClasses({&TSampledAnimation::StaticClassInfo(), &THoverObject::StaticClassInfo()});
  const std::string text =
      "object H: THoverObject\n  object A: TSampledAnimation\n    Duration = 2\n    Delay = 0\n"
      "    Enabled = True\n    Inverse = False\n    Loop = False\n    Trigger = ''\n  end\nend\n";
  TMemoryStream in(std::vector<uint8_t>(text.begin(), text.end())), bin;
  ObjectTextToBinary(in, bin);
  bin.SetPosition(0);
  TOwned<THoverObject> h(new THoverObject(nullptr));
  ReadComponentBinary(bin, *h);
  auto* a = dynamic_cast<TSampledAnimation*>(h->GetChild(0));
  ASSERT_NE(a, nullptr);
  EXPECT_TRUE(a->Running());
  EXPECT_TRUE(a->Enabled());
  // The start value is there before any tick, which shows that loading went through Start and did
  // not merely set the flag.
  EXPECT_EQ(a->Values, std::vector<float>{0});
}

}  // namespace
