/*
 * Shows text, or a number turned into text, and passes changes on to OnChange and then to bound
 * controls. In a value label the number leads: each setter that changes something rebuilds the
 * text through UpdateText, and only SetValue tells of a change.
 */
#include "controls/Labels.h"

#include <algorithm>
#include <charconv>
#include <cmath>

#include "classlib/StrUtils.h"

const TClassInfo& TvxLabel::StaticClassInfo() { return ClassInfoOf<TvxLabel>("TvxLabel"); }

void TvxLabel::DescribeClass(TClassBuilder<TvxLabel>& c) {
  // A label takes no pointer unless asked to, so presses reach what lies under it.
  c.Property("HitTest", &TvxLabel::HitTest, &TvxLabel::SetHitTest).Default(false);
  c.Property("TextAlign", &TvxLabel::TextAlign, &TvxLabel::SetTextAlign).Default(vgTextAlignNear);
  PublishBindingSource(c);
  c.Event("OnChange", &TvxLabel::OnChange);
}

TvxLabel::TvxLabel(TComponent* AOwner) : TvxTextControl(AOwner) {
  SetHitTest(false);
  FTextAlign = vgTextAlignNear;
}

// The handler may free the label, so the weak link is tested before the bound controls are
// updated.
void TvxLabel::TextChanged() {
  const TWeak<TvxLabel> self(this);
  OnChange(this);
  if (self) UpdateBoundControls();
}

const TClassInfo& TvxValueLabel::StaticClassInfo() { return ClassInfoOf<TvxValueLabel>("TvxValueLabel"); }

void TvxValueLabel::DescribeClass(TClassBuilder<TvxValueLabel>& c) {
  using T = TvxValueLabel;
  c.Property("TextAlign", &T::TextAlign, &T::SetTextAlign).Default(vgTextAlignFar);
  c.Property("Value", &T::Value, &T::SetValue).Default(0.0f);
  c.Property("DecimalDigits", &T::DecimalDigits, &T::SetDecimalDigits).Default(2);
  c.Property("Suffix", &T::Suffix, &T::SetSuffix);
}

TvxValueLabel::TvxValueLabel(TComponent* AOwner) : TvxLabel(AOwner) {
  FTextAlign = vgTextAlignFar;
  UpdateText();
}

// The text is rebuilt before OnChange, so a handler reads the new value and the new text together.
void TvxValueLabel::SetValue(float Value) {
  // NaN never counts as a change.
  if (FValue == Value || (std::isnan(FValue) && std::isnan(Value))) return;
  FValue = Value;
  UpdateText();
  const TWeak<TvxValueLabel> self(this);
  OnChange(this);
  if (self) UpdateBoundControls();
}

void TvxValueLabel::SetData(const TVariant& Value) {
  if (double v = 0; DataToNumber(Value, v)) SetValue(float(v));
}

// Out of range counts are pulled in before the comparison: 12 becomes 9, and a second 12 changes
// nothing.
void TvxValueLabel::SetDecimalDigits(int Value) {
  Value = std::clamp(Value, 0, 9);
  if (FDecimalDigits == Value) return;
  FDecimalDigits = Value;
  UpdateText();
}

void TvxValueLabel::SetSuffix(const std::u16string& Value) {
  if (FSuffix == Value) return;
  FSuffix = Value;
  UpdateText();
}

// The buffer holds the longest case: a float near 3.4e38 has 39 digits, and with sign, point and 9
// decimals makes 50 characters.
void TvxValueLabel::UpdateText() {
  // Locale-free, so a layout shows the same digits on every desktop.
  char buffer[64];
  const auto r =
      std::to_chars(buffer, buffer + sizeof buffer, double(FValue), std::chars_format::fixed, FDecimalDigits);
  std::string digits = r.ec == std::errc() ? std::string(buffer, r.ptr) : std::string();
  SetText(Utf8ToUtf16(digits) + FSuffix);
}

const TClassInfo& TvxHudLabel::StaticClassInfo() { return ClassInfoOf<TvxHudLabel>("TvxHudLabel"); }
