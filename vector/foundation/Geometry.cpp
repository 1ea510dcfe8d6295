/*
 * Supplies the arithmetic on points, rectangles, 3x3 matrices, vectors and colours, and the text
 * form of points and rectangles. Vectors are rows multiplied from the left, so translation sits in
 * m31 and m32, and a product A * B applies A first. Products are summed in long double and
 * narrowed to float once, at the end. Rectangle functions differ in whether touching edges count,
 * and in what they leave behind when nothing overlaps. Functions that take a non-const reference
 * change their argument in place.
 */
#include "Geometry.h"

#include <algorithm>
#include <cmath>

#include "NumberText.h"
#include "classlib/Errors.h"
#include "model/Routines.h"

namespace {

constexpr float BoundsStart = 61440;
constexpr float DegToRadFactor = 0.017453292384743690f;  // the single nearest pi/180
constexpr float RadToDegFactor = 57.295780181884766f;    // the single nearest 180/pi
constexpr float InverseOf360 = 0.0027777778f;
constexpr float SingularDeterminant = 1e-40f;  // stored as 9.99994610111476e-41
constexpr double IntersectGrid = 65535;

using Extended = long double;

// In the default rounding mode ties go to the even number: 2.5 becomes 2 and 3.5 becomes 4.
float Round(float Value) { return std::nearbyint(Value); }

struct TWideRect {
  int64_t Left, Top, Right, Bottom;
};

// The grid is 64-bit so coordinates beyond +-32768 still intersect correctly.
TWideRect OnGrid(const TvxRect& R) {
  // Widening to double first keeps the product exact: 24 bits of a float times 16 bits of the grid
  // fit its 53.
  auto scaled = [](float V) { return SaturatingRound<int64_t>(static_cast<double>(V) * IntersectGrid); };
  return {scaled(R.Left), scaled(R.Top), scaled(R.Right), scaled(R.Bottom)};
}

float OffGrid(int64_t V) { return static_cast<float>(static_cast<Extended>(V) / IntersectGrid); }

}  // namespace

TvxPoint MakePoint(float X, float Y) { return {X, Y}; }
TvxRect MakeRect(float Left, float Top, float Right, float Bottom) { return {Left, Top, Right, Bottom}; }
TvxIntRect MakeIntRect(int32_t Left, int32_t Top, int32_t Right, int32_t Bottom) { return {Left, Top, Right, Bottom}; }
TvxVector MakeVector(float X, float Y, float W) { return {X, Y, W}; }
TvxVector VectorFromPoint(const TvxPoint& P, float W) { return {P.X, P.Y, W}; }

TvxPoint RectTopLeft(const TvxRect& R) { return {R.Left, R.Top}; }
float RectWidth(const TvxRect& R) { return R.Right - R.Left; }
float RectHeight(const TvxRect& R) { return R.Bottom - R.Top; }

void OffsetRect(TvxRect& R, float DX, float DY) {
  R.Left += DX;
  R.Right += DX;
  R.Top += DY;
  R.Bottom += DY;
}

// Scales about the origin, so the position changes along with the size. A negative factor swaps
// the sides' order, which NormalizeRect can restore.
void ScaleRect(TvxRect& R, float SX, float SY) {
  R.Left *= SX;
  R.Right *= SX;
  R.Top *= SY;
  R.Bottom *= SY;
}

// Every side moves, so the width grows by 2 * DX; negative values shrink and may turn a small
// rectangle inside out.
void InflateRect(TvxRect& R, float DX, float DY) {
  R.Left -= DX;
  R.Right += DX;
  R.Top -= DY;
  R.Bottom += DY;
}

// Empty rectangles are not skipped: joining with {0, 0, 0, 0} stretches the result to the origin.
TvxRect UnionRect(const TvxRect& A, const TvxRect& B) {
  return {std::min(A.Left, B.Left), std::min(A.Top, B.Top), std::max(A.Right, B.Right), std::max(A.Bottom, B.Bottom)};
}

TvxRect NormalizeRect(const TvxRect& R) {
  const TvxPoint corners[] = {{R.Left, R.Top}, {R.Right, R.Top}, {R.Right, R.Bottom}, {R.Left, R.Bottom}};
  return BoundsOfPoints(corners);
}

TvxRect BoundsOfPoints(std::span<const TvxPoint> Points) {
  // Starts inside out, so the first point within +-61440 sets all four sides. Without points this
  // inverted rectangle is returned, and IsRectEmpty reports it as empty.
  TvxRect result{BoundsStart, BoundsStart, -BoundsStart, -BoundsStart};
  for (const TvxPoint& p : Points) {
    if (p.X < result.Left) result.Left = p.X;
    if (p.Y < result.Top) result.Top = p.Y;
    if (p.X > result.Right) result.Right = p.X;
    if (p.Y > result.Bottom) result.Bottom = p.Y;
  }
  return result;
}

