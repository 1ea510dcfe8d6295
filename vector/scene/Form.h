#pragma once
// A window as a component: what a window-bound scene needs of the form that holds it (its bounds, showing it,
// and the modal result that ends a modal showing).
#include <memory>

#include "classlib/classlib.h"

namespace plat::ui {
class Window;
}

constexpr int mrNone = 0;
constexpr int mrOk = 1;
constexpr int mrCancel = 2;

class TCustomForm : public TComponent {
  DECLARE_CLASS(TCustomForm, TComponent)

 public:
  explicit TCustomForm(TComponent* AOwner, bool Borderless = false);

  plat::ui::Window& Window() const { return *FWindow; }
  int Left() const;
  int Top() const;
  int Width() const;
  int Height() const;
  void SetBounds(int ALeft, int ATop, int AWidth, int AHeight);

  void Show();
  void Hide();
  bool Visible() const;

  int ModalResult() const { return FModalResult; }
  // Any value but mrNone ends a modal showing.
  void SetModalResult(int Value) { FModalResult = Value; }
  // Shows the form and runs the event loop until the modal result is set; hides it and answers the result.
  int ShowModal();

 protected:
  void Teardown() override;

 private:
  std::unique_ptr<plat::ui::Window> FWindow;
  int FModalResult = mrNone;
};
