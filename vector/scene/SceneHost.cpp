/*
 * Shares out painting, focus and input among the trees of one host, and takes the host apart at
 * its end. Painting walks FRoots against the dirty rectangles in FUpdateRects; pointer input finds
 * its object through FCaptured or ObjectByPoint. Handlers of the tree run in the middle of these
 * methods and may free objects or the host itself, so weak references are taken before such calls
 * and tested after them. The raw pointers kept between events are dropped by ForgetComponent when
 * their component goes away.
 */
#include "scene/SceneHost.h"

#include <algorithm>

#include "controls/Control.h"
#include "controls/Resources.h"
#include "foundation/NumberText.h"
#include "model/Registry.h"
#include "visual/Animation.h"

TvxSceneHost::TvxSceneHost() { AddScene(this); }

TvxSceneHost::~TvxSceneHost() { RemoveScene(this); }

// The order matters: this host is still listed when SceneCount is read, so a count of 1 means it
// is the last one.
void TvxSceneHost::ReleaseHost() {
  // The last host of either kind takes the animation clock with it; the next animation makes a new one.
  if (SceneCount() <= 1) FreeAniThread();
  FreeRoots();
  // What the roots' subtrees held is gone with them; no late call may reach it.
  FCaptured = FHovered = FFocused = nullptr;
  FActiveControl = nullptr;
  // With the roots gone, the UpdateStyle inside SetStyle finds no root, so this only leaves the
  // container's list.
  SetStyle(nullptr);
  RemoveScene(this);
}

void TvxSceneHost::FreeRoots() {
  while (!FRoots.empty()) {
    TvxObject* root = FRoots.front();
    // Unlisted before it is freed, so code run by Free no longer finds the root here. The loop
    // reads the front anew each time and holds no iterator across these calls.
    FRoots.erase(FRoots.begin());
    if (root->Parent()) root->SetParent(nullptr);
    root->SetScene(nullptr);
    root->Free();
  }
}

void TvxSceneHost::AddObject(TvxObject* AObject) {
  // Listed twice, a root would be freed twice.
  if (!AObject || std::find(FRoots.begin(), FRoots.end(), AObject) != FRoots.end()) return;
  if (AObject->Parent()) AObject->SetParent(nullptr);
  FRoots.push_back(AObject);
  AObject->SetSceneRecursive(this);
  TComponent* host = GetComponent();
  // A host that is being destroyed gets no layout or repaint. A host without a component counts as
  // alive.
  if (TvxVisualObject* v = AObject->GetVisual(); v && !(host && host->IsDestroying())) {
    v->InvalidateUpdateRect();
    v->RecalcAbsolute();
    v->Repaint();
    FitRoot();
  }
}

// The object is unlisted but not freed, so it is the caller's to keep or free. An object that is
// no root still passes through every step but the erase.
void TvxSceneHost::RemoveObject(TvxObject* AObject) {
  if (!AObject) return;
  InvalidateHost();
  AObject->SetScene(nullptr);
  Notification(AObject, opRemove);
  auto it = std::find(FRoots.begin(), FRoots.end(), AObject);
  if (it != FRoots.end()) FRoots.erase(it);
}

TvxObject* TvxSceneHost::GetRootObject(int Index) const {
  return Index >= 0 && Index < GetRootCount() ? FRoots[size_t(Index)] : nullptr;
}

TvxRect TvxSceneHost::GetUpdateRects(int32_t Index) {
  if (Index < 0 || size_t(Index) >= FUpdateRects.size()) return {};
  return FUpdateRects[size_t(Index)];
}

void TvxSceneHost::SetStyle(TvxResources* Value) {
  // Setting the same container again does not restyle the tree.
  if (Value == FStyle) return;
  if (FStyle) FStyle->RemoveScene(this);
  FStyle = Value;
  if (FStyle) FStyle->AddScene(this);
  UpdateStyle();
}

void TvxSceneHost::UpdateStyle() {
  if (TvxObject* root = GetRoot()) root->UpdateStyle();
}

void TvxSceneHost::SetFocused(TvxVisualObject* Value) {
  if (Value == FFocused) return;
  if (FFocused) {
    const TWeak<TvxVisualObject> value(Value);
    const TWeak<TComponent> host(GetComponent());
    // FFocused still names the old object while its KillFocus runs.
    FFocused->KillFocus();
    // The handler may have freed the host, or the object that was to get the focus.
    if (!host || (Value && !value)) return;
  }
  FFocused = Value;
  if (!FFocused) return;
  const TWeak<TvxVisualObject> value(Value);
  FFocused->EnterFocus();
  if (value) FocusEntered(Value);
}

