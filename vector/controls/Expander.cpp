/*
 * Folds a titled group to its header and opens it again, and enables or disables its content by a
 * switch. The content holder, the arrow button and the check box are real children made in the
 * constructor; the style only supplies named parts, whose rectangles PlaceParts copies onto them.
 * State runs both ways: a setter updates its child control, whose OnChange leads back to the
 * setter, and the equality test at the setter's top ends the round. While folded, FExpandedHeight
 * holds the open height; while open, the control's own height does.
 */
#include "controls/Expander.h"

#include <array>
#include <cmath>

#include "visual/Animation.h"
#include "visual/Effect.h"

namespace {

// Stands in for the header's height, and for the content's top, when the style has no "content"
// part.
constexpr float HeaderWithoutStyle = 24;

// The trigger walks for a changed state; the first may free the control.
void RunTriggers(TvxVisualObject* AControl, const char* ATrigger) {
  const TWeak<TvxVisualObject> alive(AControl);
  AControl->StartTriggerAnimation(AControl, ATrigger);
  if (alive) AControl->ApplyTriggerEffect(AControl, ATrigger);
}

// APart's rectangle in ATo's coordinates.
TvxRect RectIn(TvxVisualObject* APart, TvxVisualObject* ATo) {
  const TvxRect r = APart->GetLocalRect();
  // All four corners are mapped, because under a rotation two opposite corners alone would not
  // give the bounds.
  const std::array<TvxPoint, 4> corners = {ATo->AbsoluteToLocal(APart->LocalToAbsolute({r.Left, r.Top})),
                                           ATo->AbsoluteToLocal(APart->LocalToAbsolute({r.Right, r.Top})),
                                           ATo->AbsoluteToLocal(APart->LocalToAbsolute({r.Right, r.Bottom})),
                                           ATo->AbsoluteToLocal(APart->LocalToAbsolute({r.Left, r.Bottom}))};
  return BoundsOfPoints(corners);
}

// Leaves an object that already lies in place untouched, so that repeated placing does not set off
// new layout work. A negative width or height becomes 0.
void PlaceOver(TvxVisualObject* AObject, const TvxRect& R) {
  const float w = std::max(0.0f, RectWidth(R)), h = std::max(0.0f, RectHeight(R));
  if (AObject->Position().X() != R.Left || AObject->Position().Y() != R.Top || AObject->Width() != w ||
      AObject->Height() != h)
    AObject->SetBounds(R.Left, R.Top, w, h);
}

}  // namespace

// Expander button

const TClassInfo& TvxExpanderButton::StaticClassInfo() {
  return ClassInfoOf<TvxExpanderButton>("TvxExpanderButton");
}

void TvxExpanderButton::DescribeClass(TClassBuilder<TvxExpanderButton>& c) {
  c.Property("IsChecked", &TvxExpanderButton::IsChecked, &TvxExpanderButton::SetIsChecked).Default(false);
  c.Event("OnChange", &TvxExpanderButton::OnChange);
}

TvxExpanderButton::TvxExpanderButton(TComponent* AOwner) : TvxControl(AOwner) { SetAutoCapture(true); }

void TvxExpanderButton::SetIsChecked(bool Value) {
  if (FIsChecked == Value) return;
  FIsChecked = Value;
  // The triggers may free the button, so OnChange runs only if it is still there.
  const TWeak<TvxExpanderButton> self(this);
  RunTriggers(this, "IsChecked");
  if (self) OnChange(this);
}

void TvxExpanderButton::Click() {
  const TWeak<TvxExpanderButton> self(this);
  // Turned over before the base click, so that whatever the base click calls sees the new state.
  SetIsChecked(!FIsChecked);
  if (self) inherited::Click();
}

void TvxExpanderButton::ApplyStyle() {
  const TWeak<TvxExpanderButton> self(this);
  inherited::ApplyStyle();
  if (self && FIsChecked) RunTriggers(this, "IsChecked");
}

// Expander

const TClassInfo& TvxExpander::StaticClassInfo() { return ClassInfoOf<TvxExpander>("TvxExpander"); }

