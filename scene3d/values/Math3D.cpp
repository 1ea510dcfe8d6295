/*
 * Does the arithmetic of the 3D scene: scalars and colours, then vectors, matrices and
 * quaternions, and on top of these the ray tests. The routines keep no state between calls;
 * results come back by value or through reference and pointer arguments. The vector helpers set W
 * themselves, so a vector's W depends on the last routine that made it, which matters as soon as
 * it meets a matrix with a translation. Several range tests are written as a negated comparison,
 * so that a NaN takes the same exit as a value out of range.
 */
#include "values/Math3D.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "foundation/NumberText.h"

TdxPoint Point3D(float X, float Y, float Z) { return {X, Y, Z}; }
TdxPoint Point3DFromVector(const TdxVector& V) { return {V.X, V.Y, V.Z}; }
TdxVector Vector3D(float X, float Y, float Z, float W) { return {X, Y, Z, W}; }
TdxVector Vector3DFromPoint(const TdxPoint& P, float W) { return {P.X, P.Y, P.Z, W}; }

TdxTexVertexNormal MeshVertex(float X, float Y, float Z, float NX, float NY, float NZ, float TU, float TV) {
  return {X, Y, Z, NX, NY, NZ, TU, TV};
}

// Color is the last parameter but sits before TU and TV in the record, so the initialiser order
// differs from the parameter order.
TdxColorTexVertexNormal ColorMeshVertex(float X, float Y, float Z, float NX, float NY, float NZ, float TU, float TV,
                                        uint32_t Color) {
  return {X, Y, Z, NX, NY, NZ, Color, TU, TV};
}

// A NaN in either argument makes the comparison false, so B is returned.
float MaxSingle3D(float A, float B) { return A > B ? A : B; }
// T is not clamped; values outside 0 to 1 extrapolate beyond Start and Stop.
float InterpolateSingle3D(float Start, float Stop, float T) { return Start + (Stop - Start) * T; }

uint32_t InterpolateColor3D(uint32_t Start, uint32_t Stop, float T) {
  uint32_t result = 0;
  for (int shift = 0; shift < 32; shift += 8) {
    const int from = static_cast<int>((Start >> shift) & 0xFF);
    const int to = static_cast<int>((Stop >> shift) & 0xFF);
    // The difference is signed and truncated toward zero, so the two directions can differ: at T =
    // 0.5, 16 to 33 gives 16 + 8 = 24, while 33 to 16 gives 33 - 8 = 25.
    const int64_t step = SaturatingTrunc<int64_t>(static_cast<float>(to - from) * T);
    // The mask keeps a byte from spilling into its neighbour; with T outside 0 to 1 the byte
    // wraps, as in 200 to 255 at T = 2, where 310 becomes 54.
    result |= (static_cast<uint32_t>(from + step) & 0xFF) << shift;
  }
  return result;
}

uint32_t ColorWithOpacity3D(uint32_t Color, float Opacity) {
  // An opacity of 1 or more, or a NaN, returns the colour unchanged. Below that the alpha is
  // truncated: 255 at 0.5 becomes 127.
  if (!(Opacity < 1)) return Color;
  const int64_t alpha = SaturatingTrunc<int64_t>(static_cast<float>(Color >> 24) * Opacity);
  return (Color & 0x00FFFFFF) | ((static_cast<uint32_t>(alpha) & 0xFF) << 24);
}

float DegToRad3D(float A) { return A * 0.017453292f; }
float RadToDeg3D(float A) { return A * 57.29578f; }

// Removing the whole turns leaves the sign of A, a value between -360 and 360; only results below
// -180 are then lifted. So 725 gives 5, -270 gives 90, and 270 stays 270.
float NormalizeAngle3D(float A) {
  float r = A - std::trunc(A * 0.0027777778f) * 360;
  if (r < -180) r += 360;
  return r;
}

// Angle is in radians; callers that hold degrees convert with DegToRad3D first.
void SinCos3D(float Angle, float& Sin, float& Cos) {
  Sin = std::sin(Angle);
  Cos = std::cos(Angle);
}

// The clamp is needed because a cosine computed from rounded vectors can land just outside -1 to
// 1, where acos gives NaN.
float ArcCos3D(float X) { return std::acos(std::clamp(X, -1.0f, 1.0f)); }

