// Alignment: a visual object places its aligned visual children kind by kind.
#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "foundation/Values_p.h"
#include "visual/VisualObject.h"

namespace {

// Set the first time a layout meets an aligned child, never cleared: from then on every layout runs, so that
// objects which lost their last aligned child still record their size.
bool AlignInUse = false;

// Which entry a child of the kind is placed before when the children of one kind are ordered.
enum class TAlignOrder { Kept, ByTop, ByBottom, ByLeft, ByRight };

struct TAlignRule {
  TvxAlign Kind;
  TAlignOrder Order;
  // The child keeps its own outer width (height) instead of taking the room left.
  bool OwnWidth, OwnHeight;
};

// In placing order: docked edges first, then what fills the rest, then the kinds that follow the parent's size.
constexpr TAlignRule AlignRules[] = {
    {vaMostTop, TAlignOrder::ByTop, false, true},    {vaMostBottom, TAlignOrder::ByBottom, false, true},
    {vaMostLeft, TAlignOrder::ByLeft, true, false},  {vaMostRight, TAlignOrder::ByRight, true, false},
    {vaTop, TAlignOrder::ByTop, false, true},        {vaBottom, TAlignOrder::ByBottom, false, true},
    {vaLeft, TAlignOrder::ByLeft, true, false},      {vaRight, TAlignOrder::ByRight, true, false},
    {vaClient, TAlignOrder::Kept, false, false},     {vaHorizontal, TAlignOrder::Kept, false, true},
    {vaVertical, TAlignOrder::Kept, true, false},    {vaContents, TAlignOrder::Kept, false, false},
    {vaCenter, TAlignOrder::Kept, false, false},     {vaHorzCenter, TAlignOrder::Kept, false, false},
    {vaVertCenter, TAlignOrder::Kept, false, false}, {vaScale, TAlignOrder::Kept, false, false},
    {vaFit, TAlignOrder::Kept, false, false},        {vaFitLeft, TAlignOrder::Kept, false, false},
    {vaFitRight, TAlignOrder::Kept, false, false},   {vaTopRight, TAlignOrder::Kept, true, true},
    {vaBottomLeft, TAlignOrder::Kept, true, true},   {vaBottomRight, TAlignOrder::Kept, true, true},
};

const TAlignRule& RuleOf(TvxAlign Kind) {
  for (const TAlignRule& r : AlignRules)
    if (r.Kind == Kind) return r;
  return AlignRules[0];  // every placed kind is listed
}

float BottomEdge(TvxVisualObject* C) { return C->Position().Y() + C->Height(); }
float RightEdge(TvxVisualObject* C) { return C->Position().X() + C->Width(); }

// The edge the children of a kind are ordered by.
float OrderKey(TAlignOrder Order, TvxVisualObject* C) {
  switch (Order) {
    case TAlignOrder::ByTop:
      return C->Position().Y();
    case TAlignOrder::ByLeft:
      return C->Position().X();
    case TAlignOrder::ByBottom:
      return BottomEdge(C);
    case TAlignOrder::ByRight:
      return RightEdge(C);
    case TAlignOrder::Kept:
      break;
  }
  return 0;
}

struct TKeyed {
  float Key;
  TvxVisualObject* Child;
};

bool KeyLess(const TKeyed& A, const TKeyed& B) { return A.Key < B.Key; }

// Orders the children of one kind, given in child order, exactly as inserting them one by one into a sorted list
// did, in O(n log n). Near edges (top, left) sort ascending with ties in child order, far edges (bottom, right)
// descending with ties in reverse child order. A NaN edge (an infinite place plus an infinite size) compares false
// with everything: at a near edge it sorts as the largest edge listed before it, at a far edge it walls off the
// children listed before it.
void SortForAlign(TAlignOrder Order, std::vector<TKeyed>& List) {
  if (Order == TAlignOrder::Kept) return;
  if (Order == TAlignOrder::ByTop || Order == TAlignOrder::ByLeft) {
    float most = -std::numeric_limits<float>::infinity();
    for (TKeyed& e : List) {
      if (std::isnan(e.Key))
        e.Key = most;
      else
        most = std::max(most, e.Key);
    }
    std::stable_sort(List.begin(), List.end(), KeyLess);
    return;
  }
  auto from = List.begin();
  for (auto at = List.begin();; ++at)
    if (at == List.end() || std::isnan(at->Key)) {
      std::stable_sort(from, at, KeyLess);
      if (at == List.end()) break;
      from = at + 1;
    }
  std::reverse(List.begin(), List.end());
}

float OuterWidth(TvxVisualObject* C) { return C->Width() + C->Padding().Left() + C->Padding().Right(); }
float OuterHeight(TvxVisualObject* C) { return C->Height() + C->Padding().Top() + C->Padding().Bottom(); }

// Fits R into Bounds keeping its proportions, centred. Unlike FitRect it also enlarges a smaller R: a fitted
// child fills the room. A rectangle with nothing to scale is left as it is.
void FitInto(TvxRect& R, const TvxRect& Bounds) {
  const float ratioX = RectWidth(R) / RectWidth(Bounds);
  const float ratioY = RectHeight(R) / RectHeight(Bounds);
  const float ratio = ratioX > ratioY ? ratioX : ratioY;
  if (!(ratio > 0) || !std::isfinite(ratio)) return;
  float w = RectWidth(R) / ratio, h = RectHeight(R) / ratio;
  if (ratio >= 1) {
    w = std::nearbyint(w);
    h = std::nearbyint(h);
  }
  R = {0, 0, w, h};
  CenterRect(R, Bounds);
}

// Clears the guard however the layout ends.
class TAlignGuard {
 public:
  explicit TAlignGuard(TvxVisualObject* AObject) : FObject(AObject) { FObject->LockRealign(); }
  ~TAlignGuard() { FObject->UnlockRealign(); }
  TAlignGuard(const TAlignGuard&) = delete;
  TAlignGuard& operator=(const TAlignGuard&) = delete;

