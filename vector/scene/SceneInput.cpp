/*
 * Turns the window's mouse, wheel, key and drag events into calls on the scene and its objects.
 * TvxSceneView translates the platform's event and passes it to TvxCustomScene, which runs its own
 * On handler first, then deals with moving or resizing the window, and leaves the rest to the
 * routing shared by all hosts. Drags of files and drags of a vector object share one drag target;
 * while FDragObject is set, the view sends moves and the release to the drag handlers. Handlers
 * may free the scene, so a weak reference to it is tested before its fields are used again.
 */
#include <cmath>

#include "foundation/NumberText.h"
#include "scene/Form.h"
#include "scene/Scene.h"
#include "scene/Scene_p.h"
#include "ui/Keys.h"
#include "ui/Window.h"

namespace {

namespace keys = plat::ui::keys;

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

// A button that is neither right nor middle counts as left.
TMouseButton ButtonOf(plat::ui::MouseButton B) {
  switch (B) {
    case plat::ui::MouseButton::Right: return mbRight;
    case plat::ui::MouseButton::Middle: return mbMiddle;
    default: return mbLeft;
  }
}

}  // namespace

void TvxCustomScene::MouseDown(TMouseButton Button, TShiftState Shift, float X, float Y) {
  const TWeak<TvxCustomScene> self(this);
  OnMouseDown(this, Button, Shift, SaturatingTrunc<int32_t>(X), SaturatingTrunc<int32_t>(Y));
  if (!self) return;
  FView->Control.TakeFocus();
  // FMousePos serves the objects, FMoveAnchor the moving of the window and FPrevMousePos its
  // resizing; all start from the press.
  FPrevMousePos = FMousePos = FMoveAnchor = {X, Y};
  TvxVisualObject* o = ObjectByPoint(X, Y);
  if (!o) {
    // A press that hits no object takes hold of the window instead.
    BeginWindowMove();
    return;
  }
  if (IsSizeGrip(o)) {
    BeginWindowResize();
    return;
  }
  PressObject(o, Button, Shift, {X, Y});
}

void TvxCustomScene::MouseMove(TShiftState Shift, float X, float Y) {
  const TWeak<TvxCustomScene> self(this);
  OnMouseMove(this, Shift, SaturatingTrunc<int32_t>(X), SaturatingTrunc<int32_t>(Y));
  if (!self) return;
  // A press whose release never came (lost to another program or a hidden window) moves nothing any more.
  if ((FWindowMoving || FWindowResizing) && !Shift.Contains(ssLeft) && !Shift.Contains(ssRight) &&
      !Shift.Contains(ssMiddle)) {
    FWindowMoving = false;
    FWindowResizing = false;
  }
  if (FWindowMoving) {
    // X and Y are relative to the window, which follows the pointer, so the anchor stays fixed
    // during the move. With Left 100, anchor 30 and X 37 the window goes to 107, and the pointer
    // is then over 30 again.
    if (TCustomForm* form = OwnerForm())
      form->SetBounds(int(std::lround(form->Left() + X - FMoveAnchor.X)),
                      int(std::lround(form->Top() + Y - FMoveAnchor.Y)), form->Width(), form->Height());
    return;
  }
  if (FWindowResizing) {
    // The size grows by the step since the last move, as the top left corner stays in place: width
    // 300, last X 290 and X 296 give 306. FPrevMousePos must therefore advance with every step.
    FResizeWidth = int32_t(std::lround(FResizeWidth + X - FPrevMousePos.X));
    FResizeHeight = int32_t(std::lround(FResizeHeight + Y - FPrevMousePos.Y));
    // Dragged past the corner, the window stops at its minimum size instead of vanishing.
    if (TCustomForm* form = OwnerForm()) {
      FResizeWidth = std::max(FResizeWidth, form->Window().MinWidth());
      FResizeHeight = std::max(FResizeHeight, form->Window().MinHeight());
      form->SetBounds(form->Left(), form->Top(), FResizeWidth, FResizeHeight);
    }
    FView->Control.SetCursor(crSizeNWSE);
    FPrevMousePos = {X, Y};
    return;
  }
  FMousePos = FPrevMousePos = {X, Y};
  TCursor cursor = FSceneCursor;
  // When the capture took the move or the scene is gone, neither the cursor nor the anchor may be
  // set from here.
  if (!MoveToObjects(Shift, FMousePos, FSceneCursor, cursor) || !self) return;
  FView->Control.SetCursor(cursor);
  FMoveAnchor = FMousePos;
}

