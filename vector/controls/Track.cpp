/*
 * Keeps a value inside a range and lets a thumb show and change it. The track's setters go through
 * the range, which clamps, and then the thumb is placed and OnChange told. A drag runs the other
 * way: the thumb turns the pointer's distance along the track into a value and hands it to
 * SetValue, which moves the thumb in turn. A press on the track beside the thumb steps by a page.
 */
#include "controls/Track.h"

#include <algorithm>
#include <cmath>

namespace {

// A thumb never gets shorter than this, nor than the track is thick, so it stays easy to take hold of.
constexpr float MinThumbLength = 8;

void RunTriggers(TvxVisualObject* AControl, const char* ATrigger) {
  const TWeak<TvxVisualObject> alive(AControl);
  AControl->StartTriggerAnimation(AControl, ATrigger);
  // Starting the animation may free the control, so the effect is applied only if it is still
  // there.
  if (alive) AControl->ApplyTriggerEffect(AControl, ATrigger);
}

}  // namespace

// Range value

float TvxRangeValue::Top() const { return std::max(FMin, FMax - FViewportSize); }

// Where the value stands between Min and Top, from 0 to 1. With Min 0, Max 100 and a viewport of
// 20, Top is 80, so a value of 40 gives 0.5. An empty range gives 0 instead of dividing by zero.
double TvxRangeValue::Fraction() const {
  // In double: the difference of two large singles may not fit a single.
  const double span = double(Top()) - double(FMin);
  return span > 0 ? std::clamp((double(FValue) - double(FMin)) / span, 0.0, 1.0) : 0.0;
}

bool TvxRangeValue::Reclamp() {
  const float old = FValue;
  // Top never lies below FMin, so the bounds are in order even when Max is less than Min: with Min
  // 10 and Max 5 the value becomes 10.
  FValue = std::clamp(FValue, FMin, Top());
  return FValue != old;
}

bool TvxRangeValue::SetMin(float AValue) {
  // NaN or an infinity leaves the range untouched and counts as no change.
  if (!std::isfinite(AValue)) return false;
  FMin = AValue;
  return Reclamp();
}

bool TvxRangeValue::SetMax(float AValue) {
  if (!std::isfinite(AValue)) return false;
  FMax = AValue;
  return Reclamp();
}

bool TvxRangeValue::SetViewportSize(float AValue) {
  if (!std::isfinite(AValue)) return false;
  FViewportSize = std::max(AValue, 0.0f);
  return Reclamp();
}

bool TvxRangeValue::SetValue(float AValue) {
  if (!std::isfinite(AValue)) return false;
  const float old = FValue;
  FValue = AValue;
  Reclamp();
  // Compared with the value from before the assignment, since Reclamp only tells whether AValue
  // had to be clamped: setting 150 when already at a top of 100 changes nothing.
  return FValue != old;
}

// Thumb

const TClassInfo& TvxThumb::StaticClassInfo() { return ClassInfoOf<TvxThumb>("TvxThumb"); }

void TvxThumb::DescribeClass(TClassBuilder<TvxThumb>& c) { c.Property("IsPressed", &TvxThumb::IsPressed); }

TvxThumb::TvxThumb(TComponent* AOwner) : TvxControl(AOwner) { SetAutoCapture(true); }

TvxTrack* TvxThumb::Track() const {
  // Climbs through whatever style parts lie between. Callers must expect null from a thumb outside
  // a track.
  for (TvxObject* p = Parent(); p; p = p->Parent())
    if (auto* t = dynamic_cast<TvxTrack*>(p)) return t;
  return nullptr;
}

void TvxThumb::SetPressed(bool Value) {
  if (FIsPressed == Value) return;
  FIsPressed = Value;
  RunTriggers(this, "IsPressed");
}