void TvxExpander::DescribeClass(TClassBuilder<TvxExpander>& c) {
  using T = TvxExpander;
  c.Property("TextAlign", &T::TextAlign, &T::SetTextAlign).Default(vgTextAlignNear);
  // The open height, so a folded expander read back opens to its full height.
  c.Property("Height", &T::ExpandedHeight, &T::SetExpandedHeight).Default(50.0f);
  c.Property("ShowCheck", &T::ShowCheck, &T::SetShowCheck).Default(true);
  c.Property("IsChecked", &T::IsChecked, &T::SetIsChecked).Default(true);
  c.Property("IsExpanded", &T::IsExpanded, &T::SetIsExpanded).Default(true);
  c.Event("OnChange", &T::OnChange);
}

TvxExpander::TvxExpander(TComponent* AOwner) : TvxTextControl(AOwner) {
  FTextAlign = vgTextAlignNear;
  // Made before any child can arrive, so every later child goes into the content.
  auto* content = new TvxContent(this);
  content->SetStored(false);
  content->SetHitTest(false);
  TvxTextControl::AddObject(content);
  FContent.Reset(content);
  auto* button = new TvxExpanderButton(this);
  button->SetStored(false);
  button->SetIsChecked(true);
  // Bound after the start state is set, so that setting it does not call back into the half-built
  // expander.
  button->OnChange.Bind(this, &TvxExpander::ButtonChange);
  // The base method is named on purpose: FButton is not set yet, so the expander's own AddObject
  // would take the button for content and put it in the holder. The same goes for the check box
  // below.
  TvxTextControl::AddObject(button);
  FButton.Reset(button);
  auto* check = new TvxCheckBox(this);
  check->SetStored(false);
  check->SetResource("expandercheckboxstyle");
  check->SetIsChecked(true);
  check->OnChange.Bind(this, &TvxExpander::CheckChange);
  TvxTextControl::AddObject(check);
  FCheck.Reset(check);
}

void TvxExpander::AddObject(TvxObject* AObject) {
  TvxContent* content = FContent.Get();
  // The style copy, effects, animations and the header's own controls belong to the expander; the rest is content.
  if (content && AObject && AObject != content && AObject != FButton.Get() && AObject != FCheck.Get() &&
      !IsInstallingStyle(AObject) && !dynamic_cast<TvxEffect*>(AObject) && !dynamic_cast<TvxAnimation*>(AObject)) {
    content->AddObject(AObject);
    return;
  }
  inherited::AddObject(AObject);
}

void TvxExpander::RemoveObject(TvxObject* AObject) {
  TvxContent* content = FContent.Get();
  // A child that AddObject passed on has the content holder as its parent, not the expander, so it
  // must be removed there.
  if (content && AObject && AObject->Parent() == content) {
    content->RemoveObject(AObject);
    return;
  }
  inherited::RemoveObject(AObject);
}

void TvxExpander::SetIsChecked(bool Value) {
  if (FIsChecked == Value) return;
  FIsChecked = Value;
  const TWeak<TvxExpander> self(this);
  // FIsChecked already has the new value, so when the check box answers through CheckChange, the
  // nested call returns at once and OnChange is told only once.
  if (TvxCheckBox* check = FCheck.Get()) check->SetIsChecked(Value);
  if (!self) return;
  if (TvxContent* content = FContent.Get()) content->SetEnabled(Value);
  if (self) RunTriggers(this, "IsChecked");
  if (self) OnChange(this);
}

void TvxExpander::CheckChange(TPersistent*) {
  if (TvxCheckBox* check = FCheck.Get()) SetIsChecked(check->IsChecked());
}

void TvxExpander::SetShowCheck(bool Value) {
  if (FShowCheck == Value) return;
  FShowCheck = Value;
  // Only the check box's visibility depends on this flag, and PlaceParts sets it, so no full
  // realign is needed.
  PlaceParts();
}

float TvxExpander::HeaderHeight() {
  TvxVisualObject* content = Part("content");
  TvxVisualObject* style = StyleObject() ? StyleObject()->GetVisual() : nullptr;
  if (!content || !style) return HeaderWithoutStyle;
  // Open, or with a look at least as high as the open height, the content part already stands
  // where it belongs and can be measured directly.
  if (FIsExpanded || style->Height() >= FExpandedHeight) return std::max(0.0f, RectIn(content, this).Top);
  // Folded, the look is as low as the header and squeezes its content place: it is measured open, the expander
  // keeping out of the look's realignment meanwhile.
  const bool locked = DisableAlign();
  LockRealign();
  const float folded = style->Height();
  // For example, with an open height of 200 and a folded look 24 high, the look is set to 200, the
  // content's top is read, and the look goes back to 24.
  style->SetHeight(FExpandedHeight);
  const float top = RectIn(content, this).Top;
  style->SetHeight(folded);
  // Unlocked only if this method took the lock, so a lock the caller holds stays in force.
  if (!locked) UnlockRealign();
  return std::max(0.0f, top);
}

