#pragma once
// The size grip in a window's corner: a window-bound scene resizes its window for a press on it, never handing
// the press to the grip itself.
#include "controls/Control.h"
#include "model/SceneIntf.h"

class TvxSizeGrip : public TvxControl, public IvxSizeGrip {
  DECLARE_CLASS(TvxSizeGrip, TvxControl)

 public:
  explicit TvxSizeGrip(TComponent* AOwner) : TvxControl(AOwner) {}

 protected:
  ~TvxSizeGrip() override = default;
};

class TvxHudSizeGrip : public TvxSizeGrip {
  DECLARE_CLASS(TvxHudSizeGrip, TvxSizeGrip)

 public:
  explicit TvxHudSizeGrip(TComponent* AOwner) : TvxSizeGrip(AOwner) {}

 protected:
  ~TvxHudSizeGrip() override = default;
};
