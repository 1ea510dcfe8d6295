// The layer's input: a ray's hit on its plane becomes a point of its buffer, and the vector object under it gets
// the pointer, wheel, keys, hints and file drags, with the host state (capture, hover, focus) the objects rely on.
// A press may also move or size the layer, or the scene's window. Every handler may free the layer or its objects,
// so each step after one first checks what it still uses.
#include <algorithm>
#include <cmath>

#include "canvas/Canvas.h"
#include "foundation/NumberText.h"
#include "scene/Scene3D.h"
#include "vglayer/ObjectLayer.h"

namespace {

float RoundHalfEven(float V) { return float(SaturatingRound<int32_t>(V)); }

}  // namespace

// Coordinates

TvxPoint TdxCustomObjectLayer::LocalToBuffer(const TdxVector& P) const {
  const auto along = [](float Coordinate, float Size, int32_t Pixels) {
    return Size != 0 ? (Size / 2 + Coordinate) / Size * float(Pixels) : 0.0f;
  };
  const float x = along(P.X, Width(), BufferWidth());
  const float y =
      Projection() == dxProjectionScreen ? along(P.Y, Height(), BufferHeight()) : along(-P.Z, Depth(), BufferHeight());
  return {x, y};
}

TdxVector TdxCustomObjectLayer::BufferToLocal(const TvxPoint& P) const {
  const auto along = [](float Pixel, float Size, int32_t Pixels) {
    return Pixels != 0 ? Pixel / float(Pixels) * Size - Size / 2 : 0.0f;
  };
  const float x = along(P.X, Width(), BufferWidth());
  if (Projection() == dxProjectionScreen) return Vector3D(x, along(P.Y, Height(), BufferHeight()), 0, 1);
  return Vector3D(x, 0, -along(P.Y, Depth(), BufferHeight()), 1);
}

float TdxCustomObjectLayer::SnapToGridValue(float V) const {
  if (!FDesignSnapToGrid || FGridStep == 0) return V;
  return std::trunc(V / FGridStep) * FGridStep;
}

bool TdxCustomObjectLayer::ControlToBuffer(const TdxPoint& P, TvxPoint& Buffer) {
  TdxCanvas* canvas = TdxVisualObject::GetCanvas();
  if (!canvas || !Scene()) return false;
  TdxVector origin, direction;
  canvas->ScreenToRay(Projection(), P.X, P.Y, origin, direction);
  // The direction has W = 0, so the layer's translation leaves it alone.
  const TdxVector localOrigin = AbsoluteToLocal(origin);
  TdxVector localDirection = AbsoluteToLocal(direction);
  localDirection.W = 0;
  TdxVector hit;
  if (!RayCastIntersect(localOrigin, Vector3DNormalize(localDirection), hit)) return false;
  Buffer = LocalToBuffer(AbsoluteToLocal(hit));
  return true;
}

bool TdxCustomObjectLayer::RayCastIntersect(const TdxVector& RayPos, const TdxVector& RayDir, TdxVector& Intersection) {
  if (!inherited::RayCastIntersect(RayPos, RayDir, Intersection)) return false;
  if (IsCaptured()) OntoPlane(RayPos, RayDir, Intersection);
  // Held by the pointer (the layer, or one of its objects, or a move or resize of it), the whole plane counts.
  if (!Scene() || IsCaptured() || FAllowDrag || FCaptured || FMoving || FResizing) return true;
  const TvxPoint p = LocalToBuffer(AbsoluteToLocal(Intersection));
  return ObjectByPoint(p.X, p.Y) != nullptr;
}

void TdxCustomObjectLayer::OntoPlane(const TdxVector& RayPos, const TdxVector& RayDir, TdxVector& Intersection) {
  const TdxVector hit = AbsoluteToLocal(Intersection);
  const bool screen = Projection() == dxProjectionScreen;
  const float across = screen ? hit.Y : -hit.Z, extent = screen ? Height() : Depth();
  if (std::fabs(hit.X) <= Width() / 2 && std::fabs(across) <= extent / 2) return;
  // Off the plane, a held pointer's hit is on the box around it, nearer the eye: the plane's own point is wanted.
  const float from = screen ? RayPos.Z : RayPos.Y, along = screen ? RayDir.Z : RayDir.Y;
  if (std::fabs(along) < 1e-6f) return;
  const float t = -from / along;
  Intersection =
      LocalToAbsolute(Vector3D(RayPos.X + RayDir.X * t, RayPos.Y + RayDir.Y * t, RayPos.Z + RayDir.Z * t, 1));
}

