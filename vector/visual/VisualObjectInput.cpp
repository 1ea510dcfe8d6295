// Input: hit testing, the mouse, keys, focus, hover and drag. Every handler may free the object that fired it (a
// close button frees its window), so each step that follows a handler first checks that the object still lives.
#include "foundation/NumberText.h"
#include "ui/Keys.h"
#include "visual/VisualObject.h"

namespace {

namespace keys = plat::ui::keys;

TWeak<TvxVisualObject>& DragTargetRef() {
  static TWeak<TvxVisualObject> target;
  return target;
}

}  // namespace

TvxVisualObject* SceneDragTarget() { return DragTargetRef().Get(); }

void SetSceneDragTarget(TvxVisualObject* Value) { DragTargetRef().Reset(Value); }

// Hit testing

bool TvxVisualObject::PointInObject(float X, float Y) {
  const TvxPoint p = AbsoluteToLocal({X, Y});
  return p.X > 0 && p.X < FWidth && p.Y > 0 && p.Y < FHeight;
}

TvxVisualObject* TvxVisualObject::ObjectAtPoint(float X, float Y) {
  if (!FVisible) return nullptr;
  if (IsControl() && !GetAbsoluteEnabled()) return nullptr;
  if (FClipChildren && !PointInObject(X, Y)) return nullptr;
  for (int i = GetChildrenCount() - 1; i >= 0; --i) {
    TvxVisualObject* c = GetChild(i) ? GetChild(i)->GetVisual() : nullptr;
    if (!c || !c->FVisible) continue;
    if (TvxVisualObject* hit = c->ObjectAtPoint(X, Y)) return hit;
  }
  return FHitTest && PointInObject(X, Y) ? this : nullptr;
}

TvxVisualObject* TvxVisualObject::FindDragTarget(const TvxPoint& P, const TvxDragObject& Data) {
  if (!FVisible) return nullptr;
  if (IsControl() && !GetAbsoluteEnabled()) return nullptr;
  const TWeak<TvxVisualObject> self(this);
  if (!FClipChildren || PointInObject(P.X, P.Y))
    for (int i = GetChildrenCount() - 1; i >= 0; --i) {
      TvxVisualObject* c = GetChild(i) ? GetChild(i)->GetVisual() : nullptr;
      if (!c || !c->FVisible) continue;
      TvxVisualObject* target = c->FindDragTarget(P, Data);
      if (!self) return nullptr;
      if (target) return target;
    }
  // Asked even when the point lies outside: a handler may track the drag anywhere over the host.
  bool accept = false;
  DragOver(Data, P, accept);
  if (!self) return nullptr;
  return accept && FHitTest && PointInObject(P.X, P.Y) ? this : nullptr;
}

// Mouse

void TvxVisualObject::MouseDown(TMouseButton Button, TShiftState Shift, float X, float Y) {
  const TWeak<TvxVisualObject> self(this);
  if (Scene() && FCanFocused && !FIsFocused && Scene()->GetFocused() != this) {
    SetFocus();
    if (!self) return;
  }
  OnMouseDown(this, Button, Shift, X, Y);
  if (!self) return;
  if (Button == mbRight) {
    // A right press only opens the menu: no capture, no click follows its release.
    if (Scene()) ContextMenu(Scene()->LocalToScreen(LocalToAbsolute({X, Y})));
    return;
  }
  if (FAutoCapture) SetCapture();
  if (Shift.Contains(ssDouble)) {
    FDblClickPressed = true;
    DblClick();
  } else if (Button == mbLeft) {
    FClickPressed = true;
  }
}

void TvxVisualObject::MouseMove(TShiftState Shift, float X, float Y, float Dx, float Dy) {
  OnMouseMove(this, Shift, X, Y, Dx, Dy);
}

void TvxVisualObject::MouseUp(TMouseButton Button, TShiftState Shift, float X, float Y) {
  const TWeak<TvxVisualObject> self(this);
  ReleaseCapture();
  OnMouseUp(this, Button, Shift, X, Y);
  if (!self) return;
  // Unlike the hit test, the click area counts its edges as inside.
  const bool click = FClickPressed && !FDblClickPressed && X >= 0 && X <= FWidth && Y >= 0 && Y <= FHeight;
  // Cleared before the click: its handler may free the object.
  FClickPressed = false;
  FDblClickPressed = false;
  if (click) Click();
}

void TvxVisualObject::MouseWheel(TShiftState Shift, int32_t WheelDelta, bool& Handled) {
  const TvxPoint mousePos = Scene() ? Scene()->GetMousePos() : TvxPoint{0, 0};
  OnMouseWheel(this, Shift, WheelDelta, mousePos, Handled);
}

