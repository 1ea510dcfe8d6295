#include "visual/BlurRectangle.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>

#include "draw/Surface.h"
#include "foundation/Canvas.h"
#include "foundation/NumberText.h"
#include "foundation/Values_p.h"
#include "visual/Blur.h"

namespace {

// The blur radius of a softness, kept within what the blur accepts (NaN gives none).
int32_t BlurRadius(float ASoftness) {
  return std::clamp(SaturatingTrunc<int32_t>(15 * ASoftness), 0, MaxStackBlurRadius);
}

// Loads the shape's stroke into the buffer's canvas: without its thickness a fresh canvas strokes nothing.
void LoadStroke(TvxCanvas& ACanvas, const TvxShape& AShape) {
  ACanvas.Stroke().Assign(&AShape.Stroke());
  ACanvas.StrokeThickness = AShape.StrokeThickness();
  ACanvas.StrokeCap = AShape.StrokeCap();
  ACanvas.StrokeJoin = AShape.StrokeJoin();
  ACanvas.SetStrokeDash(AShape.StrokeDash());
}

// Past twice the target's pixels (and at least this many) the buffer's resolution drops: only a shape shown smaller
// than its size comes near that.
constexpr int64_t MinBlurBufferPixels = int64_t(1) << 22;

// A blur this wide in the buffer leaves nothing a finer buffer would show, so a wider one is made at a lower
// resolution: the cost of a huge softness stays that of a moderate one.
constexpr int32_t MaxBufferBlurRadius = 64;

// The part of the shape's rounded rect (local units) that falls on ACanvas's target.
TvxPixelRect ShownLocalPart(TvxShape& AShape, TvxCanvas& ACanvas, const TvxPixelRect& AWhole) {
  if (ACanvas.Width() <= 0 || ACanvas.Height() <= 0) return AWhole;
  const TvxMatrix inverse = AShape.GetInverseAbsoluteMatrix();
  const float w = float(ACanvas.Width()), h = float(ACanvas.Height());
  double left = std::numeric_limits<double>::infinity(), right = -left, top = left, bottom = -left;
  for (const TvxPoint& p : {TvxPoint{0, 0}, TvxPoint{w, 0}, TvxPoint{0, h}, TvxPoint{w, h}}) {
    const TvxVector v = VectorTransform({p.X, p.Y, 1}, inverse);
    left = std::min(left, double(v.X));
    right = std::max(right, double(v.X));
    top = std::min(top, double(v.Y));
    bottom = std::max(bottom, double(v.Y));
  }
  if (!(std::isfinite(left) && std::isfinite(right) && std::isfinite(top) && std::isfinite(bottom))) return AWhole;
  return IntersectPixelRects({SaturatingTrunc<int64_t>(std::floor(left)), SaturatingTrunc<int64_t>(std::floor(top)),
                              SaturatingTrunc<int64_t>(std::ceil(right)), SaturatingTrunc<int64_t>(std::ceil(bottom))},
                             AWhole);
}

// Rebuilds the blurred picture when it is stale or no longer holds what the target shows, then draws it over its
// part of the local rectangle. A size without pixels draws nothing.
void PaintBlurred(TvxShape& AShape, TvxBlurBuffer& ABuffer, bool& AStale, float ASoftness,
                  const std::function<void(TvxCanvas&, const TvxRect&)>& APaintBuffer) {
  TvxCanvas* canvas = AShape.GetCanvas();
  if (!canvas) return;
  const int32_t w = SaturatingRound<int32_t>(AShape.Width());
  const int32_t h = SaturatingRound<int32_t>(AShape.Height());
  if (w <= 0 || h <= 0 || !std::isfinite(AShape.Width()) || !std::isfinite(AShape.Height())) return;
  const TvxPixelRect whole{0, 0, w, h};
  const TvxPixelRect shown = ShownLocalPart(AShape, *canvas, whole);
  if (shown.IsEmpty()) return;
  const int32_t b = BlurRadius(ASoftness);
  // The pixels within the blur radius of what is shown make it; the rest of the shape is never drawn.
  const TvxPixelRect part = IntersectPixelRects(InflatePixelRect(shown, int64_t(b) + 1), whole);
  const double area = double(part.Width()) * double(part.Height());
  const double most = std::max(double(MinBlurBufferPixels), 2.0 * canvas->Width() * canvas->Height());
  float factor = area > most ? float(std::sqrt(most / area)) : 1;
  if (b > MaxBufferBlurRadius) factor = std::min(factor, float(MaxBufferBlurRadius) / float(b));
  if (ABuffer.Whole != whole || ABuffer.Factor != factor || !ABuffer.Shown.Contains(shown) || !ABuffer.Bitmap)
    AStale = true;
  if (AStale) {
    ABuffer.Bitmap.reset();
    ABuffer.Pixels.Release();
    const int32_t bw = std::max(1, SaturatingTrunc<int32_t>(std::ceil(double(part.Width()) * factor)));
    const int32_t bh = std::max(1, SaturatingTrunc<int32_t>(std::ceil(double(part.Height()) * factor)));
    if (bw > plat::draw::MaxTargetSide || bh > plat::draw::MaxTargetSide) return;
    TPaintPixels pixels = TPaintPixels::Take(int64_t(bw) * bh);
    if (!pixels.Held()) return;  // past the budget: nothing is drawn, and the next paint asks again
    try {
      ABuffer.Bitmap = std::make_unique<TvxBitmap>(bw, bh);
    } catch (const std::bad_alloc&) {
      return;
    }
    ABuffer.Pixels = std::move(pixels);
    ABuffer.Whole = whole;
    ABuffer.Shown = shown;
    ABuffer.Part = part;
    ABuffer.Factor = factor;
    const TvxRect inner = MakeRect(float(b), float(b), AShape.Width() - float(b), AShape.Height() - float(b));
    // A blur margin wider than half the shape leaves nothing to draw.
    if (TvxCanvas* bufferCanvas = ABuffer.Bitmap->Canvas(); bufferCanvas && RectWidth(inner) > 0 && RectHeight(inner) > 0) {
      bufferCanvas->SetMatrix({factor, 0, 0, 0, factor, 0, -float(part.Left) * factor, -float(part.Top) * factor, 1});
      APaintBuffer(*bufferCanvas, inner);
      StackBlur(*ABuffer.Bitmap, SaturatingRound<int32_t>(double(b) * factor));
    }
    AStale = false;
  }
  const TvxRect local = AShape.GetLocalRect();
  if (ABuffer.Part == whole && factor == 1) {
    canvas->DrawBitmap(ABuffer.Bitmap.get(), local, local, AShape.GetAbsoluteOpacity(), true);
    return;
  }
  const TvxRect dest{float(ABuffer.Part.Left), float(ABuffer.Part.Top), float(ABuffer.Part.Right),
                     float(ABuffer.Part.Bottom)};
  const TvxRect source{0, 0, float(double(ABuffer.Part.Width()) * factor), float(double(ABuffer.Part.Height()) * factor)};
  canvas->DrawBitmap(ABuffer.Bitmap.get(), source, dest, AShape.GetAbsoluteOpacity(), factor == 1);
}

}  // namespace

