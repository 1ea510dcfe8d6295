/*
 * Turns a value within a range into the size of one of two style parts. Each setter stores its
 * input and calls UpdateIndicator, which looks up both parts afresh in the style tree, hides the
 * one for the other orientation and sizes the shown one by Fraction of its parent's free room.
 * ApplyStyle and Realign end in the same call, so the indicator also follows a new style or a new
 * layout.
 */
#include "controls/ProgressBar.h"

#include <algorithm>
#include <cmath>

const TClassInfo& TvxProgressBar::StaticClassInfo() { return ClassInfoOf<TvxProgressBar>("TvxProgressBar"); }

void TvxProgressBar::DescribeClass(TClassBuilder<TvxProgressBar>& c) {
  using T = TvxProgressBar;
  // The defaults repeat the initial values of the fields in the header; the two have to be changed
  // together.
  c.Property("Min", &T::Min, &T::SetMin).Default(0.0f);
  c.Property("Max", &T::Max, &T::SetMax).Default(100.0f);
  c.Property("Value", &T::Value, &T::SetValue).Default(0.0f);
  c.Property("Orientation", &T::Orientation, &T::SetOrientation).Default(vgHorizontal);
  PublishBindingSource(c);
}

TvxProgressBar::TvxProgressBar(TComponent* AOwner) : TvxControl(AOwner) {}

void TvxProgressBar::SetMin(float Value) {
  if (FMin == Value || !std::isfinite(Value)) return;
  FMin = Value;
  UpdateIndicator();
}

void TvxProgressBar::SetMax(float Value) {
  if (FMax == Value || !std::isfinite(Value)) return;
  FMax = Value;
  UpdateIndicator();
}

void TvxProgressBar::SetValue(float Value) {
  if (FValue == Value || !std::isfinite(Value)) return;
  FValue = Value;
  UpdateIndicator();
}

void TvxProgressBar::SetOrientation(TvxOrientation Value) {
  if (FOrientation == Value) return;
  FOrientation = Value;
  UpdateIndicator();
}

float TvxProgressBar::Fraction() const {
  if (!(FMax > FMin)) return 0;
  // Computed in double, since two finite floats can lie further apart than a float can hold. Min
  // 20, Max 70 and Value 30 give 10 / 50 = 0.2; Value 90 gives 1.4, cut to 1.
  return std::clamp((double(FValue) - FMin) / (double(FMax) - FMin), 0.0, 1.0);
}

void TvxProgressBar::SetData(const TVariant& Value) {
  if (double v = 0; DataToNumber(Value, v)) SetValue(float(v));
}

TvxVisualObject* TvxProgressBar::Part(const char* AName) {
  TvxObject* found = StyleObject() ? StyleObject()->FindResource(AName) : nullptr;
  return found ? found->GetVisual() : nullptr;
}

void TvxProgressBar::ApplyStyle() {
  const TWeak<TvxProgressBar> self(this);
  inherited::ApplyStyle();
  if (self) UpdateIndicator();
}

void TvxProgressBar::Realign() {
  if (DisableAlign() || IsDestroying()) return;
  const TWeak<TvxProgressBar> self(this);
  inherited::Realign();
  if (self) UpdateIndicator();
}

void TvxProgressBar::UpdateIndicator() {
  // FUpdating turns away a nested call, such as one from a Realign that the resizing below sets
  // off.
  if (FUpdating || IsLoading() || IsDestroying()) return;
  TvxVisualObject* h = Part("hindicator");
  TvxVisualObject* v = Part("vindicator");
  const bool horizontal = FOrientation == vgHorizontal;
  TvxVisualObject* shown = horizontal ? h : v;
  const TWeak<TvxProgressBar> self(this);
  FUpdating = true;
  struct TGuard {
    const TWeak<TvxProgressBar>& Self;
    // Runs on every way out, early returns included. The weak reference is tested because the
    // calls made meanwhile may have freed the bar.
    ~TGuard() {
      if (Self) Self->FUpdating = false;
    }
  } guard{self};
  if (TvxVisualObject* hidden = horizontal ? v : h; hidden && hidden != shown) hidden->SetVisible(false);
  if (!self || !shown) return;
  shown->SetVisible(true);
  // The room is the indicator's parent less its margins and the indicator's own outer spacing.
  TvxVisualObject* room = shown->Parent() ? shown->Parent()->GetVisual() : nullptr;
  if (!self || !room) return;
  const float f = Fraction();
  if (horizontal) {
    const float full = room->Width() - room->Margins().Left() - room->Margins().Right() - shown->Padding().Left() -
                       shown->Padding().Right();
    // A room 200 wide with margins of 5 on both sides and no padding leaves 190, so a fraction of
    // 0.2 gives a width of 38. Margins wider than the room give 0 instead of a negative width.
    shown->SetWidth(std::max(0.0f, full) * f);
  } else {
    const float full = room->Height() - room->Margins().Top() - room->Margins().Bottom() - shown->Padding().Top() -
                       shown->Padding().Bottom();
    shown->SetHeight(std::max(0.0f, full) * f);
  }
}
