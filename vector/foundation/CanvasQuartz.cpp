/*
 * Carries out the canvas operations on a plat::draw context, for canvases over a window, a bitmap
 * or a handle. FContext is the switch for all of it: while it is null, drawing calls return
 * without effect and only the canvas's own state changes. A shape is drawn by ApplyFill or
 * ApplyStroke turning the brush and pen fields into context settings, then by building a path and
 * filling or stroking it. Bitmap surfaces are cached in the bitmap's handle and shared, while each
 * bitmap canvas has its own context over them. InstallQuartzCanvas makes this renderer the default
 * through a table of factory functions.
 */
#include "foundation/CanvasQuartz.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <utility>
#include <vector>

#include "foundation/Crew.h"

namespace {

// Quarter-ellipse control points measured from the corner point (1 - the usual circle constant).
constexpr double CornerControl = 0.4477152502;
// Smaller than the smallest normal float, so in practice only radii of zero or less select the
// plain rectangle.
constexpr float PlainRectRadius = 1e-40f;

// Only the six affine elements are passed on, with m31 and m32 as the translation.
plat::draw::Matrix PlatMatrix(const TvxMatrix& M) { return {M.m11, M.m12, M.m21, M.m22, M.m31, M.m32}; }
plat::draw::Rect PlatRect(const TvxRect& R) { return {R.Left, R.Top, R.Right, R.Bottom}; }

plat::draw::Rgba PlatColor(TvxColor AColor, float AOpacity) {
  const auto c = ColorToCGComponents(AColor, AOpacity);
  return {c[0], c[1], c[2], c[3]};
}

plat::draw::ColorFunction GradientColors(const TvxGradient& AGradient, float AOpacity) {
  // The platform samples the function right away, while the gradient is alive.
  return [&AGradient, AOpacity](double T) { return PlatColor(AGradient.GetColorAt(static_cast<float>(T)), AOpacity); };
}

// A resource brush that resolves becomes a copy of the brush it names, style and all.
void ResolveResource(TvxBrush& ABrush) {
  if (ABrush.Style() != vgBrushResource) return;
  // The copy replaces the canvas's own brush, so later draws with it need no lookup. Only one
  // level is followed: if the named brush is itself a resource brush, the style stays
  // vgBrushResource and the caller's switch paints nothing. The self test keeps a brush from being
  // assigned to itself.
  TvxBrush* resolved = ABrush.Resource().GetBrush();
  if (resolved && resolved != &ABrush) ABrush.Assign(resolved);
}

// Gradient positions are fractions of the rectangle: with edges at 10 and 110, an X of 0.5 gives
// 60. Fractions outside 0 to 1 land outside the rectangle.
plat::draw::Point GradientPoint(const TvxRect& ARect, const TvxPosition& P) {
  return {ARect.Left + P.X() * RectWidth(ARect), ARect.Top + P.Y() * RectHeight(ARect)};
}

// The entries are positional, so their order has to follow TvxCanvasClass.
const TvxCanvasClass QuartzCanvasClass{
    [](TvxBitmap& ABitmap) -> TvxCanvas* {
      TvxCanvas* canvas = TvxCanvasQuartz::CreateFromBitmap(ABitmap);
      canvas->SetMatrix(IdentityMatrix);
      return canvas;
    },
    [](TvxCanvas* ACanvas) { delete ACanvas; },
    [](int32_t AWidth, int32_t AHeight) -> TvxCanvas* { return TvxCanvasQuartz::CreateFromWindow(AWidth, AHeight); },
    [](void* AHandle, int32_t AWidth, int32_t AHeight) -> TvxCanvas* {
      return TvxCanvasQuartz::CreateFromHandle(AHandle, AWidth, AHeight);
    },
    &TvxCanvasQuartz::GetBitmapScanline,
    [](TvxCanvas* ACanvas) { static_cast<TvxCanvasQuartz*>(ACanvas)->FollowBitmap(); },
};

}  // namespace

