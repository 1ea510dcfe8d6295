/*
 * These tests pin down the conventions of the 3D math routines: row vectors, how W is set, which
 * way turns go, and what degenerate input gives. Both ExpectNear overloads compare within an
 * absolute tolerance, and EXPECT_EQ is used where the result should equal the expected value.
 * Translation builds matrices by hand, so the product, transform and inverse tests have an input
 * that does not come from the library. The later tests go through rotations, projections, ray
 * queries, vector routines and scalar helpers, mostly with small inputs that can be worked out on
 * paper.
 */
#include "values/Math3D.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <numbers>

namespace {

constexpr float Pi = std::numbers::pi_v<float>;

// W is compared along with X, Y and Z, so each expected vector has to state the W its routine
// produces. The tolerance is absolute, which suits values near 1; callers pass a larger one where
// results grow.
void ExpectNear(const TdxVector& Actual, const TdxVector& Expected, float Tolerance = 1e-5f) {
  EXPECT_NEAR(Actual.X, Expected.X, Tolerance);
  EXPECT_NEAR(Actual.Y, Expected.Y, Tolerance);
  EXPECT_NEAR(Actual.Z, Expected.Z, Tolerance);
  EXPECT_NEAR(Actual.W, Expected.W, Tolerance);
}

void ExpectNear(const TdxMatrix& Actual, const TdxMatrix& Expected, float Tolerance = 1e-5f) {
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) EXPECT_NEAR(Actual.M[r][c], Expected.M[r][c], Tolerance) << "at " << r << "," << c;
}

// With row vectors the offset belongs in the bottom row: (x, y, z, 1) times this matrix adds
// M[3][0..2] once for W = 1 and not at all for W = 0.
TdxMatrix Translation(float X, float Y, float Z) {
  TdxMatrix m = IdentityMatrix3D;
  m.M[3][0] = X;
  m.M[3][1] = Y;
  m.M[3][2] = Z;
  return m;
}

TEST(Math3D, ProductAppliesTheLeftMatrixFirstToRowVectors) {
  const TdxMatrix move = Translation(10, 0, 0);
  // QuaternionFromAxisAngle takes degrees, while Matrix3DRotation and Vector3DRotate further down
  // take radians.
  const TdxMatrix turn = QuaternionToMatrix(QuaternionFromAxisAngle(Vector3D(0, 0, 1, 0), 90));
  const TdxVector p = Vector3D(1, 0, 0, 1);
  // Moved to (11, 0, 0) first, then turned a quarter about Z.
  ExpectNear(Vector3DTransform(p, Matrix3DMultiply(move, turn)), Vector3D(0, 11, 0, 1));
  // Turned to (0, 1, 0) first, then moved.
  ExpectNear(Vector3DTransform(p, Matrix3DMultiply(turn, move)), Vector3D(10, 1, 0, 1));
  EXPECT_EQ(Vector3DTransform(Vector3D(1, 2, 3, 1), Translation(10, 0, 0)), Vector3D(11, 2, 3, 1));
  // A direction carries W = 0 and is not moved; the result's W is always 1.
  EXPECT_EQ(Vector3DTransform(Vector3D(1, 2, 3, 0), Translation(10, 0, 0)), Vector3D(1, 2, 3, 1));
}