// Zero yields 1 instead of infinity, which lets Vector3DNormalize return a zero vector as zero
// rather than NaN.
float InverseSqrt3D(float X) { return X != 0 ? 1 / std::sqrt(std::fabs(X)) : 1; }

float RoundSingle3D(float X) { return std::floor(X + 0.5f); }

// Walks the bits of the exponent: for 3 to the 5th, bit 0 makes result 3, factor goes through 9 to
// 81, and bit 2 makes 3 x 81 = 243. N = 0 gives 1 for every base.
float IntPower3D(float Base, int N) {
  // Squaring in double keeps the product of many factors as exact as a single result can be.
  double result = 1, factor = Base;
  // The exponent is widened before it is negated, because the lowest int has no positive
  // counterpart in int.
  for (int64_t n = N < 0 ? -static_cast<int64_t>(N) : N; n > 0; n >>= 1) {
    if (n & 1) result *= factor;
    factor *= factor;
  }
  // A negative exponent takes one reciprocal at the end, so a zero base gives infinity there.
  return static_cast<float>(N < 0 ? 1 / result : result);
}

float Power3D(float Base, float Exponent) {
  // Tested before the zero base, so 0 to the power 0 is 1.
  if (Exponent == 0) return 1;
  if (Base == 0 && Exponent > 0) return 0;
  // Whole exponents take the exact path, negative ones included (exp and ln give NaN for a negative base).
  if (std::trunc(Exponent) == Exponent) return IntPower3D(Base, SaturatingTrunc<int>(Exponent));
  // Only fractional exponents get here; a negative base gives NaN through its logarithm.
  return std::exp(Exponent * std::log(Base));
}

// The result's W is set to 1 whatever the inputs hold, as in the other componentwise helpers and
// the cross product. A difference used as a direction must have its W cleared before it goes
// through a matrix with a translation, or it is moved too.
TdxVector Vector3DAdd(const TdxVector& A, const TdxVector& B) { return {A.X + B.X, A.Y + B.Y, A.Z + B.Z, 1}; }
TdxVector Vector3DSubtract(const TdxVector& A, const TdxVector& B) { return {A.X - B.X, A.Y - B.Y, A.Z - B.Z, 1}; }
TdxVector Vector3DScale(const TdxVector& V, float S) { return {V.X * S, V.Y * S, V.Z * S, 1}; }

TdxVector Vector3DAddScaled(const TdxVector& A, const TdxVector& B, float S) {
  return {A.X + B.X * S, A.Y + B.Y * S, A.Z + B.Z * S, 1};
}

void AddScaledVector3D(TdxVector& A, const TdxVector& B, float S) { A = Vector3DAddScaled(A, B, S); }

// Unlike Vector3DAddScaled this blends W as well: a point (W = 1) plus a multiple of a direction
// (W = 0) stays a point.
TdxVector Vector3DCombine(const TdxVector& A, const TdxVector& B, float FA, float FB) {
  return {A.X * FA + B.X * FB, A.Y * FA + B.Y * FB, A.Z * FA + B.Z * FB, A.W * FA + B.W * FB};
}

TdxVector Vector3DCross(const TdxVector& A, const TdxVector& B) {
  return {A.Y * B.Z - A.Z * B.Y, A.Z * B.X - A.X * B.Z, A.X * B.Y - A.Y * B.X, 1};
}

float Vector3DDot(const TdxVector& A, const TdxVector& B) { return A.X * B.X + A.Y * B.Y + A.Z * B.Z; }
// This is the squared length, without the root; Vector3DNormalize and the distance tests depend on
// that.
float Vector3DNorm(const TdxVector& V) { return V.X * V.X + V.Y * V.Y + V.Z * V.Z; }
float Vector3DLength(const TdxVector& V) { return std::sqrt(Vector3DNorm(V)); }

// The result is marked as a direction by W = 0. A zero vector comes back as zero, not as a unit
// vector, so callers can't assume length 1.
TdxVector Vector3DNormalize(const TdxVector& V) {
  const float f = InverseSqrt3D(Vector3DNorm(V));
  return {V.X * f, V.Y * f, V.Z * f, 0};
}