// Written as a negation so that a NaN width or height counts as empty too.
bool IsRectEmpty(const TvxRect& R) { return !(RectWidth(R) > 0 && RectHeight(R) > 0); }

bool RectsIntersect(const TvxRect& A, const TvxRect& B) {
  // Touching edges count as intersecting here, unlike in IntersectRect and IntersectIntRect.
  return !(A.Left > B.Right || A.Right < B.Left || A.Top > B.Bottom || A.Bottom < B.Top);
}

bool PointInRect(const TvxPoint& P, const TvxRect& R) {
  return R.Left <= P.X && P.X <= R.Right && R.Top <= P.Y && P.Y <= R.Bottom;
}

bool IntersectIntRect(TvxIntRect& Result, const TvxIntRect& A, const TvxIntRect& B) {
  // Strict comparisons: rectangles that only share an edge do not intersect.
  if (B.Left < A.Right && B.Right > A.Left && B.Top < A.Bottom && B.Bottom > A.Top) {
    Result = {std::max(A.Left, B.Left), std::max(A.Top, B.Top), std::min(A.Right, B.Right),
              std::min(A.Bottom, B.Bottom)};
    return true;
  }
  Result = {};
  return false;
}

// Compares in steps of 1/65535, so an overlap that vanishes in rounding to the grid does not
// count. Without an overlap, Result becomes a rectangle of no size at A's top left corner, not
// zeros as in IntersectIntRect.
bool IntersectRect(TvxRect& Result, const TvxRect& A, const TvxRect& B) {
  const TWideRect a = OnGrid(A), b = OnGrid(B);
  if (b.Left < a.Right && b.Right > a.Left && b.Top < a.Bottom && b.Bottom > a.Top) {
    Result = {OffGrid(std::max(a.Left, b.Left)), OffGrid(std::max(a.Top, b.Top)), OffGrid(std::min(a.Right, b.Right)),
              OffGrid(std::min(a.Bottom, b.Bottom))};
    return true;
  }
  Result = {A.Left, A.Top, A.Left, A.Top};
  return false;
}

TvxRect CenterRect(TvxRect& R, const TvxRect& Bounds) {
  // R is moved to the origin first, so that the offsets computed below do not depend on where it
  // was.
  OffsetRect(R, -R.Left, -R.Top);
  // Only the margin is rounded: a width of 5 within 10 gives 2.5 and so 2. R lands on whole pixels
  // only if Bounds starts on one.
  const float dx = Round((RectWidth(Bounds) - RectWidth(R)) / 2);
  const float dy = Round((RectHeight(Bounds) - RectHeight(R)) / 2);
  OffsetRect(R, dx, dy);
  OffsetRect(R, Bounds.Left, Bounds.Top);
  return R;
}

// Shrinks R in proportion to fit Bounds and centres it, but never enlarges it. The returned ratio
// is old size over fitted size when it is 1 or more: 200 x 100 in 100 x 100 gives 2 and a
// rectangle of 100 x 50, 25 below the top. A ratio under 1 means R kept its size.
float FitRect(TvxRect& R, const TvxRect& Bounds) {
  // Bounds without area would divide by zero; R then stays unmoved.
  if (RectWidth(Bounds) * RectHeight(Bounds) == 0) return 1;
  const float ratioX = RectWidth(R) / RectWidth(Bounds);
  const float ratioY = RectHeight(R) / RectHeight(Bounds);
  const float ratio = ratioX > ratioY ? ratioX : ratioY;
  if (ratio >= 1)
    R = {0, 0, Round(RectWidth(R) / ratio), Round(RectHeight(R) / ratio)};
  else
    R = {0, 0, RectWidth(R), RectHeight(R)};
  CenterRect(R, Bounds);
  return ratio;
}

void SinCosSingle(float Angle, float& Sin, float& Cos) {
  Sin = std::sin(Angle);
  Cos = std::cos(Angle);
}

float DegToRad(float Degrees) { return Degrees * DegToRadFactor; }
float RadToDeg(float Radians) { return Radians * RadToDegFactor; }

float NormalizeAngle(float Degrees) {
  // Truncation drops whole turns towards zero, so the remainder keeps the sign of the angle.
  const Extended turns = std::trunc(static_cast<Extended>(Degrees) * InverseOf360);
  float result = static_cast<float>(Degrees - turns * 360);
  // Only the negative side is folded: -270 becomes 90 and 540 becomes 180, but 270 stays 270.
  if (result < -180) result = result + 360;
  return result;
}