TEST(Math3D, InverseUndoesARegularMatrixAndSingularOnesGiveTheIdentity) {
  TdxMatrix m = Translation(3, -4, 5);
  Matrix3DInvert(m);
  EXPECT_EQ(m, Translation(-3, 4, -5));

  // Doubling one element after the rotation leaves the upper 3x3 block no longer orthogonal, so an
  // inverse made by transposing that block would fail here.
  TdxMatrix general = Matrix3DMultiply(Matrix3DRotation(Vector3D(1, 2, 3, 0), 0.7f), Translation(1, 2, 3));
  general.M[0][0] *= 2;
  TdxMatrix inverse = general;
  Matrix3DInvert(inverse);
  ExpectNear(Matrix3DMultiply(general, inverse), IdentityMatrix3D);

  // The scale reaches all sixteen elements, M[3][3] included, so the determinant is 2^4 = 16.
  // Scaling only the 3x3 block would give 8.
  TdxMatrix scaled = IdentityMatrix3D;
  Matrix3DScale(scaled, 2);
  EXPECT_FLOAT_EQ(Matrix3DDeterminant(scaled), 16);

  TdxMatrix zero;
  Matrix3DInvert(zero);
  EXPECT_EQ(zero, IdentityMatrix3D);
  // A determinant of 1e-39 passes the 1e-40 threshold, but its reciprocal overflows a single.
  TdxMatrix tiny = IdentityMatrix3D;
  tiny.M[0][0] = tiny.M[1][1] = tiny.M[2][2] = 1e-13f;
  // This guards the premise of the case: 1e-13 cubed is 1e-39, below the smallest normal float. If
  // it were flushed to zero, the matrix would count as singular by the threshold and the overflow
  // path (1 / 1e-39 is above the float maximum of about 3.4e38) would go untested.
  ASSERT_GE(std::fabs(Matrix3DDeterminant(tiny)), Epsilon3DSingular);
  Matrix3DInvert(tiny);
  EXPECT_EQ(tiny, IdentityMatrix3D);
}

TEST(Math3D, AdjointTimesTheMatrixIsTheDeterminantOnTheDiagonal) {
  // The last column is (0, 0, 0, 1), so the determinant is that of the upper 3x3 block: 2 * (3*4 -
  // 0*1) - 0 + 1 * (1*1 - 3*0) = 25.
  const TdxMatrix m{{{2, 0, 1, 0}, {1, 3, 0, 0}, {0, 1, 4, 0}, {1, 2, 3, 1}}};
  TdxMatrix adj = m;
  Matrix3DAdjoint(adj);
  const float det = Matrix3DDeterminant(m);
  EXPECT_FLOAT_EQ(det, 2 * 12 - 0 + 1 * 1);
  TdxMatrix expected = IdentityMatrix3D;
  Matrix3DScale(expected, det);
  // Entries reach 25 here, hence the wider tolerance.
  ExpectNear(Matrix3DMultiply(m, adj), expected, 1e-4f);
  // Expanding along the first three arguments gives 1*(50-48) - 2*(40-42) + 3*(32-35) = 2 + 4 - 9
  // = -3. A transposed argument order has the same determinant, so this does not settle rows
  // against columns.
  EXPECT_FLOAT_EQ(Determinant3x3(1, 2, 3, 4, 5, 6, 7, 8, 10), -3);
}

