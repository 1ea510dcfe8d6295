#pragma once
// The renderer interface of the vector engine: the drawing state callers set before each call, saved states, an
// optional pixel buffer of its own, and the composite operations built on the abstract drawing operations.
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "classlib/classlib.h"
#include "draw/Context.h"
#include "draw/Surface.h"
#include "foundation/Bitmap.h"
#include "foundation/Brush.h"
#include "foundation/CanvasTypes.h"
#include "foundation/Corners.h"
#include "foundation/Font.h"
#include "foundation/Geometry.h"
#include "foundation/PathData.h"

// A canvas asked to draw into more pixels a side than the drawing layer can (plat::draw::MaxTargetSide).
class ECanvasError : public Exception {
 public:
  using Exception::Exception;
};
// Raises ECanvasError naming the size when a canvas target of AWidth x AHeight cannot be drawn into.
void CheckCanvasSize(int32_t AWidth, int32_t AHeight);

// One saved drawing state; Index -1 marks a free entry.
struct TvxSaveData {
  int32_t Index = -1;
  TvxMatrix Matrix;
  std::unique_ptr<TvxBrush> Fill;
  std::unique_ptr<TvxBrush> Stroke;
  float StrokeThickness = 0;
  TvxStrokeCap StrokeCap = vgCapFlat;
  TvxStrokeJoin StrokeJoin = vgJoinMiter;
  TvxStrokeDash StrokeDash = vgDashSolid;
  std::vector<float> DashArray;
  float DashOffset = 0;
  std::unique_ptr<TvxFont> Font;
};
using TvxSaveDataArray = std::vector<TvxSaveData>;

// Where a text caret may stand in one unbroken line, as the canvas draws an unwrapped single line.
struct TvxCaretStop {
  float X = 0;          // from the line's start
  bool Cursor = false;  // false inside a surrogate pair and between a character and its combining marks
  bool WordStart = false;
  bool WordEnd = false;
};
// One entry for each UTF-16 index of AText from 0 to its length, the end included.
void GetLineCaretStops(const TvxFont& AFont, std::u16string_view AText, std::vector<TvxCaretStop>& AStops);
// The advance of AText on one unbroken line.
float GetLineWidth(const TvxFont& AFont, std::u16string_view AText);
// Lines drawn one after the other are this many font sizes apart.
float LineStep(const TvxFont& AFont);
// Lays AText out as FillText draws it in ARect, ahead of that draw on this thread, which then finds it laid out; false
// once as much is laid out ahead as the layouts kept can hold. AAnswer runs between the steps of a long text's layout.
bool LayOutText(const TvxFont& AFont, const TvxRect& ARect, std::u16string_view AText, bool WordWrap,
                TvxTextAlign HorzAlign, TvxTextAlign VertAlign, const std::function<void()>& AAnswer = {});

class TvxCanvas : public TPersistent {
  DECLARE_CLASS(TvxCanvas, TPersistent)

 public:
  ~TvxCanvas() override;

  int32_t Width() const { return FWidth; }
  int32_t Height() const { return FHeight; }
  const TvxMatrix& Matrix() const { return FMatrix; }

  TvxBrush& Fill() const { return *FFill; }
  TvxBrush& Stroke() const { return *FStroke; }
  TvxFont& Font() const { return *FFont; }
  float StrokeThickness = 0;
  TvxStrokeCap StrokeCap = vgCapFlat;
  TvxStrokeJoin StrokeJoin = vgJoinMiter;
  TvxStrokeDash StrokeDash() const { return FStrokeDash; }
  // Alternating on and off lengths in multiples of StrokeThickness; empty is solid.
  std::vector<float> DashArray;
  float DashOffset = 0;

  TvxBitmap* Bitmap() const { return FBitmap; }
  const TvxSaveDataArray& SaveStates() const { return FSaveStates; }
  TvxTextRendering TextRendering() const { return FTextRendering; }

  // The context drawing goes into. A window host sets it (and ParentContext) for one paint; buffered and bitmap
  // canvases have their own.
  plat::draw::Context* Context() const { return FContext; }
  void SetContext(plat::draw::Context* Value) { FContext = Value; }
  plat::draw::Context* ParentContext() const { return FParentContext; }
  void SetParentContext(plat::draw::Context* Value) { FParentContext = Value; }

  // Takes effect at the next resize that changes the size.
  bool Buffered = false;
  // Nil until the first resize; Width x Height pixels when Buffered was set at that resize, else one placeholder.
  uint32_t* Buffer() const { return FPixels; }
  // A buffered canvas draws into AWidth x AHeight pixels its owner keeps (premultiplied, top row first) in place
  // of a buffer of its own, until the next resize; the owner binds it again before drawing once they move. No
  // pixels, a side below 1 or an unbuffered canvas resize as ResizeBuffer does.
  void DrawInto(uint32_t* Pixels, int32_t AWidth, int32_t AHeight);

  // Copies the buffer into a TvxBitmap (sized to the canvas); other destinations raise EConvertError.
  void AssignTo(TPersistent* Dest) const override;
  virtual void FontChanged(TPersistent* Sender);

  virtual bool BeginScene() { return true; }
  virtual void EndScene() {}
  virtual void FlushBuffer(int32_t X, int32_t Y);
  virtual void FlushBufferRect(int32_t X, int32_t Y, const TvxRect& ARect);
  virtual void FreeBuffer();
  // Raises ECanvasError, changing nothing, for a side beyond the drawing limit.
  virtual void ResizeBuffer(int32_t AWidth, int32_t AHeight);

