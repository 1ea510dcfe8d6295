/*
 * Implements the renderer-independent half of the canvas: its pixel buffer, the copies and flushes
 * made from it, and shapes composed from the abstract drawing calls. ResizeBuffer gives the canvas
 * pixels of its own, DrawInto binds pixels that their owner keeps, and ReleaseBuffer undoes
 * either. When Buffered is set, both also build a surface and a context over the pixels and point
 * FContext at that context. Code that touches the pixels directly first asks HasFullBuffer and
 * flushes the surface. Arcs, polygons and partial rectangles are turned into a TvxPathData and
 * handed to the virtual FillPath or DrawPath.
 */
#include "foundation/Canvas.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "foundation/Crew.h"
#include "foundation/NumberText.h"
#include "model/Routines.h"

template <>
const TEnumNames& EnumNames<TvxTextRendering>() {
  static const TEnumNames names{"vgAntiAlias", "vgLowQuality", "vgClearType"};
  return names;
}

template <>
const TEnumNames& EnumNames<TvxStrokeCap>() {
  static const TEnumNames names{"vgCapFlat", "vgCapRound"};
  return names;
}

template <>
const TEnumNames& EnumNames<TvxStrokeJoin>() {
  static const TEnumNames names{"vgJoinMiter", "vgJoinRound", "vgJoinBevel"};
  return names;
}

template <>
const TEnumNames& EnumNames<TvxStrokeDash>() {
  static const TEnumNames names{"vgDashSolid",   "vgDashDash",       "vgDashDot",
                                "vgDashDashDot", "vgDashDashDotDot", "vgDashCustom"};
  return names;
}

template <>
const TEnumNames& EnumNames<TvxTextAlign>() {
  static const TEnumNames names{"vgTextAlignCenter", "vgTextAlignNear", "vgTextAlignFar"};
  return names;
}

// Only the upper limit is tested, so zero and negative sides pass; ResizeBuffer raises those to 1
// itself.
void CheckCanvasSize(int32_t AWidth, int32_t AHeight) {
  if (AWidth <= plat::draw::MaxTargetSide && AHeight <= plat::draw::MaxTargetSide) return;
  throw ECanvasError(
      FormatMessage("A canvas of %s x %s pixels is beyond the drawing limit of %s pixels a side",
                    {std::to_string(AWidth), std::to_string(AHeight), std::to_string(plat::draw::MaxTargetSide)}));
}

const TClassInfo& TvxCanvas::StaticClassInfo() { return ClassInfoOf<TvxCanvas>("TvxCanvas"); }

TvxCanvas::TvxCanvas()
    : FFill(std::make_unique<TvxBrush>(vgBrushSolid, 0xFFFFFFFF)),
      FStroke(std::make_unique<TvxBrush>(vgBrushSolid, 0xFF000000)),
      FFont(std::make_unique<TvxFont>()) {
  // FontChanged is virtual, so a derived canvas that overrides it receives the font's
  // notifications without binding again.
  FFont->OnChanged.Bind(this, &TvxCanvas::FontChanged);
}

TvxCanvas::~TvxCanvas() {
  FSaveStates.clear();
  // Virtual dispatch has ended here: drop the buffer directly.
  ReleaseBuffer();
}

// Takes over the size only. FPixels stays null, so HasFullBuffer is false for such a canvas, and
// the caller still has to attach a context.
void TvxCanvas::InitFromBitmap(TvxBitmap& ABitmap) {
  FWidth = ABitmap.Width();
  FHeight = ABitmap.Height();
}

// Creates no context: FContext stays null until a host sets one.
void TvxCanvas::InitFromHandle(void* AHandle, int32_t AWidth, int32_t AHeight) {
  FHandle = AHandle;
  FWidth = AWidth;
  FHeight = AHeight;
}

void TvxCanvas::FontChanged(TPersistent* /*Sender*/) {}