void TvxCustomScene::MouseUp(TMouseButton Button, TShiftState Shift, float X, float Y) {
  const TWeak<TvxCustomScene> self(this);
  OnMouseUp(this, Button, Shift, SaturatingTrunc<int32_t>(X), SaturatingTrunc<int32_t>(Y));
  if (!self) return;
  // The release of any button ends a move or resize. X and Y are not stored, so the objects get
  // the release at the last FMousePos.
  FWindowMoving = false;
  FWindowResizing = false;
  ReleaseToObjects(Button, Shift);
}

bool TvxCustomScene::MouseWheel(TShiftState Shift, int32_t WheelDelta) {
  bool handled = false;
  const TWeak<TvxCustomScene> self(this);
  OnMouseWheel(this, Shift, WheelDelta, FMousePos, handled);
  // handled is a local, so it can still be answered after the scene is gone.
  if (!self) return handled;
  // The objects are offered the wheel even when the control's own handler took it.
  WheelToObjects(Shift, WheelDelta, handled);
  return handled;
}

void TvxCustomScene::KeyDown(uint16_t& Key, TShiftState Shift) {
  const TWeak<TvxCustomScene> self(this);
  OnKeyDown(this, Key, Shift);
  if (!self) return;
  // Kept for UTF8KeyPress, whose text arrives without modifiers.
  FKeyShift = Shift;
  // Meta with one of these letters is passed on as Ctrl with the small letter: 'C' is 67, and 67 -
  // 65 + 97 gives 99, 'c'. Press and release are sent together, with key 0, so the object sees a
  // character and no key code.
  if (Shift.Contains(ssMeta) && (Key == 'C' || Key == 'V' || Key == 'X' || Key == 'Z')) {
    uint16_t key = 0;
    char16_t c = char16_t(Key - 'A' + 'a');
    ProcessKeyDown(key, c, TShiftState{ssCtrl});
    if (!self) return;
    key = 0;
    ProcessKeyUp(key, c, TShiftState{ssCtrl});
    return;
  }
  // No character goes with a plain key press; text comes separately through UTF8KeyPress.
  char16_t c = 0;
  ProcessKeyDown(Key, c, Shift);
}

// The key is offered in a fixed order: dialog keys to the root, then Escape to the form, then Tab
// to the navigation, and what is left to the focused object. A call with Key 0, as made for text,
// goes straight to the focused object.
void TvxCustomScene::ProcessKeyDown(uint16_t& Key, char16_t& KeyChar, TShiftState Shift) {
  const bool dialogKey = Key == keys::Escape || Key == keys::Return || (Key >= keys::Left && Key <= keys::Down) ||
                         Key == keys::Home || Key == keys::End || Key == keys::KeypadAdd || Key == keys::KeypadSubtract;
  TvxVisualObject* root = GetRoot() ? GetRoot()->GetVisual() : nullptr;
  if (dialogKey && GetRoot() && root) {
    // A default or cancel button may close and free the form.
    const TWeak<TvxCustomScene> self(this);
    root->DialogKey(Key, Shift);
    if (!self) return;
  }
  if (Key == keys::Escape) {
    // The nearest form up the chain of owners is cancelled. Escape is used up even when there is
    // none.
    for (TComponent* c = Owner(); c; c = c->Owner())
      if (auto* form = dynamic_cast<TCustomForm*>(c)) {
        form->SetModalResult(mrCancel);
        break;
      }
    Key = 0;
    return;
  }
  if (Key == keys::Tab && GetRoot()) {
    // Tab is used up even if no object can take the focus; only without a root does it reach the
    // focused object.
    Key = 0;
    NavigateTab(Shift.Contains(ssShift));
    return;
  }
  if (FFocused) FFocused->KeyDown(Key, KeyChar, Shift);
}

