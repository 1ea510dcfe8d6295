// Painting of visual objects: the walk over the children with its culling and clipping, the drag highlight,
// PaintTo, and the effect pictures cached per effect.
#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>

#include "foundation/Canvas.h"
#include "foundation/Values_p.h"
#include "visual/Effect.h"
#include "visual/VisualObject.h"

namespace {

// Effect pictures are cut at this many pixels a side: their size follows the absolute scale, which nothing bounds.
constexpr float MaxEffectSide = 8192;
constexpr TvxColor DragHighlightColor = 0xB2005ACC;

// Saves a canvas state and restores it on every path out.
class TSavedState {
 public:
  explicit TSavedState(TvxCanvas* ACanvas) : FCanvas(ACanvas), FIndex(ACanvas->SaveState()) {}
  ~TSavedState() { Restore(); }
  TSavedState(const TSavedState&) = delete;
  TSavedState& operator=(const TSavedState&) = delete;
  void Restore() {
    // A paint handler may have freed the window, and the canvas with it.
    if (FIndex >= 0 && FCanvas) FCanvas->RestoreState(FIndex);
    FIndex = -1;
  }

 private:
  TWeak<TvxCanvas> FCanvas;
  int32_t FIndex;
};

TvxEffect* AsEnabledEffect(TvxObject* AObject) {
  auto* e = dynamic_cast<TvxEffect*>(AObject);
  return e && e->Enabled() ? e : nullptr;
}

}  // namespace

void TvxVisualObject::ApplyResource() {
  ForEachChild([](TvxObject* c) {
    if (TvxVisualObject* v = c->GetVisual()) v->ApplyResource();
  });
}

TvxCanvas* TvxVisualObject::GetCanvas() const {
  if (FTempCanvas) return FTempCanvas;
  return Scene() ? Scene()->GetCanvas() : nullptr;
}

void TvxVisualObject::SetTempCanvas(TvxCanvas* Value) {
  FTempCanvas = Value;
  ForEachChild([Value](TvxObject* c) {
    if (TvxVisualObject* v = c->GetVisual()) v->SetTempCanvas(Value);
  });
}

void TvxVisualObject::SetPaintingToCanvas(bool Value) {
  FPaintingToCanvas = Value;
  ForEachChild([Value](TvxObject* c) {
    if (TvxVisualObject* v = c->GetVisual()) v->SetPaintingToCanvas(Value);
  });
}

bool TvxVisualObject::HasEffect() {
  if (HasEffectDirty()) {
    SetHasEffectDirty(false);
    bool has = false;
    if (!DisableEffect())
      for (int i = 0; i < GetChildrenCount() && !has; ++i)
        if (auto* e = dynamic_cast<TvxEffect*>(GetChild(i))) has = e->Enabled() || !e->Trigger().empty();
    SetHasEffectCached(has);
  }
  return HasEffectCached();
}

bool TvxVisualObject::HasDisablePaintEffect() const {
  if (DisableEffect()) return false;
  for (int i = 0; i < GetChildrenCount(); ++i)
    if (TvxEffect* e = AsEnabledEffect(GetChild(i)); e && e->DisablePaint()) return true;
  return false;
}

bool TvxVisualObject::HasDrawAfterEffect() const {
  if (DisableEffect()) return false;
  for (int i = 0; i < GetChildrenCount(); ++i)
    if (TvxEffect* e = AsEnabledEffect(GetChild(i)); e && e->DrawAfter()) return true;
  return false;
}

TvxBitmap* TvxVisualObject::EffectBitmap(const TvxEffect* AEffect) const {
  for (const TEffectCache& c : FEffectCaches)
    if (c.Effect == AEffect) return c.Bitmap.get();
  return nullptr;
}

void TvxVisualObject::UpdateEffects() {
  if (!HasEffect()) return;
  FEffectsDirty = true;
  MarkAncestorEffectsStale();
}

