#pragma once
// The track bar: a value between Min and Max picked with a thumb that slides along a track, the track's "fill"
// running from the start up to the thumb. A press on the track moves the thumb there and drags it; the arrow
// keys, Home, End, PageUp and PageDown move it from the keyboard.
#include "controls/Track.h"

class TvxTrackBar : public TvxControl {
  DECLARE_CLASS(TvxTrackBar, TvxControl)
  static void DescribeClass(TClassBuilder<TvxTrackBar>& c);

 public:
  explicit TvxTrackBar(TComponent* AOwner);

  float Min() const { return FRange.Min(); }
  void SetMin(float Value);
  float Max() const { return FRange.Max(); }
  void SetMax(float Value);
  float Value() const { return FRange.Value(); }
  void SetValue(float Value);
  // The step that values picked with the pointer or the keys snap to, counted from Min; 0 for none. Below 0
  // counts as 0.
  float Frequency() const { return FFrequency; }
  void SetFrequency(float Value);
  TvxOrientation Orientation() const { return FOrientation; }
  void SetOrientation(TvxOrientation Value);
  // On: OnChange comes with every movement of a drag. Off: once, when the drag ends.
  bool Tracking() const { return FTracking; }
  void SetTracking(bool Value) { FTracking = Value; }
  TNotifyEvent OnChange;

  // Bound controls show the value.
  TVariant GetData() override;
  void SetData(const TVariant& Value) override;

  // The thumb's rectangle in the track bar's coordinates; empty without a thumb in the style.
  TvxRect ThumbRect();
  // The value the pointer at AAlong (along the orientation, own coordinates) picks, snapped to Frequency.
  float ValueAt(float AAlong);

  void Realign() override;
  void MouseDown(TMouseButton Button, TShiftState Shift, float X, float Y) override;
  void MouseMove(TShiftState Shift, float X, float Y, float Dx, float Dy) override;
  void MouseUp(TMouseButton Button, TShiftState Shift, float X, float Y) override;
  void KeyDown(uint16_t& Key, char16_t& KeyChar, TShiftState Shift) override;

 protected:
  ~TvxTrackBar() override = default;
  void ApplyStyle() override;

 private:
  void Changed(bool AValueChanged);
  void PlaceParts();
  TvxVisualObject* Part(const char* AName);
  float Snap(double AValue) const;
  float Along(float X, float Y) const { return FOrientation == vgHorizontal ? X : Y; }

  TvxRangeValue FRange;
  float FFrequency = 0;
  TvxOrientation FOrientation = vgHorizontal;
  bool FTracking = false;
  bool FDragging = false;
  float FGrab = 0;        // where the thumb was taken, from its centre
  float FDragStart = 0;   // the value when the drag began
};

// A track bar with the look of the HUD windows.
class TvxHudTrackBar : public TvxTrackBar {
  DECLARE_CLASS(TvxHudTrackBar, TvxTrackBar)

 public:
  explicit TvxHudTrackBar(TComponent* AOwner) : TvxTrackBar(AOwner) {}

 protected:
  ~TvxHudTrackBar() override = default;
};
