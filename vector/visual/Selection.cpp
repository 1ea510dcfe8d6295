/*
 * Lets the user move and resize things with the mouse: a dashed frame with four round corner
 * grips, and a single draggable dot. A press records what was grabbed, moves then change position
 * or size and call OnTrack, and the release clears the state and calls OnChange. Mouse positions
 * arrive in the object's own coordinates, while Position is in the parent's, so corner and dot
 * drags convert between them. Handlers may free the object, so a weak reference is tested after
 * inherited mouse calls before members are touched again.
 */
#include "visual/Selection.h"

#include <cmath>

#include "foundation/Canvas.h"
#include "foundation/Values_p.h"

namespace {

constexpr TvxColor FrameColor = 0xFF1072C5;
constexpr TvxColor HotGripColor = 0xFFFF0000;
constexpr TvxColor GripColor = 0xFFFFFFFF;

// Moves P in place to the nearest point of the parent's area: in a parent of 200 by 100, (-5, 130)
// becomes (0, 100). AParent must not be nil.
void ClampToParent(TvxPoint& P, TvxVisualObject* AParent) {
  if (P.Y < 0) P.Y = 0;
  if (P.X < 0) P.X = 0;
  if (P.X > AParent->Width()) P.X = AParent->Width();
  if (P.Y > AParent->Height()) P.Y = AParent->Height();
}

// Nil without a parent or when the parent gives no visual object, so callers test the result.
TvxVisualObject* VisualParent(const TvxObject* AObject) {
  TvxObject* p = AObject->Parent();
  return p ? p->GetVisual() : nullptr;
}

}  // namespace

// Selection frame

const TClassInfo& TvxSelection::StaticClassInfo() { return ClassInfoOf<TvxSelection>("TvxSelection"); }

void TvxSelection::DescribeClass(TClassBuilder<TvxSelection>& c) {
  using S = TvxSelection;
  c.Property("GripSize", &S::GripSize, &S::SetGripSize).Default(3.0f);
  c.Property("ParentBounds", &S::ParentBounds, &S::SetParentBounds).Default(true);
  c.Property("HideSelection", &S::HideSelection, &S::SetHideSelection).Default(false);
  c.Property("MinSize", &S::MinSize, &S::SetMinSize).Default(15);
  c.Property("Proportional", &S::Proportional, &S::SetProportional).Default(false);
  c.Event("OnChange", &S::OnChange);
  c.Event("OnTrack", &S::OnTrack);
}

TvxSelection::TvxSelection(TComponent* AOwner) : TvxVisualObject(AOwner) { SetAutoCapture(true); }

void TvxSelection::SetHideSelection(bool Value) {
  if (FHideSelection == Value) return;
  FHideSelection = Value;
  Repaint();
}

// Kept at 1 or more. The present size is left alone; the new limit is applied by the next corner
// drag.
void TvxSelection::SetMinSize(int32_t Value) {
  if (FMinSize == Value) return;
  FMinSize = Value < 1 ? 1 : Value;
}

void TvxSelection::SetGripSize(float Value) {
  if (SameSingle(FGripSize, Value)) return;
  // The old grips' area first: smaller grips would leave the rest of them on screen.
  Repaint();
  // Held between 1 and 20: 25 is stored as 20, 0.5 as 1.
  FGripSize = Value > 20 ? 20 : Value < 1 ? 1 : Value;
  // GetUpdateRect depends on the grip size, so the old rectangle must be dropped before the second
  // repaint.
  InvalidateUpdateRect();
  Repaint();
}

// GripSize is half the grip's side: 3 at the corner (0, 0) gives -3, -3 to 3, 3. Hit tests and
// painting share this, so what is seen is what can be grabbed.
TvxRect TvxSelection::GripRect(float CX, float CY) const {
  return MakeRect(CX - FGripSize, CY - FGripSize, CX + FGripSize, CY + FGripSize);
}

TvxRect TvxSelection::GetAbsoluteRect() {
  TvxRect r = inherited::GetAbsoluteRect();
  InflateRect(r, 5, 5);
  return r;
}

// Grips are centred on the corners and so stick out by GripSize; the extra 1 leaves room for their
// outline.
TvxRect TvxSelection::GetUpdateRect() {
  TvxRect r = inherited::GetUpdateRect();
  InflateRect(r, FGripSize + 1, FGripSize + 1);
  return r;
}

// Takes absolute coordinates. The grips are tested as well because three quarters of each lies
// outside the frame.
bool TvxSelection::PointInObject(float X, float Y) {
  if (inherited::PointInObject(X, Y)) return true;
  const TvxPoint p = AbsoluteToLocal({X, Y});
  const float w = Width(), h = Height();
  return PointInRect(p, GripRect(0, 0)) || PointInRect(p, GripRect(w, 0)) || PointInRect(p, GripRect(w, h)) ||
         PointInRect(p, GripRect(0, h));
}

