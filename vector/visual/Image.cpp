/*
 * Shows one owned bitmap, cut into nine pieces when margins are set and otherwise placed by the
 * wrap mode. A new picture comes from SetBitmap or, through SetData, from a file, another image or
 * a bitmap resource. All of these fill the same FBitmap object, which is never replaced, so the
 * change handler bound in the constructor stays connected. That handler marks the effects stale
 * and repaints.
 */
#include "visual/Image.h"

#include <algorithm>
#include <cmath>

#include "foundation/Canvas.h"
#include "model/Registry.h"

// The names follow the order of the enumerators; a new mode has to take the same place in both
// lists.
template <>
const TEnumNames& EnumNames<TvxImageWrap>() {
  static const TEnumNames names{"vgImageOriginal", "vgImageFit", "vgImageStretch", "vgImageTile"};
  return names;
}

const TClassInfo& TvxImage::StaticClassInfo() { return ClassInfoOf<TvxImage>("TvxImage"); }

void TvxImage::DescribeClass(TClassBuilder<TvxImage>& c) {
  using I = TvxImage;
  c.Property("Bitmap", &I::Bitmap, &I::SetBitmap);
  c.Property("BitmapMargins", &I::BitmapMargins, &I::SetBitmapMargins);
  c.Property("WrapMode", &I::WrapMode, &I::SetWrapMode).Default(vgImageFit);
  c.Property("DisableInterpolation", &I::DisableInterpolation, &I::SetDisableInterpolation).Default(false);
  c.Event("OnBitmapLoaded", &I::OnBitmapLoaded);
}

// The 1 by 1 bitmap and the zero margins exist from the start, so Bitmap and BitmapMargins can
// return references without a null check.
TvxImage::TvxImage(TComponent* AOwner)
    : TvxVisualObject(AOwner),
      FBitmap(std::make_unique<TvxBitmap>(1, 1)),
      FBitmapMargins(std::make_unique<TvxBounds>(TvxRect{0, 0, 0, 0})) {
  FBitmap->OnChange.Bind(this, &TvxImage::BitmapChanged);
}

TvxImage::~TvxImage() = default;

void TvxImage::SetBitmap(const TvxBitmap& Value) {
  FBitmap->Assign(&Value);
  Repaint();
}

void TvxImage::SetWrapMode(TvxImageWrap Value) {
  if (FWrapMode == Value) return;
  FWrapMode = Value;
  Repaint();
}

void TvxImage::BitmapChanged(TPersistent* /*Sender*/) {
  SetEffectsDirty();
  Repaint();
}

TVariant TvxImage::GetData() { return ObjectToString(this); }

void TvxImage::SetData(const TVariant& Value) {
  if (!IsObjectString(Value)) {
    // Loading a missing or unreadable file leaves the picture as it was.
    FBitmap->LoadFromFile(Value.AsString());
    return;
  }
  // A null result fails both casts, so a reference that finds nothing leaves the picture alone. An
  // image that names itself is skipped as well.
  TvxObject* source = StringToObject(Value);
  if (auto* image = dynamic_cast<TvxImage*>(source)) {
    if (image != this) FBitmap->Assign(image->FBitmap.get());
  } else if (auto* resource = dynamic_cast<IvxBitmapObject*>(source)) {
    if (TvxBitmap* b = resource->GetBitmap()) FBitmap->Assign(b);
  }
}

