/*
 * Moves a control out of its own tree into a separate window while it is open, and back again on
 * closing. Popup measures the target on the screen, places the window, re-parents the control into
 * the window's scene, then gives out the focus and grabs input. ClosePopup undoes this: input
 * released, window hidden, scene references dropped, control returned to its remembered parent.
 * Some of these calls can run handlers that close or free the pop-up, so weak references and
 * FIsOpen are checked between steps.
 */
#include "controls/Popup.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "scene/Form.h"
#include "scene/Scene.h"
#include "ui/Keys.h"
#include "ui/Popup.h"
#include "ui/Window.h"

namespace {

namespace keys = plat::ui::keys;

// Every visual object of the tree under AObject, AObject first.
void CollectVisuals(TvxObject* AObject, std::vector<TvxVisualObject*>& AList) {
  // An object without a visual is left out, but its children are still walked.
  if (TvxVisualObject* v = AObject->GetVisual()) AList.push_back(v);
  for (int i = 0; i < AObject->GetChildrenCount(); ++i)
    if (TvxObject* c = AObject->GetChild(i)) CollectVisuals(c, AList);
}

}  // namespace

const TClassInfo& TvxPopup::StaticClassInfo() { return ClassInfoOf<TvxPopup>("TvxPopup"); }

void TvxPopup::DescribeClass(TClassBuilder<TvxPopup>& c) {
  c.Property("PlacementTarget", &TvxPopup::PlacementTarget, &TvxPopup::SetPlacementTarget);
  c.Property("IsOpen", &TvxPopup::IsOpen, &TvxPopup::SetIsOpen).Default(false);
}

TvxPopup::TvxPopup(TComponent* AOwner) : TvxControl(AOwner) {}

void TvxPopup::SetIsOpen(bool Value) {
  // A stored IsOpen opens nothing while the tree is still being loaded.
  if (IsLoading()) return;
  if (Value)
    Popup();
  else
    ClosePopup();
}

TvxRect TvxPopup::PlaceBelow(const TvxRect& ATarget, float AWidth, float AHeight, float AScreenWidth,
                             float AScreenHeight) {
  // With a screen 768 high, a target from 700 to 720 and a pop-up 200 high, 720 + 200 passes the
  // bottom and the 700 above is more than the 48 below, so top becomes 500.
  float top = ATarget.Bottom;
  // Over the target when it does not fit below and there is more room above.
  if (top + AHeight > AScreenHeight && ATarget.Top > AScreenHeight - ATarget.Bottom) top = ATarget.Top - AHeight;
  // The inner max keeps the upper limit from going below 0, as std::clamp needs ordered limits; a
  // pop-up larger than the screen then starts at its top left.
  top = std::clamp(top, 0.0f, std::max(0.0f, AScreenHeight - AHeight));
  const float left = std::clamp(ATarget.Left, 0.0f, std::max(0.0f, AScreenWidth - AWidth));
  return {left, top, left + AWidth, top + AHeight};
}

