#pragma once
// The group box: a frame with a title, around controls that belong together; and its HUD look.
#include "controls/TextControl.h"

class TvxGroupBox : public TvxTextControl {
  DECLARE_CLASS(TvxGroupBox, TvxTextControl)
  static void DescribeClass(TClassBuilder<TvxGroupBox>& c);

 public:
  explicit TvxGroupBox(TComponent* AOwner);

 protected:
  ~TvxGroupBox() override = default;
};

class TvxHudGroupBox : public TvxGroupBox {
  DECLARE_CLASS(TvxHudGroupBox, TvxGroupBox)

 public:
  explicit TvxHudGroupBox(TComponent* AOwner) : TvxGroupBox(AOwner) {}

 protected:
  ~TvxHudGroupBox() override = default;
};