// Buffered may be switched on after an unbuffered resize, so the flag alone proves nothing. A
// canvas resized to 100 x 50 while unbuffered holds 1 pixel, not 5000, and fails the count test.
// The product is formed in size_t so that it cannot overflow 32 bits.
bool TvxCanvas::HasFullBuffer() const {
  return Buffered && FPixels && FBufferPixels == static_cast<size_t>(FWidth) * static_cast<size_t>(FHeight) &&
         FBufferPixels > 0;
}

// Works for own and borrowed pixels alike: with borrowed ones FBuffer is null and its reset frees
// nothing. The context goes first because it was built on the surface, and the surface is detached
// before the memory behind it is freed. A context set by the host is kept, and so are FWidth and
// FHeight.
void TvxCanvas::ReleaseBuffer() {
  if (FBufferContext) {
    // The context goes with the buffer: a host that stops buffering must not draw into freed memory.
    if (FContext == FBufferContext.get()) FContext = nullptr;
    FBufferContext.reset();
  }
  FBufferSurface.Detach();
  FBufferSurface = plat::draw::Surface();
  FBuffer.reset();
  FPixels = nullptr;
  FBufferPixels = 0;
}

void TvxCanvas::FreeBuffer() { ReleaseBuffer(); }

void TvxCanvas::ResizeBuffer(int32_t AWidth, int32_t AHeight) {
  // The pointer test matters after DrawInto: FPixels is then the owner's memory while FBuffer is
  // null, so a resize to the same size still goes on to give the canvas a buffer of its own.
  if (AWidth == FWidth && AHeight == FHeight && FPixels == FBuffer.get()) return;
  // Must come before FreeBuffer, so that a refused size leaves the old buffer and its context in
  // use.
  CheckCanvasSize(AWidth, AHeight);
  FreeBuffer();
  // A request for 0 x 0 is stored as 1 x 1, so the buffer is never empty. Repeating that request
  // does not match the stored size and builds the buffer again.
  FWidth = std::max(AWidth, 1);
  FHeight = std::max(AHeight, 1);
  if (Buffered) {
    FBufferPixels = static_cast<size_t>(FWidth) * static_cast<size_t>(FHeight);
    // make_unique zeroes the array, so a new buffer starts out fully transparent.
    FBuffer = std::make_unique<uint32_t[]>(FBufferPixels);
    FPixels = FBuffer.get();
    // The draw layer is y-down already, so the buffer's context needs no flip.
    FBufferSurface = plat::draw::Surface(FBuffer.get(), FWidth, FHeight);
    FBufferContext = std::make_unique<plat::draw::Context>(FBufferSurface);
    FContext = FBufferContext.get();
  } else {
    // The placeholder keeps FPixels non-null, which ClearRect relies on to reach its window
    // branch. FContext is left to the host.
    FBufferPixels = 1;
    FBuffer = std::make_unique<uint32_t[]>(1);
    FPixels = FBuffer.get();
  }
}

void TvxCanvas::DrawInto(uint32_t* Pixels, int32_t AWidth, int32_t AHeight) {
  CheckCanvasSize(AWidth, AHeight);
  // The old context and surface have to go before FPixels is replaced, since they refer to the
  // previous pixels.
  FreeBuffer();
  if (!Buffered || !Pixels || AWidth < 1 || AHeight < 1) {
    ResizeBuffer(AWidth, AHeight);
    return;
  }
  FWidth = AWidth;
  FHeight = AHeight;
  // FBuffer stays null here, which is what keeps ReleaseBuffer from freeing the owner's memory.
  FPixels = Pixels;
  FBufferPixels = static_cast<size_t>(FWidth) * static_cast<size_t>(FHeight);
  FBufferSurface = plat::draw::Surface(FPixels, FWidth, FHeight);
  FBufferContext = std::make_unique<plat::draw::Context>(FBufferSurface);
  // A layer's pixels, large at an export's detail: its large fills and pictures are shared out in bands, as a
  // bitmap's are.
  FBufferContext->SetBandRunner(ForEachBand);
  FContext = FBufferContext.get();
}