// Blurred rectangle

const TClassInfo& TvxBlurRectangle::StaticClassInfo() { return ClassInfoOf<TvxBlurRectangle>("TvxBlurRectangle"); }

void TvxBlurRectangle::DescribeClass(TClassBuilder<TvxBlurRectangle>& c) {
  c.Property("Softness", &TvxBlurRectangle::Softness, &TvxBlurRectangle::SetSoftness).Default(0.3f);
}

TvxBlurRectangle::TvxBlurRectangle(TComponent* AOwner) : TvxRectangle(AOwner) {
  Stroke().SetStyle(vgBrushNone);
}

void TvxBlurRectangle::SetSoftness(float Value) {
  if (SameSingle(FSoftness, Value)) return;
  FSoftness = Value;
  FBufferStale = true;
  SetEffectsDirty();
  Repaint();
}

void TvxBlurRectangle::SetxRadius(float Value) {
  if (SameSingle(xRadius(), Value)) return;
  inherited::SetxRadius(Value);
  FBufferStale = true;
}

void TvxBlurRectangle::SetyRadius(float Value) {
  if (SameSingle(yRadius(), Value)) return;
  inherited::SetyRadius(Value);
  FBufferStale = true;
}

void TvxBlurRectangle::SetCorners(TvxCorners Value) {
  if (Value == Corners()) return;
  inherited::SetCorners(Value);
  FBufferStale = true;
}

