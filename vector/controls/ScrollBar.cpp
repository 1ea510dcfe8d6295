#include "controls/ScrollBar.h"

#include <cmath>

#include "controls/Buttons.h"
#include "foundation/Timer.h"

namespace {

// A held arrow waits this long before it repeats, then steps at the shorter period, as desktop scroll bars do.
constexpr int RepeatDelayMs = 400;
constexpr int RepeatPeriodMs = 50;
// One notch of the wheel scrolls three small changes, as desktops scroll three lines.
constexpr float WheelNotch = 120;
constexpr float StepsPerNotch = 3;

constexpr const char* PartNames[] = {"htrack", "vtrack", "leftbutton", "rightbutton", "topbutton", "bottombutton"};

}  // namespace

const TClassInfo& TvxScrollBar::StaticClassInfo() { return ClassInfoOf<TvxScrollBar>("TvxScrollBar"); }

void TvxScrollBar::DescribeClass(TClassBuilder<TvxScrollBar>& c) {
  c.Property("Min", &TvxScrollBar::Min, &TvxScrollBar::SetMin).Default(0.0f);
  c.Property("Max", &TvxScrollBar::Max, &TvxScrollBar::SetMax).Default(100.0f);
  c.Property("Value", &TvxScrollBar::Value, &TvxScrollBar::SetValue).Default(0.0f);
  c.Property("ViewportSize", &TvxScrollBar::ViewportSize, &TvxScrollBar::SetViewportSize).Default(0.0f);
  c.Property("SmallChange", &TvxScrollBar::SmallChange, &TvxScrollBar::SetSmallChange).Default(1.0f);
  c.Property("Orientation", &TvxScrollBar::Orientation, &TvxScrollBar::SetOrientation).Default(vgHorizontal);
  c.Event("OnChange", &TvxScrollBar::OnChange);
}

TvxScrollBar::TvxScrollBar(TComponent* AOwner) : TvxControl(AOwner) {}

void TvxScrollBar::SetMin(float Value) { Changed(FRange.SetMin(Value)); }

void TvxScrollBar::SetMax(float Value) { Changed(FRange.SetMax(Value)); }

void TvxScrollBar::SetValue(float Value) {
  if (FRange.SetValue(Value)) Changed(true);
}

void TvxScrollBar::SetViewportSize(float Value) { Changed(FRange.SetViewportSize(Value)); }

void TvxScrollBar::SetSmallChange(float Value) {
  if (std::isfinite(Value)) FSmallChange = std::fmax(Value, 0.0f);
}

void TvxScrollBar::SetOrientation(TvxOrientation Value) {
  if (FOrientation == Value) return;
  FOrientation = Value;
  UpdateParts();
}

void TvxScrollBar::Changed(bool AValueChanged) {
  const TWeak<TvxScrollBar> self(this);
  UpdateParts();
  if (self && AValueChanged) OnChange(this);
}

TvxTrack* TvxScrollBar::Track() const {
  return dynamic_cast<TvxTrack*>(FParts[FOrientation == vgHorizontal ? ptHTrack : ptVTrack].Get());
}

void TvxScrollBar::UpdateParts() {
  if (IsDestroying()) return;
  const bool horizontal = FOrientation == vgHorizontal;
  // The tracks answer with their own change events while they take the range; those are echoes, not input.
  FUpdatingParts = true;
  for (TPart p : {ptHTrack, ptVTrack})
    if (auto* track = dynamic_cast<TvxTrack*>(FParts[p].Get())) {
      track->SetOrientation(p == ptHTrack ? vgHorizontal : vgVertical);
      track->SetMin(FRange.Min());
      track->SetMax(FRange.Max());
      track->SetViewportSize(FRange.ViewportSize());
      track->SetValue(FRange.Value());
    }
  FUpdatingParts = false;
  for (int p = 0; p < ptCount; ++p)
    if (TvxVisualObject* part = FParts[p].Get()) {
      const bool shown = (p == ptHTrack || p == ptLeft || p == ptRight) == horizontal;
      part->SetVisible(shown);
    }
}

