/*
 * Measures a path's point list, turns it into straight segments and appends whole shapes to it.
 * Flattening runs from GetBounds to a step length, from that to a sample count per curve, and then
 * to points evaluated on each cubic. The shape builders go through MoveTo, LineTo, CurveTo and
 * ClosePath, so ellipses and arcs are stored as cubic curves and need no point kind of their own.
 * AddSvgArc finds the ellipse's centre and angles, lets AddArcPart append the arc around the
 * origin, and then moves the new points into place.
 */
#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

#include "NumberText.h"
#include "PathData.h"

namespace {

constexpr float BoundsStart = 65535;
constexpr float ZeroExtent = 0.001f;
constexpr float MinFlattenStep = 0.05f;
// Enough for any curve hit testing or stroking meets; stops absurd coordinates from asking for billions.
constexpr int MaxCurvePoints = 65536;
// Control point distance, as a fraction of the radius, with which one cubic follows a quarter
// circle: 4/3 * (sqrt(2) - 1).
constexpr float Kappa = 0.5522847498f;
constexpr float Pi = 3.1415927f;
// In radians: a remainder smaller than this joins the last quarter piece instead of becoming a
// sliver curve.
constexpr float ArcPieceTolerance = 0.01f;
// AppendArc divides by the sine of half a piece, so a sweep of nearly nothing must be turned away
// first.
constexpr float ArcMinSweep = 1e-10f;

bool IsFinitePoint(const TvxPoint& P) { return std::isfinite(P.X) && std::isfinite(P.Y); }

// Samples for one curve, both ends included: distance 10 at step 0.05 gives 200. The minimum of 2
// keeps the caller's division by n - 1 valid, and an infinite or NaN ratio also gives 2.
int CurvePointCount(float Distance, float Step) {
  const float ratio = Distance / Step;
  if (!std::isfinite(ratio)) return 2;
  return std::clamp(SaturatingRound<int>(ratio), 2, MaxCurvePoints);
}

// The share of its wanted samples each curve gets so that the whole path stays within MaxFlattenedPoints; 1 when
// it fits. Moves, lines and closes are kept whole: they are bounded by the records themselves.
double CurveShare(const std::vector<TvxPathPoint>& Points, float Step) {
  // This walk must skip and stop exactly as FlattenToPolygon does, or the share would not match
  // the points really produced. Unknown kinds count as one though they draw nothing, which only
  // makes the estimate cautious.
  size_t fixed = 0, curves = 0, wanted = 0;
  const size_t count = Points.size();
  for (size_t i = 0; i < count; ++i) {
    const TvxPathPoint& p = Points[i];
    if (p.Kind == vgPathPointCurveTo) {
      if (count - i < 3) break;
      const TvxPoint c1 = p.Point, e = Points[i + 2].Point;
      wanted += static_cast<size_t>(CurvePointCount(std::hypot(c1.X - e.X, c1.Y - e.Y), Step));
      ++curves;
      i += 2;
    } else {
      fixed += p.Kind == vgPathPointClose ? 2 : 1;
    }
  }
  // Two points per curve are granted even when the fixed points use up the limit. With 48576 fixed
  // points 1000000 remain; curves wanting 4000000 get a share of 0.25, so one wanting 200 samples
  // gets 50.
  const size_t budget = std::max(MaxFlattenedPoints > fixed ? MaxFlattenedPoints - fixed : 0, 2 * curves);
  return wanted > budget ? static_cast<double>(budget) / static_cast<double>(wanted) : 1.0;
}

// Evaluates the cubic in power form, a*t^3 + b*t^2 + c*t + p0, separately for each axis.
TvxPoint BezierPoint(const TvxPoint& P0, const TvxPoint& C1, const TvxPoint& C2, const TvxPoint& E, float T) {
  const float t2 = T * T;
  const float t3 = t2 * T;
  auto axis = [&](float p0, float c1, float c2, float e) {
    const float c = 3 * (c1 - p0);
    const float b = 3 * (c2 - c1) - c;
    const float a = e - p0 - c - b;
    return a * t3 + b * t2 + c * T + p0;
  };
  return {axis(P0.X, C1.X, C2.X, E.X), axis(P0.Y, C1.Y, C2.Y, E.Y)};
}

}  // namespace

