/*
 * Runs animations from one shared clock, TheClock. Start applies the first value and lists the
 * animation with the clock, creating the clock if needed; every timer tick then goes through
 * DoSyncTimer and Advance to ProcessTick, which moves FTime and calls ProcessAnimation. A run ends
 * by itself in ProcessTick, early through Finish, or at once in Start. Handlers may free the
 * animation, so OnFinish comes last and weak references follow the calls before it.
 */
#include "visual/Animation.h"

#include <algorithm>
#include <cmath>

#include "model/Routines.h"

const TClassInfo& TvxAniThread::StaticClassInfo() { return ClassInfoOf<TvxAniThread>("TvxAniThread"); }
const TClassInfo& TvxAnimation::StaticClassInfo() { return ClassInfoOf<TvxAnimation>("TvxAnimation"); }

namespace {
TvxAniThread* TheClock = nullptr;
}

TvxAniThread* AniThread() { return TheClock; }

void FreeAniThread() {
  TvxAniThread* Clock = TheClock;
  // Cleared before the clock is freed, so code running during the free finds no clock rather than
  // a dying one.
  TheClock = nullptr;
  if (Clock) Clock->Free();
}

TvxAniThread::TvxAniThread() : TvxTimer(nullptr) {
  // Kept as double: after 30 days of uptime a float count of seconds moves in steps of 0.25, too
  // coarse for 33 ms ticks.
  FStartTime = double(TickCount()) / 1000.0;
  SetInterval(33);
  SetOnTimer(this, &TvxAniThread::DoSyncTimer);
}

void TvxAniThread::Add(TvxAnimation* AAnimation) {
  // A second entry would advance the animation twice per tick.
  if (!Contains(AAnimation)) FAnimations.push_back(AAnimation);
}

void TvxAniThread::Remove(TvxAnimation* AAnimation) {
  FAnimations.erase(std::remove(FAnimations.begin(), FAnimations.end(), AAnimation), FAnimations.end());
}

bool TvxAniThread::Contains(const TvxAnimation* AAnimation) const {
  return std::find(FAnimations.begin(), FAnimations.end(), AAnimation) != FAnimations.end();
}

void TvxAniThread::DoSyncTimer(TPersistent*) {
  // A monotonic reading: a wall clock that is set back would freeze every animation.
  Advance(float(double(TickCount()) / 1000.0 - FStartTime));
}

void TvxAniThread::Advance(float T) {
  // Written this way round so that NaN is refused along with equal and earlier readings.
  if (!(T > FLastTime)) return;
  FDeltaTime = T - FLastTime;
  FLastTime = T;
  // Local copies keep the reading steady for the remaining entries if a handler advances the clock
  // again.
  const float Now = FLastTime, Delta = FDeltaTime;
  // Last to first, over a snapshot held weakly: handlers may start, stop or free animations (and this clock), so
  // each entry is checked to be alive and still listed before it is advanced.
  std::vector<TWeak<TvxAnimation>> Snapshot(FAnimations.begin(), FAnimations.end());
  const TWeak<TvxAniThread> Self(this);
  for (auto It = Snapshot.rbegin(); It != Snapshot.rend(); ++It) {
    if (!Self) return;
    TvxAnimation* A = It->Get();
    if (!A || !Contains(A) || !A->Running()) continue;
    if (SameText(A->BindingName(), "caret")) {
      // The caret blinks at a third of its nominal speed: it moves on every third tick.
      A->SetTag(A->Tag() + 1);
      // Only this tick's Delta is passed on, not the sum of three, so the caret gains about 33 ms
      // in every 99.
      if (A->Tag() % 3 != 0) continue;
    }
    A->ProcessTick(Now, Delta);
  }
}

void TvxAnimation::DescribeClass(TClassBuilder<TvxAnimation>& c) {
  c.Property("AnimationType", &TvxAnimation::AnimationType, &TvxAnimation::SetAnimationType).Default(vgAnimationIn);
  c.Property("AutoReverse", &TvxAnimation::AutoReverse, &TvxAnimation::SetAutoReverse).Default(false);
  c.Property("Enabled", &TvxAnimation::Enabled, &TvxAnimation::SetEnabled).Default(false);
  c.Property("Delay", &TvxAnimation::Delay, &TvxAnimation::SetDelay).NoDefault();
  c.Property("Duration", &TvxAnimation::Duration, &TvxAnimation::SetDuration).NoDefault();
  c.Property("Interpolation", &TvxAnimation::Interpolation, &TvxAnimation::SetInterpolation)
      .Default(vgInterpolationLinear);
  c.Property("Inverse", &TvxAnimation::Inverse, &TvxAnimation::SetInverse).Default(false);
  c.Property("HideOnFinish", &TvxAnimation::HideOnFinish, &TvxAnimation::SetHideOnFinish).NoDefault();
  c.Property("Loop", &TvxAnimation::Loop, &TvxAnimation::SetLoop).Default(false);
  c.Property("Trigger", &TvxAnimation::Trigger, &TvxAnimation::SetTrigger).NoDefault();
  c.Event("OnFinish", &TvxAnimation::OnFinish);
}

TvxAnimation::TvxAnimation(TComponent* AOwner) : TvxObject(AOwner) {}

void TvxAnimation::Teardown() {
  // The clock holds plain pointers, so the animation must leave its list before it goes away.
  if (TheClock) TheClock->Remove(this);
  inherited::Teardown();
}

void TvxAnimation::Loaded() {
  inherited::Loaded();
  if (FEnabled) Start();
}