// Alpha sits in the top byte of a TvxColor but comes last in the result. A combined colour of
// 0xFF336699 gives 0.2, 0.4, 0.6 and 1. The colour parts are not multiplied by alpha here.
std::array<float, 4> ColorToCGComponents(TvxColor AColor, float AOpacity) {
  const TvxColor c = ColorWithOpacity(AColor, AOpacity);
  auto byte = [c](int Shift) { return static_cast<float>((c >> Shift) & 0xFF) / 255.0f; };
  return {byte(16), byte(8), byte(0), byte(24)};
}

void ReleaseBitmapContext(TvxBitmap* ABitmap) {
  if (!ABitmap || !ABitmap->Handle()) return;
  auto* surface = static_cast<plat::draw::Surface*>(ABitmap->Handle());
  // Contexts of canvases still alive over these pixels turn inert rather than touch freed memory.
  surface->Detach();
  delete surface;
  // Clearing the handle makes the next PrepareBitmapContext build a new surface instead of using
  // the deleted one.
  ABitmap->SetHandle(nullptr);
}

void InstallQuartzCanvas() { SetDefaultCanvasClass(&QuartzCanvasClass); }

const TClassInfo& TvxCanvasQuartz::StaticClassInfo() { return ClassInfoOf<TvxCanvasQuartz>("TvxCanvasQuartz"); }

TvxCanvasQuartz* TvxCanvasQuartz::CreateFromWindow(int32_t AWidth, int32_t AHeight) {
  // Held by a smart pointer because the resize inside InitFromWindow raises ECanvasError for a
  // side beyond the limit, and the canvas must then be freed.
  std::unique_ptr<TvxCanvasQuartz> canvas(new TvxCanvasQuartz());
  canvas->InitFromWindow(AWidth, AHeight);
  return canvas.release();
}

namespace {

// Large fills and pictures drawn into a bitmap are shared out in bands among the pixel passes' threads.
std::unique_ptr<plat::draw::Context> BitmapContext(plat::draw::Surface& Surface) {
  auto context = std::make_unique<plat::draw::Context>(Surface);
  context->SetBandRunner(ForEachBand);
  return context;
}

}  // namespace

TvxCanvasQuartz* TvxCanvasQuartz::CreateFromBitmap(TvxBitmap& ABitmap) {
  // Such a bitmap can still be drawn from; a canvas into it would silently draw nothing.
  CheckCanvasSize(ABitmap.Width(), ABitmap.Height());
  auto* canvas = new TvxCanvasQuartz();
  canvas->InitFromBitmap(ABitmap);
  canvas->FBitmap = &ABitmap;
  // A bitmap without pixels still yields a canvas, but one with a null context, on which drawing
  // does nothing.
  if (plat::draw::Surface* surface = PrepareBitmapContext(&ABitmap)) {
    // Each canvas keeps its own context over the shared surface.
    canvas->FBitmapContext = BitmapContext(*surface);
    canvas->FContext = canvas->FBitmapContext.get();
  }
  return canvas;
}

// Rebinds the canvas after its bitmap has changed size or pixels. The old context is replaced
// rather than adjusted, so clips set in it are gone.
void TvxCanvasQuartz::FollowBitmap() {
  if (!FBitmap) return;
  // Has to be decided before the reset below, while FContext can still be compared with the old
  // context. A null FContext counts as drawing into the bitmap, so a canvas that began without
  // pixels gets a context once they exist. A context set by a host is left in place.
  const bool drawsIntoBitmap = !FContext || FContext == FBitmapContext.get();
  FWidth = FBitmap->Width();
  FHeight = FBitmap->Height();
  FBitmapContext.reset();
  if (plat::draw::Surface* surface = PrepareBitmapContext(FBitmap)) FBitmapContext = BitmapContext(*surface);
  if (drawsIntoBitmap) FContext = FBitmapContext.get();
  // The new context knows nothing of the canvas's matrix, so it is set again.
  SetMatrix(FMatrix);
}

