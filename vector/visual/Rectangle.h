#pragma once
// Filled and stroked rectangles with shaped corners: the picture card's rectangle with its radii, chosen corners
// and corner type, the rectangle that strokes only some sides, and the pill whose radius follows its size.
#include "foundation/Corners.h"
#include "visual/Shape.h"

class TvxRectangle : public TvxShape {
  DECLARE_CLASS(TvxRectangle, TvxShape)
  static void DescribeClass(TClassBuilder<TvxRectangle>& c);

 public:
  explicit TvxRectangle(TComponent* AOwner);

  float xRadius() const { return FxRadius; }
  virtual void SetxRadius(float Value);
  float yRadius() const { return FyRadius; }
  virtual void SetyRadius(float Value);
  // Only the chosen corners are shaped; the others stay square.
  const TvxCorners& Corners() const { return FCorners; }
  virtual void SetCorners(TvxCorners Value);
  TvxCornerType CornerType() const { return FCornerType; }
  virtual void SetCornerType(TvxCornerType Value);

  void Paint() override;

 protected:
  ~TvxRectangle() override = default;
  // Every change of the outline changes what an effect was drawn from.
  void OutlineChanged();
  // A change of the shape of the corners AChanged, whose radii were AOldX and AOldY: only those corners are painted
  // again.
  virtual void CornersChanged(TvxCorners AChanged, float AOldX, float AOldY);

 private:
  float FyRadius = 0;
  float FxRadius = 0;
  TvxCorners FCorners = AllCorners;
  TvxCornerType FCornerType = vgCornerRound;
};

class TvxSidesRectangle : public TvxRectangle {
  DECLARE_CLASS(TvxSidesRectangle, TvxRectangle)
  static void DescribeClass(TClassBuilder<TvxSidesRectangle>& c);

 public:
  explicit TvxSidesRectangle(TComponent* AOwner);

  const TvxSides& Sides() const { return FSides; }
  void SetSides(TvxSides Value);

  // The fill reaches the object's edge past every side left undrawn, where no stroke covers the inset.
  TvxRect FillRectOfSides();
  void Paint() override;

 protected:
  ~TvxSidesRectangle() override = default;

 private:
  TvxSides FSides = AllSides;
};

class TvxRoundRect : public TvxShape {
  DECLARE_CLASS(TvxRoundRect, TvxShape)
  static void DescribeClass(TClassBuilder<TvxRoundRect>& c);

 public:
  explicit TvxRoundRect(TComponent* AOwner);

  const TvxCorners& Corners() const { return FCorners; }
  virtual void SetCorners(TvxCorners Value);

  // Half the shape rectangle's shorter side as the object is proportioned.
  float PillRadius();
  void Paint() override;

 protected:
  ~TvxRoundRect() override = default;

 private:
  TvxCorners FCorners = AllCorners;
};
