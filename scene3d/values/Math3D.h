#pragma once
// The 3D engine's value records and the stateless routines on them: vectors, 4x4 matrices used with row vectors
// (v' = v x M, so A x B applies A first; row 3 is the translation), quaternions, projections and ray tests.
#include <cstdint>

struct TdxPoint {
  float X = 0, Y = 0, Z = 0;
  friend bool operator==(const TdxPoint&, const TdxPoint&) = default;
};

// W = 1 marks a point, W = 0 a direction; V(i) is the array view of the same four values.
struct TdxVector {
  float X = 0, Y = 0, Z = 0, W = 0;
  float V(int Index) const { return Index == 0 ? X : Index == 1 ? Y : Index == 2 ? Z : W; }
  float& V(int Index) { return Index == 0 ? X : Index == 1 ? Y : Index == 2 ? Z : W; }
  friend bool operator==(const TdxVector&, const TdxVector&) = default;
};

// M[r][c]: row r, column c; rows 0 to 2 are an object's scaled axes.
struct TdxMatrix {
  float M[4][4] = {};
  friend bool operator==(const TdxMatrix&, const TdxMatrix&) = default;
};

// The vector part's W carries nothing and is never read.
struct TdxQuaternion {
  TdxVector ImagPart;
  float RealPart = 0;
  friend bool operator==(const TdxQuaternion&, const TdxQuaternion&) = default;
};

// The mesh vertex.
struct TdxTexVertexNormal {
  float X = 0, Y = 0, Z = 0;
  float NX = 0, NY = 0, NZ = 0;
  float TU = 0, TV = 0;
  friend bool operator==(const TdxTexVertexNormal&, const TdxTexVertexNormal&) = default;
};

// The vertex handed to OpenGL: the colour sits between normal and texture coordinate.
struct TdxColorTexVertexNormal {
  float X = 0, Y = 0, Z = 0;
  float NX = 0, NY = 0, NZ = 0;
  uint32_t Color = 0;
  float TU = 0, TV = 0;
};

static_assert(sizeof(TdxVector) == 16);
static_assert(sizeof(TdxMatrix) == 64);
static_assert(sizeof(TdxQuaternion) == 20);
static_assert(sizeof(TdxTexVertexNormal) == 32);
static_assert(sizeof(TdxColorTexVertexNormal) == 36);

inline constexpr TdxMatrix IdentityMatrix3D{{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}};
inline constexpr TdxQuaternion IdentityQuaternion{{0, 0, 0, 0}, 1};
// Parallel rays, quaternion magnitude and matrix trace; singular matrices and zero lengths (a subnormal single).
inline constexpr float Epsilon3D = 1e-30f;
inline constexpr float Epsilon3DSingular = 1e-40f;

TdxPoint Point3D(float X, float Y, float Z);
TdxPoint Point3DFromVector(const TdxVector& V);
TdxVector Vector3D(float X, float Y, float Z, float W = 1);
TdxVector Vector3DFromPoint(const TdxPoint& P, float W = 1);
TdxTexVertexNormal MeshVertex(float X, float Y, float Z, float NX, float NY, float NZ, float TU, float TV);
TdxColorTexVertexNormal ColorMeshVertex(float X, float Y, float Z, float NX, float NY, float NZ, float TU, float TV,
                                        uint32_t Color);

float MaxSingle3D(float A, float B);
float InterpolateSingle3D(float Start, float Stop, float T);
// Byte by byte; each byte moves by the truncated share of its difference.
uint32_t InterpolateColor3D(uint32_t Start, uint32_t Stop, float T);
// Scales only the alpha byte; the colour bytes are not premultiplied.
uint32_t ColorWithOpacity3D(uint32_t Color, float Opacity);
float DegToRad3D(float A);
float RadToDeg3D(float A);
// Degrees reduced by whole turns into [-180, 360).
float NormalizeAngle3D(float A);
void SinCos3D(float Angle, float& Sin, float& Cos);
float ArcCos3D(float X);
float InverseSqrt3D(float X);
// Nearest whole number, halves upward.
float RoundSingle3D(float X);
float Power3D(float Base, float Exponent);
float IntPower3D(float Base, int N);