TEST(Math3D, QuaternionsTurnInTheRightHandSenseAndSurviveTheMatrixRoundTrip) {
  const TdxQuaternion quarter = QuaternionFromAxisAngle(Vector3D(0, 0, 1, 0), 90);
  ExpectNear(Vector3DTransform(Vector3D(1, 0, 0, 1), QuaternionToMatrix(quarter)), Vector3D(0, 1, 0, 1));
  // Both factors are the same quaternion, so this checks that turns add up, not the order in which
  // QuaternionMultiply applies them.
  const TdxQuaternion half = QuaternionMultiply(quarter, quarter);
  ExpectNear(Vector3DTransform(Vector3D(1, 0, 0, 1), QuaternionToMatrix(half)), Vector3D(-1, 0, 0, 1));

  // Half turns have a trace of -1 and take the three diagonal branches; the others the trace branch.
  struct TCase {
    TdxVector Axis;
    float Angle;
  };
  // The trace is 1 + 2 cos(angle): 1 for 90 degrees, 0 for -120 and -1 for 180. The half turn
  // about (1, 1, 0) has the diagonal (0, 0, -1), a tie between X and Y. Axes such as (1, 2, 3) are
  // not of unit length, so QuaternionFromAxisAngle has to normalize them for the round trip to
  // match.
  const TCase cases[] = {{Vector3D(0, 0, 1, 0), 90},  {Vector3D(1, 2, 3, 0), 40},  {Vector3D(1, 0, 0, 0), 180},
                         {Vector3D(0, 1, 0, 0), 180}, {Vector3D(0, 0, 1, 0), 180}, {Vector3D(1, 1, 0, 0), 180},
                         {Vector3D(0, 1, 0, 0), -120}};
  for (const TCase& c : cases) {
    const TdxQuaternion q = QuaternionFromAxisAngle(c.Axis, c.Angle);
    const TdxQuaternion back = QuaternionFromMatrix(QuaternionToMatrix(q));
    // q and -q are the same turn.
    const float sign = back.RealPart * q.RealPart + Vector3DDot(back.ImagPart, q.ImagPart) < 0 ? -1.0f : 1.0f;
    EXPECT_NEAR(back.RealPart * sign, q.RealPart, 1e-5f) << c.Angle;
    // Scaling the expected part by 1 sends both sides through Vector3DScale, so their W is set by
    // the same rule and cannot cause a false mismatch.
    ExpectNear(Vector3DScale(back.ImagPart, sign), Vector3DScale(q.ImagPart, 1), 1e-5f);
    EXPECT_NEAR(QuaternionMagnitude(back), 1, 1e-6f);
  }

  // The square of 1e-31 underflows to zero in a float. The expected result is the identity, not a
  // unit quaternion along X.
  TdxQuaternion tiny{{1e-31f, 0, 0, 0}, 0};
  NormalizeQuaternion(tiny);
  EXPECT_EQ(tiny, IdentityQuaternion);
}

// For the same positive angle this turns the opposite way from the quaternion routines: a quarter
// about Z takes (1, 0, 0) to (0, -1, 0) here and to (0, 1, 0) there. Swapping one for the other
// needs the angle negated as well as converted. The axis of length 2 shows that the axis is
// normalized first.
TEST(Math3D, RotationMatrixFollowsItsRowFormula) {
  // Row 0 of a turn about Z is (c, -s, 0): a row vector (1, 0, 0) goes to (cos, -sin, 0).
  const TdxMatrix m = Matrix3DRotation(Vector3D(0, 0, 2, 0), Pi / 2);
  ExpectNear(Vector3DTransform(Vector3D(1, 0, 0, 1), m), Vector3D(0, -1, 0, 1));
  TdxVector v = Vector3D(1, 0, 0, 1);
  // Vector3DRotate changes its first argument in place. A half turn ends at (-1, 0, 0) in either
  // sense, so this line does not fix the direction of rotation.
  Vector3DRotate(v, Vector3D(0, 0, 1, 0), Pi);
  ExpectNear(v, Vector3D(-1, 0, 0, 1));
}

TEST(Math3D, ProjectionsMapTheNearAndFarPlanesToDepthZeroAndOne) {
  // The second argument is a viewing direction, not a target point. The camera looks along its own
  // -Z, so the world origin, 10 units ahead, lands at z = -10, and a point level with the eye
  // lands at z = 0.
  const TdxMatrix view = Matrix3DLookAt(Vector3D(0, 0, 10, 1), Vector3D(0, 0, -1, 0), Vector3D(0, 1, 0, 0));
  ExpectNear(Vector3DTransform(Vector3D(0, 0, 0, 1), view), Vector3D(0, 0, -10, 1));
  ExpectNear(Vector3DTransform(Vector3D(2, 3, 10, 1), view), Vector3D(2, 3, 0, 1));

  const TdxMatrix proj = Matrix3DPerspective(Pi / 2, 2, 1, 100);
  auto depth = [&proj](float Z) {
    // Vector3DTransform drops W, so the clip W (-z) is formed here.
    const TdxVector clip = Vector3DTransform(Vector3D(0, 0, Z, 1), proj);
    return clip.Z / -Z;
  };
  // Clip Z has the form a*z + b. Depth 0 at z = -1 and depth 1 at z = -100 require a = b =
  // -100/99: at z = -100 clip Z is 10000/99 - 100/99 = 100, and dividing by 100 gives 1.
  EXPECT_NEAR(depth(-1), 0, 1e-6f);
  EXPECT_NEAR(depth(-100), 1, 1e-5f);
  // This is cot(45 degrees) = 1 divided by the aspect ratio of 2.
  EXPECT_FLOAT_EQ(proj.M[0][0], 0.5f);
  // These two entries make clip W equal to z * -1 + 0 = -z, the divisor the depth lambda relies
  // on.
  EXPECT_FLOAT_EQ(proj.M[2][3], -1);
  EXPECT_FLOAT_EQ(proj.M[3][3], 0);

  const TdxMatrix ortho = Matrix3DOrthographic(-2, 2, -1, 1, 1, 11);
  // Opposite corners of the view volume map to opposite corners of the clip box: X and Y to +1 or
  // -1, the near plane at z = -1 to 0 and the far plane at z = -11 to 1. No division by W is
  // needed.
  ExpectNear(Vector3DTransform(Vector3D(2, 1, -1, 1), ortho), Vector3D(1, 1, 0, 1));
  ExpectNear(Vector3DTransform(Vector3D(-2, -1, -11, 1), ortho), Vector3D(-1, -1, 1, 1));
}