void TvxVisualObject::InputTriggers(const char* ATrigger) {
  const TWeak<TvxVisualObject> self(this);
  StartTriggerAnimation(this, ATrigger);
  if (self) ApplyTriggerEffect(this, ATrigger);
}

void TvxVisualObject::MouseEnter() {
  const TWeak<TvxVisualObject> self(this);
  FIsMouseOver = true;
  // The triggers run first, so the look has changed when the handler runs.
  InputTriggers("IsMouseOver");
  if (self) OnMouseEnter(this);
}

void TvxVisualObject::MouseLeave() {
  const TWeak<TvxVisualObject> self(this);
  FIsMouseOver = false;
  InputTriggers("IsMouseOver");
  if (self) OnMouseLeave(this);
}

void TvxVisualObject::Click() { OnClick(this); }

void TvxVisualObject::DblClick() { OnDblClick(this); }

// Keys and the context menu

void TvxVisualObject::KeyDown(uint16_t& Key, char16_t& KeyChar, TShiftState Shift) {
  if (Key == keys::ContextMenu) {
    if (Scene()) ContextMenu(Scene()->LocalToScreen(LocalToAbsolute({FWidth / 2, FHeight / 2})));
    return;
  }
  OnKeyDown(Key, KeyChar, Shift);
}

void TvxVisualObject::KeyUp(uint16_t& Key, char16_t& KeyChar, TShiftState Shift) { OnKeyUp(Key, KeyChar, Shift); }

void TvxVisualObject::DialogKey(uint16_t& Key, TShiftState Shift) {
  ForEachChild([&](TvxObject* c) {
    TvxVisualObject* v = c->GetVisual();
    if (Key == 0 || !v || !v->FVisible || !v->FEnabled) return;
    v->DialogKey(Key, Shift);
  });
}

void TvxVisualObject::ContextMenu(const TvxPoint& P) {
  TPopupMenu* menu = PopupMenu();
  if (!menu) return;
  menu->SetPopupComponent(this);
  // Halves go to the even pixel.
  menu->Popup(SaturatingRound<int>(P.X), SaturatingRound<int>(P.Y));
}

// Capture and focus

void TvxVisualObject::SetCapture() {
  if (Scene()) Scene()->SetCaptured(this);
}

void TvxVisualObject::ReleaseCapture() {
  if (Scene() && Scene()->GetCaptured() == this) Scene()->SetCaptured(nullptr);
}

void TvxVisualObject::SetFocus() {
  if (FCanFocused && Scene()) Scene()->SetFocused(this);
}

void TvxVisualObject::ChildFocused(TvxVisualObject*) {}

void TvxVisualObject::EnterFocus() {
  if (!FCanFocused) return;
  const TWeak<TvxVisualObject> self(this);
  // Each ancestor hears of it, nearest first; one may free the tree (a list item that selects itself).
  TWeak<TvxObject> a(Parent());
  while (TvxObject* ancestor = a.Get()) {
    if (TvxVisualObject* v = ancestor->GetVisual()) v->ChildFocused(this);
    if (!self) return;
    a.Reset(a ? a->Parent() : nullptr);
  }
  FIsFocused = true;
  // The focused update rectangle is larger.
  InvalidateUpdateRect();
  Repaint();
  if (!FDisableFocusEffect) InputTriggers("IsFocused");
}

void TvxVisualObject::KillFocus() {
  if (!FCanFocused) return;
  // Painted while still focused, so the larger focused area is covered.
  InvalidateUpdateRect();
  Repaint();
  FIsFocused = false;
  InvalidateUpdateRect();
  if (!FDisableFocusEffect) InputTriggers("IsFocused");
}

// Drag

void TvxVisualObject::BeginAutoDrag() {
  if (Scene()) Scene()->BeginNativeDrag(this);
}

void TvxVisualObject::DragEnter(const TvxDragObject& Data, const TvxPoint& Point) {
  const TWeak<TvxVisualObject> self(this);
  FIsDragOver = true;
  Repaint();
  InputTriggers("IsDragOver");
  if (self) OnDragEnter(this, Data, Point);
}

void TvxVisualObject::DragOver(const TvxDragObject& Data, const TvxPoint& Point, bool& Accept) {
  OnDragOver(this, Data, Point, Accept);
}

void TvxVisualObject::DragDrop(const TvxDragObject& Data, const TvxPoint& Point) {
  const TWeak<TvxVisualObject> self(this);
  FIsDragOver = false;
  Repaint();
  InputTriggers("IsDragOver");
  if (self) OnDragDrop(this, Data, Point);
}

void TvxVisualObject::DragLeave() {
  const TWeak<TvxVisualObject> self(this);
  FIsDragOver = false;
  Repaint();
  InputTriggers("IsDragOver");
  if (self) OnDragLeave(this);
}
