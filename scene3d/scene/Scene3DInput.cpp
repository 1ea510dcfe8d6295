// Input: picking the object under a pixel, and the window's pointer, wheel, key, hint and drag events handed to the
// objects. Every handler may free objects or the scene itself, so each step after one checks what it still uses.
#include <algorithm>

#include "foundation/NumberText.h"
#include "scene/Form.h"
#include "scene/Scene3D.h"
#include "scene/Scene3D_p.h"
#include "ui/Keys.h"
#include "ui/Window.h"

namespace {

TShiftState ShiftOf(uint32_t S) {
  TShiftState r;
  if (S & plat::ui::ShiftKey) r.Include(ssShift);
  if (S & plat::ui::AltKey) r.Include(ssAlt);
  if (S & plat::ui::CtrlKey) r.Include(ssCtrl);
  if (S & plat::ui::LeftButton) r.Include(ssLeft);
  if (S & plat::ui::RightButton) r.Include(ssRight);
  if (S & plat::ui::MiddleButton) r.Include(ssMiddle);
  if (S & plat::ui::DoubleClick) r.Include(ssDouble);
  if (S & plat::ui::MetaKey) r.Include(ssMeta);
  return r;
}

TMouseButton ButtonOf(plat::ui::MouseButton B) {
  switch (B) {
    case plat::ui::MouseButton::Right: return mbRight;
    case plat::ui::MouseButton::Middle: return mbMiddle;
    default: return mbLeft;
  }
}

// Keys that the Command key turns into the control characters of copy, paste, cut and undo.
bool IsCommandShortcut(uint16_t Key) { return Key == 'C' || Key == 'V' || Key == 'X' || Key == 'Z'; }

TdxDragObject FilesPayload(const std::vector<std::u16string>& Files) {
  TdxDragObject d;
  d.Files = Files;
  if (!Files.empty()) d.Data = TVariant(Files[0]);
  return d;
}

}  // namespace

TdxVisualObject* Tdx3DScene::ObjectByPoint(float X, float Y) {
  TdxVisualObject* root = SceneRoot();
  bool rootEligible = false;
  for (int i = GetObjectCount() - 1; i >= 0; --i) {
    TdxVisualObject* o = FObjects[static_cast<size_t>(i)]->AsVisual();
    if (!o) return nullptr;
    if (o->Tag() == SceneInternalTag || !o->Visible()) continue;
    if (o == root) rootEligible = true;
    // Each top-level object with fresh distances: the screen-aligned objects first, then those in perspective.
    float distance = PickStartDistance;
    if (TdxVisualObject* hit = o->FindObjectByRay(dxProjectionScreen, X, Y, distance)) return hit;
    distance = PickStartDistance;
    TdxVisualObject* hit = o->FindObjectByRay(dxProjectionCamera, X, Y, distance);
    if (hit && hit != root) return hit;
  }
  // Empty space goes to the root, unless it is where the window is dragged from.
  if (rootEligible && root->CheckHitTest() && !FAllowDrag) return root;
  return nullptr;
}

void Tdx3DScene::HandOver(TdxVisualObject* AObject, float X, float Y, float& LocalX, float& LocalY,
                          TdxVector& RayPos, TdxVector& RayDir) {
  const TdxPoint p = AObject->AbsoluteToLocalPoint(Point3D(X, Y, 0));
  LocalX = p.X;
  LocalY = p.Y;
  RayPos = Vector3D(0, 0, 0, 1);
  RayDir = Vector3D(0, 0, 1, 0);
  if (FCanvas) FCanvas->ScreenToRay(AObject->Projection(), X, Y, RayPos, RayDir);
  // The direction has W = 0: the object's translation leaves it alone. It is not normalised here, and stays a
  // direction (the transform answers W = 1), so that a handler taking it back to the world gets the same ray.
  RayPos = AObject->AbsoluteToLocal(RayPos);
  RayDir = AObject->AbsoluteToLocal(RayDir);
  RayDir.W = 0;
}

// Capture and focus

void Tdx3DScene::SetCaptured(TdxVisualObject* AObject) {
  FCaptured.Reset(AObject);
  if (FView) FView->Control.SetCapture(AObject != nullptr);
}

