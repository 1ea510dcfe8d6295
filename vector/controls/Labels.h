#pragma once
// Labels: a text shown through the style's text part, and a label that shows a number with a fixed count of
// decimals and a suffix. Both tell OnChange of every real change, and show the data a binding hands them.
#include <string>

#include "controls/TextControl.h"

class TvxLabel : public TvxTextControl {
  DECLARE_CLASS(TvxLabel, TvxTextControl)
  static void DescribeClass(TClassBuilder<TvxLabel>& c);

 public:
  explicit TvxLabel(TComponent* AOwner);

  TNotifyEvent OnChange;

  TVariant GetData() override { return TVariant(Text()); }
  void SetData(const TVariant& Value) override { SetText(Value.AsWideString()); }

 protected:
  ~TvxLabel() override = default;
  void TextChanged() override;
};

class TvxValueLabel : public TvxLabel {
  DECLARE_CLASS(TvxValueLabel, TvxLabel)
  static void DescribeClass(TClassBuilder<TvxValueLabel>& c);

 public:
  explicit TvxValueLabel(TComponent* AOwner);

  float Value() const { return FValue; }
  void SetValue(float Value);
  int DecimalDigits() const { return FDecimalDigits; }
  // Kept within 0 .. 9: a float holds no more digits worth showing.
  void SetDecimalDigits(int Value);
  const std::u16string& Suffix() const { return FSuffix; }
  void SetSuffix(const std::u16string& Value);

  // Data that is no number leaves the value as it is.
  TVariant GetData() override { return TVariant(FValue); }
  void SetData(const TVariant& Value) override;

 protected:
  ~TvxValueLabel() override = default;
  // The text follows the value: OnChange tells of value changes only.
  void TextChanged() override {}
  bool IsTextStored() const override { return false; }

 private:
  void UpdateText();

  float FValue = 0;
  int FDecimalDigits = 2;
  std::u16string FSuffix;
};

class TvxHudLabel : public TvxLabel {
  DECLARE_CLASS(TvxHudLabel, TvxLabel)

 public:
  explicit TvxHudLabel(TComponent* AOwner) : TvxLabel(AOwner) {}

 protected:
  ~TvxHudLabel() override = default;
};
