/*
 * Queues a worker's closure as a source on the default main context and blocks the worker on the
 * token's condition variable. The token's flags, guarded by its mutex, settle the race between
 * running and cancelling: whichever takes the lock first decides. The queued call shares ownership
 * of the token, which therefore outlives a worker that has stopped waiting.
 */
#include "ui/HandOver.h"

#include <glib.h>

#include "ui/EventLoop.h"
#include "ui/LeakWatch_p.h"

namespace plat::ui {

void HandOverToken::Cancel() {
  std::lock_guard<std::mutex> Guard(FLock);
  FCancelled = true;
  FWake.notify_all();
}

bool HandOverToken::Cancelled() const {
  std::lock_guard<std::mutex> Guard(FLock);
  return FCancelled;
}

struct HandOverCall {
  std::shared_ptr<HandOverToken> Token;
  std::function<void()> Work;

  static gboolean Run(gpointer Data) {
    auto* Call = static_cast<HandOverCall*>(Data);
    HandOverToken& T = *Call->Token;
    {
      std::lock_guard<std::mutex> Guard(T.FLock);
      if (T.FCancelled) return G_SOURCE_REMOVE;
      T.FRunning = true;
    }
    // Without the lock: the work may cancel tokens, its own included.
    const LeakWatchResume ours;
    try {
      Call->Work();
    } catch (...) {
      // Work that throws still counts as run: FRan is set below and the worker gets true.
      HandleError(std::current_exception());
    }
    std::lock_guard<std::mutex> Guard(T.FLock);
    T.FRunning = false;
    T.FRan = true;
    T.FWake.notify_all();
    return G_SOURCE_REMOVE;
  }

  static void Free(gpointer Data) { delete static_cast<HandOverCall*>(Data); }
};

bool HandOverToMainThread(const std::shared_ptr<HandOverToken>& Token, std::function<void()> Work) {
  {
    std::lock_guard<std::mutex> Guard(Token->FLock);
    if (Token->FCancelled) return false;
  }
  // An idle source rather than g_main_context_invoke: that one runs the work on this thread whenever the main
  // context happens to be free.
  GSource* Source = g_idle_source_new();
  g_source_set_priority(Source, G_PRIORITY_DEFAULT);
  g_source_set_can_recurse(Source, TRUE);
  g_source_set_callback(Source, &HandOverCall::Run, new HandOverCall{Token, std::move(Work)}, &HandOverCall::Free);
  g_source_attach(Source, g_main_context_default());
  g_source_unref(Source);
  std::unique_lock<std::mutex> Lock(Token->FLock);
  // Cancelling while Work runs does not end the wait: FCancelled and FRunning are then both true
  // until Run sets FRan, so what Work borrows from the worker's stack stays valid.
  Token->FWake.wait(Lock, [&] { return Token->FRan || (Token->FCancelled && !Token->FRunning); });
  return Token->FRan;
}

}  // namespace plat::ui