void Tdx3DScene::CaptureLost() {
  FCaptured.Reset();
  FMoving = false;
  FResizing = false;
  // The press and any drag it began end here; nothing is dropped.
  if (TdxVisualObject* pressed = FPressed.Get()) pressed->CancelPress();
  FPressed.Reset();
  if (FDragObject) {
    NativeDragEnd();
    DragFilesLeave();
  }
}

void Tdx3DScene::SetFocused(TdxVisualObject* AObject) {
  if (AObject == FFocused.Get()) return;
  const TWeak<TdxVisualObject> next(AObject);
  if (TdxVisualObject* old = FFocused.Get()) {
    const TWeak<Tdx3DScene> self(this);
    FFocused.Reset();
    old->KillFocus();
    // The handler may have freed the scene, or the object that was to get the focus.
    if (!self || (AObject && !next)) return;
  }
  FFocused.Reset(next.Get());
  if (TdxVisualObject* n = next.Get()) n->EnterFocus();
}

void Tdx3DScene::SetActiveControl(TdxVisualObject* Value) {
  FActiveControl.Reset(Value);
  if (Value && !IsLoading()) Value->SetFocus();
}

TvxPoint Tdx3DScene::LocalToScreen(const TvxPoint& P) {
  if (!FView) return P;
  const plat::draw::Point s = FView->Control.ToScreen(SaturatingTrunc<int32_t>(P.X), SaturatingTrunc<int32_t>(P.Y));
  return {static_cast<float>(s.X), static_cast<float>(s.Y)};
}

void Tdx3DScene::BeginWindowResize() {
  FResizing = true;
  if (FParentForm) {
    FResizeWidth = FParentForm->Width();
    FResizeHeight = FParentForm->Height();
  }
}

// The pointer

void Tdx3DScene::MouseDown(TMouseButton Button, TShiftState Shift, float X, float Y) {
  const TWeak<Tdx3DScene> self(this);
  OnMouseDown(this, Button, Shift, SaturatingTrunc<int32_t>(X), SaturatingTrunc<int32_t>(Y));
  if (!self || !FCanvas) return;
  if (FView) FView->Control.TakeFocus();
  FPointerPos = FMousePos = FLastMousePos = Point3D(X, Y, 0);
  // A press goes to the object under the pointer whoever holds the capture.
  TdxVisualObject* target = ObjectByPoint(X, Y);
  FPressed.Reset(target);
  if (target) {
    float lx = 0, ly = 0;
    TdxVector rayPos, rayDir;
    HandOver(target, X, Y, lx, ly, rayPos, rayDir);
    target->MouseDown(Button, Shift, lx, ly, rayPos, rayDir);
  } else if (FAllowDrag && Button == mbLeft) {
    BeginWindowMove();
  }
}