// The canvas has no context yet; drawing has no effect until the host calls SetContext.
TvxCanvasQuartz* TvxCanvasQuartz::CreateFromHandle(void* AHandle, int32_t AWidth, int32_t AHeight) {
  auto* canvas = new TvxCanvasQuartz();
  canvas->InitFromHandle(AHandle, AWidth, AHeight);
  return canvas;
}

uint32_t* TvxCanvasQuartz::GetBitmapScanline(const TvxBitmap& ABitmap, int32_t Y) { return ABitmap.GetScanline(Y); }

// Returns the surface over a bitmap's pixels, creating it on first use and keeping it in the
// bitmap's handle. The bitmap owns it, so callers must not delete it. A null bitmap, one without
// pixels or a surface that is no longer valid gives null, which the callers take as nothing to
// draw.
plat::draw::Surface* TvxCanvasQuartz::PrepareBitmapContext(TvxBitmap* ABitmap) {
  // Pixels shared with other bitmaps are only drawn from here: a canvas into a bitmap makes them its own first.
  const uint32_t* bits = ABitmap ? ABitmap->ConstBits() : nullptr;
  if (!bits) return nullptr;
  if (!ABitmap->Handle())
    ABitmap->SetHandle(new plat::draw::Surface(const_cast<uint32_t*>(bits), ABitmap->Width(), ABitmap->Height()));
  // Ties the surface's life to the bitmap's handle: when the bitmap frees the handle, the surface
  // is detached and deleted with it.
  ABitmap->OnFreeHandle = [](TPersistent* Sender) { ReleaseBitmapContext(static_cast<TvxBitmap*>(Sender)); };
  auto* surface = static_cast<plat::draw::Surface*>(ABitmap->Handle());
  return surface->Valid() ? surface : nullptr;
}

// A bitmap canvas draws into pixels that belong to the bitmap, so there is no buffer to give up.
void TvxCanvasQuartz::FreeBuffer() {
  if (!FBitmap) TvxCanvas::FreeBuffer();
}

void TvxCanvasQuartz::SetMatrix(const TvxMatrix& M) {
  // Recorded even without a context. SetContext does not pass it on, so a context attached later
  // receives a matrix only with the next SetMatrix.
  FMatrix = M;
  if (FContext) FContext->SetMatrix(PlatMatrix(M));
}

void TvxCanvasQuartz::MultiplyMatrix(const TvxMatrix& M) {
  // M is the left factor, and the order matters because matrix products do not commute. The
  // context multiplies its own current matrix and is therefore given M alone, while FMatrix
  // follows the product for SaveState and FollowBitmap.
  FMatrix = MatrixMultiply(M, FMatrix);
  if (FContext) FContext->MultiplyMatrix(PlatMatrix(M));
}

// Saves in two places: the context's own stack keeps the graphics state, clip included, and an
// entry in FSaveStates keeps the canvas fields. Each successful call should be paired with one
// RestoreState.
int32_t TvxCanvasQuartz::SaveState() {
  if (!FContext) return -1;
  FContext->Save();
  // Freed entries are used again, lowest first: with 0, 1 and 2 saved and 1 restored, the next
  // save returns 1. An index is therefore good for one restore only.
  auto slot = std::find_if(FSaveStates.begin(), FSaveStates.end(), [](const TvxSaveData& D) { return D.Index < 0; });
  if (slot == FSaveStates.end()) slot = FSaveStates.insert(FSaveStates.end(), TvxSaveData{});
  TvxSaveData& entry = *slot;
  // The index must equal the entry's position, since RestoreState uses it as a subscript.
  entry.Index = static_cast<int32_t>(slot - FSaveStates.begin());
  entry.Matrix = FMatrix;
  // The brushes are copied into objects of their own, so changing the canvas's brush afterwards
  // does not alter the saved state.
  entry.Stroke = std::make_unique<TvxBrush>(FStroke->DefStyle(), FStroke->DefColor());
  entry.Stroke->Assign(FStroke.get());
  entry.Fill = std::make_unique<TvxBrush>(FFill->DefStyle(), FFill->DefColor());
  entry.Fill->Assign(FFill.get());
  entry.StrokeThickness = StrokeThickness;
  entry.StrokeCap = StrokeCap;
  entry.StrokeJoin = StrokeJoin;
  entry.StrokeDash = FStrokeDash;
  // Skipping the solid case is correct only because a free entry's array is empty, which
  // RestoreState ensures.
  if (FStrokeDash != vgDashSolid) entry.DashArray = DashArray;
  entry.DashOffset = DashOffset;
  entry.Font = std::make_unique<TvxFont>();
  entry.Font->Assign(FFont.get());
  return entry.Index;
}