// Looks from the neighbour of the focused object to the end of the list, then wraps round. Of four
// entries with index 2 focused, forwards tries 3, 0, 1, 2; backwards from index 0 tries 3, 2, 1,
// 0. The focused object itself comes last.
void TvxCustomScene::NavigateTab(bool Backwards) {
  std::vector<TvxVisualObject*> list;
  if (TvxVisualObject* root = GetRoot() ? GetRoot()->GetVisual() : nullptr) root->GetTabOrderList(list, true);
  const int n = int(list.size());
  // Stays -1 when nothing is focused or the focused object is not in the list; the search then
  // starts at the first entry, or backwards at the last.
  int k = -1;
  for (int i = 0; i < n; ++i)
    if (FFocused && list[size_t(i)] == FFocused) k = i;
  auto tryFocus = [&](int i) {
    TvxVisualObject* v = list[size_t(i)];
    if (!v->IsVisibleWithParents() || !v->CanFocused() || !v->GetAbsoluteEnabled()) return false;
    v->SetFocus();
    return true;
  };
  // Any list with an entry navigates: the "more than two" rule of old kept Tab from moving between two controls.
  bool found = false;
  if (!Backwards) {
    const int s = k >= 0 ? k + 1 : 0;
    if (n > 0 && n > s)
      for (int i = s; i < n && !found; ++i) found = tryFocus(i);
    if (!found && s > 0)
      for (int i = 0; i < s && !found; ++i) found = tryFocus(i);
  } else {
    const int s = k >= 0 ? k - 1 : n - 1;
    if (s >= 0)
      for (int i = s; i >= 0 && !found; --i) found = tryFocus(i);
    if (!found && n > 0 && n > s)
      for (int i = n - 1; i > s && !found; --i) found = tryFocus(i);
  }
}

void TvxCustomScene::ProcessKeyUp(uint16_t& Key, char16_t& KeyChar, TShiftState Shift) {
  if (FFocused) FFocused->KeyUp(Key, KeyChar, Shift);
}

void TvxCustomScene::KeyUp(uint16_t& Key, TShiftState Shift) {
  const TWeak<TvxCustomScene> self(this);
  OnKeyUp(this, Key, Shift);
  if (!self) return;
  // Any key release clears the modifiers, so text that follows carries none until the next
  // KeyDown.
  FKeyShift = {};
  char16_t c = 0;
  if (FFocused) FFocused->KeyUp(Key, c, Shift);
}

// Each UTF-16 unit is sent as its own press and release, so a character outside the basic plane
// arrives as two surrogates. The argument is emptied because the text counts as used.
void TvxCustomScene::UTF8KeyPress(std::string& UTF8Key) {
  const std::u16string units = Utf8ToUtf16(UTF8Key);
  UTF8Key.clear();
  const TWeak<TvxCustomScene> self(this);
  for (char16_t c : units) {
    // Ctrl with a letter arrives as a control code, the letter's place in the alphabet: 3 is c,
    // and 3 + 96 gives 99.
    if (c == 3) c = u'c';
    else if (c == 22) c = u'v';
    else if (c == 24) c = u'x';
    else if (c == 26) c = u'z';
    uint16_t key = 0;
    ProcessKeyDown(key, c, FKeyShift);
    if (!self) return;
    // The press may have changed key through the reference. It may also have moved the focus, in
    // which case the release goes to the new object.
    key = 0;
    ProcessKeyUp(key, c, FKeyShift);
    if (!self) return;
  }
}

bool TvxCustomScene::DragFilesWithin(const std::vector<std::u16string>& Files, float X, float Y) {
  TvxVisualObject* root = GetRoot() ? GetRoot()->GetVisual() : nullptr;
  if (!GetRoot()) return false;
  const TvxDragObject d = FilesPayload(Files);
  const TvxPoint p{X, Y};
  // A root that is not visual offers no target, so an earlier target is left and the answer is
  // false.
  SwitchDragTarget(root ? root->FindDragTarget(p, d) : nullptr, d, p);
  // The source shows, and tells its user, that nothing here takes the files.
  return SceneDragTarget() != nullptr;
}

void TvxCustomScene::DragFilesLeave() { LeaveDragTarget(); }

// The drop goes to the target found by the last motion; it is not looked up again from X and Y.
// The target is cleared first, so the finished drag leaves no pointer behind if the drop frees
// objects.
bool TvxCustomScene::DragFilesDrop(const std::vector<std::u16string>& Files, float X, float Y) {
  if (!GetRoot()) return false;
  TvxVisualObject* target = SceneDragTarget();
  SetSceneDragTarget(nullptr);
  if (!target) return false;
  target->DragDrop(FilesPayload(Files), {X, Y});
  return true;
}

void TvxCustomScene::BeginNativeDrag(TvxVisualObject* AObject) {
  FDragObject.Reset(AObject);
  // A release before the first move therefore drops nothing.
  FDragAccepted = false;
}

