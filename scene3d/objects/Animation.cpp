/*
 * Advances timed animations and applies their values, driven by one shared timer that is made when
 * a timed animation outside a real-time scene starts and none exists yet. A timer step turns the
 * tick count into elapsed seconds and passes time and delta to the running animations on the list.
 * Each moves its own time between 0 and the duration and calls ProcessAnimation, while
 * NormalizedTime maps that time through the interpolation. The clock holds plain pointers, so an
 * animation must leave the list before it is gone. Handlers may free the animation or the clock,
 * hence the weak references checked after such calls.
 */
#include "objects/Animation.h"

#include <algorithm>
#include <cmath>

#include "objects/VisualObject.h"
#include "values/Text3D.h"

const TClassInfo& TdxAniThread::StaticClassInfo() { return ClassInfoOf<TdxAniThread>("TdxAniThread"); }
const TClassInfo& TdxAnimation::StaticClassInfo() { return ClassInfoOf<TdxAnimation>("TdxAnimation"); }

namespace {
TdxAniThread* TheClock = nullptr;
}  // namespace

TdxAniThread* AnimationClock() { return TheClock; }

void FreeAnimationClock() {
  TdxAniThread* clock = TheClock;
  // Cleared before Free, so an animation leaving the clock meanwhile finds none, and a later Start
  // makes a new one.
  TheClock = nullptr;
  if (clock) clock->Free();
}

TdxAniThread::TdxAniThread(TComponent* AOwner) : TvxTimer(AOwner) {
  // Process-relative: single-precision seconds of a long-running count would coarsen to quarter seconds.
  FStartTime = double(TickCount()) / 1000.0;
  SetInterval(25);
  SetOnTimer(this, &TdxAniThread::OneStep);
}

void TdxAniThread::Add(TdxAnimation* AAnimation) {
  if (!Contains(AAnimation)) FAniList.push_back(AAnimation);
}

void TdxAniThread::Remove(TdxAnimation* AAnimation) { std::erase(FAniList, AAnimation); }

bool TdxAniThread::Contains(const TdxAnimation* AAnimation) const {
  return std::find(FAniList.begin(), FAniList.end(), AAnimation) != FAniList.end();
}

void TdxAniThread::OneStep(TPersistent*) { DoSyncTimer(float(double(TickCount()) / 1000.0 - FStartTime)); }

void TdxAniThread::DoSyncTimer(float Now) {
  // The first step only sets the base: starting at Now = 3.0, the delta would otherwise be 3
  // seconds.
  if (FTime == 0) FTime = Now;
  if (!(FTime < Now)) return;
  FDeltaTime = Now - FTime;
  FTime = Now;
  const float time = FTime, delta = FDeltaTime;
  // Handlers may stop, start and free animations (and this clock) during the walk. The index is checked against
  // the list at each step and a stamp marks the visited, so an entry that shifts down is neither skipped nor
  // advanced twice, without a copy of the list per tick.
  const unsigned stamp = ++FStamp;
  const TWeak<TdxAniThread> self(this);
  size_t i = FAniList.size();
  while (i > 0) {
    --i;
    if (!self) return;
    // Several entries went at once, so the walk resumes from the new end. If C in A, B, C removes
    // itself and A, index 1 is past the end; i restarts at 1 and B, now at 0, still gets its tick.
    if (i >= FAniList.size()) {
      i = FAniList.size();
      continue;
    }
    TdxAnimation* a = FAniList[i];
    if (a->FTickStamp == stamp) continue;
    a->FTickStamp = stamp;
    if (a->Running()) a->ProcessTick(time, delta);
  }
}

void TdxAnimation::DescribeClass(TClassBuilder<TdxAnimation>& c) {
  c.Property("AnimationType", &TdxAnimation::AnimationType, &TdxAnimation::SetAnimationType).Default(vgAnimationIn);
  c.Property("AutoReverse", &TdxAnimation::AutoReverse, &TdxAnimation::SetAutoReverse).Default(false);
  c.Property("Duration", &TdxAnimation::Duration, &TdxAnimation::SetDuration).NoDefault();
  c.Property("Delay", &TdxAnimation::Delay, &TdxAnimation::SetDelay).NoDefault();
  c.Property("Enabled", &TdxAnimation::Enabled, &TdxAnimation::SetEnabled).Default(false);
  c.Property("Interpolation", &TdxAnimation::Interpolation, &TdxAnimation::SetInterpolation)
      .Default(vgInterpolationLinear);
  c.Property("Inverse", &TdxAnimation::Inverse, &TdxAnimation::SetInverse).NoDefault();
  c.Property("Loop", &TdxAnimation::Loop, &TdxAnimation::SetLoop).NoDefault();
  c.Property("Trigger", &TdxAnimation::Trigger, &TdxAnimation::SetTrigger).NoDefault();
  c.Event("OnFinish", &TdxAnimation::OnFinish);
}

TdxAnimation::TdxAnimation(TComponent* AOwner) : TdxObject(AOwner) {}

void TdxAnimation::Teardown() {
  LeaveClock();
  inherited::Teardown();
}