// The pointer

void TdxCustomObjectLayer::MouseUp(TMouseButton Button, TShiftState Shift, float X, float Y, const TdxVector& RayPos,
                                   const TdxVector& RayDir) {
  const TWeak<TdxCustomObjectLayer> self(this);
  FReleased = false;
  inherited::MouseUp(Button, Shift, X, Y, RayPos, RayDir);
  // The layer let go of the 3D pointer first, so a release off the plane, or over an empty part of it, found no
  // hit; what holds the pointer on the layer must still hear of it.
  if (self && !FReleased && (FCaptured || FMoving || FResizing)) LayerMouseUp(Button, Shift, FMousePos.X, FMousePos.Y);
}

void TdxCustomObjectLayer::LayerMouseDown(TMouseButton Button, TShiftState Shift, float X, float Y) {
  const TWeak<TdxCustomObjectLayer> self(this);
  inherited::LayerMouseDown(Button, Shift, X, Y);
  if (!self) return;
  // The layer's focus first: a layer that just got it focuses its first control, which the press then moves on.
  SetFocus();
  if (!self) return;
  FReleased = false;
  FMousePos = {SnapToGridValue(X), SnapToGridValue(Y)};
  FDownPos = FMousePos;
  TvxVisualObject* o = ObjectByPoint(FMousePos.X, FMousePos.Y);
  if (o && IsSizeGrip(o)) {
    BeginWindowResize();
    return;
  }
  if (o) {
    PressObject(o, Button, Shift, FMousePos);
    return;
  }
  if (FAllowDrag) BeginWindowMove();
}

void TdxCustomObjectLayer::LayerMouseMove(TShiftState Shift, float X, float Y) {
  const TWeak<TdxCustomObjectLayer> self(this);
  inherited::LayerMouseMove(Shift, X, Y);
  if (!self) return;
  if (FMoving) {
    MoveLayer(X, Y);
    return;
  }
  if (FResizing) {
    ResizeLayer(X, Y);
    return;
  }
  FMousePos = {SnapToGridValue(X), SnapToGridValue(Y)};
  TCursor cursor = FLayerCursor;
  if (!MoveToObjects(Shift, FMousePos, FLayerCursor, cursor) || !self) return;
  FDownPos = FMousePos;
  // The scene shows the cursor of the object under the pointer: for a layer, that of its vector object.
  SetCursor(cursor);
}

void TdxCustomObjectLayer::LayerMouseUp(TMouseButton Button, TShiftState Shift, float X, float Y) {
  const TWeak<TdxCustomObjectLayer> self(this);
  inherited::LayerMouseUp(Button, Shift, X, Y);
  if (!self) return;
  FReleased = true;
  FMoving = false;
  FResizing = false;
  // At the point of the last press or move, not the release's own.
  ReleaseToObjects(Button, Shift);
}

void TdxCustomObjectLayer::MouseWheel(TShiftState Shift, int32_t WheelDelta, bool& Handled) {
  const TWeak<TdxCustomObjectLayer> self(this);
  inherited::MouseWheel(Shift, WheelDelta, Handled);
  if (!self) return;
  // The scene counts a notch as 120, as the vector objects do in a window scene: scaled again here, one notch would
  // scroll a list forty times as far.
  WheelToObjects(Shift, WheelDelta, Handled);
}

void TdxCustomObjectLayer::MouseLeave() {
  const TWeak<TdxCustomObjectLayer> self(this);
  inherited::MouseLeave();
  if (self) LeaveHovered();
}

void TdxCustomObjectLayer::SetCaptured(TvxVisualObject* Value) {
  FCaptured = Value;
  if (Value)
    SetCapture();
  else
    ReleaseCapture();
}

// Moving and sizing the layer or the window

