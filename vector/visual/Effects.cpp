#include "visual/Effects.h"

#include <algorithm>
#include <cmath>
#include <type_traits>
#include <vector>

#include "foundation/Bitmap.h"
#include "foundation/Crew.h"
#include "foundation/NumberText.h"
#include "foundation/Values_p.h"
#include "visual/Blur.h"

namespace {

TvxRect Grown(const TvxRect& R, float G) {
  TvxRect r = R;
  InflateRect(r, G, G);
  return r;
}

// Trunc(Factor x Value + Add), as the effects size their margins and radii; Softness arrives as a single, and the
// product is taken in double so that 20 x 0.3 stays 6.
int32_t TruncOf(float Value, double Factor, double Add = 0) {
  return SaturatingTrunc<int32_t>(double(Value) * Factor + Add);
}

// The setters' common shape: an unchanged value (NaN included) does nothing; a new one is stored, clamped, and
// the parent's picture made stale.
template <class T>
bool Store(T& Field, T Value) {
  if constexpr (std::is_floating_point_v<T>) {
    if (SameSingle(Field, Value)) return false;
  } else if (Field == Value) {
    return false;
  }
  Field = Value;
  return true;
}

float Clamped(float Value, float Low, float High) { return std::clamp(Value, Low, High); }

}  // namespace

// Shadow

const TClassInfo& TvxShadowEffect::StaticClassInfo() { return ClassInfoOf<TvxShadowEffect>("TvxShadowEffect"); }

void TvxShadowEffect::DescribeClass(TClassBuilder<TvxShadowEffect>& c) {
  using E = TvxShadowEffect;
  c.Property("Distance", &E::Distance, &E::SetDistance).Default(3.0f);
  c.Property("Direction", &E::Direction, &E::SetDirection).Default(45.0f);
  c.Property("Softness", &E::Softness, &E::SetSoftness).Default(0.3f);
  c.Property("Opacity", &E::Opacity, &E::SetOpacity).Default(0.6f);
  c.Property("ShadowColor", &E::ShadowColor, &E::SetShadowColor).Stored(&E::IsShadowColorStored);
}

TvxShadowEffect::TvxShadowEffect(TComponent* AOwner) : TvxEffect(AOwner) {}

void TvxShadowEffect::SetDistance(float Value) {
  if (Store(FDistance, Value)) UpdateParentEffects();
}

void TvxShadowEffect::SetDirection(float Value) {
  if (Store(FDirection, Value)) UpdateParentEffects();
}

void TvxShadowEffect::SetSoftness(float Value) {
  if (!Store(FSoftness, Value)) return;
  FSoftness = Clamped(FSoftness, 0, 3);
  UpdateParentEffects();
}

void TvxShadowEffect::SetOpacity(float Value) {
  if (!Store(FOpacity, Value)) return;
  FOpacity = Clamped(FOpacity, 0, 1);
  UpdateParentEffects();
}

void TvxShadowEffect::SetShadowColor(const std::string& Value) {
  if (Store(FShadowColor, StringToColor(Value))) UpdateParentEffects();
}

bool TvxShadowEffect::IsShadowColorStored() const { return FShadowColor != 0xFF000000; }

TvxRect TvxShadowEffect::GetRect(const TvxRect& ARect) {
  TvxRect r = Grown(ARect, float(TruncOf(FSoftness, 20)));
  const float angle = DegToRad(FDirection);
  OffsetRect(r, FDistance * std::cos(angle), FDistance * std::sin(angle));
  return r;
}

TvxPoint TvxShadowEffect::GetOffset() {
  const float g = float(TruncOf(FSoftness, 20));
  return {g, g};
}

int32_t TvxShadowEffect::MaskShiftX(float AScale) const {
  return -SaturatingRound<int32_t>(double(FDistance) * std::cos(DegToRad(FDirection)) * AScale);
}