// A left press sets one drag flag. Where grips overlap, the first tested wins: in a frame 15 wide
// with GripSize 10, a press at (7, 0) lies in both top grips and takes the left one. A press on no
// grip moves the frame.
void TvxSelection::MouseDown(TMouseButton Button, TShiftState Shift, float X, float Y) {
  const TWeak<TvxVisualObject> self(this);
  inherited::MouseDown(Button, Shift, X, Y);
  if (!self) return;
  FDownPos = {X, Y};
  if (Button != mbLeft) return;
  const float w = Width(), h = Height();
  if (PointInRect(FDownPos, GripRect(0, 0)))
    FLeftTopDrag = true;
  else if (PointInRect(FDownPos, GripRect(w, 0)))
    FRightTopDrag = true;
  else if (PointInRect(FDownPos, GripRect(w, h)))
    FRightBottomDrag = true;
  else if (PointInRect(FDownPos, GripRect(0, h)))
    FLeftBottomDrag = true;
  else
    FMoving = true;
}

void TvxSelection::MouseMove(TShiftState Shift, float X, float Y, float Dx, float Dy) {
  const TWeak<TvxVisualObject> self(this);
  inherited::MouseMove(Shift, X, Y, Dx, Dy);
  if (!self) return;
  if (Shift.Empty()) {
    FMovePos = {X, Y};
    const float w = Width(), h = Height();
    const struct {
      // A reference, so that setting it in the loop changes the frame's own field.
      bool& Hot;
      TvxRect Grip;
    } grips[] = {{FLeftTopHot, GripRect(0, 0)},
                 {FRightTopHot, GripRect(w, 0)},
                 {FRightBottomHot, GripRect(w, h)},
                 {FLeftBottomHot, GripRect(0, h)}};
    for (const auto& g : grips) {
      const bool in = PointInRect(FMovePos, g.Grip);
      // Repaints only when the pointer enters or leaves a grip, not on every move.
      if (in == g.Hot) continue;
      g.Hot = in;
      Repaint();
    }
    return;
  }
  if (!Shift.Contains(ssLeft)) return;
  FMovePos = {X, Y};
  if (FMoving) {
    // FDownPos stays fixed, since the pointer's local position shifts as the frame moves. Pressed
    // at 10 and now at 14, the frame moves by 4; the resting pointer then reads 10 again and adds
    // nothing.
    TvxPoint pos = Position().GetPoint();
    pos.X += FMovePos.X - FDownPos.X;
    pos.Y += FMovePos.Y - FDownPos.Y;
    if (TvxVisualObject* parent = VisualParent(this); parent && FParentBounds) {
      if (pos.X < 0) pos.X = 0;
      if (pos.Y < 0) pos.Y = 0;
      // Tested after the left edge, so the right one wins for a frame too wide: 120 in a parent of
      // 100 ends at -20.
      if (pos.X + Width() > parent->Width()) pos.X = parent->Width() - Width();
      if (pos.Y + Height() > parent->Height()) pos.Y = parent->Height() - Height();
    }
    Position().SetX(pos.X);
    Position().SetY(pos.Y);
    if (OnTrack) OnTrack(this);
    return;
  }
  if (FLeftTopDrag || FRightTopDrag || FRightBottomDrag || FLeftBottomDrag) DragCorner();
}