float TvxThumb::AlongTrack(TvxTrack* ATrack, float X, float Y) {
  const TvxPoint p = ATrack->AbsoluteToLocal(LocalToAbsolute({X, Y}));
  return ATrack->Orientation() == vgHorizontal ? p.X : p.Y;
}

void TvxThumb::MouseDown(TMouseButton Button, TShiftState Shift, float X, float Y) {
  const TWeak<TvxThumb> self(this);
  inherited::MouseDown(Button, Shift, X, Y);
  if (!self || Button != mbLeft) return;
  // The press is kept in the track's coordinates: the thumb itself moves under the pointer.
  if (TvxTrack* track = Track()) {
    FDownAt = AlongTrack(track, X, Y);
    FDownValue = track->Value();
  }
  SetPressed(true);
}

void TvxThumb::MouseMove(TShiftState Shift, float X, float Y, float Dx, float Dy) {
  const TWeak<TvxThumb> self(this);
  inherited::MouseMove(Shift, X, Y, Dx, Dy);
  if (!self || !FIsPressed) return;
  // Measured from the press and not from the last move, so clamping does not add up: a pointer
  // dragged past the end and back finds the thumb under the same spot again.
  if (TvxTrack* track = Track())
    track->SetValue(FDownValue + track->ValueForDistance(AlongTrack(track, X, Y) - FDownAt));
}

void TvxThumb::MouseUp(TMouseButton Button, TShiftState Shift, float X, float Y) {
  const TWeak<TvxThumb> self(this);
  // The press ends first, so code run by the inherited handling already sees IsPressed false.
  if (Button == mbLeft) SetPressed(false);
  if (self) inherited::MouseUp(Button, Shift, X, Y);
}

// Track

const TClassInfo& TvxTrack::StaticClassInfo() { return ClassInfoOf<TvxTrack>("TvxTrack"); }

void TvxTrack::DescribeClass(TClassBuilder<TvxTrack>& c) {
  c.Property("Min", &TvxTrack::Min, &TvxTrack::SetMin).Default(0.0f);
  c.Property("Max", &TvxTrack::Max, &TvxTrack::SetMax).Default(100.0f);
  c.Property("Value", &TvxTrack::Value, &TvxTrack::SetValue).Default(0.0f);
  c.Property("ViewportSize", &TvxTrack::ViewportSize, &TvxTrack::SetViewportSize).Default(0.0f);
  c.Property("Orientation", &TvxTrack::Orientation, &TvxTrack::SetOrientation).Default(vgHorizontal);
  c.Event("OnChange", &TvxTrack::OnChange);
}

TvxTrack::TvxTrack(TComponent* AOwner) : TvxControl(AOwner) { SetAutoCapture(true); }

void TvxTrack::SetMin(float Value) { Changed(FRange.SetMin(Value)); }

void TvxTrack::SetMax(float Value) { Changed(FRange.SetMax(Value)); }

void TvxTrack::SetValue(float Value) {
  // Only a moved value needs the thumb placed. The limits and the viewport place it regardless,
  // because its length depends on them too.
  if (FRange.SetValue(Value)) Changed(true);
}

void TvxTrack::SetViewportSize(float Value) { Changed(FRange.SetViewportSize(Value)); }

void TvxTrack::SetOrientation(TvxOrientation Value) {
  if (FOrientation == Value) return;
  FOrientation = Value;
  PlaceThumb();
}

void TvxTrack::Changed(bool AValueChanged) {
  PlaceThumb();
  // Comes last: the handler finds the thumb in its new place, and nothing here is touched
  // afterwards should it free the track.
  if (AValueChanged) OnChange(this);
}

float TvxTrack::TrackLength() const { return std::max(FOrientation == vgHorizontal ? Width() : Height(), 0.0f); }