bool TvxCustomScene::DragOverHandler(float X, float Y) {
  bool accept = false;
  TvxVisualObject* root = GetRoot() ? GetRoot()->GetVisual() : nullptr;
  if (!root) return false;
  TvxDragObject d;
  d.Source = FDragObject.Get();
  const TvxPoint p{X, Y};
  TvxVisualObject* target = root->FindDragTarget(p, d);
  // An object is no target for its own drag.
  if (target && target == FDragObject.Get()) return false;
  // DragOver of the current target may free the one just found; the switch then gets null.
  const TWeak<TvxVisualObject> alive(target);
  if (TvxVisualObject* current = SceneDragTarget()) current->DragOver(d, p, accept);
  SwitchDragTarget(alive.Get(), d, p);
  // The old target may have accepted, but with nothing left to drop on the answer is no.
  if (!SceneDragTarget()) accept = false;
  return accept;
}

// The source is read before FDragObject is reset, and all the drag's state is cleared before
// DragDrop, as the target may free the form; no field is touched after it.
void TvxCustomScene::DragDropHandler(float X, float Y) {
  TvxDragObject d;
  d.Source = FDragObject.Get();
  TvxVisualObject* target = SceneDragTarget();
  SetSceneDragTarget(nullptr);
  FDragObject.Reset();
  if (target) target->DragDrop(d, {X, Y});
}

void TvxSceneView::MouseDown(const plat::ui::MouseEvent& E) {
  Scene.MouseDown(ButtonOf(E.Button), ShiftOf(E.ShiftState), float(E.X), float(E.Y));
}

void TvxSceneView::MouseMove(const plat::ui::MouseEvent& E) {
  // A drag of a vector object follows the pointer until the release.
  if (Scene.NativeDragObject()) {
    // Kept for MouseUp, which drops or cancels by this answer.
    Scene.FDragAccepted = Scene.DragOverHandler(float(E.X), float(E.Y));
    return;
  }
  Scene.MouseMove(ShiftOf(E.ShiftState), float(E.X), float(E.Y));
}

void TvxSceneView::MouseUp(const plat::ui::MouseEvent& E) {
  // The drop's target may free the form, and this view with it.
  const TWeak<TvxCustomScene> alive(&Scene);
  if (Scene.NativeDragObject()) {
    // Copied and cleared first, since the scene may be gone after the drop.
    const bool accepted = Scene.FDragAccepted;
    Scene.FDragAccepted = false;
    if (accepted) {
      Scene.DragDropHandler(float(E.X), float(E.Y));
    } else {
      Scene.FDragObject.Reset();
      Scene.DragFilesLeave();
    }
    if (!alive) return;
  }
  // The release also follows a drag, so that the object pressed at its start hears of it.
  Scene.MouseUp(ButtonOf(E.Button), ShiftOf(E.ShiftState), float(E.X), float(E.Y));
}

void TvxSceneView::CaptureLost(const plat::ui::MouseEvent& E) {
  const TWeak<TvxCustomScene> alive(&Scene);
  // A drag whose release will never come is cancelled, not dropped.
  if (Scene.NativeDragObject()) {
    Scene.FDragAccepted = false;
    Scene.FDragObject.Reset();
    Scene.DragFilesLeave();
    if (!alive) return;
  }
  // Objects and the window move waiting for a release get one here; a capture that survives it is
  // then taken away.
  Scene.MouseUp(ButtonOf(E.Button), ShiftOf(E.ShiftState), float(E.X), float(E.Y));
  if (alive && Scene.GetCaptured()) Scene.SetCaptured(nullptr);
}

void TvxSceneView::MouseWheel(const plat::ui::WheelEvent& E) { Scene.MouseWheel(ShiftOf(E.ShiftState), E.Delta); }

// The key goes by reference, so an Escape or Tab used up by the scene is 0 in the event as well.
void TvxSceneView::KeyDown(plat::ui::KeyEvent& E) { Scene.KeyDown(E.Key, ShiftOf(E.ShiftState)); }

void TvxSceneView::KeyUp(plat::ui::KeyEvent& E) { Scene.KeyUp(E.Key, ShiftOf(E.ShiftState)); }

void TvxSceneView::KeyChar(const std::string& Utf8) {
  // UTF8KeyPress empties its argument, so it works on a copy.
  std::string key = Utf8;
  Scene.UTF8KeyPress(key);
}

bool TvxSceneView::DragMotion(const plat::ui::DropFiles& Files, double X, double Y) {
  return Scene.DragFilesWithin(FileNamesToUtf16(Files.Files), float(X), float(Y));
}

void TvxSceneView::DragLeave() { Scene.DragFilesLeave(); }

bool TvxSceneView::DragDrop(const plat::ui::DropFiles& Files, double X, double Y) {
  return Scene.DragFilesDrop(FileNamesToUtf16(Files.Files), float(X), float(Y));
}
