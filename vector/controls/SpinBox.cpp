#include "controls/SpinBox.h"

#include "foundation/Timer.h"

namespace {

// A held button waits this long before it repeats, then steps at the shorter period, as held scroll arrows do.
constexpr int RepeatDelayMs = 400;
constexpr int RepeatPeriodMs = 50;

}  // namespace

// A button of the spin box. It takes the place of a part of the style and holds that part, so the part's triggers
// follow this button's pointer and press, not the whole box's.
class TvxSpinButton : public TvxControl {
  DECLARE_CLASS(TvxSpinButton, TvxControl)
  static void DescribeClass(TClassBuilder<TvxSpinButton>& c) { c.Property("IsPressed", &TvxSpinButton::IsPressed); }

 public:
  explicit TvxSpinButton(TComponent* AOwner) : TvxControl(AOwner) {
    SetStored(false);
    SetAutoCapture(true);
    // Styled by the part it holds: no look of its own is looked up.
    InitResource(" ");
  }

  // Which box it steps, and which way.
  void SetBox(TvxSpinBox* ABox, float AStep) {
    FBox.Reset(ABox);
    FStep = AStep;
  }
  float Step() const { return FStep; }
  bool IsPressed() const { return FIsPressed; }
  void SetPressed(bool Value) {
    if (FIsPressed == Value) return;
    FIsPressed = Value;
    const TWeak<TvxSpinButton> self(this);
    StartTriggerAnimation(this, "IsPressed");
    if (self) ApplyTriggerEffect(this, "IsPressed");
  }

  void MouseDown(TMouseButton Button, TShiftState Shift, float X, float Y) override {
    const TWeak<TvxSpinButton> self(this);
    inherited::MouseDown(Button, Shift, X, Y);
    if (!self || Button != mbLeft) return;
    SetPressed(true);
    if (self && FBox) FBox->ButtonDown(this);
  }
  void MouseUp(TMouseButton Button, TShiftState Shift, float X, float Y) override {
    const TWeak<TvxSpinButton> self(this);
    if (Button == mbLeft) {
      SetPressed(false);
      if (self && FBox) FBox->ButtonUp();
    }
    if (self) inherited::MouseUp(Button, Shift, X, Y);
  }

 protected:
  ~TvxSpinButton() override = default;

 private:
  TWeak<TvxSpinBox> FBox;
  float FStep = 1;
  bool FIsPressed = false;
};

const TClassInfo& TvxSpinButton::StaticClassInfo() { return ClassInfoOf<TvxSpinButton>("TvxSpinButton"); }

// Spin box

const TClassInfo& TvxSpinBox::StaticClassInfo() { return ClassInfoOf<TvxSpinBox>("TvxSpinBox"); }

TvxSpinBox::TvxSpinBox(TComponent* AOwner) : TvxNumberBox(AOwner) {}

TvxControl* TvxSpinBox::MinusButton() const { return FMinus.Get(); }
TvxControl* TvxSpinBox::PlusButton() const { return FPlus.Get(); }

void TvxSpinBox::ApplyStyle() {
  const TWeak<TvxSpinBox> self(this);
  inherited::ApplyStyle();
  if (!self) return;
  auto wrap = [this](const char* AName, float AStep) -> TvxSpinButton* {
    TvxObject* found = FindResource(AName);
    TvxVisualObject* part = found ? found->GetVisual() : nullptr;
    TvxObject* holder = part ? part->Parent() : nullptr;
    if (!holder) return nullptr;
    // The button stands where the part stood and the part fills it. Added last, the buttons keep their order among
    // the right-aligned parts, and are drawn over the rest as the parts were.
    auto* button = new TvxSpinButton(StyleObject());
    button->SetBox(this, AStep);
    button->SetLocked(true);
    button->SetAlign(part->Align());
    button->SetPadding(part->Padding());
    button->SetMargins(part->Margins());
    button->SetBounds(part->Position().X(), part->Position().Y(), part->Width(), part->Height());
    button->SetVisible(part->Visible());
    holder->AddObject(button);
    part->SetParent(button);
    part->SetAlign(vaContents);
    return button;
  };
  FMinus.Reset(wrap("minusbutton", -1));
  FPlus.Reset(wrap("plusbutton", 1));
  if (TvxVisualObject* style = StyleObject() ? StyleObject()->GetVisual() : nullptr) style->Realign();
}

void TvxSpinBox::FreeStyle() {
  StopRepeat();
  FMinus.Reset();
  FPlus.Reset();
  inherited::FreeStyle();
}

void TvxSpinBox::ButtonDown(TvxSpinButton* AButton) {
  const TWeak<TvxSpinBox> self(this);
  // The keys go on working the box the pointer worked.
  if (!IsFocused()) SetFocus();
  if (!self) return;
  FRepeatButton.Reset(AButton);
  if (!FRepeatTimer) {
    FRepeatTimer = new TvxTimer(this);
    FRepeatTimer->SetOnTimer(this, &TvxSpinBox::RepeatTick);
  }
  FRepeatTimer->SetInterval(RepeatDelayMs);
  FRepeatTimer->SetEnabled(true);
  Step(double(AButton->Step()) * HorzIncrement());
}

void TvxSpinBox::ButtonUp() { StopRepeat(); }

void TvxSpinBox::RepeatTick(TPersistent*) {
  // A button that lost its press some other way (freed, restyled) stops the repeat as its release would.
  TvxSpinButton* button = FRepeatButton.Get();
  if (!button || !button->IsPressed()) {
    StopRepeat();
    return;
  }
  FRepeatTimer->SetInterval(RepeatPeriodMs);
  Step(double(button->Step()) * HorzIncrement());
}

void TvxSpinBox::StopRepeat() {
  FRepeatButton.Reset();
  if (FRepeatTimer) FRepeatTimer->SetEnabled(false);
}

const TClassInfo& TvxHudSpinBox::StaticClassInfo() { return ClassInfoOf<TvxHudSpinBox>("TvxHudSpinBox"); }
