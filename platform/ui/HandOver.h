#pragma once
// Synchronous hand-over from a worker thread to the main thread. The worker queues work on the main loop and waits
// until it ran; cancelling the token wakes the worker at once and the queued work never runs, so a shutdown never
// waits on a loop that will not run again.
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>

namespace plat::ui {

// One hand-over per token.
class HandOverToken {
 public:
  // Any thread. A hand-over already running on the main thread finishes first; the worker still waits for it.
  void Cancel();
  bool Cancelled() const;

 private:
  friend bool HandOverToMainThread(const std::shared_ptr<HandOverToken>&, std::function<void()>);
  friend struct HandOverCall;
  mutable std::mutex FLock;
  std::condition_variable FWake;
  bool FCancelled = false;
  bool FRunning = false;
  bool FRan = false;
};

// Worker threads only. Runs Work on the main thread when its loop (or a nested one) next iterates and returns true
// once it ran; returns false without running it when Token is, or becomes, cancelled first.
bool HandOverToMainThread(const std::shared_ptr<HandOverToken>& Token, std::function<void()> Work);

}  // namespace plat::ui
