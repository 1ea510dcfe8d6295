/*
 * Checks the geometry of TvxPathData: its bounds, the flattening of curves into a polygon, and the
 * ellipses, rectangles and arcs it can append. Simple shapes are compared point by point, while
 * curved ones are flattened and measured against the analytic shape. A flattened polygon is a
 * single list in which ClosePolygonPoint ends a closed figure, so a walk over it must take that
 * entry as a separator and not as a position. The last test fills such a polygon through the
 * drawing layer and compares its pixels with an ellipse drawn directly.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>
#include <string>
#include <vector>

#include "PathTestUtil.h"
#include "draw/Context.h"
#include "draw/Surface.h"
#include "foundation/PathData.h"

namespace {

using Points = std::vector<TvxPathPoint>;
constexpr float NaN = std::numeric_limits<float>::quiet_NaN();
constexpr float Inf = std::numeric_limits<float>::infinity();
constexpr double Pi = std::numbers::pi;

double Distance(const TvxPoint& A, double X, double Y) { return std::hypot(A.X - X, A.Y - Y); }

// Shoelace over every figure of a flattened polygon.
double PolygonArea(const TvxPolygon& Polygon) {
  // Signed areas are added across figures, so figures running in opposite directions subtract. The
  // edge from the last point back to the first is not added, which means a figure must repeat its
  // start. For a 40 x 20 rectangle the terms are 0, 800, 800 and 0, and half of 1600 is 800.
  double area = 0;
  size_t start = 0;
  for (size_t i = 0; i <= Polygon.size(); ++i) {
    // The index runs one past the end so that a last figure without a separator is summed too; the
    // size test comes first to keep that index from being read.
    if (i < Polygon.size() && !(Polygon[i] == ClosePolygonPoint)) continue;
    for (size_t k = start; k + 1 < i; ++k)
      area += double(Polygon[k].X) * Polygon[k + 1].Y - double(Polygon[k + 1].X) * Polygon[k].Y;
    start = i + 1;
  }
  return std::fabs(area) / 2;
}

// Path is put into the point list as it stands, and Expected is given as left, top, right, bottom.
struct BoundsCase {
  const char* Name;
  Points Path;
  TvxRect Expected;
};

class PathBounds : public ::testing::TestWithParam<BoundsCase> {};

TEST_P(PathBounds, CoverEveryPointButCloses) {
  TvxPathData path;
  // Writing to the list directly allows sequences the builders would not give, such as a lone
  // close.
  path.Points() = GetParam().Path;
  const TvxRect r = path.GetBounds();
  EXPECT_FLOAT_EQ(r.Left, GetParam().Expected.Left);
  EXPECT_FLOAT_EQ(r.Top, GetParam().Expected.Top);
  EXPECT_FLOAT_EQ(r.Right, GetParam().Expected.Right);
  EXPECT_FLOAT_EQ(r.Bottom, GetParam().Expected.Bottom);
}

// A side of zero length is widened by 0.001: the single point grows both ways, the flat line only
// downwards from 3 to 3.001. An empty list gives zeros, but a list of closes leaves the search's
// starting values, an inverted rectangle. Control points count, so -10 and 60 are reported though
// the curve need not reach them.
INSTANTIATE_TEST_SUITE_P(
    Cases, PathBounds,
    ::testing::Values(BoundsCase{"Empty", {}, {0, 0, 0, 0}},
                      BoundsCase{"SinglePointGetsAThousandth", {Move(5, 5)}, {5, 5, 5.001f, 5.001f}},
                      BoundsCase{"OnlyCloseIsInverted", {Close()}, {65535, 65535, -65535, -65535}},
                      BoundsCase{"ControlPointsCount",
                                 {Move(0, 0), Curve(-10, 40), Curve(60, -5), Curve(50, 0), Close()},
                                 {-10, -5, 60, 40}},
                      BoundsCase{"FlatLine", {Move(1, 3), Line(9, 3)}, {1, 3, 9, 3.001f}}),
    [](const auto& Info) { return std::string(Info.param.Name); });

TEST(PathFlatten, RectangleGivesFivePointsAndTheSeparator) {
  TvxPathData path;
  path.Points() = {Move(0, 0), Line(40, 0), Line(40, 20), Line(0, 20), Close()};
  // The polygon starts with a point of its own, which must be gone afterwards: flattening replaces
  // the contents.
  TvxPolygon polygon{{1, 1}};
  const TvxPoint size = path.FlattenToPolygon(polygon, 1);
  // The close adds the figure's start once more and then the separator, giving six entries for
  // four corners.
  EXPECT_EQ(polygon, (TvxPolygon{{0, 0}, {40, 0}, {40, 20}, {0, 20}, {0, 0}, ClosePolygonPoint}));
  EXPECT_EQ(size, MakePoint(40, 20));
}

TEST(PathFlatten, PointsPerCurveFollowTheFirstControlsDistanceToTheEnd) {
  // The sample count is the distance from the first control to the curve's end, divided by the
  // step, and at least two. From (50, 100) to (100, 100) that is 50, from (100, 80) it is 20, and
  // from the end itself it is 0, which is raised to 2. The second control has no part in it.
  struct Case {
    TvxPoint C1;
    size_t Expected;
  } cases[] = {{{50, 100}, 50}, {{100, 100}, 2}, {{100, 80}, 20}};
  for (const Case& c : cases) {
    TvxPathData path;
    // 100 x 100 with flatness 1: a step of one unit.
    path.Points() = {Move(0, 0), Curve(c.C1.X, c.C1.Y), Curve(0, 100), Curve(100, 100)};
    TvxPolygon polygon;
    path.FlattenToPolygon(polygon, 1);
    // The one extra entry is the move.
    ASSERT_EQ(polygon.size(), 1 + c.Expected) << c.C1;
    EXPECT_EQ(polygon[1], MakePoint(0, 0)) << "the first sample repeats the current point";
    EXPECT_LT(Distance(polygon.back(), 100, 100), 0.01);
  }
}

TEST(PathFlatten, OpenFiguresRunOnAndUnknownKindsDrawNothing) {
  TvxPathData path;
  path.Points() = {Move(0, 0), Line(10, 0), {static_cast<TvxPathPointKind>(9), {77, 77}},
                   Move(0, 5), Line(10, 5), Close()};
  TvxPolygon polygon;
  path.FlattenToPolygon(polygon, 1);
  // The open first figure gets no separator, so the second follows it directly. The close returns
  // to the latest move, (0, 5), and the entry of kind 9 leaves no trace of its point (77, 77).
  EXPECT_EQ(polygon, (TvxPolygon{{0, 0}, {10, 0}, {0, 5}, {10, 5}, {0, 5}, ClosePolygonPoint}));
}

// Nothing keeps curve points in threes; a walk over a cut-off curve must stop at the end of the list.
TEST(PathFlatten, IncompleteTrailingCurveStopsTheWalk) {
  for (int extra = 1; extra <= 2; ++extra) {
    TvxPathData path;
    path.Points() = {Move(0, 0), Line(10, 10)};
    for (int i = 0; i < extra; ++i) path.Points().push_back(Curve(20, 0));
    TvxPolygon polygon;
    const TvxPoint size = path.FlattenToPolygon(polygon, 1);
    EXPECT_EQ(polygon, (TvxPolygon{{0, 0}, {10, 10}}));
    // The leftover curve points add nothing to the polygon but still count in the bounds, so the
    // width is 20 and not 10.
    EXPECT_EQ(size, MakePoint(20, 10));
  }
}

// Converting NaN or infinity to an integer is undefined in C++, so such a distance must be caught
// before it becomes a sample count. One move and two samples for each of the two curves make five.
TEST(PathFlatten, NonFiniteCurveSizesTakeTwoSamples) {
  TvxPathData path;
  path.Points() = {Move(0, 0), Curve(NaN, 1), Curve(2, 2), Curve(3, 3), Curve(Inf, 0), Curve(1, 1), Curve(-Inf, 5)};
  TvxPolygon polygon;
  path.FlattenToPolygon(polygon, 1);
  EXPECT_EQ(polygon.size(), 5u);
}

// A long thin path asks every curve for its full share of samples; the path as a whole stays bounded and still
// runs through every curve's end.
TEST(PathFlatten, AHugePathStaysWithinTheWholePathBudget) {
  constexpr int Curves = 100;
  TvxPathData path;
  path.MoveTo({0, 0});
  for (int k = 0; k < Curves; ++k) {
    const float x = 4000.0f * static_cast<float>(k);
    // The first control sits on the curve's start, so its distance to the end is the full 4000
    // units.
    path.CurveTo({x, 0}, {x + 4000, 0.001f}, {x + 4000, 0});
  }
  TvxPolygon polygon;
  path.FlattenToPolygon(polygon, 1);
  EXPECT_LE(polygon.size(), MaxFlattenedPoints);
  EXPECT_GT(polygon.size(), MaxFlattenedPoints / 2) << "the budget is used, not thrown away";
  std::vector<bool> started(Curves, false);  // each curve's first sample is exactly its start
  for (size_t i = 1; i < polygon.size(); ++i) {
    // The samples must advance from left to right. The slack of half a unit covers float rounding,
    // as neighbouring floats near 400,000 are about 0.03 apart.
    ASSERT_GE(polygon[i].X, polygon[i - 1].X - 0.5f) << i;
    const float k = polygon[i].X / 4000;
    // Exact comparison works because the multiples of 4000 up to 400,000 are whole numbers a float
    // holds exactly. The end of the last curve gives k = 100 and is kept out of the vector by the
    // second test.
    if (k == std::floor(k) && k < Curves) started[static_cast<size_t>(k)] = true;
  }
  for (int k = 0; k < Curves; ++k) EXPECT_TRUE(started[static_cast<size_t>(k)]) << "curve " << k;
  EXPECT_NEAR(polygon.back().X, 4000.0 * Curves, 0.5);
}

TEST(PathFlatten, CircleAreaAndRadiusMatchTheAnalyticCircle) {
  for (float flatness : {0.25f, 1.0f}) {
    TvxPathData path;
    path.AddEllipse(MakeRect(-100, -100, 100, 100));
    path.ClosePath();
    TvxPolygon polygon;
    const TvxPoint size = path.FlattenToPolygon(polygon, flatness);
    // The ellipse's control points lie on the edges of its rectangle, so the bounds are not larger
    // than the circle.
    EXPECT_EQ(size, MakePoint(200, 200));
    for (const TvxPoint& p : polygon) {
      if (p == ClosePolygonPoint) continue;
      EXPECT_NEAR(Distance(p, 0, 0), 100, 0.03) << p;
    }
    // The four-cubic circle is at most 0.027 % off the radius; chords lose less than that at these steps.
    EXPECT_NEAR(PolygonArea(polygon) / (Pi * 100 * 100), 1, 5e-4) << "flatness " << flatness;
  }
}

// One move and four curves of three points make 13. The curves run from the left over the top, the
// right and the bottom, and the last ends on the start without a close entry.
TEST(PathEllipse, FourCurvesFromTheLeftWithoutClose) {
  TvxPathData path;
  path.AddEllipse(MakeRect(0, 0, 100, 50));
  ASSERT_EQ(path.Count(), 13);
  EXPECT_EQ(path.Points().front(), Move(0, 25));
  EXPECT_EQ(path.Points().back(), Curve(0, 25));
  EXPECT_EQ(path.Points()[3], Curve(50, 0));
  EXPECT_EQ(path.Points()[6], Curve(100, 25));
  EXPECT_EQ(path.Points()[9], Curve(50, 50));
  // The control arm is 0.5522847498 of the half height: 25 - 13.807 = 11.193.
  EXPECT_FLOAT_EQ(path.Points()[1].Point.Y, 25 - 0.5522847498f * 25);
}

// The controls lie halfway between the ends of the corner and its tip: from (0, 10) to (10, 0)
// they are (0, 5) and (5, 0). The arms are thus shorter than those of AddEllipse, and the corner
// is not a quarter of that ellipse.
TEST(PathRectangle, RoundCornersHaveHalfRadiusArms) {
  TvxPathData path;
  path.AddRectangle(MakeRect(0, 0, 100, 50), 10, 10, AllCorners, vgCornerRound);
  EXPECT_EQ(path.Points(), (Points{Move(0, 10), Curve(0, 5), Curve(5, 0), Curve(10, 0), Line(90, 0), Curve(95, 0),
                                   Curve(100, 5), Curve(100, 10), Line(100, 40), Curve(100, 45), Curve(95, 50),
                                   Curve(90, 50), Line(10, 50), Curve(5, 50), Curve(0, 45), Curve(0, 40), Close()}));
}

// The radius of 80 becomes 50 across and 25 down. The straight sides then have no length, but
// their lines are still added, hence the repeated points.
TEST(PathRectangle, RadiiAreClampedToHalfTheSize) {
  TvxPathData path;
  path.AddRectangle(MakeRect(0, 0, 100, 50), 80, 80, AllCorners, vgCornerBevel);
  EXPECT_EQ(path.Points(), (Points{Move(0, 25), Line(50, 0), Line(50, 0), Line(100, 25), Line(100, 25), Line(50, 50),
                                   Line(50, 50), Line(0, 25), Close()}));
}

// The radii 10 and 8 differ, so a mix-up of the two axes would show. The inner types bend towards
// the inside, through (5, 8) and (10, 4), and an unknown type is drawn as round.
TEST(PathRectangle, CornerTypesShapeOnlyTheChosenCorners) {
  struct Case {
    TvxCornerType Type;
    Points TopLeft;  // what follows the move
  } cases[] = {
      {vgCornerRound, {Curve(0, 4), Curve(5, 0), Curve(10, 0)}},
      {vgCornerBevel, {Line(10, 0)}},
      {vgCornerInnerRound, {Curve(5, 8), Curve(10, 4), Curve(10, 0)}},
      {vgCornerInnerLine, {Line(5, 8), Line(10, 4), Line(10, 0)}},
      {static_cast<TvxCornerType>(42), {Curve(0, 4), Curve(5, 0), Curve(10, 0)}},
  };
  for (const Case& c : cases) {
    TvxPathData path;
    path.AddRectangle(MakeRect(0, 0, 100, 50), 10, 8, TvxCorners{vgCornerTopLeft}, c.Type);
    Points expected{Move(0, 8)};
    expected.insert(expected.end(), c.TopLeft.begin(), c.TopLeft.end());
    // A corner that is not chosen stays sharp but keeps the points where its radius would begin
    // and end: (90, 0), the tip (100, 0), then (100, 8).
    expected.insert(expected.end(), {Line(90, 0), Line(100, 0), Line(100, 8), Line(100, 42), Line(100, 50),
                                     Line(90, 50), Line(10, 50), Line(0, 50), Line(0, 42), Close()});
    EXPECT_EQ(path.Points(), expected) << "corner type " << static_cast<int>(c.Type);
  }
}

// Angles are in degrees, and Curves is the number of cubic pieces expected.
struct ArcCase {
  const char* Name;
  float Start, Sweep;
  int Curves;
};

class PathArc : public ::testing::TestWithParam<ArcCase> {};

TEST_P(PathArc, StartsAndEndsOnTheEllipseAndStaysOnIt) {
  const ArcCase& c = GetParam();
  const TvxPoint center{30, -20}, radius{80, 40};
  TvxPathData path;
  path.AddArc(center, radius, c.Start, c.Sweep);
  // On an empty path the arc begins with a move, followed by three points for each curve.
  ASSERT_EQ(path.Count(), 1 + 3 * c.Curves);
  EXPECT_EQ(path.Points()[0].Kind, vgPathPointMoveTo);
  // The angle is the ellipse's parameter: cosine and sine are scaled by the two radii separately,
  // so 45 degrees is not the direction of 45 degrees seen from the center.
  auto on = [&](double Degrees) {
    const double a = Degrees * Pi / 180;
    return TvxPoint{float(center.X + radius.X * std::cos(a)), float(center.Y + radius.Y * std::sin(a))};
  };
  // Limited to one turn as the path does it, otherwise the end expected for a sweep of 720 would
  // rest on a different rule.
  const double sweep = std::clamp(double(c.Sweep), -360.0, 360.0);
  EXPECT_LT(Distance(path.Points().front().Point, on(c.Start).X, on(c.Start).Y), 1e-3);
  EXPECT_LT(Distance(path.Points().back().Point, on(c.Start + sweep).X, on(c.Start + sweep).Y), 1e-3);
  TvxPolygon polygon;
  path.FlattenToPolygon(polygon, 0.5f);
  for (const TvxPoint& p : polygon) {
    // Dividing by the radii maps the ellipse onto the unit circle, so one tolerance serves both
    // axes.
    const double u = (p.X - center.X) / radius.X, v = (p.Y - center.Y) / radius.Y;
    EXPECT_NEAR(std::hypot(u, v), 1, 5e-4) << p;
  }
}

// One curve covers up to 90 degrees: 200 takes three and 100 takes two. The sweep of 90.3 still
// fits in one, so a small excess does not add a sliver of a curve.
INSTANTIATE_TEST_SUITE_P(Cases, PathArc,
                         ::testing::Values(ArcCase{"Full", 0, 360, 4}, ArcCase{"Quarter", 45, 90, 1},
                                           ArcCase{"SlightlyOverAQuarter", 10, 90.3f, 1}, ArcCase{"Half", 180, 180, 2},
                                           ArcCase{"Backwards", 30, -200, 3},
                                           ArcCase{"BeyondATurnIsClamped", 0, 720, 4},
                                           ArcCase{"StartBeyondATurn", 765, 100, 2}),
                         [](const auto& Info) { return std::string(Info.param.Name); });

// On a path with points, AddArc first draws a line to the arc's start: move, line and three curve
// points make five. AddArcPart adds its three curve points alone and relies on the path already
// being at its start, here (0, 10).
TEST(PathArc, JoinsWithALineAndThePartHasNoJoin) {
  TvxPathData path;
  path.MoveTo({0, 0});
  path.AddArc({0, 0}, {10, 10}, 0, 90);
  EXPECT_EQ(path.Points()[1].Kind, vgPathPointLineTo);
  EXPECT_LT(Distance(path.Points()[1].Point, 10, 0), 1e-5);
  EXPECT_EQ(path.Count(), 5);
  path.AddArcPart({0, 0}, {10, 10}, 90, 90);
  EXPECT_EQ(path.Count(), 8);
  EXPECT_EQ(path.Points()[5].Kind, vgPathPointCurveTo);
}

// Neither method may add anything, not even the joining line, so the move stays the single entry.
TEST(PathArc, NothingForZeroSweepOrNonFiniteValues) {
  const struct {
    TvxPoint Radius;
    float Start, Sweep;
  } cases[] = {{{10, 10}, 0, 0},    {{10, 10}, 0, NaN}, {{10, 10}, NaN, 90}, {{10, 10}, 0, Inf},
               {{10, 10}, -Inf, 9}, {{NaN, 10}, 0, 90}, {{10, Inf}, 0, 90}};
  for (const auto& c : cases) {
    TvxPathData path;
    path.MoveTo({1, 1});
    path.AddArc({0, 0}, c.Radius, c.Start, c.Sweep);
    path.AddArcPart({0, 0}, c.Radius, c.Start, c.Sweep);
    EXPECT_EQ(path.Count(), 1) << c.Start << " " << c.Sweep;
  }
}

// P1 and P2 are the ends of the arc, Rotation turns the ellipse in degrees, and LargeArc and Sweep
// choose among the arcs that fit.
struct SvgArcCase {
  const char* Name;
  TvxPoint P1, Radius;
  float Rotation;
  bool LargeArc, Sweep;
  TvxPoint P2;
  int Curves;
};

class PathSvgArc : public ::testing::TestWithParam<SvgArcCase> {};

TEST_P(PathSvgArc, EndsAtTheSecondPoint) {
  const SvgArcCase& c = GetParam();
  TvxPathData path;
  path.MoveTo(c.P1);
  path.AddSvgArc(c.P1, c.Radius, c.Rotation, c.LargeArc, c.Sweep, c.P2);
  // The path already stands at P1, so there is neither a move nor a joining line, just three
  // points per curve.
  ASSERT_EQ(path.Count(), 1 + 3 * c.Curves);
  EXPECT_LT(Distance(path.LastPoint(), c.P2.X, c.P2.Y), 2e-3) << path.LastPoint();
}

// A chord of 100 on radius 100 spans 60 degrees, one curve; the large arc takes the other 300,
// four curves. Radii too small to reach both ends grow until the chord is a diameter, which leaves
// half a turn and two curves. Negative radii count by their size, so -50 also gives a half turn.
INSTANTIATE_TEST_SUITE_P(
    Cases, PathSvgArc,
    ::testing::Values(SvgArcCase{"SmallArc", {0, 0}, {100, 100}, 0, false, true, {100, 0}, 1},
                      SvgArcCase{"LargeArc", {0, 0}, {100, 100}, 0, true, true, {100, 0}, 4},
                      SvgArcCase{"RadiiTooSmallAreScaled", {10, 10}, {1, 2}, 0, false, false, {90, 50}, 2},
                      SvgArcCase{"Rotated", {0, 0}, {60, 30}, 30, true, false, {50, 40}, 4},
                      SvgArcCase{"NegativeRadii", {0, 0}, {-50, -50}, 0, false, true, {100, 0}, 2}),
    [](const auto& Info) { return std::string(Info.param.Name); });

TEST(PathSvgArc, SweepFlagPicksTheSideOnScreen) {
  for (bool sweep : {true, false}) {
    TvxPathData path;
    path.AddSvgArc({0, 0}, {50, 50}, 0, false, sweep, {100, 0});
    // A chord of 100 on radius 50 is a half circle of two curves, and no move is added on the
    // empty path. Entry 2 is the end of the first curve, the middle of the arc.
    ASSERT_EQ(path.Count(), 6);
    // Positive angles turn clockwise on screen: from left to right clockwise passes above (y < 0).
    EXPECT_NEAR(path.Points()[2].Point.X, 50, 1e-3);
    EXPECT_NEAR(path.Points()[2].Point.Y, sweep ? -50 : 50, 1e-3);
  }
}

TEST(PathSvgArc, ZeroRadiusIsALineAndEqualEndsAreNothing) {
  TvxPathData path;
  path.AddSvgArc({0, 0}, {0, 20}, 0, false, true, {30, 40});
  EXPECT_EQ(path.Points(), Points{Line(30, 40)});
  // Equal ends add nothing even with the large arc flag set, which does not produce a full
  // ellipse. The NaN radius is refused too, so the line stays the only entry.
  path.AddSvgArc({30, 40}, {10, 10}, 0, true, true, {30, 40});
  path.AddSvgArc({30, 40}, {NaN, 10}, 0, true, true, {0, 0});
  EXPECT_EQ(path.Count(), 1);
}

// Filling the flattened polygon must cover what the drawing layer's own ellipse covers.
TEST(PathFlatten, FilledPolygonCoversTheDrawnEllipseWithinAPixel) {
  constexpr int W = 120, H = 90;
  // The edges lie between pixels. The half sizes are (111 - 10.5) / 2 = 50.25 and (80 - 7.25) / 2
  // = 36.375, the radii used for the area at the end.
  const TvxRect rect = MakeRect(10.5f, 7.25f, 111, 80);
  TvxPathData path;
  path.AddEllipse(rect);
  path.ClosePath();
  TvxPolygon polygon;
  path.FlattenToPolygon(polygon, 1);

  // Both images start as zeros, so pixels that are not drawn count as uncovered.
  std::vector<uint32_t> fromPolygon(W * H), fromEllipse(W * H);
  {
    plat::draw::Surface surface(fromPolygon.data(), W, H);
    plat::draw::Context ctx(surface);
    bool start = true;
    for (const TvxPoint& p : polygon) {
      // The separator closes the figure and is not drawn as a point; the next point then has to
      // begin a new figure with a move.
      if (p == ClosePolygonPoint) {
        ctx.ClosePath();
        start = true;
        continue;
      }
      if (start)
        ctx.MoveTo(p.X, p.Y);
      else
        ctx.LineTo(p.X, p.Y);
      start = false;
    }
    ctx.SetFillColor({0, 0, 0, 1});
    ctx.Fill();
    surface.Flush();
  }
  {
    plat::draw::Surface surface(fromEllipse.data(), W, H);
    plat::draw::Context ctx(surface);
    ctx.AddEllipse({rect.Left, rect.Top, rect.Right, rect.Bottom});
    ctx.SetFillColor({0, 0, 0, 1});
    ctx.Fill();
    surface.Flush();
  }
  auto covered = [&](const std::vector<uint32_t>& Pixels, int X, int Y) {
    // The top byte is the alpha, and a pixel counts from half coverage on. Positions outside the
    // image count as uncovered, which lets nearCovered look past the edges without reading outside
    // the vector.
    return X >= 0 && Y >= 0 && X < W && Y < H && (Pixels[Y * W + X] >> 24) >= 128;
  };
  auto nearCovered = [&](const std::vector<uint32_t>& Pixels, int X, int Y) {
    for (int dy = -1; dy <= 1; ++dy)
      for (int dx = -1; dx <= 1; ++dx)
        if (covered(Pixels, X + dx, Y + dy)) return true;
    return false;
  };
  int coveredCount = 0, mismatches = 0;
  for (int y = 0; y < H; ++y)
    for (int x = 0; x < W; ++x) {
      coveredCount += covered(fromPolygon, x, y);
      // Compared in both directions, since one alone would miss a shape that lies wholly inside
      // the other. A neighbour within one pixel is accepted because the two edges may round
      // differently.
      if (covered(fromPolygon, x, y) && !nearCovered(fromEllipse, x, y)) ++mismatches;
      if (covered(fromEllipse, x, y) && !nearCovered(fromPolygon, x, y)) ++mismatches;
    }
  EXPECT_EQ(mismatches, 0);
  // Two blank images would have no mismatches either, so the covered pixels are also held against
  // the ellipse's area, about 5742, within roughly one percent.
  EXPECT_NEAR(coveredCount, Pi * 50.25 * 36.375, 60);
}

}  // namespace
