/*
 * Containers that place their children: a plain one that is not hit itself, a scaled one, a grid,
 * and a frame that borrows the root of another scene. The scaled layout and the grid do their work
 * in Realign, which their setters call, as do children that come or go once loading is over. The
 * scaled layout places children in its original size and leaves the difference to a matrix; the
 * grid sets their bounds directly. The frame goes through SetSceneObject, which checks the new
 * scene, gives the old root back and then takes over the new one.
 */
#include "visual/Layout.h"

#include <algorithm>
#include <cmath>

const TClassInfo& TvxLayout::StaticClassInfo() { return ClassInfoOf<TvxLayout>("TvxLayout"); }

void TvxLayout::DescribeClass(TClassBuilder<TvxLayout>& c) {
  c.Property("HitTest", &TvxLayout::HitTest, &TvxLayout::SetHitTest).Default(false);
}

TvxLayout::TvxLayout(TComponent* AOwner) : TvxVisualObject(AOwner) { SetHitTest(false); }

// Scaled layout

const TClassInfo& TvxScaledLayout::StaticClassInfo() { return ClassInfoOf<TvxScaledLayout>("TvxScaledLayout"); }

void TvxScaledLayout::DescribeClass(TClassBuilder<TvxScaledLayout>& c) {
  // These defaults repeat the initial values of the fields in the class, so the two have to change
  // together.
  c.Property("OriginalWidth", &TvxScaledLayout::OriginalWidth, &TvxScaledLayout::SetOriginalWidth).Default(50.0f);
  c.Property("OriginalHeight", &TvxScaledLayout::OriginalHeight, &TvxScaledLayout::SetOriginalHeight).Default(50.0f);
}

TvxScaledLayout::TvxScaledLayout(TComponent* AOwner) : TvxLayout(AOwner) {}

void TvxScaledLayout::SetOriginalWidth(float Value) {
  // The negated comparison refuses NaN along with zero and negative sizes. The value is a divisor
  // in GetChildrenMatrix and Rescaled, where zero would give no usable scale.
  if (FOriginalWidth == Value || !(Value > 0) || !std::isfinite(Value)) return;
  FOriginalWidth = Value;
  Realign();
}

void TvxScaledLayout::SetOriginalHeight(float Value) {
  if (FOriginalHeight == Value || !(Value > 0) || !std::isfinite(Value)) return;
  FOriginalHeight = Value;
  Realign();
}

TvxMatrix TvxScaledLayout::GetChildrenMatrix() {
  TvxMatrix m = IdentityMatrix;
  // During Realign the layout has its original size and the quotient below would be 1, so the
  // scale last shown is used instead.
  if (FPlacing) {
    m.m11 = FScaledBy.X;
    m.m22 = FScaledBy.Y;
  } else {
    m.m11 = Width() / FOriginalWidth;
    m.m22 = Height() / FOriginalHeight;
  }
  return m;
}

void TvxScaledLayout::AddObject(TvxObject* AObject) {
  inherited::AddObject(AObject);
  if (!IsLoading()) Realign();
}

void TvxScaledLayout::RemoveObject(TvxObject* AObject) {
  inherited::RemoveObject(AObject);
  if (!IsLoading() && !IsDestroying()) Realign();
}

void TvxScaledLayout::Realign() {
  if (DisableAlign() || IsDestroying()) return;
  const float w = Width(), h = Height();
  const TWeak<TvxScaledLayout> self(this);
  // The children see the original size while they are placed; the layout's own comes back after.
  FPlacing = true;
  // From here until the size is put back, Width() and Height() give the original size, which is
  // what the base alignment reads.
  SetSizeSilent(FOriginalWidth, FOriginalHeight);
  inherited::Realign();
  // If the layout was freed while its children were placed, no member may be touched any more, not
  // even to reset FPlacing.
  if (!self) return;
  SetSizeSilent(w, h);
  FPlacing = false;
  InvalidateUpdateRect();
  // Comes after the real size is back and FPlacing is cleared, since the new scale and the
  // children's matrices are both made from them.
  Rescaled();
}