void NormalizeVector3D(TdxVector& V) { V = Vector3DNormalize(V); }

float Vector3DSquareDistance(const TdxVector& A, const TdxVector& B) {
  return Vector3DNorm(Vector3DSubtract(A, B));
}

// The signed distance from Origin along Direction, in scene units only when Direction has length
// 1; otherwise it is multiplied by that length.
float PointProject3D(const TdxVector& P, const TdxVector& Origin, const TdxVector& Direction) {
  return Vector3DDot(Vector3DSubtract(P, Origin), Direction);
}

// The order of the corners decides the side: (0,0,0), (1,0,0), (0,1,0) gives +Z, and swapping two
// corners flips it. Corners on one line give a zero vector.
TdxVector TriangleNormal3D(const TdxVector& P1, const TdxVector& P2, const TdxVector& P3) {
  return Vector3DNormalize(Vector3DCross(Vector3DSubtract(P2, P1), Vector3DSubtract(P3, P1)));
}

float Vector3DAngleCosine(const TdxVector& A, const TdxVector& B) {
  float lengths = Vector3DLength(A) * Vector3DLength(B);
  // Keeps the division defined when a vector has no length: the dot product is then 0, and so is
  // the result. Rounding can still push a cosine slightly past 1, which ArcCos3D absorbs.
  if (std::fabs(lengths) <= Epsilon3DSingular) lengths = Epsilon3DSingular;
  return Vector3DDot(A, B) / lengths;
}

// The matrix's fourth column is not used and no divide by W takes place, so this alone does not
// complete a perspective projection or a point-light shadow.
TdxVector Vector3DTransform(const TdxVector& V, const TdxMatrix& M) {
  TdxVector r;
  for (int c = 0; c < 3; ++c)
    r.V(c) = V.X * M.M[0][c] + V.Y * M.M[1][c] + V.Z * M.M[2][c] + V.W * M.M[3][c];
  r.W = 1;
  return r;
}

// Angle is in radians. V's W comes back as 1, even for a direction.
void Vector3DRotate(TdxVector& V, const TdxVector& Axis, float Angle) {
  V = Vector3DTransform(V, Matrix3DRotation(Axis, Angle));
}

// The product is built in a local, so the result may be assigned back to A or B.
TdxMatrix Matrix3DMultiply(const TdxMatrix& A, const TdxMatrix& B) {
  TdxMatrix r;
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j)
      r.M[i][j] = A.M[i][0] * B.M[0][j] + A.M[i][1] * B.M[1][j] + A.M[i][2] * B.M[2][j] + A.M[i][3] * B.M[3][j];
  return r;
}

float Determinant3x3(float A1, float A2, float A3, float B1, float B2, float B3, float C1, float C2, float C3) {
  return A1 * (B2 * C3 - B3 * C2) - B1 * (A2 * C3 - A3 * C2) + C1 * (A2 * B3 - A3 * B2);
}

namespace {

// The determinant of M without row Row and column Col.
float Minor(const TdxMatrix& M, int Row, int Col) {
  float m[9];
  int k = 0;
  for (int r = 0; r < 4; ++r) {
    if (r == Row) continue;
    for (int c = 0; c < 4; ++c)
      if (c != Col) m[k++] = M.M[r][c];
  }
  return Determinant3x3(m[0], m[1], m[2], m[3], m[4], m[5], m[6], m[7], m[8]);
}

// The sign alternates like a chessboard, positive where Row + Col is even.
float Cofactor(const TdxMatrix& M, int Row, int Col) {
  return ((Row + Col) % 2 ? -1 : 1) * Minor(M, Row, Col);
}

}  // namespace

float Matrix3DDeterminant(const TdxMatrix& M) {
  float det = 0;
  for (int c = 0; c < 4; ++c) det += M.M[0][c] * Cofactor(M, 0, c);
  return det;
}

void Matrix3DAdjoint(TdxMatrix& M) {
  TdxMatrix adj;
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) adj.M[r][c] = Cofactor(M, c, r);
  M = adj;
}

void Matrix3DScale(TdxMatrix& M, float F) {
  for (auto& row : M.M)
    for (float& v : row) v *= F;
}

