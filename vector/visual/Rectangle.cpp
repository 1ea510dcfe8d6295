#include "visual/Rectangle.h"

#include "foundation/Canvas.h"
#include "foundation/Values_p.h"

// Rectangle

const TClassInfo& TvxRectangle::StaticClassInfo() { return ClassInfoOf<TvxRectangle>("TvxRectangle"); }

void TvxRectangle::DescribeClass(TClassBuilder<TvxRectangle>& c) {
  using R = TvxRectangle;
  DescribeFill(c);
  DescribeStroke(c);
  c.Property("xRadius", &R::xRadius, &R::SetxRadius).Default(0.0f);
  c.Property("yRadius", &R::yRadius, &R::SetyRadius).Default(0.0f);
  c.Property("Corners", &R::Corners, &R::SetCorners).Default(AllCorners);
  c.Property("CornerType", &R::CornerType, &R::SetCornerType).Default(vgCornerRound);
}

TvxRectangle::TvxRectangle(TComponent* AOwner) : TvxShape(AOwner) {}

void TvxRectangle::OutlineChanged() {
  SetEffectsDirty();
  Repaint();
}

void TvxRectangle::SetxRadius(float Value) {
  if (SameSingle(FxRadius, Value)) return;
  FxRadius = Value;
  OutlineChanged();
}

void TvxRectangle::SetyRadius(float Value) {
  if (SameSingle(FyRadius, Value)) return;
  FyRadius = Value;
  OutlineChanged();
}

void TvxRectangle::SetCorners(TvxCorners Value) {
  if (Value == FCorners) return;
  FCorners = Value;
  OutlineChanged();
}

void TvxRectangle::SetCornerType(TvxCornerType Value) {
  if (Value == FCornerType) return;
  FCornerType = Value;
  OutlineChanged();
}

void TvxRectangle::Paint() {
  TvxCanvas* canvas = GetCanvas();
  if (!canvas) return;
  const TvxRect r = ShapeRect();
  const float opacity = GetAbsoluteOpacity();
  canvas->FillRect(r, FxRadius, FyRadius, FCorners, opacity, FCornerType);
  canvas->DrawRect(r, FxRadius, FyRadius, FCorners, opacity, FCornerType);
}

// Sides rectangle

const TClassInfo& TvxSidesRectangle::StaticClassInfo() {
  return ClassInfoOf<TvxSidesRectangle>("TvxSidesRectangle");
}

void TvxSidesRectangle::DescribeClass(TClassBuilder<TvxSidesRectangle>& c) {
  c.Property("Sides", &TvxSidesRectangle::Sides, &TvxSidesRectangle::SetSides).Default(AllSides);
}

TvxSidesRectangle::TvxSidesRectangle(TComponent* AOwner) : TvxRectangle(AOwner) {}

void TvxSidesRectangle::SetSides(TvxSides Value) {
  if (Value == FSides) return;
  FSides = Value;
  OutlineChanged();
}

TvxRect TvxSidesRectangle::FillRectOfSides() {
  TvxRect f = ShapeRect();
  const float d = f.Left;
  if (!FSides.Contains(vgSideTop)) f.Top -= d;
  if (!FSides.Contains(vgSideLeft)) f.Left -= d;
  if (!FSides.Contains(vgSideBottom)) f.Bottom += d;
  if (!FSides.Contains(vgSideRight)) f.Right += d;
  return f;
}

void TvxSidesRectangle::Paint() {
  TvxCanvas* canvas = GetCanvas();
  if (!canvas) return;
  const TvxRect r = ShapeRect();
  const float opacity = GetAbsoluteOpacity();
  canvas->FillRect(FillRectOfSides(), xRadius(), yRadius(), Corners(), opacity, CornerType());
  canvas->DrawRectSides(r, xRadius(), yRadius(), Corners(), opacity, FSides, CornerType());
}

// Round rectangle

const TClassInfo& TvxRoundRect::StaticClassInfo() { return ClassInfoOf<TvxRoundRect>("TvxRoundRect"); }

void TvxRoundRect::DescribeClass(TClassBuilder<TvxRoundRect>& c) {
  DescribeFill(c);
  DescribeStroke(c);
  c.Property("Corners", &TvxRoundRect::Corners, &TvxRoundRect::SetCorners).Default(AllCorners);
}

TvxRoundRect::TvxRoundRect(TComponent* AOwner) : TvxShape(AOwner) {}

void TvxRoundRect::SetCorners(TvxCorners Value) {
  if (Value == FCorners) return;
  FCorners = Value;
  SetEffectsDirty();
  Repaint();
}

float TvxRoundRect::PillRadius() {
  const TvxRect r = ShapeRect();
  return Height() < Width() ? RectHeight(r) / 2 : RectWidth(r) / 2;
}

void TvxRoundRect::Paint() {
  TvxCanvas* canvas = GetCanvas();
  if (!canvas) return;
  const TvxRect r = ShapeRect();
  const float radius = PillRadius();
  const float opacity = GetAbsoluteOpacity();
  canvas->FillRect(r, radius, radius, FCorners, opacity, vgCornerRound);
  canvas->DrawRect(r, radius, radius, FCorners, opacity, vgCornerRound);
}