TEST(Math3D, ShadowMatrixFlattensOntoThePlaneAwayFromTheLight) {
  const TdxVector planePoint = Vector3D(0, 0, 0, 1), normal = Vector3D(0, 1, 0, 0);
  // A shadow matrix is projective, so the result must be divided by its own W. Vector3DTransform
  // sets W to 1 and loses the divisor, which is why the full row-times-matrix product is written
  // out here.
  auto project = [](const TdxVector& P, const TdxMatrix& M) {
    TdxVector r;
    for (int c = 0; c < 4; ++c) r.V(c) = P.X * M.M[0][c] + P.Y * M.M[1][c] + P.Z * M.M[2][c] + P.W * M.M[3][c];
    return Vector3D(r.X / r.W, r.Y / r.W, r.Z / r.W, 1);
  };
  // A point light at (0, 10, 0) casts (1, 5, 0) to (2, 0, 0).
  ExpectNear(project(Vector3D(1, 5, 0, 1), ShadowMatrix(planePoint, normal, Vector3D(0, 10, 0, 1))),
             Vector3D(2, 0, 0, 1));
  // A direction light straight down casts every point to its foot.
  ExpectNear(project(Vector3D(3, 7, -2, 1), ShadowMatrix(planePoint, normal, Vector3D(0, 1, 0, 0))),
             Vector3D(3, 0, -2, 1));
}