void TvxCanvas::AssignTo(TPersistent* Dest) const {
  auto* bitmap = dynamic_cast<TvxBitmap*>(Dest);
  if (!bitmap) {
    inherited::AssignTo(Dest);
    return;
  }
  // The bitmap is resized even when there turns out to be no buffer to copy. Its size is then
  // compared again, because the row copy below depends on an exact match.
  bitmap->SetSize(FWidth, FHeight);
  // A canvas made buffered after its last resize holds only the placeholder: nothing to copy.
  if (!HasFullBuffer() || bitmap->Width() != FWidth || bitmap->Height() != FHeight) return;
  FBufferSurface.Flush();
  // Copied row by row, because each destination row is found through GetScanline rather than
  // assumed to follow the one before.
  for (int32_t y = 0; y < FHeight; ++y)
    MoveLongword(FPixels + static_cast<size_t>(y) * static_cast<size_t>(FWidth), bitmap->GetScanline(y),
                 static_cast<size_t>(FWidth));
}

void TvxCanvas::CopyBufferTo(uint32_t* Dest) const {
  if (!Dest || !HasFullBuffer()) return;
  FBufferSurface.Flush();
  MoveLongword(FPixels, Dest, FBufferPixels);
}

void TvxCanvas::CopyBufferPartTo(uint32_t* Dest, int32_t ALeft, int32_t ATop, int32_t ARight, int32_t ABottom) const {
  if (!Dest || !HasFullBuffer()) return;
  // The part is clipped to the buffer, so a caller may pass edges outside it; an empty or inverted
  // part copies nothing.
  ALeft = std::max(ALeft, 0);
  ATop = std::max(ATop, 0);
  ARight = std::min(ARight, FWidth);
  ABottom = std::min(ABottom, FHeight);
  if (ALeft >= ARight || ATop >= ABottom) return;
  FBufferSurface.Flush();
  for (int32_t y = ATop; y < ABottom; ++y) {
    // One offset serves both blocks, since they share the same layout: in a buffer 100 wide, row 2
    // from column 10 starts at 210 in each.
    const size_t at = size_t(y) * size_t(FWidth) + size_t(ALeft);
    MoveLongword(FPixels + at, Dest + at, size_t(ARight - ALeft));
  }
}

void TvxCanvas::FlushBufferRect(int32_t X, int32_t Y, const TvxRect& ARect) {
  if (!HasFullBuffer() || !FParentContext || !FContext) return;
  TvxRect r;
  if (!IntersectRect(r, ARect, MakeRect(0, 0, static_cast<float>(FWidth), static_cast<float>(FHeight)))) return;
  const plat::draw::Rect src{r.Left, r.Top, r.Right, r.Bottom};
  // The destination has the source's size and is only shifted: with X = 20, a source left edge of
  // 5 lands at 25 in the parent.
  const plat::draw::Rect dst{X + src.Left, Y + src.Top, X + src.Right, Y + src.Bottom};
  FParentContext->DrawImage(FBufferSurface, src, dst, 1.0, plat::draw::ImageQuality::Nearest);
}

void TvxCanvas::FlushBuffer(int32_t X, int32_t Y) {
  FlushBufferRect(X, Y, MakeRect(0, 0, static_cast<float>(FWidth), static_cast<float>(FHeight)));
}

