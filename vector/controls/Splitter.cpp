/*
 * Lets a dragged bar resize a sibling aligned to the same edge, and builds a two-part layout
 * around such a bar. MouseDown picks the target and records its size and upper limit, MouseMove
 * derives each new size from those starting values, and MouseUp ends the drag. The layout's
 * Realign gives its first part and the bar the same alignment, which is how the bar finds that
 * part as its target. The inherited Realign then does the placing.
 */
#include "controls/Splitter.h"

#include <algorithm>
#include <cmath>

namespace {

// Tells whether an alignment takes its room from the split's own axis; alignments that fill the
// rest do not count.
bool IsEdge(TvxAlign A, bool ASideways) {
  return ASideways ? (A == vaLeft || A == vaRight || A == vaMostLeft || A == vaMostRight)
                   : (A == vaTop || A == vaBottom || A == vaMostTop || A == vaMostBottom);
}

// The size along the split of a child, its outer spacing included.
float OuterAlong(const TvxVisualObject& C, bool ASideways) {
  return ASideways ? C.Width() + C.Padding().Left() + C.Padding().Right()
                   : C.Height() + C.Padding().Top() + C.Padding().Bottom();
}

}  // namespace

// Splitter

const TClassInfo& TvxSplitter::StaticClassInfo() { return ClassInfoOf<TvxSplitter>("TvxSplitter"); }

void TvxSplitter::DescribeClass(TClassBuilder<TvxSplitter>& c) {
  c.Property("MinSize", &TvxSplitter::MinSize, &TvxSplitter::SetMinSize).Default(20.0f);
}

TvxSplitter::TvxSplitter(TComponent* AOwner) : TvxControl(AOwner) {
  SetAutoCapture(true);
  SetCursor(crHSplit);
}

void TvxSplitter::SetMinSize(float Value) {
  // NaN and infinities leave the old value in place; a negative value becomes 0.
  if (std::isfinite(Value)) FMinSize = std::max(Value, 0.0f);
}

bool TvxSplitter::Sideways() const {
  const TvxAlign a = Align();
  // Whatever is not aligned to top or bottom counts as sideways, even with no edge at all; Target
  // turns those cases away.
  return !(a == vaTop || a == vaBottom || a == vaMostTop || a == vaMostBottom);
}

void TvxSplitter::SetAlign(TvxAlign Value) {
  inherited::SetAlign(Value);
  SetCursor(Sideways() ? crHSplit : crVSplit);
  TurnGrip();
}

TvxVisualObject* TvxSplitter::Target() {
  const TvxAlign a = Align();
  const bool sideways = Sideways();
  if (!IsEdge(a, sideways)) return nullptr;
  TvxObject* parent = Parent();
  if (!parent) return nullptr;
  // Left and top bars resize what lies before them, right and bottom bars what lies after them.
  const bool before = a == vaLeft || a == vaMostLeft || a == vaTop || a == vaMostTop;
  const float nearEdge = sideways ? Position().X() - Padding().Left() : Position().Y() - Padding().Top();
  const float farEdge =
      sideways ? Position().X() + Width() + Padding().Right() : Position().Y() + Height() + Padding().Bottom();
  TvxVisualObject* best = nullptr;
  float bestGap = 0;
  for (int i = 0; i < parent->GetChildrenCount(); ++i) {
    TvxVisualObject* c = parent->GetChild(i) ? parent->GetChild(i)->GetVisual() : nullptr;
    // The alignment must match exactly: a vaLeft splitter passes over a vaMostLeft sibling.
    if (!c || c == this || !c->Visible() || c->Align() != a) continue;
    const float start = sideways ? c->Position().X() - c->Padding().Left() : c->Position().Y() - c->Padding().Top();
    const float end = start + OuterAlong(*c, sideways);
    // Half a pixel of slack: the edges are sums of floats.
    const float gap = before ? nearEdge - end : start - farEdge;
    // A negative gap means the sibling is on the wrong side. For a left splitter at 100, a sibling
    // ending at 100 has gap 0 and one ending at 60 has gap 40, so the first is chosen.
    if (gap < -0.5f) continue;
    // On equal gaps the earlier child stays the choice.
    if (!best || gap < bestGap) {
      best = c;
      bestGap = gap;
    }
  }
  return best;
}