void TdxCustomObjectLayer::BeginWindowMove() {
  auto* scene = Scene() ? dynamic_cast<Tdx3DScene*>(Scene()->GetComponent()) : nullptr;
  if (LayerAlign() == dxLayerContents && scene && scene->AllowDrag()) scene->BeginWindowMove();
  FMoving = true;
  FDownPos = FMousePos;
  SetCapture();
}

void TdxCustomObjectLayer::BeginWindowResize() {
  const TdxLayerAlign a = LayerAlign();
  if (IdxHost* s = Scene(); s && (a == dxLayerRight || a == dxLayerBottom || a == dxLayerMostBottom ||
                                  a == dxLayerMostRight || a == dxLayerContents))
    s->BeginWindowResize();
  FResizing = true;
  FDownPos = FMousePos;
  FResizeTopLeft = {RoundHalfEven(Position().X() - Width() / 2), RoundHalfEven(Position().Y() - Height() / 2)};
  FResizeSize = {Width(), Projection() == dxProjectionScreen ? Height() : Depth()};
  SetCapture();
}

void TdxCustomObjectLayer::MoveLayer(float X, float Y) {
  // The pointer's way since the press, in the layer's own frame: its buffer point moves with the layer, so each
  // step adds what the pointer went since the last one.
  TdxVector delta = Vector3DSubtract(BufferToLocal({X, Y}), BufferToLocal(FDownPos));
  delta.W = 0;
  TdxVector step = LocalToAbsolute(delta);
  // A layer with no parent object moves in the scene's frame.
  if (TdxVisualObject* p = Parent() ? Parent()->AsVisual() : nullptr) step = p->AbsoluteToLocal(step);
  Position().SetPoint(Point3D(Position().X() + step.X, Position().Y() + step.Y, Position().Z()));
}

void TdxCustomObjectLayer::ResizeLayer(float X, float Y) {
  FResizeSize.X += X - FMousePos.X;
  FResizeSize.Y += Y - FMousePos.Y;
  // Dragged past the top-left corner, the layer keeps a pixel instead of turning inside out.
  SetWidth(std::max(RoundHalfEven(FResizeSize.X), 1.0f));
  SetHeight(std::max(RoundHalfEven(FResizeSize.Y), 1.0f));
  if (Position().X() - Width() / 2 != FResizeTopLeft.X) Position().SetX(FResizeTopLeft.X + Width() / 2);
  if (Position().Y() - Height() / 2 != FResizeTopLeft.Y) Position().SetY(FResizeTopLeft.Y + Height() / 2);
  FMousePos = {X, Y};
}

TvxPoint TdxCustomObjectLayer::LocalToScreen(const TvxPoint& P) {
  IdxHost* s = Scene();
  if (!s) return P;
  // The layer's top-left corner in the scene control: meaningful for a layer aligned with the screen, whose
  // position and size are the control's pixels.
  const TdxVector at = GetAbsolutePosition();
  const float left = RoundHalfEven(at.X - Width() / 2), top = RoundHalfEven(at.Y - Height() / 2);
  return s->LocalToScreen({RoundHalfEven(P.X) + left, RoundHalfEven(P.Y) + top});
}

void TdxCustomObjectLayer::BeginNativeDrag(TvxVisualObject* AObject) {
  if (IdxHost* s = Scene()) s->BeginNativeDrag(AObject);
}

// Keys and focus

void TdxCustomObjectLayer::KeyDown(uint16_t& Key, char16_t& KeyChar, TShiftState Shift) {
  if (FFocused) FFocused->KeyDown(Key, KeyChar, Shift);
}

void TdxCustomObjectLayer::KeyUp(uint16_t& Key, char16_t& KeyChar, TShiftState Shift) {
  if (FFocused) FFocused->KeyUp(Key, KeyChar, Shift);
}

void TdxCustomObjectLayer::EnterFocus() {
  const TWeak<TdxCustomObjectLayer> self(this);
  inherited::EnterFocus();
  // A control that took the focus itself (and brought the layer the scene's with it) keeps it.
  if (!self || FFocused) return;
  TvxVisualObject* root = GetRoot() ? GetRoot()->GetVisual() : nullptr;
  if (!root) return;
  std::vector<TvxVisualObject*> list;
  root->GetTabOrderList(list, true);
  for (TvxVisualObject* v : list)
    if (v->IsVisibleWithParents() && v->CanFocused() && v->GetAbsoluteEnabled()) {
      v->SetFocus();
      return;
    }
}

