#pragma once
// The engine's vector outline: points tagged move, line, curve or close, with its binary stream form, its
// resource reference, its geometry and its SVG-like text form.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "classlib/classlib.h"
#include "foundation/Corners.h"
#include "foundation/Geometry.h"
#include "model/Object.h"

// Streams may carry other values; every reader must take them without harm.
enum TvxPathPointKind : int32_t {
  vgPathPointMoveTo = 0,
  vgPathPointLineTo = 1,
  // One of three consecutive points of a cubic segment (first control, second control, end), starting at the
  // point before the three.
  vgPathPointCurveTo = 2,
  vgPathPointClose = 3
};

struct TvxPathPoint {
  TvxPathPointKind Kind = vgPathPointMoveTo;
  TvxPoint Point;
  friend bool operator==(const TvxPathPoint&, const TvxPathPoint&) = default;
};

// After the last point of each closed figure; never a coordinate.
using TvxPolygon = std::vector<TvxPoint>;
inline constexpr TvxPoint ClosePolygonPoint{65535, 65535};
// What FlattenToPolygon aims at for a whole path (8 MB of points); only a path with more records than this goes
// beyond, by two points per curve.
inline constexpr size_t MaxFlattenedPoints = size_t(1) << 20;

class TvxPathData;

// A vector object that holds a path other paths can name as their resource.
class IvxPathResource {
 public:
  virtual TvxPathData* Path() = 0;

 protected:
  ~IvxPathResource() = default;
};

// Nothing keeps the list well formed: curve points need not come in threes, a path need not start with a move.
class TvxPathData : public TPersistent, public IvxFreeNotify {
  DECLARE_CLASS(TvxPathData, TPersistent)
  static void DescribeClass(TClassBuilder<TvxPathData>& c);

 public:
  TvxPathData() = default;
  ~TvxPathData() override;

  TNotifyEvent OnChanged;

  // Resource: a vector object implementing IvxPathResource, held through its free notification.
  TvxObject* Resource() const { return FResource; }
  void SetResource(TvxObject* Value);
  const std::string& ResourceName() const { return FResourceName; }
  // Does not resolve again: a resource already in use stays.
  void SetResourceName(const std::string& Value);
  // The resource's path, resolving ResourceName on first use; nil when nothing names a path resource.
  TvxPathData* GetResourcePath();
  void FreeNotify(TvxObject* AObject) override;

  void Assign(const TPersistent* Source) override;
  void DefineProperties(TFiler& Filer) override;

  const std::vector<TvxPathPoint>& Points() const { return FPoints; }
  std::vector<TvxPathPoint>& Points() { return FPoints; }
  int Count() const { return static_cast<int>(FPoints.size()); }
  bool IsEmpty() const { return FPoints.empty(); }
  // Whatever the last entry's kind: (0, 0) after a close or for an empty path.
  TvxPoint LastPoint() const;
  void Clear();

  // Builders fire nothing; whoever builds fires OnChanged once when done.
  void MoveTo(const TvxPoint& P);
  void MoveToRel(const TvxPoint& D);
  void LineTo(const TvxPoint& P);
  void LineToRel(const TvxPoint& D);
  void HLineTo(float X);
  void HLineToRel(float DX);
  void VLineTo(float Y);
  void VLineToRel(float DY);
  void CurveTo(const TvxPoint& C1, const TvxPoint& C2, const TvxPoint& E);
  void CurveToRel(const TvxPoint& D1, const TvxPoint& D2, const TvxPoint& DE);
  void SmoothCurveTo(const TvxPoint& C2, const TvxPoint& E);
  void SmoothCurveToRel(const TvxPoint& D2, const TvxPoint& DE);
  void ClosePath();

  // Control points count: the rectangle can be larger than the drawn curve. Empty gives zeros, only close
  // points give (65535, 65535, -65535, -65535), a zero extent becomes 0.001.
  TvxRect GetBounds() const;
  // Replaces Polygon with the path in straight segments and answers the path's size; smaller Flatness is finer.
  // Curves share out MaxFlattenedPoints between them, so a huge path flattens coarser instead of without bound.
  TvxPoint FlattenToPolygon(TvxPolygon& Polygon, float Flatness) const;
  void AddEllipse(const TvxRect& R);
  void AddRectangle(const TvxRect& R, float XRadius, float YRadius, const TvxCorners& Corners = AllCorners,
                    TvxCornerType CornerType = vgCornerRound);
  // Angles in degrees, clockwise on screen. Non-finite angles or radii append nothing.
  void AddArc(const TvxPoint& Center, const TvxPoint& Radius, float StartAngle, float SweepAngle);
  void AddArcPart(const TvxPoint& Center, const TvxPoint& Radius, float StartAngle, float SweepAngle);
  // From P1 (the current point) to P2. A zero radius gives a line to P2; P1 = P2 gives nothing.
  void AddSvgArc(const TvxPoint& P1, const TvxPoint& Radius, float XAxisRotation, bool LargeArc, bool Sweep,
                 const TvxPoint& P2);

  // SVG-like path text: written as absolute M, L, C and Z items; reading never raises.
  std::string GetData() const;
  void SetData(const std::string& Value);

 protected:
  void Changed();

 private:
  void AppendArc(const TvxPoint& Center, const TvxPoint& Radius, float StartAngle, float SweepAngle, bool JoinStart);
  void ReadPath(TStream& AStream);
  void WritePath(TStream& AStream) const;

  TvxObject* FResource = nullptr;
  std::string FResourceName;
  std::vector<TvxPathPoint> FPoints;
  int FChangeLock = 0;
};
