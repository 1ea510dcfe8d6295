/*
 * Scrolls children by shifting one inner content object's children matrix, and keeps the style's
 * bars in step with that shift. Realign measures the children, sets FRange and FViewportSize and
 * shows or hides the bars; the scrolling methods clamp against those two values, so they work from
 * the last completed measurement. Wheel, bar, focus and direct calls end in ScrollTo, which stores
 * the offset in the content and then hands it to the bars. Calls into children, bars or overrides
 * may free the box, so weak references are checked after many of them.
 */
#include "controls/ScrollBox.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "visual/Animation.h"
#include "visual/Effect.h"

namespace {

constexpr float WheelNotch = 120;

// Drops the cached update rectangles of every object below AObject: they all moved with the content.
void InvalidateSubtree(TvxObject* AObject) {
  AObject->ForEachChild([](TvxObject* c) {
    // The recursion goes on below an object without a visual, so visuals nested under it are
    // reached too.
    if (TvxVisualObject* v = c->GetVisual()) v->InvalidateUpdateRect();
    InvalidateSubtree(c);
  });
}

// ALocal (AFrom's own coordinates) as a rectangle in ATo's coordinates.
TvxRect MapRect(TvxVisualObject* AFrom, TvxVisualObject* ATo, const TvxRect& ALocal) {
  // All four corners are mapped because a rotation between the two objects can make any of them
  // the outermost.
  const std::array<TvxPoint, 4> corners = {
      ATo->AbsoluteToLocal(AFrom->LocalToAbsolute({ALocal.Left, ALocal.Top})),
      ATo->AbsoluteToLocal(AFrom->LocalToAbsolute({ALocal.Right, ALocal.Top})),
      ATo->AbsoluteToLocal(AFrom->LocalToAbsolute({ALocal.Right, ALocal.Bottom})),
      ATo->AbsoluteToLocal(AFrom->LocalToAbsolute({ALocal.Left, ALocal.Bottom}))};
  return BoundsOfPoints(corners);
}

}  // namespace

// Scroll content

const TClassInfo& TvxScrollContent::StaticClassInfo() { return ClassInfoOf<TvxScrollContent>("TvxScrollContent"); }

TvxScrollContent::TvxScrollContent(TComponent* AOwner) : TvxContent(AOwner) {
  // The content has the viewport's bounds, so clipping here cuts off whatever is scrolled out of
  // view.
  SetClipChildren(true);
  // Empty room between the children belongs to the box: its presses and wheel reach the box itself.
  SetHitTest(false);
  SetStored(false);
}

// Null while the parent is not a scroll box, so callers test the result.
TvxScrollBox* TvxScrollContent::ScrollBox() const { return dynamic_cast<TvxScrollBox*>(Parent()); }

void TvxScrollContent::SetOffset(const TvxPoint& Value) {
  if (Value.X == FOffset.X && Value.Y == FOffset.Y) return;
  FOffset = Value;
  // The offset reaches the children through GetChildrenMatrix, so FOffset must be set before their
  // absolute matrices are recalculated.
  ForEachChild([](TvxObject* c) {
    if (TvxVisualObject* v = c->GetVisual()) v->RecalcAbsolute();
  });
  InvalidateSubtree(this);
  Repaint();
}

TvxMatrix TvxScrollContent::GetChildrenMatrix() {
  TvxMatrix m = IdentityMatrix;
  // Scrolling forward moves the children back: with an offset of 30, a child at content Y 100
  // shows at 70.
  m.m31 = -FOffset.X;
  m.m32 = -FOffset.Y;
  return m;
}

TvxRect TvxScrollContent::ChildrenBounds() {
  TvxRect r{0, 0, 0, 0};
  // Without this flag the empty start rectangle would join the union, and a lone child spanning 50
  // to 80 would give bounds from 0 to 80.
  bool any = false;
  ForEachChild([&](TvxObject* c) {
    TvxVisualObject* v = c->GetVisual();
    if (!v || !v->Visible()) return;
    const TvxRect b = ChildBounds(*v);
    r = any ? UnionRect(r, b) : b;
    any = true;
  });
  return r;
}

