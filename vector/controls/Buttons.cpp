/*
 * Turns mouse and key input into a pressed or checked state, and each change of that state into
 * the style's triggers. Push and speed buttons go through SetPressed, check boxes and radio
 * buttons through SetIsChecked; both store the new state before RunTriggers, so whatever runs next
 * reads the new value. Triggers and event handlers may free the control, which is why the methods
 * hold a weak reference to it and test it before going on. The order of state change and inherited
 * call decides what a click handler sees.
 */
#include "controls/Buttons.h"

#include "ui/Keys.h"

namespace {

namespace keys = plat::ui::keys;

// The trigger walks for a changed state; the first may free the control.
void RunTriggers(TvxVisualObject* AControl, const char* ATrigger) {
  const TWeak<TvxVisualObject> alive(AControl);
  AControl->StartTriggerAnimation(AControl, ATrigger);
  if (alive) AControl->ApplyTriggerEffect(AControl, ATrigger);
}

}  // namespace

const TClassInfo& TvxButton::StaticClassInfo() { return ClassInfoOf<TvxButton>("TvxButton"); }

void TvxButton::DescribeClass(TClassBuilder<TvxButton>& c) {
  PublishFocusProperties(c);
  // Published without a setter, so it is read-only here; the speed button publishes it again with
  // one.
  c.Property("IsPressed", &TvxButton::IsPressed);
}

TvxButton::TvxButton(TComponent* AOwner) : TvxTextControl(AOwner) {
  SetCanFocused(true);
  SetAutoCapture(true);
}

void TvxButton::SetPressed(bool Value) {
  // Setting the same state again runs no triggers. The speed button relies on this when it presses
  // a toggle that is already down.
  if (FIsPressed == Value) return;
  FIsPressed = Value;
  RunTriggers(this, "IsPressed");
}

void TvxButton::MouseDown(TMouseButton Button, TShiftState Shift, float X, float Y) {
  const TWeak<TvxButton> self(this);
  inherited::MouseDown(Button, Shift, X, Y);
  if (self && Button == mbLeft) SetPressed(true);
}

void TvxButton::MouseUp(TMouseButton Button, TShiftState Shift, float X, float Y) {
  const TWeak<TvxButton> self(this);
  // Released before the click, so its handler sees the button up.
  if (Button == mbLeft) SetPressed(false);
  // The triggers run by SetPressed may have freed the button.
  if (self) inherited::MouseUp(Button, Shift, X, Y);
}

void TvxButton::KeyDown(uint16_t& Key, char16_t& KeyChar, TShiftState Shift) {
  if (!ClickOnKey(Key, KeyChar, {keys::Space, keys::Return})) inherited::KeyDown(Key, KeyChar, Shift);
}

const TClassInfo& TvxSpeedButton::StaticClassInfo() { return ClassInfoOf<TvxSpeedButton>("TvxSpeedButton"); }

void TvxSpeedButton::DescribeClass(TClassBuilder<TvxSpeedButton>& c) {
  c.Property("StaysPressed", &TvxSpeedButton::StaysPressed, &TvxSpeedButton::SetStaysPressed).Default(false);
  // Read after StaysPressed, so a stored pressed toggle comes back pressed.
  c.Property("IsPressed", &TvxSpeedButton::IsPressed, &TvxSpeedButton::SetIsPressed).Default(false);
}

TvxSpeedButton::TvxSpeedButton(TComponent* AOwner) : TvxButton(AOwner) {}

void TvxSpeedButton::SetStaysPressed(bool Value) {
  if (FStaysPressed == Value) return;
  FStaysPressed = Value;
  // A plain button has no lasting pressed state, so one left down is released. Switching the
  // property on leaves the state as it is.
  if (!Value) SetPressed(false);
}

void TvxSpeedButton::MouseDown(TMouseButton Button, TShiftState Shift, float X, float Y) {
  // Has to be read before the inherited call, which presses the button and would make this always
  // true. Other mouse buttons leave the remembered state alone.
  if (Button == mbLeft) FPressedBeforeDown = IsPressed();
  inherited::MouseDown(Button, Shift, X, Y);
}

void TvxSpeedButton::MouseUp(TMouseButton Button, TShiftState Shift, float X, float Y) {
  if (!FStaysPressed || Button != mbLeft) {
    inherited::MouseUp(Button, Shift, X, Y);
    return;
  }
  // Back to the state before the press; a click inside then turns it over.
  const TWeak<TvxSpeedButton> self(this);
  // A toggle that is up goes down on the press, up again here, and Click then turns it down. One
  // that is down stays down through the press and here, and Click turns it up. Without a click the
  // old state remains.
  SetPressed(FPressedBeforeDown);
  // Goes past TvxButton::MouseUp, which would release the button and lose the state just restored.
  if (self) TvxControl::MouseUp(Button, Shift, X, Y);
}

void TvxSpeedButton::Click() {
  const TWeak<TvxSpeedButton> self(this);
  // Turned over before the click handler runs, so it sees the new state.
  if (FStaysPressed) SetPressed(!IsPressed());
  if (self) inherited::Click();
}

