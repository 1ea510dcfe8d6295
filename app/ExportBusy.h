#pragma once
// The export dialog's busy indicator, counted: it shows while any scope lives (a render, a save, a batch, a
// reduction, a re-render waiting for its delay), whichever of them ends first. This is the one place that knows
// whether the dialog has work under way.
#include <functional>
#include <memory>
#include <utility>

class TExportBusy {
  struct TState {
    int Count = 0;
    std::function<void(bool)> Show;
  };

 public:
  // AShow is told true when the first scope begins and false when the last ends.
  explicit TExportBusy(std::function<void(bool)> AShow) : FState(std::make_shared<TState>()) {
    FState->Show = std::move(AShow);
  }
  // Scopes may outlive the dialog (a nested loop freed it): they then show nothing.
  ~TExportBusy() { FState->Show = nullptr; }
  TExportBusy(const TExportBusy&) = delete;
  TExportBusy& operator=(const TExportBusy&) = delete;

  class TScope {
   public:
    explicit TScope(TExportBusy& ABusy) : FState(ABusy.FState) {
      if (FState->Count++ == 0 && FState->Show) FState->Show(true);
    }
    ~TScope() {
      if (--FState->Count == 0 && FState->Show) FState->Show(false);
    }
    TScope(const TScope&) = delete;
    TScope& operator=(const TScope&) = delete;

   private:
    std::shared_ptr<TState> FState;
  };

  bool Busy() const { return FState->Count > 0; }

 private:
  std::shared_ptr<TState> FState;
};
