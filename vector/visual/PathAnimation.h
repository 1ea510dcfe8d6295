#pragma once
// Moves its parent along a path, laid out from where the parent stood when the run started, optionally turning it
// so that its downward axis follows the path; and the path switcher, which only carries texts for styles.
#include <memory>
#include <string>

#include "foundation/PathData.h"
#include "model/Routines.h"
#include "visual/Animation.h"
#include "visual/VisualObject.h"

class TvxPathAnimation : public TvxAnimation {
  DECLARE_CLASS(TvxPathAnimation, TvxAnimation)
  static void DescribeClass(TClassBuilder<TvxPathAnimation>& c);

 public:
  explicit TvxPathAnimation(TComponent* AOwner);
  ~TvxPathAnimation() override;

  TvxPathData& Path() const { return *FPath; }
  void SetPath(const TvxPathData& Value) { FPath->Assign(&Value); }
  bool Rotate() const { return FRotate; }
  void SetRotate(bool Value) { FRotate = Value; }

  // The flattened path of the current run, close points replaced by the point before them.
  const TvxPolygon& Polygon() const { return FPolygon; }
  TvxPoint StartPoint() const { return FStartPoint; }

  // The base start runs first, so its immediate step still follows the previous run's path; the new run's path
  // is prepared afterwards, and only while a host with a canvas is there.
  void Start() override;
  void ProcessAnimation() override;

 private:
  std::unique_ptr<TvxPathData> FPath;
  bool FRotate = false;
  TvxPolygon FPolygon;
  std::unique_ptr<TvxSpline> FSpline;
  // Held weakly: the animation may be moved to another parent and the old one freed.
  TWeak<TvxVisualObject> FObject;
  TvxPoint FStartPoint;
};

// Inert: carries the texts a style switches between and runs its timing without changing anything.
class TvxPathSwitcher : public TvxAnimation {
  DECLARE_CLASS(TvxPathSwitcher, TvxAnimation)
  static void DescribeClass(TClassBuilder<TvxPathSwitcher>& c);

 public:
  explicit TvxPathSwitcher(TComponent* AOwner);

  const std::string& PropertyName() const { return FPropertyName; }
  void SetPropertyName(const std::string& Value) { FPropertyName = Value; }
  const std::string& PathTrue() const { return FPathTrue; }
  void SetPathTrue(const std::string& Value) { FPathTrue = Value; }
  const std::string& PathFalse() const { return FPathFalse; }
  void SetPathFalse(const std::string& Value) { FPathFalse = Value; }

 private:
  std::string FPropertyName;
  std::string FPathTrue;
  std::string FPathFalse;
};