void TvxImage::Paint() {
  TvxCanvas* canvas = GetCanvas();
  if (!canvas) return;
  // A resource bitmap, when there is one, is drawn in place of the image's own.
  TvxBitmap* p = FBitmap->GetResourceBitmap();
  if (!p) p = FBitmap.get();
  const float bw = static_cast<float>(p->Width()), bh = static_cast<float>(p->Height());
  // An empty bitmap (a failed load, a resource of no size) shows nothing and has no step to tile by.
  if (bw <= 0 || bh <= 0) return;
  const float w = Width(), h = Height();
  const TvxRect l = GetLocalRect();
  const TvxRect whole = MakeRect(0, 0, bw, bh);
  const float opacity = GetAbsoluteOpacity();

  if (!FBitmapMargins->IsEmpty()) {
    // Margins override the wrap mode. Corners keep their size, edges stretch one way and the
    // centre both ways. With margins of 10, a 30 by 30 bitmap and a 100 by 50 object, the centre's
    // source 10 .. 20 is stretched to 80 by 30. A zero margin makes its pieces empty, and they are
    // skipped too.
    const TvxRect m = FBitmapMargins->GetRect();
    const struct {
      TvxRect Dst, Src;
    } pieces[] = {
        {{0, 0, m.Left, m.Top}, {0, 0, m.Left, m.Top}},
        {{m.Left, 0, w - m.Right, m.Top}, {m.Left, 0, bw - m.Right, m.Top}},
        {{w - m.Right, 0, w, m.Top}, {bw - m.Right, 0, bw, m.Top}},
        {{0, m.Top, m.Left, h - m.Bottom}, {0, m.Top, m.Left, bh - m.Bottom}},
        {{m.Left, m.Top, w - m.Right, h - m.Bottom}, {m.Left, m.Top, bw - m.Right, bh - m.Bottom}},
        {{w - m.Right, m.Top, w, h - m.Bottom}, {bw - m.Right, m.Top, bw, bh - m.Bottom}},
        {{0, h - m.Bottom, m.Left, h}, {0, bh - m.Bottom, m.Left, bh}},
        {{m.Left, h - m.Bottom, w - m.Right, h}, {m.Left, bh - m.Bottom, bw - m.Right, bh}},
        {{w - m.Right, h - m.Bottom, w, h}, {bw - m.Right, bh - m.Bottom, bw, bh}},
    };
    // Margins larger than the bitmap or the object turn pieces inside out: those are left out.
    for (const auto& piece : pieces)
      if (!IsRectEmpty(piece.Dst) && !IsRectEmpty(piece.Src)) canvas->DrawBitmap(p, piece.Src, piece.Dst, opacity, true);
    return;
  }

  switch (FWrapMode) {
    case vgImageOriginal: {
      // The bitmap may be larger than the object, so it is clipped; restoring the state keeps that
      // clip from later drawing.
      const int32_t state = canvas->SaveState();
      canvas->IntersectClipRect(l);
      canvas->DrawBitmap(p, whole, whole, opacity, true);
      canvas->RestoreState(state);
      break;
    }
    case vgImageFit: {
      // Starts as the bitmap's own rectangle to give FitRect its proportions.
      TvxRect dst = whole;
      FitRect(dst, l);
      canvas->DrawBitmap(p, whole, dst, opacity, FDisableInterpolation);
      break;
    }
    case vgImageStretch:
      canvas->DrawBitmap(p, whole, l, opacity, FDisableInterpolation);
      break;
    case vgImageTile: {
      // A tiny bitmap in a huge object stops at the bound.
      const auto tiles = [](float Size, float Step) {
        const float n = std::nearbyint(Size / Step);
        // The range is checked before the cast because converting a float that does not fit an
        // int32_t is undefined. NaN and negative counts give 0, which still draws one tile.
        return n >= 0 && n <= MaxImageTiles ? static_cast<int32_t>(n) : n > 0 ? MaxImageTiles : 0;
      };
      const int32_t nx = tiles(w, bw), ny = tiles(h, bh);
      const int32_t state = canvas->SaveState();
      canvas->IntersectClipRect(l);
      // The inclusive bounds make up for rounding down: width 100 with step 30 gives 3, and tiles
      // at 0, 30, 60 and 90 reach 120. Rounding up, as 110 does to 4, adds a tile at 120 that the
      // clip hides.
      for (int32_t i = 0; i <= nx; ++i)
        for (int32_t j = 0; j <= ny; ++j)
          canvas->DrawBitmap(p, whole, MakeRect(i * bw, j * bh, i * bw + bw, j * bh + bh), opacity, true);
      canvas->RestoreState(state);
      break;
    }
  }
}