void TvxVisualObject::MarkAncestorEffectsStale() {
  for (TvxObject* a = Parent(); a; a = a->Parent())
    if (TvxVisualObject* v = a->GetVisual(); v && v->HasEffect()) v->FEffectsDirty = true;
}

// Children

void TvxVisualObject::PaintChildren() {
  if (!Scene() || GetChildrenCount() == 0) return;
  TvxCanvas* canvas = GetCanvas();
  if (!canvas) return;
  // The walk skips children freed or moved meanwhile: hooks and nested loops may change the list.
  ForEachChild([&](TvxObject* c) {
    TvxVisualObject* child = c->GetVisual();
    if (!child || !child->FVisible) return;
    PaintChild(child, canvas);
  });
}

void TvxVisualObject::PaintChild(TvxVisualObject* AChild, TvxCanvas* ACanvas) {
  AChild->SetScene(Scene());
  if (FClipChildren && !RectsIntersect(AChild->GetUpdateRect(), GetUpdateRect())) return;
  TWeak<TvxObject> child(AChild);
  bool needsPaint = AChild->FPaintingToCanvas;
  if (!needsPaint && Scene()) {
    const TvxRect area = UnionRect(AChild->GetUpdateRect(), AChild->GetChildrenRect());
    const int32_t count = Scene()->GetUpdateRectsCount();
    for (int32_t i = 0; i < count && !needsPaint; ++i) needsPaint = RectsIntersect(area, Scene()->GetUpdateRects(i));
  }
  if (needsPaint) {
    std::optional<TSavedState> clip;
    if (FClipChildren && AChild->FCanClipped) {
      clip.emplace(ACanvas);
      ACanvas->SetMatrix(GetAbsoluteMatrix());
      ACanvas->IntersectClipRect(GetClipRect());
    }
    ACanvas->SetMatrix(AChild->GetAbsoluteMatrix());
    AChild->BeforePaint();
    if (!child) return;
    if (!AChild->HasDrawAfterEffect()) AChild->ApplyEffects();
    if (!child) return;
    ACanvas->SetMatrix(AChild->GetAbsoluteMatrix());
    if (!AChild->HasDisablePaintEffect()) {
      {
        TvxVisualObject* cut = AChild->FindClipParentChild();
        std::optional<TSavedState> cutState;
        if (cut) {
          cutState.emplace(ACanvas);
          ACanvas->SetMatrix(cut->GetAbsoluteMatrix());
          ACanvas->ExcludeClipRect({0, 0, cut->FWidth, cut->FHeight});
          ACanvas->SetMatrix(AChild->GetAbsoluteMatrix());
        }
        if (AChild->FClipChildren) {
          TSavedState own(ACanvas);
          ACanvas->SetMatrix(AChild->GetAbsoluteMatrix());
          ACanvas->IntersectClipRect(AChild->GetClipRect());
          AChild->Paint();
        } else {
          AChild->Paint();
        }
      }
      if (!child) return;
      AChild->PaintChildren();
      if (!child) return;
      if (AChild->OnPaint) {
        ACanvas->SetMatrix(AChild->GetAbsoluteMatrix());
        AChild->OnPaint(AChild, ACanvas, AChild->GetLocalRect());
        if (!child) return;
      }
    }
    AChild->AfterPaint();
    if (!child) return;
    if (AChild->FIsDragOver && !AChild->FDragDisableHighlight) AChild->DrawDragHighlight(ACanvas);
  }
  // Drawn over the object even when it needed no painting: the picture covers what the object showed before.
  if (AChild->HasDrawAfterEffect()) {
    ACanvas->SetMatrix(AChild->GetAbsoluteMatrix());
    AChild->ApplyEffects();
  }
}

void TvxVisualObject::DrawDragHighlight(TvxCanvas* ACanvas) {
  ACanvas->SetMatrix(GetAbsoluteMatrix());
  ACanvas->Stroke().SetStyle(vgBrushSolid);
  ACanvas->Stroke().SetColorValue(DragHighlightColor);
  ACanvas->StrokeCap = vgCapFlat;
  ACanvas->StrokeJoin = vgJoinMiter;
  ACanvas->SetStrokeDash(vgDashSolid);
  ACanvas->StrokeThickness = 3;
  TvxRect r{0, 0, FWidth, FHeight};
  InflateRect(r, -1, -1);
  ACanvas->DrawRect(r, 1, 1, AllCorners, 1, vgCornerRound);
  ACanvas->SetStrokeDash(vgDashSolid);
}