float TvxSplitter::AlongDrag(float X, float Y) {
  const TvxPoint abs = LocalToAbsolute({X, Y});
  TvxVisualObject* parent = Parent() ? Parent()->GetVisual() : nullptr;
  // Measured in the parent's coordinates because the splitter moves with the resized target; its
  // own coordinates would shift under the pointer.
  const TvxPoint p = parent ? parent->AbsoluteToLocal(abs) : abs;
  return Sideways() ? p.X : p.Y;
}

void TvxSplitter::MouseDown(TMouseButton Button, TShiftState Shift, float X, float Y) {
  const TWeak<TvxSplitter> self(this);
  inherited::MouseDown(Button, Shift, X, Y);
  if (!self || Button != mbLeft) return;
  TvxVisualObject* target = Target();
  FTarget.Reset(target);
  // Without a sibling to resize, the press starts no drag.
  FDragging = target != nullptr;
  if (!FDragging) return;
  const bool sideways = Sideways();
  FDownAt = AlongDrag(X, Y);
  FDownSize = sideways ? target->Width() : target->Height();
  // What is left to the objects that fill the rest: the parent less its margins and every edge-aligned child.
  TvxVisualObject* parent = Parent()->GetVisual();
  float left = 0;
  if (parent) {
    left = sideways ? parent->Width() - parent->Margins().Left() - parent->Margins().Right()
                    : parent->Height() - parent->Margins().Top() - parent->Margins().Bottom();
    for (int i = 0; i < parent->GetChildrenCount(); ++i) {
      TvxVisualObject* c = parent->GetChild(i) ? parent->GetChild(i)->GetVisual() : nullptr;
      // The target and the splitter are edge-aligned themselves, so their sizes are taken off here
      // as well.
      if (c && c->Visible() && IsEdge(c->Align(), sideways)) left -= OuterAlong(*c, sideways);
    }
  }
  // In a parent 400 wide with a target of 100 and a splitter of 6, 294 is left; a MinSize of 20
  // then allows 374. When less than MinSize is left, the outer max keeps the starting size as the
  // limit, so the target cannot grow but is not made to shrink.
  FMostSize = std::max(FDownSize, FDownSize + left - FMinSize);
}

void TvxSplitter::MouseMove(TShiftState Shift, float X, float Y, float Dx, float Dy) {
  const TWeak<TvxSplitter> self(this);
  inherited::MouseMove(Shift, X, Y, Dx, Dy);
  TvxVisualObject* target = FTarget.Get();
  if (!self || !FDragging || !target) return;
  const TvxAlign a = Align();
  // The whole way since the press, not the last step: after running past a limit, the edge moves
  // again only when the pointer is back at it.
  const float moved = AlongDrag(X, Y) - FDownAt;
  // Right and bottom targets lie after the splitter, so moving forward shrinks them.
  const bool grows = a == vaLeft || a == vaMostLeft || a == vaTop || a == vaMostTop;
  float size = FDownSize + (grows ? moved : -moved);
  // The least first: a target already under MinSize only grows.
  size = std::min(size, FMostSize);
  // A target that started at 12 with a MinSize of 20 has 12 as its lower limit, so it does not
  // jump at the first move.
  size = std::max(size, std::min(FMinSize, FDownSize));
  size = std::round(size);
  if (Sideways())
    target->SetWidth(size);
  else
    target->SetHeight(size);
}

void TvxSplitter::MouseUp(TMouseButton Button, TShiftState Shift, float X, float Y) {
  // Releasing another button leaves the drag running.
  if (Button == mbLeft) {
    FDragging = false;
    FTarget.Reset();
  }
  inherited::MouseUp(Button, Shift, X, Y);
}

void TvxSplitter::ApplyStyle() {
  const TWeak<TvxSplitter> self(this);
  inherited::ApplyStyle();
  if (self) TurnGrip();
}

void TvxSplitter::Realign() {
  if (DisableAlign() || IsDestroying()) return;
  const TWeak<TvxSplitter> self(this);
  inherited::Realign();
  if (self) TurnGrip();
}

void TvxSplitter::TurnGrip() {
  TvxObject* found = StyleObject() ? StyleObject()->FindResource("grip") : nullptr;
  TvxVisualObject* grip = found ? found->GetVisual() : nullptr;
  if (!grip) return;
  // Compared before swapping, so repeated calls do not turn the grip back. A grip 4 by 30 suits a
  // sideways split; for an up and down split it becomes 30 by 4.
  const bool long_ = grip->Height() > grip->Width();
  if (long_ != Sideways()) grip->SetBounds(grip->Position().X(), grip->Position().Y(), grip->Height(), grip->Width());
}

// Split layout

