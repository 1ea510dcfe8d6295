#pragma once
// Scroll bars: a track between two arrow buttons, the pair for the bar's orientation shown and the other hidden.
// An arrow steps by SmallChange and keeps stepping while it is held; the wheel over the bar scrolls it.
#include "controls/Track.h"

class TvxButton;
class TvxTimer;

class TvxScrollBar : public TvxControl {
  DECLARE_CLASS(TvxScrollBar, TvxControl)
  static void DescribeClass(TClassBuilder<TvxScrollBar>& c);

 public:
  explicit TvxScrollBar(TComponent* AOwner);

  float Min() const { return FRange.Min(); }
  void SetMin(float Value);
  float Max() const { return FRange.Max(); }
  void SetMax(float Value);
  float Value() const { return FRange.Value(); }
  void SetValue(float Value);
  float ViewportSize() const { return FRange.ViewportSize(); }
  void SetViewportSize(float Value);
  // Below 0 counts as 0.
  float SmallChange() const { return FSmallChange; }
  void SetSmallChange(float Value);
  TvxOrientation Orientation() const { return FOrientation; }
  void SetOrientation(TvxOrientation Value);
  TNotifyEvent OnChange;

  // The track shown for the orientation; nil when the style has none.
  TvxTrack* Track() const;
  // While an arrow is held, the timer that repeats its step.
  TvxTimer* RepeatTimer() const { return FRepeatTimer; }

  void MouseWheel(TShiftState Shift, int32_t WheelDelta, bool& Handled) override;

 protected:
  ~TvxScrollBar() override = default;
  void ApplyStyle() override;
  void FreeStyle() override;

 private:
  enum TPart { ptHTrack, ptVTrack, ptLeft, ptRight, ptTop, ptBottom, ptCount };
  // After a change of the range: the parts follow, and OnChange when Value moved.
  void Changed(bool AValueChanged);
  // Hands the range to the tracks and shows the parts of the orientation.
  void UpdateParts();
  void TrackChange(TPersistent* Sender);
  void ButtonMouseDown(TPersistent* Sender, TMouseButton Button, TShiftState Shift, float X, float Y);
  void ButtonMouseUp(TPersistent* Sender, TMouseButton Button, TShiftState Shift, float X, float Y);
  void RepeatTick(TPersistent* Sender);
  void StopRepeat();

  TvxRangeValue FRange;
  float FSmallChange = 1;
  TvxOrientation FOrientation = vgHorizontal;
  TWeak<TvxVisualObject> FParts[ptCount];
  bool FUpdatingParts = false;
  TvxTimer* FRepeatTimer = nullptr;  // owned, made at the first held arrow
  TWeak<TvxButton> FRepeatButton;
  float FRepeatStep = 0;
};

// A thin scroll bar without arrows, for places where a full one would take too much room.
class TvxSmallScrollBar : public TvxScrollBar {
  DECLARE_CLASS(TvxSmallScrollBar, TvxScrollBar)

 public:
  explicit TvxSmallScrollBar(TComponent* AOwner) : TvxScrollBar(AOwner) {}

 protected:
  ~TvxSmallScrollBar() override = default;
};

// A scroll bar with the look of the HUD windows.
class TvxHudScrollBar : public TvxScrollBar {
  DECLARE_CLASS(TvxHudScrollBar, TvxScrollBar)

 public:
  explicit TvxHudScrollBar(TComponent* AOwner) : TvxScrollBar(AOwner) {}

 protected:
  ~TvxHudScrollBar() override = default;
};
