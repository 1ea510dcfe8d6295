/*
 * Lets the user select, drag, resize and nudge the direct children of a frame. A single selection
 * item, itself a child of the frame, lies over the selected child with the same bounds. Mouse
 * drags change the item and are copied to the child; arrow keys move the child, and the item is
 * then laid over it again. The selection lives only in the item's weak link, so a freed child
 * drops out of it by itself.
 */
#include "controls/DesignFrame.h"

#include "foundation/Canvas.h"
#include "ui/Keys.h"

namespace {

namespace keys = plat::ui::keys;

constexpr float ShiftStep = 10;
constexpr TvxColor OutlineColor = 0xFF808080;
// Small objects stay small: a grip drag may take them down to this.
constexpr int32_t SmallestSize = 4;

}  // namespace

// Selection item

const TClassInfo& TvxSelectionItem::StaticClassInfo() { return ClassInfoOf<TvxSelectionItem>("TvxSelectionItem"); }

TvxSelectionItem::TvxSelectionItem(TComponent* AOwner) : TvxSelection(AOwner) {
  SetMinSize(SmallestSize);
  SetVisible(false);
}

void TvxSelectionItem::SetSelectedObject(TvxVisualObject* Value) {
  FSelectedObject.Reset(Value);
  FollowObject();
}

void TvxSelectionItem::FollowObject() {
  TvxVisualObject* target = FSelectedObject.Get();
  SetVisible(target != nullptr);
  if (!target) return;
  // Item and target share a parent, so position and size copy over without conversion.
  SetBounds(target->Position().X(), target->Position().Y(), target->Width(), target->Height());
  BringToFront();
}

void TvxSelectionItem::MouseMove(TShiftState Shift, float X, float Y, float Dx, float Dy) {
  const TWeak<TvxSelectionItem> self(this);
  inherited::MouseMove(Shift, X, Y, Dx, Dy);
  if (!self) return;
  // The inherited call has already moved or resized the item; a mere hover copies nothing to the
  // target.
  const bool dragging = Moving() || LeftTopDrag() || RightTopDrag() || RightBottomDrag() || LeftBottomDrag();
  if (TvxVisualObject* target = FSelectedObject.Get(); target && dragging)
    target->SetBounds(Position().X(), Position().Y(), Width(), Height());
}

// Design frame

const TClassInfo& TvxDesignFrame::StaticClassInfo() { return ClassInfoOf<TvxDesignFrame>("TvxDesignFrame"); }

void TvxDesignFrame::DescribeClass(TClassBuilder<TvxDesignFrame>& c) {
  PublishFocusProperties(c);
  c.Event("OnSelect", &TvxDesignFrame::OnSelect);
  c.Event("OnChange", &TvxDesignFrame::OnChange);
}

TvxDesignFrame::TvxDesignFrame(TComponent* AOwner) : TvxControl(AOwner) {
  SetCanFocused(true);
  SetBounds(0, 0, 200, 150);
  auto* item = new TvxSelectionItem(this);
  // Each frame makes its item here, so a stored one would come back as a second.
  item->SetStored(false);
  item->OnChange.Bind(this, &TvxDesignFrame::ItemChange);
  item->SetParent(this);
  FItem.Reset(item);
}

TvxVisualObject* TvxDesignFrame::Selected() const { return FItem ? FItem->SelectedObject() : nullptr; }

void TvxDesignFrame::SetSelected(TvxVisualObject* Value) {
  TvxSelectionItem* item = FItem.Get();
  if (!item) return;
  // Only a direct child can be selected, since the item's bounds are in the frame's coordinates;
  // anything else clears the selection.
  if (Value && (Value == item || Value->Parent() != this)) Value = nullptr;
  if (Value == item->SelectedObject()) return;
  item->SetSelectedObject(Value);
  OnSelect(this);
}