int32_t TvxShadowEffect::MaskShiftY(float AScale) const {
  return -SaturatingRound<int32_t>(double(FDistance) * std::sin(DegToRad(FDirection)) * AScale);
}

void TvxShadowEffect::ProcessEffect(TvxCanvas*, TvxBitmap& ABitmap, float AScale) {
  if (!ABitmap.Bits()) return;
  const std::vector<uint8_t> silhouette = ABitmap.GetAlphaMask();
  ABitmap.Colorize(ColorToPixelOrder(ColorWithOpacity(FShadowColor, FOpacity)));
  StackBlur(ABitmap, AtDetail(TruncOf(FSoftness, 10, 5)));
  // The object will be drawn where its silhouette lies shifted back by the distance; no shadow shows under it.
  ABitmap.ApplyAlphaMask(silhouette, MaskShiftX(AScale), MaskShiftY(AScale));
}

int64_t TvxShadowEffect::Reach(float) const { return int64_t(AtDetail(TruncOf(FSoftness, 10, 5))) + 1; }

TvxPixelRect TvxShadowEffect::SourceRect(const TvxPixelRect& AShown, const TvxPixelRect& AWhole, float AScale) {
  const TvxPixelRect blurred = TvxEffect::SourceRect(AShown, AWhole, AScale);
  TvxPixelRect mask = AShown;
  const int64_t dx = MaskShiftX(AScale), dy = MaskShiftY(AScale);
  mask = IntersectPixelRects({mask.Left - dx, mask.Top - dy, mask.Right - dx, mask.Bottom - dy}, AWhole);
  const TvxPixelRect both = UnionPixelRects(blurred, mask);
  // Far apart, the two would make a picture mostly of neither; the cut then shows only where the object is
  // translucent, and is left out.
  const double area = double(both.Width()) * double(both.Height());
  return area <= 4 * double(blurred.Width()) * double(blurred.Height()) ? both : blurred;
}

// Blur

const TClassInfo& TvxBlurEffect::StaticClassInfo() { return ClassInfoOf<TvxBlurEffect>("TvxBlurEffect"); }

void TvxBlurEffect::DescribeClass(TClassBuilder<TvxBlurEffect>& c) {
  c.Property("Softness", &TvxBlurEffect::Softness, &TvxBlurEffect::SetSoftness).Default(0.3f);
}

TvxBlurEffect::TvxBlurEffect(TComponent* AOwner) : TvxEffect(AOwner) { SetDisablePaint(true); }

void TvxBlurEffect::SetSoftness(float Value) {
  if (!Store(FSoftness, Value)) return;
  FSoftness = Clamped(FSoftness, 0, 9);
  UpdateParentEffects();
}

TvxRect TvxBlurEffect::GetRect(const TvxRect& ARect) { return Grown(ARect, float(TruncOf(FSoftness, 20))); }

TvxPoint TvxBlurEffect::GetOffset() {
  const float g = float(TruncOf(FSoftness, 20));
  return {g, g};
}

void TvxBlurEffect::ProcessEffect(TvxCanvas*, TvxBitmap& ABitmap, float) {
  if (FSoftness > 0) StackBlur(ABitmap, AtDetail(TruncOf(FSoftness, 15)));
}

int64_t TvxBlurEffect::Reach(float) const { return int64_t(std::max(AtDetail(TruncOf(FSoftness, 15)), 0)) + 1; }

// Glow

const TClassInfo& TvxGlowEffect::StaticClassInfo() { return ClassInfoOf<TvxGlowEffect>("TvxGlowEffect"); }

void TvxGlowEffect::DescribeClass(TClassBuilder<TvxGlowEffect>& c) {
  using E = TvxGlowEffect;
  c.Property("Softness", &E::Softness, &E::SetSoftness).Default(0.4f);
  c.Property("GlowColor", &E::GlowColor, &E::SetGlowColor).Stored(&E::IsGlowColorStored);
  c.Property("Opacity", &E::Opacity, &E::SetOpacity).Default(0.9f);
}

