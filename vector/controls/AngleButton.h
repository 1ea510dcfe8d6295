#pragma once
// The angle button: a knob whose Value is an angle in degrees, 0 pointing right and growing counter-clockwise,
// kept in 0 .. 360. A press and a drag turn it to the pointer's direction from its centre, snapped to Frequency;
// the arrow keys step it and Home turns it back to 0. Its style's "tick" part turns with the value, and its
// "tracktext" part shows the value while the knob is dragged. OnChange tells each real change, from the user or
// from code, and bound controls show the value.
#include "controls/Control.h"

class TvxAngleButton : public TvxControl {
  DECLARE_CLASS(TvxAngleButton, TvxControl)
  static void DescribeClass(TClassBuilder<TvxAngleButton>& c);

 public:
  explicit TvxAngleButton(TComponent* AOwner);

  float Value() const { return FValue; }
  // Brought into 0 .. 360 (360 is 0); a value that is not finite changes nothing.
  void SetValue(float Value);
  // The step that angles picked with the pointer or the keys snap to; 0 for none, below 0 counts as 0.
  float Frequency() const { return FFrequency; }
  void SetFrequency(float Value);
  TNotifyEvent OnChange;

  // The angle the pointer at (X, Y), own coordinates, points to from the centre, snapped; the current value when
  // the point is the centre itself.
  float ValueAt(float X, float Y) const;
  bool Dragging() const { return FDragging; }

  TVariant GetData() override { return TVariant(FValue); }
  // Data that is no number leaves the value as it is.
  void SetData(const TVariant& Value) override;

  void MouseDown(TMouseButton Button, TShiftState Shift, float X, float Y) override;
  void MouseMove(TShiftState Shift, float X, float Y, float Dx, float Dy) override;
  void MouseUp(TMouseButton Button, TShiftState Shift, float X, float Y) override;
  void KeyDown(uint16_t& Key, char16_t& KeyChar, TShiftState Shift) override;
  void Realign() override;

 protected:
  ~TvxAngleButton() override = default;
  void ApplyStyle() override;

 private:
  void ShowValue();
  float Snap(double AAngle) const;

  float FValue = 0;
  float FFrequency = 0;
  bool FDragging = false;
  // Where on the radius the look's thumb sits, from the centre (0) to the rim (1); below 0 while unknown.
  float FThumbRadius = -1;
};

class TvxHudAngleButton : public TvxAngleButton {
  DECLARE_CLASS(TvxHudAngleButton, TvxAngleButton)

 public:
  explicit TvxHudAngleButton(TComponent* AOwner) : TvxAngleButton(AOwner) {}

 protected:
  ~TvxHudAngleButton() override = default;
};