// Inverse = adjoint / determinant. For a scale by 2 on three axes the determinant is 8, the
// adjoint's diagonal is 4, 4, 4, 8, and the result's is 0.5, 0.5, 0.5, 1. The determinant must be
// taken before Matrix3DAdjoint replaces M.
void Matrix3DInvert(TdxMatrix& M) {
  const float det = Matrix3DDeterminant(M);
  // Just above the threshold 1 / det still overflows; that matrix is as singular as one below it.
  const float reciprocal = 1 / det;
  // The negated comparison also sends a NaN determinant to the identity. Callers get no other sign
  // that the inversion failed.
  if (!(std::fabs(det) >= Epsilon3DSingular) || !std::isfinite(reciprocal)) {
    M = IdentityMatrix3D;
    return;
  }
  Matrix3DAdjoint(M);
  Matrix3DScale(M, reciprocal);
}

TdxMatrix Matrix3DRotation(const TdxVector& Axis, float Angle) {
  const TdxVector a = Vector3DNormalize(Axis);
  const float x = a.X, y = a.Y, z = a.Z;
  float s, c;
  SinCos3D(Angle, s, c);
  const float t = 1 - c;
  return {{{t * x * x + c, t * x * y - s * z, t * x * z + s * y, 0},
           {t * x * y + s * z, t * y * y + c, t * y * z - s * x, 0},
           {t * x * z - s * y, t * y * z + s * x, t * z * z + c, 0},
           {0, 0, 0, 1}}};
}

// Maps the box to -1 to 1 in x and y: with Left = 0 and Right = 800, x = 800 gives 2 - 1 = 1. The
// view looks along -z, so z = -ZNear gives depth 0. Each pair of limits must differ, or a division
// by zero follows.
TdxMatrix Matrix3DOrthographic(float Left, float Right, float Bottom, float Top, float ZNear, float ZFar) {
  TdxMatrix m = IdentityMatrix3D;
  m.M[0][0] = 2 / (Right - Left);
  m.M[1][1] = 2 / (Top - Bottom);
  m.M[2][2] = 1 / (ZNear - ZFar);
  m.M[3][0] = (Left + Right) / (Left - Right);
  m.M[3][1] = (Bottom + Top) / (Bottom - Top);
  m.M[3][2] = ZNear / (ZNear - ZFar);
  return m;
}

TdxMatrix Matrix3DPerspective(float FovY, float Aspect, float ZNear, float ZFar) {
  const float h = std::cos(FovY / 2) / std::sin(FovY / 2);
  TdxMatrix m = IdentityMatrix3D;
  m.M[0][0] = h / Aspect;
  m.M[1][1] = h;
  m.M[2][2] = ZFar / (ZNear - ZFar);
  // Puts -z into the resulting W, and the later divide by W makes distant things smaller. At z =
  // -ZFar both z and W come out as ZFar, hence depth 1.
  m.M[2][3] = -1;
  m.M[3][2] = ZNear * ZFar / (ZNear - ZFar);
  m.M[3][3] = 0;
  return m;
}

// z points backward, against Direction, because the view looks along -z. Direction and Up need not
// have unit length; y needs no normalising as the cross product of two perpendicular unit vectors.
TdxMatrix Matrix3DLookAt(const TdxVector& Eye, const TdxVector& Direction, const TdxVector& Up) {
  const TdxVector z = Vector3DNormalize(Vector3D(-Direction.X, -Direction.Y, -Direction.Z, 0));
  const TdxVector x = Vector3DNormalize(Vector3DCross(Up, z));
  TdxVector y = Vector3DCross(z, x);
  y.W = 0;
  TdxMatrix m = IdentityMatrix3D;
  for (int r = 0; r < 3; ++r) {
    // The axes go into columns, so that a row vector times the matrix yields its dot product with
    // each axis.
    m.M[r][0] = x.V(r);
    m.M[r][1] = y.V(r);
    m.M[r][2] = z.V(r);
  }
  // Moves Eye to the origin, measured along the rotated axes.
  m.M[3][0] = -Vector3DDot(x, Eye);
  m.M[3][1] = -Vector3DDot(y, Eye);
  m.M[3][2] = -Vector3DDot(z, Eye);
  return m;
}

