#include "scene/Form.h"

#include "ui/EventLoop.h"
#include "ui/Window.h"

const TClassInfo& TCustomForm::StaticClassInfo() { return ClassInfoOf<TCustomForm>("TCustomForm"); }

TCustomForm::TCustomForm(TComponent* AOwner, bool Borderless)
    : TComponent(AOwner), FWindow(std::make_unique<plat::ui::Window>(Borderless)) {}

void TCustomForm::Teardown() {
  // Owned components (the scene among them) go first, while the window still holds their controls.
  TComponent::Teardown();
  FWindow.reset();
}

int TCustomForm::Left() const { return FWindow->Left(); }
int TCustomForm::Top() const { return FWindow->Top(); }
int TCustomForm::Width() const { return FWindow->Width(); }
int TCustomForm::Height() const { return FWindow->Height(); }

void TCustomForm::SetBounds(int ALeft, int ATop, int AWidth, int AHeight) {
  if (ALeft != Left() || ATop != Top()) FWindow->Move(ALeft, ATop);
  if (AWidth != Width() || AHeight != Height()) FWindow->Resize(AWidth, AHeight);
}

void TCustomForm::Show() { FWindow->Show(); }
void TCustomForm::Hide() { FWindow->Hide(); }
bool TCustomForm::Visible() const { return FWindow->Visible(); }

int TCustomForm::ShowModal() {
  FModalResult = mrNone;
  Show();
  // Handlers run inside the loop may free the form: then the showing ends as a cancel.
  const TWeak<TCustomForm> self(this);
  // A form hidden from outside (closed by the user) ends the showing as a cancel.
  while (self && FModalResult == mrNone) {
    if (!FWindow->Visible()) FModalResult = mrCancel;
    else plat::ui::IterateMainLoop(true);
  }
  if (!self) return mrCancel;
  Hide();
  return FModalResult;
}
