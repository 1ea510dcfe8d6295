/*
 * Turns pointer presses, drags and keys into a value held in FRange, and lays out the style's
 * "htrack", "vtrack", "thumb" and "fill" parts to show it. A pointer position goes through ValueAt
 * and Snap, a key through Snap alone, and both end in SetValue; a value set from code is not
 * snapped. Changed then places the parts, refreshes bound controls and raises OnChange, in that
 * order. MouseDown, MouseMove and MouseUp share FDragging, FGrab and FDragStart, and FDragging
 * also tells Changed to hold OnChange back when Tracking is off.
 */
#include "controls/TrackBar.h"

#include <algorithm>
#include <cmath>

#include "ui/Keys.h"

namespace {

namespace keys = plat::ui::keys;

// Without a Frequency an arrow moves a hundredth of the range and a page a tenth.
constexpr double StepsPerRange = 100;
constexpr double PagesPerRange = 10;

}  // namespace

const TClassInfo& TvxTrackBar::StaticClassInfo() { return ClassInfoOf<TvxTrackBar>("TvxTrackBar"); }

void TvxTrackBar::DescribeClass(TClassBuilder<TvxTrackBar>& c) {
  PublishFocusProperties(c);
  PublishBindingSource(c);
  c.Property("Min", &TvxTrackBar::Min, &TvxTrackBar::SetMin).Default(0.0f);
  c.Property("Max", &TvxTrackBar::Max, &TvxTrackBar::SetMax).Default(100.0f);
  c.Property("Value", &TvxTrackBar::Value, &TvxTrackBar::SetValue).Default(0.0f);
  c.Property("Frequency", &TvxTrackBar::Frequency, &TvxTrackBar::SetFrequency).Default(0.0f);
  c.Property("Orientation", &TvxTrackBar::Orientation, &TvxTrackBar::SetOrientation).Default(vgHorizontal);
  c.Property("Tracking", &TvxTrackBar::Tracking, &TvxTrackBar::SetTracking).Default(false);
  c.Event("OnChange", &TvxTrackBar::OnChange);
}

TvxTrackBar::TvxTrackBar(TComponent* AOwner) : TvxControl(AOwner) {
  SetCanFocused(true);
  SetAutoCapture(true);
}

// Changed runs even when the value stays put, because a new bound alone shifts the thumb: 50
// stands halfway in 0 .. 100 but a quarter along in 0 .. 200.
void TvxTrackBar::SetMin(float Value) { Changed(FRange.SetMin(Value)); }

void TvxTrackBar::SetMax(float Value) { Changed(FRange.SetMax(Value)); }

void TvxTrackBar::SetValue(float Value) {
  if (FRange.SetValue(Value)) Changed(true);
}

// A non-finite step leaves the old one. The present value is not moved onto the new grid; the next
// pick by pointer or key does that.
void TvxTrackBar::SetFrequency(float Value) {
  if (std::isfinite(Value)) FFrequency = std::max(Value, 0.0f);
}

void TvxTrackBar::SetOrientation(TvxOrientation Value) {
  if (FOrientation == Value) return;
  FOrientation = Value;
  PlaceParts();
}

void TvxTrackBar::Changed(bool AValueChanged) {
  PlaceParts();
  if (!AValueChanged) return;
  // Refreshing bound controls can run code that frees the track bar, so members are read
  // afterwards only if self still holds.
  const TWeak<TvxTrackBar> self(this);
  UpdateBoundControls();
  // A drag without tracking reports once, at its end.
  if (self && !(FDragging && !FTracking)) OnChange(this);
}

TVariant TvxTrackBar::GetData() { return TVariant(Value()); }

void TvxTrackBar::SetData(const TVariant& Value) {
  if (double v = 0; DataToNumber(Value, v)) SetValue(float(v));
}

TvxVisualObject* TvxTrackBar::Part(const char* AName) {
  TvxObject* part = FindResource(AName);
  return part ? part->GetVisual() : nullptr;
}