TEST(Math3D, RayTestsHitOnlyInFrontOfTheOrigin) {
  const TdxVector centre = Vector3D(0, 0, 10, 1);
  const TdxVector forward = Vector3D(0, 0, 1, 0);
  TdxVector hit1, hit2;
  // With two hits the nearer one comes first: centre 10 minus and plus radius 2.
  EXPECT_EQ(RaySphereIntersect3D(Vector3D(0, 0, 0, 1), forward, centre, 2, hit1, hit2), 2);
  ExpectNear(hit1, Vector3D(0, 0, 8, 1));
  ExpectNear(hit2, Vector3D(0, 0, 12, 1));
  // From inside: only the exit point.
  EXPECT_EQ(RaySphereIntersect3D(Vector3D(0, 0, 9, 1), forward, centre, 2, hit1, hit2), 1);
  // A single hit is stored in hit1, even when it is the far side of the sphere.
  ExpectNear(hit1, Vector3D(0, 0, 12, 1));
  // The first ray starts past the sphere, leaving both crossings behind it; the second passes at
  // distance 3, outside the radius of 2.
  EXPECT_EQ(RaySphereIntersect3D(Vector3D(0, 0, 20, 1), forward, centre, 2, hit1, hit2), 0);
  EXPECT_EQ(RaySphereIntersect3D(Vector3D(0, 3, 0, 1), forward, centre, 2, hit1, hit2), 0);
  // Touching the sphere is one hit.
  EXPECT_EQ(RaySphereIntersect3D(Vector3D(2, 0, 0, 1), forward, centre, 2, hit1, hit2), 1);
  // The ray's offset equals the radius, so the quadratic has one double root: half-b is 10, c is 4
  // + 100 - 4 = 100, and 10*10 - 100 = 0.
  ExpectNear(hit1, Vector3D(2, 0, 10, 1));
  EXPECT_TRUE(RaySphereTest3D(Vector3D(0, 1.5f, 0, 1), forward, centre, 2));
  EXPECT_FALSE(RaySphereTest3D(Vector3D(0, 2.5f, 0, 1), forward, centre, 2));
  // Behind the origin the nearest point is the origin itself.
  EXPECT_FALSE(RaySphereTest3D(Vector3D(0, 0, 13, 1), forward, centre, 2));

  TdxVector hit;
  EXPECT_TRUE(RayPlaneIntersect3D(Vector3D(1, 5, 1, 1), Vector3D(0, -1, 0, 0), Vector3D(0, 0, 0, 1),
                                  Vector3D(0, 1, 0, 0), hit));
  ExpectNear(hit, Vector3D(1, 0, 1, 1));
  // Pointing away from the plane is a miss, because the crossing would lie behind the origin.
  EXPECT_FALSE(RayPlaneIntersect3D(Vector3D(1, 5, 1, 1), Vector3D(0, 1, 0, 0), Vector3D(0, 0, 0, 1),
                                   Vector3D(0, 1, 0, 0), hit));
  // A ray parallel to the plane has no crossing.
  EXPECT_FALSE(RayPlaneIntersect3D(Vector3D(1, 5, 1, 1), Vector3D(1, 0, 0, 0), Vector3D(0, 0, 0, 1),
                                   Vector3D(0, 1, 0, 0), hit));

  const TdxVector a = Vector3D(0, 0, 5, 1), b = Vector3D(1, 0, 5, 1), c = Vector3D(0, 1, 5, 1);
  TdxVector normal;
  EXPECT_TRUE(RayTriangleIntersect3D(Vector3D(0.25f, 0.25f, 0, 1), forward, a, b, c, &hit, &normal));
  ExpectNear(hit, Vector3D(0.25f, 0.25f, 5, 1));
  // The normal follows (b - a) x (c - a) = +Z and carries W = 1 here, unlike TriangleNormal3D,
  // which returns W = 0.
  ExpectNear(normal, Vector3D(0, 0, 1, 1));
  // The back face is hit too; the optional outputs may be absent.
  EXPECT_TRUE(RayTriangleIntersect3D(Vector3D(0.25f, 0.25f, 10, 1), Vector3D(0, 0, -1, 0), a, b, c));
  EXPECT_FALSE(RayTriangleIntersect3D(Vector3D(0.25f, 0.25f, 10, 1), forward, a, b, c));
  // The ray meets the plane at (0.75, 0.75), past the slanted edge where x + y = 1.
  EXPECT_FALSE(RayTriangleIntersect3D(Vector3D(0.75f, 0.75f, 0, 1), forward, a, b, c));
  // This ray lies in the triangle's own plane and crosses it edge-on, which counts as a miss.
  EXPECT_FALSE(RayTriangleIntersect3D(Vector3D(-1, 0.25f, 5, 1), Vector3D(1, 0, 0, 0), a, b, c));
}

