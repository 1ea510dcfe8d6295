/*
 * Turns the default GLib main context and carries timers, idle callbacks and the quit request on
 * it. GLib calls the two trampolines, which run the stored callback and pass what it throws to
 * HandleError, because an exception must not unwind through GLib's C frames. The callback's heap
 * copy belongs to its source, which frees it when destroyed. RunMainLoop iterates until the shared
 * Quitting flag is set.
 */
#include "ui/EventLoop.h"

#include <glib.h>

#include <cstdio>

#include "ui/LeakWatch_p.h"

namespace plat::ui {

namespace {

std::function<void(std::exception_ptr)>& ErrorHandler() {
  static std::function<void(std::exception_ptr)> Handler;
  return Handler;
}

struct TimerData {
  TimerCallback Callback;
  unsigned Id = 0;
};

gboolean Trampoline(gpointer Data) {
  const auto* T = static_cast<const TimerData*>(Data);
  const LeakWatchResume ours;
  bool Keep = false;
  try {
    Keep = T->Callback(T->Id);
  } catch (...) {
    // Keep is still false here, so a timer whose callback throws is removed rather than failing
    // again on the next tick.
    HandleError(std::current_exception());
  }
  return Keep ? G_SOURCE_CONTINUE : G_SOURCE_REMOVE;
}

void FreeData(gpointer Data) { delete static_cast<TimerData*>(Data); }

}  // namespace

unsigned InstallTimer(int IntervalMs, TimerCallback Callback) {
  // A negative interval must stop here: cast to guint, -1 would become 4294967295 ms, a first tick
  // some 49 days away.
  if (IntervalMs < 1 || !Callback) return 0;
  GSource* Source = g_timeout_source_new(guint(IntervalMs));
  // A loop run from inside a tick (a waiting animation) must still get this timer's ticks.
  g_source_set_can_recurse(Source, TRUE);
  auto* Data = new TimerData{Callback};
  g_source_set_callback(Source, Trampoline, Data, FreeData);
  Data->Id = g_source_attach(Source, nullptr);
  g_source_unref(Source);
  return Data->Id;
}

void RemoveTimer(unsigned Id) {
  if (!Id) return;
  if (GSource* Source = g_main_context_find_source_by_id(nullptr, Id)) g_source_destroy(Source);
}

namespace {

gboolean IdleTrampoline(gpointer Data) {
  const auto* F = static_cast<const std::function<bool()>*>(Data);
  const LeakWatchResume ours;
  bool Keep = false;
  try {
    Keep = (*F)();
  } catch (...) {
    HandleError(std::current_exception());
  }
  return Keep ? G_SOURCE_CONTINUE : G_SOURCE_REMOVE;
}

void FreeIdle(gpointer Data) { delete static_cast<std::function<bool()>*>(Data); }

}  // namespace

unsigned InstallIdle(std::function<bool()> Callback) {
  if (!Callback) return 0;
  auto* Data = new std::function<bool()>(std::move(Callback));
  return g_idle_add_full(G_PRIORITY_DEFAULT_IDLE, IdleTrampoline, Data, FreeIdle);
}

// Timer and idle ids come from the same context, so one lookup by id serves both.
void RemoveIdle(unsigned Id) { RemoveTimer(Id); }

bool IterateMainLoop(bool Block) {
  const LoopTurnLeakWatch turn;
  return g_main_context_iteration(nullptr, Block);
}

void WakeMainLoop() { g_main_context_wakeup(nullptr); }

namespace {
bool Quitting = false;

gboolean NoOp(gpointer) { return G_SOURCE_REMOVE; }
}  // namespace

void RunMainLoop() {
  while (!Quitting) IterateMainLoop(true);
  // Cleared on the way out so that the loop can be run again; a request made before the loop
  // starts ends it without one iteration.
  Quitting = false;
}

void RequestQuit() {
  Quitting = true;
  // Wakes a loop blocked waiting for events.
  g_idle_add(NoOp, nullptr);
}

bool QuitRequested() { return Quitting; }

void SetErrorHandler(std::function<void(std::exception_ptr)> Handler) { ErrorHandler() = std::move(Handler); }

void HandleError(std::exception_ptr Error) {
  if (ErrorHandler()) {
    ErrorHandler()(Error);
    return;
  }
  try {
    std::rethrow_exception(Error);
  } catch (const std::exception& E) {
    std::fprintf(stderr, "lumitrope: %s\n", E.what());
  } catch (...) {
    std::fprintf(stderr, "lumitrope: unknown error\n");
  }
}

}  // namespace plat::ui