void TvxScaledLayout::Rescaled() {
  // A width of 100 over an original width of 50 gives a scale of 2. When neither factor has
  // changed, the matrices still hold and the work below is skipped.
  const TvxPoint by{Width() / FOriginalWidth, Height() / FOriginalHeight};
  if (by.X == FScaledBy.X && by.Y == FScaledBy.Y) return;
  FScaledBy = by;
  RecalcAbsolute();
  ForEachChild([](TvxObject* c) {
    if (TvxVisualObject* v = c->GetVisual()) v->InvalidateUpdateRect();
  });
  Repaint();
}

// Grid layout

const TClassInfo& TvxGridLayout::StaticClassInfo() { return ClassInfoOf<TvxGridLayout>("TvxGridLayout"); }

void TvxGridLayout::DescribeClass(TClassBuilder<TvxGridLayout>& c) {
  c.Property("ItemWidth", &TvxGridLayout::ItemWidth, &TvxGridLayout::SetItemWidth).Default(64.0f);
  c.Property("ItemHeight", &TvxGridLayout::ItemHeight, &TvxGridLayout::SetItemHeight).Default(64.0f);
  c.Property("Orientation", &TvxGridLayout::Orientation, &TvxGridLayout::SetOrientation).Default(vgHorizontal);
}

TvxGridLayout::TvxGridLayout(TComponent* AOwner) : TvxLayout(AOwner) {}

void TvxGridLayout::SetItemWidth(float Value) {
  // An item size above 0 keeps the cells advancing: with 0, each child of a row would land on the
  // same spot.
  if (FItemWidth == Value || !(Value > 0) || !std::isfinite(Value)) return;
  FItemWidth = Value;
  Realign();
}

void TvxGridLayout::SetItemHeight(float Value) {
  if (FItemHeight == Value || !(Value > 0) || !std::isfinite(Value)) return;
  FItemHeight = Value;
  Realign();
}

void TvxGridLayout::SetOrientation(TvxOrientation Value) {
  if (FOrientation == Value) return;
  FOrientation = Value;
  Realign();
}

void TvxGridLayout::AddObject(TvxObject* AObject) {
  inherited::AddObject(AObject);
  if (!IsLoading()) Realign();
}

void TvxGridLayout::RemoveObject(TvxObject* AObject) {
  inherited::RemoveObject(AObject);
  if (!IsLoading() && !IsDestroying()) Realign();
}

void TvxGridLayout::Realign() {
  if (DisableAlign() || IsDestroying()) return;
  // While loading, only the base alignment runs and no cells are given out.
  if (IsLoading()) {
    inherited::Realign();
    return;
  }
  const TvxRect room{Margins().Left(), Margins().Top(), Width() - Margins().Right(), Height() - Margins().Bottom()};
  // The corner of the next cell. With a room from 0 to 200 and items 64 wide, cells start at 0, 64
  // and 128; a fourth at 192 would end at 256, so it goes to 0 on the next row.
  float x = room.Left, y = room.Top;
  // Held while the children get their bounds, so that those changes do not start another realign
  // in the middle of this one.
  LockRealign();
  const TWeak<TvxGridLayout> self(this);
  ForEachChild([&](TvxObject* c) {
    TvxVisualObject* v = c->GetVisual();
    // A hidden child takes no cell, and those after it close the gap.
    if (!v || !v->Visible()) return;
    // The next row or column starts when this cell would pass the edge, unless the cell is the first of its line.
    if (FOrientation == vgHorizontal && x > room.Left && x + FItemWidth > room.Right) {
      x = room.Left;
      y += FItemHeight;
    } else if (FOrientation == vgVertical && y > room.Top && y + FItemHeight > room.Bottom) {
      y = room.Top;
      x += FItemWidth;
    }
    const TvxBounds& pad = v->Padding();
    // The cell less the child's padding: 64 with 4 on each side leaves 56. Padding wider than the
    // cell gives a size of 0, not a negative one.
    v->SetBounds(x + pad.Left(), y + pad.Top(), std::max(0.0f, FItemWidth - pad.Left() - pad.Right()),
                 std::max(0.0f, FItemHeight - pad.Top() - pad.Bottom()));
    if (FOrientation == vgHorizontal)
      x += FItemWidth;
    else
      y += FItemHeight;
  });
  if (!self) return;
  UnlockRealign();
  Repaint();
}

