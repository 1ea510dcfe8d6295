#pragma once
// The round button that closes the window its scene fills: a click hides that window, which also ends a modal
// showing of it. In a scene that fills no window (a layer of a 3D scene) it is a plain button.
#include "controls/Buttons.h"

class TvxCloseButton : public TvxButton {
  DECLARE_CLASS(TvxCloseButton, TvxButton)

 public:
  explicit TvxCloseButton(TComponent* AOwner);

  // OnClick first, then the window closes.
  void Click() override;

 protected:
  ~TvxCloseButton() override = default;
};

class TvxHudCloseButton : public TvxCloseButton {
  DECLARE_CLASS(TvxHudCloseButton, TvxCloseButton)

 public:
  explicit TvxHudCloseButton(TComponent* AOwner) : TvxCloseButton(AOwner) {}

 protected:
  ~TvxHudCloseButton() override = default;
};
