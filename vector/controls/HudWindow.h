#pragma once
// A window drawn inside a scene: its style gives it a frame, a title bar showing Text, a close button that closes
// the window the scene fills and a size grip that resizes it. The window's own children lie over its style.
#include "controls/TextControl.h"

class TvxHudWindow : public TvxTextControl {
  DECLARE_CLASS(TvxHudWindow, TvxTextControl)

 public:
  explicit TvxHudWindow(TComponent* AOwner);

 protected:
  ~TvxHudWindow() override = default;
  const char* TextPartName() const override { return "caption"; }
};
