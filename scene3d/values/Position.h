#pragma once
// Small value objects that 3D objects and materials own as published sub-objects: a point with per-axis change
// events, six-sided margins and a texture sub-rectangle.
#include "classlib/classlib.h"
#include "values/Math3D.h"

class TdxPosition : public TPersistent {
  DECLARE_CLASS(TdxPosition, TPersistent)
  static void DescribeClass(TClassBuilder<TdxPosition>& c);

 public:
  explicit TdxPosition(const TdxPoint& ADefault = {});

  float X() const { return FX; }
  float Y() const { return FY; }
  float Z() const { return FZ; }
  // A change fires the axis event when one is assigned, else OnChange; only that axis of the previous vector moves.
  void SetX(float Value);
  void SetY(float Value);
  void SetZ(float Value);

  TdxPoint GetPoint() const { return {FX, FY, FZ}; }
  void SetPoint(const TdxPoint& P);
  TdxVector GetVector() const { return {FX, FY, FZ, 1}; }
  // Always fires OnChange, also when nothing changed; never the axis events.
  void SetVector(const TdxVector& V);
  void SetVectorNoChange(const TdxVector& V);
  // The value before the last change (W = 1).
  const TdxVector& PrevVector() const { return FPrevVector; }
  void SetPrevVector(const TdxVector& V) { FPrevVector = V; }
  const TdxPoint& DefaultValue() const { return FDefaultValue; }
  bool IsEmpty() const { return FX == 0 && FY == 0 && FZ == 0; }

  void Assign(const TPersistent* Source) override;
  // "Point": the point as 3D text, written only when it differs from the default.
  void DefineProperties(TFiler& Filer) override;

  TNotifyEvent OnChange;
  TNotifyEvent OnYChange;
  TNotifyEvent OnXChange;
  TNotifyEvent OnZChange;

 private:
  void SetAxis(float& Field, float& Prev, float Value, TNotifyEvent& AxisEvent);

  TdxVector FPrevVector;
  float FY = 0, FX = 0, FZ = 0;
  TdxPoint FDefaultValue;
};

class TdxBounds : public TPersistent {
  DECLARE_CLASS(TdxBounds, TPersistent)
  static void DescribeClass(TClassBuilder<TdxBounds>& c);

 public:
  TdxBounds() = default;

  float Left() const { return FLeft; }
  void SetLeft(float Value) { SetSide(FLeft, Value); }
  float Top() const { return FTop; }
  void SetTop(float Value) { SetSide(FTop, Value); }
  float Right() const { return FRight; }
  void SetRight(float Value) { SetSide(FRight, Value); }
  float Bottom() const { return FBottom; }
  void SetBottom(float Value) { SetSide(FBottom, Value); }
  float ZNear() const { return FZNear; }
  void SetZNear(float Value) { SetSide(FZNear, Value); }
  float ZFar() const { return FZFar; }
  void SetZFar(float Value) { SetSide(FZFar, Value); }

  bool IsEmpty() const;
  void Assign(const TPersistent* Source) override;
  // Reads the old four-sided "Rect"; reads and writes "NewRect" with all six in the vector number text. Reading
  // fires nothing: owners recompute when loaded.
  void DefineProperties(TFiler& Filer) override;

  TNotifyEvent OnChange;

 private:
  void SetSide(float& Field, float Value);
  void ReadNewRect(const std::string& Text);

  float FRight = 0, FBottom = 0, FTop = 0, FLeft = 0;
  float FZNear = 0, FZFar = 0;
};

class TdxBitmapRect : public TPersistent {
  DECLARE_CLASS(TdxBitmapRect, TPersistent)
  static void DescribeClass(TClassBuilder<TdxBitmapRect>& c);

 public:
  TdxBitmapRect() = default;

  float Left() const { return FLeft; }
  void SetLeft(float Value) { SetSide(FLeft, Value); }
  float Top() const { return FTop; }
  void SetTop(float Value) { SetSide(FTop, Value); }
  float Right() const { return FRight; }
  void SetRight(float Value) { SetSide(FRight, Value); }
  float Bottom() const { return FBottom; }
  void SetBottom(float Value) { SetSide(FBottom, Value); }

  // All four 0: the whole bitmap is mapped.
  bool IsEmpty() const { return FLeft == 0 && FTop == 0 && FRight == 0 && FBottom == 0; }
  void Assign(const TPersistent* Source) override;

  TNotifyEvent OnChange;

 private:
  void SetSide(float& Field, float Value);

  float FRight = 0, FBottom = 0, FTop = 0, FLeft = 0;
};
