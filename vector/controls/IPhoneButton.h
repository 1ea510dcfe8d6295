#pragma once
// The on/off switch: a pill whose round thumb slides to the right end when IsChecked is set and back to the left
// when it is cleared, the pill coloured while it is on. A click or Space turns it over; OnChange tells each real
// change, from the user or from code, and bound controls show the state. It draws itself with parts of its own,
// made with it and never written with it, and glows while it has the focus.
#include "controls/Control.h"

class TvxEllipse;
class TvxRoundRect;

class TvxIPhoneButton : public TvxControl {
  DECLARE_CLASS(TvxIPhoneButton, TvxControl)
  static void DescribeClass(TClassBuilder<TvxIPhoneButton>& c);

 public:
  explicit TvxIPhoneButton(TComponent* AOwner);

  bool IsChecked() const { return FIsChecked; }
  void SetIsChecked(bool Value);
  TNotifyEvent OnChange;

  TVariant GetData() override { return TVariant(FIsChecked); }
  // Data that is no truth value leaves the state as it is.
  void SetData(const TVariant& Value) override;

  // Where the thumb rests for the state, in the switch's coordinates.
  TvxRect ThumbRest(bool AChecked) const;
  TvxEllipse* Thumb() const { return FThumb.Get(); }
  TvxRoundRect* Track() const { return FTrack.Get(); }

  void Click() override;
  void KeyDown(uint16_t& Key, char16_t& KeyChar, TShiftState Shift) override;
  void Realign() override;
  void Loaded() override;

 protected:
  ~TvxIPhoneButton() override = default;

 private:
  // AAnimated slides the thumb; otherwise it is put in place at once.
  void ShowState(bool AAnimated);

  bool FIsChecked = false;
  TWeak<TvxRoundRect> FTrack;
  TWeak<TvxEllipse> FThumb;
};
