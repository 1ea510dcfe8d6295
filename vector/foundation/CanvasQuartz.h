#pragma once
// The canvas of the vector engine, drawing through the platform's 2D layer: into a window's context for one paint,
// into a buffer of its own, or straight into a bitmap's pixels.
#include <array>

#include "foundation/Canvas.h"

class TvxCanvasQuartz : public TvxCanvas {
  DECLARE_CLASS(TvxCanvasQuartz, TvxCanvas)

 public:
  // The three ways a canvas is made; DefaultCanvasClass hands them out.
  static TvxCanvasQuartz* CreateFromWindow(int32_t AWidth, int32_t AHeight);
  static TvxCanvasQuartz* CreateFromBitmap(TvxBitmap& ABitmap);
  static TvxCanvasQuartz* CreateFromHandle(void* AHandle, int32_t AWidth, int32_t AHeight);
  // Row Y of ABitmap's pixels; nil outside the bitmap or without pixels.
  static uint32_t* GetBitmapScanline(const TvxBitmap& ABitmap, int32_t Y);
  // A bitmap canvas outlives its bitmap's pixels: after new ones it draws into them, at their size, with the
  // matrix it had.
  void FollowBitmap();

  void FreeBuffer() override;
  void SetMatrix(const TvxMatrix& M) override;
  void MultiplyMatrix(const TvxMatrix& M) override;
  int32_t SaveState() override;
  void RestoreState(int32_t Index) override;
  void SetClipRects(std::span<const TvxRect> ARects) override;
  void IntersectClipRect(const TvxRect& ARect) override;
  void ExcludeClipRect(const TvxRect& ARect) override;
  void ResetClipRect() override;

  void DrawLine(const TvxPoint& P1, const TvxPoint& P2, float Opacity) override;
  void FillRect(const TvxRect& ARect, float XRadius, float YRadius, const TvxCorners& Corners, float Opacity,
                TvxCornerType CornerType = vgCornerRound) override;
  void DrawRect(const TvxRect& ARect, float XRadius, float YRadius, const TvxCorners& Corners, float Opacity,
                TvxCornerType CornerType = vgCornerRound) override;
  void FillEllipse(const TvxRect& ARect, float Opacity) override;
  void DrawEllipse(const TvxRect& ARect, float Opacity) override;
  bool PointInPath(const TvxPoint& APoint, const TvxRect& ARect, const TvxPathData& APath) override;
  void FillPath(const TvxPathData& APath, const TvxRect& ARect, float Opacity) override;
  void DrawPath(const TvxPathData& APath, const TvxRect& ARect, float Opacity) override;
  void DrawBitmap(TvxBitmap* ABitmap, const TvxRect& SrcRect, const TvxRect& DstRect, float Opacity,
                  bool HighSpeed = false) override;
  void FillText(const TvxRect& ARect, const TvxRect& AClipRect, std::u16string_view AText, bool WordWrap, float Opacity,
                TvxTextAlign HorzAlign = vgTextAlignCenter, TvxTextAlign VertAlign = vgTextAlignCenter) override;
  void MeasureText(TvxRect& ARect, const TvxRect& AClipRect, std::u16string_view AText, bool WordWrap,
                   TvxTextAlign HorzAlign = vgTextAlignCenter, TvxTextAlign VertAlign = vgTextAlignCenter) override;
  bool TextToPath(TvxPathData& APath, const TvxRect& ARect, std::u16string_view AText, bool WordWrap,
                  TvxTextAlign HorzAlign = vgTextAlignCenter, TvxTextAlign VertAlign = vgTextAlignCenter) override;
  void SetTextRendering(TvxTextRendering Value) override { FTextRendering = Value; }

  // Makes sure ABitmap has its platform handle (a surface over its pixels) and that the bitmap releases it
  // through ReleaseBitmapContext; nil when the bitmap has no pixels.
  static plat::draw::Surface* PrepareBitmapContext(TvxBitmap* ABitmap);

 protected:
  TvxCanvasQuartz() = default;

  // The fill and stroke set-up every drawing operation runs first; a stroke that paints nothing gets an empty
  // source, and a fill that paints nothing answers false.
  bool ApplyFill(const TvxRect& ARect, float AOpacity);
  void ApplyStroke(const TvxRect& ARect, float AOpacity);

 private:
  void AddShapedRect(const TvxRect& ARect, float XRadius, float YRadius, const TvxCorners& Corners,
                     TvxCornerType CornerType);
  // False when the path has no drawable records.
  bool AddMappedPath(const TvxPathData& APath, const TvxRect& ARect);

  // The bitmap canvas's own context over the bitmap's surface.
  std::unique_ptr<plat::draw::Context> FBitmapContext;
};

// Colour components as the platform takes them: straight fractions, alpha scaled by AOpacity.
std::array<float, 4> ColorToCGComponents(TvxColor AColor, float AOpacity);
// Releases ABitmap's platform handle; a free routine, since a bitmap may outlive every canvas that drew on it.
void ReleaseBitmapContext(TvxBitmap* ABitmap);
// Makes TvxCanvasQuartz the canvas class of every canvas and bitmap.
void InstallQuartzCanvas();