TdxVector Vector3DAdd(const TdxVector& A, const TdxVector& B);
TdxVector Vector3DSubtract(const TdxVector& A, const TdxVector& B);
TdxVector Vector3DScale(const TdxVector& V, float S);
TdxVector Vector3DAddScaled(const TdxVector& A, const TdxVector& B, float S);
void AddScaledVector3D(TdxVector& A, const TdxVector& B, float S);
TdxVector Vector3DCombine(const TdxVector& A, const TdxVector& B, float FA, float FB);
TdxVector Vector3DCross(const TdxVector& A, const TdxVector& B);
float Vector3DDot(const TdxVector& A, const TdxVector& B);
float Vector3DNorm(const TdxVector& V);
float Vector3DLength(const TdxVector& V);
TdxVector Vector3DNormalize(const TdxVector& V);
void NormalizeVector3D(TdxVector& V);
float Vector3DSquareDistance(const TdxVector& A, const TdxVector& B);
float PointProject3D(const TdxVector& P, const TdxVector& Origin, const TdxVector& Direction);
TdxVector TriangleNormal3D(const TdxVector& P1, const TdxVector& P2, const TdxVector& P3);
float Vector3DAngleCosine(const TdxVector& A, const TdxVector& B);
// Uses all four components of V, so a direction (W = 0) is not translated; the result's W is 1.
TdxVector Vector3DTransform(const TdxVector& V, const TdxMatrix& M);
void Vector3DRotate(TdxVector& V, const TdxVector& Axis, float Angle);

TdxMatrix Matrix3DMultiply(const TdxMatrix& A, const TdxMatrix& B);
float Determinant3x3(float A1, float A2, float A3, float B1, float B2, float B3, float C1, float C2, float C3);
float Matrix3DDeterminant(const TdxMatrix& M);
void Matrix3DAdjoint(TdxMatrix& M);
void Matrix3DScale(TdxMatrix& M, float F);
// A singular matrix (or one whose determinant has no finite reciprocal) becomes the identity.
void Matrix3DInvert(TdxMatrix& M);
// Angle in radians, right-hand sense about the normalised Axis.
TdxMatrix Matrix3DRotation(const TdxVector& Axis, float Angle);
// Depth 0 at ZNear to 1 at ZFar.
TdxMatrix Matrix3DOrthographic(float Left, float Right, float Bottom, float Top, float ZNear, float ZFar);
// Right-handed, FovY in radians, depth 0 at view-space z = -ZNear to 1 at -ZFar.
TdxMatrix Matrix3DPerspective(float FovY, float Aspect, float ZNear, float ZFar);
// Degenerates when Up is parallel to Direction.
TdxMatrix Matrix3DLookAt(const TdxVector& Eye, const TdxVector& Direction, const TdxVector& Up);
// Light.W = 0 is a direction light, 1 a point light.
TdxMatrix ShadowMatrix(const TdxVector& PlanePoint, const TdxVector& PlaneNormal, const TdxVector& Light);

// Angle in degrees; a zero axis gives a vector part that is not finite.
TdxQuaternion QuaternionFromAxisAngle(const TdxVector& Axis, float Angle);
TdxQuaternion QuaternionMultiply(const TdxQuaternion& A, const TdxQuaternion& B);
float QuaternionMagnitude(const TdxQuaternion& Q);
void NormalizeQuaternion(TdxQuaternion& Q);
TdxMatrix QuaternionToMatrix(const TdxQuaternion& Q);
TdxQuaternion QuaternionFromMatrix(const TdxMatrix& M);

bool RaySphereTest3D(const TdxVector& Origin, const TdxVector& Direction, const TdxVector& Centre, float Radius);
// 0, 1 or 2; from inside the sphere the one hit is the exit point.
int RaySphereIntersect3D(const TdxVector& Origin, const TdxVector& Direction, const TdxVector& Centre, float Radius,
                         TdxVector& Hit1, TdxVector& Hit2);
bool RayPlaneIntersect3D(const TdxVector& Origin, const TdxVector& Direction, const TdxVector& PlanePoint,
                         const TdxVector& PlaneNormal, TdxVector& Hit);
// Both faces are hit; Hit and Normal (not normalised) are filled when given.
bool RayTriangleIntersect3D(const TdxVector& Origin, const TdxVector& Direction, const TdxVector& P1,
                            const TdxVector& P2, const TdxVector& P3, TdxVector* Hit = nullptr,
                            TdxVector* Normal = nullptr);
// The box of Size centred on the origin. Its faces are tried in the order x = -Size.X/2, y = -Size.Y/2,
// z = -Size.Z/2, x = +Size.X/2, y = +Size.Y/2, z = +Size.Z/2, each only when the ray enters through it; the first
// whose hit lies within Bounds x Size of the centre on every axis (a little more than half lets edges count) and in
// front of Origin gives Hit (W = 1). Callers ask 0.501 or 0.503 of the size.
bool RayBoxIntersect3D(const TdxVector& Origin, const TdxVector& Direction, const TdxVector& Size, float Bounds,
                       TdxVector& Hit);