// A point p becomes k x p - (p . plane) x Light, which lies on the plane after dividing by W. With
// the plane y = 0, normal +Y and a point light at (0,10,0), k is 10 and (2,5,0) becomes (20,0,0)
// with W = 5, that is (4,0,0). Points already on the plane stay put.
TdxMatrix ShadowMatrix(const TdxVector& PlanePoint, const TdxVector& PlaneNormal, const TdxVector& Light) {
  const float d = -Vector3DDot(PlanePoint, PlaneNormal);
  const TdxVector plane{PlaneNormal.X, PlaneNormal.Y, PlaneNormal.Z, d};
  const float k = PlaneNormal.X * Light.X + PlaneNormal.Y * Light.Y + PlaneNormal.Z * Light.Z + d * Light.W;
  TdxMatrix m;
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) m.M[r][c] = (r == c ? k : 0) - plane.V(r) * Light.V(c);
  return m;
}

TdxQuaternion QuaternionFromAxisAngle(const TdxVector& Axis, float Angle) {
  // A quaternion holds half the turn: 90 degrees about Z gives a Z part and a real part of about
  // 0.7071 each.
  const float h = DegToRad3D(0.5f * Angle);
  float s, c;
  SinCos3D(h, s, c);
  TdxQuaternion q;
  q.ImagPart = Vector3DScale(Axis, s / Vector3DLength(Axis));
  // Vector3DScale left 1 here; zero matches IdentityQuaternion and the products, which the
  // record's == compares too.
  q.ImagPart.W = 0;
  q.RealPart = c;
  return q;
}

// The order matters: as a rotation the product applies B first, then A. In matrices that is
// QuaternionToMatrix(B) x QuaternionToMatrix(A), the reverse of the written order.
TdxQuaternion QuaternionMultiply(const TdxQuaternion& A, const TdxQuaternion& B) {
  const TdxVector& av = A.ImagPart;
  const TdxVector& bv = B.ImagPart;
  const TdxVector cross = Vector3DCross(av, bv);
  TdxQuaternion q;
  q.ImagPart = {A.RealPart * bv.X + B.RealPart * av.X + cross.X, A.RealPart * bv.Y + B.RealPart * av.Y + cross.Y,
                A.RealPart * bv.Z + B.RealPart * av.Z + cross.Z, 0};
  q.RealPart = A.RealPart * B.RealPart - Vector3DDot(av, bv);
  return q;
}

float QuaternionMagnitude(const TdxQuaternion& Q) {
  return std::sqrt(Vector3DNorm(Q.ImagPart) + Q.RealPart * Q.RealPart);
}

void NormalizeQuaternion(TdxQuaternion& Q) {
  const float m = QuaternionMagnitude(Q);
  // A magnitude of zero or NaN has no direction to keep, so the quaternion becomes the identity,
  // no rotation.
  if (!(m > Epsilon3D)) {
    Q = IdentityQuaternion;
    return;
  }
  Q.ImagPart = {Q.ImagPart.X / m, Q.ImagPart.Y / m, Q.ImagPart.Z / m, Q.ImagPart.W};
  Q.RealPart /= m;
}

TdxMatrix QuaternionToMatrix(const TdxQuaternion& Q) {
  // The formula below holds only for unit length, so a normalised copy is used and Q is left
  // alone.
  TdxQuaternion n = Q;
  NormalizeQuaternion(n);
  const float x = n.ImagPart.X, y = n.ImagPart.Y, z = n.ImagPart.Z, w = n.RealPart;
  return {{{1 - 2 * (y * y + z * z), 2 * (x * y + w * z), 2 * (x * z - w * y), 0},
           {2 * (x * y - w * z), 1 - 2 * (x * x + z * z), 2 * (y * z + w * x), 0},
           {2 * (x * z + w * y), 2 * (y * z - w * x), 1 - 2 * (x * x + y * y), 0},
           {0, 0, 0, 1}}};
}