const TClassInfo& TvxSplitLayout::StaticClassInfo() { return ClassInfoOf<TvxSplitLayout>("TvxSplitLayout"); }

void TvxSplitLayout::DescribeClass(TClassBuilder<TvxSplitLayout>& c) {
  c.Property("Orientation", &TvxSplitLayout::Orientation, &TvxSplitLayout::SetOrientation).Default(vgHorizontal);
}

TvxSplitLayout::TvxSplitLayout(TComponent* AOwner) : TvxLayout(AOwner) {
  // Part of the layout: never written with it, made again by every layout read back.
  auto* splitter = new TvxSplitter(this);
  splitter->SetStored(false);
  splitter->SetWidth(6);
  splitter->SetAlign(vaLeft);
  splitter->SetParent(this);
  // Set last: a Realign reached from SetParent still finds no splitter and only runs the inherited
  // one.
  FSplitter.Reset(splitter);
}

void TvxSplitLayout::SetOrientation(TvxOrientation Value) {
  if (FOrientation == Value) return;
  FOrientation = Value;
  if (TvxSplitter* s = FSplitter.Get()) {
    // The orientation has already changed, so the old thickness is on the other axis. A bar 6 wide
    // and 300 high becomes 6 by 6, and alignment then sets its length.
    const float thick = FOrientation == vgHorizontal ? s->Height() : s->Width();
    s->SetBounds(s->Position().X(), s->Position().Y(), thick, thick);
  }
  Realign();
}

TvxVisualObject* TvxSplitLayout::Part(int AIndex) const {
  for (int i = 0; i < GetChildrenCount(); ++i) {
    TvxVisualObject* c = GetChild(i) ? GetChild(i)->GetVisual() : nullptr;
    if (!c || c == FSplitter.Get()) continue;
    // Counts visual children in child order, hidden ones included, with the splitter left out.
    if (AIndex-- == 0) return c;
  }
  return nullptr;
}

void TvxSplitLayout::AddObject(TvxObject* AObject) {
  inherited::AddObject(AObject);
  if (!IsLoading()) Realign();
}

void TvxSplitLayout::RemoveObject(TvxObject* AObject) {
  inherited::RemoveObject(AObject);
  if (!IsLoading() && !IsDestroying()) Realign();
}

void TvxSplitLayout::Realign() {
  // The alignment and size changes below can ask for another Realign, which stops here.
  if (FArranging) return;
  TvxSplitter* splitter = FSplitter.Get();
  if (IsLoading() || IsDestroying() || DisableAlign() || !splitter) {
    inherited::Realign();
    return;
  }
  const TWeak<TvxSplitLayout> self(this);
  FArranging = true;
  {
    struct TGuard {
      const TWeak<TvxSplitLayout>& Self;
      ~TGuard() {
        if (Self) Self->FArranging = false;
      }
    } guard{self};
    const bool sideways = FOrientation == vgHorizontal;
    // Children after the second keep their own alignment.
    TvxVisualObject* first = Part(0);
    TvxVisualObject* second = Part(1);
    const TvxAlign edge = sideways ? vaLeft : vaTop;
    // The first part keeps its size, the split, also while it is alone.
    if (first) first->SetAlign(edge);
    if (self && second) second->SetAlign(vaClient);
    if (!self) return;
    splitter->SetVisible(first && second);
    splitter->SetAlign(edge);
    if (first && second) {
      // A layout made smaller leaves the second part its least size, as a drag would.
      const float room = sideways ? Width() - Margins().Left() - Margins().Right()
                                  : Height() - Margins().Top() - Margins().Bottom();
      const float thick = sideways ? splitter->Width() : splitter->Height();
      const float most = room - thick - splitter->MinSize();
      const float size = sideways ? first->Width() : first->Height();
      // With room 300, a bar of 6 and a MinSize of 20, a first part of 350 shrinks to 274. If even
      // the first part would fall below MinSize, its size is left alone.
      if (size > most && most >= splitter->MinSize()) {
        if (sideways)
          first->SetWidth(most);
        else
          first->SetHeight(most);
      }
      if (!self) return;
    }
    // Ordered after the first part: edge-aligned children are placed by where they stand.
    if (first && second)
      splitter->Position().SetPoint(sideways ? TvxPoint{first->Position().X() + first->Width() + 1, 0}
                                             : TvxPoint{0, first->Position().Y() + first->Height() + 1});
  }
  // The block above has ended, so the guard has already cleared FArranging when the children are
  // placed.
  if (self) inherited::Realign();
}
