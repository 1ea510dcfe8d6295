#pragma once
// Points, rectangles, 3x3 matrices and vectors in single-precision canvas pixels (origin top-left, y down).
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "Color.h"

struct TvxPoint {
  float X = 0, Y = 0;
  friend bool operator==(const TvxPoint&, const TvxPoint&) = default;
};

// Nothing keeps Left <= Right or Top <= Bottom; NormalizeRect does.
struct TvxRect {
  float Left = 0, Top = 0, Right = 0, Bottom = 0;
  friend bool operator==(const TvxRect&, const TvxRect&) = default;
};

struct TvxIntRect {
  int32_t Left = 0, Top = 0, Right = 0, Bottom = 0;
  friend bool operator==(const TvxIntRect&, const TvxIntRect&) = default;
};

// Points are row vectors, (x, y, 1) x M: m31 and m32 translate, and A x B applies A first.
struct TvxMatrix {
  float m11 = 0, m12 = 0, m13 = 0;
  float m21 = 0, m22 = 0, m23 = 0;
  float m31 = 0, m32 = 0, m33 = 0;
  friend bool operator==(const TvxMatrix&, const TvxMatrix&) = default;
};

// W = 1 marks a point, W = 0 a direction.
struct TvxVector {
  float X = 0, Y = 0, W = 0;
  friend bool operator==(const TvxVector&, const TvxVector&) = default;
};

inline constexpr TvxMatrix IdentityMatrix{1, 0, 0, 0, 1, 0, 0, 0, 1};

TvxPoint MakePoint(float X, float Y);
TvxRect MakeRect(float Left, float Top, float Right, float Bottom);
TvxIntRect MakeIntRect(int32_t Left, int32_t Top, int32_t Right, int32_t Bottom);
TvxVector MakeVector(float X, float Y, float W);
TvxVector VectorFromPoint(const TvxPoint& P, float W);

TvxPoint RectTopLeft(const TvxRect& R);
float RectWidth(const TvxRect& R);
float RectHeight(const TvxRect& R);
void OffsetRect(TvxRect& R, float DX, float DY);
void ScaleRect(TvxRect& R, float SX, float SY);
void InflateRect(TvxRect& R, float DX, float DY);
TvxRect UnionRect(const TvxRect& A, const TvxRect& B);
TvxRect NormalizeRect(const TvxRect& R);
// No points give the inverted (61440, 61440, -61440, -61440).
TvxRect BoundsOfPoints(std::span<const TvxPoint> Points);
bool IsRectEmpty(const TvxRect& R);
// Rectangles sharing only an edge or corner intersect here, but not in IntersectRect.
bool RectsIntersect(const TvxRect& A, const TvxRect& B);
bool PointInRect(const TvxPoint& P, const TvxRect& R);
bool IntersectIntRect(TvxIntRect& Result, const TvxIntRect& A, const TvxIntRect& B);
// On failure Result is (A.Left, A.Top, A.Left, A.Top).
bool IntersectRect(TvxRect& Result, const TvxRect& A, const TvxRect& B);
TvxRect CenterRect(TvxRect& R, const TvxRect& Bounds);
// Only shrinks; returns the ratio (>= 1 when R was shrunk by it).
float FitRect(TvxRect& R, const TvxRect& Bounds);

void SinCosSingle(float Angle, float& Sin, float& Cos);
float DegToRad(float Degrees);
float RadToDeg(float Radians);
// Into [-180, 360).
float NormalizeAngle(float Degrees);

// Positive angles turn clockwise on screen.
TvxMatrix RotationMatrix(float Angle);
TvxMatrix MatrixMultiply(const TvxMatrix& A, const TvxMatrix& B);
float MatrixDeterminant(const TvxMatrix& M);
void MatrixAdjoint(TvxMatrix& M);
void MatrixScale(TvxMatrix& M, float Factor);
// A singular or nearly singular matrix becomes the identity.
void InvertMatrix(TvxMatrix& M);

TvxVector VectorTransform(const TvxVector& V, const TvxMatrix& M);
TvxVector VectorSubtract(const TvxVector& A, const TvxVector& B);
float VectorNorm(const TvxVector& V);
float VectorLength(const TvxVector& V);
float VectorDot(const TvxVector& A, const TvxVector& B);
float VectorCrossZ(const TvxVector& A, const TvxVector& B);
float VectorAngleCosine(const TvxVector& A, const TvxVector& B);
// Degrees; negative when B lies clockwise of A on screen, -0 for a vector and itself.
float VectorAngle(const TvxVector& A, const TvxVector& B);
float InterpolateSingle(float Start, float Stop, float T);
TvxColor InterpolateColor(TvxColor Start, TvxColor Stop, float T);

// "(L,T,R,B)" and "(X,Y)"; reading never raises, malformed text gives zeros.
std::string RectToString(const TvxRect& R);
TvxRect StringToRect(std::string_view Text);
std::string PointToString(const TvxPoint& P);
TvxPoint StringToPoint(std::string_view Text);