// Expects a pure rotation in the upper 3x3; scaled axes distort the parts against each other,
// which the final normalising cannot undo.
TdxQuaternion QuaternionFromMatrix(const TdxMatrix& M) {
  auto m = [&M](int r, int c) { return M.M[r][c]; };
  // For a rotation this is 4w², so s below is 4w and the differences across the diagonal divided
  // by it give x, y and z.
  const double t = 1.0 + m(0, 0) + m(1, 1) + m(2, 2);
  float x, y, z, w;
  if (t > Epsilon3D) {
    const float s = static_cast<float>(2 * std::sqrt(t));
    x = (m(1, 2) - m(2, 1)) / s;
    y = (m(2, 0) - m(0, 2)) / s;
    z = (m(0, 1) - m(1, 0)) / s;
    w = s / 4;
  } else if (m(0, 0) > m(1, 1) && m(0, 0) > m(2, 2)) {
    // With w near zero, the division uses the part with the largest diagonal entry instead, here s
    // = 4x. A half turn about Z has the diagonal -1, -1, 1, so t is 0 and the last branch gives s
    // = 4, z = 1, w = 0. The lower limit keeps rounding from producing a root of a negative number
    // or a zero divisor.
    const float s = 2 * std::sqrt(std::max(1 + m(0, 0) - m(1, 1) - m(2, 2), Epsilon3D));
    x = s / 4;
    y = (m(1, 0) + m(0, 1)) / s;
    z = (m(0, 2) + m(2, 0)) / s;
    w = (m(1, 2) - m(2, 1)) / s;
  } else if (m(1, 1) > m(2, 2)) {
    const float s = 2 * std::sqrt(std::max(1 + m(1, 1) - m(0, 0) - m(2, 2), Epsilon3D));
    x = (m(1, 0) + m(0, 1)) / s;
    y = s / 4;
    z = (m(2, 1) + m(1, 2)) / s;
    w = (m(2, 0) - m(0, 2)) / s;
  } else {
    const float s = 2 * std::sqrt(std::max(1 + m(2, 2) - m(0, 0) - m(1, 1), Epsilon3D));
    x = (m(0, 2) + m(2, 0)) / s;
    y = (m(2, 1) + m(1, 2)) / s;
    z = s / 4;
    w = (m(0, 1) - m(1, 0)) / s;
  }
  TdxQuaternion q{{x, y, z, 0}, w};
  NormalizeQuaternion(q);
  return q;
}

namespace {

// Origin + Direction x T on all four components.
TdxVector AlongRay(const TdxVector& Origin, const TdxVector& Direction, float T) {
  return Vector3DCombine(Origin, Direction, 1, T);
}

}  // namespace

// Direction must have unit length, since t is used as a distance without dividing.
bool RaySphereTest3D(const TdxVector& Origin, const TdxVector& Direction, const TdxVector& Centre, float Radius) {
  float t = Vector3DDot(Vector3DSubtract(Centre, Origin), Direction);
  // A sphere behind the ray is measured from Origin itself, so it counts only if Origin lies
  // within it.
  if (!(t > 0)) t = 0;
  const TdxVector c = Vector3DAddScaled(Origin, Direction, t);
  return Radius * Radius >= Vector3DSquareDistance(Centre, c);
}

// Needs a unit Direction. p is the distance to the point nearest the centre and h half the chord:
// from the origin along +Z, a sphere at (3,0,10) with radius 5 has p = 10, q = 25 - 9 = 16, h = 4
// and hits at z = 6 and 14. Hit1 and Hit2 are written only as far as the returned count.
int RaySphereIntersect3D(const TdxVector& Origin, const TdxVector& Direction, const TdxVector& Centre, float Radius,
                         TdxVector& Hit1, TdxVector& Hit2) {
  const float p = Vector3DDot(Vector3DSubtract(Centre, Origin), Direction);
  const TdxVector c = AlongRay(Origin, Direction, p);
  const float q = Radius * Radius - Vector3DSquareDistance(Centre, c);
  if (q < 0 || std::signbit(q) || std::isnan(q)) return 0;
  if (q == 0) {
    // A ray that just touches the sphere counts only when the contact is ahead of Origin.
    if (!(p > 0)) return 0;
    Hit1 = c;
    return 1;
  }
  const float h = std::sqrt(q);
  // Origin is outside or on the surface with the sphere ahead, so both crossings are reported,
  // nearer first.
  if (p >= h) {
    Hit1 = AlongRay(Origin, Direction, p - h);
    Hit2 = AlongRay(Origin, Direction, p + h);
    return 2;
  }
  // Here even the far crossing is behind Origin. Otherwise Origin is inside and p + h is the way
  // out.
  if (p + h < 0) return 0;
  Hit1 = AlongRay(Origin, Direction, p + h);
  return 1;
}

