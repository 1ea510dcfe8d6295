/*
 * Gives the path tests one-line builders for path points, stream operators that let gtest print
 * coordinates when a comparison fails, and an object that owns a path. The same path is reached
 * through the resource interface and through the published Path property.
 */
#pragma once
// Shared by the path tests: readable failures and a vector object that offers a path as a named resource.
#include <memory>
#include <ostream>

#include "foundation/PathData.h"

inline std::ostream& operator<<(std::ostream& Out, const TvxPoint& P) { return Out << PointToString(P); }
inline std::ostream& operator<<(std::ostream& Out, const TvxRect& R) { return Out << RectToString(R); }
// Kind is printed as a number, so a value outside the named kinds still shows up in a failure
// message.
inline std::ostream& operator<<(std::ostream& Out, const TvxPathPoint& P) {
  return Out << "{" << static_cast<int>(P.Kind) << " " << PointToString(P.Point) << "}";
}

inline TvxPathPoint Move(float X, float Y) { return {vgPathPointMoveTo, {X, Y}}; }
inline TvxPathPoint Line(float X, float Y) { return {vgPathPointLineTo, {X, Y}}; }
inline TvxPathPoint Curve(float X, float Y) { return {vgPathPointCurveTo, {X, Y}}; }
inline TvxPathPoint Close() { return {vgPathPointClose, {0, 0}}; }

class TTestPathObject : public TvxObject, public IvxPathResource {
  DECLARE_CLASS(TTestPathObject, TvxObject)
  static void DescribeClass(TClassBuilder<TTestPathObject>& c) {
    c.Property("Path", &TTestPathObject::GetPath, &TTestPathObject::SetPath);
  }

 public:
  explicit TTestPathObject(TComponent* AOwner) : TvxObject(AOwner) {}
  TvxPathData* Path() override { return FPath.get(); }
  TvxPathData* GetPath() const { return FPath.get(); }
  // Assigns into the owned path instead of replacing it, so pointers already handed out by Path
  // and GetPath stay valid.
  void SetPath(const TvxPathData* Value) { FPath->Assign(Value); }

 private:
  std::unique_ptr<TvxPathData> FPath = std::make_unique<TvxPathData>();
};

inline const TClassInfo& TTestPathObject::StaticClassInfo() { return ClassInfoOf<TTestPathObject>("TTestPathObject"); }