void TdxAnimation::LeaveClock() {
  if (TheClock) TheClock->Remove(this);
}

void TdxAnimation::Loaded() {
  inherited::Loaded();
  if (FEnabled) Start();
}

void TdxAnimation::SetEnabled(bool Value) {
  if (FEnabled == Value) return;
  FEnabled = Value;
  // While loading only the flag is stored; Loaded starts the run.
  if (IsLoading()) return;
  if (Value)
    Start();
  else
    Stop();
}

bool TdxAnimation::ParentHidden() {
  TdxVisualObject* p = Parent() ? Parent()->AsVisual() : nullptr;
  return p && !p->Visible();
}

bool TdxAnimation::InRealTimeScene() {
  IdxHost* s = Scene();
  return s && s->RealTime();
}

float TdxAnimation::NormalizedTime() const {
  if (FDuration <= 0) return 0;
  return float(Interpolate(FInterpolation, FTime, 0, 1, FDuration, FAnimationType));
}

void TdxAnimation::ProcessTick(float time, float deltaTime) {
  const TWeak<TdxAnimation> self(this);
  inherited::ProcessTick(time, deltaTime);
  if (!self) return;
  if (ParentHidden()) {
    Stop();  // its OnFinish may free this animation
    if (!self) return;
  }
  if (!FRunning) return;
  // The tick that uses up the delay moves nothing, and its overshoot is dropped: a delay of 0.04
  // with ticks of 0.025 goes to 0.015, then -0.01, and time moves on the third tick.
  if (FDelayTime > 0) {
    FDelayTime -= deltaTime;
    return;
  }
  FTime += FInverse ? -deltaTime : deltaTime;
  if (FTime >= FDuration) {
    FTime = FDuration;
    if (FLoop) {
      // The direction is kept in FInverse itself, so an auto-reversing loop changes the Inverse
      // property as it runs.
      if (FAutoReverse)
        FInverse = true;
      else
        FTime = 0;
    } else {
      FRunning = false;
    }
  } else if (FTime <= 0) {
    FTime = 0;
    if (FLoop) {
      if (FAutoReverse)
        FInverse = false;
      else
        FTime = FDuration;
    } else {
      FRunning = false;
    }
  }
  ProcessAnimation();
  // Still running here means a loop, a run short of its end, or one restarted by ProcessAnimation;
  // all keep their clock entry.
  if (!self || FRunning) return;
  // A finished run always leaves the clock, so one that fires nothing is not kept listed and leaked.
  LeaveClock();
  IdxHost* s = Scene();
  if (s && !s->RealTime()) OnFinish(this);
}

void TdxAnimation::Start() {
  if (ParentHidden()) return;
  if (std::fabs(FDuration) < 0.001f) {
    // An instant run: the end value (the start value when inverse) at once, without the clock.
    FDelayTime = 0;
    FTime = FInverse ? 0 : 1;
    // A duration of 1 makes FTime a fraction of the run; with 0, NormalizedTime would answer 0
    // even for the end value.
    FDuration = 1;
    FRunning = true;
    const TWeak<TdxAnimation> self(this);
    ProcessAnimation();
    if (!self) return;
    FRunning = false;
    FTime = 0;
    FDuration = 0;
    FEnabled = false;
    OnFinish(this);
    return;
  }
  FDelayTime = FDelay;
  FRunning = true;
  // The start value is applied at once, even when a delay follows.
  FTime = FInverse ? FDuration : 0;
  const TWeak<TdxAnimation> self(this);
  ProcessAnimation();
  if (!self) return;
  if (!InRealTimeScene()) {
    if (!TheClock) TheClock = new TdxAniThread();
    TheClock->Add(this);  // a restart keeps its one entry: it must not advance twice per tick
  }
  // Set directly, since SetEnabled would call Start again.
  FEnabled = true;
}

void TdxAnimation::Stop() {
  if (!FRunning) return;
  LeaveClock();
  // Stopping jumps to the final value instead of freezing: a forward run of 2 seconds stopped at
  // 0.5 ends at 2.
  FTime = FInverse ? 0 : FDuration;
  const TWeak<TdxAnimation> self(this);
  ProcessAnimation();
  if (!self) return;
  FRunning = false;
  FEnabled = false;
  OnFinish(this);
}

void TdxAnimation::StartTrigger(TPersistent* AInstance, const std::string& ATriggerName) {
  if (FTrigger.empty() || !AInstance) return;
  if (LowerCase(FTrigger).find(LowerCase(ATriggerName)) == std::string::npos) return;
  std::string rest = FTrigger;
  bool counted = false;
  while (!rest.empty()) {
    std::string item = GetToken3D(rest, ";", "");
    const std::string name = GetToken3D(item, "=", "");
    bool value = false;
    if (!GetBooleanProperty(*AInstance, name, value)) continue;
    counted = true;
    const bool holds = (SameText(item, "true") && value) || (SameText(item, "false") && !value);
    // All conditions must hold: "A=true;B=false" starts only with A true and B false. Names that
    // are no boolean property of the instance are passed over, but at least one must count.
    if (!holds) return;
  }
  if (counted) Start();
}