// Works out the dragged corner in the parent's coordinates, turns the step into the frame's units,
// then applies size and position. Exactly one drag flag is expected; with none set the last branch
// would act as bottom left.
void TvxSelection::DragCorner() {
  TvxVisualObject* parent = VisualParent(this);
  TvxPoint m = LocalToAbsolute(FMovePos);
  if (parent) m = parent->AbsoluteToLocal(m);
  // A dragged left or top edge keeps its distance from the pointer, so the corner does not jump as the drag
  // starts: the press point lay that far inside the frame.
  TvxPoint edge{m.X - FDownPos.X, m.Y - FDownPos.Y};
  if (parent && FParentBounds) {
    ClampToParent(m, parent);
    ClampToParent(edge, parent);
  }
  // Covers the area before the change; the repaint at the end covers the new one.
  Repaint();

  const TvxPoint pos = Position().GetPoint();
  // For a dragged left or top edge this is the growth, for a right or bottom edge the whole new
  // size. A frame at (50, 50) of 100 by 80 whose top left edge goes to (40, 45) gets (10, 5): it
  // becomes 110 by 85 and its right edge stays at 150.
  TvxVector d;
  if (FLeftTopDrag)
    d = {pos.X - edge.X, pos.Y - edge.Y, 1};
  else if (FRightTopDrag)
    d = {m.X - pos.X, pos.Y - edge.Y, 1};
  else if (FRightBottomDrag)
    d = {m.X - pos.X, m.Y - pos.Y, 1};
  else
    d = {pos.X - edge.X, m.Y - pos.Y, 1};
  // The step in the frame's own units, for a turned or scaled frame.
  if (parent) d = parent->LocalToAbsoluteVector(d);
  d = AbsoluteToLocalVector(d);

  if (FLeftTopDrag) {
    SetWidth(Width() + d.X);
    SetHeight(Height() + d.Y);
    Position().SetPoint(edge);
  } else if (FRightTopDrag) {
    SetWidth(d.X);
    SetHeight(Height() + d.Y);
    Position().SetY(edge.Y);
  } else if (FRightBottomDrag) {
    SetWidth(d.X);
    SetHeight(d.Y);
  } else {
    SetWidth(Width() + d.X);
    Position().SetX(edge.X);
    SetHeight(d.Y);
  }

  if (FProportional) {
    // Proportional makes the frame square, with the rounded mean of both sides. 110 by 85 gives
    // 98; for a top left drag X then moves from 40 to 52, so the right edge stays at 150. Position
    // is corrected before the size it is computed from is overwritten.
    const float s = std::nearbyint((Width() + Height()) / 2);
    if (FLeftTopDrag) {
      Position().SetX(Position().X() + Width() - s);
      Position().SetY(Position().Y() + Height() - s);
      SetWidth(s);
      SetHeight(s);
    } else if (FRightTopDrag) {
      SetWidth(s);
      Position().SetY(Position().Y() + Height() - s);
      SetHeight(s);
    } else if (FRightBottomDrag) {
      SetWidth(s);
      SetHeight(s);
    } else {
      SetHeight(s);
      Position().SetX(Position().X() + Width() - s);
      SetWidth(s);
    }
  }

  // The position stays: a top or left grip at the minimum pushes the opposite edge.
  if (Width() < FMinSize) SetWidth(static_cast<float>(FMinSize));
  if (Height() < FMinSize) SetHeight(static_cast<float>(FMinSize));

  // OnTrack may free the frame, so the last repaint depends on this reference.
  const TWeak<TvxVisualObject> self(this);
  if (OnTrack) OnTrack(this);
  if (self) Repaint();
}

// Release of any button ends the drag. OnChange also follows a press without movement, since the
// flags are set by the press itself.
void TvxSelection::MouseUp(TMouseButton Button, TShiftState Shift, float X, float Y) {
  const TWeak<TvxVisualObject> self(this);
  inherited::MouseUp(Button, Shift, X, Y);
  if (!self) return;
  const bool dragged = FMoving || FLeftTopDrag || FRightTopDrag || FRightBottomDrag || FLeftBottomDrag;
  // Cleared before the handler, which may free the frame.
  FMoving = FLeftTopDrag = FRightTopDrag = FRightBottomDrag = FLeftBottomDrag = false;
  if (dragged && OnChange) OnChange(this);
}

void TvxSelection::MouseLeave() {
  const TWeak<TvxVisualObject> self(this);
  inherited::MouseLeave();
  if (!self) return;
  FLeftTopHot = FRightTopHot = FRightBottomHot = FLeftBottomHot = false;
  Repaint();
}

// HideSelection stops only the drawing; the mouse handlers and PointInObject here do not look at
// it.
void TvxSelection::Paint() {
  if (FHideSelection) return;
  TvxCanvas* canvas = GetCanvas();
  if (!canvas) return;
  const float opacity = GetAbsoluteOpacity();
  canvas->Fill().SetStyle(vgBrushSolid);
  canvas->Fill().SetColorValue(GripColor);
  canvas->StrokeThickness = 1;
  canvas->Stroke().SetStyle(vgBrushSolid);
  canvas->Stroke().SetColorValue(FrameColor);
  canvas->SetStrokeDash(vgDashDash);
  TvxRect r = GetLocalRect();
  // Half the line's thickness, so that the stroke of 1 falls inside the frame's rectangle.
  InflateRect(r, -0.5f, -0.5f);
  canvas->DrawRect(r, 0, 0, AllCorners, opacity, vgCornerRound);
  // The grips' outlines are drawn with the same canvas stroke and must not be dashed.
  canvas->SetStrokeDash(vgDashSolid);
  const float w = Width(), h = Height();
  const struct {
    bool Hot;
    TvxRect Grip;
  } grips[] = {{FLeftTopHot, GripRect(0, 0)},
               {FRightTopHot, GripRect(w, 0)},
               {FLeftBottomHot, GripRect(0, h)},
               {FRightBottomHot, GripRect(w, h)}};
  for (const auto& g : grips) {
    canvas->Fill().SetColorValue(g.Hot ? HotGripColor : GripColor);
    canvas->FillEllipse(g.Grip, opacity);
    canvas->DrawEllipse(g.Grip, opacity);
  }
}