// Takes absolute coordinates. Runs from the last child back, so the frontmost wins, and a hit on
// something nested gives the direct child holding it. The style copy is skipped, or it would be
// picked wherever no other child lies.
TvxVisualObject* TvxDesignFrame::ChildAt(float X, float Y) {
  for (int i = GetChildrenCount() - 1; i >= 0; --i) {
    TvxVisualObject* c = GetChild(i) ? GetChild(i)->GetVisual() : nullptr;
    if (!c || c == FItem.Get() || !c->Visible() || c == StyleObject()) continue;
    if (c->PointInObject(X, Y) || c->ObjectAtPoint(X, Y)) return c;
  }
  return nullptr;
}

// Children are not offered the mouse: the frame answers for them, so a press on one reaches
// MouseDown here. The item is asked before the frame's own bounds, so its grips count even beyond
// the edge.
TvxVisualObject* TvxDesignFrame::ObjectAtPoint(float X, float Y) {
  if (!Visible() || !GetAbsoluteEnabled()) return nullptr;
  if (TvxSelectionItem* item = FItem.Get(); item && item->Visible())
    if (TvxVisualObject* hit = item->ObjectAtPoint(X, Y)) return hit;
  return PointInObject(X, Y) && HitTest() ? this : nullptr;
}

void TvxDesignFrame::MouseDown(TMouseButton Button, TShiftState Shift, float X, float Y) {
  const TWeak<TvxDesignFrame> self(this);
  inherited::MouseDown(Button, Shift, X, Y);
  if (!self || Button != mbLeft) return;
  const TvxPoint p = LocalToAbsolute({X, Y});
  SetSelected(ChildAt(p.X, p.Y));
  // An OnSelect handler may have freed the frame, so self is tested before FItem is read.
  TvxSelectionItem* item = self ? FItem.Get() : nullptr;
  // The press that selects a child also drags it.
  if (item && item->SelectedObject()) {
    // With an unscaled child at (30, 40), a press at (50, 60) in the frame becomes (20, 20) in the
    // item.
    const TvxPoint q = item->AbsoluteToLocal(p);
    item->MouseDown(Button, Shift, q.X, q.Y);
  }
}

void TvxDesignFrame::KeyDown(uint16_t& Key, char16_t& KeyChar, TShiftState Shift) {
  TvxVisualObject* target = Selected();
  const float step = Shift.Contains(ssShift) ? ShiftStep : 1;
  float dx = 0, dy = 0;
  switch (Key) {
    case keys::Left: dx = -step; break;
    case keys::Right: dx = step; break;
    case keys::Up: dy = -step; break;
    case keys::Down: dy = step; break;
    default: inherited::KeyDown(Key, KeyChar, Shift); return;
  }
  if (!target) {
    inherited::KeyDown(Key, KeyChar, Shift);
    return;
  }
  // Taken only when a child is selected; otherwise the arrow goes to the inherited handling.
  Key = 0;
  target->Position().SetPoint({target->Position().X() + dx, target->Position().Y() + dy});
  if (TvxSelectionItem* item = FItem.Get()) item->FollowObject();
  OnChange(this);
}

void TvxDesignFrame::RemoveObject(TvxObject* AObject) {
  inherited::RemoveObject(AObject);
  TvxSelectionItem* item = FItem.Get();
  // A hidden item means nothing is selected, as FollowObject ties the two together.
  if (!item || AObject == item || IsDestroying() || !item->Visible()) return;
  // A child being freed is already gone from the item's weak link.
  TvxVisualObject* selected = item->SelectedObject();
  if (selected && selected->Parent() == this) return;
  item->SetSelectedObject(nullptr);
  OnSelect(this);
}

void TvxDesignFrame::ItemChange(TPersistent*) { OnChange(this); }

void TvxDesignFrame::Paint() {
  TvxCanvas* canvas = GetCanvas();
  if (!canvas) return;
  canvas->Stroke().SetStyle(vgBrushSolid);
  canvas->Stroke().SetColorValue(OutlineColor);
  canvas->StrokeThickness = 1;
  canvas->SetStrokeDash(vgDashDash);
  // Half a unit inside, the stroke stays whole: on a frame 200 wide the right edge covers 199 to
  // 200.
  canvas->DrawRect({0.5f, 0.5f, Width() - 0.5f, Height() - 0.5f}, 0, 0, AllCorners, GetAbsoluteOpacity());
  canvas->SetStrokeDash(vgDashSolid);
}
