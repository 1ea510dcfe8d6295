#pragma once
// Whether the export dialog has work under way, counted: the one place that knows it. The busy indicator shows while
// any scope lives (a render, a save, a batch, a reduction, a re-render waiting for its delay), whichever of them ends
// first; the dialog is not idle, and keeps the memory its work frees, while a scope of work lives (a render, a save,
// a batch: they run the event loop, and another render or save started meanwhile would find the renderer busy).
#include <functional>
#include <memory>
#include <utility>

class TExportBusy {
 public:
  enum class TKind {
    // Runs the event loop while the renderer or a writer works for it.
    Work,
    // Waits for its delay, or runs on a worker of its own: shown, but nothing waits for it.
    Waiting,
  };

 private:
  struct TState {
    int Count = 0;
    int Working = 0;
    std::function<void(bool)> Show;
    std::function<void(bool)> Work;
  };

 public:
  // AShow is told true when the first scope begins and false when the last ends; AWork the same of the scopes of work.
  TExportBusy(std::function<void(bool)> AShow, std::function<void(bool)> AWork) : FState(std::make_shared<TState>()) {
    FState->Show = std::move(AShow);
    FState->Work = std::move(AWork);
  }
  // Scopes may outlive the dialog (a nested loop freed it): they then tell nothing.
  ~TExportBusy() {
    FState->Show = nullptr;
    FState->Work = nullptr;
  }
  TExportBusy(const TExportBusy&) = delete;
  TExportBusy& operator=(const TExportBusy&) = delete;

  class TScope {
   public:
    TScope(TExportBusy& ABusy, TKind AKind) : FState(ABusy.FState), FWork(AKind == TKind::Work) {
      // The indicator first: the work's start may take a moment (memory kept), and shows turning meanwhile.
      if (FState->Count++ == 0 && FState->Show) FState->Show(true);
      if (FWork && FState->Working++ == 0 && FState->Work) FState->Work(true);
    }
    ~TScope() {
      if (FWork && --FState->Working == 0 && FState->Work) FState->Work(false);
      if (--FState->Count == 0 && FState->Show) FState->Show(false);
    }
    TScope(const TScope&) = delete;
    TScope& operator=(const TScope&) = delete;

   private:
    std::shared_ptr<TState> FState;
    bool FWork;
  };

  bool Busy() const { return FState->Count > 0; }
  // A scope of work lives: a render or a save started now would have to wait for it.
  bool Working() const { return FState->Working > 0; }

 private:
  std::shared_ptr<TState> FState;
};
