#pragma once
// While a file chooser runs, what GTK allocates on the main thread is not watched for leaks: the chooser leaks a few
// strings whose allocation stacks, unwound without GLib's frame pointers, show nothing but GLib's allocator, as a
// leak of ours through it would. Its loads may end after it closed: until its remains are gone, what GTK and GLib
// do in a turn of the loop is not watched either. The program's own code that runs meanwhile (handlers, timers,
// work handed over) is watched again. Only the address sanitizer's leak checker is told; other builds do nothing.
#if defined(__SANITIZE_ADDRESS__)
#define LUMI_LEAK_WATCH 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define LUMI_LEAK_WATCH 1
#endif
#endif

#include <atomic>
#include <optional>

#ifdef LUMI_LEAK_WATCH
#include <sanitizer/lsan_interface.h>
#endif

namespace plat::ui {

// How many pauses hold on this thread: choosers running, and turns of the loop while a chooser's remains live.
inline thread_local int LeakWatchPauses = 0;

class LeakWatchPause {
 public:
  LeakWatchPause() {
    ++LeakWatchPauses;
#ifdef LUMI_LEAK_WATCH
    __lsan_disable();
#endif
  }
  ~LeakWatchPause() {
#ifdef LUMI_LEAK_WATCH
    __lsan_enable();
#endif
    --LeakWatchPauses;
  }
  LeakWatchPause(const LeakWatchPause&) = delete;
  LeakWatchPause& operator=(const LeakWatchPause&) = delete;
};

// Around a call into the program's own code: watched whatever chooser runs. The code may run the loop itself (a
// long render does), whose calls into the program are watched already: the pauses count none while it runs.
class LeakWatchResume {
 public:
  LeakWatchResume() : FPauses(LeakWatchPauses) {
#ifdef LUMI_LEAK_WATCH
    for (int i = 0; i < FPauses; ++i) __lsan_enable();
#endif
    LeakWatchPauses = 0;
  }
  ~LeakWatchResume() {
    LeakWatchPauses = FPauses;
#ifdef LUMI_LEAK_WATCH
    for (int i = 0; i < FPauses; ++i) __lsan_disable();
#endif
  }
  LeakWatchResume(const LeakWatchResume&) = delete;
  LeakWatchResume& operator=(const LeakWatchResume&) = delete;

 private:
  [[maybe_unused]] int FPauses;
};

// How many file choosers' remains (the chooser and the models its loads fill) are alive: a chooser running, or one
// closed whose loads still go on. The remains may go on any thread.
inline std::atomic<int> ChooserRemains = 0;

// Around a turn of the loop: what GTK and GLib do in it goes unwatched while a chooser's remains are alive.
class LoopTurnLeakWatch {
 public:
  LoopTurnLeakWatch() {
    if (ChooserRemains > 0) FPause.emplace();
  }

 private:
  std::optional<LeakWatchPause> FPause;
};

}  // namespace plat::ui