// Painting into another canvas

void TvxVisualObject::PaintTo(TvxCanvas* ACanvas, const TvxRect& ARect, TvxObject* AParent) {
  if (!Scene() || !ACanvas || FWidth * FHeight == 0) return;
  IvxScene* scene = Scene();
  // Everything is put back as it was, not to fixed values: a PaintTo nested in another one (an object with an
  // effect inside an object with an effect), or one inside the host's BeginUpdate, must not end the outer state.
  struct TRestore {
    TvxVisualObject* Self;
    IvxScene* Scene;
    TvxCanvas* Canvas;
    bool DisableUpdate, DisableAlign, PaintingToCanvas;
    TvxCanvas* TempCanvas;
    int32_t CanvasState = -1;
    bool GeometrySwapped = false;
    TvxObject* Parent = nullptr;
    TvxPoint Position{}, Scale{};
    float RotateAngle = 0;

    ~TRestore() {
      if (GeometrySwapped) {
        Self->FRotateAngle = RotateAngle;
        Self->SetParentField(Parent);
        Self->SetGeometrySilently(Position, Scale);
        Self->MatrixChanged(Self);
        Self->ForceUpdateRectsStale();
        Self->UpdateAbsoluteMatrices();
        Self->RecalcOpacity();
        Self->RecalcEnabled();
      }
      Self->SetPaintingToCanvas(PaintingToCanvas);
      Self->FDisableAlign = DisableAlign;
      if (CanvasState >= 0) Canvas->RestoreState(CanvasState);
      Self->SetTempCanvas(TempCanvas);
      Scene->SetDisableUpdate(DisableUpdate);
    }
  } restore{this, scene, ACanvas, scene->GetDisableUpdate(), FDisableAlign, FPaintingToCanvas, FTempCanvas};

  scene->SetDisableUpdate(true);
  FDisableAlign = true;
  SetPaintingToCanvas(true);
  SetTempCanvas(ACanvas);
  restore.CanvasState = ACanvas->SaveState();

  restore.Parent = Parent();
  restore.Position = FPosition->GetPoint();
  restore.Scale = FScale->GetPoint();
  restore.RotateAngle = FRotateAngle;
  restore.GeometrySwapped = true;
  SetParentField(AParent);
  FRotateAngle = 0;
  SetGeometrySilently({ARect.Left, ARect.Top}, {RectWidth(ARect) / FWidth, RectHeight(ARect) / FHeight});
  MatrixChanged(this);
  // The borrowed parent decides the opacity and enabled state inside the picture.
  RecalcOpacity();
  RecalcEnabled();

  ACanvas->SetMatrix(GetAbsoluteMatrix());
  BeforePaint();
  Paint();
  AfterPaint();
  PaintChildren();
}

void TvxVisualObject::SetGeometrySilently(const TvxPoint& APosition, const TvxPoint& AScale) {
  TMutedEvent mutePosition(FPosition->OnChange);
  TMutedEvent muteScale(FScale->OnChange);
  FPosition->SetPoint(APosition);
  FScale->SetPoint(AScale);
}

void TvxVisualObject::ForceUpdateRectsStale() {
  FUpdateRectDirty = true;
  if (Parent())
    if (TvxVisualObject* p = Parent()->GetVisual()) p->FUpdateRectDirty = true;
  ForEachChild([](TvxObject* c) {
    if (TvxVisualObject* v = c->GetVisual()) v->ForceUpdateRectsStale();
  });
}

// Effects

