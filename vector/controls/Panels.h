#pragma once
// Panels: a styled surface to group other controls on, and its HUD look.
#include "controls/Control.h"

class TvxPanel : public TvxControl {
  DECLARE_CLASS(TvxPanel, TvxControl)

 public:
  explicit TvxPanel(TComponent* AOwner) : TvxControl(AOwner) {}

 protected:
  ~TvxPanel() override = default;
};

class TvxHudPanel : public TvxPanel {
  DECLARE_CLASS(TvxHudPanel, TvxPanel)

 public:
  explicit TvxHudPanel(TComponent* AOwner) : TvxPanel(AOwner) {}

 protected:
  ~TvxHudPanel() override = default;
};