 private:
  TvxVisualObject* FObject;
};

}  // namespace

void TvxVisualObject::Realign() {
  if (IsDestroying() || FDisableAlign) return;
  if ((FWidth > -2 && FWidth < 2) || (FHeight > -2 && FHeight < 2)) return;
  if (IsLoading()) {
    FLastWidth = FWidth;
    FLastHeight = FHeight;
    return;
  }
  if (GetChildrenCount() == 0) return;
  TAlignGuard guard(this);
  if (!AlignInUse) {
    bool aligned = false;
    for (int i = 0; i < GetChildrenCount() && !aligned; ++i)
      if (TvxObject* c = GetChild(i); c && c->GetVisual()) aligned = c->GetVisual()->FAlign != vaNone;
    if (!aligned) return;
    AlignInUse = true;
  }
  TvxRect a{FMargins->Left(), FMargins->Top(), FWidth - FMargins->Right(), FHeight - FMargins->Bottom()};
  for (const TAlignRule& rule : AlignRules) AlignKind(rule.Kind, a);
  if (FWidth != FLastWidth || FHeight != FLastHeight) FEffectsDirty = true;
  FLastWidth = FWidth;
  FLastHeight = FHeight;
  Repaint();
}

void TvxVisualObject::AlignKind(TvxAlign Kind, TvxRect& A) {
  const TAlignOrder order = RuleOf(Kind).Order;
  std::vector<TKeyed> list;
  for (int i = 0; i < GetChildrenCount(); ++i) {
    TvxVisualObject* c = GetChild(i) ? GetChild(i)->GetVisual() : nullptr;
    if (!c || c->FAlign != Kind || !c->FVisible) continue;
    list.push_back({OrderKey(order, c), c});
  }
  SortForAlign(order, list);
  for (const TKeyed& e : list) AlignChild(e.Child, Kind, A);
}