void TdxCustomObjectLayer::KillFocus() {
  const TWeak<TdxCustomObjectLayer> self(this);
  inherited::KillFocus();
  if (self) SetFocused(nullptr);
}

void TdxCustomObjectLayer::FocusEntered(TvxVisualObject*) { SetFocus(); }

void TdxCustomObjectLayer::GetTabOrderList(std::vector<TPersistent*>& AList) {
  if (!Visible()) return;
  if (TvxVisualObject* root = GetRoot() ? GetRoot()->GetVisual() : nullptr) {
    std::vector<TvxVisualObject*> list;
    root->GetTabOrderList(list, true);
    AList.insert(AList.end(), list.begin(), list.end());
  }
  for (int i = 0; i < GetChildrenCount(); ++i)
    if (TdxVisualObject* v = GetChild(i)->AsVisual(); v && v->Visible()) v->GetTabOrderList(AList);
}

// Hints

bool TdxCustomObjectLayer::HintShow(TdxHintInfo& Info) {
  const bool inheritedAnswer = inherited::HintShow(Info);
  TvxPoint p;
  if (!ControlToBuffer(Point3D(Info.CursorPos.X, Info.CursorPos.Y, 0), p)) return inheritedAnswer;
  TvxVisualObject* o = ObjectByPoint(p.X, p.Y);
  if (!o || !o->ShowHint()) return inheritedAnswer;
  Info.HintStr = o->Hint();
  // Aligned with the screen, the object's own pixels are where the hint stays up; in perspective the scene's
  // square around the pointer stands.
  if (Projection() == dxProjectionScreen) {
    const TvxRect r = o->GetAbsoluteRect();
    const TdxVector a = LocalToAbsolute(BufferToLocal({r.Left, r.Top}));
    const TdxVector b = LocalToAbsolute(BufferToLocal({r.Right, r.Bottom}));
    Info.CursorRect = MakeRect(
        float(SaturatingTrunc<int32_t>(std::min(a.X, b.X))), float(SaturatingTrunc<int32_t>(std::min(a.Y, b.Y))),
        float(SaturatingTrunc<int32_t>(std::max(a.X, b.X))), float(SaturatingTrunc<int32_t>(std::max(a.Y, b.Y))));
  }
  return true;
}

// Drags of files

void TdxCustomObjectLayer::DragOver(const TdxDragObject& Data, const TdxPoint& Point, bool& Accept) {
  const TWeak<TdxCustomObjectLayer> self(this);
  inherited::DragOver(Data, Point, Accept);
  // The layer's own handler took it: its controls see nothing of the drag.
  if (!self || Accept) return;
  TvxPoint p;
  if (!ControlToBuffer(LocalToAbsolutePoint(Point), p)) return;
  TvxVisualObject* root = GetRoot() ? GetRoot()->GetVisual() : nullptr;
  const TvxDragObject payload = Data;
  TvxVisualObject* target = root ? root->FindDragTarget(p, payload) : nullptr;
  if (!self) return;
  SwitchDragTarget(target, payload, p);
  Accept = self && target && SceneDragTarget() == target;
}

void TdxCustomObjectLayer::DragDrop(const TdxDragObject& Data, const TdxPoint& Point) {
  const TWeak<TdxCustomObjectLayer> self(this);
  inherited::DragDrop(Data, Point);
  if (!self) return;
  // The target of the last move over this layer takes it; nothing is searched again.
  TvxVisualObject* target = SceneDragTarget();
  if (!target || target->Scene() != this) return;
  SetSceneDragTarget(nullptr);
  TvxPoint p;
  if (!ControlToBuffer(LocalToAbsolutePoint(Point), p)) {
    target->DragLeave();
    return;
  }
  const TWeak<TvxVisualObject> alive(target);
  target->DragLeave();
  if (alive) target->DragDrop(Data, p);
}

void TdxCustomObjectLayer::DragLeave() {
  const TWeak<TdxCustomObjectLayer> self(this);
  inherited::DragLeave();
  // Only this layer's object: the drag may have gone on to another layer's already.
  if (self && SceneDragTarget() && SceneDragTarget()->Scene() == this) LeaveDragTarget();
}