void TvxCanvasQuartz::RestoreState(int32_t Index) {
  if (!FContext || Index < 0 || Index >= static_cast<int32_t>(FSaveStates.size())) return;
  TvxSaveData& entry = FSaveStates[static_cast<size_t>(Index)];
  // An entry already restored is ignored before the context is touched; otherwise its stack would
  // lose a state too many.
  if (entry.Index < 0) return;
  // Like the platform's stack, this restores the newest saved graphics state whatever the index; a restore
  // after ResetClipRect finds none and changes nothing there.
  FContext->Restore();
  entry.Index = -1;
  FMatrix = entry.Matrix;
  FStroke->Assign(entry.Stroke.get());
  entry.Stroke.reset();
  FFill->Assign(entry.Fill.get());
  entry.Fill.reset();
  // The matrix is set explicitly because the context may have returned another one. With states 0
  // and 1 saved, RestoreState(0) pops the context state of save 1 but must end with the matrix of
  // entry 0.
  SetMatrix(FMatrix);
  StrokeThickness = entry.StrokeThickness;
  StrokeCap = entry.StrokeCap;
  StrokeJoin = entry.StrokeJoin;
  FStrokeDash = entry.StrokeDash;
  // A solid state saved no pattern and must draw none, whatever dash was set since.
  DashArray = std::move(entry.DashArray);
  // A moved-from vector has no specified content, so it is cleared to leave the entry empty for
  // its next use.
  entry.DashArray.clear();
  DashOffset = entry.DashOffset;
  FFont->Assign(entry.Font.get());
  entry.Font.reset();
}

void TvxCanvasQuartz::SetClipRects(std::span<const TvxRect> ARects) {
  // A window's clip comes from its draw event, and bitmaps (effect caches) are never clipped here.
  if (!FContext || !Buffered) return;
  std::vector<plat::draw::Rect> rects;
  rects.reserve(ARects.size());
  for (const TvxRect& r : ARects) rects.push_back(PlatRect(r));
  FContext->ClipRects(rects);
}

void TvxCanvasQuartz::IntersectClipRect(const TvxRect& ARect) {
  if (FContext) FContext->ClipRect(PlatRect(ARect));
}

void TvxCanvasQuartz::ExcludeClipRect(const TvxRect& ARect) {
  if (!FContext) return;
  const double w = FWidth, h = FHeight;
  // The area around ARect is covered by four strips that do not overlap. On a 100 x 80 canvas,
  // excluding 20,10 to 60,40 leaves columns 0 to 20 and 60 to 100 at full height, and between them
  // rows 0 to 10 and 40 to 80.
  const plat::draw::Rect around[] = {{0, 0, ARect.Left, h},
                                     {ARect.Right, 0, w, h},
                                     {ARect.Left, 0, ARect.Right, ARect.Top},
                                     {ARect.Left, ARect.Bottom, ARect.Right, h}};
  FContext->ClipRects(around);
}

void TvxCanvasQuartz::ResetClipRect() {
  // Reset drops the context's saved states along with the clip, so it is limited to the buffer's
  // own context. A context lent by a host keeps its state.
  if (FContext && Buffered && FContext == FBufferContext.get()) FContext->Reset();
}