void TvxVisualObject::ApplyEffects() {
  if (GetChildrenCount() == 0 || !Scene() || DisableEffect() || !HasEffect()) return;
  TvxCanvas* canvas = GetCanvas();
  if (!canvas) return;
  TSavedState state(canvas);
  if (!FEffectsDirty && !HasDisablePaintEffect())
    DrawEffectCaches(canvas);
  else
    RebuildEffectCaches(canvas);
}

void TvxVisualObject::DrawEffectCaches(TvxCanvas* ACanvas) {
  ACanvas->SetMatrix(GetAbsoluteMatrix());
  const TvxRect local{0, 0, FWidth, FHeight};
  const float opacity = GetAbsoluteOpacity();
  for (int i = 0; i < GetChildrenCount(); ++i) {
    TvxEffect* e = AsEnabledEffect(GetChild(i));
    TvxBitmap* b = e ? EffectBitmap(e) : nullptr;
    if (!b) continue;
    ACanvas->DrawBitmap(b, {0, 0, float(b->Width()), float(b->Height())}, e->GetRect(local), opacity,
                        FRotateAngle == 0);
  }
}

void TvxVisualObject::RebuildEffectCaches(TvxCanvas* ACanvas) {
  const TvxRect local{0, 0, FWidth, FHeight};
  // A flipped object (a negative scale) is rendered unflipped: the absolute matrix flips the picture when drawn.
  TvxPoint s = GetAbsoluteScale();
  s = {std::fabs(s.X), std::fabs(s.Y)};
  std::vector<TEffectCache> rebuilt;
  std::vector<TWeak<TvxObject>> effects;
  for (int i = 0; i < GetChildrenCount(); ++i)
    if (AsEnabledEffect(GetChild(i))) effects.emplace_back(GetChild(i));
  TWeak<TvxObject> self(this);
  for (const TWeak<TvxObject>& w : effects) {
    TvxEffect* e = AsEnabledEffect(w.Get());
    if (!e || e->Parent() != this) continue;
    const TvxRect d = e->GetRect(local);
    const float w0 = std::fabs(RectWidth(d) * s.X), h0 = std::fabs(RectHeight(d) * s.Y);
    // Trunc of a non-finite or sub-pixel size leaves nothing to draw into.
    if (!(w0 >= 1 && h0 >= 1 && w0 < std::numeric_limits<float>::infinity() &&
          h0 < std::numeric_limits<float>::infinity()))
      continue;
    const int32_t bw = int32_t(std::min(w0, MaxEffectSide)), bh = int32_t(std::min(h0, MaxEffectSide));
    std::unique_ptr<TvxBitmap> bitmap;
    for (TEffectCache& c : FEffectCaches)
      if (c.Effect == e && c.Bitmap) bitmap = std::move(c.Bitmap);
    if (!bitmap) {
      bitmap = std::make_unique<TvxBitmap>(bw, bh);
      if (TvxCanvas* bc = bitmap->Canvas()) bc->SetTextRendering(Scene()->GetTextRendering());
    } else if (bitmap->Width() != bw || bitmap->Height() != bh) {
      bitmap->SetSize(bw, bh);  // all 0
    } else {
      bitmap->Clear(0);
    }
    TvxCanvas* bc = bitmap->Canvas();
    if (!bc) continue;
    {
      TSavedState bitmapState(bc);
      bc->BeginScene();
      bc->SetMatrix(IdentityMatrix);
      const TvxPoint o = e->GetOffset();
      PaintTo(bc, {o.X * s.X, o.Y * s.Y, (FWidth + o.X) * s.X, (FHeight + o.Y) * s.Y}, nullptr);
      bc->EndScene();
    }
    if (!self) return;
    e->ProcessEffect(bc, *bitmap, s.X);
    ACanvas->SetMatrix(GetAbsoluteMatrix());
    ACanvas->DrawBitmap(bitmap.get(), {0, 0, float(bw), float(bh)}, d, GetAbsoluteOpacity(), FRotateAngle == 0);
    rebuilt.push_back({e, std::move(bitmap)});
  }
  FEffectCaches = std::move(rebuilt);
  FEffectsDirty = false;
}