void TvxPopup::Popup() {
  if (FIsOpen || IsDestroying() || !plat::ui::OpenDisplay()) return;
  TvxVisualObject* target = FPlacementTarget.Get();
  if (!target) target = Parent() ? Parent()->GetVisual() : nullptr;
  IvxScene* host = target ? target->Scene() : nullptr;
  if (!host) return;

  // The target's corners on the screen; a target turned or scaled gives the box around them.
  const TvxRect local = target->GetLocalRect();
  TvxRect onScreen{};
  bool first = true;
  for (const TvxPoint& corner : {TvxPoint{local.Left, local.Top}, TvxPoint{local.Right, local.Top},
                                 TvxPoint{local.Right, local.Bottom}, TvxPoint{local.Left, local.Bottom}}) {
    const TvxPoint p = host->LocalToScreen(target->LocalToAbsolute(corner));
    onScreen = first ? TvxRect{p.X, p.Y, p.X, p.Y}
                     : TvxRect{std::min(onScreen.Left, p.X), std::min(onScreen.Top, p.Y),
                               std::max(onScreen.Right, p.X), std::max(onScreen.Bottom, p.Y)};
    first = false;
  }
  const float width = std::ceil(std::max(Width(), RectWidth(onScreen)));
  const float height = std::ceil(std::max(Height(), 1.0f));
  int mLeft = 0, mTop = 0, mWidth = 0, mHeight = 0;
  if (!plat::ui::MonitorArea(int(onScreen.Left), int(onScreen.Top), mLeft, mTop, mWidth, mHeight)) return;
  // PlaceBelow takes a screen that starts at 0, so the monitor's origin is subtracted here and
  // added back afterwards: on a monitor whose left is 1920, a target at 2000 is placed as 80.
  TvxRect placed = PlaceBelow({onScreen.Left - float(mLeft), onScreen.Top - float(mTop), onScreen.Right - float(mLeft),
                               onScreen.Bottom - float(mTop)},
                              width, height, float(mWidth), float(mHeight));
  OffsetRect(placed, float(mLeft), float(mTop));

  if (!FForm) {
    auto* form = new TCustomForm(this, true);
    plat::ui::MakePopupWindow(form->Window());
    auto* scene = new TvxScene(form);
    scene->SetParentForm(form);
    FForm.Reset(form);
    FScene.Reset(scene);
  }
  TvxScene* scene = FScene.Get();
  // Taken anew at each opening, as the target may now sit in a host with another style.
  scene->SetStyle(host->GetStyle());

  // The pop-up leaves its place in its tree for the window's while it is open.
  const TWeak<TvxPopup> self(this);
  // Remembered before the removal, after which Parent() no longer names the home.
  FHomeParent.Reset(Parent());
  if (Parent()) Parent()->RemoveObject(this);
  if (!self) return;
  SetWidth(width);
  SetHeight(height);
  scene->AddObject(this);
  // A host names itself on its root only; the tree below was made without one.
  SetSceneRecursive(scene);
  // Set before the window shows, because ObjectAtPoint and PaintChildren give nothing while it is
  // false.
  FIsOpen = true;
  FForm->SetBounds(int(placed.Left), int(placed.Top), int(width), int(height));
  FForm->Show();
  if (!self || !FIsOpen) return;

  // The first control that takes the focus has the keys.
  std::vector<TvxVisualObject*> tabs;
  GetTabOrderList(tabs, true);
  for (TvxVisualObject* v : tabs)
    if (v != this && v->CanFocused() && v->IsVisibleWithParents() && v->GetAbsoluteEnabled()) {
      v->SetFocus();
      break;
    }
  if (!self || !FIsOpen || !FForm) return;
  // The callback holds only a weak reference, so a press that arrives after the pop-up is gone
  // does nothing.
  plat::ui::GrabPopupInput(FForm->Window(), [self] {
    if (TvxPopup* p = self.Get()) p->ClosePopup();
  });
}

void TvxPopup::LeaveScene() {
  TvxScene* scene = FScene.Get();
  if (!scene) return;
  const TWeak<TvxPopup> self(this);
  scene->SetCaptured(nullptr);
  scene->SetFocused(nullptr);
  if (!self) return;
  std::vector<TvxVisualObject*> all;
  CollectVisuals(this, all);
  // MouseLeave may free objects further down the list, so they are held weakly rather than as bare
  // pointers.
  std::vector<TWeak<TvxVisualObject>> alive(all.begin(), all.end());
  for (const TWeak<TvxVisualObject>& w : alive) {
    TvxVisualObject* v = w.Get();
    if (!v) continue;
    // Shown again later, nothing may look hovered from this time.
    if (v->IsMouseOver()) v->MouseLeave();
    if (w && FScene) scene->Notification(v, opRemove);
  }
}

void TvxPopup::ClosePopup() {
  if (!FIsOpen) return;
  // Cleared first, so a nested call from the steps below returns at once.
  FIsOpen = false;
  const TWeak<TvxPopup> self(this);
  if (TCustomForm* form = FForm.Get()) {
    plat::ui::ReleasePopupInput(form->Window());
    form->Hide();
  }
  if (!self) return;
  LeaveScene();
  if (!self) return;
  if (TvxScene* scene = FScene.Get()) scene->RemoveObject(this);
  if (TvxObject* home = FHomeParent.Get(); home && !home->IsDestroying()) home->AddObject(this);
  FHomeParent.Reset(nullptr);
  // Told last, when the window is hidden and the pop-up has left its scene, so the handler may
  // open it again.
  if (self) OnClosePopup(this);
}

void TvxPopup::DialogKey(uint16_t& Key, TShiftState Shift) {
  if (Key == keys::Escape && FIsOpen) {
    Key = 0;
    ClosePopup();
    return;
  }
  inherited::DialogKey(Key, Shift);
}

TvxVisualObject* TvxPopup::ObjectAtPoint(float X, float Y) {
  if (!FIsOpen) return nullptr;
  return inherited::ObjectAtPoint(X, Y);
}

void TvxPopup::PaintChildren() {
  if (FIsOpen) inherited::PaintChildren();
}

// Unlike ClosePopup, this neither returns the control to its old parent nor calls OnClosePopup.
void TvxPopup::Teardown() {
  // Back from the window first, so the window's scene never frees the pop-up as its root.
  if (FIsOpen) {
    FIsOpen = false;
    if (TCustomForm* form = FForm.Get()) {
      plat::ui::ReleasePopupInput(form->Window());
      form->Hide();
    }
    LeaveScene();
    if (TvxScene* scene = FScene.Get()) scene->RemoveObject(this);
  }
  if (TCustomForm* form = FForm.Get()) form->Free();
  inherited::Teardown();
}