// Hover and focus are dropped without MouseLeave or KillFocus, as the object is on its way out;
// capture is given up through SetCaptured.
void TvxSceneHost::ForgetComponent(TComponent* AComponent) {
  if (!AComponent) return;
  if (auto* o = dynamic_cast<TvxObject*>(AComponent)) {
    TvxVisualObject* v = o->GetVisual();
    if (v && FCaptured == v) SetCaptured(nullptr);
    if (v && FHovered == v) FHovered = nullptr;
    if (v && FFocused == v) FFocused = nullptr;
    if (FActiveControl && static_cast<TComponent*>(FActiveControl) == AComponent) FActiveControl = nullptr;
    // A freed drag target would otherwise hear of the drag's end.
    if (v && SceneDragTarget() == v) SetSceneDragTarget(nullptr);
  }
  // The container's list of hosts has let this host go already.
  if (FStyle && static_cast<TComponent*>(FStyle) == AComponent) FStyle = nullptr;
}

// An object is a grip by implementing IvxSizeGrip; null is none.
bool TvxSceneHost::IsSizeGrip(TvxVisualObject* AObject) { return dynamic_cast<IvxSizeGrip*>(AObject) != nullptr; }

TvxDragObject TvxSceneHost::FilesPayload(const std::vector<std::u16string>& Files) {
  TvxDragObject d;
  d.Files = Files;
  if (!Files.empty()) d.Data = TVariant(Files[0]);
  return d;
}

// For example (10.4, 5.9, 20, 30.2) becomes (10, 5, 21, 31): a whole right edge grows too. A right
// edge of -0.5 truncates to 0 and grows to 1, so such a rectangle can still meet the host. Widened
// is filled in whatever the answer.
bool TvxSceneHost::WidenUpdateRect(const TvxRect& R, int32_t AWidth, int32_t AHeight, TvxRect& Widened) {
  // Beyond 2^31 the integers would overflow; no host comes near 2^30 pixels, so edges past it change nothing.
  static constexpr float Far = 1073741824.0f;
  const auto near = [](float V) { return std::clamp(V, -Far, Far); };
  const int32_t left = SaturatingTrunc<int32_t>(near(R.Left));
  const int32_t top = SaturatingTrunc<int32_t>(near(R.Top));
  const int32_t right = SaturatingTrunc<int32_t>(near(R.Right)) + 1;
  const int32_t bottom = SaturatingTrunc<int32_t>(near(R.Bottom)) + 1;
  Widened = MakeRect(float(left), float(top), float(right), float(bottom));
  return RectsIntersect(Widened, MakeRect(0, 0, float(AWidth), float(AHeight)));
}

void TvxSceneHost::MergeUpdateRects(std::vector<TvxRect>& Rects) {
  if (Rects.size() > 20) {
    // The union gathers in the first slot, the one that resize keeps.
    for (size_t i = 1; i < Rects.size(); ++i) Rects[0] = UnionRect(Rects[0], Rects[i]);
    Rects.resize(1);
    return;
  }
  const auto inside = [](const TvxRect& A, const TvxRect& B) {
    return A.Left >= B.Left && A.Top >= B.Top && A.Right <= B.Right && A.Bottom <= B.Bottom;
  };
  // Of two equal rectangles the first stays.
  for (size_t i = 0; i < Rects.size();) {
    bool covered = false;
    // Equal rectangles lie inside each other, so only an earlier one may cover a later one;
    // otherwise both would go. With A, a smaller B inside it and C equal to A, A stays because C
    // comes later, then B and C are dropped against A.
    for (size_t j = 0; j < Rects.size() && !covered; ++j)
      covered = j != i && inside(Rects[i], Rects[j]) && (j < i || !inside(Rects[j], Rects[i]));
    // After an erase the next rectangle has moved into slot i, so i stays.
    if (covered)
      Rects.erase(Rects.begin() + std::ptrdiff_t(i));
    else
      ++i;
  }
}

bool TvxSceneHost::PaintRoots(TvxCanvas& ACanvas, TRootAfterPaint AAfterPaint) {
  const TWeak<TComponent> host(GetComponent());
  ACanvas.StrokeThickness = 1;
  ACanvas.StrokeCap = vgCapFlat;
  ACanvas.StrokeJoin = vgJoinMiter;
  ACanvas.SetStrokeDash(vgDashSolid);
  ACanvas.Stroke().SetStyle(vgBrushSolid);
  ACanvas.Fill().SetStyle(vgBrushSolid);
  // By index: a root's paint handler may add or free roots.
  for (size_t i = 0; i < FRoots.size(); ++i) {
    TvxVisualObject* root = FRoots[i]->GetVisual();
    if (!root || !root->Visible()) continue;
    // A root that meets none of the dirty rectangles is skipped; with an empty list nothing is
    // painted.
    const TvxRect update = root->GetUpdateRect();
    if (std::none_of(FUpdateRects.begin(), FUpdateRects.end(),
                     [&](const TvxRect& r) { return RectsIntersect(update, r); }))
      continue;
    // Each of the hooks below may free the root, so it is tested again before every step.
    const TWeak<TvxVisualObject> alive(root);
    ACanvas.SetMatrix(root->GetAbsoluteMatrix());
    root->BeforePaint();
    if (alive) root->Paint();
    if (alive && AAfterPaint == TRootAfterPaint::Call) root->AfterPaint();
    if (alive) root->PaintChildren();
    if (alive && root->OnPaint) {
      // Painting the children may have left another matrix on the canvas. OnPaint draws last, over
      // the children.
      ACanvas.SetMatrix(root->GetAbsoluteMatrix());
      root->OnPaint(root, &ACanvas, root->GetLocalRect());
    }
    // Even the loop's own test reads FRoots, so a freed host has to be left at once.
    if (!host) return false;
  }
  return true;
}

