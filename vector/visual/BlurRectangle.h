#pragma once
// Softened rectangles: the shape is drawn once into a cached bitmap, blurred there, and the cached picture is
// drawn on every paint until something it shows changes. The picture is built fully opaque; the object's
// opacity applies when it is drawn.
#include <memory>

#include "foundation/Bitmap.h"
#include "visual/Rectangle.h"

class TvxCanvas;

class TvxBlurRectangle : public TvxRectangle {
  DECLARE_CLASS(TvxBlurRectangle, TvxRectangle)
  static void DescribeClass(TClassBuilder<TvxBlurRectangle>& c);

 public:
  explicit TvxBlurRectangle(TComponent* AOwner);

  // The blur radius is trunc(15 x Softness) pixels.
  float Softness() const { return FSoftness; }
  void SetSoftness(float Value);
  // Nil until the first paint.
  TvxBitmap* Buffer() const { return FBuffer.get(); }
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
  // Draws the shape, before the blur, into the cleared buffer's canvas within ARect.
  virtual void PaintBuffer(TvxCanvas& ACanvas, const TvxRect& ARect);

 private:
  std::unique_ptr<TvxBitmap> FBuffer;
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
  TvxBitmap* Buffer() const { return FBuffer.get(); }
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
  std::unique_ptr<TvxBitmap> FBuffer;
  float FSoftness = 0.3f;
  bool FBufferStale = true;
};
