// Picking by ray, and the input an object takes: mouse, keys, focus, hints and drags. Every handler may free the
// object that fired it (a button that closes its window), so each step after one first checks the object lives.
#include "canvas/Canvas.h"
#include "foundation/NumberText.h"
#include "objects/Camera.h"
#include "objects/VisualObject.h"

bool TdxVisualObject::RayCastIntersect(const TdxVector&, const TdxVector&, TdxVector& Intersection) {
  Intersection = GetAbsolutePosition();
  return true;
}

bool TdxVisualObject::OwnRayHit(float X, float Y, float& Distance) {
  TdxCanvas* canvas = GetCanvas();
  if (!canvas || !CheckHitTest()) return false;
  TdxVector origin, direction;
  canvas->ScreenToRay(FProjection, X, Y, origin, direction);
  // The direction has W = 0, so the object's translation leaves it alone.
  const TdxVector localOrigin = AbsoluteToLocal(origin);
  const TdxVector localDirection = Vector3DNormalize(AbsoluteToLocal(direction));
  TdxVector hit;
  if (!RayCastIntersect(localOrigin, localDirection, hit)) return false;
  if (FProjection == dxProjectionScreen) {
    Distance = Vector3DLength(Vector3DSubtract(hit, origin));
    return true;
  }
  // Seen through no camera, nothing in perspective can be picked.
  TdxCamera* camera = canvas->Camera();
  if (!camera) return false;
  Distance = Vector3DLength(Vector3DSubtract(hit, camera->GetAbsolutePosition()));
  return true;
}

TdxVisualObject* TdxVisualObject::FindObjectByRay(TdxProjection AProjection, float X, float Y, float& Distance) {
  if (!FVisible) return nullptr;
  TdxVisualObject* result = nullptr;
  // Last drawn first; each later answer is nearer, since Distance has been lowered.
  for (int i = GetChildrenCount() - 1; i >= 0; --i) {
    TdxVisualObject* c = GetChild(i) ? GetChild(i)->AsVisual() : nullptr;
    if (!c || !c->FVisible) continue;
    if (TdxVisualObject* hit = c->FindObjectByRay(AProjection, X, Y, Distance)) result = hit;
  }
  if (result) return result;
  if (FProjection != AProjection) return nullptr;
  float distance = 0;
  // Only a strictly nearer hit counts: of two at the same distance the one found first (the later child) wins.
  if (!OwnRayHit(X, Y, distance) || !(Distance > distance)) return nullptr;
  Distance = distance;
  return this;
}

namespace {

TWeak<TdxVisualObject>& DragTargetRef() {
  static TWeak<TdxVisualObject> target;
  return target;
}

}  // namespace

TdxVisualObject* SceneDragTarget3D() { return DragTargetRef().Get(); }

void SetSceneDragTarget3D(TdxVisualObject* Value) { DragTargetRef().Reset(Value); }

TdxVisualObject* TdxVisualObject::FindDragTargetByRay(const TdxPoint& P, TdxProjection AProjection,
                                                      const TdxDragObject& Data, float& Distance) {
  if (!FVisible) return nullptr;
  const TWeak<TdxVisualObject> self(this);
  TdxVisualObject* result = nullptr;
  for (int i = GetChildrenCount() - 1; i >= 0; --i) {
    TdxVisualObject* c = GetChild(i) ? GetChild(i)->AsVisual() : nullptr;
    if (!c || !c->FVisible) continue;
    const TWeak<TdxVisualObject> found(c->FindDragTargetByRay(P, AProjection, Data, Distance));
    // A DragOver handler may have freed objects of this subtree, this one included.
    if (!self) return nullptr;
    if (found) result = found.Get();
  }
  if (result) return result;
  if (FProjection != AProjection) return nullptr;
  float distance = 0;
  if (!OwnRayHit(P.X, P.Y, distance) || !(Distance > distance)) return nullptr;
  Distance = distance;
  bool accept = false;
  DragOver(Data, AbsoluteToLocalPoint(P), accept);
  return self && accept ? this : nullptr;
}

// Mouse

void TdxVisualObject::MouseDown(TMouseButton Button, TShiftState Shift, float X, float Y, const TdxVector& RayPos,
                                const TdxVector& RayDir) {
  if (FDragMode == dxDragAutomatic && Scene()) {
    Scene()->BeginNativeDrag(this);
    return;
  }
  const TWeak<TdxVisualObject> self(this);
  if (Scene() && FCanFocused && !FIsFocused && Scene()->GetFocused() != this) {
    SetFocus();
    if (!self) return;
  }
  OnMouseDown(this, Button, Shift, X, Y, RayPos, RayDir);
  if (!self) return;
  if (Button == mbRight) {
    // A right press only opens the menu: no capture, and its release makes no click.
    if (!Scene()) return;
    const TdxPoint p = LocalToAbsolutePoint(Point3D(X, Y, 0));
    ContextMenu(Scene()->LocalToScreen(
        {static_cast<float>(SaturatingTrunc<int32_t>(p.X)), static_cast<float>(SaturatingTrunc<int32_t>(p.Y))}));
    return;
  }
  if (FAutoCapture) SetCapture();
  if (Shift.Contains(ssDouble)) {
    // Marked first: the handler may free the object.
    FDoubleClicked = true;
    DblClick();
  } else if (Button == mbLeft) {
    FPressed = true;
  }
}