TvxRect TvxPathData::GetBounds() const {
  if (FPoints.empty()) return {};
  TvxRect r{BoundsStart, BoundsStart, -BoundsStart, -BoundsStart};
  for (const TvxPathPoint& p : FPoints) {
    if (p.Kind == vgPathPointClose) continue;
    // The running value must stay the first argument: a NaN coordinate then compares false and
    // leaves the side unchanged.
    r.Left = std::min(r.Left, p.Point.X);
    r.Top = std::min(r.Top, p.Point.Y);
    r.Right = std::max(r.Right, p.Point.X);
    r.Bottom = std::max(r.Bottom, p.Point.Y);
  }
  if (r.Right - r.Left == 0) r.Right = r.Left + ZeroExtent;
  if (r.Bottom - r.Top == 0) r.Bottom = r.Top + ZeroExtent;
  return r;
}

TvxPoint TvxPathData::FlattenToPolygon(TvxPolygon& Polygon, float Flatness) const {
  Polygon.clear();
  if (FPoints.empty()) return {};
  const TvxRect bounds = GetBounds();
  // A hundredth of the shorter side, scaled by Flatness: a 200 x 50 path at flatness 1 samples
  // every 0.5 units.
  float step = std::min(RectWidth(bounds) / 100, RectHeight(bounds) / 100) * Flatness;
  if (step < MinFlattenStep) step = MinFlattenStep;

  // Bounds made of close points only are inside out, so their width of -131070 is reported as
  // 131070.
  const TvxPoint size{std::fabs(RectWidth(bounds)), std::fabs(RectHeight(bounds))};
  const double share = CurveShare(FPoints, step);
  TvxPoint current, figureStart;
  const size_t count = FPoints.size();
  for (size_t i = 0; i < count; ++i) {
    const TvxPathPoint& p = FPoints[i];
    switch (p.Kind) {
      case vgPathPointMoveTo:
        Polygon.push_back(p.Point);
        current = figureStart = p.Point;
        break;
      case vgPathPointLineTo:
        Polygon.push_back(p.Point);
        current = p.Point;
        break;
      case vgPathPointCurveTo: {
        // A curve cut short at the end of the list has no segment to draw.
        if (count - i < 3) return size;
        const TvxPoint c1 = p.Point, c2 = FPoints[i + 1].Point, e = FPoints[i + 2].Point;
        int n = CurvePointCount(std::hypot(c1.X - e.X, c1.Y - e.Y), step);
        // Truncating rather than rounding keeps the sum of all curves within the budget, apart
        // from those raised to 2.
        if (share < 1) n = std::max(2, static_cast<int>(n * share));
        const float d = 1.0f / static_cast<float>(n - 1);
        float t = 0;
        for (int k = 0; k < n; ++k) {
          Polygon.push_back(BezierPoint(current, c1, c2, e, t));
          t += d;
        }
        // Taken from the stored end, not the last sample, so rounding gathered in t does not shift
        // the next segment.
        current = e;
        i += 2;
        break;
      }
      case vgPathPointClose:
        Polygon.push_back(figureStart);
        Polygon.push_back(ClosePolygonPoint);
        break;
      default:
        break;  // unknown kinds from streams draw nothing
    }
  }
  return size;
}

// Four quarter curves, clockwise on screen from the leftmost point; the last one ends on the
// starting point.
void TvxPathData::AddEllipse(const TvxRect& R) {
  const float cx = (R.Left + R.Right) / 2, cy = (R.Top + R.Bottom) / 2;
  const float rx = RectWidth(R) / 2, ry = RectHeight(R) / 2;
  const float kx = Kappa * rx, ky = Kappa * ry;
  MoveTo({R.Left, cy});
  CurveTo({R.Left, cy - ky}, {cx - kx, R.Top}, {cx, R.Top});
  CurveTo({cx + kx, R.Top}, {R.Right, cy - ky}, {R.Right, cy});
  CurveTo({R.Right, cy + ky}, {cx + kx, R.Bottom}, {cx, R.Bottom});
  CurveTo({cx - kx, R.Bottom}, {R.Left, cy + ky}, {R.Left, cy});
}