// Loads the fill brush into the context and returns whether there is anything to paint; the
// callers skip the path when it is false. ARect is the area a gradient or picture is laid over,
// not a clip.
bool TvxCanvasQuartz::ApplyFill(const TvxRect& ARect, float AOpacity) {
  if (!FContext) return false;
  TvxBrush& fill = *FFill;
  ResolveResource(fill);
  switch (fill.Style()) {
    case vgBrushSolid:
      FContext->SetFillColor(PlatColor(fill.ColorValue(), AOpacity));
      return true;
    case vgBrushGradient: {
      const TvxGradient& g = fill.Gradient();
      // The gradient runs between two points inside ARect, so the same brush stretches with the
      // size of the shape.
      FContext->SetFillGradient(GradientPoint(ARect, g.StartPosition()), GradientPoint(ARect, g.StopPosition()),
                                GradientColors(g, AOpacity));
      return true;
    }
    case vgBrushBitmap: {
      // The opacity does not apply to bitmap fills.
      TvxBitmap& bitmap = fill.Bitmap().Bitmap();
      plat::draw::Surface* surface =
          bitmap.Width() > 0 && bitmap.Height() > 0 ? PrepareBitmapContext(&bitmap) : nullptr;
      const TvxWrapMode mode = fill.Bitmap().WrapMode();
      // A bitmap without pixels or a wrap mode outside these three leaves the switch and ends in
      // SetFillNone.
      if (!surface || (mode != vgWrapTile && mode != vgWrapTileOriginal && mode != vgWrapTileStretch)) break;
      const plat::draw::ImageFill how = mode == vgWrapTile           ? plat::draw::ImageFill::Tile
                                        : mode == vgWrapTileOriginal ? plat::draw::ImageFill::Original
                                                                     : plat::draw::ImageFill::Stretch;
      FContext->SetFillImage(*surface, how, PlatRect(ARect));
      return true;
    }
    default:
      break;
  }
  // No brush, an unresolved resource, a visual brush or a missing bitmap paint nothing, whatever the context held.
  FContext->SetFillNone();
  return false;
}

// Loads the stroke brush and all pen settings into the context. The callers do not put the old
// settings back, so nothing may be left unset here: whatever is skipped would carry over from the
// previous stroke.
void TvxCanvasQuartz::ApplyStroke(const TvxRect& ARect, float AOpacity) {
  if (!FContext) return;
  TvxBrush& stroke = *FStroke;
  ResolveResource(stroke);
  switch (stroke.Style()) {
    case vgBrushSolid:
      FContext->SetStrokeColor(PlatColor(stroke.ColorValue(), AOpacity));
      break;
    case vgBrushGradient: {
      // Gradient and bitmap strokes paint the outline with the pattern laid over ARect, as a fill would.
      const TvxGradient& g = stroke.Gradient();
      FContext->SetStrokeGradient(GradientPoint(ARect, g.StartPosition()), GradientPoint(ARect, g.StopPosition()),
                                  GradientColors(g, AOpacity));
      break;
    }
    case vgBrushBitmap: {
      TvxBitmap& bitmap = stroke.Bitmap().Bitmap();
      // The wrap mode is not consulted for strokes: the picture is tiled whatever it says.
      plat::draw::Surface* surface = PrepareBitmapContext(&bitmap);
      if (surface)
        FContext->SetStrokeImage(*surface, plat::draw::ImageFill::Tile, PlatRect(ARect));
      else
        FContext->SetStrokeNone();
      break;
    }
    default:
      FContext->SetStrokeNone();
      break;
  }
  FContext->SetLineCap(StrokeCap == vgCapRound ? plat::draw::LineCap::Round : plat::draw::LineCap::Butt);
  std::vector<double> dashes;
  dashes.reserve(DashArray.size());
  for (size_t i = 0; i < DashArray.size(); ++i) {
    // Even entries are dashes, odd ones gaps. The pattern 3, 1 at thickness 2 becomes 2 * 2 = 4
    // and 2 * 2 = 4 with round caps. The caps add 1 at each end, so dashes look 6 long and gaps 2,
    // the same as with flat caps. In the pattern 1, 1 the dash becomes 0 and shows as a round dot.
    double entry = DashArray[i];
    // Round caps add half a thickness at each end of a dash; a pattern too short for that keeps zero-length dots.
    if (StrokeCap == vgCapRound) entry += i % 2 == 0 ? -1.0 : 1.0;
    dashes.push_back(std::max(0.0, entry * static_cast<double>(StrokeThickness)));
  }
  FContext->SetDash(dashes, dashes.empty() ? 0.0 : static_cast<double>(DashOffset));
  FContext->SetLineJoin(StrokeJoin == vgJoinRound   ? plat::draw::LineJoin::Round
                        : StrokeJoin == vgJoinBevel ? plat::draw::LineJoin::Bevel
                                                    : plat::draw::LineJoin::Miter);
  FContext->SetMiterLimit(10);
  FContext->SetLineWidth(StrokeThickness);
}