TvxRect TvxTrackBar::ThumbRect() {
  TvxVisualObject* thumb = Part("thumb");
  if (!thumb) return {};
  const bool horizontal = FOrientation == vgHorizontal;
  const float length = std::max(horizontal ? Width() : Height(), 0.0f);
  const float thumbLength = horizontal ? thumb->Width() : thumb->Height();
  // The thumb travels over the length it does not cover itself: on a bar 200 wide with a thumb of
  // 20, a Fraction of 0.25 gives 180 * 0.25 = 45. A thumb longer than the bar stays at 0.
  const float at = float(std::max(length - thumbLength, 0.0f) * FRange.Fraction());
  // Across the track the thumb keeps its own size, centred.
  if (horizontal) {
    const float top = (Height() - thumb->Height()) / 2;
    return {at, top, at + thumbLength, top + thumb->Height()};
  }
  const float left = (Width() - thumb->Width()) / 2;
  return {left, at, left + thumb->Width(), at + thumbLength};
}

// The grid starts at Min, not at 0: with Min 5 and Frequency 10, 22 becomes 5 + round(1.7) * 10 =
// 25. The clamp comes last because rounding can overshoot: 100 with a step of 40 gives 120, cut
// back to 100.
float TvxTrackBar::Snap(double AValue) const {
  if (FFrequency > 0) AValue = double(Min()) + std::round((AValue - double(Min())) / FFrequency) * FFrequency;
  return float(std::clamp(AValue, double(Min()), double(FRange.Top())));
}

// The reverse of ThumbRect, taking AAlong as the thumb's centre. With a bar of 200, a thumb of 20
// and a range of 0 .. 100, 55 gives (55 - 10) / 180 = 0.25, so 25. With no room to move, the
// present value comes back.
float TvxTrackBar::ValueAt(float AAlong) {
  const TvxRect thumb = ThumbRect();
  const bool horizontal = FOrientation == vgHorizontal;
  const float thumbLength = horizontal ? thumb.Right - thumb.Left : thumb.Bottom - thumb.Top;
  const double free = double(horizontal ? Width() : Height()) - thumbLength;
  if (free <= 0 || !std::isfinite(AAlong)) return Value();
  const double t = std::clamp((double(AAlong) - thumbLength / 2.0) / free, 0.0, 1.0);
  return Snap(double(Min()) + t * (double(FRange.Top()) - double(Min())));
}

void TvxTrackBar::PlaceParts() {
  if (IsDestroying()) return;
  const bool horizontal = FOrientation == vgHorizontal;
  TvxVisualObject* htrack = Part("htrack");
  TvxVisualObject* vtrack = Part("vtrack");
  if (htrack) htrack->SetVisible(horizontal || !vtrack);
  if (vtrack) vtrack->SetVisible(!horizontal);
  TvxVisualObject* track = horizontal ? htrack : vtrack;
  TvxVisualObject* thumb = Part("thumb");
  if (!thumb) return;
  const TvxRect r = ThumbRect();
  // The parts sit in the style copy, which lies over the track bar.
  auto toParent = [this](TvxVisualObject* APart, TvxRect R) {
    // ThumbRect answers in the track bar's coordinates while SetBounds takes those of the parent,
    // so the position of each visual object in between is taken off: under a parent at 4, a left
    // edge of 45 becomes 41.
    for (TvxObject* p = APart->Parent(); p && p != this; p = p->Parent())
      if (TvxVisualObject* v = p->GetVisual()) OffsetRect(R, -v->Position().X(), -v->Position().Y());
    return R;
  };
  const TvxRect t = toParent(thumb, r);
  thumb->SetBounds(t.Left, t.Top, t.Right - t.Left, t.Bottom - t.Top);
  TvxVisualObject* fill = Part("fill");
  if (!fill || !track) return;
  // The fill runs along the track from its start to the thumb's centre.
  const TvxRect tr = track->GetParentedRect();
  const TvxRect f = horizontal ? TvxRect{tr.Left, tr.Top, std::max(tr.Left, (r.Left + r.Right) / 2), tr.Bottom}
                               : TvxRect{tr.Left, tr.Top, tr.Right, std::max(tr.Top, (r.Top + r.Bottom) / 2)};
  const TvxRect ft = toParent(fill, f);
  fill->SetBounds(ft.Left, ft.Top, ft.Right - ft.Left, ft.Bottom - ft.Top);
}