  virtual void SetMatrix(const TvxMatrix& M) { FMatrix = M; }
  virtual void MultiplyMatrix(const TvxMatrix& /*M*/) {}
  // -1 when nothing could be saved.
  virtual int32_t SaveState() = 0;
  virtual void RestoreState(int32_t Index) = 0;
  virtual void SetClipRects(std::span<const TvxRect> ARects) = 0;
  virtual void IntersectClipRect(const TvxRect& ARect) = 0;
  virtual void ExcludeClipRect(const TvxRect& ARect) = 0;
  virtual void ResetClipRect() = 0;

  virtual void DrawLine(const TvxPoint& P1, const TvxPoint& P2, float Opacity) = 0;
  virtual void FillRect(const TvxRect& ARect, float XRadius, float YRadius, const TvxCorners& Corners, float Opacity,
                        TvxCornerType CornerType = vgCornerRound) = 0;
  virtual void DrawRect(const TvxRect& ARect, float XRadius, float YRadius, const TvxCorners& Corners, float Opacity,
                        TvxCornerType CornerType = vgCornerRound) = 0;
  virtual void FillEllipse(const TvxRect& ARect, float Opacity) = 0;
  virtual void DrawEllipse(const TvxRect& ARect, float Opacity) = 0;
  // The path is mapped so that its bounds fill ARect.
  virtual bool PointInPath(const TvxPoint& APoint, const TvxRect& ARect, const TvxPathData& APath) = 0;
  virtual void FillPath(const TvxPathData& APath, const TvxRect& ARect, float Opacity) = 0;
  virtual void DrawPath(const TvxPathData& APath, const TvxRect& ARect, float Opacity) = 0;
  virtual void DrawBitmap(TvxBitmap* ABitmap, const TvxRect& SrcRect, const TvxRect& DstRect, float Opacity,
                          bool HighSpeed = false) = 0;
  virtual void FillPolygon(const TvxPolygon& Points, float Opacity);
  virtual void DrawPolygon(const TvxPolygon& Points, float Opacity);
  virtual void FillText(const TvxRect& ARect, const TvxRect& AClipRect, std::u16string_view AText, bool WordWrap,
                        float Opacity, TvxTextAlign HorzAlign = vgTextAlignCenter,
                        TvxTextAlign VertAlign = vgTextAlignCenter) = 0;
  virtual void MeasureText(TvxRect& ARect, const TvxRect& AClipRect, std::u16string_view AText, bool WordWrap,
                           TvxTextAlign HorzAlign = vgTextAlignCenter, TvxTextAlign VertAlign = vgTextAlignCenter) = 0;
  virtual bool TextToPath(TvxPathData& APath, const TvxRect& ARect, std::u16string_view AText, bool WordWrap,
                          TvxTextAlign HorzAlign = vgTextAlignCenter, TvxTextAlign VertAlign = vgTextAlignCenter) = 0;
  virtual void SetTextRendering(TvxTextRendering Value) = 0;

  // Sets a rectangle of the buffer to AColor (pixel order, premultiplied on the way in), or clears it to
  // transparent on a window canvas; a bitmap canvas is left alone.
  void ClearRect(const TvxRect& ARect, TvxColor AColor);
  void CopyBufferTo(uint32_t* Dest) const;
  // The part of the buffer within whole pixels ALeft .. ARight, ATop .. ABottom (right and bottom excluded) into
  // the same place of Dest, a block of the buffer's size.
  void CopyBufferPartTo(uint32_t* Dest, int32_t ALeft, int32_t ATop, int32_t ARight, int32_t ABottom) const;
  float TextWidth(std::u16string_view AText);
  void FillArc(const TvxPoint& Center, const TvxPoint& Radius, float StartAngle, float SweepAngle, float Opacity);
  void DrawArc(const TvxPoint& Center, const TvxPoint& Radius, float StartAngle, float SweepAngle, float Opacity);
  void SetStrokeDash(TvxStrokeDash Value);
  void DrawRectSides(const TvxRect& ARect, float XRadius, float YRadius, const TvxCorners& Corners, float Opacity,
                     const TvxSides& Sides, TvxCornerType CornerType = vgCornerRound);

 protected:
  // The common part of the three constructors: default brushes and font, no context.
  TvxCanvas();
  void InitFromWindow(int32_t AWidth, int32_t AHeight) { ResizeBuffer(AWidth, AHeight); }
  void InitFromBitmap(TvxBitmap& ABitmap);
  void InitFromHandle(void* AHandle, int32_t AWidth, int32_t AHeight);
  bool HasFullBuffer() const;
  // Drops what the buffer owns; virtual FreeBuffer decides whether to call it.
  void ReleaseBuffer();

  int32_t FWidth = 0;
  int32_t FHeight = 0;
  TvxMatrix FMatrix{};
  std::unique_ptr<TvxBrush> FFill;
  std::unique_ptr<TvxBrush> FStroke;
  std::unique_ptr<TvxFont> FFont;
  TvxStrokeDash FStrokeDash = vgDashSolid;
  TvxBitmap* FBitmap = nullptr;
  TvxSaveDataArray FSaveStates;
  TvxTextRendering FTextRendering = vgAntiAlias;
  void* FHandle = nullptr;
  plat::draw::Context* FParentContext = nullptr;
  plat::draw::Context* FContext = nullptr;
  std::unique_ptr<uint32_t[]> FBuffer;
  // The pixels drawn into: the own buffer, or those given to DrawInto.
  uint32_t* FPixels = nullptr;
  size_t FBufferPixels = 0;
  // The buffer's own surface and context; FContext points at the context while the canvas owns one.
  plat::draw::Surface FBufferSurface;
  std::unique_ptr<plat::draw::Context> FBufferContext;
};
