#pragma once
// Clickable controls: the push button, which shows IsPressed while the mouse holds it down, the flat speed button,
// which may stay pressed, and the check box and radio button, which keep IsChecked; each with its HUD look. Each
// runs its trigger walks and its change event only on a real change.
#include <string>

#include "controls/TextControl.h"

class TvxButton : public TvxTextControl {
  DECLARE_CLASS(TvxButton, TvxTextControl)
  static void DescribeClass(TClassBuilder<TvxButton>& c);

 public:
  explicit TvxButton(TComponent* AOwner);

  bool IsPressed() const { return FIsPressed; }

  void MouseDown(TMouseButton Button, TShiftState Shift, float X, float Y) override;
  void MouseUp(TMouseButton Button, TShiftState Shift, float X, float Y) override;
  // Space and Return click it, as the mouse would.
  void KeyDown(uint16_t& Key, char16_t& KeyChar, TShiftState Shift) override;

 protected:
  ~TvxButton() override = default;
  void SetPressed(bool Value);

 private:
  bool FIsPressed = false;
};

// A flat button. With StaysPressed a click turns IsPressed over and it stays so, as a tool toggle does; the mouse
// held down shows it pressed either way.
class TvxSpeedButton : public TvxButton {
  DECLARE_CLASS(TvxSpeedButton, TvxButton)
  static void DescribeClass(TClassBuilder<TvxSpeedButton>& c);

 public:
  explicit TvxSpeedButton(TComponent* AOwner);

  bool StaysPressed() const { return FStaysPressed; }
  // Turning it off releases a button left pressed.
  void SetStaysPressed(bool Value);
  void SetIsPressed(bool Value) { SetPressed(Value); }

  void MouseDown(TMouseButton Button, TShiftState Shift, float X, float Y) override;
  void MouseUp(TMouseButton Button, TShiftState Shift, float X, float Y) override;
  void Click() override;

 protected:
  ~TvxSpeedButton() override = default;

 private:
  bool FStaysPressed = false;
  bool FPressedBeforeDown = false;
};

class TvxCheckBox : public TvxTextControl {
  DECLARE_CLASS(TvxCheckBox, TvxTextControl)
  static void DescribeClass(TClassBuilder<TvxCheckBox>& c);

 public:
  explicit TvxCheckBox(TComponent* AOwner);

  bool IsChecked() const { return FIsChecked; }
  virtual void SetIsChecked(bool Value);
  TNotifyEvent OnChange;

  // Bound controls show the state; a source's data checks it when it reads as true, and data that is no truth
  // value leaves it as it is.
  TVariant GetData() override { return TVariant(FIsChecked); }
  void SetData(const TVariant& Value) override;

  // A click, or Space, turns it over.
  void Click() override;
  void KeyDown(uint16_t& Key, char16_t& KeyChar, TShiftState Shift) override;

 protected:
  ~TvxCheckBox() override = default;
  // A box checked before its style was copied shows the check in the new copy.
  void ApplyStyle() override;
  bool FIsChecked = false;
};

// Checking one unchecks the others of its group among its siblings; a click never unchecks it.
class TvxRadioButton : public TvxCheckBox {
  DECLARE_CLASS(TvxRadioButton, TvxCheckBox)
  static void DescribeClass(TClassBuilder<TvxRadioButton>& c);

 public:
  explicit TvxRadioButton(TComponent* AOwner);

  const std::string& GroupName() const { return FGroupName; }
  void SetGroupName(const std::string& Value) { FGroupName = Value; }
  void SetIsChecked(bool Value) override;
  void Click() override;

 protected:
  ~TvxRadioButton() override = default;

 private:
  std::string FGroupName;
};

class TvxHudButton : public TvxButton {
  DECLARE_CLASS(TvxHudButton, TvxButton)

 public:
  explicit TvxHudButton(TComponent* AOwner) : TvxButton(AOwner) {}

 protected:
  ~TvxHudButton() override = default;
};

class TvxHudSpeedButton : public TvxSpeedButton {
  DECLARE_CLASS(TvxHudSpeedButton, TvxSpeedButton)

 public:
  explicit TvxHudSpeedButton(TComponent* AOwner) : TvxSpeedButton(AOwner) {}

 protected:
  ~TvxHudSpeedButton() override = default;
};

class TvxHudCheckBox : public TvxCheckBox {
  DECLARE_CLASS(TvxHudCheckBox, TvxCheckBox)

 public:
  explicit TvxHudCheckBox(TComponent* AOwner) : TvxCheckBox(AOwner) {}

 protected:
  ~TvxHudCheckBox() override = default;
};

class TvxHudRadioButton : public TvxRadioButton {
  DECLARE_CLASS(TvxHudRadioButton, TvxRadioButton)

 public:
  explicit TvxHudRadioButton(TComponent* AOwner) : TvxRadioButton(AOwner) {}

 protected:
  ~TvxHudRadioButton() override = default;
};
