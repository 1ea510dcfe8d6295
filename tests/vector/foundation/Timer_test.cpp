// The timer on the real main loop: ticks at its interval, restarts on changes, survives handlers that stop or free
// it, keeps ticking inside a loop run from its own tick.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>

#include "foundation/Timer.h"
#include "ui/EventLoop.h"

namespace {

using Clock = std::chrono::steady_clock;

// Runs the main loop for about Ms milliseconds, or until Until says so: a wait for what must come has a deadline
// only a stuck timer reaches.
void RunLoop(int Ms, const std::function<bool()>& Until = {}) {
  const auto End = Clock::now() + std::chrono::milliseconds(Ms);
  while (Clock::now() < End && !(Until && Until())) plat::ui::IterateMainLoop(false);
}

double MsSince(Clock::time_point T) { return std::chrono::duration<double, std::milli>(Clock::now() - T).count(); }

// A published-method-free handler object: the timer calls Fn through a plain callable.
TvxTimer* MakeTimer(int Interval, std::function<void()> Fn) {
  auto* T = new TvxTimer(nullptr);
  T->SetInterval(Interval);
  TNotifyEvent E;
  E = [Fn = std::move(Fn)](TPersistent*) { Fn(); };
  T->SetOnTimer(E);
  return T;
}

}  // namespace

TEST(Timer, TicksAtItsIntervalOnTheMainLoop) {
  int Ticks = 0;
  const Clock::time_point Start = Clock::now();
  double TenthAt = -1;
  TvxTimer* T = MakeTimer(50, [&] {
    if (++Ticks == 10) TenthAt = MsSince(Start);
  });
  EXPECT_NE(T->TimerRef(), -1);
  // Ten ticks come, none sooner than its interval after the last (a busy machine only delays them); the generous
  // wait fails only a timer far too slow or stopped.
  RunLoop(20000, [&] { return Ticks >= 10; });
  ASSERT_EQ(Ticks, 10);
  EXPECT_GE(TenthAt, 10 * 50 - 10);
  T->Free();
}

TEST(Timer, TheFirstTickComesOneIntervalAfterEachRestart) {
  for (const bool Change : {false, true}) {
    const Clock::time_point Start = Clock::now();
    // The first tick after the change (one before it only shows the loop was held up for a whole period).
    double SetAt = 1e9, FirstAt = -1;
    TvxTimer* T = MakeTimer(600, [&] {
      if (const double At = MsSince(Start); At >= SetAt && FirstAt < 0) FirstAt = At;
    });
    RunLoop(300);
    // The same interval changes nothing; another one starts the period again from now.
    SetAt = MsSince(Start);
    T->SetInterval(Change ? 601 : 600);
    RunLoop(20000, [&] { return FirstAt >= 0; });
    ASSERT_GE(FirstAt, 0) << Change;
    // Measured from the change: a busy machine delays a tick, never brings it sooner, and the unchanged period's
    // tick would have to come later than the change by a whole period to look restarted.
    if (Change)
      EXPECT_GE(FirstAt, SetAt + 601 - 5) << "a changed interval restarts the period";
    else
      EXPECT_LT(FirstAt, SetAt + 600) << "an unchanged interval keeps the period";
    T->Free();
  }
}

TEST(Timer, NoIntervalOrNoHandlerRunsNoPlatformTimer) {
  for (const int Interval : {0, -5}) {
    int Ticks = 0;
    TvxTimer* T = MakeTimer(Interval, [&] { ++Ticks; });
    EXPECT_EQ(T->TimerRef(), -1) << Interval;
    EXPECT_TRUE(T->Enabled());
    T->Free();
  }
  auto* T = new TvxTimer(nullptr);
  T->SetInterval(10);
  EXPECT_EQ(T->TimerRef(), -1) << "no handler";
  T->Free();
}

TEST(Timer, AHandlerThatDisablesItsTimerGetsOneTick) {
  int Ticks = 0;
  TvxTimer* T = nullptr;
  T = MakeTimer(10, [&] {
    ++Ticks;
    T->SetEnabled(false);
  });
  // The first tick, then time for more that must not come.
  RunLoop(20000, [&] { return Ticks > 0; });
  RunLoop(100);
  EXPECT_EQ(Ticks, 1);
  EXPECT_EQ(T->TimerRef(), -1);
  T->Free();
}

TEST(Timer, AHandlerMayFreeItsOwnTimer) {
  int Ticks = 0;
  TvxTimer* T = nullptr;
  T = MakeTimer(10, [&] {
    ++Ticks;
    T->Free();
  });
  RunLoop(20000, [&] { return Ticks > 0; });
  RunLoop(100);
  EXPECT_EQ(Ticks, 1);
}

TEST(Timer, ATimerFreedWhileItsTickIsPendingCallsNothing) {
  // The first timer falls due no later than the second and frees it before the second's dispatch.
  int SecondTicks = 0;
  TvxTimer* Second = nullptr;
  TvxTimer* First = MakeTimer(20, [&] {
    if (Second) FreeAndNil(Second);
  });
  Second = MakeTimer(20, [&] { ++SecondTicks; });
  RunLoop(20000, [&] { return Second == nullptr; });
  RunLoop(100);
  EXPECT_EQ(SecondTicks, 0);
  EXPECT_EQ(Second, nullptr);
  First->Free();
  // A tick that was already on its way when its timer went finds nothing to call.
  TvxTimer* Gone = MakeTimer(20, [&] { ++SecondTicks; });
  const unsigned Ref = unsigned(Gone->TimerRef());
  Gone->Free();
  EventLoopTimerProc(Ref);
  EXPECT_EQ(SecondTicks, 0);
}

TEST(Timer, ALoopRunInsideATickStillGetsThatTimersTicks) {
  int Ticks = 0, NestedTicks = 0;
  bool InNested = false;
  TvxTimer* T = MakeTimer(10, [&] {
    ++Ticks;
    if (InNested) {
      ++NestedTicks;
      return;
    }
    InNested = true;
    RunLoop(10000, [&] { return NestedTicks >= 3; });
    InNested = false;
  });
  RunLoop(20000, [&] { return NestedTicks >= 3 && !InNested; });
  EXPECT_GE(NestedTicks, 3);
  T->Free();
}

TEST(Timer, ATimerReadFromAStreamStartsOnlyWhenLoaded) {
  int Ticks = 0;
  auto* T = new TvxTimer(nullptr);
  T->SetComponentState(csLoading, true);
  T->SetInterval(10);
  TNotifyEvent E;
  E = [&](TPersistent*) { ++Ticks; };
  T->SetOnTimer(E);
  EXPECT_EQ(T->TimerRef(), -1);
  T->SetComponentState(csLoading, false);
  T->Loaded();
  EXPECT_NE(T->TimerRef(), -1);
  RunLoop(20000, [&] { return Ticks > 0; });
  EXPECT_GT(Ticks, 0);
  T->Free();
}
