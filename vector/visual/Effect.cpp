/*
 * Computes which pixels of an effect's picture must be rendered, filtered or refreshed, and passes
 * setting changes on to the parent. The default source part is the shown part grown by Reach and
 * cut to the whole picture, so a subclass with a symmetric filter need only override Reach.
 * Setters and triggers end in UpdateParentEffects, which makes the parent's picture stale and
 * repaints it.
 */
#include "visual/Effect.h"

#include <algorithm>

#include "model/Routines.h"

TvxPixelRect IntersectPixelRects(const TvxPixelRect& A, const TvxPixelRect& B) {
  TvxPixelRect r{std::max(A.Left, B.Left), std::max(A.Top, B.Top), std::min(A.Right, B.Right),
                 std::min(A.Bottom, B.Bottom)};
  // Disjoint inputs give crossed edges, such as Left 6 and Right 4; returning the zero rect makes
  // all empty results compare equal.
  return r.IsEmpty() ? TvxPixelRect{} : r;
}

TvxPixelRect UnionPixelRects(const TvxPixelRect& A, const TvxPixelRect& B) {
  // An empty rect must not take part in the min and max, or its corners would stretch the union.
  if (A.IsEmpty()) return B;
  if (B.IsEmpty()) return A;
  return {std::min(A.Left, B.Left), std::min(A.Top, B.Top), std::max(A.Right, B.Right), std::max(A.Bottom, B.Bottom)};
}

TvxPixelRect InflatePixelRect(const TvxPixelRect& R, int64_t D) {
  // Growing an empty rect would make pixels out of nothing.
  if (R.IsEmpty()) return R;
  return {R.Left - D, R.Top - D, R.Right + D, R.Bottom + D};
}

const TClassInfo& TvxEffect::StaticClassInfo() { return ClassInfoOf<TvxEffect>("TvxEffect"); }

void TvxEffect::DescribeClass(TClassBuilder<TvxEffect>& c) {
  c.Property("Enabled", &TvxEffect::Enabled, &TvxEffect::SetEnabled).Default(true);
  c.Property("Trigger", &TvxEffect::Trigger, &TvxEffect::SetTrigger);
}

TvxEffect::TvxEffect(TComponent* AOwner) : TvxObject(AOwner) {}

TvxPixelRect TvxEffect::SourceRect(const TvxPixelRect& AShown, const TvxPixelRect& AWhole, float AScale) {
  return IntersectPixelRects(InflatePixelRect(AShown, Reach(AScale)), AWhole);
}

// The default filters the part as if it were a whole picture, which suits only filters that ignore
// a pixel's position.
TvxPixelRect TvxEffect::ProcessPart(TvxCanvas* ACanvas, TvxBitmap& ABitmap, float AScale, const TvxPixelRect& ASource,
                                    const TvxPixelRect&) {
  ProcessEffect(ACanvas, ABitmap, AScale);
  return ASource;
}

TvxPixelRect TvxEffect::ChangedPart(const TvxPixelRect&, const TvxPixelRect& AWhole, float) { return AWhole; }

TvxPixelRect TvxEffect::ChangedWithinReach(const TvxPixelRect& AChanged, const TvxPixelRect& AWhole,
                                           float AScale) const {
  return IntersectPixelRects(InflatePixelRect(AChanged, Reach(AScale)), AWhole);
}

void TvxEffect::SetEnabled(bool Value) {
  if (Value == FEnabled) return;
  FEnabled = Value;
  if (FEnabled && Parent() && Parent()->IsVisual()) Parent()->SetHasEffectDirty(true);
  UpdateParentEffects();
}

void TvxEffect::UpdateParentEffects() {
  // Counted before the early return, so changes made while loading or without a parent still
  // outdate earlier pictures.
  ++FChanges;
  TvxObject* P = Parent();
  if (IsLoading() || !P || !P->IsVisual()) return;
  // The hooks are protected in the object base; member pointers named through this class reach them on the parent.
  (P->*&TvxEffect::SetEffectsDirty)();
  (P->*&TvxEffect::InvalidateUpdateRect)();
  // The destructor puts the real state back even if Repaint throws.
  struct TRestore {
    TvxEffect* Effect;
    bool Enabled;
    ~TRestore() { Effect->FEnabled = Enabled; }
  } Restore{this, FEnabled};
  FEnabled = true;
  (P->*&TvxEffect::Repaint)();
}

void TvxEffect::ApplyTrigger(TvxObject* AInstance, const std::string& ATrigger) {
  if (FTrigger.empty() || !AInstance) return;
  if (LowerCase(FTrigger).find(LowerCase(ATrigger)) == std::string::npos) return;
  // Stays false when no condition names a Boolean property, which disables the effect.
  bool Result = false;
  std::string Items = FTrigger;
  while (!Items.empty()) {
    std::string Value = GetToken(Items, ";");
    const std::string Name = GetToken(Value, "=");
    bool Current = false;
    if (GetBooleanProperty(*AInstance, Name, Current))
      Result = (SameText(Value, "true") && Current) || (SameText(Value, "false") && !Current);
  }
  SetEnabled(Result);
}
