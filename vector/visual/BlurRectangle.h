#pragma once
// Softened rectangles: the shape is drawn once into a cached bitmap, blurred there, and the cached picture is
// drawn on every paint until something it shows changes. The picture is built fully opaque; the object's
// opacity applies when it is drawn.
#include <memory>

#include "foundation/Bitmap.h"
#include "visual/Effect.h"
#include "visual/PaintBudget.h"
#include "visual/Rectangle.h"

class TvxCanvas;

// The blurred picture of a shape: only the part of the shape its target showed when it was made, grown by the blur
// radius, at Factor pixels to a local unit (below 1 only for a shape shown so small that its part would be huge, or a
// blur so wide that a finer buffer would show nothing more).
struct TvxBlurBuffer {
  std::unique_ptr<TvxBitmap> Bitmap;
  TPaintPixels Pixels;
  TvxPixelRect Whole;  // the shape's rounded size in local units
  TvxPixelRect Shown;  // the part it was made for, in local units
  TvxPixelRect Part;   // the part it holds, in local units
  float Factor = 1;
};

class TvxBlurRectangle : public TvxRectangle {
  DECLARE_CLASS(TvxBlurRectangle, TvxRectangle)
  static void DescribeClass(TClassBuilder<TvxBlurRectangle>& c);

 public:
  explicit TvxBlurRectangle(TComponent* AOwner);

  // The blur radius is trunc(15 x Softness) pixels.
  float Softness() const { return FSoftness; }
  void SetSoftness(float Value);
  // Nil until the first paint.
  TvxBitmap* Buffer() const { return FBuffer.Bitmap.get(); }
  // Which part of the rounded local rect the buffer holds.
  TvxPixelRect BufferPart() const { return FBuffer.Part; }
  bool BufferStale() const { return FBufferStale; }

  void SetxRadius(float Value) override;
  void SetyRadius(float Value) override;
  void SetCorners(TvxCorners Value) override;
  void SetCornerType(TvxCornerType Value) override;
  void FillChanged(TPersistent* Sender) override;
  void StrokeChanged(TPersistent* Sender) override;
  void Paint() override;

 protected:
  ~TvxBlurRectangle() override = default;
  void StrokeSettingChanged() override;
  // The blur carries a corner's change beyond the corner: the whole shape is painted again.
  void CornersChanged(TvxCorners, float, float) override { OutlineChanged(); }
  // Draws the shape, before the blur, into the cleared buffer's canvas within ARect.
  virtual void PaintBuffer(TvxCanvas& ACanvas, const TvxRect& ARect);

 private:
  TvxBlurBuffer FBuffer;
  float FSoftness = 0.3f;
  bool FBufferStale = true;
};

class TvxBlurRoundRect : public TvxRoundRect {
  DECLARE_CLASS(TvxBlurRoundRect, TvxRoundRect)
  static void DescribeClass(TClassBuilder<TvxBlurRoundRect>& c);

 public:
  explicit TvxBlurRoundRect(TComponent* AOwner);

  float Softness() const { return FSoftness; }
  void SetSoftness(float Value);
  TvxBitmap* Buffer() const { return FBuffer.Bitmap.get(); }
  TvxPixelRect BufferPart() const { return FBuffer.Part; }
  bool BufferStale() const { return FBufferStale; }

  void SetCorners(TvxCorners Value) override;
  void FillChanged(TPersistent* Sender) override;
  void StrokeChanged(TPersistent* Sender) override;
  void Paint() override;

 protected:
  ~TvxBlurRoundRect() override = default;
  void StrokeSettingChanged() override;
  // The radius is half of ARect's height, whatever the proportions.
  virtual void PaintBuffer(TvxCanvas& ACanvas, const TvxRect& ARect);

 private:
  TvxBlurBuffer FBuffer;
  float FSoftness = 0.3f;
  bool FBufferStale = true;
};