void TvxCanvasQuartz::DrawLine(const TvxPoint& P1, const TvxPoint& P2, float Opacity) {
  if (!FContext || FStroke->Style() == vgBrushNone) return;
  // The rectangle spanned by the two ends is the area a gradient or bitmap stroke is laid over.
  ApplyStroke(MakeRect(P1.X, P1.Y, P2.X, P2.Y), Opacity);
  // A closed figure, so its ends get joins, not caps; a dashed line is stroked once, since the return pass would
  // lay its dashes over the gaps.
  FContext->NewPath();
  FContext->MoveTo(P1.X, P1.Y);
  FContext->LineTo(P2.X, P2.Y);
  if (DashArray.empty()) FContext->ClosePath();
  FContext->Stroke();
}

// Appends a closed rectangle with shaped corners to the current path. The callers must have
// checked FContext and started a new path, since neither is done here.
void TvxCanvasQuartz::AddShapedRect(const TvxRect& ARect, float XRadius, float YRadius, const TvxCorners& Corners,
                                    TvxCornerType CornerType) {
  plat::draw::Context& c = *FContext;
  // Both radii must be negligible; with just one of them set, the corners are still shaped.
  if (XRadius < PlainRectRadius && YRadius < PlainRectRadius) {
    c.AddRect(PlatRect(ARect));
    return;
  }
  const double l = ARect.Left, t = ARect.Top, r = ARect.Right, b = ARect.Bottom;
  double x = XRadius, y = YRadius;
  // Limits each radius to half its side, so that the corners at the two ends of a side meet at
  // most in the middle.
  if (RectWidth(ARect) - 2 * XRadius < 0) x = RectWidth(ARect) / 2.0f;
  if (RectHeight(ARect) - 2 * YRadius < 0) y = RectHeight(ARect) / 2.0f;
  // For a radius of 20 the control points lie about 8.95 from the corner point, which is 11.05
  // from the end of the arc.
  const double cx = CornerControl * x, cy = CornerControl * y;
  // One shaped corner from its inner-round controls (A, B), its round controls (R1, R2) and its end point E.
  auto corner = [&](double AX, double AY, double BX, double BY, double R1X, double R1Y, double R2X, double R2Y,
                    double EX, double EY) {
    switch (CornerType) {
      case vgCornerBevel:
        c.LineTo(EX, EY);
        break;
      case vgCornerInnerRound:
        c.CurveTo(AX, AY, BX, BY, EX, EY);
        break;
      case vgCornerInnerLine:
        c.LineTo(AX, AY);
        c.LineTo(BX, BY);
        c.LineTo(EX, EY);
        break;
      default:
        c.CurveTo(R1X, R1Y, R2X, R2Y, EX, EY);
        break;
    }
  };
  // Runs from the left edge through the top, right and bottom. Each corner has to end exactly
  // where the next side starts, so the arguments of the four calls follow that direction of
  // travel.
  c.MoveTo(l, t + y);
  if (Corners.Contains(vgCornerTopLeft)) {
    corner(l + cx, t + y, l + x, t + cy, l, t + cy, l + cx, t, l + x, t);
  } else {
    c.LineTo(l, t);
    c.LineTo(l + x, t);
  }
  c.LineTo(r - x, t);
  if (Corners.Contains(vgCornerTopRight)) {
    corner(r - x, t + cy, r - cx, t + y, r - cx, t, r, t + cy, r, t + y);
  } else {
    c.LineTo(r, t);
    c.LineTo(r, t + y);
  }
  c.LineTo(r, b - y);
  if (Corners.Contains(vgCornerBottomRight)) {
    corner(r - cx, b - y, r - x, b - cy, r, b - cy, r - cx, b, r - x, b);
  } else {
    c.LineTo(r, b);
    c.LineTo(r - x, b);
  }
  c.LineTo(l + x, b);
  if (Corners.Contains(vgCornerBottomLeft)) {
    corner(l + x, b - cy, l + cx, b - y, l + cx, b, l, b - cy, l, b - y);
  } else {
    c.LineTo(l, b);
    c.LineTo(l, b - y);
  }
  // Closing draws the left side, back up to the starting point below the top left corner.
  c.ClosePath();
}