TvxRect TvxScrollContent::ChildBounds(const TvxVisualObject& AChild) {
  const TvxMatrix& m = AChild.LocalMatrix();
  const float w = AChild.Width(), h = AChild.Height();
  // The corners (0,0), (w,0), (w,h) and (0,h) put through the child's local matrix, so a rotated
  // or scaled child counts with its enclosing rectangle.
  const std::array<TvxPoint, 4> corners = {TvxPoint{m.m31, m.m32}, TvxPoint{w * m.m11 + m.m31, w * m.m12 + m.m32},
                                           TvxPoint{w * m.m11 + h * m.m21 + m.m31, w * m.m12 + h * m.m22 + m.m32},
                                           TvxPoint{h * m.m21 + m.m31, h * m.m22 + m.m32}};
  return BoundsOfPoints(corners);
}

void TvxScrollContent::AddObject(TvxObject* AObject) {
  inherited::AddObject(AObject);
  // A new child can change the scroll range, so the box measures again.
  if (TvxScrollBox* box = ScrollBox(); box && !IsLoading() && !IsDestroying()) box->Realign();
}

void TvxScrollContent::RemoveObject(TvxObject* AObject) {
  // Read before the removal, which can change the object's parent.
  const bool child = AObject && AObject->Parent() == this;
  TvxScrollBox* box = ScrollBox();
  const TWeak<TvxScrollContent> self(this);
  if (child && box) box->ContentRemoving(AObject);
  // ContentRemoving is virtual and runs while the object is still a child; an override may free
  // this content.
  if (!self) return;
  inherited::RemoveObject(AObject);
  // The box is looked up again because the removal may have detached the content from it.
  if (child && (box = ScrollBox()) && !IsDestroying() && !box->IsDestroying()) box->Realign();
}

// Scroll box

const TClassInfo& TvxScrollBox::StaticClassInfo() { return ClassInfoOf<TvxScrollBox>("TvxScrollBox"); }

void TvxScrollBox::DescribeClass(TClassBuilder<TvxScrollBox>& c) {
  // The defaults here repeat the initial values of the fields and must change together with them.
  c.Property("ShowScrollBars", &TvxScrollBox::ShowScrollBars, &TvxScrollBox::SetShowScrollBars).Default(true);
  c.Property("UseSmallScrollBars", &TvxScrollBox::UseSmallScrollBars, &TvxScrollBox::SetUseSmallScrollBars)
      .Default(false);
}

TvxScrollBox::TvxScrollBox(TComponent* AOwner) : TvxControl(AOwner) {
  auto* content = new TvxScrollContent(this);
  content->SetParent(this);
  // Set only after SetParent: until then AddObject has no content to redirect to and adds the
  // object to the box itself.
  FContent.Reset(content);
}

void TvxScrollBox::SetShowScrollBars(bool Value) {
  if (FShowScrollBars == Value) return;
  FShowScrollBars = Value;
  Realign();
}

void TvxScrollBox::SetUseSmallScrollBars(bool Value) {
  if (FUseSmallScrollBars == Value) return;
  FUseSmallScrollBars = Value;
  // Realign goes through both pairs of bars, so the pair no longer chosen is hidden in the same
  // pass.
  Realign();
}

TvxPoint TvxScrollBox::ViewportPosition() const {
  return FContent ? FContent->Offset() : TvxPoint{0, 0};
}

TvxPoint TvxScrollBox::ScrollMax() const {
  // A range of 0 to 500 with a viewport of 200 gives 300. The outer max keeps the upper limit from
  // falling below the lower one, which std::clamp requires.
  return {std::max(FRange.Left, FRange.Right - FViewportSize.X),
          std::max(FRange.Top, FRange.Bottom - FViewportSize.Y)};
}