void TvxExpander::SetIsExpanded(bool Value) {
  if (FIsExpanded == Value) return;
  const TWeak<TvxExpander> self(this);
  // Saved before SetHeight below overwrites it. An expander 150 high with a header of 24 keeps 150
  // here and becomes 24 high; opening it sets 150 again.
  if (!Value) FExpandedHeight = Height();
  FIsExpanded = Value;
  if (TvxExpanderButton* button = FButton.Get()) button->SetIsChecked(Value);
  if (!self) return;
  if (TvxContent* content = FContent.Get()) content->SetVisible(Value);
  // While loading, the height is left alone; Loaded folds the expander once its properties have
  // been read.
  if (!self || IsLoading()) return;
  SetHeight(Value ? FExpandedHeight : HeaderHeight());
}

// Folded, the control stays as high as its header and only the remembered value changes, to be
// used at the next opening; NaN and infinity are ignored there.
void TvxExpander::SetExpandedHeight(float Value) {
  if (FIsExpanded) {
    SetHeight(Value);
  } else if (std::isfinite(Value)) {
    FExpandedHeight = Value;
  }
}

void TvxExpander::ButtonChange(TPersistent*) {
  if (TvxExpanderButton* button = FButton.Get()) SetIsExpanded(button->IsChecked());
}

void TvxExpander::Loaded() {
  inherited::Loaded();
  // Read folded: the height read was the open one.
  if (!FIsExpanded && !IsDestroying()) {
    FExpandedHeight = Height();
    SetHeight(HeaderHeight());
  }
}

// Nil without a style or without a part of that name, so callers must test the result.
TvxVisualObject* TvxExpander::Part(const char* AName) {
  TvxObject* part = StyleObject() ? StyleObject()->FindResource(AName) : nullptr;
  return part ? part->GetVisual() : nullptr;
}

void TvxExpander::ApplyStyle() {
  const TWeak<TvxExpander> self(this);
  inherited::ApplyStyle();
  if (!self) return;
  // The switch starts on, so only the off state has to be played into a new style copy.
  if (!FIsChecked) RunTriggers(this, "IsChecked");
  if (!self) return;
  // The new look's header may be higher or lower.
  if (!FIsExpanded) SetHeight(HeaderHeight());
  // The named parts now come from the new style, so the child controls must be placed again.
  if (self) Realign();
}

void TvxExpander::Realign() {
  // The base realign and the placing of parts can change sizes and lead back here; FRealigning
  // stops that nested call.
  if (DisableAlign() || IsDestroying() || FRealigning) return;
  const TWeak<TvxExpander> self(this);
  FRealigning = true;
  inherited::Realign();
  if (self && !IsLoading()) PlaceParts();
  // The flag lives in the expander, so it may be cleared only if the expander survived.
  if (self) FRealigning = false;
}

void TvxExpander::PlaceParts() {
  if (IsDestroying()) return;
  const TWeak<TvxExpander> self(this);
  TvxVisualObject* buttonPart = Part("button");
  TvxVisualObject* checkPart = Part("checkbox");
  TvxVisualObject* contentPart = Part("content");
  if (TvxExpanderButton* button = FButton.Get()) {
    // A style without this part hides the button, which then keeps its last bounds.
    button->SetVisible(buttonPart != nullptr);
    if (buttonPart) PlaceOver(button, RectIn(buttonPart, this));
  }
  // Showing or resizing a child may run code that frees the expander, so this is checked before
  // each further member is read.
  if (!self) return;
  if (TvxCheckBox* check = FCheck.Get()) {
    check->SetVisible(checkPart != nullptr && FShowCheck);
    if (checkPart) PlaceOver(check, RectIn(checkPart, this));
  }
  if (!self) return;
  // Folded, the content is hidden and keeps the place it has open.
  if (TvxContent* content = FContent.Get(); content && FIsExpanded)
    PlaceOver(content, contentPart ? RectIn(contentPart, this)
                                   : TvxRect{0, HeaderWithoutStyle, Width(), std::max(HeaderWithoutStyle, Height())});
}