// Angle is in radians. The row vector (1, 0) becomes (cos, sin), a clockwise turn where Y points
// down.
TvxMatrix RotationMatrix(float Angle) {
  float s, c;
  SinCosSingle(Angle, s, c);
  return {c, s, 0, -s, c, 0, 0, 0, 1};
}

TvxMatrix MatrixMultiply(const TvxMatrix& A, const TvxMatrix& B) {
  auto dot = [](float A1, float A2, float A3, float B1, float B2, float B3) {
    return static_cast<float>(static_cast<Extended>(A1) * B1 + static_cast<Extended>(A2) * B2 +
                              static_cast<Extended>(A3) * B3);
  };
  return {
      dot(A.m11, A.m12, A.m13, B.m11, B.m21, B.m31), dot(A.m11, A.m12, A.m13, B.m12, B.m22, B.m32),
      dot(A.m11, A.m12, A.m13, B.m13, B.m23, B.m33), dot(A.m21, A.m22, A.m23, B.m11, B.m21, B.m31),
      dot(A.m21, A.m22, A.m23, B.m12, B.m22, B.m32), dot(A.m21, A.m22, A.m23, B.m13, B.m23, B.m33),
      dot(A.m31, A.m32, A.m33, B.m11, B.m21, B.m31), dot(A.m31, A.m32, A.m33, B.m12, B.m22, B.m32),
      dot(A.m31, A.m32, A.m33, B.m13, B.m23, B.m33),
  };
}

namespace {
// The 2x2 minor a*d - b*c in extended precision.
Extended Minor(float A, float B, float C, float D) {
  return static_cast<Extended>(A) * D - static_cast<Extended>(B) * C;
}
}  // namespace

float MatrixDeterminant(const TvxMatrix& M) {
  // Expands along the first row; the middle term is subtracted because of the alternating cofactor
  // signs.
  const Extended det = M.m11 * Minor(M.m22, M.m23, M.m32, M.m33) - M.m12 * Minor(M.m21, M.m23, M.m31, M.m33) +
                       M.m13 * Minor(M.m21, M.m22, M.m31, M.m32);
  return static_cast<float>(det);
}

void MatrixAdjoint(TvxMatrix& M) {
  // The minors need the original elements, which the assignments below overwrite one after
  // another.
  const TvxMatrix m = M;
  M.m11 = static_cast<float>(Minor(m.m22, m.m23, m.m32, m.m33));
  // Cofactors are stored transposed, m12 taking the one of m21, so that dividing by the
  // determinant gives the inverse.
  M.m12 = static_cast<float>(-Minor(m.m12, m.m13, m.m32, m.m33));
  M.m13 = static_cast<float>(Minor(m.m12, m.m13, m.m22, m.m23));
  M.m21 = static_cast<float>(-Minor(m.m21, m.m23, m.m31, m.m33));
  M.m22 = static_cast<float>(Minor(m.m11, m.m13, m.m31, m.m33));
  M.m23 = static_cast<float>(-Minor(m.m11, m.m13, m.m21, m.m23));
  M.m31 = static_cast<float>(Minor(m.m21, m.m22, m.m31, m.m32));
  M.m32 = static_cast<float>(-Minor(m.m11, m.m12, m.m31, m.m32));
  M.m33 = static_cast<float>(Minor(m.m11, m.m12, m.m21, m.m22));
}

void MatrixScale(TvxMatrix& M, float Factor) {
  for (float* e : {&M.m11, &M.m12, &M.m13, &M.m21, &M.m22, &M.m23, &M.m31, &M.m32, &M.m33}) *e *= Factor;
}

// A matrix that cannot be inverted becomes the identity, with no sign of it to the caller. Scaling
// by 2 in X and Y has determinant 4 and adjoint diagonal 2, 2, 4, which gives 0.5, 0.5, 1.
void InvertMatrix(TvxMatrix& M) {
  const float det = MatrixDeterminant(M);
  // A determinant whose reciprocal overflows (or that is not finite itself) would fill M with inf or NaN.
  if (std::fabs(det) < SingularDeterminant || !std::isfinite(det) || !std::isfinite(1 / det)) {
    M = IdentityMatrix;
    return;
  }
  // The determinant has to be taken before this call, which replaces M.
  MatrixAdjoint(M);
  MatrixScale(M, 1 / det);
}

// W weights the translation: 1 moves the vector with the matrix, 0 leaves the translation out. The
// third column is not used, and the result's W is set to 1 whatever came in.
TvxVector VectorTransform(const TvxVector& V, const TvxMatrix& M) {
  return {static_cast<float>(static_cast<Extended>(V.X) * M.m11 + static_cast<Extended>(V.Y) * M.m21 +
                             static_cast<Extended>(V.W) * M.m31),
          static_cast<float>(static_cast<Extended>(V.X) * M.m12 + static_cast<Extended>(V.Y) * M.m22 +
                             static_cast<Extended>(V.W) * M.m32),
          1};
}