const TClassInfo& TvxCheckBox::StaticClassInfo() { return ClassInfoOf<TvxCheckBox>("TvxCheckBox"); }

void TvxCheckBox::DescribeClass(TClassBuilder<TvxCheckBox>& c) {
  // The caption follows the box on its left.
  c.Property("TextAlign", &TvxCheckBox::TextAlign, &TvxCheckBox::SetTextAlign).Default(vgTextAlignNear);
  PublishFocusProperties(c);
  PublishBindingSource(c);
  c.Property("IsChecked", &TvxCheckBox::IsChecked, &TvxCheckBox::SetIsChecked).Default(false);
  c.Event("OnChange", &TvxCheckBox::OnChange);
}

TvxCheckBox::TvxCheckBox(TComponent* AOwner) : TvxTextControl(AOwner) {
  // Written straight to the field and equal to the default published in DescribeClass; the two
  // have to stay the same.
  FTextAlign = vgTextAlignNear;
  SetCanFocused(true);
  SetAutoCapture(true);
}

void TvxCheckBox::SetIsChecked(bool Value) {
  // A handler or bound control that sets the same value again ends here, so no second OnChange
  // follows.
  if (FIsChecked == Value) return;
  FIsChecked = Value;
  const TWeak<TvxCheckBox> self(this);
  RunTriggers(this, "IsChecked");
  if (self) OnChange(this);
  if (self) UpdateBoundControls();
}

void TvxCheckBox::SetData(const TVariant& Value) {
  // A value that does not convert to a boolean leaves the check as it is.
  if (bool checked = false; DataToBoolean(Value, checked)) SetIsChecked(checked);
}

void TvxCheckBox::ApplyStyle() {
  const TWeak<TvxCheckBox> self(this);
  inherited::ApplyStyle();
  if (!self || !FIsChecked) return;
  // The triggers of an earlier check found no copy to act on; the new copy shows the check at once, not fading in.
  StartTriggerAnimation(this, "IsChecked");
  if (self) StopTriggerAnimation(this);
  if (self) ApplyTriggerEffect(this, "IsChecked");
}

void TvxCheckBox::Click() {
  const TWeak<TvxCheckBox> self(this);
  // Turned over before the inherited click, so the click handler sees the new state.
  SetIsChecked(!FIsChecked);
  if (self) inherited::Click();
}

void TvxCheckBox::KeyDown(uint16_t& Key, char16_t& KeyChar, TShiftState Shift) {
  // Only Space clicks here; Return, which also clicks a push button, goes on to the inherited
  // handling.
  if (!ClickOnKey(Key, KeyChar, {keys::Space})) inherited::KeyDown(Key, KeyChar, Shift);
}

const TClassInfo& TvxRadioButton::StaticClassInfo() { return ClassInfoOf<TvxRadioButton>("TvxRadioButton"); }

void TvxRadioButton::DescribeClass(TClassBuilder<TvxRadioButton>& c) {
  c.Property("GroupName", &TvxRadioButton::GroupName, &TvxRadioButton::SetGroupName);
}

TvxRadioButton::TvxRadioButton(TComponent* AOwner) : TvxCheckBox(AOwner) {}

void TvxRadioButton::SetIsChecked(bool Value) {
  if (FIsChecked == Value) return;
  if (Value && Parent()) {
    // The others first, so the group never shows two checked.
    const TWeak<TvxRadioButton> self(this);
    // The count and the parent are read again on each pass, because the handlers run by unchecking
    // may change both.
    for (int i = 0; i < Parent()->GetChildrenCount(); ++i) {
      auto* other = dynamic_cast<TvxRadioButton*>(Parent()->GetChild(i));
      // The group is the siblings under one parent with an equal GroupName, so those with an empty
      // name form a group too. Unchecking passes false and skips this loop, and the other button's
      // OnChange comes before this one's.
      if (other && other != this && other->FGroupName == FGroupName) other->SetIsChecked(false);
      // A handler may have freed this button or taken it out of its parent; it then stays
      // unchecked.
      if (!self || !Parent()) return;
    }
  }
  inherited::SetIsChecked(Value);
}

void TvxRadioButton::Click() {
  const TWeak<TvxRadioButton> self(this);
  SetIsChecked(true);
  // Goes past TvxCheckBox::Click, which would turn the check off again. Clicking a checked radio
  // button leaves it checked and still runs the click.
  if (self) TvxControl::Click();
}

const TClassInfo& TvxHudButton::StaticClassInfo() { return ClassInfoOf<TvxHudButton>("TvxHudButton"); }
const TClassInfo& TvxHudSpeedButton::StaticClassInfo() { return ClassInfoOf<TvxHudSpeedButton>("TvxHudSpeedButton"); }
const TClassInfo& TvxHudCheckBox::StaticClassInfo() { return ClassInfoOf<TvxHudCheckBox>("TvxHudCheckBox"); }
const TClassInfo& TvxHudRadioButton::StaticClassInfo() { return ClassInfoOf<TvxHudRadioButton>("TvxHudRadioButton"); }