void TvxPathData::AddRectangle(const TvxRect& R, float XRadius, float YRadius, const TvxCorners& Corners,
                               TvxCornerType CornerType) {
  float x = XRadius, y = YRadius;
  // Radii stop at half the side so opposite corners cannot overlap: a width of 100 with XRadius 80
  // uses 50.
  if (RectWidth(R) < 2 * x) x = RectWidth(R) / 2;
  if (RectHeight(R) < 2 * y) y = RectHeight(R) / 2;
  const float hx = x / 2, hy = y / 2;
  const float l = R.Left, t = R.Top, r = R.Right, b = R.Bottom;

  // Each corner ends at Z; K is the rectangle's own corner point. An inner line passes through the inner
  // curve's control points.
  struct TCorner {
    TvxCorner Which;
    TvxPoint K, Z;
    TvxPoint RoundC1, RoundC2;
    TvxPoint InnerC1, InnerC2;
  };
  const TCorner corners[4] = {
      {vgCornerTopLeft, {l, t}, {l + x, t}, {l, t + hy}, {l + hx, t}, {l + hx, t + y}, {l + x, t + hy}},
      {vgCornerTopRight, {r, t}, {r, t + y}, {r - hx, t}, {r, t + hy}, {r - x, t + hy}, {r - hx, t + y}},
      {vgCornerBottomRight, {r, b}, {r - x, b}, {r, b - hy}, {r - hx, b}, {r - hx, b - y}, {r - x, b - hy}},
      {vgCornerBottomLeft, {l, b}, {l, b - y}, {l + hx, b}, {l, b - hy}, {l + x, b - hy}, {l + hx, b - y}},
  };
  // Where each side ends, which is where the next corner begins; the order must match the corner
  // table. The left side is drawn by ClosePath, leading back to the first move.
  const TvxPoint sideEnds[4] = {{r - x, t}, {r, b - y}, {l + x, b}, {l, t + y}};

  MoveTo({l, t + y});
  for (int i = 0; i < 4; ++i) {
    const TCorner& c = corners[i];
    // A corner outside the set stays square, but still runs on to Z because the next side starts
    // there.
    if (!Corners.Contains(c.Which)) {
      LineTo(c.K);
      LineTo(c.Z);
    } else {
      switch (CornerType) {
        case vgCornerBevel:
          LineTo(c.Z);
          break;
        case vgCornerInnerRound:
          CurveTo(c.InnerC1, c.InnerC2, c.Z);
          break;
        case vgCornerInnerLine:
          LineTo(c.InnerC1);
          LineTo(c.InnerC2);
          LineTo(c.Z);
          break;
        default:
          CurveTo(c.RoundC1, c.RoundC2, c.Z);
          break;
      }
    }
    if (i < 3) LineTo(sideEnds[i]);
  }
  ClosePath();
}

void TvxPathData::AddArc(const TvxPoint& Center, const TvxPoint& Radius, float StartAngle, float SweepAngle) {
  AppendArc(Center, Radius, StartAngle, SweepAngle, true);
}

// Adds no lead-in to the arc's start, so the current point must already lie there, as P1 does for
// AddSvgArc.
void TvxPathData::AddArcPart(const TvxPoint& Center, const TvxPoint& Radius, float StartAngle, float SweepAngle) {
  AppendArc(Center, Radius, StartAngle, SweepAngle, false);
}

void TvxPathData::AppendArc(const TvxPoint& Center, const TvxPoint& Radius, float StartAngle, float SweepAngle,
                            bool JoinStart) {
  // A NaN sweep would never reach its end and append forever.
  if (!std::isfinite(StartAngle) || !std::isfinite(SweepAngle) || !IsFinitePoint(Radius)) return;
  const float twoPi = 2 * Pi;
  float start = DegToRad(StartAngle);
  float sweep = DegToRad(SweepAngle);
  // Drops whole turns and keeps the sign: 450 degrees becomes 90, and -450 becomes -90.
  start = start - std::trunc(start / twoPi) * twoPi;
  sweep = std::clamp(sweep, -twoPi, twoPi);
  if (std::fabs(sweep) < ArcMinSweep) return;

  const float quarter = sweep > 0 ? Pi / 2 : -Pi / 2;
  auto map = [&](double X, double Y, float CosM, float SinM) -> TvxPoint {
    const float x = static_cast<float>(X), y = static_cast<float>(Y);
    return {Center.X + Radius.X * (x * CosM - y * SinM), Center.Y + Radius.Y * (x * SinM + y * CosM)};
  };

  float total = 0, angle = start;
  bool last = false, first = true;
  while (!last) {
    // The last piece takes whatever the full quarters before it left over: a sweep of 200 degrees
    // becomes 90, 90 and 20.
    const float before = total;
    total += quarter;
    last = sweep > 0 ? total >= sweep - ArcPieceTolerance : total <= sweep + ArcPieceTolerance;
    const float piece = last ? sweep - before : quarter;

    const double h = piece / 2.0;
    const double cosH = std::cos(h), sinH = std::sin(h);
    // The piece is laid out on the unit circle, symmetric about the x axis, and map turns it to
    // its middle angle. This tx puts the curve's midpoint exactly on the circle; ty keeps the
    // control arm at right angles to the radius, so neighbouring pieces join smoothly. A quarter
    // has control points at about (1.098, -0.317) and (1.098, 0.317).
    const double tx = 4 * (1 - cosH) / 3;
    const double ty = sinH - cosH * tx / sinH;
    float sinM, cosM;
    SinCosSingle(angle + static_cast<float>(h), sinM, cosM);
    if (first && JoinStart) {
      const TvxPoint p0 = map(cosH, -sinH, cosM, sinM);
      if (FPoints.empty())
        MoveTo(p0);
      else
        LineTo(p0);
    }
    first = false;
    CurveTo(map(cosH + tx, -ty, cosM, sinM), map(cosH + tx, ty, cosM, sinM), map(cosH, sinH, cosM, sinM));
    angle += piece;
  }
}

