#pragma once
// A frame with four corner grips: dragging a grip resizes the frame (the opposite edges stay), dragging inside
// moves it. Grips light up red under the pointer and while dragged.
#include <cstdint>

#include "objects/Layer.h"

class TdxGUISelection : public TdxCustomLayer {
  DECLARE_CLASS(TdxGUISelection, TdxCustomLayer)
  static void DescribeClass(TClassBuilder<TdxGUISelection>& c);

 public:
  explicit TdxGUISelection(TComponent* AOwner);

  // Half the side of a grip square, in pixels.
  float GripSize() const { return FGripSize; }
  void SetGripSize(float Value);
  // Neither side shrinks below it; raising it grows a smaller frame at once.
  int32_t MinSize() const { return FMinSize; }
  void SetMinSize(int32_t Value);

  // The drag state, in the order left-top, right-top, left-bottom, right-bottom.
  bool Pressed() const { return FPressed; }
  bool Hot(int Grip) const { return FHot[Grip]; }
  bool Resizing(int Grip) const { return FResize[Grip]; }
  float DownX() const { return FDownX; }
  float DownY() const { return FDownY; }

  void MouseLeave() override;
  void Render() override;
  // The box grown by a grip's side, so that the outer halves of the grips are hit too.
  bool RayCastIntersect(const TdxVector& RayPos, const TdxVector& RayDir, TdxVector& Intersection) override;
  void LayerMouseMove(TShiftState Shift, float X, float Y) override;
  void LayerMouseDown(TMouseButton Button, TShiftState Shift, float X, float Y) override;
  void LayerMouseUp(TMouseButton Button, TShiftState Shift, float X, float Y) override;

 private:
  // Whether the layer point lies on grip G (both edges included).
  bool OnGrip(int G, float X, float Y) const;

  bool FPressed = false;
  float FDownX = 0;
  float FDownY = 0;
  bool FResize[4] = {};
  bool FHot[4] = {};
  float FGripSize = 3;
  int32_t FMinSize = 15;
};
