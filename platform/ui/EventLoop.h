#pragma once
// The main thread's event loop: repeating timers and loop iterations, on the default GLib main context, so that
// timers also fire inside nested loops (waiting animations, modal dialogs, batch export).
#include <exception>
#include <functional>

namespace plat::ui {

// Called on every tick with the timer's id; returns false to remove the timer. It may remove its own timer.
using TimerCallback = bool (*)(unsigned Id);

// Installs a repeating timer whose first tick comes one interval from now; 0 when refused (an interval below 1).
unsigned InstallTimer(int IntervalMs, TimerCallback Callback);
// Removes a timer; a pending tick of it is never delivered. Unknown ids are ignored.
void RemoveTimer(unsigned Id);

// Calls Callback whenever the loop has nothing more urgent to do, until it answers false or RemoveIdle removes it;
// 0 for an empty callback. It is not called again from a loop run inside it.
unsigned InstallIdle(std::function<bool()> Callback);
// A pending call of a removed idle callback is never made. Unknown ids are ignored.
void RemoveIdle(unsigned Id);

// Runs one iteration of the main loop; with Block it waits until something is ready. True when anything ran.
bool IterateMainLoop(bool Block);
// Any thread: a loop iteration blocked waiting, or the next to block, returns at once. A worker calls it once its
// result is ready, so a loop waiting for that result looks again without polling.
void WakeMainLoop();

// The application's main loop: runs until RequestQuit, then clears the request and returns.
void RunMainLoop();
// Asks the main loop to end. Until it has ended, QuitRequested answers true: every loop that waits for something
// (a modal window, a dialog, a waiting animation) watches it and ends too.
void RequestQuit();
bool QuitRequested();

// Errors raised inside callbacks stop at the loop's edge and go here (by default they are printed).
void SetErrorHandler(std::function<void(std::exception_ptr)> Handler);
void HandleError(std::exception_ptr Error);

}  // namespace plat::ui