void TvxCanvasQuartz::FillRect(const TvxRect& ARect, float XRadius, float YRadius, const TvxCorners& Corners,
                               float Opacity, TvxCornerType CornerType) {
  // The test comes before resource brushes are resolved; those pass it and are resolved in
  // ApplyFill.
  if (!FContext || FFill->Style() == vgBrushNone) return;
  FContext->Save();
  if (ApplyFill(ARect, Opacity)) {
    FContext->NewPath();
    AddShapedRect(ARect, XRadius, YRadius, Corners, CornerType);
    FContext->Fill();
  }
  // Takes back the fill that ApplyFill set. It runs even when nothing was painted, to match the
  // Save above.
  FContext->Restore();
}

void TvxCanvasQuartz::DrawRect(const TvxRect& ARect, float XRadius, float YRadius, const TvxCorners& Corners,
                               float Opacity, TvxCornerType CornerType) {
  if (!FContext || FStroke->Style() == vgBrushNone) return;
  // No Save is needed around a stroke, as ApplyStroke sets the pen completely each time.
  ApplyStroke(ARect, Opacity);
  FContext->NewPath();
  AddShapedRect(ARect, XRadius, YRadius, Corners, CornerType);
  FContext->Stroke();
}

void TvxCanvasQuartz::FillEllipse(const TvxRect& ARect, float Opacity) {
  if (!FContext || FFill->Style() == vgBrushNone) return;
  FContext->Save();
  if (ApplyFill(ARect, Opacity)) {
    FContext->NewPath();
    FContext->AddEllipse(PlatRect(ARect));
    FContext->Fill();
  }
  FContext->Restore();
}

void TvxCanvasQuartz::DrawEllipse(const TvxRect& ARect, float Opacity) {
  if (!FContext || FStroke->Style() == vgBrushNone) return;
  ApplyStroke(ARect, Opacity);
  FContext->NewPath();
  FContext->AddEllipse(PlatRect(ARect));
  FContext->Stroke();
}