void TvxPathData::AddSvgArc(const TvxPoint& P1, const TvxPoint& Radius, float XAxisRotation, bool LargeArc, bool Sweep,
                            const TvxPoint& P2) {
  if (!IsFinitePoint(P1) || !IsFinitePoint(P2) || !IsFinitePoint(Radius) || !std::isfinite(XAxisRotation)) return;
  // The endpoint form's own rules: no arc between equal points, a straight line for a zero radius.
  if (P1 == P2) return;
  double rx = std::fabs(static_cast<double>(Radius.X)), ry = std::fabs(static_cast<double>(Radius.Y));
  if (rx == 0 || ry == 0) {
    LineTo(P2);
    return;
  }
  const float phi = DegToRad(XAxisRotation);
  const double cosPhi = std::cos(phi), sinPhi = std::sin(phi);
  const double dx = (static_cast<double>(P1.X) - P2.X) / 2, dy = (static_cast<double>(P1.Y) - P2.Y) / 2;
  const double x1 = cosPhi * dx + sinPhi * dy;
  const double y1 = -sinPhi * dx + cosPhi * dy;

  // Above 1 the radii are too small to reach both points, and both grow by the same factor: points
  // 20 apart with radii of 5 give 4, so the radii become 10.
  const double lambda = x1 * x1 / (rx * rx) + y1 * y1 / (ry * ry);
  if (lambda > 1) {
    rx *= std::sqrt(lambda);
    ry *= std::sqrt(lambda);
  }
  // Two ellipses of this size pass through both points; the flags together choose which centre is
  // used.
  const double sign = LargeArc == Sweep ? -1 : 1;
  const double rx2 = rx * rx, ry2 = ry * ry;
  double q = (rx2 * ry2 - rx2 * y1 * y1 - ry2 * x1 * x1) / (rx2 * y1 * y1 + ry2 * x1 * x1);
  // After scaling, q should be zero but may round to just below it; the negated test also catches
  // NaN before the square root.
  if (!(q > 0)) q = 0;
  const double coef = sign * std::sqrt(q);
  const double cxp = coef * rx * y1 / ry;
  const double cyp = -coef * ry * x1 / rx;
  const double cx = cosPhi * cxp - sinPhi * cyp + (static_cast<double>(P1.X) + P2.X) / 2;
  const double cy = sinPhi * cxp + cosPhi * cyp + (static_cast<double>(P1.Y) + P2.Y) / 2;

  const double ux = (x1 - cxp) / rx, uy = (y1 - cyp) / ry;
  const double vx = (-x1 - cxp) / rx, vy = (-y1 - cyp) / ry;
  // Rounding can push a cosine slightly past 1, and the resulting NaN angle would make AppendArc
  // drop the arc.
  auto clampedAcos = [](double C) { return std::acos(std::clamp(C, -1.0, 1.0)); };
  double theta1 = clampedAcos(ux / std::hypot(ux, uy));
  if (uy < 0) theta1 = -theta1;
  double delta = clampedAcos((ux * vx + uy * vy) / (std::hypot(ux, uy) * std::hypot(vx, vy)));
  if (ux * vy - uy * vx < 0) delta = -delta;
  // The angle found is the short way round; the Sweep flag fixes the direction, so 90 degrees
  // without Sweep becomes -270.
  if (!Sweep && delta > 0) delta -= 2 * std::numbers::pi;
  if (Sweep && delta < 0) delta += 2 * std::numbers::pi;

  // Only points from this index on are transformed below; the path's earlier points are already in
  // place.
  const size_t first = FPoints.size();
  AddArcPart({0, 0}, {static_cast<float>(rx), static_cast<float>(ry)}, RadToDeg(static_cast<float>(theta1)),
             RadToDeg(static_cast<float>(delta)));
  // Rotation comes before the move, otherwise the centre itself would be swung around the origin.
  const TvxMatrix m =
      MatrixMultiply(RotationMatrix(phi), {1, 0, 0, 0, 1, 0, static_cast<float>(cx), static_cast<float>(cy), 1});
  for (size_t i = first; i < FPoints.size(); ++i) {
    const TvxVector v = VectorTransform(VectorFromPoint(FPoints[i].Point, 1), m);
    FPoints[i].Point = {v.X, v.Y};
  }
}