void Tdx3DScene::MouseMove(TShiftState Shift, float X, float Y) {
  const TWeak<Tdx3DScene> self(this);
  OnMouseMove(this, Shift, SaturatingTrunc<int32_t>(X), SaturatingTrunc<int32_t>(Y));
  if (!self || !FCanvas) return;
  if (FMoving) {
    // The control fills the window: its pixels are the window's client pixels.
    if (FParentForm)
      FParentForm->SetBounds(FParentForm->Left() + SaturatingTrunc<int32_t>(X - FLastMousePos.X),
                             FParentForm->Top() + SaturatingTrunc<int32_t>(Y - FLastMousePos.Y),
                             FParentForm->Width(), FParentForm->Height());
    return;
  }
  if (FResizing) {
    FResizeWidth += SaturatingTrunc<int32_t>(X - FPointerPos.X);
    FResizeHeight += SaturatingTrunc<int32_t>(Y - FPointerPos.Y);
    // Dragged past the corner, the window stops at its smallest size instead of running away from the pointer.
    if (FParentForm) {
      FResizeWidth = std::max(FResizeWidth, FParentForm->Window().MinWidth());
      FResizeHeight = std::max(FResizeHeight, FParentForm->Window().MinHeight());
      FParentForm->SetBounds(FParentForm->Left(), FParentForm->Top(), FResizeWidth, FResizeHeight);
    }
    FPointerPos = Point3D(X, Y, 0);
    return;
  }
  FMousePos = FPointerPos = Point3D(X, Y, 0);
  float lx = 0, ly = 0;
  TdxVector rayPos, rayDir;
  if (TdxVisualObject* captured = FCaptured.Get()) {
    HandOver(captured, X, Y, lx, ly, rayPos, rayDir);
    captured->MouseMove(Shift, lx, ly, 0, 0, rayPos, rayDir);
    return;
  }
  TdxVisualObject* target = ObjectByPoint(X, Y);
  TCursor cursor = FSavedCursor;
  if (target) {
    cursor = target->Cursor();
    const TWeak<TdxVisualObject> alive(target);
    if (target != FHovered.Get()) {
      TdxVisualObject* old = FHovered.Get();
      FHovered.Reset(target);
      // Leave before enter; either may free objects.
      if (old) old->MouseLeave();
      if (!self) return;
      if (alive && FHovered.Get() == target) target->MouseEnter();
      if (!self) return;
    }
    if (alive && FHovered.Get() == target) {
      HandOver(target, X, Y, lx, ly, rayPos, rayDir);
      target->MouseMove(Shift, lx, ly, 0, 0, rayPos, rayDir);
    }
  } else if (TdxVisualObject* old = FHovered.Get()) {
    FHovered.Reset();
    old->MouseLeave();
  }
  if (!self) return;
  FLastMousePos = FMousePos;
  if (FView) FView->Control.SetCursor(cursor);
}

void Tdx3DScene::MouseUp(TMouseButton Button, TShiftState Shift, float X, float Y) {
  const TWeak<Tdx3DScene> self(this);
  OnMouseUp(this, Button, Shift, SaturatingTrunc<int32_t>(X), SaturatingTrunc<int32_t>(Y));
  if (!self || !FCanvas) return;
  FMoving = false;
  FResizing = false;
  TdxVisualObject* target = FCaptured.Get();
  if (!target) target = ObjectByPoint(FPointerPos.X, FPointerPos.Y);
  // Released away from what it pressed, the button makes no click there, now or at a later release.
  if (TdxVisualObject* pressed = FPressed.Get(); pressed && pressed != target) pressed->CancelPress();
  FPressed.Reset();
  if (!target) return;
  float lx = 0, ly = 0;
  TdxVector rayPos, rayDir;
  HandOver(target, FPointerPos.X, FPointerPos.Y, lx, ly, rayPos, rayDir);
  target->MouseUp(Button, Shift, lx, ly, rayPos, rayDir);
}

bool Tdx3DScene::MouseWheel(TShiftState Shift, int32_t WheelDelta) {
  bool handled = false;
  const TWeak<Tdx3DScene> self(this);
  OnMouseWheel(this, Shift, WheelDelta, TvxPoint{FMousePos.X, FMousePos.Y}, handled);
  if (!self) return handled;
  // The objects are offered the wheel even when the control's own handler took it.
  if (TdxVisualObject* captured = FCaptured.Get()) {
    captured->MouseWheel(Shift, WheelDelta, handled);
    return handled;
  }
  TWeak<TdxVisualObject> o(ObjectByPoint(FMousePos.X, FMousePos.Y));
  while (TdxVisualObject* v = o.Get()) {
    v->MouseWheel(Shift, WheelDelta, handled);
    if (handled || !o) break;
    TdxObject* parent = v->Parent();
    o.Reset(parent ? parent->AsVisual() : nullptr);
  }
  return handled;
}

// Keys

void Tdx3DScene::KeyDownChar(uint16_t& Key, char16_t& KeyChar, TShiftState Shift) {
  if (TdxVisualObject* f = FFocused.Get()) f->KeyDown(Key, KeyChar, Shift);
}

void Tdx3DScene::KeyUpChar(uint16_t& Key, char16_t& KeyChar, TShiftState Shift) {
  if (TdxVisualObject* f = FFocused.Get()) f->KeyUp(Key, KeyChar, Shift);
}