TvxGlowEffect::TvxGlowEffect(TComponent* AOwner) : TvxEffect(AOwner) {}

void TvxGlowEffect::SetSoftness(float Value) {
  if (!Store(FSoftness, Value)) return;
  FSoftness = Clamped(FSoftness, 0, 9);
  UpdateParentEffects();
}

void TvxGlowEffect::SetGlowColor(const std::string& Value) {
  if (Store(FGlowColor, StringToColor(Value))) UpdateParentEffects();
}

void TvxGlowEffect::SetOpacity(float Value) {
  if (!Store(FOpacity, Value)) return;
  FOpacity = Clamped(FOpacity, 0, 1);
  UpdateParentEffects();
}

bool TvxGlowEffect::IsGlowColorStored() const { return FGlowColor != 0xFFFFD700; }

int32_t TvxGlowEffect::SoftnessGrowth() const { return TruncOf(FSoftness, 20); }

TvxRect TvxGlowEffect::GetRect(const TvxRect& ARect) { return Grown(ARect, float(SoftnessGrowth() + 4)); }

TvxPoint TvxGlowEffect::GetOffset() {
  const float g = float(SoftnessGrowth() + 4);
  return {g, g};
}

void TvxGlowEffect::Glow(TvxBitmap& ABitmap) const {
  const std::vector<uint8_t> silhouette = ABitmap.GetAlphaMask();
  ABitmap.Colorize(ColorToPixelOrder(ColorWithOpacity(FGlowColor, FOpacity)));
  StackBlur(ABitmap, AtDetail(TruncOf(FSoftness, 10, 5)));
  ABitmap.ApplyAlphaMask(silhouette, 0, 0);
}

void TvxGlowEffect::ProcessEffect(TvxCanvas*, TvxBitmap& ABitmap, float) {
  if (ABitmap.Bits()) Glow(ABitmap);
}

int64_t TvxGlowEffect::Reach(float) const { return int64_t(AtDetail(TruncOf(FSoftness, 10, 5))) + 1; }

// Inner glow

const TClassInfo& TvxInnerGlowEffect::StaticClassInfo() {
  return ClassInfoOf<TvxInnerGlowEffect>("TvxInnerGlowEffect");
}

TvxInnerGlowEffect::TvxInnerGlowEffect(TComponent* AOwner) : TvxGlowEffect(AOwner) { SetDrawAfter(true); }

TvxRect TvxInnerGlowEffect::GetRect(const TvxRect& ARect) { return Grown(ARect, float(SoftnessGrowth())); }

TvxPoint TvxInnerGlowEffect::GetOffset() {
  const float g = float(SoftnessGrowth());
  return {g, g};
}

void TvxInnerGlowEffect::ProcessEffect(TvxCanvas*, TvxBitmap& ABitmap, float) {
  if (!ABitmap.Bits()) return;
  // Inverted, the outside is the silhouette: its glow reaches into the object, and the rest is removed.
  ABitmap.InvertAlpha();
  Glow(ABitmap);
}

// Bevel

const TClassInfo& TvxBevelEffect::StaticClassInfo() { return ClassInfoOf<TvxBevelEffect>("TvxBevelEffect"); }

void TvxBevelEffect::DescribeClass(TClassBuilder<TvxBevelEffect>& c) {
  c.Property("Direction", &TvxBevelEffect::Direction, &TvxBevelEffect::SetDirection).Default(45.0f);
  c.Property("Size", &TvxBevelEffect::Size, &TvxBevelEffect::SetSize).Default(10);
}

TvxBevelEffect::TvxBevelEffect(TComponent* AOwner) : TvxEffect(AOwner) { SetDisablePaint(true); }

void TvxBevelEffect::SetDirection(float Value) {
  if (Store(FDirection, Value)) UpdateParentEffects();
}

void TvxBevelEffect::SetSize(int32_t Value) {
  if (Store(FSize, Value)) UpdateParentEffects();
}

