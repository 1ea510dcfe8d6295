/*
 * Draws the round shapes by handing the canvas a rectangle, a path, or a centre with radii, the
 * fill first and the outline over it. Hit tests bring the point into local coordinates before
 * measuring. The ellipse test also answers for the circle and the arc, which do not replace it,
 * and for a pie that has no canvas. Pie and arc angles share one setter helper, and their geometry
 * is worked out anew at each paint, so no stored path can go stale.
 */
#include "visual/Ellipse.h"

#include "foundation/Canvas.h"
#include "foundation/Values_p.h"

namespace {

// Angles change the picture an effect was drawn from, so they mark its cache too.
void ChangeAngle(TvxVisualObject& AShape, float& AField, float Value) {
  if (SameSingle(AField, Value)) return;
  AField = Value;
  AShape.SetEffectsDirty();
  AShape.Repaint();
}

}  // namespace

// Ellipse

const TClassInfo& TvxEllipse::StaticClassInfo() { return ClassInfoOf<TvxEllipse>("TvxEllipse"); }

void TvxEllipse::DescribeClass(TClassBuilder<TvxEllipse>& c) {
  DescribeFill(c);
  DescribeStroke(c);
}

TvxEllipse::TvxEllipse(TComponent* AOwner) : TvxShape(AOwner) {}

void TvxEllipse::Paint() {
  TvxCanvas* canvas = GetCanvas();
  if (!canvas) return;
  const TvxRect r = ShapeRect();
  const float opacity = GetAbsoluteOpacity();
  canvas->FillEllipse(r, opacity);
  canvas->DrawEllipse(r, opacity);
}

// Scales both axes so that the ellipse becomes a circle of radius 1 about 0, 0. In a 100 by 50
// object the point 100, 25 gives dx 1 and dy 0, sum 1, inside; the corner 100, 50 gives 2,
// outside.
bool TvxEllipse::PointInEllipse(float X, float Y) {
  const TvxPoint p = AbsoluteToLocal({X, Y});
  const float w = Width(), h = Height();
  // An object without area has no inside, and the divisions below need both sides to be nonzero.
  if (w * h == 0) return false;
  const float dx = (2 * p.X - w) / w, dy = (2 * p.Y - h) / h;
  return dx * dx + dy * dy <= 1;
}

bool TvxEllipse::PointInObject(float X, float Y) { return PointInEllipse(X, Y); }

// Circle

const TClassInfo& TvxCircle::StaticClassInfo() { return ClassInfoOf<TvxCircle>("TvxCircle"); }

TvxCircle::TvxCircle(TComponent* AOwner) : TvxEllipse(AOwner) {}

// The starting side is the larger dimension, 100 for a 100 by 40 object; FitRect then brings the
// square into the shape rectangle.
TvxRect TvxCircle::CircleRect() {
  const float m = std::max(Width(), Height());
  TvxRect s = MakeRect(0, 0, m, m);
  FitRect(s, ShapeRect());
  return s;
}

void TvxCircle::Paint() {
  TvxCanvas* canvas = GetCanvas();
  if (!canvas) return;
  const TvxRect s = CircleRect();
  const float opacity = GetAbsoluteOpacity();
  canvas->FillEllipse(s, opacity);
  canvas->DrawEllipse(s, opacity);
}

// Pie

const TClassInfo& TvxPie::StaticClassInfo() { return ClassInfoOf<TvxPie>("TvxPie"); }

// These defaults repeat the field initialisers 0 and -90 and must change together with them.
void TvxPie::DescribeClass(TClassBuilder<TvxPie>& c) {
  c.Property("StartAngle", &TvxPie::StartAngle, &TvxPie::SetStartAngle).Default(0.0f);
  c.Property("EndAngle", &TvxPie::EndAngle, &TvxPie::SetEndAngle).Default(-90.0f);
}

TvxPie::TvxPie(TComponent* AOwner) : TvxEllipse(AOwner) {}

void TvxPie::SetStartAngle(float Value) { ChangeAngle(*this, FStartAngle, Value); }
void TvxPie::SetEndAngle(float Value) { ChangeAngle(*this, FEndAngle, Value); }

void TvxPie::BuildPath(TvxPathData& APath) {
  const TvxPoint centre{Width() / 2, Height() / 2};
  // Half the stroke is taken off each radius: at width 100 and stroke 4 it is 48, so an outline
  // centred on the arc ends at 50, the object's edge.
  const TvxPoint radius{(Width() - StrokeThickness()) / 2, (Height() - StrokeThickness()) / 2};
  APath.MoveTo(centre);
  // The last argument is a sweep, not an end: angles 30 and 90 give a sweep of 60.
  APath.AddArc(centre, radius, FStartAngle, FEndAngle - FStartAngle);
  APath.LineTo(centre);
  APath.ClosePath();
}

void TvxPie::Paint() {
  TvxCanvas* canvas = GetCanvas();
  if (!canvas) return;
  TvxPathData path;
  BuildPath(path);
  const TvxRect bounds = path.GetBounds();
  const float opacity = GetAbsoluteOpacity();
  canvas->FillPath(path, bounds, opacity);
  canvas->DrawPath(path, bounds, opacity);
}

// Tests the same path that Paint fills, so the two agree on the wedge. Without a canvas, points of
// the ellipse outside the wedge count as hits too.
bool TvxPie::PointInObject(float X, float Y) {
  TvxCanvas* canvas = GetCanvas();
  if (!canvas) return PointInEllipse(X, Y);
  TvxPathData path;
  BuildPath(path);
  return canvas->PointInPath(AbsoluteToLocal({X, Y}), path.GetBounds(), path);
}

// Arc

const TClassInfo& TvxArc::StaticClassInfo() { return ClassInfoOf<TvxArc>("TvxArc"); }

void TvxArc::DescribeClass(TClassBuilder<TvxArc>& c) {
  c.Property("StartAngle", &TvxArc::StartAngle, &TvxArc::SetStartAngle).Default(0.0f);
  c.Property("EndAngle", &TvxArc::EndAngle, &TvxArc::SetEndAngle).Default(-90.0f);
}

TvxArc::TvxArc(TComponent* AOwner) : TvxEllipse(AOwner) {
  // A brush made with no fill as its default: the unfilled arc is not written to streams.
  const TvxBrush none(vgBrushNone, Fill().DefColor());
  Fill().Assign(&none);
}

void TvxArc::SetStartAngle(float Value) { ChangeAngle(*this, FStartAngle, Value); }
void TvxArc::SetEndAngle(float Value) { ChangeAngle(*this, FEndAngle, Value); }

void TvxArc::Paint() {
  TvxCanvas* canvas = GetCanvas();
  if (!canvas) return;
  const TvxPoint centre{Width() / 2, Height() / 2};
  const TvxPoint radius{(Width() - StrokeThickness()) / 2, (Height() - StrokeThickness()) / 2};
  const float opacity = GetAbsoluteOpacity();
  // FEndAngle goes in as the sweep: 90 and 180 run from 90 to 270, where a pie would stop at 180.
  canvas->FillArc(centre, radius, FStartAngle, FEndAngle, opacity);
  canvas->DrawArc(centre, radius, FStartAngle, FEndAngle, opacity);
}