void TvxScrollBar::ApplyStyle() {
  inherited::ApplyStyle();
  for (int p = 0; p < ptCount; ++p) {
    TvxObject* found = FindResource(PartNames[p]);
    TvxVisualObject* part = found ? found->GetVisual() : nullptr;
    FParts[p].Reset(part);
    // The parts belong to the bar: they take the pointer, never the focus.
    if (part) part->SetCanFocused(false);
    // Styled now rather than at the next paint, so a track's thumb is there to be placed.
    if (auto* control = dynamic_cast<TvxControl*>(part)) control->ApplyResource();
    if (auto* track = dynamic_cast<TvxTrack*>(part)) track->OnChange.Bind(this, &TvxScrollBar::TrackChange);
    if (auto* button = dynamic_cast<TvxButton*>(part)) {
      button->OnMouseDown.Bind(this, &TvxScrollBar::ButtonMouseDown);
      button->OnMouseUp.Bind(this, &TvxScrollBar::ButtonMouseUp);
    }
  }
  UpdateParts();
}

void TvxScrollBar::FreeStyle() {
  StopRepeat();
  for (TWeak<TvxVisualObject>& part : FParts) part.Reset();
  inherited::FreeStyle();
}

void TvxScrollBar::TrackChange(TPersistent* Sender) {
  auto* track = dynamic_cast<TvxTrack*>(Sender);
  if (FUpdatingParts || !track) return;
  SetValue(track->Value());
}

void TvxScrollBar::ButtonMouseDown(TPersistent* Sender, TMouseButton Button, TShiftState, float, float) {
  auto* button = dynamic_cast<TvxButton*>(Sender);
  if (!button || Button != mbLeft) return;
  const bool back = button == FParts[ptLeft].Get() || button == FParts[ptTop].Get();
  FRepeatStep = back ? -FSmallChange : FSmallChange;
  FRepeatButton.Reset(button);
  if (!FRepeatTimer) {
    FRepeatTimer = new TvxTimer(this);
    FRepeatTimer->SetOnTimer(this, &TvxScrollBar::RepeatTick);
  }
  FRepeatTimer->SetInterval(RepeatDelayMs);
  FRepeatTimer->SetEnabled(true);
  SetValue(Value() + FRepeatStep);
}

void TvxScrollBar::ButtonMouseUp(TPersistent*, TMouseButton Button, TShiftState, float, float) {
  if (Button == mbLeft) StopRepeat();
}

void TvxScrollBar::RepeatTick(TPersistent*) {
  // A button that lost its press some other way (freed, restyled) stops the repeat as its release would.
  TvxButton* button = FRepeatButton.Get();
  if (!button || !button->IsPressed()) {
    StopRepeat();
    return;
  }
  FRepeatTimer->SetInterval(RepeatPeriodMs);
  SetValue(Value() + FRepeatStep);
}

void TvxScrollBar::StopRepeat() {
  FRepeatButton.Reset();
  if (FRepeatTimer) FRepeatTimer->SetEnabled(false);
}

void TvxScrollBar::MouseWheel(TShiftState Shift, int32_t WheelDelta, bool& Handled) {
  const TWeak<TvxScrollBar> self(this);
  inherited::MouseWheel(Shift, WheelDelta, Handled);
  if (!self || Handled) return;
  // The wheel turned away from the user (a positive delta) scrolls back toward Min.
  SetValue(Value() - float(WheelDelta) / WheelNotch * StepsPerNotch * FSmallChange);
  Handled = true;
}

const TClassInfo& TvxSmallScrollBar::StaticClassInfo() {
  return ClassInfoOf<TvxSmallScrollBar>("TvxSmallScrollBar");
}

const TClassInfo& TvxHudScrollBar::StaticClassInfo() { return ClassInfoOf<TvxHudScrollBar>("TvxHudScrollBar"); }