bool RayPlaneIntersect3D(const TdxVector& Origin, const TdxVector& Direction, const TdxVector& PlanePoint,
                         const TdxVector& PlaneNormal, TdxVector& Hit) {
  const float d = Vector3DDot(Direction, PlaneNormal);
  // A ray parallel to the plane, or a NaN, is a miss. Direction needs no unit length, because d
  // cancels its scale in t.
  if (!(d > Epsilon3D || d < -Epsilon3D)) return false;
  const float t = Vector3DDot(Vector3DSubtract(PlanePoint, Origin), PlaneNormal) / d;
  if (!(t > 0)) return false;
  Hit = AlongRay(Origin, Direction, t);
  return true;
}

// The Möller-Trumbore test: u and v are the weights of P2 and P3 at the hit, with 1 - u - v left
// for P1, so the point is inside when none is negative. The outputs stay untouched on a miss.
bool RayTriangleIntersect3D(const TdxVector& Origin, const TdxVector& Direction, const TdxVector& P1,
                            const TdxVector& P2, const TdxVector& P3, TdxVector* Hit, TdxVector* Normal) {
  const TdxVector e1 = Vector3DSubtract(P2, P1);
  const TdxVector e2 = Vector3DSubtract(P3, P1);
  const TdxVector pv = Vector3DCross(Direction, e2);
  const float det = Vector3DDot(e1, pv);
  // Accepting both signs of det is what makes both faces count; near zero the ray runs parallel to
  // the triangle or the triangle has no area.
  if (!(det >= Epsilon3D || det <= -Epsilon3D)) return false;
  const float inv = 1 / det;
  const TdxVector tv = Vector3DSubtract(Origin, P1);
  const float u = Vector3DDot(tv, pv) * inv;
  if (!(u >= 0 && u <= 1)) return false;
  const TdxVector qv = Vector3DCross(tv, e1);
  const float v = Vector3DDot(Direction, qv) * inv;
  if (!(v >= 0 && u + v <= 1)) return false;
  const float t = Vector3DDot(e2, qv) * inv;
  if (!(t > 0)) return false;
  if (Hit) *Hit = Vector3DAddScaled(Origin, Direction, t);
  // The side follows the corner order, not the ray, so it may point away from the viewer.
  if (Normal) *Normal = Vector3DCross(e1, e2);
  return true;
}

bool RayBoxIntersect3D(const TdxVector& Origin, const TdxVector& Direction, const TdxVector& Size, float Bounds,
                       TdxVector& Hit) {
  for (int face = 0; face < 6; ++face) {
    // The inward normal: +X, +Y, +Z first, so the faces at the negative sides come first.
    TdxVector n = Vector3D(0, 0, 0, 0);
    n.V(face % 3) = face < 3 ? 1.f : -1.f;
    const float d = Vector3DDot(Direction, n);
    // A positive d means the ray runs inward through this face; faces it leaves through or runs
    // along are skipped.
    if (!(d > 0)) continue;
    // Solves for the face's plane: with Size.X = 2, Origin at x = -5 and Direction +X, t = -(-5 +
    // 1) / 1 = 4, which lands on x = -1.
    const float t = -(Vector3DDot(Origin, n) + 0.5f * Size.V(face % 3)) / d;
    const TdxVector p = Vector3DAddScaled(Origin, Direction, t);
    if (!(std::fabs(p.X) <= Bounds * Size.X && std::fabs(p.Y) <= Bounds * Size.Y && std::fabs(p.Z) <= Bounds * Size.Z))
      continue;
    // Drops entry points behind Origin, so a ray that starts inside the box reports no hit.
    if (!(Vector3DDot(Vector3DSubtract(p, Origin), Direction) > 0)) continue;
    Hit = p;
    return true;
  }
  return false;
}
