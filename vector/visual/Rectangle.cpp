/*
 * Draws filled and stroked rectangles in three forms: one with two radii, one that strokes chosen
 * sides, and a pill. Setters return early when nothing changes; otherwise they store the new value
 * and ask for a repaint. TvxRectangle sends radius, corner and corner type changes through
 * CornersChanged, which narrows the repaint to the corners concerned where it can. Each Paint
 * gives up without a canvas, then fills before it strokes, so the line lies over the edge of the
 * fill.
 */
#include "visual/Rectangle.h"

#include <algorithm>
#include <vector>

#include "foundation/Canvas.h"
#include "foundation/Values_p.h"

// Rectangle

const TClassInfo& TvxRectangle::StaticClassInfo() { return ClassInfoOf<TvxRectangle>("TvxRectangle"); }

void TvxRectangle::DescribeClass(TClassBuilder<TvxRectangle>& c) {
  using R = TvxRectangle;
  DescribeFill(c);
  DescribeStroke(c);
  // Each default repeats the field's initial value in the header; change the two together.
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

// Expects the new state in the fields already and takes the old radii as arguments. With a shape
// rectangle of 0, 0, 100, 50, radii of 10 and a solid stroke 2 thick, a changed top left corner
// repaints -2, -2 to 12, 12.
void TvxRectangle::CornersChanged(TvxCorners AChanged, float AOldX, float AOldY) {
  // Dashes run on along the whole outline: a corner drawn otherwise moves every one of them.
  const bool stroked = Stroke().Style() != vgBrushNone;
  if (stroked && StrokeDash() != vgDashSolid) {
    OutlineChanged();
    return;
  }
  // A corner's shape keeps within its radii of the corner point, the stroke (a miter join included) within a
  // thickness of that.
  const TvxRect r = ShapeRect();
  // The larger of old and new radius: going from 10 to 4 must still repaint the 10 that the old
  // curve took up.
  const float x = std::max(AOldX, FxRadius), y = std::max(AOldY, FyRadius);
  const float grow = stroked ? StrokeThickness() : 0;
  std::vector<TvxRect> parts;
  const auto corner = [&](TvxCorner ACorner, bool ALeft, bool ATop) {
    if (!AChanged.Contains(ACorner)) return;
    const float cx = ALeft ? r.Left : r.Right, cy = ATop ? r.Top : r.Bottom;
    parts.push_back({std::min(cx, ALeft ? cx + x : cx - x) - grow, std::min(cy, ATop ? cy + y : cy - y) - grow,
                     std::max(cx, ALeft ? cx + x : cx - x) + grow, std::max(cy, ATop ? cy + y : cy - y) + grow});
  };
  corner(vgCornerTopLeft, true, true);
  corner(vgCornerTopRight, false, true);
  corner(vgCornerBottomRight, false, false);
  corner(vgCornerBottomLeft, true, false);
  RepaintParts(parts);
}

void TvxRectangle::SetxRadius(float Value) {
  if (SameSingle(FxRadius, Value)) return;
  const float old = FxRadius;
  FxRadius = Value;
  CornersChanged(FCorners, old, FyRadius);
}

void TvxRectangle::SetyRadius(float Value) {
  if (SameSingle(FyRadius, Value)) return;
  const float old = FyRadius;
  FyRadius = Value;
  CornersChanged(FCorners, FxRadius, old);
}

// Collects only the corners whose membership differs, so going from all four to all but the top
// left repaints that one. The radii stay, hence the current ones are passed as the old.
void TvxRectangle::SetCorners(TvxCorners Value) {
  if (Value == FCorners) return;
  TvxCorners changed;
  for (const TvxCorner c : {vgCornerTopLeft, vgCornerTopRight, vgCornerBottomRight, vgCornerBottomLeft})
    if (Value.Contains(c) != FCorners.Contains(c)) changed.Include(c);
  FCorners = Value;
  CornersChanged(changed, FxRadius, FyRadius);
}

// Square corners look the same under any type, so only the shaped ones are passed on.
void TvxRectangle::SetCornerType(TvxCornerType Value) {
  if (Value == FCornerType) return;
  FCornerType = Value;
  CornersChanged(FCorners, FxRadius, FyRadius);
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

// Takes the shape rectangle's left offset as the inset of all four sides. With 1, 1, 99, 49 and
// only the left side undrawn, the fill becomes 0, 1, 99, 49. The inset is read first because Left
// itself may be changed below.
TvxRect TvxSidesRectangle::FillRectOfSides() {
  TvxRect f = ShapeRect();
  const float d = f.Left;
  if (!FSides.Contains(vgSideTop)) f.Top -= d;
  if (!FSides.Contains(vgSideLeft)) f.Left -= d;
  if (!FSides.Contains(vgSideBottom)) f.Bottom += d;
  if (!FSides.Contains(vgSideRight)) f.Right += d;
  return f;
}

// Only the fill uses the widened rectangle; the stroke keeps to the shape rectangle, so the drawn
// sides stay in place.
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

// The object's own size picks the side, the shape rectangle gives its length: a wide object whose
// shape rectangle is 98 by 18 gets a radius of 9. Equal sides take the width.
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