// Frame

const TClassInfo& TvxFrame::StaticClassInfo() { return ClassInfoOf<TvxFrame>("TvxFrame"); }

void TvxFrame::DescribeClass(TClassBuilder<TvxFrame>& c) {
  c.Property("SceneObject", &TvxFrame::SceneObject, &TvxFrame::SetSceneObject);
}

TvxFrame::TvxFrame(TComponent* AOwner) : TvxVisualObject(AOwner) {}

void TvxFrame::TakeOver() {
  TvxObject* root = Shown().GetRoot();
  if (!root) return;
  // Claims the scene, so that another frame given the same one finds it taken and becomes busy. A
  // scene without a root is left unclaimed.
  Link().Frame = this;
  root->SetParent(this);
  // The whole shown tree repaints through this frame's host, not only the root.
  root->SetSceneRecursive(Scene());
  if (TvxVisualObject* v = root->GetVisual()) v->SetAlign(vaClient);
  Realign();
}

void TvxFrame::GiveBack() {
  // Shown and Link go through FSceneObject, so this has to run before that field is changed.
  IvxScene& scene = Shown();
  TvxFrameLink& link = Link();
  if (link.Frame == this) link.Frame = nullptr;
  // The borrowed root is the frame's first child. It returns to its scene as a child first, then
  // its whole tree gets that scene as host again.
  if (TvxObject* root = GetChild(0)) {
    scene.AddObject(root);
    root->SetSceneRecursive(&scene);
  }
  // A scene going away is the copy's own, freed with it: freeing the copy here would free it twice.
  if (TComponent* copy = link.FormCopy; copy && !FSceneObject->IsDestroying()) {
    // Cleared before the copy is freed, so a call that comes back here meanwhile finds nothing
    // left to free.
    link.FormCopy = nullptr;
    copy->Free();
  }
}

void TvxFrame::SetSceneObject(TComponent* Value) {
  if (Value == FSceneObject) return;
  if (Value) {
    IvxScene* scene = SceneOf(Value);
    // A refused value leaves the scene shown so far in place.
    if (!scene || !scene->GetFrameLink()) return;
    if (Scene() && Value == Scene()->GetComponent()) return;
  }
  if (FSceneObject) {
    // A busy frame never took the root, so it has nothing to give back; the scene belongs to
    // another frame.
    if (!FSceneBusy) GiveBack();
    RemoveFreeNotification(FSceneObject);
  }
  FSceneBusy = false;
  // Set before Link and TakeOver are used, as both reach the scene through this field.
  FSceneObject = Value;
  if (!Value) return;
  FreeNotification(Value);
  if (Link().Frame)
    FSceneBusy = true;
  else
    TakeOver();
}

void TvxFrame::GetChildren(const std::function<void(TComponent*)>& /*Proc*/, TComponent* /*Root*/) {}

void TvxFrame::Notification(TComponent* AComponent, TOperation Operation) {
  inherited::Notification(AComponent, Operation);
  // A scene that is being destroyed gets its root back by the same way as when the property is
  // cleared.
  if (Operation == opRemove && AComponent && AComponent == FSceneObject) SetSceneObject(nullptr);
}

void TvxFrame::Paint() {
  if (!FSceneBusy) return;
  // No second instance of the scene's window is made: a frame given a scene shown elsewhere stays empty.
  FSceneBusy = false;
  // GiveBack is left out on purpose: the link and the root are still in use by the frame that
  // shows the scene.
  RemoveFreeNotification(FSceneObject);
  FSceneObject = nullptr;
}

void TvxFrame::Teardown() {
  // The borrowed root has to leave before the base teardown, while the frame can still hand it
  // back.
  SetSceneObject(nullptr);
  inherited::Teardown();
}
