// Painting of visual objects: the walk over the children with its culling and clipping, the drag highlight,
// PaintTo, and the effect pictures cached per effect.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <new>
#include <optional>

#include "draw/Surface.h"
#include "foundation/Canvas.h"
#include "foundation/Crew.h"
#include "foundation/NumberText.h"
#include "foundation/Values_p.h"
#include "visual/Effect.h"
#include "visual/VisualObject.h"

namespace {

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

// Rebuilds nest: an object's rendering rebuilds the pictures of effects inside it. Each object rebuilds at most
// once per outermost rebuild, so nested effects cost what their depth does, not two to its power.
uint64_t GEffectPass = 0;
int GEffectRebuildDepth = 0;

class TEffectPass {
 public:
  TEffectPass() {
    if (GEffectRebuildDepth++ == 0) ++GEffectPass;
  }
  ~TEffectPass() { --GEffectRebuildDepth; }
  TEffectPass(const TEffectPass&) = delete;
  TEffectPass& operator=(const TEffectPass&) = delete;
  uint64_t Pass() const { return GEffectPass; }
};

// Pixels hashed on their own before the blocks' hashes are hashed in turn: a large rendering is hashed on several
// threads, and the hash stays the same however many there are.
constexpr int64_t HashBlockPixels = int64_t(1) << 16;

// What a rendering shows an effect, hashed: its alpha alone, or every channel.
uint64_t SourceHash(const TvxBitmap& ABitmap, bool AAlphaOnly) {
  const uint32_t* p = ABitmap.ConstBits();
  if (!p) return 0;
  const size_t n = size_t(ABitmap.Width()) * size_t(ABitmap.Height());
  const uint32_t mask = AAlphaOnly ? 0xFF000000u : 0xFFFFFFFFu;
  const size_t block = size_t(HashBlockPixels);
  std::vector<uint64_t> blocks((n + block - 1) / block);
  ForEachBand(int32_t(blocks.size()), HashBlockPixels, [&](int32_t First, int32_t Last) {
    for (int32_t b = First; b < Last; ++b) {
      const size_t end = std::min(n, size_t(b + 1) * block);
      uint64_t h = 0x9E3779B97F4A7C15ull ^ uint64_t(b);
      size_t i = size_t(b) * block;
      for (; i + 1 < end; i += 2) {
        h ^= uint64_t(p[i] & mask) | uint64_t(p[i + 1] & mask) << 32;
        h *= 0xFF51AFD7ED558CCDull;
        h ^= h >> 29;
      }
      if (i < end) {
        h ^= p[i] & mask;
        h *= 0xC4CEB9FE1A85EC53ull;
      }
      blocks[size_t(b)] = h;
    }
  });
  uint64_t h = 0x9E3779B97F4A7C15ull ^ (uint64_t(ABitmap.Width()) << 32 | uint64_t(ABitmap.Height()));
  for (const uint64_t b : blocks) {
    h ^= b;
    h *= 0xFF51AFD7ED558CCDull;
    h ^= h >> 29;
  }
  return h ^ (h >> 32);
}

// Whether a bitmap of the part can be made and drawn into.
bool FitsOnePicture(const TvxPixelRect& R) {
  return !R.IsEmpty() && R.Width() <= plat::draw::MaxTargetSide && R.Height() <= plat::draw::MaxTargetSide &&
         R.Width() * R.Height() <= MaxPaintPicturePixels;
}

bool SameGeometry(const TvxRect& A, const TvxRect& B) {
  return A.Left == B.Left && A.Top == B.Top && A.Right == B.Right && A.Bottom == B.Bottom;
}

// Side of the squares two renderings are compared in: small enough that a change at two corners of a large
// picture leaves the rest alone, large enough that the list of parts stays short.
constexpr int32_t CompareTile = 32;
// More parts than this are filtered as one picture.
constexpr size_t MaxRefilteredParts = 64;

// The parts where two renderings of one size differ in what an effect draws from, as rectangles of whole squares
// in the renderings' pixels: squares changed side by side in a row are joined, and a run of the same columns in
// the next row extends the part above. False when the changes take more than AMaxParts parts.
bool ChangedSquares(const TvxBitmap& ABefore, const TvxBitmap& AAfter, bool AAlphaOnly, size_t AMaxParts,
                    std::vector<TvxPixelRect>& AParts) {
  const int32_t w = AAfter.Width(), h = AAfter.Height();
  const uint32_t* before = ABefore.ConstBits();
  const uint32_t* after = AAfter.ConstBits();
  const uint32_t mask = AAlphaOnly ? 0xFF000000u : 0xFFFFFFFFu;
  const int32_t columns = (w + CompareTile - 1) / CompareTile;
  const int32_t rows = (h + CompareTile - 1) / CompareTile;
  // Every row of squares is compared first, on several threads for large renderings; the parts are then made in
  // order.
  std::vector<char> squares(size_t(columns) * size_t(rows));
  ForEachBand(rows, int64_t(w) * CompareTile, [&](int32_t First, int32_t Last) {
    for (int32_t row = First; row < Last; ++row) {
      char* changed = squares.data() + size_t(row) * size_t(columns);
      for (int32_t y = row * CompareTile; y < std::min(h, (row + 1) * CompareTile); ++y) {
        const uint32_t* b = before + size_t(y) * size_t(w);
        const uint32_t* a = after + size_t(y) * size_t(w);
        if (std::memcmp(a, b, size_t(w) * 4) == 0) continue;
        for (int32_t c = 0; c < columns; ++c) {
          if (changed[c]) continue;
          const int32_t x1 = std::min(w, (c + 1) * CompareTile);
          for (int32_t x = c * CompareTile; x < x1; ++x)
            if ((a[x] ^ b[x]) & mask) {
              changed[c] = 1;
              break;
            }
        }
      }
    }
  });
  for (int32_t top = 0; top < h; top += CompareTile) {
    const int32_t bottom = std::min(h, top + CompareTile);
    const char* changed = squares.data() + size_t(top / CompareTile) * size_t(columns);
    for (int32_t c = 0; c < columns;) {
      if (!changed[c]) {
        ++c;
        continue;
      }
      int32_t end = c;
      while (end < columns && changed[end]) ++end;
      const TvxPixelRect run{int64_t(c) * CompareTile, top, std::min<int64_t>(w, int64_t(end) * CompareTile), bottom};
      const auto above = std::find_if(AParts.begin(), AParts.end(), [&](const TvxPixelRect& R) {
        return R.Bottom == top && R.Left == run.Left && R.Right == run.Right;
      });
      if (above != AParts.end()) {
        above->Bottom = bottom;
      } else {
        if (AParts.size() == AMaxParts) return false;
        AParts.push_back(run);
      }
      c = end;
    }
  }
  return true;
}

// Copies the part R (in the whole picture's pixels) from ASource, whose pixels are the part AFrom, into ADest,
// whose pixels are the part ATo. R lies within both.
void CopyPart(const TvxBitmap& ASource, const TvxPixelRect& AFrom, TvxBitmap& ADest, const TvxPixelRect& ATo,
              const TvxPixelRect& R) {
  const uint32_t* src = ASource.ConstBits();
  uint32_t* dst = ADest.Bits();
  const size_t n = size_t(R.Width()) * 4;
  for (int64_t y = R.Top; y < R.Bottom; ++y)
    std::memcpy(dst + size_t(y - ATo.Top) * size_t(ADest.Width()) + size_t(R.Left - ATo.Left),
                src + size_t(y - AFrom.Top) * size_t(ASource.Width()) + size_t(R.Left - AFrom.Left), n);
}

}  // namespace

