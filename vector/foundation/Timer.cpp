/*
 * Connects timer objects to platform timers through one shared map keyed by platform reference. A
 * platform tick enters at Tick, finds its timer in the map and reaches the handler through
 * TimerTick. Setters that change something call UpdateTimer, which stops the running timer and
 * starts a new one only if the current state allows it.
 */
#include "foundation/Timer.h"

#include <unordered_map>

#include "ui/EventLoop.h"

const TClassInfo& TvxTimer::StaticClassInfo() { return ClassInfoOf<TvxTimer>("TvxTimer"); }

namespace {

std::unordered_map<unsigned, TvxTimer*>* TimerMap = nullptr;

bool Tick(unsigned Id) {
  EventLoopTimerProc(Id);
  // The handler may have stopped or freed its timer: keep the platform timer only while it is still mapped.
  return TimerMap && TimerMap->count(Id);
}

}  // namespace

unsigned StartEventLoopTimer(int Interval, TvxTimer* ATimer) {
  if (Interval <= 0 || !ATimer) return 0;
  const unsigned Ref = plat::ui::InstallTimer(Interval, Tick);
  if (!Ref) return 0;
  if (!TimerMap) TimerMap = new std::unordered_map<unsigned, TvxTimer*>;
  (*TimerMap)[Ref] = ATimer;
  return Ref;
}

bool StopEventLoopTimer(unsigned ARef) {
  // Erasing first makes a second stop of the same reference return false without touching the
  // platform again.
  if (!TimerMap || !TimerMap->erase(ARef)) return false;
  plat::ui::RemoveTimer(ARef);
  return true;
}

void EventLoopTimerProc(unsigned ARef) {
  if (!TimerMap) return;
  const auto It = TimerMap->find(ARef);
  // Neither the iterator nor the timer may be used after this call, since the handler can stop or
  // free the timer.
  if (It != TimerMap->end()) It->second->TimerTick();
}

void FreeTimerMap() {
  delete TimerMap;
  TimerMap = nullptr;
}

TvxTimer::TvxTimer(TComponent* AOwner) : TComponent(AOwner) {}

void TvxTimer::Teardown() {
  // With no handler and FEnabled false, a later UpdateTimer cannot start the timer again during
  // teardown.
  FOnTimer.Clear();
  FEnabled = false;
  KillTimer();
  inherited::Teardown();
}

void TvxTimer::Loaded() {
  inherited::Loaded();
  UpdateTimer();
}

void TvxTimer::SetEnabled(bool Value) {
  if (Value == FEnabled) return;
  FEnabled = Value;
  UpdateTimer();
}

void TvxTimer::SetInterval(int Value) {
  if (Value == FInterval) return;
  FInterval = Value;
  UpdateTimer();
}

void TvxTimer::SetOnTimer(const TNotifyEvent& Value) {
  // Object and method both decide (the same method of another object is another handler). Plain callables cannot
  // be compared and always count as new.
  const TMethod& Old = FOnTimer.Method();
  const TMethod& New = Value.Method();
  const bool Same = (!FOnTimer && !Value) || (New.Info && Old.Info == New.Info && Old.Data == New.Data);
  if (Same) return;
  FOnTimer = Value;
  UpdateTimer();
}

void TvxTimer::DoOnTimer() { FOnTimer(this); }

void TvxTimer::UpdateTimer() {
  KillTimer();
  if (!FEnabled || FInterval == 0 || IsLoading() || IsDestroying() || !FOnTimer) return;
  const unsigned Ref = StartEventLoopTimer(FInterval, this);
  // A start that fails, or a negative interval, answers 0; it is stored as -1 so KillTimer sees
  // nothing to stop.
  FTimerRef = Ref ? long(Ref) : -1;
}

void TvxTimer::KillTimer() {
  if (FTimerRef == -1) return;
  StopEventLoopTimer(unsigned(FTimerRef));
  FTimerRef = -1;
}

void TvxTimer::TimerTick() {
  if (FEnabled && FInterval != 0) DoOnTimer();
}