TvxVector VectorSubtract(const TvxVector& A, const TvxVector& B) { return {A.X - B.X, A.Y - B.Y, 1}; }

// This is the squared length, and W takes no part; VectorLength takes the root.
float VectorNorm(const TvxVector& V) {
  return static_cast<float>(static_cast<Extended>(V.X) * V.X + static_cast<Extended>(V.Y) * V.Y);
}

float VectorLength(const TvxVector& V) { return std::sqrt(VectorNorm(V)); }

float VectorDot(const TvxVector& A, const TvxVector& B) {
  return static_cast<float>(static_cast<Extended>(A.X) * B.X + static_cast<Extended>(A.Y) * B.Y);
}

float VectorCrossZ(const TvxVector& A, const TvxVector& B) {
  return static_cast<float>(static_cast<Extended>(A.X) * B.Y - static_cast<Extended>(A.Y) * B.X);
}

float VectorAngleCosine(const TvxVector& A, const TvxVector& B) {
  const float lengthA = VectorLength(A);
  const float lengthB = VectorLength(B);
  // A vector without length has no direction; 0 stands for a right angle and avoids dividing by
  // zero.
  if (lengthA == 0 || lengthB == 0) return 0;
  const float product = lengthA * lengthB;
  const float cosine = VectorDot(A, B) / product;
  // Rounding leaves parallel vectors at 1.0000001; acos must see a value it is defined for.
  if (cosine > 1) return 1;
  if (cosine < -1) return -1;
  return cosine;
}

float VectorAngle(const TvxVector& A, const TvxVector& B) {
  const float angle = RadToDeg(std::acos(VectorAngleCosine(A, B)));
  // In degrees, negative when the cross product is positive or zero: from (1, 0) to (0, 1) the
  // angle is -90, and opposite vectors give -180.
  return VectorCrossZ(A, B) >= 0 ? -angle : angle;
}

float InterpolateSingle(float Start, float Stop, float T) { return Start + (Stop - Start) * T; }

// Blends the four bytes separately, alpha included. The step is truncated towards zero: from 10 to
// 20 at T = 0.25 it is 2, giving 12, and from 20 to 10 it is -2, giving 18.
TvxColor InterpolateColor(TvxColor Start, TvxColor Stop, float T) {
  TvxColor result = 0;
  for (int shift = 0; shift < 32; shift += 8) {
    const int64_t start = (Start >> shift) & 0xFF;
    const int64_t difference = static_cast<int64_t>((Stop >> shift) & 0xFF) - start;
    // A 9-bit difference times a float is exact in a double: the truncation sees the same product as before.
    const int64_t step = SaturatingTrunc<int64_t>(static_cast<double>(difference) * T);
    // The mask keeps a channel from spilling into its neighbour, but does not clamp: with T = 2,
    // 200 towards 250 gives 300, stored as 44. T within 0..1 stays between the two colours.
    result |= static_cast<TvxColor>((start + step) & 0xFF) << shift;
  }
  return result;
}

namespace {
std::string NumbersInParentheses(std::initializer_list<float> Numbers) {
  std::string text(1, '(');
  for (float number : Numbers) {
    // The text already holds the parenthesis, so a length above 1 means a number came before.
    if (text.size() > 1) text += ',';
    text += FloatToText(number);
  }
  text += ')';
  return text;
}
}  // namespace

std::string RectToString(const TvxRect& R) { return NumbersInParentheses({R.Left, R.Top, R.Right, R.Bottom}); }

std::string PointToString(const TvxPoint& P) { return NumbersInParentheses({P.X, P.Y}); }

namespace {
// The first token (empty before an opening parenthesis) is dropped; a failing number throws.
template <size_t N>
void ReadNumbers(std::string_view Text, float (&Numbers)[N]) {
  std::string rest(Text);
  GetToken(rest, ",()");
  // Numbers are taken in order, and anything after the last one needed is ignored.
  for (float& number : Numbers) number = TextToFloat(GetToken(rest, ",()"));
}
}  // namespace

TvxRect StringToRect(std::string_view Text) {
  // Numbers go into a local array first, so a failure halfway returns zeros rather than a partly
  // read rectangle.
  float numbers[4];
  try {
    ReadNumbers(Text, numbers);
  } catch (const EConvertError&) {
    return {};  // malformed text reads as zeros by design
  }
  return {numbers[0], numbers[1], numbers[2], numbers[3]};
}

TvxPoint StringToPoint(std::string_view Text) {
  float numbers[2];
  try {
    ReadNumbers(Text, numbers);
  } catch (const EConvertError&) {
    return {};
  }
  return {numbers[0], numbers[1]};
}
