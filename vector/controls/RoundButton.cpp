/*
 * Hit-tests an elliptical button and passes a button's corner settings on to the "background"
 * rectangle of its style. The corner setters store their value first and then push all four
 * settings through UpdateBackground, which does nothing while that rectangle is absent. ApplyStyle
 * pushes them again, so values set before the style exists still reach it.
 */
#include "controls/RoundButton.h"

#include <cmath>

#include "visual/Rectangle.h"

const TClassInfo& TvxRoundButton::StaticClassInfo() { return ClassInfoOf<TvxRoundButton>("TvxRoundButton"); }

// Circle button

const TClassInfo& TvxCircleButton::StaticClassInfo() { return ClassInfoOf<TvxCircleButton>("TvxCircleButton"); }

bool TvxCircleButton::PointInObject(float X, float Y) {
  const TvxPoint p = AbsoluteToLocal({X, Y});
  const float w = Width(), h = Height();
  // Rejects an empty button before the divisions below; the negated form also catches a NaN size.
  if (!(w > 0 && h > 0)) return false;
  // Maps the button's box to -1 .. 1 on both axes. In a 40 by 20 button the point (30, 10) gives
  // 0.5 and 0, which is inside; (38, 2) gives 0.9 and -0.8, whose squares add up to 1.45, which is
  // outside.
  const float dx = (2 * p.X - w) / w, dy = (2 * p.Y - h) / h;
  return dx * dx + dy * dy < 1;
}

// Corner button

const TClassInfo& TvxCornerButton::StaticClassInfo() { return ClassInfoOf<TvxCornerButton>("TvxCornerButton"); }

void TvxCornerButton::DescribeClass(TClassBuilder<TvxCornerButton>& c) {
  using T = TvxCornerButton;
  c.Property("xRadius", &T::xRadius, &T::SetxRadius).Default(6.0f);
  c.Property("yRadius", &T::yRadius, &T::SetyRadius).Default(6.0f);
  c.Property("Corners", &T::Corners, &T::SetCorners).Default(TvxCorners{vgCornerTopLeft, vgCornerBottomRight});
  c.Property("CornerType", &T::CornerType, &T::SetCornerType).Default(vgCornerRound);
}

TvxCornerButton::TvxCornerButton(TComponent* AOwner) : TvxButton(AOwner) {}

void TvxCornerButton::SetxRadius(float Value) {
  // NaN differs even from itself, so the comparison alone would let it through.
  if (FxRadius == Value || std::isnan(Value)) return;
  FxRadius = Value;
  UpdateBackground();
}

void TvxCornerButton::SetyRadius(float Value) {
  if (FyRadius == Value || std::isnan(Value)) return;
  FyRadius = Value;
  UpdateBackground();
}

void TvxCornerButton::SetCorners(TvxCorners Value) {
  if (FCorners == Value) return;
  FCorners = Value;
  UpdateBackground();
}

void TvxCornerButton::SetCornerType(TvxCornerType Value) {
  if (FCornerType == Value) return;
  FCornerType = Value;
  UpdateBackground();
}

TvxRectangle* TvxCornerButton::Background() const {
  // A resource of that name that is not a TvxRectangle gives nil as well.
  return StyleObject() ? dynamic_cast<TvxRectangle*>(StyleObject()->FindResource("background")) : nullptr;
}

void TvxCornerButton::UpdateBackground() {
  TvxRectangle* r = Background();
  if (!r) return;
  r->SetxRadius(FxRadius);
  r->SetyRadius(FyRadius);
  r->SetCorners(FCorners);
  r->SetCornerType(FCornerType);
}

void TvxCornerButton::ApplyStyle() {
  const TWeak<TvxCornerButton> self(this);
  inherited::ApplyStyle();
  // The weak reference guards against the button being freed during the inherited call.
  if (self) UpdateBackground();
}

const TClassInfo& TvxHudRoundButton::StaticClassInfo() {
  return ClassInfoOf<TvxHudRoundButton>("TvxHudRoundButton");
}
const TClassInfo& TvxHudCircleButton::StaticClassInfo() {
  return ClassInfoOf<TvxHudCircleButton>("TvxHudCircleButton");
}
const TClassInfo& TvxHudCornerButton::StaticClassInfo() {
  return ClassInfoOf<TvxHudCornerButton>("TvxHudCornerButton");
}