void Tdx3DScene::KeyDown(uint16_t& Key, TShiftState Shift) {
  FKeyShift = Shift;
  if (Shift.Contains(ssMeta) && IsCommandShortcut(Key)) {
    const TWeak<Tdx3DScene> self(this);
    uint16_t key = 0;
    char16_t c = static_cast<char16_t>(Key - 'A' + 'a');
    KeyDownChar(key, c, TShiftState{ssCtrl});
    if (!self) return;
    key = 0;
    c = static_cast<char16_t>(Key - 'A' + 'a');
    KeyUpChar(key, c, TShiftState{ssCtrl});
    return;
  }
  if (Key == plat::ui::keys::Tab && SceneRoot()) {
    Key = 0;
    NavigateTab(Shift.Contains(ssShift));
    return;
  }
  char16_t c = 0;
  KeyDownChar(Key, c, Shift);
}

void Tdx3DScene::KeyUp(uint16_t& Key, TShiftState Shift) {
  FKeyShift = {};
  char16_t c = 0;
  KeyUpChar(Key, c, Shift);
}

void Tdx3DScene::UTF8KeyPress(std::string& UTF8Key) {
  const std::u16string units = Utf8ToUtf16(UTF8Key);
  // A character without a UTF-16 unit has nothing to hand on.
  if (units.empty()) return;
  char16_t c = units[0];
  switch (c) {
    case 3: c = u'c'; break;
    case 22: c = u'v'; break;
    case 24: c = u'x'; break;
    case 26: c = u'z'; break;
    default: UTF8Key.clear(); break;
  }
  const TWeak<Tdx3DScene> self(this);
  const char16_t typed = c;
  uint16_t key = 0;
  KeyDownChar(key, c, FKeyShift);
  if (!self) return;
  key = 0;
  c = typed;
  KeyUpChar(key, c, FKeyShift);
}

void Tdx3DScene::NavigateTab(bool Backwards) {
  TdxVisualObject* root = SceneRoot();
  if (!root) return;
  std::vector<TPersistent*> entries;
  root->GetTabOrderList(entries);
  // Focusing runs handlers that may free entries.
  std::vector<TWeak<TPersistent>> list(entries.begin(), entries.end());
  const int n = static_cast<int>(list.size());
  TdxVisualObject* focused = FFocused.Get();
  TPersistent* entry = focused ? focused->FocusedTabEntry() : nullptr;
  int p = -1;
  for (int i = 0; i < n && entry; ++i)
    if (list[static_cast<size_t>(i)].Get() == entry) p = i;
  const TWeak<Tdx3DScene> self(this);
  // The first entry that can take the focus ends the search, also when it has it already.
  const auto take = [&](int i) {
    TPersistent* c = list[static_cast<size_t>(i)].Get();
    if (auto* o = dynamic_cast<TdxObject*>(c)) {
      TdxVisualObject* v = o->AsVisual();
      if (!v || !v->Visible() || !v->CanFocused() || (Backwards && v == FFocused.Get())) return false;
      v->SetFocus();
      return true;
    }
    auto* vo = dynamic_cast<TvxObject*>(c);
    TvxVisualObject* v = vo ? vo->GetVisual() : nullptr;
    if (!v || !v->IsVisibleWithParents() || !v->CanFocused() || !v->GetAbsoluteEnabled()) return false;
    // The layer that hosts it takes the scene's focus, then the control the layer's.
    const TWeak<TvxVisualObject> alive(v);
    if (IvxScene* host = v->Scene())
      if (auto* layer = dynamic_cast<TdxVisualObject*>(host->GetComponent())) layer->SetFocus();
    if (alive) v->SetFocus();
    return true;
  };
  bool found = false;
  // Any list with an entry navigates, two entries as well as more.
  if (!Backwards) {
    const int s = focused ? p + 1 : 0;
    for (int i = s; i < n && !found && self; ++i) found = take(i);
    for (int i = 0; i < s && !found && self; ++i) found = take(i);
  } else {
    const int s = focused ? p : 0;
    for (int i = s - 1; i >= 0 && !found && self; --i) found = take(i);
    for (int i = n - 1; i >= std::max(s, 0) && !found && self; --i) found = take(i);
  }
}