void TvxBlurRectangle::SetCornerType(TvxCornerType Value) {
  if (Value == CornerType()) return;
  inherited::SetCornerType(Value);
  FBufferStale = true;
}

void TvxBlurRectangle::FillChanged(TPersistent* Sender) {
  inherited::FillChanged(Sender);
  FBufferStale = true;
}

void TvxBlurRectangle::StrokeChanged(TPersistent* Sender) {
  inherited::StrokeChanged(Sender);
  FBufferStale = true;
}

void TvxBlurRectangle::StrokeSettingChanged() {
  inherited::StrokeSettingChanged();
  FBufferStale = true;
}

void TvxBlurRectangle::PaintBuffer(TvxCanvas& ACanvas, const TvxRect& ARect) {
  ACanvas.Fill().Assign(&Fill());
  ACanvas.FillRect(ARect, xRadius(), yRadius(), Corners(), 1, CornerType());
  LoadStroke(ACanvas, *this);
  ACanvas.DrawRect(ARect, xRadius(), yRadius(), Corners(), 1, CornerType());
}

void TvxBlurRectangle::Paint() {
  PaintBlurred(*this, FBuffer, FBufferStale, FSoftness,
               [this](TvxCanvas& ACanvas, const TvxRect& ARect) { PaintBuffer(ACanvas, ARect); });
}

// Blurred round rectangle

const TClassInfo& TvxBlurRoundRect::StaticClassInfo() { return ClassInfoOf<TvxBlurRoundRect>("TvxBlurRoundRect"); }

void TvxBlurRoundRect::DescribeClass(TClassBuilder<TvxBlurRoundRect>& c) {
  c.Property("Softness", &TvxBlurRoundRect::Softness, &TvxBlurRoundRect::SetSoftness).Default(0.3f);
}

TvxBlurRoundRect::TvxBlurRoundRect(TComponent* AOwner) : TvxRoundRect(AOwner) { Stroke().SetStyle(vgBrushNone); }

void TvxBlurRoundRect::SetSoftness(float Value) {
  if (SameSingle(FSoftness, Value)) return;
  FSoftness = Value;
  FBufferStale = true;
  SetEffectsDirty();
  Repaint();
}

void TvxBlurRoundRect::SetCorners(TvxCorners Value) {
  if (Value == Corners()) return;
  inherited::SetCorners(Value);
  FBufferStale = true;
}

void TvxBlurRoundRect::FillChanged(TPersistent* Sender) {
  inherited::FillChanged(Sender);
  FBufferStale = true;
}

void TvxBlurRoundRect::StrokeChanged(TPersistent* Sender) {
  inherited::StrokeChanged(Sender);
  FBufferStale = true;
}

void TvxBlurRoundRect::StrokeSettingChanged() {
  inherited::StrokeSettingChanged();
  FBufferStale = true;
}

void TvxBlurRoundRect::PaintBuffer(TvxCanvas& ACanvas, const TvxRect& ARect) {
  const float radius = RectHeight(ARect) / 2;
  ACanvas.Fill().Assign(&Fill());
  ACanvas.FillRect(ARect, radius, radius, Corners(), 1, vgCornerRound);
  LoadStroke(ACanvas, *this);
  ACanvas.DrawRect(ARect, radius, radius, Corners(), 1, vgCornerRound);
}

void TvxBlurRoundRect::Paint() {
  PaintBlurred(*this, FBuffer, FBufferStale, FSoftness,
               [this](TvxCanvas& ACanvas, const TvxRect& ARect) { PaintBuffer(ACanvas, ARect); });
}