void TdxVisualObject::MouseMove(TShiftState Shift, float X, float Y, float /*Dx*/, float /*Dy*/,
                                const TdxVector& RayPos, const TdxVector& RayDir) {
  OnMouseMove(this, Shift, X, Y, RayPos, RayDir);
}

void TdxVisualObject::MouseUp(TMouseButton Button, TShiftState Shift, float X, float Y, const TdxVector& RayPos,
                              const TdxVector& RayDir) {
  const TWeak<TdxVisualObject> self(this);
  if (FAutoCapture) ReleaseCapture();
  // A click is a left press and its release over the object; the release ending a double click makes none. The
  // marks are cleared before the handlers, which may free the object.
  const bool click = FPressed && !FDoubleClicked && FIsMouseOver;
  FPressed = false;
  FDoubleClicked = false;
  if (click) {
    Click();
    if (!self) return;
  }
  OnMouseUp(this, Button, Shift, X, Y, RayPos, RayDir);
}

void TdxVisualObject::MouseWheel(TShiftState Shift, int32_t WheelDelta, bool& Handled) {
  const TdxPoint mousePos = Scene() ? Scene()->GetMousePos() : Point3D(0, 0, 0);
  OnMouseWheel(this, Shift, WheelDelta, mousePos, Handled);
}

void TdxVisualObject::StateChanged(const char* ATrigger) {
  const TWeak<TdxVisualObject> self(this);
  StartTriggerAnimation(this, ATrigger);
  if (self) Repaint();
}

void TdxVisualObject::MouseEnter() {
  FIsMouseOver = true;
  StateChanged("IsMouseOver");
}

void TdxVisualObject::MouseLeave() {
  FIsMouseOver = false;
  StateChanged("IsMouseOver");
}

void TdxVisualObject::Click() { OnClick(this); }

void TdxVisualObject::DblClick() { OnDblClick(this); }

void TdxVisualObject::ContextMenu(const TvxPoint& P) {
  TPopupMenu* menu = PopupMenu();
  if (!menu) return;
  menu->SetPopupComponent(this);
  menu->Popup(SaturatingRound<int>(P.X), SaturatingRound<int>(P.Y));
}

void TdxVisualObject::SetCapture() {
  if (IdxHost* s = Scene()) s->SetCaptured(this);
}

void TdxVisualObject::ReleaseCapture() {
  // Another object's capture is not this object's to end.
  if (IdxHost* s = Scene(); s && s->GetCaptured() == this) s->SetCaptured(nullptr);
}

// Keys and focus

void TdxVisualObject::KeyDown(uint16_t& Key, char16_t& KeyChar, TShiftState Shift) { OnKeyDown(Key, KeyChar, Shift); }

void TdxVisualObject::KeyUp(uint16_t& Key, char16_t& KeyChar, TShiftState Shift) { OnKeyUp(Key, KeyChar, Shift); }

void TdxVisualObject::SetFocus() {
  IdxHost* s = Scene();
  if (FCanFocused && !FIsFocused && s && s->GetFocused() != this) s->SetFocused(this);
}

void TdxVisualObject::EnterFocus() {
  FIsFocused = true;
  StateChanged("IsFocused");
}

void TdxVisualObject::KillFocus() {
  FIsFocused = false;
  StateChanged("IsFocused");
}

void TdxVisualObject::GetTabOrderList(std::vector<TPersistent*>& AList) {
  if (!FVisible) return;
  AList.push_back(this);
  for (int i = 0; i < GetChildrenCount(); ++i)
    if (TdxVisualObject* v = GetChild(i)->AsVisual(); v && v->FVisible) v->GetTabOrderList(AList);
}

bool TdxVisualObject::HintShow(TdxHintInfo&) { return false; }

// Drag

void TdxVisualObject::DragEnter(const TdxDragObject& Data, const TdxPoint& Point) {
  const TWeak<TdxVisualObject> self(this);
  FIsDragOver = true;
  StateChanged("IsDragOver");
  if (self) OnDragEnter(this, Data, Point);
}

void TdxVisualObject::DragOver(const TdxDragObject& Data, const TdxPoint& Point, bool& Accept) {
  OnDragOver(this, Data, Point, Accept);
}

void TdxVisualObject::DragDrop(const TdxDragObject& Data, const TdxPoint& Point) {
  const TWeak<TdxVisualObject> self(this);
  FIsDragOver = false;
  StateChanged("IsDragOver");
  if (self) OnDragDrop(this, Data, Point);
}

void TdxVisualObject::DragLeave() {
  const TWeak<TdxVisualObject> self(this);
  FIsDragOver = false;
  StateChanged("IsDragOver");
  if (self) OnDragLeave(this);
}