void TvxTrackBar::Realign() {
  if (DisableAlign() || IsDestroying()) return;
  inherited::Realign();
  PlaceParts();
}

void TvxTrackBar::ApplyStyle() {
  inherited::ApplyStyle();
  PlaceParts();
}

void TvxTrackBar::MouseDown(TMouseButton Button, TShiftState Shift, float X, float Y) {
  const TWeak<TvxTrackBar> self(this);
  inherited::MouseDown(Button, Shift, X, Y);
  if (!self || Button != mbLeft) return;
  const TvxRect thumb = ThumbRect();
  const float along = Along(X, Y);
  const float from = Along(thumb.Left, thumb.Top), to = Along(thumb.Right, thumb.Bottom);
  // Both fields are set before the jump below: FDragStart so that MouseUp counts the jump as a
  // change, FDragging so that Changed keeps quiet about it without tracking.
  FDragStart = Value();
  FDragging = true;
  // Taken by the thumb it keeps its hold; anywhere else the thumb first jumps under the pointer.
  if (along >= from && along <= to) {
    // A thumb from 45 to 65 pressed at 60 gives 5; MouseMove takes that off again, so the thumb
    // does not leap to centre itself under the pointer.
    FGrab = along - (from + to) / 2;
  } else {
    FGrab = 0;
    SetValue(ValueAt(along));
  }
}

void TvxTrackBar::MouseMove(TShiftState Shift, float X, float Y, float Dx, float Dy) {
  const TWeak<TvxTrackBar> self(this);
  inherited::MouseMove(Shift, X, Y, Dx, Dy);
  if (self && FDragging) SetValue(ValueAt(Along(X, Y) - FGrab));
}

void TvxTrackBar::MouseUp(TMouseButton Button, TShiftState Shift, float X, float Y) {
  const TWeak<TvxTrackBar> self(this);
  if (Button == mbLeft && FDragging) {
    // Cleared before OnChange, so a value set by the handler is reported at once. A drag that ends
    // where it began reports nothing.
    FDragging = false;
    if (!FTracking && Value() != FDragStart) OnChange(this);
  }
  if (self) inherited::MouseUp(Button, Shift, X, Y);
}

void TvxTrackBar::KeyDown(uint16_t& Key, char16_t& KeyChar, TShiftState Shift) {
  const double range = double(Max()) - double(Min());
  const double step = FFrequency > 0 ? FFrequency : range / StepsPerRange;
  // A page is never smaller than a step: in 0 .. 100 it is 10 without a Frequency, but 25 with a
  // Frequency of 25.
  const double page = std::max(step, range / PagesPerRange);
  // The arrows move the thumb the way they point; across a horizontal bar, Up counts as toward Max.
  const bool horizontal = FOrientation == vgHorizontal;
  double to = 0;
  switch (Key) {
    case keys::Left: to = double(Value()) - step; break;
    case keys::Right: to = double(Value()) + step; break;
    case keys::Up: to = double(Value()) + (horizontal ? step : -step); break;
    case keys::Down: to = double(Value()) + (horizontal ? -step : step); break;
    case keys::PageUp: to = double(Value()) - page; break;
    case keys::PageDown: to = double(Value()) + page; break;
    case keys::Home: to = Min(); break;
    case keys::End: to = FRange.Top(); break;
    default: inherited::KeyDown(Key, KeyChar, Shift); return;
  }
  // Zero marks the key as taken, even when the value already stands at its end and does not move.
  Key = 0;
  SetValue(Snap(to));
}

const TClassInfo& TvxHudTrackBar::StaticClassInfo() { return ClassInfoOf<TvxHudTrackBar>("TvxHudTrackBar"); }