float TvxTrack::ThumbLength() const {
  const float length = TrackLength();
  const float thick = std::max(FOrientation == vgHorizontal ? Height() : Width(), 0.0f);
  const double range = double(Max()) - double(Min());
  double thumb = 0;
  // Nothing to scroll: the thumb fills the track.
  if (range <= 0 || ViewportSize() >= range) thumb = length;
  else thumb = double(length) * ViewportSize() / range;
  // The track's length wins over the minimum. With a range of 1000 and a viewport of 20, a track
  // 200 long and 16 thick works out at 4 and gets a thumb of 16; a track only 10 long gets 10.
  return std::min<float>(length, std::max<float>(float(thumb), std::max(thick, MinThumbLength)));
}

TvxRect TvxTrack::ThumbRect() const {
  const float thumb = ThumbLength();
  // The thumb travels only the length it leaves free: 200 long with a thumb of 40 and a fraction
  // of 0.5 puts its start at 80.
  const float at = float((TrackLength() - thumb) * FRange.Fraction());
  if (FOrientation == vgHorizontal) return {at, 0, at + thumb, std::max(Height(), 0.0f)};
  return {0, at, std::max(Width(), 0.0f), at + thumb};
}

// The inverse of ThumbRect's placing, for distances: with 160 pixels free and 80 between Min and
// Top, 40 pixels are worth 20. A thumb that fills the track has nowhere to go, so a drag then adds
// nothing.
float TvxTrack::ValueForDistance(float ADistance) const {
  const double free = double(TrackLength()) - ThumbLength();
  if (free <= 0 || !std::isfinite(ADistance)) return 0;
  return float(double(ADistance) * (double(FRange.Top()) - double(Min())) / free);
}

TvxVisualObject* TvxTrack::ThumbPart() {
  TvxObject* part = FindResource("thumb");
  return part ? part->GetVisual() : nullptr;
}

void TvxTrack::PlaceThumb() {
  TvxVisualObject* thumb = ThumbPart();
  if (!thumb || IsDestroying()) return;
  TvxRect r = ThumbRect();
  // The thumb may sit in the style copy, which lies over the track but need not start at its corner.
  for (TvxObject* p = thumb->Parent(); p && p != this; p = p->Parent())
    if (TvxVisualObject* v = p->GetVisual()) OffsetRect(r, -v->Position().X(), -v->Position().Y());
  thumb->SetBounds(r.Left, r.Top, r.Right - r.Left, r.Bottom - r.Top);
}

void TvxTrack::Realign() {
  if (DisableAlign() || IsDestroying()) return;
  inherited::Realign();
  // Placed after the inherited alignment, so that the value decides where the thumb ends up.
  PlaceThumb();
}

void TvxTrack::ApplyStyle() {
  inherited::ApplyStyle();
  // The style just applied may have brought another thumb, which has yet to be given its bounds.
  PlaceThumb();
}

void TvxTrack::MouseDown(TMouseButton Button, TShiftState Shift, float X, float Y) {
  const TWeak<TvxTrack> self(this);
  inherited::MouseDown(Button, Shift, X, Y);
  if (!self || Button != mbLeft) return;
  // Taken from the calculation and not from the part, so paging works even when the style has no
  // thumb.
  const TvxRect thumb = ThumbRect();
  const float at = FOrientation == vgHorizontal ? X : Y;
  const float from = FOrientation == vgHorizontal ? thumb.Left : thumb.Top;
  const float to = FOrientation == vgHorizontal ? thumb.Right : thumb.Bottom;
  // Without a viewport a page is a tenth of the range.
  const float page = ViewportSize() > 0 ? ViewportSize() : float((double(Max()) - double(Min())) / 10);
  // A press within the thumb's span does nothing. At value 40 with a viewport of 20, a press
  // beyond the thumb asks for 60, and SetValue clamps at the ends.
  if (at < from) SetValue(Value() - page);
  else if (at > to) SetValue(Value() + page);
}

const TClassInfo& TvxHudTrack::StaticClassInfo() { return ClassInfoOf<TvxHudTrack>("TvxHudTrack"); }