// Hints

bool Tdx3DScene::HintShow(float X, float Y, std::u16string& Text, TvxRect& Area) {
  Text.clear();
  if (!FShowHint) return false;
  TdxVisualObject* target = ObjectByPoint(X, Y);
  if (!target || !target->ShowHint()) return false;
  TdxHintInfo info;
  info.CursorPos = {X, Y};
  // Asked again once the pointer leaves the 20 x 20 square around it.
  info.CursorRect = TvxRect{X - 10, Y - 10, X + 10, Y + 10};
  if (!target->HintShow(info)) info.HintStr = target->Hint();
  Text = info.HintStr;
  Area = info.CursorRect;
  return !Text.empty();
}

// Drags

TdxVisualObject* Tdx3DScene::DragTargetAt(const TdxPoint& P, const TdxDragObject& Data) {
  TdxVisualObject* root = SceneRoot();
  if (!root) return nullptr;
  const TWeak<TdxVisualObject> alive(root);
  float distance = PickStartDistance;
  // The distance carries over: an object in front that refuses hides those in perspective behind it too.
  if (TdxVisualObject* t = root->FindDragTargetByRay(P, dxProjectionScreen, Data, distance)) return t;
  return alive ? root->FindDragTargetByRay(P, dxProjectionCamera, Data, distance) : nullptr;
}

void Tdx3DScene::SetDragTarget(TdxVisualObject* Target, const TdxDragObject& Data, const TdxPoint& P) {
  if (Target == SceneDragTarget3D()) return;
  const TWeak<TdxVisualObject> next(Target);
  // Leave before enter; the leave may free the next target.
  if (TdxVisualObject* old = SceneDragTarget3D()) old->DragLeave();
  SetSceneDragTarget3D(next.Get());
  if (TdxVisualObject* t = next.Get()) t->DragEnter(Data, t->AbsoluteToLocalPoint(P));
}

void Tdx3DScene::DragFilesEnter() { SetSceneDragTarget3D(nullptr); }

bool Tdx3DScene::DragFilesWithin(const std::vector<std::u16string>& Files, float X, float Y) {
  if (!SceneRoot()) return false;
  const TdxDragObject d = FilesPayload(Files);
  const TdxPoint p = Point3D(X, Y, 0);
  SetDragTarget(DragTargetAt(p, d), d, p);
  // The source shows, and tells its user, that nothing here takes the files.
  return SceneDragTarget3D() != nullptr;
}

void Tdx3DScene::DragFilesLeave() {
  TdxVisualObject* old = SceneDragTarget3D();
  SetSceneDragTarget3D(nullptr);
  if (old) old->DragLeave();
}

bool Tdx3DScene::DragFilesDrop(const std::vector<std::u16string>& Files, float X, float Y) {
  if (!SceneRoot()) return false;
  // The target of the last move takes it; nothing is searched again.
  TdxVisualObject* target = SceneDragTarget3D();
  SetSceneDragTarget3D(nullptr);
  // Without a target the drop is refused: a source told it was taken would think the files added.
  if (!target) return false;
  target->DragDrop(FilesPayload(Files), target->AbsoluteToLocalPoint(Point3D(X, Y, 0)));
  return true;
}

void Tdx3DScene::BeginNativeDrag(TPersistent* AObject) {
  SetCaptured(nullptr);
  FDragObject.Reset(AObject);
  FDragAccepted = false;
}

bool Tdx3DScene::SceneDragOver(float X, float Y) {
  if (!SceneRoot()) return false;
  TdxDragObject d;
  d.Source = FDragObject.Get();
  const TdxPoint p = Point3D(X, Y, 0);
  const TWeak<Tdx3DScene> self(this);
  TdxVisualObject* target = DragTargetAt(p, d);
  // An object is never dropped on itself.
  if (!self || (target && target == FDragObject.Get())) return false;
  const TWeak<TdxVisualObject> alive(target);
  // The answer is that of the object the drag was over before this move.
  bool accept = false;
  if (TdxVisualObject* current = SceneDragTarget3D()) current->DragOver(d, current->AbsoluteToLocalPoint(p), accept);
  if (!self) return false;
  SetDragTarget(alive.Get(), d, p);
  return self && SceneDragTarget3D() ? accept : false;
}

