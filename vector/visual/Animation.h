#pragma once
// Animations: children of the object they animate, ticked by the one process-wide 33 ms clock. This is what every
// animation shares (timing, delay, loop, auto-reverse, direction, start/stop/finish, triggers); the concrete
// animations apply NormalizedTime to a property in ProcessAnimation.
#include <vector>

#include "foundation/Easing.h"
#include "foundation/Timer.h"
#include "model/Object.h"

class TvxAnimation;

// The clock: a main-thread timer, despite the name. Times are seconds since the clock was made.
class TvxAniThread : public TvxTimer {
  DECLARE_CLASS(TvxAniThread, TvxTimer)

 public:
  explicit TvxAniThread(TComponent* AOwner = nullptr);

  float StartTime() const { return float(FStartTime); }
  float LastTime() const { return FLastTime; }
  float DeltaTime() const { return FDeltaTime; }

  // The running animations, not owned; each is listed once.
  const std::vector<TvxAnimation*>& Animations() const { return FAnimations; }
  void Add(TvxAnimation* AAnimation);
  void Remove(TvxAnimation* AAnimation);
  bool Contains(const TvxAnimation* AAnimation) const;

  // The tick: reads the clock and advances the animations.
  void DoSyncTimer(TPersistent* Sender);
  // The tick at a given reading (seconds since StartTime): ignored unless it advances. Handlers run inside it may
  // start, stop and free animations, and free the clock itself.
  void Advance(float T);

 private:
  double FStartTime = 0;
  float FLastTime = 0;
  float FDeltaTime = 0;
  std::vector<TvxAnimation*> FAnimations;
};

// The clock, nil until an animation with a host first starts.
TvxAniThread* AniThread();
// Frees the clock (the last host going, or shutdown); the animations stay.
void FreeAniThread();

class TvxAnimation : public TvxObject, public IvxAnimationNode {
  DECLARE_CLASS(TvxAnimation, TvxObject)
  static void DescribeClass(TClassBuilder<TvxAnimation>& c);

 public:
  explicit TvxAnimation(TComponent* AOwner);

  TvxAnimationType AnimationType() const { return FAnimationType; }
  void SetAnimationType(TvxAnimationType Value) { FAnimationType = Value; }
  bool AutoReverse() const { return FAutoReverse; }
  void SetAutoReverse(bool Value) { FAutoReverse = Value; }
  bool Enabled() const { return FEnabled; }
  void SetEnabled(bool Value);
  float Delay() const { return FDelay; }
  void SetDelay(float Value);
  float Duration() const { return FDuration; }
  void SetDuration(float Value);
  TvxInterpolationType Interpolation() const { return FInterpolation; }
  void SetInterpolation(TvxInterpolationType Value) { FInterpolation = Value; }
  bool Inverse() const { return FInverse; }
  void SetInverse(bool Value) { FInverse = Value; }
  // Stored and streamed only.
  bool HideOnFinish() const { return FHideOnFinish; }
  void SetHideOnFinish(bool Value) { FHideOnFinish = Value; }
  bool Loop() const { return FLoop; }
  void SetLoop(bool Value) { FLoop = Value; }
  const std::string& Trigger() const override { return FTrigger; }
  void SetTrigger(const std::string& Value) { FTrigger = Value; }
  TNotifyEvent OnFinish;
  TNotifyEvent* FinishEvent() override { return &OnFinish; }

  float DelayTime() const { return FDelayTime; }
  float Time() const { return FTime; }
  bool Running() const override { return FRunning; }

  // The eased progress of the run: 0 while delayed or without a duration; not clamped.
  float NormalizedTime() const;
  // Called by the clock; only ADeltaTime is used.
  void ProcessTick(float ATime, float ADeltaTime);

  virtual void ProcessAnimation() {}
  void Start() override;
  void Stop() override;
  virtual void StopAtCurrent();
  void StartTrigger(TvxObject* AInstance, const std::string& ATrigger) override;

  void Loaded() override;

 protected:
  void Teardown() override;

 private:
  // The parent is a visual object that is hidden.
  bool ParentHidden() const;
  void Finish(bool Apply);

  TvxAnimationType FAnimationType = vgAnimationIn;
  bool FAutoReverse = false;
  bool FEnabled = false;
  float FDelay = 0;
  float FDuration = 0.2f;
  TvxInterpolationType FInterpolation = vgInterpolationLinear;
  bool FInverse = false;
  bool FHideOnFinish = false;
  bool FLoop = false;
  std::string FTrigger;
  float FDelayTime = 0;
  float FTime = 0;
  bool FRunning = false;
};