void TvxSceneHost::PressObject(TvxVisualObject* AObject, TMouseButton Button, TShiftState Shift, const TvxPoint& P) {
  const TWeak<TvxVisualObject> alive(AObject);
  const TvxPoint p = AObject->AbsoluteToLocal(P);
  AObject->MouseDown(Button, Shift, p.X, p.Y);
  // The press handler may have freed the object.
  if (alive && AObject->DragMode() == vgDragAutomatic) AObject->BeginAutoDrag();
}

bool TvxSceneHost::MoveToObjects(TShiftState Shift, const TvxPoint& P, TCursor EmptyCursor, TCursor& Cursor) {
  // Cursor is not written on this path, so a caller may not rely on it after false.
  if (FCaptured) {
    const TvxPoint p = FCaptured->AbsoluteToLocal(P);
    FCaptured->MouseMove(Shift, p.X, p.Y, 0, 0);
    return false;
  }
  const TWeak<TComponent> host(GetComponent());
  TvxVisualObject* o = ObjectByPoint(P.X, P.Y);
  Cursor = EmptyCursor;
  if (!o) {
    LeaveHovered();
    return true;
  }
  // Read before any handler runs, since leave and enter handlers may free the object.
  Cursor = IsSizeGrip(o) ? crSizeNWSE : o->Cursor();
  if (o != FHovered) {
    const TWeak<TvxVisualObject> alive(o);
    TvxVisualObject* old = FHovered;
    // Cleared before MouseLeave, so a handler that comes back here cannot make the old object
    // leave twice.
    FHovered = nullptr;
    if (old) old->MouseLeave();
    if (!host) return false;
    FHovered = alive.Get();
    if (FHovered) FHovered->MouseEnter();
    if (!host) return false;
  }
  // o may be gone by now. Only its address is compared, and it is used only if it is still the
  // hovered object.
  if (FHovered == o) {
    const TvxPoint p = o->AbsoluteToLocal(P);
    o->MouseMove(Shift, p.X, p.Y, 0, 0);
  }
  return static_cast<bool>(host);
}

void TvxSceneHost::ReleaseToObjects(TMouseButton Button, TShiftState Shift) {
  TvxVisualObject* o = FCaptured ? FCaptured : ObjectByPoint(FMousePos.X, FMousePos.Y);
  if (!o) return;
  const TvxPoint p = o->AbsoluteToLocal(FMousePos);
  o->MouseUp(Button, Shift, p.X, p.Y);
}

void TvxSceneHost::WheelToObjects(TShiftState Shift, int32_t WheelDelta, bool& Handled) {
  if (FCaptured) {
    FCaptured->MouseWheel(Shift, WheelDelta, Handled);
    return;
  }
  // The weak reference notices when a wheel handler frees its object, which ends the climb. If
  // Handled is already true on entry, the object under the pointer is still offered the wheel
  // once.
  TWeak<TvxVisualObject> o(ObjectByPoint(FMousePos.X, FMousePos.Y));
  while (o) {
    o->MouseWheel(Shift, WheelDelta, Handled);
    if (Handled || !o) break;
    TvxObject* parent = o->Parent();
    o.Reset(parent ? parent->GetVisual() : nullptr);
  }
}

void TvxSceneHost::LeaveHovered() {
  TvxVisualObject* old = FHovered;
  FHovered = nullptr;
  if (old) old->MouseLeave();
}

void TvxSceneHost::SwitchDragTarget(TvxVisualObject* ATarget, const TvxDragObject& Data, const TvxPoint& P) {
  // Moving on within the same target sends neither leave nor enter. A null target only makes the
  // old one leave.
  if (ATarget == SceneDragTarget()) return;
  const TWeak<TvxVisualObject> next(ATarget);
  // The leave may free the next target.
  if (TvxVisualObject* old = SceneDragTarget()) old->DragLeave();
  SetSceneDragTarget(next.Get());
  if (TvxVisualObject* t = next.Get()) t->DragEnter(Data, P);
}

void TvxSceneHost::LeaveDragTarget() {
  TvxVisualObject* old = SceneDragTarget();
  SetSceneDragTarget(nullptr);
  if (old) old->DragLeave();
}

TvxVisualObject* TvxSceneHost::ObjectByPoint(float X, float Y) {
  // PaintRoots paints in list order, so the last root lies on top and is asked first.
  for (int i = GetRootCount() - 1; i >= 0; --i) {
    TvxVisualObject* root = FRoots[size_t(i)]->GetVisual();
    if (!root) return nullptr;
    if (!root->Visible()) continue;
    if (TvxVisualObject* hit = root->ObjectAtPoint(X, Y)) return hit;
  }
  return nullptr;
}