TvxRect TvxBevelEffect::GetRect(const TvxRect& ARect) { return Grown(ARect, 5); }

TvxPoint TvxBevelEffect::GetOffset() { return {5, 5}; }

// Past this far beyond what is shown the height field takes the object to go on as it does at the edge of the part
// made: else an object far larger than its target, with a huge Size, would be made and lit almost whole.
constexpr int32_t MaxBevelReach = 512;

// The height field's blur, then the neighbours the slope is read from.
int64_t TvxBevelEffect::Reach(float) const { return int64_t(std::clamp(FSize, 0, MaxBevelReach)) + 2; }

void TvxBevelEffect::ProcessEffect(TvxCanvas*, TvxBitmap& ABitmap, float) {
  if (FSize == 0 || !ABitmap.Bits()) return;
  const int32_t w = ABitmap.Width(), h = ABitmap.Height();
  // The blurred alpha is the height field; a huge Size is bounded by the blur itself.
  TvxBitmap heights(w, h);
  std::copy(ABitmap.Bits(), ABitmap.Bits() + size_t(w) * size_t(h), heights.Bits());
  StackBlur(heights, FSize);
  const uint32_t* field = heights.Bits();
  auto height = [&](int32_t X, int32_t Y) { return float(field[size_t(Y) * size_t(w) + size_t(X)] >> 24) / 255.0f; };
  // Light L = (cos, 0, sin) of the direction; the normal N = (nx, 1, nz) follows the slope of the heights.
  const float angle = DegToRad(FDirection);
  const float lx = std::cos(angle), lz = std::sin(angle);
  const float lightLength = std::sqrt(lx * lx + lz * lz);
  const float strength = 0.4f * float(FSize);
  uint32_t* bits = ABitmap.Bits();
  // Each pixel is lit from the heights alone, so rows may be shaded in bands at once.
  ForEachBand(h - 1, w, [&](int32_t First, int32_t Last) {
    for (int32_t y = First; y < Last; ++y) {
      uint32_t* row = bits + size_t(y) * size_t(w);
      for (int32_t x = 0; x < w - 1; ++x) {
        const uint32_t a = row[x] >> 24;
        if (a == 0) continue;
        const float below = height(x + 1, y + 1);
        const float nx = -(height(x + 1, y) - below), nz = -(height(x, y + 1) - below);
        const float lengths = lightLength * std::sqrt(nx * nx + 1 + nz * nz);
        const float cosine = lengths > 1e-40f ? (lx * nx + lz * nz) / lengths : 1.0f;
        // Unlit and opaque, the steps below give the pixel back as it is (the lightness round trip is exact).
        if (cosine == 0 && a == 255) continue;
        // The premultiplied pixel is shaded as a plain colour and its alpha scaled once more, which darkens soft
        // edges; pictures made so far depend on that look.
        const TvxColor shaded = ChangeHSL(row[x], 0, 0, strength * cosine);
        row[x] = PremultiplyAlpha(ColorWithOpacity(shaded, float(a) / 255.0f));
      }
    }
  });
}

// Reflection

const TClassInfo& TvxReflectionEffect::StaticClassInfo() {
  return ClassInfoOf<TvxReflectionEffect>("TvxReflectionEffect");
}

void TvxReflectionEffect::DescribeClass(TClassBuilder<TvxReflectionEffect>& c) {
  using E = TvxReflectionEffect;
  c.Property("Offset", &E::Offset, &E::SetOffset).Default(0);
  c.Property("Opacity", &E::Opacity, &E::SetOpacity).Default(0.5f);
  c.Property("Length", &E::Length, &E::SetLength).Default(0.5f);
}

TvxReflectionEffect::TvxReflectionEffect(TComponent* AOwner) : TvxEffect(AOwner) {}

void TvxReflectionEffect::SetOffset(int32_t Value) {
  if (Store(FOffset, Value)) UpdateParentEffects();
}