void TvxVisualObject::AlignChild(TvxVisualObject* C, TvxAlign Kind, TvxRect& A) {
  if (!C->FVisible) return;
  const TAlignRule& rule = RuleOf(Kind);
  const TvxBounds& pad = *C->FPadding;
  float ow = OuterWidth(C), oh = OuterHeight(C);
  float w = A.Right - A.Left;
  if (w < 0 || rule.OwnWidth) w = ow;
  float h = A.Bottom - A.Top;
  if (h < 0 || rule.OwnHeight) h = oh;
  float x = A.Left, y = A.Top;
  if (Kind == vaVertical) x = C->FPosition->X() - pad.Left();
  if (Kind == vaHorizontal) y = C->FPosition->Y() - pad.Top();

  // Writes the child's place and size straight into its fields, then rebuilds what depends on them.
  auto place = [&](float X, float Y, float W, float H, bool AlwaysRealign) {
    const TvxRect before = C->GetParentedRect();
    if (!SameSingle(C->FPosition->X(), X) || !SameSingle(C->FPosition->Y(), Y)) {
      TMutedEvent muted(C->FPosition->OnChange);
      C->FPosition->SetPoint({X, Y});
    }
    const bool sized = !SameSingle(C->FWidth, W) || !SameSingle(C->FHeight, H);
    if (sized) {
      C->FWidth = W;
      C->FHeight = H;
    }
    if (sized || AlwaysRealign) C->Realign();
    // An unchanged place gives the same matrix: no rebuild, no repaint. The child may have sized itself.
    if (C->GetParentedRect() != before) C->MatrixChanged(C);
  };

  switch (Kind) {
    case vaTop:
    case vaMostTop:
      A.Top += h;
      break;
    case vaBottom:
    case vaMostBottom:
      A.Bottom -= h;
      y = A.Bottom;
      break;
    case vaLeft:
    case vaMostLeft:
      A.Left += w;
      break;
    case vaRight:
    case vaMostRight:
      A.Right -= w;
      x = A.Right;
      break;
    case vaCenter:
      x = std::trunc((w - ow) / 2) + A.Left;
      w = ow;
      y = std::trunc((h - oh) / 2) + A.Top;
      h = oh;
      break;
    case vaHorzCenter:
      x = std::trunc((w - ow) / 2) + A.Left;
      w = ow;
      break;
    case vaVertCenter:
      y = std::trunc((h - oh) / 2) + A.Top;
      h = oh;
      break;
    case vaContents:
      // The whole parent: its margins do not apply.
      place(pad.Left(), pad.Top(), FWidth - pad.Left() - pad.Right(), FHeight - pad.Top() - pad.Bottom(), true);
      return;
    case vaFit:
    case vaFitLeft:
    case vaFitRight: {
      const TvxRect f{FMargins->Left(), FMargins->Top(), FWidth - FMargins->Right(), FHeight - FMargins->Bottom()};
      TvxRect o{C->FPosition->X() - pad.Left(), C->FPosition->Y() - pad.Top(),
                C->FPosition->X() + C->FWidth + pad.Right(), C->FPosition->Y() + C->FHeight + pad.Bottom()};
      if (RectWidth(f) * RectHeight(f) != 0) {
        FitInto(o, f);
        if (Kind == vaFitLeft) OffsetRect(o, f.Left - o.Left, 0);
        if (Kind == vaFitRight) OffsetRect(o, f.Right - o.Right, 0);
      }
      place(o.Left + pad.Left(), o.Top + pad.Top(), RectWidth(o) - pad.Left() - pad.Right(),
            RectHeight(o) - pad.Top() - pad.Bottom(), true);
      return;
    }
    case vaScale:
      if (FLastWidth > 0 && FLastHeight > 0 && FWidth > 0 && FHeight > 0) {
        const float sx = FWidth / FLastWidth, sy = FHeight / FLastHeight;
        place(C->FPosition->X() * sx, C->FPosition->Y() * sy, C->FWidth * sx, C->FHeight * sy, true);
      }
      return;
    // The corner kinds move through the position's setter, so the child hears of it like any move.
    case vaTopRight:
      C->FPosition->SetX(C->FPosition->X() + FWidth - FLastWidth);
      return;
    case vaBottomLeft:
      C->FPosition->SetY(C->FPosition->Y() + FHeight - FLastHeight);
      return;
    case vaBottomRight:
      C->FPosition->SetPoint({C->FPosition->X() + FWidth - FLastWidth, C->FPosition->Y() + FHeight - FLastHeight});
      return;
    default:
      break;
  }

  place(x + pad.Left(), y + pad.Top(), w - pad.Left() - pad.Right(), h - pad.Top() - pad.Bottom(), false);
  // A child that adjusted its own size while realigning gives back, or takes, the difference.
  ow = OuterWidth(C);
  oh = OuterHeight(C);
  if (ow == w && oh == h) return;
  switch (Kind) {
    case vaTop:
      A.Top -= h - oh;
      break;
    case vaBottom:
      A.Bottom += h - oh;
      break;
    case vaLeft:
      A.Left -= w - ow;
      break;
    case vaRight:
      A.Right += w - ow;
      break;
    case vaClient:
      A.Right += w - ow;
      A.Bottom += h - oh;
      break;
    default:
      break;
  }
}
