#include "visual/BlurRectangle.h"

#include <algorithm>
#include <functional>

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

// Rebuilds the blurred picture when it is stale or the rounded size changed, then draws it over the local
// rectangle. A size without pixels, or beyond what a canvas can draw into, draws nothing.
void PaintBlurred(TvxShape& AShape, std::unique_ptr<TvxBitmap>& ABuffer, bool& AStale, float ASoftness,
                  const std::function<void(TvxCanvas&, const TvxRect&)>& APaintBuffer) {
  TvxCanvas* canvas = AShape.GetCanvas();
  if (!canvas) return;
  const int32_t w = SaturatingRound<int32_t>(AShape.Width());
  const int32_t h = SaturatingRound<int32_t>(AShape.Height());
  if (w <= 0 || h <= 0 || w > plat::draw::MaxTargetSide || h > plat::draw::MaxTargetSide ||
      int64_t(w) * h > MaxBitmapPixels)
    return;
  if (!ABuffer) {
    ABuffer = std::make_unique<TvxBitmap>(w, h);
    AStale = true;
  } else if (ABuffer->Width() != w || ABuffer->Height() != h) {
    ABuffer->SetSize(w, h);
    AStale = true;
  }
  if (AStale) {
    const int32_t b = BlurRadius(ASoftness);
    const TvxRect inner = MakeRect(float(b), float(b), AShape.Width() - float(b), AShape.Height() - float(b));
    ABuffer->Clear(0);
    // A blur margin wider than half the shape leaves nothing to draw.
    if (TvxCanvas* bufferCanvas = ABuffer->Canvas(); bufferCanvas && RectWidth(inner) > 0 && RectHeight(inner) > 0) {
      bufferCanvas->SetMatrix(IdentityMatrix);
      APaintBuffer(*bufferCanvas, inner);
    }
    StackBlur(*ABuffer, b);
    AStale = false;
  }
  const TvxRect local = AShape.GetLocalRect();
  canvas->DrawBitmap(ABuffer.get(), local, local, AShape.GetAbsoluteOpacity(), true);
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