void Tdx3DScene::SceneDragDrop(float X, float Y) {
  TdxDragObject d;
  d.Source = FDragObject.Get();
  TdxVisualObject* target = SceneDragTarget3D();
  SetSceneDragTarget3D(nullptr);
  NativeDragEnd();
  if (target) target->DragDrop(d, target->AbsoluteToLocalPoint(Point3D(X, Y, 0)));
}

void Tdx3DScene::NativeDragEnd() {
  FDragObject.Reset();
  FDragAccepted = false;
}

// The view

void Tdx3DSceneView::MouseDown(const plat::ui::MouseEvent& E) {
  Scene.MouseDown(ButtonOf(E.Button), ShiftOf(E.ShiftState), float(E.X), float(E.Y));
}

void Tdx3DSceneView::MouseMove(const plat::ui::MouseEvent& E) {
  // A drag of an object follows the pointer until the release.
  if (Scene.NativeDragObject()) {
    Scene.FDragAccepted = Scene.SceneDragOver(float(E.X), float(E.Y));
    return;
  }
  Scene.MouseMove(ShiftOf(E.ShiftState), float(E.X), float(E.Y));
}

void Tdx3DSceneView::MouseUp(const plat::ui::MouseEvent& E) {
  const TWeak<Tdx3DScene> scene(&Scene);
  if (Scene.NativeDragObject()) {
    if (Scene.FDragAccepted) {
      Scene.SceneDragDrop(float(E.X), float(E.Y));
    } else {
      Scene.NativeDragEnd();
      Scene.DragFilesLeave();
    }
    if (!scene) return;
  }
  Scene.MouseUp(ButtonOf(E.Button), ShiftOf(E.ShiftState), float(E.X), float(E.Y));
}

void Tdx3DSceneView::MouseWheel(const plat::ui::WheelEvent& E) { Scene.MouseWheel(ShiftOf(E.ShiftState), E.Delta); }

void Tdx3DSceneView::KeyDown(plat::ui::KeyEvent& E) {
  const TShiftState shift = ShiftOf(E.ShiftState);
  const TWeak<Tdx3DScene> scene(&Scene);
  Scene.KeyDown(E.Key, shift);
  // With the Command key held a key types nothing: its shortcut has been handled.
  if (scene && shift.Contains(ssMeta)) E.Key = 0;
}

void Tdx3DSceneView::KeyUp(plat::ui::KeyEvent& E) { Scene.KeyUp(E.Key, ShiftOf(E.ShiftState)); }

void Tdx3DSceneView::KeyChar(const std::string& Utf8) {
  std::string key = Utf8;
  Scene.UTF8KeyPress(key);
}

bool Tdx3DSceneView::QueryHint(double X, double Y, std::string& Text, plat::draw::Rect& Area) {
  std::u16string hint;
  TvxRect r{};
  if (!Scene.HintShow(float(X), float(Y), hint, r)) return false;
  Text = Utf16ToUtf8(hint);
  Area = {r.Left, r.Top, r.Right, r.Bottom};
  return true;
}

void Tdx3DSceneView::DragEnter() { Scene.DragFilesEnter(); }

bool Tdx3DSceneView::DragMotion(const plat::ui::DropFiles& Files, double X, double Y) {
  return Scene.DragFilesWithin(FileNamesToUtf16(Files.Files), float(X), float(Y));
}

void Tdx3DSceneView::DragLeave() { Scene.DragFilesLeave(); }

bool Tdx3DSceneView::DragDrop(const plat::ui::DropFiles& Files, double X, double Y) {
  return Scene.DragFilesDrop(FileNamesToUtf16(Files.Files), float(X), float(Y));
}

void Tdx3DSceneView::CaptureLost(const plat::ui::MouseEvent&) { Scene.CaptureLost(); }
