/*
 * Draws an on/off switch from a track and a thumb made in the constructor, and keeps both in step
 * with FIsChecked. Clicks and bound data end in SetIsChecked, which has ShowState slide the thumb
 * and then reports the change. Loading and realigning use ShowState too, but put the thumb in
 * place without a slide.
 */
#include "controls/IPhoneButton.h"

#include <algorithm>

#include "ui/Keys.h"
#include "visual/Effects.h"
#include "visual/Ellipse.h"
#include "visual/Rectangle.h"

namespace {

namespace keys = plat::ui::keys;

constexpr float ThumbInset = 2;
constexpr float SlideSeconds = 0.2f;
constexpr TvxColor OffColor = 0xFF505050, OnColor = 0xFFF69E2D, EdgeColor = 0xFF222222, ThumbColor = 0xFFE8E8E8;

// A part of the switch's own look: drawn under its children, never hit, never written.
template <class T>
T* MakeLook(TvxControl* AOwner) {
  auto* part = new T(AOwner);
  part->SetStored(false);
  part->SetLocked(true);
  part->SetHitTest(false);
  part->Stroke().SetColorValue(EdgeColor);
  part->SetParent(AOwner);
  return part;
}

}  // namespace

const TClassInfo& TvxIPhoneButton::StaticClassInfo() { return ClassInfoOf<TvxIPhoneButton>("TvxIPhoneButton"); }

void TvxIPhoneButton::DescribeClass(TClassBuilder<TvxIPhoneButton>& c) {
  PublishFocusProperties(c);
  PublishBindingSource(c);
  c.Property("IsChecked", &TvxIPhoneButton::IsChecked, &TvxIPhoneButton::SetIsChecked).Default(false);
  c.Event("OnChange", &TvxIPhoneButton::OnChange);
}

TvxIPhoneButton::TvxIPhoneButton(TComponent* AOwner) : TvxControl(AOwner) {
  SetCanFocused(true);
  SetAutoCapture(true);
  SetBounds(0, 0, 50, 24);
  auto* track = MakeLook<TvxRoundRect>(this);
  track->SetAlign(vaContents);
  track->Fill().SetColorValue(OffColor);
  FTrack.Reset(track);
  FThumb.Reset(MakeLook<TvxEllipse>(this));
  FThumb->Fill().SetColorValue(ThumbColor);
  // The focus glow every control of the pack shows.
  auto* glow = new TvxGlowEffect(this);
  glow->SetStored(false);
  glow->SetSoftness(0.2f);
  glow->SetGlowColor("#FFF69E2D");
  glow->SetEnabled(false);
  glow->SetTrigger("IsFocused=true");
  glow->SetParent(this);
  ShowState(false);
}

TvxRect TvxIPhoneButton::ThumbRest(bool AChecked) const {
  // At the starting size of 50 by 24, the thumb is 24 - 4 = 20 across with its top at 2; its left
  // is 2 when off and 50 - 2 - 20 = 28 when on. A control smaller than the two insets gives size
  // 0, not a negative one.
  const float size = std::max(std::min(Height(), Width()) - 2 * ThumbInset, 0.0f);
  const float left = AChecked ? std::max(Width() - ThumbInset - size, ThumbInset) : ThumbInset;
  const float top = (Height() - size) / 2;
  return {left, top, left + size, top + size};
}

void TvxIPhoneButton::ShowState(bool AAnimated) {
  if (TvxRoundRect* track = FTrack.Get()) track->Fill().SetColorValue(FIsChecked ? OnColor : OffColor);
  TvxEllipse* thumb = FThumb.Get();
  if (!thumb) return;
  const TvxRect r = ThumbRest(FIsChecked);
  thumb->SetWidth(r.Right - r.Left);
  thumb->SetHeight(r.Bottom - r.Top);
  thumb->Position().SetY(r.Top);
  // The count shows whether AnimateFloat left an animation on the thumb. If it is unchanged,
  // nothing will move the thumb, and X has to be set here.
  const int animations = thumb->NonVisualChildrenCount();
  if (AAnimated && Scene() && IsVisibleWithParents()) thumb->AnimateFloat("Position.X", r.Left, SlideSeconds);
  // Without an animation under way (none can run here) it is put there at once.
  if (thumb->NonVisualChildrenCount() == animations) thumb->Position().SetX(r.Left);
}

void TvxIPhoneButton::SetIsChecked(bool Value) {
  if (FIsChecked == Value) return;
  FIsChecked = Value;
  // While loading, only the state is stored: Loaded shows it, and neither OnChange nor the bound
  // controls hear of it.
  if (IsLoading()) return;
  ShowState(true);
  // An OnChange handler may free the switch.
  const TWeak<TvxIPhoneButton> self(this);
  OnChange(this);
  if (self) UpdateBoundControls();
}

void TvxIPhoneButton::SetData(const TVariant& Value) {
  if (bool checked = false; DataToBoolean(Value, checked)) SetIsChecked(checked);
}

void TvxIPhoneButton::Loaded() {
  inherited::Loaded();
  ShowState(false);
}

void TvxIPhoneButton::Realign() {
  if (DisableAlign() || IsDestroying()) return;
  inherited::Realign();
  // The resting place depends on the size, so the thumb is put there again after each layout.
  ShowState(false);
}

void TvxIPhoneButton::Click() {
  const TWeak<TvxIPhoneButton> self(this);
  // Turned over first, so that whatever the base click calls sees the new state.
  SetIsChecked(!FIsChecked);
  if (self) inherited::Click();
}

void TvxIPhoneButton::KeyDown(uint16_t& Key, char16_t& KeyChar, TShiftState Shift) {
  if (!ClickOnKey(Key, KeyChar, {keys::Space})) inherited::KeyDown(Key, KeyChar, Shift);
}
