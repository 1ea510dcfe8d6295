#pragma once
// Compound controls: a title 55 wide on the left and a ready-made control beside it, published as one. The inner
// controls are made with the compound and never written with it; each compound tells OnChange of every real
// change of its value, from the user or from code.
#include <memory>
#include <string>

#include "controls/AngleButton.h"
#include "controls/ColorButton.h"
#include "controls/Labels.h"
#include "controls/PopupBox.h"
#include "controls/TrackBar.h"

class TvxCompoundControl : public TvxControl {
  DECLARE_CLASS(TvxCompoundControl, TvxControl)
  static void DescribeClass(TClassBuilder<TvxCompoundControl>& c);

 public:
  explicit TvxCompoundControl(TComponent* AOwner);

  // The title.
  std::u16string Text() const;
  void SetText(const std::u16string& Value);
  TvxLabel* TextLabel() const { return FLabel.Get(); }

 protected:
  ~TvxCompoundControl() override = default;
  // Makes an inner control: owned by the compound, placed by AAlign, never written with it.
  template <class T>
  T* MakePart(TvxAlign AAlign, float AWidth) {
    auto* part = new T(this);
    part->SetStored(false);
    part->SetAlign(AAlign);
    part->SetWidth(AWidth);
    part->SetParent(this);
    return part;
  }

 private:
  TWeak<TvxLabel> FLabel;
};

// A title, a track bar and a value label that shows the track bar's value with DecimalDigits decimals and Suffix.
class TvxCompoundTrackBar : public TvxCompoundControl {
  DECLARE_CLASS(TvxCompoundTrackBar, TvxCompoundControl)
  static void DescribeClass(TClassBuilder<TvxCompoundTrackBar>& c);

 public:
  explicit TvxCompoundTrackBar(TComponent* AOwner);

  float Min() const;
  void SetMin(float Value);
  float Max() const;
  void SetMax(float Value);
  float Value() const;
  void SetValue(float Value);
  float Frequency() const;
  void SetFrequency(float Value);
  bool Tracking() const;
  void SetTracking(bool Value);
  int DecimalDigits() const;
  void SetDecimalDigits(int Value);
  std::u16string Suffix() const;
  void SetSuffix(const std::u16string& Value);
  // As the track bar tells it: with Tracking on every movement, off once a drag ends.
  TNotifyEvent OnChange;

  TvxTrackBar* TrackBar() const { return FTrackBar.Get(); }
  TvxValueLabel* ValueLabel() const { return FValueLabel.Get(); }

  TVariant GetData() override;
  void SetData(const TVariant& Value) override;

 protected:
  ~TvxCompoundTrackBar() override = default;

 private:
  void TrackBarChange(TPersistent* Sender);

  TWeak<TvxTrackBar> FTrackBar;
  TWeak<TvxValueLabel> FValueLabel;
};

// A title, an angle button as high as the compound and a value label beside it that shows the angle with
// DecimalDigits decimals and Suffix.
class TvxCompoundAngleBar : public TvxCompoundControl {
  DECLARE_CLASS(TvxCompoundAngleBar, TvxCompoundControl)
  static void DescribeClass(TClassBuilder<TvxCompoundAngleBar>& c);

 public:
  explicit TvxCompoundAngleBar(TComponent* AOwner);

  float Value() const;
  void SetValue(float Value);
  float Frequency() const;
  void SetFrequency(float Value);
  int DecimalDigits() const;
  void SetDecimalDigits(int Value);
  std::u16string Suffix() const;
  void SetSuffix(const std::u16string& Value);
  // Each real change of the angle, from the user or from code.
  TNotifyEvent OnChange;

  TvxAngleButton* AngleButton() const { return FAngleButton.Get(); }
  TvxValueLabel* ValueLabel() const { return FValueLabel.Get(); }

  TVariant GetData() override;
  void SetData(const TVariant& Value) override;
  // The knob stays square as the compound's height changes.
  void Realign() override;

 protected:
  ~TvxCompoundAngleBar() override = default;

 private:
  void ButtonChange(TPersistent* Sender);

  TWeak<TvxAngleButton> FAngleButton;
  TWeak<TvxValueLabel> FValueLabel;
};

// A title and a colour button.
class TvxCompoundColorButton : public TvxCompoundControl {
  DECLARE_CLASS(TvxCompoundColorButton, TvxCompoundControl)
  static void DescribeClass(TClassBuilder<TvxCompoundColorButton>& c);

 public:
  explicit TvxCompoundColorButton(TComponent* AOwner);

  std::string Color() const;
  void SetColor(const std::string& Value);
  TNotifyEvent OnChange;

  TvxColorButton* ColorButton() const { return FColorButton.Get(); }

 protected:
  ~TvxCompoundColorButton() override = default;

 private:
  void ButtonChange(TPersistent* Sender);

  TWeak<TvxColorButton> FColorButton;
};

// A title and a pop-up box.
class TvxCompoundPopupBox : public TvxCompoundControl {
  DECLARE_CLASS(TvxCompoundPopupBox, TvxCompoundControl)
  static void DescribeClass(TClassBuilder<TvxCompoundPopupBox>& c);

 public:
  explicit TvxCompoundPopupBox(TComponent* AOwner);

  TvxWideStrings& Items() const;
  void SetItems(const TvxWideStrings& Value);
  int ItemIndex() const;
  void SetItemIndex(int Value);
  TNotifyEvent OnChange;

  TvxPopupBox* PopupBox() const { return FPopupBox.Get(); }

 protected:
  ~TvxCompoundPopupBox() override = default;

 private:
  void BoxChange(TPersistent* Sender);

  TWeak<TvxPopupBox> FPopupBox;
  // Answers for the box's items once the box is gone.
  std::unique_ptr<TvxWideStrings> FNoItems;
};