void TvxScrollBox::ScrollTo(float X, float Y) {
  const TvxPoint most = ScrollMax();
  // A NaN keeps the position it would replace.
  const TvxPoint now = ViewportPosition();
  if (std::isnan(X)) X = now.X;
  if (std::isnan(Y)) Y = now.Y;
  // An infinite coordinate lands on the matching end of the range.
  ApplyOffset({std::clamp(X, FRange.Left, most.X), std::clamp(Y, FRange.Top, most.Y)});
  // Runs even when the clamped offset is unchanged, so a bar holding a value outside the range is
  // given the real position again.
  UpdateBars();
}

void TvxScrollBox::ApplyOffset(const TvxPoint& P) {
  if (TvxScrollContent* content = FContent.Get()) content->SetOffset(P);
}

void TvxScrollBox::ScrollRectInView(const TvxRect& R) {
  TvxPoint p = ViewportPosition();
  // The far edges come first so that the near edges win. With a viewport 100 high at 0, a
  // rectangle from 150 to 180 scrolls to 80; one from 150 to 300 first gives 200, then its top
  // pulls that back to 150.
  if (R.Right > p.X + FViewportSize.X) p.X = R.Right - FViewportSize.X;
  if (R.Left < p.X) p.X = R.Left;
  if (R.Bottom > p.Y + FViewportSize.Y) p.Y = R.Bottom - FViewportSize.Y;
  if (R.Top < p.Y) p.Y = R.Top;
  ScrollTo(p.X, p.Y);
}

void TvxScrollBox::ScrollInView(TvxVisualObject* AObject) {
  TvxScrollContent* content = FContent.Get();
  if (!content || !AObject) return;
  bool inside = false;
  // The search starts at the parent, so the content itself does not count as inside.
  for (TvxObject* p = AObject->Parent(); p && !inside; p = p->Parent()) inside = p == content;
  if (!inside) return;
  TvxRect r = MapRect(AObject, content, AObject->GetLocalRect());
  const TvxPoint at = content->Offset();
  // MapRect gives the place where the object shows now, already shifted; adding the offset turns
  // it into content coordinates. An object showing at 70 with an offset of 30 lies at 100.
  OffsetRect(r, at.X, at.Y);
  ScrollRectInView(r);
}

TvxRect TvxScrollBox::ViewportRect() {
  TvxVisualObject* part = FContentPart.Get();
  // Without a usable content part in the style, the whole box is the viewport.
  if (!part || !part->IsVisibleWithParents()) return {0, 0, Width(), Height()};
  return MapRect(part, this, part->GetLocalRect());
}

TvxScrollBar* TvxScrollBox::VScrollBar() const {
  TvxScrollBar* bar = (FUseSmallScrollBars ? FVSmallBar : FVBar).Get();
  return bar && bar->Visible() ? bar : nullptr;
}

TvxScrollBar* TvxScrollBox::HScrollBar() const {
  TvxScrollBar* bar = (FUseSmallScrollBars ? FHSmallBar : FHBar).Get();
  return bar && bar->Visible() ? bar : nullptr;
}

void TvxScrollBox::AddObject(TvxObject* AObject) {
  TvxScrollContent* content = FContent.Get();
  // The style copy, effects and animations belong to the box itself; everything else is content.
  if (content && AObject && AObject != content && !IsInstallingStyle(AObject) &&
      !dynamic_cast<TvxEffect*>(AObject) && !dynamic_cast<TvxAnimation*>(AObject)) {
    content->AddObject(AObject);
    return;
  }
  inherited::AddObject(AObject);
}

void TvxScrollBox::RemoveObject(TvxObject* AObject) {
  TvxScrollContent* content = FContent.Get();
  // AddObject may have passed the object on to the content, so a removal asked of the box has to
  // follow it there.
  if (content && AObject && AObject->Parent() == content) {
    content->RemoveObject(AObject);
    return;
  }
  inherited::RemoveObject(AObject);
}

