/*
 * Mouse overrides let the inherited handling run first, then cast the same ray at the layer's box
 * again. A hit becomes a pair of 2D coordinates measured from one corner of the surface. These
 * pass through a dispatch by event kind to three virtual operations, which fire the events with
 * whole numbers. While the layer holds the scene's capture, a miss is retried on a larger box, so
 * the coordinates can leave the surface.
 */
#include "objects/Layer.h"

#include "foundation/NumberText.h"

namespace {
// The box test reaches this share of each size from the centre: a pointer just past an edge still counts.
constexpr float LayerBounds = 0.503f;
// A captured layer's box is this many times larger.
constexpr float CapturedScale = 10;
}  // namespace

const TClassInfo& TdxCustomLayer::StaticClassInfo() { return ClassInfoOf<TdxCustomLayer>("TdxCustomLayer"); }

template <>
const TEnumNames& EnumNames<TdxLayerAlign>() {
  // The names stand in the order of the enum's values; a value added to one belongs at the same
  // place in the other.
  static const TEnumNames names{"dxLayerNone",      "dxLayerTop",     "dxLayerLeft",       "dxLayerRight",
                                "dxLayerBottom",    "dxLayerMostTop", "dxLayerMostBottom", "dxLayerMostLeft",
                                "dxLayerMostRight", "dxLayerClient",  "dxLayerCenter",     "dxLayerContents"};
  return names;
}

void TdxCustomLayer::DescribeClass(TClassBuilder<TdxCustomLayer>& c) {
  c.Event("OnLayerMouseMove", &TdxCustomLayer::OnLayerMouseMove);
  c.Event("OnLayerMouseDown", &TdxCustomLayer::OnLayerMouseDown);
  c.Event("OnLayerMouseUp", &TdxCustomLayer::OnLayerMouseUp);
}

TdxCustomLayer::TdxCustomLayer(TComponent* AOwner) : TdxVisualObject(AOwner) {
  SetTwoSide(true);
  // Width and Depth span the surface under a camera, where Height is only its thickness; on
  // screen, Width and Height span it.
  SetWidth(4);
  SetDepth(3);
  SetHeight(1);
}

void TdxCustomLayer::SetLayerAlign(TdxLayerAlign Value) {
  if (FLayerAlign == Value) return;
  FLayerAlign = Value;
  // A layer without a visual parent just stores the value.
  if (TdxVisualObject* p = Parent() ? Parent()->AsVisual() : nullptr) p->Realign();
}

bool TdxCustomLayer::IsCaptured() {
  const IdxHost* host = Scene();
  return host && host->GetCaptured() == this;
}

bool TdxCustomLayer::HitBox(const TdxVector& RayPos, const TdxVector& RayDir, bool Widened, TdxVector& LocalHit) const {
  // Scaling the sizes scales the edge margin too: Width 4 reaches 2.012 from the centre, and 20.12
  // when widened.
  const float k = Widened ? CapturedScale : 1;
  return RayBoxIntersect3D(RayPos, RayDir, Vector3D(Width() * k, Height() * k, Depth() * k, 0), LayerBounds, LocalHit);
}

bool TdxCustomLayer::RayCastIntersect(const TdxVector& RayPos, const TdxVector& RayDir, TdxVector& Intersection) {
  TdxVector local;
  // The true box goes first, so a captured layer still reports the point on its real surface; the
  // widened box answers only after a miss.
  if (!HitBox(RayPos, RayDir, false, local) && !(IsCaptured() && HitBox(RayPos, RayDir, true, local))) return false;
  Intersection = LocalToAbsolute(local);
  return true;
}

void TdxCustomLayer::MouseDown(TMouseButton Button, TShiftState Shift, float X, float Y, const TdxVector& RayPos,
                               const TdxVector& RayDir) {
  const TWeak<TdxCustomLayer> self(this);
  inherited::MouseDown(Button, Shift, X, Y, RayPos, RayDir);
  // A handler may have freed the layer.
  if (self) RayToLayerMouse(TMouseKind::Down, Button, Shift, RayPos, RayDir);
}

void TdxCustomLayer::MouseMove(TShiftState Shift, float X, float Y, float Dx, float Dy, const TdxVector& RayPos,
                               const TdxVector& RayDir) {
  const TWeak<TdxCustomLayer> self(this);
  inherited::MouseMove(Shift, X, Y, Dx, Dy, RayPos, RayDir);
  // A move has no button: mbLeft only fills the parameter, and LayerMouse drops it for this kind.
  if (self) RayToLayerMouse(TMouseKind::Move, mbLeft, Shift, RayPos, RayDir);
}

void TdxCustomLayer::MouseUp(TMouseButton Button, TShiftState Shift, float X, float Y, const TdxVector& RayPos,
                             const TdxVector& RayDir) {
  const TWeak<TdxCustomLayer> self(this);
  inherited::MouseUp(Button, Shift, X, Y, RayPos, RayDir);
  if (self) RayToLayerMouse(TMouseKind::Up, Button, Shift, RayPos, RayDir);
}

void TdxCustomLayer::RayToLayerMouse(TMouseKind Kind, TMouseButton Button, TShiftState Shift, const TdxVector& RayPos,
                                     const TdxVector& RayDir) {
  if (FSkipLayerMouse) return;
  TdxVector hit;
  // The call is virtual, so a subclass that overrides the hit test also decides which rays reach
  // the layer events.
  if (!RayCastIntersect(RayPos, RayDir, hit)) return;
  // RayCastIntersect reports the hit in absolute space, so it is brought back to the layer's frame
  // before measuring.
  const TdxVector p = AbsoluteToLocal(hit);
  const float w = Width(), h = Height(), d = Depth();
  // The layer's 2D y runs along -Z in perspective and down the screen (+Y) when aligned with it.
  const float x = Fraction(w, p.X) * w;
  // With Depth 3, a local Z of 1.5 gives y 0, Z 0 gives 1.5 and Z -1.5 gives 3. A captured drag
  // can pass the ends: Z -3 gives 4.5.
  const float y = Projection() == dxProjectionScreen ? Fraction(h, p.Y) * h : Fraction(d, -p.Z) * d;
  LayerMouse(Kind, Button, Shift, x, y);
}

void TdxCustomLayer::LayerMouse(TMouseKind Kind, TMouseButton Button, TShiftState Shift, float X, float Y) {
  switch (Kind) {
    case TMouseKind::Down:
      LayerMouseDown(Button, Shift, X, Y);
      break;
    case TMouseKind::Move:
      LayerMouseMove(Shift, X, Y);
      break;
    case TMouseKind::Up:
      LayerMouseUp(Button, Shift, X, Y);
      break;
  }
}

void TdxCustomLayer::LayerMouseMove(TShiftState Shift, float X, float Y) {
  // Truncation goes toward zero, so 2.9 becomes 2 and -0.4 becomes 0.
  OnLayerMouseMove(this, Shift, SaturatingTrunc<int32_t>(X), SaturatingTrunc<int32_t>(Y));
}

void TdxCustomLayer::LayerMouseDown(TMouseButton Button, TShiftState Shift, float X, float Y) {
  OnLayerMouseDown(this, Button, Shift, SaturatingTrunc<int32_t>(X), SaturatingTrunc<int32_t>(Y));
}

void TdxCustomLayer::LayerMouseUp(TMouseButton Button, TShiftState Shift, float X, float Y) {
  OnLayerMouseUp(this, Button, Shift, SaturatingTrunc<int32_t>(X), SaturatingTrunc<int32_t>(Y));
}
