#pragma once
// Clickable controls: the push button, which shows IsPressed while the mouse holds it down, and the check box and
// radio button, which keep IsChecked. Each runs its trigger walks and its change event only on a real change.
#include <string>

#include "controls/Control.h"

class TvxButton : public TvxControl {
  DECLARE_CLASS(TvxButton, TvxControl)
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

 private:
  void SetPressed(bool Value);
  bool FIsPressed = false;
};

class TvxCheckBox : public TvxControl {
  DECLARE_CLASS(TvxCheckBox, TvxControl)
  static void DescribeClass(TClassBuilder<TvxCheckBox>& c);

 public:
  explicit TvxCheckBox(TComponent* AOwner);

  bool IsChecked() const { return FIsChecked; }
  virtual void SetIsChecked(bool Value);
  TNotifyEvent OnChange;

  // A click, or Space, turns it over.
  void Click() override;
  void KeyDown(uint16_t& Key, char16_t& KeyChar, TShiftState Shift) override;

 protected:
  ~TvxCheckBox() override = default;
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

// Registers the buttons and boxes by name and category.
void RegisterButtonClasses();