void TvxScrollBox::ContentRemoving(TvxObject*) {}

void TvxScrollBox::ArrangeContent(const TvxPoint&) {
  if (TvxScrollContent* content = FContent.Get()) content->Realign();
}

float TvxScrollBox::LineStep(bool) const { return 16; }

void TvxScrollBox::ApplyStyle() {
  inherited::ApplyStyle();
  FContentPart.Reset(dynamic_cast<TvxVisualObject*>(FindResource("content")));
  // Each bar follows the part's name, whatever orientation the style gave it.
  auto bar = [this](TWeak<TvxScrollBar>& ABar, const char* AName, TvxOrientation AOrientation) {
    auto* found = dynamic_cast<TvxScrollBar*>(FindResource(AName));
    ABar.Reset(found);
    if (!found) return;
    // Realign and BarChanged choose the axis by the bar's orientation, so it must be right before
    // either of them runs.
    found->SetOrientation(AOrientation);
    found->OnChange.Bind(this, &TvxScrollBox::BarChanged);
  };
  bar(FVBar, "vscrollbar", vgVertical);
  bar(FHBar, "hscrollbar", vgHorizontal);
  bar(FVSmallBar, "vsmallscrollbar", vgVertical);
  bar(FHSmallBar, "hsmallscrollbar", vgHorizontal);
  Realign();
}

void TvxScrollBox::FreeStyle() {
  // The references go before the inherited call, so nothing run during it can reach style parts
  // through them.
  FContentPart.Reset(nullptr);
  FVBar.Reset(nullptr);
  FHBar.Reset(nullptr);
  FVSmallBar.Reset(nullptr);
  FHSmallBar.Reset(nullptr);
  inherited::FreeStyle();
}

