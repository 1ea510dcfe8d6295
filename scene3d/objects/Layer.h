#pragma once
// The flat object every layer derives from. It draws nothing; it turns a pointer ray that hits its box into 2D
// layer coordinates for the layer-mouse operations, and holds the LayerAlign by which a screen layer docks in its
// parent (the parent's Realign applies it).
#include <cstdint>

#include "objects/VisualObject.h"

enum TdxLayerAlign {
  dxLayerNone,
  dxLayerTop,
  dxLayerLeft,
  dxLayerRight,
  dxLayerBottom,
  dxLayerMostTop,
  dxLayerMostBottom,
  dxLayerMostLeft,
  dxLayerMostRight,
  dxLayerClient,
  dxLayerCenter,
  dxLayerContents
};
template <>
const TEnumNames& EnumNames<TdxLayerAlign>();

// Sender, (button,) shift state and the layer coordinates truncated toward zero.
using TdxLayerMouseMoveEvent = TEvent<TPersistent*, TShiftState, int32_t, int32_t>;
using TdxLayerMouseEvent = TEvent<TPersistent*, TMouseButton, TShiftState, int32_t, int32_t>;

class TdxCustomLayer : public TdxVisualObject {
  DECLARE_CLASS(TdxCustomLayer, TdxVisualObject)
  static void DescribeClass(TClassBuilder<TdxCustomLayer>& c);

 public:
  explicit TdxCustomLayer(TComponent* AOwner);

  TdxLayerAlign LayerAlign() const { return FLayerAlign; }
  // A new value realigns the visual parent; nothing repaints by itself.
  void SetLayerAlign(TdxLayerAlign Value);
  // While set the mouse operations only do the visual object's part: a subclass computes its own coordinates.
  bool SkipLayerMouse() const { return FSkipLayerMouse; }
  void SetSkipLayerMouse(bool Value) { FSkipLayerMouse = Value; }

  // The box of Width x Height x Depth, edges 0.3 % generous; ten times larger while the layer holds the capture,
  // so a drag that began on it goes on past its edges.
  bool RayCastIntersect(const TdxVector& RayPos, const TdxVector& RayDir, TdxVector& Intersection) override;
  void MouseDown(TMouseButton Button, TShiftState Shift, float X, float Y, const TdxVector& RayPos,
                 const TdxVector& RayDir) override;
  void MouseMove(TShiftState Shift, float X, float Y, float Dx, float Dy, const TdxVector& RayPos,
                 const TdxVector& RayDir) override;
  void MouseUp(TMouseButton Button, TShiftState Shift, float X, float Y, const TdxVector& RayPos,
               const TdxVector& RayDir) override;

  // Layer coordinates: camera projection from the +Z edge down, screen projection from the top-left corner.
  // Each fires its event with the coordinates truncated toward zero.
  virtual void LayerMouseMove(TShiftState Shift, float X, float Y);
  virtual void LayerMouseDown(TMouseButton Button, TShiftState Shift, float X, float Y);
  virtual void LayerMouseUp(TMouseButton Button, TShiftState Shift, float X, float Y);

  TdxLayerMouseMoveEvent OnLayerMouseMove;
  TdxLayerMouseEvent OnLayerMouseDown;
  TdxLayerMouseEvent OnLayerMouseUp;

 protected:
  bool IsDockedLayer() const override { return FLayerAlign != dxLayerNone; }
  // Whether the scene's mouse capture is this layer's.
  bool IsCaptured();
  // The box test on a box ten times larger when Widened; LocalHit in the layer's own frame.
  bool HitBox(const TdxVector& RayPos, const TdxVector& RayDir, bool Widened, TdxVector& LocalHit) const;
  // Where along Size the local Coordinate lies, from 0 at -Size/2 to 1 at +Size/2.
  static float Fraction(float Size, float Coordinate) { return (Size / 2 + Coordinate) / Size; }

  enum class TMouseKind { Down, Move, Up };
  // The layer-mouse operation of the kind.
  void LayerMouse(TMouseKind Kind, TMouseButton Button, TShiftState Shift, float X, float Y);

 private:
  // Hands the layer coordinates of the ray's hit on, unless skipped or missed.
  void RayToLayerMouse(TMouseKind Kind, TMouseButton Button, TShiftState Shift, const TdxVector& RayPos,
                       const TdxVector& RayDir);

  TdxLayerAlign FLayerAlign = dxLayerNone;
  bool FSkipLayerMouse = false;
};