void TvxCanvas::ClearRect(const TvxRect& ARect, TvxColor AColor) {
  // Canvases made from a bitmap or a handle and never resized have no pixels and stop here.
  if (!FPixels) return;
  // Saturating conversions keep NaN and huge edges defined; the clamps below bring them into the canvas.
  int32_t left = SaturatingTrunc<int32_t>(ARect.Left);
  int32_t top = SaturatingTrunc<int32_t>(ARect.Top);
  int32_t right = SaturatingRound<int32_t>(ARect.Right);
  int32_t bottom = SaturatingRound<int32_t>(ARect.Bottom);
  // Left and top were truncated, right and bottom rounded: edges of 2.7 and 5.6 become 2 and 6.
  left = std::max(left, 0);
  top = std::max(top, 0);
  right = std::min(right, FWidth);
  bottom = std::min(bottom, FHeight);
  // Turns an inverted span into an empty one. On a canvas 100 wide, a rectangle starting at 120
  // has its right edge clamped to 100 and then raised to 120, which leaves no columns.
  bottom = std::max(bottom, top);
  right = std::max(right, left);
  if (Buffered) {
    if (!HasFullBuffer()) return;
    // A stored pixel must be a valid premultiplied value: the hosts' "fill colour with alpha 0" becomes 0.
    const uint32_t pixel = PremultiplyAlpha(ColorToPixelOrder(AColor));
    // Pending drawing must reach the pixels before they are overwritten directly, and the surface
    // must be told afterwards that they changed.
    FBufferSurface.Flush();
    FillLongwordRect(FPixels, FWidth, FHeight, left, top, right, bottom, pixel);
    FBufferSurface.MarkDirty();
  } else if (FContext && !FBitmap) {
    FContext->ClearRect({ARect.Left, ARect.Top, ARect.Right, ARect.Bottom});
  }
}

// Measures one unwrapped line with the current font in a box 10000 wide, then takes the width of
// the rectangle MeasureText leaves behind.
float TvxCanvas::TextWidth(std::u16string_view AText) {
  TvxRect r = MakeRect(0, 0, 10000, 20);
  MeasureText(r, r, AText, false, vgTextAlignNear, vgTextAlignCenter);
  return RectWidth(r);
}

void TvxCanvas::FillArc(const TvxPoint& Center, const TvxPoint& Radius, float StartAngle, float SweepAngle,
                        float Opacity) {
  TvxPathData path;
  path.AddArc(Center, Radius, StartAngle, SweepAngle);
  // The path's own bounds serve as the target rectangle, so the mapping done by FillPath has scale
  // 1 and the arc stays where it was built.
  FillPath(path, path.GetBounds(), Opacity);
}

void TvxCanvas::DrawArc(const TvxPoint& Center, const TvxPoint& Radius, float StartAngle, float SweepAngle,
                        float Opacity) {
  TvxPathData path;
  path.AddArc(Center, Radius, StartAngle, SweepAngle);
  DrawPath(path, path.GetBounds(), Opacity);
}

void TvxCanvas::SetStrokeDash(TvxStrokeDash Value) {
  // Setting the current style again changes nothing, so a DashArray written directly survives it.
  if (Value == FStrokeDash) return;
  FStrokeDash = Value;
  switch (Value) {
    case vgDashSolid:
      DashArray.clear();
      break;
    case vgDashDash:
      // Lengths are multiples of the thickness: at thickness 2 this gives dashes of 6 and gaps of
      // 2.
      DashArray = {3, 1};
      break;
    case vgDashDot:
      DashArray = {1, 1};
      break;
    case vgDashDashDot:
      DashArray = {3, 1, 1, 1};
      break;
    case vgDashDashDotDot:
      DashArray = {3, 1, 1, 1, 1, 1};
      break;
    default:
      return;  // custom: the caller writes DashArray and DashOffset
  }
  DashOffset = 0;
}

namespace {
// ClosePolygonPoint is a marker, not a position. The points A, B, C, marker, D, E become MoveTo A,
// LineTo B, LineTo C, Close, MoveTo D, LineTo E. Without a marker the figure stays open. Each pass
// adds exactly one record, so records.back() is valid from the second pass on.
void PolygonToPath(const TvxPolygon& Points, TvxPathData& Path) {
  auto& records = Path.Points();
  records.reserve(Points.size());
  for (size_t i = 0; i < Points.size(); ++i) {
    const bool startsFigure = i == 0 || records.back().Kind == vgPathPointClose;
    if (Points[i] == ClosePolygonPoint)
      records.push_back({vgPathPointClose, {0, 0}});
    else
      records.push_back({startsFigure ? vgPathPointMoveTo : vgPathPointLineTo, Points[i]});
  }
}
}  // namespace

void TvxCanvas::DrawPolygon(const TvxPolygon& Points, float Opacity) {
  TvxPathData path;
  PolygonToPath(Points, path);
  DrawPath(path, path.GetBounds(), Opacity);
}

