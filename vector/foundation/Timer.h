#pragma once
// The engine's periodic timer on the main event loop: OnTimer fires every Interval milliseconds while the timer is
// enabled, has a handler and is neither being read nor freed. Any change restarts the period.
#include "classlib/classlib.h"

class TvxTimer : public TComponent {
  DECLARE_CLASS(TvxTimer, TComponent)

 public:
  explicit TvxTimer(TComponent* AOwner);

  int Interval() const { return FInterval; }
  virtual void SetInterval(int Value);
  bool Enabled() const { return FEnabled; }
  virtual void SetEnabled(bool Value);
  const TNotifyEvent& OnTimer() const { return FOnTimer; }
  // A handler of the same object and published method as the current one changes nothing; any other restarts.
  virtual void SetOnTimer(const TNotifyEvent& Value);
  template <class C>
  void SetOnTimer(C* Obj, void (C::*Fn)(TPersistent*)) {
    TNotifyEvent E;
    E.Bind(Obj, Fn);
    SetOnTimer(E);
  }

  // The running platform timer, -1 when none runs.
  long TimerRef() const { return FTimerRef; }

  void Loaded() override;
  // Called by the event loop: fires OnTimer when enabled with a non-zero interval. The handler may free the timer.
  void TimerTick();

 protected:
  void Teardown() override;
  virtual void DoOnTimer();
  virtual void UpdateTimer();
  virtual void KillTimer();

  TNotifyEvent FOnTimer;

 private:
  int FInterval = 1000;
  bool FEnabled = true;
  long FTimerRef = -1;
};

// The process-wide timer map: a platform timer reference -> the timer whose TimerTick it calls. A tick whose
// reference is no longer mapped (its timer stopped or was freed) does nothing.
unsigned StartEventLoopTimer(int Interval, TvxTimer* ATimer);
bool StopEventLoopTimer(unsigned ARef);
void EventLoopTimerProc(unsigned ARef);
// At shutdown, after every timer is gone.
void FreeTimerMap();