void TvxScrollBox::Realign() {
  // The work below can call Realign again, for instance when an object is added to the content;
  // FRealigning turns such nested calls away.
  if (DisableAlign() || IsDestroying() || FRealigning) return;
  const TWeak<TvxScrollBox> self(this);
  FRealigning = true;
  struct TGuard {
    // The guard clears the flag on each return, but only if the box still exists. It refers to
    // self, which is declared first and so outlives it.
    const TWeak<TvxScrollBox>& Self;
    ~TGuard() {
      if (Self) Self->FRealigning = false;
    }
  } guard{self};
  inherited::Realign();
  TvxScrollContent* content = FContent.Get();
  if (!self || IsLoading() || !content) return;
  // Bars shown for content that has shrunk since would stay, measured against the viewport they narrow: they go
  // first when the content fits the room they would leave.
  if (FShowScrollBars) {
    const TvxRect vp = ViewportRect();
    // The viewport as it would be without the bars now shown: 184 wide beside a vertical bar of 16
    // gives 200.
    TvxPoint room{RectWidth(vp), RectHeight(vp)};
    bool shown = false;
    for (const TWeak<TvxScrollBar>* bar : {&FVBar, &FVSmallBar, &FHBar, &FHSmallBar})
      if (TvxScrollBar* b = bar->Get(); b && b->Visible()) {
        shown = true;
        if (b->Orientation() == vgVertical)
          room.X += b->Width();
        else
          room.Y += b->Height();
      }
    if (shown) {
      // Worked out where it can be: arranged for the wider room and back, a long list would move every item twice
      // at each realign.
      std::optional<TvxRect> arranged = ArrangedBounds(room);
      if (!arranged) {
        content->SetBounds(vp.Left, vp.Top, std::max(0.0f, room.X), std::max(0.0f, room.Y));
        ArrangeContent(room);
        // ArrangeContent may free the content, and the raw pointer would not tell.
        if (!self || !FContent) return;
        arranged = content->ChildrenBounds();
      }
      const TvxRect b = *arranged;
      // Children reaching above or left of the origin need scrolling too, so a negative Top or
      // Left does not fit.
      const bool fits = b.Top >= 0 && b.Bottom <= room.Y && (VerticalOnly() || (b.Left >= 0 && b.Right <= room.X));
      if (fits) {
        for (const TWeak<TvxScrollBar>* bar : {&FVBar, &FVSmallBar, &FHBar, &FHSmallBar})
          if (TvxScrollBar* s = bar->Get(); s && s->Visible()) s->SetVisible(false);
        if (!self) return;
        // Lets the style give the freed room to its content part before the loop below reads the
        // viewport.
        if (TvxVisualObject* style = StyleObject() ? StyleObject()->GetVisual() : nullptr) style->Realign();
      }
    }
  }
  // Showing a bar narrows the viewport, which may call for the other bar: a few rounds settle it. Where the
  // content's extent is worked out without arranging it, the bars are settled first and the content arranged once,
  // in its final room: a long list is not arranged again for each bar it brings.
  for (int round = 0; round < 4; ++round) {
    // Read afresh in each round, since bars changed in the round before move the content part.
    const TvxRect vp = ViewportRect();
    const TvxPoint size{std::max(0.0f, RectWidth(vp)), std::max(0.0f, RectHeight(vp))};
    content->SetBounds(vp.Left, vp.Top, size.X, size.Y);
    const std::optional<TvxRect> worked = ArrangedBounds(size);
    if (!worked) {
      ArrangeContent(size);
      if (!self || !FContent) return;
    }
    const TvxRect b = worked ? *worked : content->ChildrenBounds();
    FViewportSize = size;
    // The range covers at least the viewport at the origin. Children from -20 to 350 in a height
    // of 200 give -20 to 350, so the position can run from -20 to 150.
    FRange = {std::min(0.0f, b.Left), std::min(0.0f, b.Top), std::max(size.X, b.Right), std::max(size.Y, b.Bottom)};
    if (VerticalOnly()) {
      // A range exactly as wide as the viewport leaves no sideways travel and makes needH false.
      FRange.Left = 0;
      FRange.Right = size.X;
    }
    const bool needV = RectHeight(FRange) > size.Y, needH = RectWidth(FRange) > size.X;
    bool changed = false;
    auto show = [&](const TWeak<TvxScrollBar>& ABar, bool AShow) {
      // Only a bar that exists and really switches counts as a change, so a style without bars
      // settles in the first round.
      if (TvxScrollBar* bar = ABar.Get(); bar && bar->Visible() != AShow) {
        bar->SetVisible(AShow);
        changed = true;
      }
    };
    show(FVBar, FShowScrollBars && needV && !FUseSmallScrollBars);
    show(FHBar, FShowScrollBars && needH && !FUseSmallScrollBars);
    show(FVSmallBar, FShowScrollBars && needV && FUseSmallScrollBars);
    show(FHSmallBar, FShowScrollBars && needH && FUseSmallScrollBars);
    if (!self) return;
    if (!changed) {
      // The worked out bounds moved nothing, so the children are placed here, once the bars have
      // settled.
      if (worked) ArrangeContent(size);
      if (!self || !FContent) return;
      break;
    }
    // The style has to make room for the switched bars before the next round measures.
    if (TvxVisualObject* style = StyleObject() ? StyleObject()->GetVisual() : nullptr) style->Realign();
  }
  const TvxPoint at = ViewportPosition(), most = ScrollMax();
  // The old position may lie beyond the new range: with a viewport of 200 and a range shrunk to
  // 250, an offset of 120 becomes 50.
  ApplyOffset({std::clamp(at.X, FRange.Left, most.X), std::clamp(at.Y, FRange.Top, most.Y)});
  UpdateBars();
}