void TvxVisualObject::ApplyResource() {
  const std::optional<TvxRect> shown = FClipChildren ? std::optional(GetAbsoluteRect()) : std::nullopt;
  ForEachChild([&](TvxObject* c) {
    TvxVisualObject* v = c->GetVisual();
    if (v && v->Visible() && (!shown || RectsIntersect(v->GetAbsoluteRect(), *shown))) v->ApplyResource();
  });
}

bool TvxVisualObject::ClippedOut() {
  const TvxRect r = GetAbsoluteRect();
  for (TvxObject* a = Parent(); a && a->IsVisual(); a = a->Parent())
    if (TvxVisualObject* v = a->GetVisual(); v->FClipChildren && !RectsIntersect(r, v->GetAbsoluteRect())) return true;
  return false;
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
    // Asked again at every child added: effects are never visual, so the search ends with the last child that is
    // not, and a list of thousands of visual children is not walked at each one.
    int left = NonVisualChildrenCount();
    if (!DisableEffect())
      for (int i = 0; i < GetChildrenCount() && !has && left > 0; ++i)
        if (TvxObject* c = GetChild(i); c && !c->IsVisual()) {
          --left;
          if (auto* e = dynamic_cast<TvxEffect*>(c)) has = e->Enabled() || !e->Trigger().empty();
        }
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

const TvxVisualObject::TEffectCache* TvxVisualObject::FindEffectCache(const TvxEffect* AEffect) const {
  for (const TEffectCache& c : FEffectCaches)
    if (c.Effect == AEffect && c.Bitmap) return &c;
  return nullptr;
}

TvxBitmap* TvxVisualObject::EffectBitmap(const TvxEffect* AEffect) const {
  const TEffectCache* c = FindEffectCache(AEffect);
  return c ? c->Bitmap.get() : nullptr;
}

TvxPixelRect TvxVisualObject::EffectBitmapPart(const TvxEffect* AEffect) const {
  const TEffectCache* c = FindEffectCache(AEffect);
  return c ? c->Result : TvxPixelRect{};
}

void TvxVisualObject::UpdateEffects() {
  if (!HasEffect()) return;
  FEffectsDirty = true;
  for (TvxObject* a = Parent(); a; a = a->Parent())
    if (TvxVisualObject* v = a->GetVisual(); v && v->HasEffect()) v->FEffectsDirty = true;
}

void TvxVisualObject::ForgetEffectPictures() {
  if (!FEffectCaches.empty()) {
    FEffectCaches.clear();
    FEffectsDirty = true;
  }
  ForEachChild([](TvxObject* c) {
    if (TvxVisualObject* v = c->GetVisual()) v->ForgetEffectPictures();
  });
}

void TvxVisualObject::MarkEffectSourcesStale() {
  for (TvxObject* o = this; o; o = o->Parent())
    if (TvxVisualObject* v = o->GetVisual()) {
      v->FEffectSourcesStale = true;
      v->FStalePartsKnown = false;
      v->FStaleParts.clear();
    }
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
  // Made already in this pass: a rendering of an ancestor's second effect draws what the first one made.
  const bool madeThisPass = GEffectRebuildDepth > 0 && FEffectsBuiltIn == GEffectPass;
  if (madeThisPass || (!FEffectsDirty && !FEffectSourcesStale && EffectCachesCover(canvas)))
    DrawEffectCaches(canvas);
  else
    RebuildEffectCaches(canvas);
}

void TvxVisualObject::RepaintParts(std::span<const TvxRect> AParts) {
  if (!FVisible || !Scene() || !IsVisibleWithParents()) return;
  // Where the change shows in an ancestor's picture is that effect's business: the whole object is repainted.
  for (TvxObject* a = Parent(); a && a->IsVisual(); a = a->Parent())
    if (a->GetVisual()->HasEffect()) {
      Repaint();
      return;
    }
  if (!FPaintingToCanvas) {
    if (TvxVisualObject* p = Parent() ? Parent()->GetVisual() : nullptr) p->MarkEffectSourcesStale();
    // The own pictures remake only these parts, unless something else changed since they were made.
    constexpr size_t MostKnownParts = 16;
    if (!FEffectSourcesStale) {
      FStalePartsKnown = true;
      FStaleParts.clear();
    }
    FEffectSourcesStale = true;
    if (FStalePartsKnown) FStaleParts.insert(FStaleParts.end(), AParts.begin(), AParts.end());
    if (FStaleParts.size() > MostKnownParts) {
      FStalePartsKnown = false;
      FStaleParts.clear();
    }
  }
  if (Scene()->GetDisableUpdate()) return;
  const TvxRect whole = GetUpdateRect();
  // A pixel more each way: antialiased edges reach into the next pixel.
  const auto add = [&](const TvxRect& ALocal) {
    const TvxPoint corners[] = {LocalToAbsolute({ALocal.Left, ALocal.Top}), LocalToAbsolute({ALocal.Right, ALocal.Top}),
                                LocalToAbsolute({ALocal.Right, ALocal.Bottom}),
                                LocalToAbsolute({ALocal.Left, ALocal.Bottom})};
    TvxRect r = BoundsOfPoints(corners), shown;
    InflateRect(r, 1, 1);
    if (IntersectRect(shown, r, whole)) Scene()->AddUpdateRect(shown);
  };
  const bool effects = !DisableEffect() && HasEffect();
  for (const TvxRect& part : AParts) {
    add(part);
    if (!effects) continue;
    for (int i = 0; i < GetChildrenCount(); ++i) {
      TvxEffect* e = AsEnabledEffect(GetChild(i));
      TEffectGeometry g;
      if (!e || !GetEffectGeometry(e, g)) continue;
      // The rendering puts the object's (0, 0) at the offset, scaled; the whole picture fills D.
      const TvxPoint o = e->GetOffset();
      const TvxPixelRect changed =
          IntersectPixelRects({SaturatingTrunc<int64_t>(std::floor((double(part.Left) + o.X) * g.S.X)),
                               SaturatingTrunc<int64_t>(std::floor((double(part.Top) + o.Y) * g.S.Y)),
                               SaturatingTrunc<int64_t>(std::ceil((double(part.Right) + o.X) * g.S.X)),
                               SaturatingTrunc<int64_t>(std::ceil((double(part.Bottom) + o.Y) * g.S.Y))},
                              g.Whole);
      if (changed.IsEmpty()) continue;
      const TvxPixelRect altered = e->ChangedPart(changed, g.Whole, g.S.X);
      const double kx = double(RectWidth(g.D)) / double(g.Whole.Right);
      const double ky = double(RectHeight(g.D)) / double(g.Whole.Bottom);
      add({float(g.D.Left + double(altered.Left) * kx), float(g.D.Top + double(altered.Top) * ky),
           float(g.D.Left + double(altered.Right) * kx), float(g.D.Top + double(altered.Bottom) * ky)});
    }
  }
}

bool TvxVisualObject::GetEffectGeometry(TvxEffect* AEffect, TEffectGeometry& AGeometry) {
  AEffect->SetDetail(Scene() ? Scene()->GetDetail() : 1);
  AGeometry.Detail = AEffect->Detail();
  AGeometry.D = AEffect->GetRect({0, 0, FWidth, FHeight});
  // A flipped object (a negative scale) is rendered unflipped: the absolute matrix flips the picture when drawn.
  const TvxPoint s = GetAbsoluteScale();
  AGeometry.S = {std::fabs(s.X), std::fabs(s.Y)};
  const double w0 = std::fabs(double(RectWidth(AGeometry.D)) * AGeometry.S.X);
  const double h0 = std::fabs(double(RectHeight(AGeometry.D)) * AGeometry.S.Y);
  // Trunc of a non-finite or sub-pixel size leaves nothing to draw into.
  if (!(w0 >= 1 && h0 >= 1 && std::isfinite(w0) && std::isfinite(h0))) return false;
  AGeometry.Whole = {0, 0, SaturatingTrunc<int64_t>(w0), SaturatingTrunc<int64_t>(h0)};
  return true;
}

TvxPixelRect TvxVisualObject::ShownPart(const TEffectGeometry& AGeometry, TvxCanvas* ACanvas) {
  if (ACanvas->Width() <= 0 || ACanvas->Height() <= 0) return AGeometry.Whole;
  // The target's corners in local units; their bounds hold every local point the target shows, rotated or not.
  const TvxMatrix inverse = GetInverseAbsoluteMatrix();
  TvxRect target{0, 0, float(ACanvas->Width()), float(ACanvas->Height())};
  // At an export's detail the pictures are made for the part being painted, not the whole target: a large export
  // paints a band at a time, and each band's share of a blur is made with it rather than all of it at the first.
  if (IvxScene* scene = Scene(); scene && scene->GetDetail() > 1 && scene->GetUpdateRectsCount() > 0) {
    TvxRect painted = scene->GetUpdateRects(0);
    for (int32_t i = 1; i < scene->GetUpdateRectsCount(); ++i) painted = UnionRect(painted, scene->GetUpdateRects(i));
    const TvxRect whole = target;
    if (!IntersectRect(target, whole, painted)) return {};
  }
  double left = std::numeric_limits<double>::infinity(), right = -left, top = left, bottom = -left;
  for (const TvxPoint& p : {TvxPoint{target.Left, target.Top}, TvxPoint{target.Right, target.Top},
                            TvxPoint{target.Left, target.Bottom}, TvxPoint{target.Right, target.Bottom}}) {
    const TvxVector v = VectorTransform({p.X, p.Y, 1}, inverse);
    left = std::min(left, double(v.X));
    right = std::max(right, double(v.X));
    top = std::min(top, double(v.Y));
    bottom = std::max(bottom, double(v.Y));
  }
  const TvxRect& d = AGeometry.D;
  const double kx = double(AGeometry.Whole.Right) / double(RectWidth(d));
  const double ky = double(AGeometry.Whole.Bottom) / double(RectHeight(d));
  const double x0 = (left - d.Left) * kx, x1 = (right - d.Left) * kx;
  const double y0 = (top - d.Top) * ky, y1 = (bottom - d.Top) * ky;
  if (!(std::isfinite(x0) && std::isfinite(x1) && std::isfinite(y0) && std::isfinite(y1))) return AGeometry.Whole;
  const TvxPixelRect shown{SaturatingTrunc<int64_t>(std::floor(std::min(x0, x1))),
                           SaturatingTrunc<int64_t>(std::floor(std::min(y0, y1))),
                           SaturatingTrunc<int64_t>(std::ceil(std::max(x0, x1))),
                           SaturatingTrunc<int64_t>(std::ceil(std::max(y0, y1)))};
  return IntersectPixelRects(shown, AGeometry.Whole);
}

bool TvxVisualObject::EffectCachesCover(TvxCanvas* ACanvas) {
  for (int i = 0; i < GetChildrenCount(); ++i) {
    TvxEffect* e = AsEnabledEffect(GetChild(i));
    TEffectGeometry g;
    if (!e || !GetEffectGeometry(e, g)) continue;
    const TvxPixelRect shown = ShownPart(g, ACanvas);
    if (shown.IsEmpty()) continue;
    const TEffectCache* c = FindEffectCache(e);
    if (!c || c->Geometry.Whole != g.Whole || c->Geometry.S != g.S || c->Geometry.Detail != g.Detail ||
        !SameGeometry(c->Geometry.D, g.D) ||
        !c->Shown.Contains(shown))
      return false;
  }
  return true;
}

void TvxVisualObject::DrawEffectCaches(TvxCanvas* ACanvas) {
  for (int i = 0; i < GetChildrenCount(); ++i)
    if (TvxEffect* e = AsEnabledEffect(GetChild(i)))
      if (const TEffectCache* c = FindEffectCache(e)) DrawEffectCache(ACanvas, *c);
}

void TvxVisualObject::DrawEffectCache(TvxCanvas* ACanvas, const TEffectCache& ACache) {
  // The whole picture fills D; a part fills its share of it.
  const TEffectGeometry& g = ACache.Geometry;
  const double kx = double(RectWidth(g.D)) / double(g.Whole.Right);
  const double ky = double(RectHeight(g.D)) / double(g.Whole.Bottom);
  const TvxPixelRect& r = ACache.Result;
  const TvxRect dest = r == g.Whole ? g.D
                                    : TvxRect{float(g.D.Left + double(r.Left) * kx), float(g.D.Top + double(r.Top) * ky),
                                              float(g.D.Left + double(r.Right) * kx),
                                              float(g.D.Top + double(r.Bottom) * ky)};
  TvxBitmap* b = ACache.Bitmap.get();
  ACanvas->SetMatrix(GetAbsoluteMatrix());
  ACanvas->DrawBitmap(b, {0, 0, float(b->Width()), float(b->Height())}, dest, GetAbsoluteOpacity(),
                      FRotateAngle == 0);
}

void TvxVisualObject::RebuildEffectCaches(TvxCanvas* ACanvas) {
  TEffectPass pass;
  FEffectsBuiltIn = pass.Pass();
  // Only the sources were stale: a picture whose effect draws from the same pixels as before is kept.
  const bool keepUnchanged = !FEffectsDirty;
  std::vector<TEffectCache> rebuilt;
  std::vector<TWeak<TvxObject>> effects;
  for (int i = 0; i < GetChildrenCount(); ++i)
    if (AsEnabledEffect(GetChild(i))) effects.emplace_back(GetChild(i));
  TWeak<TvxObject> self(this);
  for (const TWeak<TvxObject>& w : effects) {
    TvxEffect* e = AsEnabledEffect(w.Get());
    TEffectGeometry g;
    if (!e || e->Parent() != this || !GetEffectGeometry(e, g)) continue;
    const TvxPixelRect shown = ShownPart(g, ACanvas);
    if (shown.IsEmpty()) continue;
    TEffectCache* old = nullptr;
    for (TEffectCache& c : FEffectCaches)
      if (c.Effect == e && c.Bitmap) old = &c;
    const bool sameGeometry = old && old->Geometry.Whole == g.Whole && old->Geometry.S == g.S &&
                              old->Geometry.Detail == g.Detail && SameGeometry(old->Geometry.D, g.D) &&
                              old->Shown.Contains(shown);
    if (FStalePartsKnown && !FEffectsDirty && sameGeometry && old->Rendering && old->EffectChanges == e->Changes()) {
      const TKnownParts known = RemakeKnownParts(*old, *e);
      if (!self) return;
      if (known == TKnownParts::Dropped) continue;
      if (known == TKnownParts::Made) {
        DrawEffectCache(ACanvas, *old);
        rebuilt.push_back(std::move(*old));
        continue;
      }
    }
    // A kept rendering is compared pixel for pixel below, which says more than the hash.
    const bool mayKeep = keepUnchanged && sameGeometry && !old->Rendering;
    // The part rendered is kept while the effect's settings are: they may decide how much of it the picture needs.
    TvxPixelRect source =
        sameGeometry && old->EffectChanges == e->Changes() ? old->Source : e->SourceRect(shown, g.Whole, g.S.X);
    // A reach too far for one picture is cut to what is shown: only the pixels near its edges come out different.
    if (!FitsOnePicture(source)) source = shown;
    if (!FitsOnePicture(source)) continue;
    TPaintPixels pixels;
    std::unique_ptr<TvxBitmap> bitmap;
    // A setting being dragged renders into the rendering the last step let go: no fresh pages every step.
    if (sameGeometry && old->Spare && old->Spare->Width() == source.Width() && old->Spare->Height() == source.Height()) {
      bitmap = std::move(old->Spare);
      pixels = std::move(old->SparePixels);
      bitmap->Clear(0);
    } else {
      pixels = TPaintPixels::Take(source.Width() * source.Height());
    }
    // Past the budget the effect draws nothing this time, and is asked again at the next paint.
    if (!pixels.Held()) continue;
    TvxCanvas* bc = nullptr;
    try {
      if (!bitmap) {
        // Cleared in bands on every CPU, not zeroed as it is made: a large effect's picture is fresh pages, or a
        // kept block's old pixels, which one thread would clear alone.
        bitmap = std::make_unique<TvxBitmap>(1, 1);
        bitmap->SetRenderSize(int32_t(source.Width()), int32_t(source.Height()));
        bitmap->Clear(0);
      }
      bc = bitmap->Canvas();
    } catch (const std::exception&) {
      continue;  // no memory or no canvas for it: nothing is drawn, as past the budget
    }
    if (!bc) continue;
    bc->SetTextRendering(Scene()->GetTextRendering());
    {
      TSavedState bitmapState(bc);
      bc->BeginScene();
      bc->SetMatrix(IdentityMatrix);
      const TvxPoint o = e->GetOffset();
      const float l = float(source.Left), t = float(source.Top);
      PaintTo(bc, {o.X * g.S.X - l, o.Y * g.S.Y - t, (FWidth + o.X) * g.S.X - l, (FHeight + o.Y) * g.S.Y - t},
              nullptr);
      bc->EndScene();
    }
    if (!self) return;
    if (AsEnabledEffect(w.Get()) != e) continue;  // the rendering took the effect away
    TEffectCache made;
    if (sameGeometry && old->Rendering && old->EffectChanges == e->Changes() &&
        RefilterChangedParts(*old, *e, bitmap, pixels, bc)) {
      made = std::move(*old);
    } else {
      const uint64_t hash = SourceHash(*bitmap, e->DrawsFromAlpha());
      if (mayKeep && old->SourceHash == hash) {
        made = std::move(*old);
      } else {
        // Made again at the same geometry, the picture is likely being changed step by step: its rendering is
        // kept, so that the next step filters only what it changes.
        std::unique_ptr<TvxBitmap> rendering;
        TPaintPixels renderingPixels;
        if (sameGeometry) {
          renderingPixels = TPaintPixels::Take(source.Width() * source.Height());
          if (renderingPixels.Held()) {
            try {
              rendering = std::make_unique<TvxBitmap>(bitmap->Width(), bitmap->Height());
              std::memcpy(rendering->Bits(), bitmap->ConstBits(),
                          size_t(bitmap->Width()) * size_t(bitmap->Height()) * 4);
            } catch (const std::exception&) {
              rendering.reset();  // the picture is still made, only in whole next time
            }
          }
          if (!rendering) renderingPixels = TPaintPixels();
        }
        made = {e, std::move(bitmap), std::move(pixels), g, shown, source, {}, hash, e->Changes(),
                std::move(rendering), std::move(renderingPixels), {}, {}};
        made.Result = e->ProcessPart(bc, *made.Bitmap, g.S.X, source, g.Whole);
      }
    }
    DrawEffectCache(ACanvas, made);
    rebuilt.push_back(std::move(made));
  }
  FEffectCaches = std::move(rebuilt);
  FEffectsDirty = false;
  FEffectSourcesStale = false;
  FStalePartsKnown = false;
  FStaleParts.clear();
}

TvxVisualObject::TKnownParts TvxVisualObject::RemakeKnownParts(TEffectCache& ACache, TvxEffect& AEffect) {
  TvxBitmap& rendering = *ACache.Rendering;
  const TvxPixelRect& source = ACache.Source;
  const TEffectGeometry& g = ACache.Geometry;
  if (!ACache.Bitmap || !ACache.Bitmap->ConstBits() || rendering.Width() != source.Width() ||
      rendering.Height() != source.Height() || !rendering.ConstBits())
    return TKnownParts::NotUsed;
  // The rendering puts the object's (0, 0) at the offset, scaled; a pixel more each way for antialiased edges.
  const TvxPoint o = AEffect.GetOffset();
  std::vector<TvxPixelRect> changed;
  for (const TvxRect& part : FStaleParts) {
    const TvxPixelRect c =
        IntersectPixelRects({SaturatingTrunc<int64_t>(std::floor((double(part.Left) + o.X) * g.S.X)) - 1,
                             SaturatingTrunc<int64_t>(std::floor((double(part.Top) + o.Y) * g.S.Y)) - 1,
                             SaturatingTrunc<int64_t>(std::ceil((double(part.Right) + o.X) * g.S.X)) + 1,
                             SaturatingTrunc<int64_t>(std::ceil((double(part.Bottom) + o.Y) * g.S.Y)) + 1},
                            source);
    if (!c.IsEmpty()) changed.push_back(c);
  }
  // Each part rendered on its own, as the whole rendering would have it; the cache is touched only once all are.
  std::vector<std::unique_ptr<TvxBitmap>> renderings;
  int64_t largest = 0;
  for (const TvxPixelRect& c : changed) largest = std::max(largest, c.Width() * c.Height());
  const TPaintPixels partPixels = TPaintPixels::Take(largest * int64_t(changed.size()));
  if (!changed.empty() && !partPixels.Held()) return TKnownParts::NotUsed;
  const TWeak<TvxObject> self(this);
  for (const TvxPixelRect& c : changed) {
    TvxCanvas* bc = nullptr;
    try {
      renderings.push_back(std::make_unique<TvxBitmap>(int32_t(c.Width()), int32_t(c.Height())));
      bc = renderings.back()->Canvas();
    } catch (const std::exception&) {
      return TKnownParts::NotUsed;
    }
    if (!bc) return TKnownParts::NotUsed;
    bc->SetTextRendering(Scene()->GetTextRendering());
    TSavedState state(bc);
    bc->BeginScene();
    bc->SetMatrix(IdentityMatrix);
    const float l = float(c.Left), t = float(c.Top);
    PaintTo(bc, {o.X * g.S.X - l, o.Y * g.S.Y - t, (FWidth + o.X) * g.S.X - l, (FHeight + o.Y) * g.S.Y - t}, nullptr);
    bc->EndScene();
    if (!self) return TKnownParts::Dropped;
  }
  for (size_t i = 0; i < changed.size(); ++i) CopyPart(*renderings[i], changed[i], rendering, source, changed[i]);
  if (changed.empty() || RefilterParts(ACache, AEffect, changed, rendering, rendering.Canvas()))
    return TKnownParts::Made;
  // Too much changed to filter in parts, or the picture is half made: it is filtered whole from the rendering.
  TPaintPixels pixels = TPaintPixels::Take(source.Width() * source.Height());
  if (!pixels.Held()) return TKnownParts::Dropped;
  try {
    auto bitmap = std::make_unique<TvxBitmap>(rendering.Width(), rendering.Height());
    std::memcpy(bitmap->Bits(), rendering.ConstBits(), size_t(rendering.Width()) * size_t(rendering.Height()) * 4);
    ACache.Result = AEffect.ProcessPart(bitmap->Canvas(), *bitmap, g.S.X, source, g.Whole);
    ACache.Bitmap = std::move(bitmap);
    ACache.Pixels = std::move(pixels);
  } catch (const std::exception&) {
    return TKnownParts::Dropped;
  }
  return TKnownParts::Made;
}

bool TvxVisualObject::RefilterChangedParts(TEffectCache& ACache, TvxEffect& AEffect,
                                           std::unique_ptr<TvxBitmap>& ARendering, TPaintPixels& APixels,
                                           TvxCanvas* ACanvas) {
  TvxBitmap& kept = *ACache.Rendering;
  if (!ARendering || !ACache.Bitmap || kept.Width() != ARendering->Width() || kept.Height() != ARendering->Height() ||
      !kept.ConstBits() || !ARendering->ConstBits() || !ACache.Bitmap->ConstBits())
    return false;
  const TvxPixelRect& source = ACache.Source;
  std::vector<TvxPixelRect> changes;
  if (!ChangedSquares(kept, *ARendering, AEffect.DrawsFromAlpha(), MaxRefilteredParts, changes)) return false;
  for (TvxPixelRect& c : changes)
    c = {c.Left + source.Left, c.Top + source.Top, c.Right + source.Left, c.Bottom + source.Top};
  if (!RefilterParts(ACache, AEffect, changes, *ARendering, ACanvas)) return false;
  ACache.Spare = std::move(ACache.Rendering);
  ACache.SparePixels = std::move(ACache.RenderingPixels);
  ACache.Rendering = std::move(ARendering);
  ACache.RenderingPixels = std::move(APixels);
  return true;
}

bool TvxVisualObject::RefilterParts(TEffectCache& ACache, TvxEffect& AEffect, const std::vector<TvxPixelRect>& AChanged,
                                    const TvxBitmap& ARendering, TvxCanvas* ACanvas) {
  const TvxPixelRect& source = ACache.Source;
  const TvxPixelRect& whole = ACache.Geometry.Whole;
  const float scale = ACache.Geometry.S.X;
  // What changed, what of the picture it alters, and what must be filtered to make that part as the whole
  // picture filtered would show it.
  struct TPart {
    TvxPixelRect Altered, Filtered;
  };
  std::vector<TPart> parts;
  int64_t work = 0, largest = 0;
  for (const TvxPixelRect& c : AChanged) {
    const TvxPixelRect altered = IntersectPixelRects(AEffect.ChangedPart(c, whole, scale), ACache.Result);
    if (altered.IsEmpty()) continue;
    const TvxPixelRect filtered = IntersectPixelRects(AEffect.SourceRect(altered, whole, scale), source);
    if (filtered.IsEmpty()) continue;
    parts.push_back({altered, filtered});
  }
  // Parts whose filtering overlaps are filtered as one: the squares of one changed corner mostly are.
  for (bool merged = true; merged;) {
    merged = false;
    for (size_t i = 0; i < parts.size() && !merged; ++i)
      for (size_t j = i + 1; j < parts.size() && !merged; ++j)
        if (!IntersectPixelRects(parts[i].Filtered, parts[j].Filtered).IsEmpty()) {
          parts[i].Altered = UnionPixelRects(parts[i].Altered, parts[j].Altered);
          parts[i].Filtered = IntersectPixelRects(AEffect.SourceRect(parts[i].Altered, whole, scale), source);
          parts.erase(parts.begin() + std::ptrdiff_t(j));
          merged = true;
        }
  }
  for (const TPart& p : parts) {
    work += p.Filtered.Width() * p.Filtered.Height();
    largest = std::max(largest, p.Filtered.Width() * p.Filtered.Height());
  }
  // Past half the picture the parts cost more than filtering it whole.
  if (work > source.Width() * source.Height() / 2) return false;
  TPaintPixels partPixels = TPaintPixels::Take(largest);
  if (largest > 0 && !partPixels.Held()) return false;
  try {
    for (const TPart& p : parts) {
      TvxBitmap part(int32_t(p.Filtered.Width()), int32_t(p.Filtered.Height()));
      CopyPart(ARendering, source, part, p.Filtered, p.Filtered);
      const TvxPixelRect made = AEffect.ProcessPart(ACanvas, part, scale, p.Filtered, whole);
      const TvxPixelRect use = IntersectPixelRects(p.Altered, made);
      if (!use.IsEmpty()) CopyPart(part, made, *ACache.Bitmap, ACache.Result, use);
    }
  } catch (const std::bad_alloc&) {
    return false;  // the picture is half made: the caller makes it whole
  }
  return true;
}
