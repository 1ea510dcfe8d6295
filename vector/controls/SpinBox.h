#pragma once
// The spin box: a number box with a minus and a plus button beside its text. A press on a button steps the value
// down or up by HorzIncrement, and the step repeats while the button is held. With its HUD look.
#include "controls/TextBox.h"

class TvxTimer;
class TvxSpinButton;

class TvxSpinBox : public TvxNumberBox {
  DECLARE_CLASS(TvxSpinBox, TvxNumberBox)

 public:
  explicit TvxSpinBox(TComponent* AOwner);

  // The buttons made over the style's "minusbutton" and "plusbutton" parts; nil while the style has none.
  TvxControl* MinusButton() const;
  TvxControl* PlusButton() const;
  // While a button is held, the timer that repeats its step.
  TvxTimer* RepeatTimer() const { return FRepeatTimer; }

 protected:
  ~TvxSpinBox() override = default;
  void ApplyStyle() override;
  void FreeStyle() override;

 private:
  friend class TvxSpinButton;
  // A button pressed or released with the left button.
  void ButtonDown(TvxSpinButton* AButton);
  void ButtonUp();
  void RepeatTick(TPersistent* Sender);
  void StopRepeat();

  TWeak<TvxSpinButton> FMinus, FPlus;
  TvxTimer* FRepeatTimer = nullptr;  // owned, made at the first held button
  TWeak<TvxSpinButton> FRepeatButton;
};

class TvxHudSpinBox : public TvxSpinBox {
  DECLARE_CLASS(TvxHudSpinBox, TvxSpinBox)

 public:
  explicit TvxHudSpinBox(TComponent* AOwner) : TvxSpinBox(AOwner) {}

 protected:
  ~TvxHudSpinBox() override = default;
};
