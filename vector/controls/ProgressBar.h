#pragma once
// The progress bar: its style's indicator shows how far Value lies from Min to Max, growing from the left when
// horizontal ("hindicator") and from the bottom when vertical ("vindicator"); the indicator of the other
// orientation is hidden. It shows the data a binding hands it.
#include "controls/Control.h"
#include "controls/Track.h"

class TvxProgressBar : public TvxControl {
  DECLARE_CLASS(TvxProgressBar, TvxControl)
  static void DescribeClass(TClassBuilder<TvxProgressBar>& c);

 public:
  explicit TvxProgressBar(TComponent* AOwner);

  // Kept as set, also outside Min .. Max: the indicator shows it cut to the range, so the order in which a
  // layout sets them does not matter. Values that are no finite number are refused.
  float Min() const { return FMin; }
  void SetMin(float Value);
  float Max() const { return FMax; }
  void SetMax(float Value);
  float Value() const { return FValue; }
  void SetValue(float Value);
  TvxOrientation Orientation() const { return FOrientation; }
  void SetOrientation(TvxOrientation Value);
  // The part of the range Value covers, 0 .. 1; 0 for a range that is empty or upside down.
  float Fraction() const;

  // Data that is no number leaves the value as it is.
  TVariant GetData() override { return TVariant(FValue); }
  void SetData(const TVariant& Value) override;
  void Realign() override;

 protected:
  ~TvxProgressBar() override = default;
  void ApplyStyle() override;

 private:
  // Sizes the indicator of the orientation and hides the other.
  void UpdateIndicator();
  TvxVisualObject* Part(const char* AName);

  float FMin = 0;
  float FMax = 100;
  float FValue = 0;
  TvxOrientation FOrientation = vgHorizontal;
  bool FUpdating = false;
};