TEST(Math3D, RayBoxHitsTheFirstFaceEnteredInFixedOrder) {
  const TdxVector layer = Vector3D(4, 1, 3, 0);
  const float d = std::sqrt(0.5f);
  struct Case {
    const char* What;
    TdxVector Origin, Direction, Size;
    float Bounds;
    bool Hits;
    TdxVector Hit;
  };
  const Case cases[] = {
      {"up through the low-Y face", Vector3D(0, -10, 0), Vector3D(0, 1, 0, 0), layer, 0.503f, true,
       Vector3D(0, -0.5f, 0)},
      {"down through the high-Y face", Vector3D(1, 10, -1), Vector3D(0, -1, 0, 0), layer, 0.503f, true,
       Vector3D(1, 0.5f, -1)},
      {"along Z", Vector3D(-1, 0.2f, 9), Vector3D(0, 0, -1, 0), layer, 0.503f, true, Vector3D(-1, 0.2f, 1.5f)},
      {"grazing within the tolerance", Vector3D(2.01f, -10, 0), Vector3D(0, 1, 0, 0), layer, 0.503f, true,
       Vector3D(2.01f, -0.5f, 0)},
      {"beyond the tolerance", Vector3D(2.02f, -10, 0), Vector3D(0, 1, 0, 0), layer, 0.503f, false, {}},
      {"the same ray with the tighter bound", Vector3D(2.01f, -10, 0), Vector3D(0, 1, 0, 0), layer, 0.501f, false,
       {}},
      {"parallel to the faces", Vector3D(-10, 2, 0), Vector3D(1, 0, 0, 0), layer, 0.503f, false, {}},
      {"starting inside", Vector3D(0, 0, 0), Vector3D(0, 1, 0, 0), layer, 0.503f, false, {}},
      {"box behind the origin", Vector3D(0, 10, 0), Vector3D(0, 1, 0, 0), layer, 0.503f, false, {}},
      // Both the x and the y face accept this ray; the x face comes first.
      {"two faces pass, the first in order wins", Vector3D(-10, -9.9f, 0), Vector3D(d, d, 0, 0),
       Vector3D(1, 1, 1, 0), 0.6f, true, Vector3D(-0.5f, -0.4f, 0)},
      {"ten times larger while captured", Vector3D(15, -100, 0), Vector3D(0, 1, 0, 0), Vector3DScale(layer, 10),
       0.503f, true, Vector3D(15, -5, 0)},
  };
  for (const Case& c : cases) {
    // No expected hit equals (7, 7, 7), so a routine that reports a hit without storing the point
    // fails the comparison.
    TdxVector hit = Vector3D(7, 7, 7);
    EXPECT_EQ(RayBoxIntersect3D(c.Origin, c.Direction, c.Size, c.Bounds, hit), c.Hits) << c.What;
    if (c.Hits) ExpectNear(hit, c.Hit, 1e-4f);
  }
}

// Add, Subtract and Cross return W = 1 even though both inputs have W = 0. Combine instead weights
// W like the other components: 1*2 + 1*3 = 5. The normalizing routines return W = 0.
TEST(Math3D, VectorRoutinesSetWAsTheirTableSays) {
  const TdxVector a = Vector3D(1, 2, 3, 0), b = Vector3D(4, 5, 6, 0);
  EXPECT_EQ(Vector3DAdd(a, b), Vector3D(5, 7, 9, 1));
  EXPECT_EQ(Vector3DSubtract(b, a), Vector3D(3, 3, 3, 1));
  EXPECT_EQ(Vector3DCross(a, b), Vector3D(-3, 6, -3, 1));
  EXPECT_EQ(Vector3DCombine(Vector3D(1, 1, 1, 1), Vector3D(0, 0, 0, 1), 2, 3), Vector3D(2, 2, 2, 5));
  EXPECT_EQ(Vector3DNormalize(Vector3D(0, 0, 0, 1)), Vector3D(0, 0, 0, 0));
  // W stays out of the length: sqrt(9 + 16) = 5 gives 0.6 and 0.8, though the input has W = 1.
  EXPECT_EQ(Vector3DNormalize(Vector3D(0, 3, 4, 1)), Vector3D(0, 0.6f, 0.8f, 0));
  EXPECT_EQ(TriangleNormal3D(Vector3D(0, 0, 0, 1), Vector3D(1, 0, 0, 1), Vector3D(0, 1, 0, 1)), Vector3D(0, 0, 1, 0));
  EXPECT_FLOAT_EQ(Vector3DDot(a, b), 32);
  EXPECT_FLOAT_EQ(Vector3DSquareDistance(a, b), 27);
  // The offset (4, 0, 0) from the second point is projected on the direction, giving a signed
  // distance along it.
  EXPECT_FLOAT_EQ(PointProject3D(Vector3D(5, 1, 0, 1), Vector3D(1, 1, 0, 1), Vector3D(1, 0, 0, 0)), 4);
  EXPECT_FLOAT_EQ(Vector3DAngleCosine(Vector3D(1, 0, 0, 0), Vector3D(1, 1, 0, 0)), std::sqrt(0.5f));
  // A zero length divides by the threshold instead of by zero.
  EXPECT_EQ(Vector3DAngleCosine(Vector3D(0, 0, 0, 0), Vector3D(1, 0, 0, 0)), 0);
}