void TvxScrollBox::UpdateBars() {
  const TWeak<TvxScrollBox> self(this);
  // Keeps BarChanged from scrolling the box to a half-updated value while the setters below run.
  FUpdatingBars = true;
  const TvxPoint at = ViewportPosition();
  auto update = [&](const TWeak<TvxScrollBar>& ABar, bool AVertical) {
    TvxScrollBar* bar = ABar.Get();
    if (!self || !bar) return;
    bar->SetMin(AVertical ? FRange.Top : FRange.Left);
    // The weak reference is tested before each further setter, as the one before may have led to
    // the bar being freed.
    if (ABar) bar->SetMax(AVertical ? FRange.Bottom : FRange.Right);
    if (ABar) bar->SetViewportSize(AVertical ? FViewportSize.Y : FViewportSize.X);
    if (ABar) bar->SetSmallChange(LineStep(AVertical));
    // The value goes last, when the limits it has to lie within are in place.
    if (ABar) bar->SetValue(AVertical ? at.Y : at.X);
  };
  update(FVBar, true);
  update(FHBar, false);
  update(FVSmallBar, true);
  update(FHSmallBar, false);
  if (self) FUpdatingBars = false;
}

void TvxScrollBox::BarChanged(TPersistent* Sender) {
  if (FUpdatingBars) return;
  auto* bar = dynamic_cast<TvxScrollBar*>(Sender);
  if (!bar) return;
  // The bar moves its own axis only; the other keeps its current position.
  const TvxPoint at = ViewportPosition();
  if (bar->Orientation() == vgVertical)
    ScrollTo(at.X, bar->Value());
  else
    ScrollTo(bar->Value(), at.Y);
}

void TvxScrollBox::MouseWheel(TShiftState Shift, int32_t WheelDelta, bool& Handled) {
  const TWeak<TvxScrollBox> self(this);
  inherited::MouseWheel(Shift, WheelDelta, Handled);
  // The inherited handling comes first; if it takes the wheel, this box stays still.
  if (!self || Handled) return;
  const TvxPoint before = ViewportPosition(), most = ScrollMax();
  // A box that cannot scroll down and up turns the plain wheel sideways.
  const bool sideways = Shift.Contains(ssShift) || !(most.Y > FRange.Top);
  // A positive delta scrolls towards the start. With a line step of 16 a notch is 48, so a delta
  // of 120 moves by -48 and one of -60 by 24.
  const float by = -WheelDelta / WheelNotch * WheelStep(!sideways);
  if (sideways)
    ScrollTo(before.X + by, before.Y);
  else
    ScrollTo(before.X, before.Y + by);
  if (!self) return;
  const TvxPoint after = ViewportPosition();
  // At the end of its range the wheel goes on to the boxes around this one.
  Handled = after.X != before.X || after.Y != before.Y;
}

void TvxScrollBox::ChildFocused(TvxVisualObject* AObject) {
  const TWeak<TvxScrollBox> self(this);
  inherited::ChildFocused(AObject);
  // ScrollInView ignores objects that are not below the content.
  if (self) ScrollInView(AObject);
}

// Variants

const TClassInfo& TvxVertScrollBox::StaticClassInfo() { return ClassInfoOf<TvxVertScrollBox>("TvxVertScrollBox"); }

// This variant scrolls as its base does, limited to one axis by its VerticalOnly override.
TvxVertScrollBox::TvxVertScrollBox(TComponent* AOwner) : TvxScrollBox(AOwner) {}

const TClassInfo& TvxFramedScrollBox::StaticClassInfo() {
  return ClassInfoOf<TvxFramedScrollBox>("TvxFramedScrollBox");
}

TvxFramedScrollBox::TvxFramedScrollBox(TComponent* AOwner) : TvxScrollBox(AOwner) {}

const TClassInfo& TvxFramedVertScrollBox::StaticClassInfo() {
  return ClassInfoOf<TvxFramedVertScrollBox>("TvxFramedVertScrollBox");
}

// Descends from the framed box, not from TvxVertScrollBox, and so needs a VerticalOnly override of
// its own.
TvxFramedVertScrollBox::TvxFramedVertScrollBox(TComponent* AOwner) : TvxFramedScrollBox(AOwner) {}