void TvxReflectionEffect::SetOpacity(float Value) {
  if (Store(FOpacity, Value)) UpdateParentEffects();
}

void TvxReflectionEffect::SetLength(float Value) {
  if (!Store(FLength, Value)) return;
  FLength = Clamped(FLength, 0.1f, 1);
  UpdateParentEffects();
}

TvxRect TvxReflectionEffect::GetRect(const TvxRect& ARect) {
  TvxRect r = Grown(ARect, 2);
  OffsetRect(r, 0, RectHeight(ARect) + float(FOffset));
  return r;
}

TvxPoint TvxReflectionEffect::GetOffset() { return {2, 2}; }

void TvxReflectionEffect::ProcessEffect(TvxCanvas* ACanvas, TvxBitmap& ABitmap, float AScale) {
  const TvxPixelRect whole{0, 0, ABitmap.Width(), ABitmap.Height()};
  ProcessPart(ACanvas, ABitmap, AScale, whole, whole);
}

int64_t TvxReflectionEffect::FadeRows(const TvxPixelRect& AWhole) const {
  return SaturatingRound<int64_t>(double(AWhole.Height() - 1) * double(FLength));
}

TvxPixelRect TvxReflectionEffect::SourceRect(const TvxPixelRect& AShown, const TvxPixelRect& AWhole, float) {
  // Rows past the fade are clear whatever the object shows: only those before it need their mirror rendered.
  TvxPixelRect shown = IntersectPixelRects(AShown, {AWhole.Left, AWhole.Top, AWhole.Right, AWhole.Top + FadeRows(AWhole)});
  return Mirror(shown.IsEmpty() ? AShown : shown, AWhole);
}

TvxPixelRect TvxReflectionEffect::ChangedPart(const TvxPixelRect& AChanged, const TvxPixelRect& AWhole, float) {
  return Mirror(AChanged, AWhole);
}

TvxPixelRect TvxReflectionEffect::Mirror(const TvxPixelRect& ARect, const TvxPixelRect& AWhole) {
  const int64_t h = AWhole.Bottom + AWhole.Top;
  return IntersectPixelRects({ARect.Left, h - ARect.Bottom, ARect.Right, h - ARect.Top}, AWhole);
}

TvxPixelRect TvxReflectionEffect::ProcessPart(TvxCanvas*, TvxBitmap& ABitmap, float, const TvxPixelRect& ASource,
                                              const TvxPixelRect& AWhole) {
  // Flipped, the rows rendered become their mirror in the whole picture; the fade runs down the whole picture.
  const TvxPixelRect result{ASource.Left, AWhole.Bottom + AWhole.Top - ASource.Bottom, ASource.Right,
                            AWhole.Bottom + AWhole.Top - ASource.Top};
  if (!ABitmap.Bits()) return result;
  const int32_t w = ABitmap.Width(), h = ABitmap.Height();
  const int64_t fade = FadeRows(AWhole);
  ABitmap.FlipVertical();
  uint32_t* bits = ABitmap.Bits();
  ForEachBand(h, w, [&](int32_t First, int32_t Last) {
    for (int32_t i = First; i < Last; ++i) {
      uint32_t* row = bits + size_t(i) * size_t(w);
      const int64_t r = result.Top - AWhole.Top + i;
      if (r >= fade) {
        std::fill(row, row + w, 0u);
        continue;
      }
      const double factor = double(fade - r) / double(fade) * double(FOpacity);
      for (int32_t x = 0; x < w; ++x) {
        const uint32_t a = row[x] >> 24;
        if (a == 0) continue;
        // Any Opacity is accepted; the alpha it gives is held to a byte instead of wrapping.
        const uint32_t alpha = uint32_t(std::clamp(SaturatingTrunc<int32_t>(factor * a), 0, 255));
        row[x] = PremultiplyAlpha((row[x] & 0x00FFFFFFu) | (alpha << 24));
      }
    }
  });
  return result;
}
