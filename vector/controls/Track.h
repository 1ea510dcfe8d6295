#pragma once
// The track: a value between Min and Max shown by a thumb whose length stands for ViewportSize, the part of the
// range in view. Dragging the thumb moves the value; a press beside it pages toward the press. Scroll bars hold
// one per direction.
#include "controls/Control.h"

// Min, Max, ViewportSize and a value kept within Min .. Max - ViewportSize, never below Min. Each setter answers
// whether Value changed; non-finite input changes nothing.
class TvxRangeValue {
 public:
  float Min() const { return FMin; }
  float Max() const { return FMax; }
  float Value() const { return FValue; }
  float ViewportSize() const { return FViewportSize; }
  bool SetMin(float AValue);
  bool SetMax(float AValue);
  // Below 0 counts as 0.
  bool SetViewportSize(float AValue);
  bool SetValue(float AValue);
  // The highest value the range allows.
  float Top() const;
  // Where Value lies between Min and Top, 0 .. 1; 0 when nothing can move.
  double Fraction() const;

 private:
  bool Reclamp();
  float FMin = 0;
  float FMax = 100;
  float FValue = 0;
  float FViewportSize = 0;
};

class TvxTrack;

// The draggable part inside a track: dragging it moves the nearest track around it, and IsPressed shows while
// the drag lasts.
class TvxThumb : public TvxControl {
  DECLARE_CLASS(TvxThumb, TvxControl)
  static void DescribeClass(TClassBuilder<TvxThumb>& c);

 public:
  explicit TvxThumb(TComponent* AOwner);

  bool IsPressed() const { return FIsPressed; }
  TvxTrack* Track() const;

  void MouseDown(TMouseButton Button, TShiftState Shift, float X, float Y) override;
  void MouseMove(TShiftState Shift, float X, float Y, float Dx, float Dy) override;
  void MouseUp(TMouseButton Button, TShiftState Shift, float X, float Y) override;

 protected:
  ~TvxThumb() override = default;

 private:
  void SetPressed(bool Value);
  // The pointer along the track, in the track's coordinates.
  float AlongTrack(TvxTrack* ATrack, float X, float Y);
  bool FIsPressed = false;
  float FDownAt = 0;
  float FDownValue = 0;
};

class TvxTrack : public TvxControl {
  DECLARE_CLASS(TvxTrack, TvxControl)
  static void DescribeClass(TClassBuilder<TvxTrack>& c);

 public:
  explicit TvxTrack(TComponent* AOwner);

  float Min() const { return FRange.Min(); }
  void SetMin(float Value);
  float Max() const { return FRange.Max(); }
  void SetMax(float Value);
  float Value() const { return FRange.Value(); }
  void SetValue(float Value);
  float ViewportSize() const { return FRange.ViewportSize(); }
  void SetViewportSize(float Value);
  TvxOrientation Orientation() const { return FOrientation; }
  void SetOrientation(TvxOrientation Value);
  TNotifyEvent OnChange;

  // The length of the track along its orientation, and the thumb's there.
  float TrackLength() const;
  float ThumbLength() const;
  // The thumb's rectangle in the track's coordinates.
  TvxRect ThumbRect() const;
  // How much the value moves when the thumb moves ADistance pixels.
  float ValueForDistance(float ADistance) const;
  // The part the track moves: its "thumb", nil when the style has none.
  TvxVisualObject* ThumbPart();

  void Realign() override;
  // A press beside the thumb pages toward it.
  void MouseDown(TMouseButton Button, TShiftState Shift, float X, float Y) override;

 protected:
  ~TvxTrack() override = default;
  void ApplyStyle() override;

 private:
  // After a change of the range: the thumb's place, and OnChange when Value moved.
  void Changed(bool AValueChanged);
  void PlaceThumb();
  TvxRangeValue FRange;
  TvxOrientation FOrientation = vgHorizontal;
};

// A track with the look of the HUD windows.
class TvxHudTrack : public TvxTrack {
  DECLARE_CLASS(TvxHudTrack, TvxTrack)

 public:
  explicit TvxHudTrack(TComponent* AOwner) : TvxTrack(AOwner) {}

 protected:
  ~TvxHudTrack() override = default;
};