// Starts a new path and adds APath to it, scaled and moved so that its bounds fill ARect. FContext
// must not be null. Returns false only when there are no points, in which case the context's path
// is left alone.
bool TvxCanvasQuartz::AddMappedPath(const TvxPathData& APath, const TvxRect& ARect) {
  const auto& points = APath.Points();
  if (points.empty()) return false;
  const TvxRect b = APath.GetBounds();
  const double sx = static_cast<double>(RectWidth(ARect)) / RectWidth(b);
  const double sy = static_cast<double>(RectHeight(ARect)) / RectHeight(b);
  // With bounds from 10 to 30 mapped to 100 to 140, the scale is 2 and an X of 15 becomes 100 + 5
  // * 2 = 110.
  auto mx = [&](const TvxPoint& P) { return ARect.Left + (static_cast<double>(P.X) - b.Left) * sx; };
  auto my = [&](const TvxPoint& P) { return ARect.Top + (static_cast<double>(P.Y) - b.Top) * sy; };
  plat::draw::Context& c = *FContext;
  c.NewPath();
  const size_t n = points.size();
  for (size_t i = 0; i < n; ++i) {
    const TvxPathPoint& p = points[i];
    switch (p.Kind) {
      case vgPathPointMoveTo:
        c.MoveTo(mx(p.Point), my(p.Point));
        break;
      case vgPathPointLineTo:
        c.LineTo(mx(p.Point), my(p.Point));
        break;
      case vgPathPointCurveTo:
        // An incomplete curve at the end is dropped rather than read past the records.
        if (i + 2 >= n) return true;
        c.CurveTo(mx(p.Point), my(p.Point), mx(points[i + 1].Point), my(points[i + 1].Point), mx(points[i + 2].Point),
                  my(points[i + 2].Point));
        // A curve takes three records in a row: two control points and the end point. The loop
        // steps over the second and third here.
        i += 2;
        break;
      case vgPathPointClose:
        c.ClosePath();
        break;
      default:
        break;
    }
  }
  return true;
}

void TvxCanvasQuartz::FillPath(const TvxPathData& APath, const TvxRect& ARect, float Opacity) {
  if (!FContext || FFill->Style() == vgBrushNone || APath.IsEmpty()) return;
  // Set before Save, so this fill stays in the context after Restore. FillRect and FillEllipse
  // choose their own fill in any case.
  const bool drawable = ApplyFill(ARect, Opacity);
  FContext->Save();
  if (drawable && AddMappedPath(APath, ARect)) FContext->Fill();
  FContext->Restore();
}

void TvxCanvasQuartz::DrawPath(const TvxPathData& APath, const TvxRect& ARect, float Opacity) {
  if (!FContext || FStroke->Style() == vgBrushNone || APath.IsEmpty()) return;
  // ARect has two roles: it places the path, and it is the area a gradient or bitmap stroke is
  // laid over.
  ApplyStroke(ARect, Opacity);
  FContext->Save();
  if (AddMappedPath(APath, ARect)) FContext->Stroke();
  FContext->Restore();
}

// Builds the path in the drawing context and asks that context, so it answers false without one,
// as it does for an empty path.
bool TvxCanvasQuartz::PointInPath(const TvxPoint& APoint, const TvxRect& ARect, const TvxPathData& APath) {
  if (!FContext || !AddMappedPath(APath, ARect)) return false;
  // The outline counts at the canvas's own thickness, not whatever width the last stroke left in the context.
  FContext->SetLineWidth(StrokeThickness);
  const bool inside = FContext->PathContains(APoint.X, APoint.Y);
  // Drops the test outline so that it does not remain as the context's current path.
  FContext->NewPath();
  return inside;
}

void TvxCanvasQuartz::DrawBitmap(TvxBitmap* ABitmap, const TvxRect& SrcRect, const TvxRect& DstRect, float Opacity,
                                 bool HighSpeed) {
  if (!FContext || !ABitmap) return;
  // Drawing from a bitmap also creates and caches its surface, so later draws from it reuse that
  // surface. A bitmap without pixels draws nothing.
  plat::draw::Surface* surface = PrepareBitmapContext(ABitmap);
  if (!surface) return;
  FContext->DrawImage(*surface, PlatRect(SrcRect), PlatRect(DstRect), Opacity,
                      HighSpeed ? plat::draw::ImageQuality::Nearest : plat::draw::ImageQuality::Smooth);
}
