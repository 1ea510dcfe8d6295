#pragma once
// The frame a user moves by its body and resizes by its four round grips (the crop frame), kept inside its
// parent, square on request and never below a minimum size; and the small dot dragged the same way.
#include <cstdint>

#include "visual/VisualObject.h"

class TvxSelection : public TvxVisualObject {
  DECLARE_CLASS(TvxSelection, TvxVisualObject)
  static void DescribeClass(TClassBuilder<TvxSelection>& c);

 public:
  explicit TvxSelection(TComponent* AOwner);

  // Keeps the frame and the dragged corner inside the parent.
  bool ParentBounds() const { return FParentBounds; }
  void SetParentBounds(bool Value) { FParentBounds = Value; }
  // Draws nothing; presses still drag.
  bool HideSelection() const { return FHideSelection; }
  void SetHideSelection(bool Value);
  // At least 1.
  int32_t MinSize() const { return FMinSize; }
  void SetMinSize(int32_t Value);
  bool Proportional() const { return FProportional; }
  void SetProportional(bool Value) { FProportional = Value; }
  // The grips' radius, 1 to 20.
  float GripSize() const { return FGripSize; }
  void SetGripSize(float Value);

  // At every step of a drag, and once when the drag ends.
  TNotifyEvent OnTrack;
  TNotifyEvent OnChange;

  // What the current left press drags, and which grip the pointer hovers over.
  bool Moving() const { return FMoving; }
  bool LeftTopDrag() const { return FLeftTopDrag; }
  bool RightTopDrag() const { return FRightTopDrag; }
  bool RightBottomDrag() const { return FRightBottomDrag; }
  bool LeftBottomDrag() const { return FLeftBottomDrag; }
  bool LeftTopHot() const { return FLeftTopHot; }
  bool RightTopHot() const { return FRightTopHot; }
  bool RightBottomHot() const { return FRightBottomHot; }
  bool LeftBottomHot() const { return FLeftBottomHot; }
  const TvxPoint& DownPos() const { return FDownPos; }
  const TvxPoint& MovePos() const { return FMovePos; }

  TvxRect GetAbsoluteRect() override;
  // Wide enough for the grips and their outline, which reach GripSize + 0.5 beyond the corners.
  TvxRect GetUpdateRect() override;
  void MouseDown(TMouseButton Button, TShiftState Shift, float X, float Y) override;
  void MouseMove(TShiftState Shift, float X, float Y, float Dx, float Dy) override;
  void MouseUp(TMouseButton Button, TShiftState Shift, float X, float Y) override;
  void MouseLeave() override;
  void Paint() override;
  // The frame's rectangle and the grips' squares, also where they stick out of it.
  bool PointInObject(float X, float Y) override;

  // The square of the grip on the corner (CX, CY), local coordinates.
  TvxRect GripRect(float CX, float CY) const;

 protected:
  ~TvxSelection() override = default;

 private:
  void DragCorner();

  bool FParentBounds = true;
  bool FHideSelection = false;
  int32_t FMinSize = 15;
  bool FProportional = false;
  float FGripSize = 3;
  bool FMoving = false;
  bool FLeftTopDrag = false;
  bool FLeftBottomDrag = false;
  bool FRightTopDrag = false;
  bool FRightBottomDrag = false;
  bool FLeftTopHot = false;
  bool FLeftBottomHot = false;
  bool FRightTopHot = false;
  bool FRightBottomHot = false;
  TvxPoint FDownPos;
  TvxPoint FMovePos;
};

// A dot of radius 3 centred on its Position, always 6 x 6, that follows the pointer while pressed.
class TvxSelectionPoint : public TvxVisualObject {
  DECLARE_CLASS(TvxSelectionPoint, TvxVisualObject)
  static void DescribeClass(TClassBuilder<TvxSelectionPoint>& c);

 public:
  explicit TvxSelectionPoint(TComponent* AOwner);

  bool ParentBounds() const { return FParentBounds; }
  void SetParentBounds(bool Value) { FParentBounds = Value; }
  bool Pressed() const { return FPressed; }
  TNotifyEvent OnChange;
  TNotifyEvent OnTrack;

  // The size stays 6 x 6 whatever is asked.
  void SetWidth(float Value) override;
  void SetHeight(float Value) override;
  // Wide enough for the dot and its outline, which reach 3.5 around the Position.
  TvxRect GetUpdateRect() override;
  void MouseDown(TMouseButton Button, TShiftState Shift, float X, float Y) override;
  void MouseMove(TShiftState Shift, float X, float Y, float Dx, float Dy) override;
  void MouseUp(TMouseButton Button, TShiftState Shift, float X, float Y) override;
  void MouseEnter() override;
  void MouseLeave() override;
  void Paint() override;
  bool PointInObject(float X, float Y) override;

 protected:
  ~TvxSelectionPoint() override = default;

 private:
  bool FParentBounds = true;
  bool FPressed = false;
};