void TvxCanvas::FillPolygon(const TvxPolygon& Points, float Opacity) {
  TvxPathData path;
  PolygonToPath(Points, path);
  FillPath(path, path.GetBounds(), Opacity);
}

// Sides governs the straight parts only: a corner named in Corners is drawn whole even if neither
// side next to it is. A corner not named is square, and each of its two legs belongs to the side
// it lies on.
void TvxCanvas::DrawRectSides(const TvxRect& ARect, float XRadius, float YRadius, const TvxCorners& Corners,
                              float Opacity, const TvxSides& Sides, TvxCornerType CornerType) {
  const float l = ARect.Left, t = ARect.Top, r = ARect.Right, b = ARect.Bottom;
  float x = XRadius, y = YRadius;
  // Two radii must fit into one side: a width of 30 with a radius of 20 gives 30 - 40 < 0, so the
  // radius becomes 15.
  if (RectWidth(ARect) - 2 * x < 0) x = RectWidth(ARect) / 2;
  if (RectHeight(ARect) - 2 * y < 0) y = RectHeight(ARect) / 2;
  const float hx = x / 2, hy = y / 2;
  const bool top = Sides.Contains(vgSideTop), left = Sides.Contains(vgSideLeft);
  const bool bottom = Sides.Contains(vgSideBottom), right = Sides.Contains(vgSideRight);

  TvxPathData path;
  // An undrawn side still moves the pen, so that the next drawn part starts in the right place.
  auto to = [&path](bool Drawn, float X, float Y) {
    if (Drawn)
      path.LineTo({X, Y});
    else
      path.MoveTo({X, Y});
  };
  auto line = [&path](float X, float Y) { path.LineTo({X, Y}); };
  auto curve = [&path](float X1, float Y1, float X2, float Y2, float X3, float Y3) {
    path.CurveTo({X1, Y1}, {X2, Y2}, {X3, Y3});
  };
  // Each corner in the order bevel, inner round, inner line, round (any other type).
  auto corner = [&](float AX, float AY, float BX, float BY, float CX, float CY, float EX, float EY, float RX1,
                    float RY1, float RX2, float RY2) {
    switch (CornerType) {
      case vgCornerBevel:
        line(EX, EY);
        break;
      case vgCornerInnerRound:
        curve(AX, AY, BX, BY, EX, EY);
        break;
      case vgCornerInnerLine:
        line(AX, AY);
        line(BX, BY);
        // Each call below passes the same point as C and E, so every corner type ends where the
        // next side begins.
        line(CX, CY);
        break;
      default:
        curve(RX1, RY1, RX2, RY2, EX, EY);
        break;
    }
  };

  path.MoveTo({l, t + y});
  if (Corners.Contains(vgCornerTopLeft)) {
    corner(l + hx, t + y, l + x, t + hy, l + x, t, l + x, t, l, t + hy, l + hx, t);
  } else {
    to(left, l, t);
    to(top, l + x, t);
  }
  to(top, r - x, t);
  if (Corners.Contains(vgCornerTopRight)) {
    corner(r - x, t + hy, r - hx, t + y, r, t + y, r, t + y, r - hx, t, r, t + hy);
  } else {
    to(top, r, t);
    to(right, r, t + y);
  }
  to(right, r, b - y);
  if (Corners.Contains(vgCornerBottomRight)) {
    corner(r - hx, b - y, r - x, b - hy, r - x, b, r - x, b, r, b - hy, r - hx, b);
  } else {
    to(right, r, b);
    to(bottom, r - x, b);
  }
  to(bottom, l + x, b);
  if (Corners.Contains(vgCornerBottomLeft)) {
    corner(l + x, b - hy, l + hx, b - y, l, b - y, l, b - y, l + hx, b, l, b - hy);
  } else {
    to(bottom, l, b);
    to(left, l, b - y);
  }
  // The outline is finished with a line rather than a close, since closing would also draw a left
  // side that was not asked for.
  if (left) line(l, t + y);
  DrawPath(path, ARect, Opacity);
}
