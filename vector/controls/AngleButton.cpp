#include "controls/AngleButton.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <string>

#include "classlib/StrUtils.h"
#include "foundation/NumberText.h"
#include "ui/Keys.h"
#include "visual/Text.h"

namespace {

namespace keys = plat::ui::keys;

// Without a Frequency an arrow turns the knob by a degree.
constexpr double KeyStep = 1;
// A pointer this close to the centre points nowhere.
constexpr float DeadCentre = 1;

double Normalized(double AAngle) {
  double a = std::fmod(AAngle, 360.0);
  if (a < 0) a += 360;
  // fmod of a value just below 0 may come back as exactly 360.
  return a >= 360 ? 0 : a;
}

}  // namespace

const TClassInfo& TvxAngleButton::StaticClassInfo() { return ClassInfoOf<TvxAngleButton>("TvxAngleButton"); }

void TvxAngleButton::DescribeClass(TClassBuilder<TvxAngleButton>& c) {
  PublishFocusProperties(c);
  PublishBindingSource(c);
  c.Property("Frequency", &TvxAngleButton::Frequency, &TvxAngleButton::SetFrequency).Default(0.0f);
  c.Property("Value", &TvxAngleButton::Value, &TvxAngleButton::SetValue).Default(0.0f);
  c.Event("OnChange", &TvxAngleButton::OnChange);
}

TvxAngleButton::TvxAngleButton(TComponent* AOwner) : TvxControl(AOwner) {
  SetCanFocused(true);
  SetAutoCapture(true);
  SetBounds(0, 0, 30, 30);
}

void TvxAngleButton::SetValue(float Value) {
  if (!std::isfinite(Value)) return;
  const float v = float(Normalized(Value));
  if (v == FValue) return;
  FValue = v;
  ShowValue();
  const TWeak<TvxAngleButton> self(this);
  OnChange(this);
  if (self) UpdateBoundControls();
}

void TvxAngleButton::SetFrequency(float Value) {
  if (std::isfinite(Value)) FFrequency = std::max(Value, 0.0f);
}

void TvxAngleButton::SetData(const TVariant& Value) {
  if (double v = 0; DataToNumber(Value, v)) SetValue(float(v));
}

float TvxAngleButton::Snap(double AAngle) const {
  if (FFrequency > 0) AAngle = std::round(AAngle / FFrequency) * FFrequency;
  return float(Normalized(AAngle));
}

float TvxAngleButton::ValueAt(float X, float Y) const {
  const double dx = double(X) - Width() / 2.0, dy = Height() / 2.0 - double(Y);
  if (!std::isfinite(dx) || !std::isfinite(dy) || std::hypot(dx, dy) < DeadCentre) return FValue;
  return Snap(std::atan2(dy, dx) * 180 / std::numbers::pi);
}

void TvxAngleButton::ShowValue() {
  if (!StyleObject()) return;
  auto* tick = dynamic_cast<TvxVisualObject*>(StyleObject()->FindResource("tick"));
  auto* thumb = dynamic_cast<TvxVisualObject*>(StyleObject()->FindResource("thumb"));
  // The thumb keeps its place on the radius whatever the knob's size, on the line through the centre.
  if (tick && thumb && thumb->Parent() == tick && FThumbRadius >= 0)
    thumb->Position().SetPoint({tick->Width() / 2 * (1 + FThumbRadius) - thumb->Width() / 2,
                                (tick->Height() - thumb->Height()) / 2});
  // Positive rotations turn clockwise on screen; the value grows the other way.
  if (tick) tick->SetRotateAngle(-FValue);
  if (auto* text = dynamic_cast<TvxText*>(StyleObject()->FindResource("tracktext"))) {
    text->SetText(Utf8ToUtf16(std::to_string(SaturatingRound<int>(FValue)) + "\u00B0"));
    text->SetBounds(0, 0, Width(), Height());
    text->SetVisible(FDragging);
  }
}

void TvxAngleButton::ApplyStyle() {
  const TWeak<TvxAngleButton> self(this);
  inherited::ApplyStyle();
  if (!self) return;
  // The look draws the thumb at 0 degrees, on the line through the centre of its own square: its centre's
  // height there is half that square, which tells where on the radius it sits.
  FThumbRadius = -1;
  if (auto* thumb = dynamic_cast<TvxVisualObject*>(FindResource("thumb"))) {
    const float cx = thumb->Position().X() + thumb->Width() / 2, cy = thumb->Position().Y() + thumb->Height() / 2;
    if (cy > 0) FThumbRadius = std::clamp((cx - cy) / cy, 0.0f, 1.0f);
  }
  ShowValue();
}

void TvxAngleButton::Realign() {
  if (DisableAlign() || IsDestroying()) return;
  inherited::Realign();
  ShowValue();
}

void TvxAngleButton::MouseDown(TMouseButton Button, TShiftState Shift, float X, float Y) {
  const TWeak<TvxAngleButton> self(this);
  inherited::MouseDown(Button, Shift, X, Y);
  if (!self || Button != mbLeft) return;
  FDragging = true;
  ShowValue();
  SetValue(ValueAt(X, Y));
}

void TvxAngleButton::MouseMove(TShiftState Shift, float X, float Y, float Dx, float Dy) {
  const TWeak<TvxAngleButton> self(this);
  inherited::MouseMove(Shift, X, Y, Dx, Dy);
  if (self && FDragging) SetValue(ValueAt(X, Y));
}

void TvxAngleButton::MouseUp(TMouseButton Button, TShiftState Shift, float X, float Y) {
  if (Button == mbLeft && FDragging) {
    FDragging = false;
    ShowValue();
  }
  inherited::MouseUp(Button, Shift, X, Y);
}

void TvxAngleButton::KeyDown(uint16_t& Key, char16_t& KeyChar, TShiftState Shift) {
  const double step = FFrequency > 0 ? FFrequency : KeyStep;
  double to = FValue;
  switch (Key) {
    case keys::Right:
    case keys::Up: to = double(FValue) + step; break;
    case keys::Left:
    case keys::Down: to = double(FValue) - step; break;
    case keys::Home: to = 0; break;
    default: inherited::KeyDown(Key, KeyChar, Shift); return;
  }
  Key = 0;
  SetValue(Snap(to));
}

const TClassInfo& TvxHudAngleButton::StaticClassInfo() {
  return ClassInfoOf<TvxHudAngleButton>("TvxHudAngleButton");
}
