#pragma once
// The base of the 3D engine's time-based animations and their 25 ms clock. An animation is a child of the object
// it animates; subclasses turn NormalizedTime into a property value in ProcessAnimation.
#include <string>
#include <vector>

#include "foundation/Easing.h"
#include "foundation/Timer.h"
#include "objects/Object.h"

class TdxAnimation;

// A main-thread event-loop timer, despite the name. Times are seconds since the clock was made.
class TdxAniThread : public TvxTimer {
  DECLARE_CLASS(TdxAniThread, TvxTimer)

 public:
  // Made without an owner; the parameter lets streams' factories make the class like any component.
  explicit TdxAniThread(TComponent* AOwner = nullptr);

  float Time() const { return FTime; }
  float DeltaTime() const { return FDeltaTime; }
  // Not owned; each animation is listed once.
  const std::vector<TdxAnimation*>& AniList() const { return FAniList; }
  void Add(TdxAnimation* AAnimation);
  void Remove(TdxAnimation* AAnimation);
  bool Contains(const TdxAnimation* AAnimation) const;

  // The timer's handler: reads the monotonic clock.
  void OneStep(TPersistent* Sender);
  // The tick at a reading of Now seconds: the first only sets the time, later ones advance the listed running
  // animations last to first when Now has moved on. Animations may start, stop and free others, or themselves.
  void DoSyncTimer(float Now);

 private:
  double FStartTime = 0;
  std::vector<TdxAnimation*> FAniList;
  float FTime = 0;
  float FDeltaTime = 0;
  unsigned FStamp = 0;
};

// Nil until the first animation joins it.
TdxAniThread* AnimationClock();
// Module shutdown; animations freed later find no clock.
void FreeAnimationClock();

class TdxAnimation : public TdxObject, public IdxAnimation {
  DECLARE_CLASS(TdxAnimation, TdxObject)
  static void DescribeClass(TClassBuilder<TdxAnimation>& c);

 public:
  explicit TdxAnimation(TComponent* AOwner);

  float Duration() const { return FDuration; }
  void SetDuration(float Value) { FDuration = Value; }
  float Delay() const { return FDelay; }
  void SetDelay(float Value) { FDelay = Value; }
  bool Inverse() const { return FInverse; }
  void SetInverse(bool Value) { FInverse = Value; }
  const std::string& Trigger() const override { return FTrigger; }
  void SetTrigger(const std::string& Value) { FTrigger = Value; }
  bool Loop() const { return FLoop; }
  void SetLoop(bool Value) { FLoop = Value; }
  bool AutoReverse() const { return FAutoReverse; }
  void SetAutoReverse(bool Value) { FAutoReverse = Value; }
  TvxInterpolationType Interpolation() const { return FInterpolation; }
  void SetInterpolation(TvxInterpolationType Value) { FInterpolation = Value; }
  TvxAnimationType AnimationType() const { return FAnimationType; }
  void SetAnimationType(TvxAnimationType Value) { FAnimationType = Value; }
  bool Enabled() const { return FEnabled; }
  void SetEnabled(bool Value);
  bool Running() const override { return FRunning; }
  float Time() const { return FTime; }

  // The eased progress of Time through Duration; elastic and back curves leave 0 .. 1.
  float NormalizedTime() const;

  void Loaded() override;
  void ProcessTick(float time, float deltaTime) override;
  virtual void ProcessAnimation() {}
  void Start() override;
  void Stop() override;
  // Starts when every item of Trigger that names a Boolean property of AInstance holds, and at least one does.
  void StartTrigger(TPersistent* AInstance, const std::string& ATriggerName) override;

  TNotifyEvent OnFinish;

 protected:
  void Teardown() override;

 private:
  bool ParentHidden();
  bool InRealTimeScene();
  void LeaveClock();

  float FDuration = 0.2f;
  float FDelay = 0;
  float FDelayTime = 0;
  bool FInverse = false;
  std::string FTrigger;
  bool FLoop = false;
  TvxInterpolationType FInterpolation = vgInterpolationLinear;
  TvxAnimationType FAnimationType = vgAnimationIn;
  bool FEnabled = false;
  bool FAutoReverse = false;
  bool FRunning = false;
  float FTime = 0;
  // The clock's mark of the tick that last visited this animation.
  unsigned FTickStamp = 0;
  friend class TdxAniThread;
};