TEST(Math3D, ScalarHelpersFollowTheirRules) {
  struct TAngle {
    float In, Out;
  };
  // The results fit a remainder by 360 with 360 added only below -180. So 270 stays 270, -270
  // becomes 90, and -180 itself is left alone.
  for (TAngle c : {TAngle{270, 270}, {-270, 90}, {540, 180}, {-190, 170}, {-180, -180}, {720, 0}})
    EXPECT_FLOAT_EQ(NormalizeAngle3D(c.In), c.Out) << c.In;

  // The scaled difference is cut toward zero before it is added, so the two directions differ: 0 +
  // 127 = 0x7F going up, 255 - 127 = 0x80 going down.
  EXPECT_EQ(InterpolateColor3D(0xFF000000, 0xFFFFFFFF, 0.5f), 0xFF7F7F7Fu);
  EXPECT_EQ(InterpolateColor3D(0xFFFFFFFF, 0xFF000000, 0.5f), 0xFF808080u);
  // Alpha becomes 255 * 0.5 = 127.5, cut to 0x7F. Opacities of 1 and above leave this opaque
  // colour unchanged.
  EXPECT_EQ(ColorWithOpacity3D(0xFF102030, 0.5f), 0x7F102030u);
  EXPECT_EQ(ColorWithOpacity3D(0xFF102030, 1), 0xFF102030u);
  EXPECT_EQ(ColorWithOpacity3D(0xFF102030, 2), 0xFF102030u);

  EXPECT_FLOAT_EQ(DegToRad3D(180), 180 * 0.017453292f);
  EXPECT_FLOAT_EQ(RadToDeg3D(1), 57.29578f);
  // The argument is the float just above 1, where a plain arc cosine gives NaN; rounding in a dot
  // product can produce such values.
  EXPECT_FLOAT_EQ(ArcCos3D(1.0000001f), 0);
  // The sign is ignored, 1 / sqrt(4) = 0.5, and zero gives 1 instead of infinity.
  EXPECT_FLOAT_EQ(InverseSqrt3D(-4), 0.5f);
  EXPECT_FLOAT_EQ(InverseSqrt3D(0), 1);
  // 2.5 goes to 3, so halves do not round to the even neighbour.
  EXPECT_FLOAT_EQ(RoundSingle3D(2.5f), 3);
  EXPECT_FLOAT_EQ(RoundSingle3D(-2.3f), -2);
  EXPECT_FLOAT_EQ(RoundSingle3D(-2.7f), -3);

  EXPECT_FLOAT_EQ(Power3D(5, 0), 1);
  EXPECT_FLOAT_EQ(Power3D(0, 2), 0);
  EXPECT_FLOAT_EQ(Power3D(2, 10), 1024);
  // A negative base with a whole negative exponent is a plain power, not exp(ln) of a negative number.
  EXPECT_FLOAT_EQ(Power3D(-2, -3), -0.125f);
  EXPECT_FLOAT_EQ(Power3D(4, 0.5f), 2);
  // A negative base with a fractional exponent has no real result.
  EXPECT_TRUE(std::isnan(Power3D(-4, 0.5f)));
  EXPECT_FLOAT_EQ(IntPower3D(3, -2), 1.0f / 9);
  EXPECT_FLOAT_EQ(MaxSingle3D(1, 2), 2);
  EXPECT_FLOAT_EQ(InterpolateSingle3D(2, 4, 0.25f), 2.5f);
}

}  // namespace
