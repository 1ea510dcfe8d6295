#pragma once
// A context menu as objects see it: it remembers which component opened it and shows itself at a screen point.
// The window glue provides the real menu; this base only fixes what the objects call.
#include "Component.h"

class TPopupMenu : public TComponent {
  DECLARE_CLASS(TPopupMenu, TComponent)

 public:
  explicit TPopupMenu(TComponent* AOwner) : TComponent(AOwner) {}

  // The component the menu was last opened for; nil once that component is freed.
  TComponent* PopupComponent() const { return FPopupComponent.Get(); }
  void SetPopupComponent(TComponent* Value) { FPopupComponent.Reset(Value); }
  // Shows the menu with its corner at the screen pixel (X, Y).
  virtual void Popup(int X, int Y) = 0;

 private:
  TWeak<TComponent> FPopupComponent;
};