// Selection point

const TClassInfo& TvxSelectionPoint::StaticClassInfo() { return ClassInfoOf<TvxSelectionPoint>("TvxSelectionPoint"); }

void TvxSelectionPoint::DescribeClass(TClassBuilder<TvxSelectionPoint>& c) {
  using S = TvxSelectionPoint;
  c.Property("ParentBounds", &S::ParentBounds, &S::SetParentBounds).Default(true);
  c.Event("OnChange", &S::OnChange);
  c.Event("OnTrack", &S::OnTrack);
}

TvxSelectionPoint::TvxSelectionPoint(TComponent* AOwner) : TvxVisualObject(AOwner) {
  SetAutoCapture(true);
  SetWidth(6);
  SetHeight(6);
}

// The size is fixed at 6 by 6 whatever is asked for.
void TvxSelectionPoint::SetWidth(float /*Value*/) { inherited::SetWidth(6); }

void TvxSelectionPoint::SetHeight(float /*Value*/) { inherited::SetHeight(6); }

TvxRect TvxSelectionPoint::GetUpdateRect() {
  TvxRect r = inherited::GetUpdateRect();
  // The dot reaches 3 to each side of the origin and its outline half a unit more.
  InflateRect(r, 4, 4);
  return r;
}

// The hit area is centred on the local origin like the dot, not on the 6 by 6 box: (-2, -2) hits,
// (5, 5) does not, and exactly 3 is already outside.
bool TvxSelectionPoint::PointInObject(float X, float Y) {
  const TvxPoint p = AbsoluteToLocal({X, Y});
  return std::fabs(p.X) < 3 && std::fabs(p.Y) < 3;
}

void TvxSelectionPoint::MouseDown(TMouseButton Button, TShiftState Shift, float X, float Y) {
  const TWeak<TvxVisualObject> self(this);
  inherited::MouseDown(Button, Shift, X, Y);
  if (self && Button == mbLeft) FPressed = true;
}

// Puts the dot's centre right under the pointer, without keeping the offset of the press. Without
// a visual parent nothing moves and OnTrack stays silent.
void TvxSelectionPoint::MouseMove(TShiftState Shift, float X, float Y, float Dx, float Dy) {
  const TWeak<TvxVisualObject> self(this);
  inherited::MouseMove(Shift, X, Y, Dx, Dy);
  if (!self || !FPressed) return;
  TvxVisualObject* parent = VisualParent(this);
  if (!parent) return;
  TvxPoint p = parent->AbsoluteToLocal(LocalToAbsolute({X, Y}));
  if (FParentBounds) ClampToParent(p, parent);
  Position().SetX(p.X);
  Position().SetY(p.Y);
  if (OnTrack) OnTrack(this);
}

void TvxSelectionPoint::MouseUp(TMouseButton Button, TShiftState Shift, float X, float Y) {
  const TWeak<TvxVisualObject> self(this);
  inherited::MouseUp(Button, Shift, X, Y);
  if (!self) return;
  // Remembered and cleared first, so that the handler finds the drag ended and may free the point.
  const bool pressed = FPressed;
  FPressed = false;
  if (pressed && OnChange) OnChange(this);
}

// The dot's colour depends on IsMouseOver, so entering and leaving both need a repaint.
void TvxSelectionPoint::MouseEnter() {
  const TWeak<TvxVisualObject> self(this);
  inherited::MouseEnter();
  if (self) Repaint();
}

void TvxSelectionPoint::MouseLeave() {
  const TWeak<TvxVisualObject> self(this);
  inherited::MouseLeave();
  if (self) Repaint();
}

void TvxSelectionPoint::Paint() {
  inherited::Paint();
  TvxCanvas* canvas = GetCanvas();
  if (!canvas) return;
  const float opacity = GetAbsoluteOpacity();
  canvas->StrokeThickness = 1;
  canvas->Stroke().SetStyle(vgBrushSolid);
  canvas->Stroke().SetColorValue(FrameColor);
  canvas->Fill().SetStyle(vgBrushSolid);
  canvas->Fill().SetColorValue(IsMouseOver() ? HotGripColor : GripColor);
  // Centred on the origin, so Position marks the middle of the dot and not its top left corner.
  const TvxRect dot = MakeRect(-3, -3, 3, 3);
  canvas->FillEllipse(dot, opacity);
  canvas->DrawEllipse(dot, opacity);
}