void TvxAnimation::SetEnabled(bool Value) {
  if (Value == FEnabled) return;
  FEnabled = Value;
  // While loading only the flag is stored; Loaded starts the run once the other properties are in
  // place.
  if (IsLoading()) return;
  if (FEnabled)
    Start();
  else
    Stop();
}

void TvxAnimation::SetDelay(float Value) {
  if (!std::isnan(Value)) FDelay = Value;
}

void TvxAnimation::SetDuration(float Value) {
  // A NaN duration would make the end test in ProcessTick false for good, and a forward run would
  // never finish.
  if (!std::isnan(Value)) FDuration = Value;
}

bool TvxAnimation::ParentHidden() const {
  bool Visible = true;
  // A parent whose Visible property can't be read counts as shown.
  return Parent() && Parent()->IsVisual() && GetBooleanProperty(*Parent(), "Visible", Visible) && !Visible;
}

float TvxAnimation::NormalizedTime() const {
  if (FDuration <= 0 || FDelayTime > 0) return 0;
  // Linear, 0.05 s into a 0.2 s run gives 0.25. An inverse run counts FTime down, so its progress
  // falls from 1 to 0.
  return float(Interpolate(FInterpolation, FTime, 0, 1, FDuration, FAnimationType));
}

void TvxAnimation::ProcessTick(float, float ADeltaTime) {
  if (IsDestroying()) return;
  if (ParentHidden()) {
    // Stop fires OnFinish, whose handler may free this animation: nothing is touched after it.
    Stop();
    return;
  }
  if (!FRunning) return;
  // With a delay of 0.05 and ticks of 0.033 the rest goes 0.017, then -0.016; the third tick is
  // the first to move FTime.
  if (FDelayTime > 0) {
    // The rest of the delay is not carried into the run.
    FDelayTime -= ADeltaTime;
    return;
  }
  FTime += FInverse ? -ADeltaTime : ADeltaTime;
  // Overshoot is dropped: in a 0.2 s run, 0.198 + 0.033 becomes 0.2. AutoReverse matters only
  // together with Loop, where each end flips FInverse.
  if (FTime >= FDuration) {
    FTime = FDuration;
    if (FLoop && FAutoReverse)
      FInverse = true;
    else if (FLoop)
      FTime = 0;
    else
      FRunning = false;
  } else if (FTime <= 0) {
    FTime = 0;
    if (FLoop && FAutoReverse)
      FInverse = false;
    else if (FLoop)
      FTime = FDuration;
    else
      FRunning = false;
  }
  const TWeak<TvxAnimation> Self(this);
  ProcessAnimation();
  // ProcessAnimation may have freed this animation or started it again; in either case there is no
  // finish to report.
  if (!Self || FRunning || !Scene()) return;
  // Unlisted before OnFinish, so a handler that calls Start gets a fresh listing that stays.
  if (TheClock) TheClock->Remove(this);
  OnFinish(this);
}

void TvxAnimation::Start() {
  if (ParentHidden()) return;
  if (std::abs(FDuration) < 0.001f || !Scene()) {
    // Instant: the end value at once. The duration stays tiny, so later starts are instant too.
    FDelayTime = 0;
    FTime = FInverse ? 0 : 1;
    // A duration of 1 for the moment lets NormalizedTime give exactly the end progress, 1 or, when
    // inverse, 0; with a zero duration it would always return 0.
    FDuration = 1;
    FRunning = true;
    const TWeak<TvxAnimation> Self(this);
    ProcessAnimation();
    if (!Self) return;
    FRunning = false;
    FTime = 0;
    FDuration = 0.00001f;
    FEnabled = false;
    OnFinish(this);
    return;
  }
  FDelayTime = FDelay;
  FRunning = true;
  FTime = FInverse ? FDuration : 0;
  const TWeak<TvxAnimation> Self(this);
  // Shows the starting state now instead of at the first tick.
  ProcessAnimation();
  if (!Self) return;
  if (!TheClock) TheClock = new TvxAniThread();
  TheClock->Add(this);
  // The field, not the setter: the setter would start the run again.
  FEnabled = true;
}

void TvxAnimation::Finish(bool Apply) {
  // An animation that isn't running fires no second OnFinish.
  if (!FRunning) return;
  if (TheClock) TheClock->Remove(this);
  // FTime goes to the end of the current direction either way, but without Apply the animated
  // property keeps the value it has.
  FTime = FInverse ? 0 : FDuration;
  if (Apply) {
    const TWeak<TvxAnimation> Self(this);
    ProcessAnimation();
    if (!Self) return;
  }
  FRunning = false;
  FEnabled = false;
  OnFinish(this);
}

void TvxAnimation::Stop() { Finish(true); }

void TvxAnimation::StopAtCurrent() { Finish(false); }

void TvxAnimation::StartTrigger(TvxObject* AInstance, const std::string& ATrigger) {
  if (FTrigger.empty() || !AInstance) return;
  // A cheap first filter, ignoring case: the trigger's name must occur somewhere in the condition
  // text.
  if (LowerCase(FTrigger).find(LowerCase(ATrigger)) == std::string::npos) return;
  bool Result = false;
  std::string Conditions = FTrigger;
  // All readable conditions must hold. "IsMouseOver=true;IsPressed=false" starts the run only when
  // the first property is true and the second false on AInstance.
  while (!Conditions.empty()) {
    std::string Value = GetToken(Conditions, ";");
    const std::string Name = GetToken(Value, "=");
    bool Current = false;
    // An unreadable property is skipped rather than failing the trigger, but if none can be read
    // Result stays false and nothing starts.
    if (!GetBooleanProperty(*AInstance, Name, Current)) continue;
    Result = (SameText(Value, "true") && Current) || (SameText(Value, "false") && !Current);
    if (!Result) return;
  }
  if (Result) Start();
}
