#pragma once
// Round shapes: the ellipse filling the shape rectangle, the circle centred in it, the pie (a wedge from the
// centre) and the arc. Angles are degrees, clockwise on screen.
#include "foundation/PathData.h"
#include "visual/Shape.h"

class TvxEllipse : public TvxShape {
  DECLARE_CLASS(TvxEllipse, TvxShape)
  static void DescribeClass(TClassBuilder<TvxEllipse>& c);

 public:
  explicit TvxEllipse(TComponent* AOwner);

  void Paint() override;
  // Inside the ellipse inscribed in the whole local rectangle, its outline included.
  bool PointInObject(float X, float Y) override;

 protected:
  ~TvxEllipse() override = default;
  bool PointInEllipse(float X, float Y);
};

class TvxCircle : public TvxEllipse {
  DECLARE_CLASS(TvxCircle, TvxEllipse)

 public:
  explicit TvxCircle(TComponent* AOwner);

  // The largest whole-unit square centred in the shape rectangle.
  TvxRect CircleRect();
  void Paint() override;

 protected:
  ~TvxCircle() override = default;
};

class TvxPie : public TvxEllipse {
  DECLARE_CLASS(TvxPie, TvxEllipse)
  static void DescribeClass(TClassBuilder<TvxPie>& c);

 public:
  explicit TvxPie(TComponent* AOwner);

  float StartAngle() const { return FStartAngle; }
  void SetStartAngle(float Value);
  float EndAngle() const { return FEndAngle; }
  void SetEndAngle(float Value);

  // From the centre along the arc from StartAngle to EndAngle and back, the radii less half the stroke.
  void BuildPath(TvxPathData& APath);
  void Paint() override;
  // Inside the wedge as the canvas fills it; the ellipse test when there is no canvas to ask.
  bool PointInObject(float X, float Y) override;

 protected:
  ~TvxPie() override = default;

 private:
  float FStartAngle = 0;
  float FEndAngle = -90;
};

// Sweeps EndAngle itself from StartAngle (a pie sweeps EndAngle - StartAngle). Unfilled by default.
class TvxArc : public TvxEllipse {
  DECLARE_CLASS(TvxArc, TvxEllipse)
  static void DescribeClass(TClassBuilder<TvxArc>& c);

 public:
  explicit TvxArc(TComponent* AOwner);

  float StartAngle() const { return FStartAngle; }
  void SetStartAngle(float Value);
  float EndAngle() const { return FEndAngle; }
  void SetEndAngle(float Value);

  void Paint() override;

 protected:
  ~TvxArc() override = default;

 private:
  float FStartAngle = 0;
  float FEndAngle = -90;
};
