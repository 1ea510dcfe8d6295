/*
 * Checks the geometry helpers from rectangles through angles, matrices and vectors to colour
 * interpolation and text forms. Expected values are compared exactly where the arithmetic or its
 * rounding is part of the contract, and with a tolerance where error may build up. Points are
 * treated as row vectors, so a matrix product applies its left factor first. The y axis points
 * down, which decides what counts as clockwise. Many tests walk a table of cases and print the
 * failing row's label or input.
 */
#include "foundation/Geometry.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <ostream>
#include <vector>

namespace {

constexpr float NaN = std::numeric_limits<float>::quiet_NaN();

}  // namespace

// These printers stand outside the unnamed namespace because GoogleTest finds them by
// argument-dependent lookup, which does not see into an unnamed namespace from the type's own.
std::ostream& operator<<(std::ostream& Out, const TvxRect& R) { return Out << RectToString(R); }
std::ostream& operator<<(std::ostream& Out, const TvxPoint& P) { return Out << PointToString(P); }

namespace {

TvxMatrix Scale(float S) { return {S, 0, 0, 0, S, 0, 0, 0, 1}; }
// The offsets sit in the third row, where a row vector's third component, W, multiplies them.
TvxMatrix Translation(float DX, float DY) { return {1, 0, 0, 0, 1, 0, DX, DY, 1}; }

TvxPoint Apply(const TvxMatrix& M, float X, float Y) {
  // W = 1 makes the input a position, so translations take effect.
  const TvxVector v = VectorTransform(MakeVector(X, Y, 1), M);
  return {v.X, v.Y};
}

TEST(Rect, MovesScalesInflatesAndUnites) {
  TvxRect r = MakeRect(1, 2, 5, 8);
  OffsetRect(r, 10, -2);
  EXPECT_EQ(r, MakeRect(11, 0, 15, 6));
  ScaleRect(r, 2, 0.5f);
  EXPECT_EQ(r, MakeRect(22, 0, 30, 3));
  // Inflating moves both opposite edges, so -1 takes 2 off the width (22 to 30 becomes 23 to 29)
  // and 2 adds 4 to the height.
  InflateRect(r, -1, 2);
  EXPECT_EQ(r, MakeRect(23, -2, 29, 5));
  EXPECT_EQ(RectWidth(r), 6);
  EXPECT_EQ(RectHeight(r), 7);
  EXPECT_EQ(RectTopLeft(r), MakePoint(23, -2));
  EXPECT_EQ(UnionRect(MakeRect(0, 5, 1, 6), MakeRect(3, -1, 4, 2)), MakeRect(0, -1, 4, 6));
  // No special case for empty rectangles: the empty one still widens the union.
  EXPECT_EQ(UnionRect(MakeRect(10, 10, 20, 20), MakeRect(0, 0, 0, 0)), MakeRect(0, 0, 20, 20));
}

// With no points the result has its left edge right of its right edge, so callers must expect a
// negative width. Normalizing swaps the horizontal and vertical pairs independently.
TEST(Rect, BoundsOfPointsStartsInvertedAndNormalizeOrdersTheEdges) {
  EXPECT_EQ(BoundsOfPoints({}), MakeRect(61440, 61440, -61440, -61440));
  const TvxPoint points[] = {{3, -1}, {-2, 4}, {0, 0}};
  EXPECT_EQ(BoundsOfPoints(points), MakeRect(-2, -1, 3, 4));
  EXPECT_EQ(NormalizeRect(MakeRect(10, 20, 0, 5)), MakeRect(0, 5, 10, 20));
  EXPECT_EQ(NormalizeRect(MakeRect(0, 5, 10, 20)), MakeRect(0, 5, 10, 20));
}

TEST(Rect, EmptinessNeedsPositiveWidthAndHeight) {
  EXPECT_FALSE(IsRectEmpty(MakeRect(0, 0, 1, 1)));
  EXPECT_TRUE(IsRectEmpty(MakeRect(0, 0, 0, 1)));
  EXPECT_TRUE(IsRectEmpty(MakeRect(0, 0, 5, -1)));
  // Comparisons with NaN are false, so emptiness has to be the negation of "width and height are
  // positive"; a test for "zero or less" would let this rectangle through.
  EXPECT_TRUE(IsRectEmpty(MakeRect(0, 0, NaN, 1)));
}

// Right and bottom edges count as inside, so a point on the border between two adjoining
// rectangles belongs to both.
TEST(Rect, PointInRectCountsAllFourEdges) {
  const TvxRect r = MakeRect(0, 0, 10, 5);
  for (TvxPoint p : {TvxPoint{0, 0}, {10, 0}, {10, 5}, {0, 5}, {5, 2.5f}}) EXPECT_TRUE(PointInRect(p, r)) << p;
  for (TvxPoint p : {TvxPoint{-0.001f, 0}, {10.001f, 5}, {5, 5.001f}}) EXPECT_FALSE(PointInRect(p, r)) << p;
}

// Result is checked even when Overlap is false: IntersectRect then leaves a rectangle of zero size
// at the top left corner of A.
struct IntersectCase {
  const char* Kind;
  TvxRect A, B;
  bool Touching;  // RectsIntersect
  bool Overlap;   // IntersectRect
  TvxRect Result;
};

// The last row guards the range of the grid arithmetic: an edge at 40000 is 40000 * 65535 =
// 2621400000 grid steps, more than a signed 32-bit integer holds.
TEST(Rect, TheTwoIntersectionTestsDisagreeOnlyOnTouchingRectangles) {
  const IntersectCase cases[] = {
      {"overlapping", {0, 0, 10, 10}, {5, 5, 20, 20}, true, true, {5, 5, 10, 10}},
      {"contained", {0, 0, 10, 10}, {2, 3, 4, 5}, true, true, {2, 3, 4, 5}},
      {"sharing an edge", {0, 0, 10, 10}, {10, 0, 20, 10}, true, false, {0, 0, 0, 0}},
      {"sharing a corner", {1, 2, 10, 10}, {10, 10, 20, 20}, true, false, {1, 2, 1, 2}},
      {"apart", {3, 4, 10, 10}, {11, 0, 20, 10}, false, false, {3, 4, 3, 4}},
      {"beyond 32768",
       {40000, 40000, 50000, 50000},
       {45000, -60000, 60000, 45000},
       true,
       true,
       {45000, 40000, 50000, 45000}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(RectsIntersect(c.A, c.B), c.Touching) << c.Kind;
    TvxRect result;
    EXPECT_EQ(IntersectRect(result, c.A, c.B), c.Overlap) << c.Kind;
    EXPECT_EQ(result, c.Result) << c.Kind;
  }
}

// Edges are compared after rounding to multiples of 1/65535. For example, 1.000005 * 65535 is
// about 65535.33 and rounds to 65535, the same line as 1. A rectangle with a NaN edge intersects
// nothing here.
TEST(Rect, IntersectRectSeesApartBelowTheGrid) {
  TvxRect result;
  // Half a grid step apart: both round onto the same grid line, so they only touch.
  EXPECT_FALSE(IntersectRect(result, MakeRect(0, 0, 1, 1), MakeRect(1.000005f, 0, 2, 1)));
  EXPECT_TRUE(RectsIntersect(MakeRect(0, 0, 1, 1), MakeRect(1, 0, 2, 1)));
  EXPECT_FALSE(IntersectRect(result, MakeRect(0, 0, NaN, 1), MakeRect(0, 0, 1, 1)));
  // Fractions come back as the nearest grid line, within 1/65535.
  ASSERT_TRUE(IntersectRect(result, MakeRect(0, 0, 1.5f, 1.5f), MakeRect(0.25f, 0.3f, 3, 3)));
  EXPECT_NEAR(result.Left, 0.25, 1 / 65535.0);
  EXPECT_NEAR(result.Top, 0.3, 1 / 65535.0);
  EXPECT_EQ(result.Right, 1.5f - 0.5f / 65535);  // 98302.5 rounds to the even 98302
}

TEST(IntRect, IntersectionIsStrict) {
  TvxIntRect result;
  EXPECT_TRUE(IntersectIntRect(result, MakeIntRect(0, 0, 10, 10), MakeIntRect(-5, 5, 5, 15)));
  EXPECT_EQ(result, MakeIntRect(0, 5, 5, 10));
  EXPECT_FALSE(IntersectIntRect(result, MakeIntRect(1, 1, 10, 10), MakeIntRect(10, 1, 20, 10)));
  // Unlike the float version, a failed integer intersection clears the result to zeros and keeps
  // neither the corner of the first rectangle nor the previous contents.
  EXPECT_EQ(result, MakeIntRect(0, 0, 0, 0));
}

struct FitCase {
  const char* Kind;
  TvxRect R, Bounds;
  TvxRect Result;
  float Ratio;
};

// The ratio is the larger of width and height relative to the bounds. For 200 by 100 in 100 by 100
// it is 2, so the size becomes 100 by 50 and centring puts the top at 25. A ratio below 1 is
// returned but leaves the size alone. In the tall case the offset 37.5 rounds to 38. Bounds
// without height leave the rectangle untouched and give 1.
TEST(Rect, FitRectShrinksToFitButNeverEnlarges) {
  const FitCase cases[] = {
      {"too wide", {0, 0, 200, 100}, {0, 0, 100, 100}, {0, 25, 100, 75}, 2},
      {"smaller", {0, 0, 50, 20}, {0, 0, 100, 100}, {25, 40, 75, 60}, 0.5f},
      {"too tall, centre ties to even", {5, 5, 105, 405}, {0, 0, 100, 100}, {38, 0, 63, 100}, 4},
      {"exactly fitting", {0, 0, 100, 50}, {10, 10, 110, 60}, {10, 10, 110, 60}, 1},
      {"bounds of zero height", {1, 2, 3, 4}, {0, 0, 100, 0}, {1, 2, 3, 4}, 1},
  };
  for (const auto& c : cases) {
    TvxRect r = c.R;
    EXPECT_EQ(FitRect(r, c.Bounds), c.Ratio) << c.Kind;
    EXPECT_EQ(r, c.Result) << c.Kind;
  }
}

// The ratio is infinity / 10, and dividing the infinite width by it gives NaN, which reaches the
// right edge.
TEST(Rect, FitRectOfAnInfiniteRectFollowsTheFloatRules) {
  TvxRect r = MakeRect(0, 0, std::numeric_limits<float>::infinity(), 10);
  EXPECT_TRUE(std::isinf(FitRect(r, MakeRect(0, 0, 10, 10))));
  EXPECT_TRUE(std::isnan(r.Right));
}

// The rectangle is moved in place and also returned. Offsets (10 - 3) / 2 = 3.5 and (10 - 5) / 2 =
// 2.5 round to 4 and 2; a rectangle wider than the bounds gets a negative offset and sticks out
// equally on both sides.
TEST(Rect, CenterRectRoundsTheOffsetToEven) {
  TvxRect r = MakeRect(0, 0, 3, 3);
  EXPECT_EQ(CenterRect(r, MakeRect(0, 0, 10, 10)), MakeRect(4, 4, 7, 7));
  EXPECT_EQ(r, MakeRect(4, 4, 7, 7));
  r = MakeRect(100, 100, 105, 105);
  EXPECT_EQ(CenterRect(r, MakeRect(10, 20, 20, 30)), MakeRect(12, 22, 17, 27));
  r = MakeRect(0, 0, 20, 2);
  EXPECT_EQ(CenterRect(r, MakeRect(0, 0, 10, 10)), MakeRect(-5, 4, 15, 6));
}

// The result is not unique for a direction: 350 stays 350, while -720.5 becomes -0.5 and not
// 359.5. Comparing two normalized angles for equality can therefore miss equal directions.
TEST(Angle, NormalizeAngleLandsInMinus180To360) {
  const struct {
    float In, Out;
  } cases[] = {{370, 10}, {350, 350},   {-190, 170}, {-350, 10}, {-180, -180},
               {720, 0},  {-540, -180}, {0, 0},      {360, 0},   {-720.5f, -0.5f}};
  for (const auto& c : cases) EXPECT_EQ(NormalizeAngle(c.In), c.Out) << c.In;
}

TEST(Angle, ConvertsWithSingleConstants) {
  // Exact comparison pins the conversion factors as rounded to single; larger angles scale their
  // error, hence the tolerance below.
  EXPECT_EQ(DegToRad(1), 0.017453292384743690f);
  EXPECT_EQ(RadToDeg(1), 57.295780181884766f);
  EXPECT_NEAR(DegToRad(90), M_PI / 2, 1e-6);
  float s, c;
  SinCosSingle(DegToRad(30), s, c);
  EXPECT_NEAR(s, 0.5, 1e-6);
  EXPECT_NEAR(c, std::sqrt(3.0) / 2, 1e-6);
}

// The point (1, 1) scaled first goes to (2, 2) and then (12, 2); moved first it goes to (11, 1)
// and then (22, 2).
TEST(Matrix, MultiplicationAppliesTheLeftMatrixFirst) {
  const TvxMatrix scaleThenMove = MatrixMultiply(Scale(2), Translation(10, 0));
  const TvxMatrix moveThenScale = MatrixMultiply(Translation(10, 0), Scale(2));
  EXPECT_EQ(Apply(scaleThenMove, 1, 1), MakePoint(12, 2));
  EXPECT_EQ(Apply(moveThenScale, 1, 1), MakePoint(22, 2));
  EXPECT_EQ(MatrixMultiply(IdentityMatrix, scaleThenMove), scaleThenMove);
  EXPECT_EQ(MatrixMultiply(scaleThenMove, IdentityMatrix), scaleThenMove);
}

TEST(Matrix, RotationTurnsClockwiseOnScreen) {
  const TvxPoint p = Apply(RotationMatrix(DegToRad(90)), 1, 0);
  EXPECT_NEAR(p.X, 0, 1e-6);
  EXPECT_NEAR(p.Y, 1, 1e-6);  // y points down: right turns to down
}

TEST(Matrix, MultiplySumsInExtendedPrecisionAndRoundsOnce) {
  // 1 + 2^-24 - 1 is lost when each product is rounded to single first.
  const TvxMatrix a{1, 1, 1, 0, 1, 0, 0, 0, 1};
  // Element m11 is the first row of a times the first column of b: 1 * 1 + 1 * 2^-24 + 1 * -1.
  const TvxMatrix b{1, 0, 0, 1.0f / 16777216, 1, 0, -1, 0, 1};
  EXPECT_EQ(MatrixMultiply(a, b).m11, 1.0f / 16777216);
}

// A matrix times its adjugate is the determinant times the identity, here 2 * 3 - 1 * 1 = 5 on the
// diagonal. MatrixAdjoint works in place, so the original is kept for the product.
TEST(Matrix, DeterminantAndAdjugate) {
  TvxMatrix m{2, 1, 0, 1, 3, 0, 5, 7, 1};
  EXPECT_EQ(MatrixDeterminant(m), 5);
  TvxMatrix adj = m;
  MatrixAdjoint(adj);
  const TvxMatrix product = MatrixMultiply(m, adj);
  EXPECT_EQ(product, (TvxMatrix{5, 0, 0, 0, 5, 0, 0, 0, 5}));
  MatrixScale(adj, 2);
  EXPECT_EQ(adj.m11, 6);
}

struct InvertCase {
  const char* Kind;
  TvxMatrix M, Inverse;
};

// InvertMatrix reports no failure, so a caller sees the identity both for a matrix that cannot be
// inverted and for the identity itself. Determinant 1e-36 must still invert, which rules out a
// coarse threshold, while 1e-39 would need the reciprocal 1e39, above the single maximum of about
// 3.4e38.
TEST(Matrix, InvertMatrixInvertsOrFallsBackToTheIdentity) {
  constexpr float Inf = std::numeric_limits<float>::infinity();
  constexpr float NaN = std::numeric_limits<float>::quiet_NaN();
  const InvertCase cases[] = {
      {"scale", Scale(2), Scale(0.5f)},
      {"translation", Translation(3, -4), Translation(-3, 4)},
      {"singular", {1, 2, 0, 2, 4, 0, 0, 0, 1}, IdentityMatrix},
      {"determinant 1e-41", {1e-20f, 0, 0, 0, 1e-21f, 0, 0, 0, 1}, IdentityMatrix},
      {"tiny yet invertible", {1e-18f, 0, 0, 0, 1e-18f, 0, 0, 0, 1}, {1e18f, 0, 0, 0, 1e18f, 0, 0, 0, 1}},
      {"determinant 1e-39, reciprocal beyond single", {1e-20f, 0, 0, 0, 1e-19f, 0, 0, 0, 1}, IdentityMatrix},
      {"infinite element", {Inf, 0, 0, 0, 1, 0, 0, 0, 1}, IdentityMatrix},
      {"NaN element", {1, 0, 0, 0, NaN, 0, 0, 0, 1}, IdentityMatrix},
  };
  for (const auto& c : cases) {
    TvxMatrix m = c.M;
    InvertMatrix(m);
    for (int i = 0; i < 9; ++i) {
      const float got = (&m.m11)[i], want = (&c.Inverse.m11)[i];
      // The tolerance is relative: 1e18 may be off by 1e12, but an expected zero must be met
      // exactly.
      EXPECT_NEAR(got, want, std::fabs(want) * 1e-6f) << c.Kind << " element " << i;
    }
  }
}

TEST(Matrix, InverseUndoesAGeneralTransform) {
  const TvxMatrix m = MatrixMultiply(MatrixMultiply(RotationMatrix(0.7f), Scale(3)), Translation(5, -2));
  TvxMatrix inverse = m;
  InvertMatrix(inverse);
  const TvxPoint there = Apply(m, 4, 9);
  const TvxPoint back = Apply(inverse, there.X, there.Y);
  EXPECT_NEAR(back.X, 4, 1e-4);
  EXPECT_NEAR(back.Y, 9, 1e-4);
}

// VectorNorm is the squared length, 9 + 16 = 25. Subtraction and transformation both write W = 1,
// so a transformed direction becomes a position and a second transform would translate it.
TEST(Vector, OperationsIgnoreW) {
  const TvxVector a = MakeVector(3, 4, 0), b = VectorFromPoint(MakePoint(1, 2), 1);
  EXPECT_EQ(VectorSubtract(a, b), MakeVector(2, 2, 1));
  EXPECT_EQ(VectorNorm(a), 25);
  EXPECT_EQ(VectorLength(a), 5);
  EXPECT_EQ(VectorDot(a, b), 11);
  EXPECT_EQ(VectorCrossZ(a, b), 2);
  // A direction (W = 0) is not moved by a translation.
  EXPECT_EQ(VectorTransform(MakeVector(1, 0, 0), Translation(5, 5)), MakeVector(1, 0, 1));
  EXPECT_EQ(VectorTransform(MakeVector(1, 0, 1), Translation(5, 5)), MakeVector(6, 5, 1));
}

// A cosine rounded slightly above 1 would turn the arc cosine into NaN, so parallel vectors must
// give exactly 1. Their angle is negative zero, which equals 0 but carries the sign bit. A
// zero-length vector gives cosine 0 instead of dividing by zero.
TEST(Vector, AngleCosineIsExactlyOneForParallelVectors) {
  const TvxVector pairs[][2] = {{{1, 1, 0}, {1, 1, 0}}, {{1, 1, 0}, {2, 2, 0}}, {{-20, -18, 0}, {-60, -54, 0}}};
  for (const auto& p : pairs) {
    EXPECT_EQ(VectorAngleCosine(p[0], p[1]), 1.0f);
    const float angle = VectorAngle(p[0], p[1]);
    EXPECT_EQ(angle, 0);
    EXPECT_TRUE(std::signbit(angle));
  }
  EXPECT_EQ(VectorAngleCosine(MakeVector(0, 0, 0), MakeVector(1, 0, 0)), 0);
  EXPECT_EQ(VectorAngleCosine(MakeVector(1, 1, 0), MakeVector(-1, -1, 0)), -1);
}

TEST(Vector, AngleIsNegativeWhenTheSecondLiesClockwiseOnScreen) {
  EXPECT_NEAR(VectorAngle(MakeVector(1, 0, 0), MakeVector(0, 1, 0)), -90, 1e-4);  // down is clockwise of right
  EXPECT_NEAR(VectorAngle(MakeVector(1, 0, 0), MakeVector(0, -1, 0)), 90, 1e-4);
  // Opposite vectors have no turning side, and the tie goes to -180, not 180.
  EXPECT_NEAR(VectorAngle(MakeVector(1, 0, 0), MakeVector(-1, 0, 0)), -180, 1e-4);
}

// The scaled difference is truncated before it is added to the start byte: 255 - 127 = 128, or
// 0x80. With T = 2 the byte is 255 - 510 = -255, which wraps to 1. A NaN position adds nothing and
// yields the start colour.
TEST(Interpolate, ColoursInterpolatePerByteWithTruncation) {
  EXPECT_EQ(InterpolateSingle(2, 4, 0.25f), 2.5f);
  const struct {
    TvxColor Start, Stop;
    float T;
    TvxColor Result;
  } cases[] = {
      {0xFF000000, 0xFFFFFFFF, 0.5f, 0xFF7F7F7F},
      {0xFFFFFFFF, 0xFF000000, 0.5f, 0xFF808080},  // -127.5 truncates toward zero
      {0x12345678, 0x9ABCDEF0, 0, 0x12345678},
      {0x12345678, 0x9ABCDEF0, 1, 0x9ABCDEF0},
      {0x000000FF, 0x00000000, 2, 0x00000001},  // extrapolates and wraps
      {0x12345678, 0x9ABCDEF0, NaN, 0x12345678},
  };
  for (const auto& c : cases) EXPECT_EQ(InterpolateColor(c.Start, c.Stop, c.T), c.Result) << c.T;
}

TEST(RectText, WritesNumbersWithoutBlanks) {
  EXPECT_EQ(RectToString(MakeRect(0, 0, 100, 50.5f)), "(0,0,100,50.500)");
  EXPECT_EQ(RectToString(MakeRect(1, 2, 3, 4)), "(1,2,3,4)");
  EXPECT_EQ(RectToString(MakeRect(-1.25f, 0.001f, 1e6f, -0.0f)), "(-1.250,0.001,1000000,0)");
  EXPECT_EQ(PointToString(MakePoint(0.5f, -3)), "(0.500,-3)");
}

// What comes before the first number's separator is discarded unread, so "x," serves as well as an
// opening parenthesis and the closing one may be missing. Reading is all or nothing: one bad or
// absent number gives zeros for the whole value, without an exception.
TEST(RectText, ReadsTheParenthesisedFormAndGivesZerosOtherwise) {
  const struct {
    const char* Text;
    TvxRect Rect;
  } cases[] = {
      {"(1,2,3,4)", {1, 2, 3, 4}},
      {"( 1 , 2 ,\t3 , 4 )", {1, 2, 3, 4}},
      {"(1.5,2e1,-3,+4)", {1.5f, 20, -3, 4}},
      {"(1,2,3,4", {1, 2, 3, 4}},
      {"(0,0,100,50.500)", {0, 0, 100, 50.5f}},
      {"1,2,3,4", {0, 0, 0, 0}},  // the 1 is the dropped first token
      {"x,1,2,3,4", {1, 2, 3, 4}},
      {"(1,2,3)", {0, 0, 0, 0}},
      {"(1,2,x,4)", {0, 0, 0, 0}},
      {"(1;2,3,4,5)", {0, 0, 0, 0}},
      {"", {0, 0, 0, 0}},
  };
  for (const auto& c : cases) EXPECT_EQ(StringToRect(c.Text), c.Rect) << '"' << c.Text << '"';
  EXPECT_EQ(StringToPoint("(1.5,-2)"), MakePoint(1.5f, -2));
  EXPECT_EQ(StringToPoint("(7)"), MakePoint(0, 0));
  EXPECT_EQ(StringToPoint("7,8"), MakePoint(0, 0));
}

// Further decimals are rounded, not cut: 9.9999 comes back as 10 and -1.0006 as -1.001.
TEST(RectText, RoundTripsToThreeDecimals) {
  const struct {
    TvxRect In, Out;
  } cases[] = {
      {{1, 2, 3, 4}, {1, 2, 3, 4}},
      {{-0.5f, 1e5f, 2.25f, 7}, {-0.5f, 1e5f, 2.25f, 7}},
      {{0.12345f, 9.9999f, -1.0006f, 3}, {0.123f, 10, -1.001f, 3}},
  };
  for (const auto& c : cases) EXPECT_EQ(StringToRect(RectToString(c.In)), c.Out) << c.In;
  EXPECT_EQ(StringToPoint(PointToString(MakePoint(-3.5f, 8))), MakePoint(-3.5f, 8));
}

}  // namespace
