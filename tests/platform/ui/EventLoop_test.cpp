// The main loop woken from another thread: an iteration blocked waiting for events returns, and so does one about to
// block, so a loop waiting for a worker's result needs no polling.
#include "ui/EventLoop.h"

#include <glib.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace {

// Tells a waiting thread each time the loop is about to wait: GLib prepares every source just before it polls.
class TAboutToWait {
 public:
  TAboutToWait() : FSource(g_source_new(&Funcs, sizeof(TSource))) {
    reinterpret_cast<TSource*>(FSource)->Owner = this;
    g_source_attach(FSource, nullptr);
  }
  ~TAboutToWait() {
    g_source_destroy(FSource);
    g_source_unref(FSource);
  }
  TAboutToWait(const TAboutToWait&) = delete;
  TAboutToWait& operator=(const TAboutToWait&) = delete;
  // Any thread: returns once the loop has come to its wait.
  void Await() {
    std::unique_lock<std::mutex> lock(FLock);
    FChanged.wait(lock, [this] { return FWaiting; });
  }

 private:
  struct TSource {
    GSource Base;
    TAboutToWait* Owner;
  };
  static gboolean Prepare(GSource* Source, gint* Timeout) {
    TAboutToWait* owner = reinterpret_cast<TSource*>(Source)->Owner;
    {
      const std::lock_guard<std::mutex> guard(owner->FLock);
      owner->FWaiting = true;
    }
    owner->FChanged.notify_all();
    *Timeout = -1;
    return FALSE;
  }
  static gboolean Dispatch(GSource*, GSourceFunc, gpointer) { return G_SOURCE_CONTINUE; }
  static inline GSourceFuncs Funcs = {Prepare, nullptr, Dispatch, nullptr, nullptr, nullptr};
  GSource* FSource;
  std::mutex FLock;
  std::condition_variable FChanged;
  bool FWaiting = false;
};

TEST(EventLoop, WakeMainLoop_FromAnotherThread_EndsTheWaitOfAnIterationWithNothingToDo) {
  // Nothing else wakes the loop but this, after a long while.
  bool guarded = false;
  const guint guard = g_timeout_add(
      20000,
      [](gpointer Data) {
        *static_cast<bool*>(Data) = true;
        return gboolean(G_SOURCE_REMOVE);
      },
      &guarded);
  std::atomic<bool> done = false;
  const auto start = std::chrono::steady_clock::now();
  {
    TAboutToWait waiting;
    std::thread worker([&] {
      waiting.Await();
      done = true;
      plat::ui::WakeMainLoop();
    });
    while (!done && !guarded) plat::ui::IterateMainLoop(true);
    worker.join();
  }
  EXPECT_FALSE(guarded) << "the loop waited until its guard";
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
  if (!guarded) g_source_remove(guard);
}

}  // namespace
