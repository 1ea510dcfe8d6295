#pragma once
// Small value objects that visual objects and brushes own as published sub-objects: margins or rectangles,
// points, a transform built from a position, a scale and an angle, and a reference to a visual object.
#include "classlib/classlib.h"
#include "foundation/Geometry.h"
#include "model/Object.h"

class TvxBounds : public TPersistent {
  DECLARE_CLASS(TvxBounds, TPersistent)
  static void DescribeClass(TClassBuilder<TvxBounds>& c);

 public:
  explicit TvxBounds(const TvxRect& ADefault = {});

  float Left() const { return FLeft; }
  void SetLeft(float Value);
  float Top() const { return FTop; }
  void SetTop(float Value);
  float Right() const { return FRight; }
  void SetRight(float Value);
  float Bottom() const { return FBottom; }
  void SetBottom(float Value);

  TvxRect GetRect() const { return {FLeft, FTop, FRight, FBottom}; }
  // Fires OnChange once, and only when a side changes.
  void SetRect(const TvxRect& R);
  const TvxRect& DefaultValue() const { return FDefaultValue; }
  // R shrunk by the sides read as margins.
  TvxRect MarginRect(const TvxRect& R) const;
  bool IsEmpty() const;
  bool IsRectEmpty() const;

  void Assign(const TPersistent* Source) override;
  // "Rect": the four sides as rectangle text, written only when they differ from the default.
  void DefineProperties(TFiler& Filer) override;

  TNotifyEvent OnChange;

 private:
  float FRight = 0, FBottom = 0, FTop = 0, FLeft = 0;
  TvxRect FDefaultValue;
};

class TvxPosition : public TPersistent {
  DECLARE_CLASS(TvxPosition, TPersistent)
  static void DescribeClass(TClassBuilder<TvxPosition>& c);

 public:
  explicit TvxPosition(const TvxPoint& ADefault = {});

  float X() const { return FX; }
  void SetX(float Value);
  float Y() const { return FY; }
  void SetY(float Value);

  TvxPoint GetPoint() const { return {FX, FY}; }
  // Always fires OnChange, also when the point is unchanged: animations rely on every step being reported.
  void SetPoint(const TvxPoint& P);
  const TvxPoint& DefaultValue() const { return FDefaultValue; }

  void Assign(const TPersistent* Source) override;
  // "Point": the point as text, written only when it differs from the default.
  void DefineProperties(TFiler& Filer) override;

  TNotifyEvent OnChange;

 private:
  friend class TvxTransform;
  float FY = 0, FX = 0;
  TvxPoint FDefaultValue;
};

class TvxTransform : public TPersistent {
  DECLARE_CLASS(TvxTransform, TPersistent)
  static void DescribeClass(TClassBuilder<TvxTransform>& c);

 public:
  TvxTransform();

  const TvxMatrix& Matrix() const { return FMatrix; }
  float RotateAngle() const { return FRotateAngle; }
  // Neither rebuilds the matrix nor fires: the angle takes effect at the next position change.
  void SetRotateAngle(float Value);
  TvxPosition& Position() const { return *FPosition; }
  void SetPosition(const TvxPosition& Value) { FPosition->Assign(&Value); }
  TvxPosition& Scale() const { return *FScale; }
  void SetScale(const TvxPosition& Value) { FScale->Assign(&Value); }
  // Stored and reported, but not part of the matrix.
  TvxPosition& RotateCenter() const { return *FRotateCenter; }
  void SetRotateCenter(const TvxPosition& Value) { FRotateCenter->Assign(&Value); }

  // Rebuilds Matrix: rotation first, then scale and translation; fires OnChanged.
  void MatrixChanged();
  // Copies the positions without their events, but not RotateAngle.
  void Assign(const TPersistent* Source) override;

  TNotifyEvent OnChanged;

 private:
  TvxMatrix FMatrix = IdentityMatrix;
  float FRotateAngle = 0;
  std::unique_ptr<TvxPosition> FPosition;
  std::unique_ptr<TvxPosition> FScale;
  std::unique_ptr<TvxPosition> FPerspective;  // m13 and m23; only Assign sets it
  std::unique_ptr<TvxPosition> FRotateCenter;
};

// A reference to a visual object that a brush paints with. It does not own the object; the object's destruction
// clears it.
class TvxVisual : public TPersistent, public IvxFreeNotify {
  DECLARE_CLASS(TvxVisual, TPersistent)
  static void DescribeClass(TClassBuilder<TvxVisual>& c);

 public:
  TvxVisual() = default;
  ~TvxVisual() override;

  TvxVisualObject* VisualObject() const;
  // Anything that is not a live visual object names nothing.
  void SetVisualObject(TvxVisualObject* Value);

  void Assign(const TPersistent* Source) override;
  // Clears the reference without an event.
  void FreeNotify(TvxObject* AObject) override;

  TNotifyEvent OnChanged;

 private:
  // The streamed form: a component reference that must name a visual object.
  TvxObject* VisualComponent() const { return FObject; }
  void SetVisualComponent(TvxObject* Value);
  // A visual object, or nil.
  void SetObject(TvxObject* Value);

  TvxObject* FObject = nullptr;
};
