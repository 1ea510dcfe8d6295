#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <memory>
#include <optional>
#include <type_traits>
#include <utility>
#include <vector>

#include "bitmaps/Bitmap.h"
#include "canvas/Canvas.h"
#include "classlib/Memory.h"
#include "foundation/Bitmap.h"
#include "foundation/Canvas.h"
#include "foundation/Color.h"
#include "foundation/Crew.h"
#include "foundation/NumberText.h"
#include "objects/Camera.h"
#include "objects/VisualObject.h"

namespace {

// Children scaled below this along X or Y are too thin to draw.
constexpr float MinDrawnScale = 0.01f;
constexpr float ProjectedBoxExtreme = 65535;
// The camera projection's near plane, in front of the eye (which looks down -Z).
constexpr float NearPlane = 1;
constexpr uint32_t DragHighlightColor = 0xB2005ACC;
constexpr float DragHighlightOpacity = 0.4f;
constexpr float DragHighlightMargin = 0.01f;

bool RectHasArea(const TvxRect& R) { return R.Right - R.Left > 0 && R.Bottom - R.Top > 0; }

// The pixels with alpha above 0, by first and last index (Right below Left when there are none).
// A 3D bitmap's rows come bottom row first; its box is told top to bottom all the same.
template <class TBitmap>
TvxRect ContentBox(const TBitmap& ABitmap) {
  int32_t left = ABitmap.Width(), top = ABitmap.Height(), right = 0, bottom = 0;
  for (int32_t y = 0; y < ABitmap.Height(); ++y) {
    const uint32_t* row;
    if constexpr (std::is_same_v<TBitmap, TdxBitmap>)
      row = ABitmap.Scanline(ABitmap.Height() - 1 - y);
    else
      row = ABitmap.GetScanline(y);
    if (!row) continue;
    // Only the clear pixels at either end are looked at: a large render is mostly its content.
    int32_t first = 0;
    while (first < ABitmap.Width() && (row[first] >> 24) == 0) ++first;
    if (first == ABitmap.Width()) continue;
    int32_t last = ABitmap.Width() - 1;
    while ((row[last] >> 24) == 0) --last;
    left = std::min(left, first);
    right = std::max(right, last);
    top = std::min(top, y);
    bottom = y;
  }
  return TvxRect{static_cast<float>(left), static_cast<float>(top), static_cast<float>(right),
                 static_cast<float>(bottom)};
}

// The scene's canvas, looking through the scene's camera as it is now. A frame sets the view as it starts, so
// between frames the canvas holds the last frame's: none at all before the window's first, an old one once the
// camera moved since. What is measured or rendered off screen must see the scene as it stands.
TdxCanvas* SceneCanvasSeeingNow(IdxHost* Scene) {
  TdxCanvas* canvas = Scene ? Scene->GetCanvas() : nullptr;
  if (canvas)
    if (TdxCamera* camera = Scene->ViewCamera()) canvas->SetCamera(*camera);
  return canvas;
}

// Rows of a band of a picture Width wide: at most BandPixels, at least one row.
int32_t BandRows(int32_t Width) {
  return std::max<int32_t>(1, int32_t(TdxVisualObject::BandPixels / std::max<int64_t>(Width, 1)));
}

// The size RenderRegionToBitmap gives a render of Region fitted into Width x Height (each side within
// MaxTextureSize): the region's own size for a request without area.
std::pair<int32_t, int32_t> RenderSize(const TvxRect& Region, int32_t Width, int32_t Height) {
  Width = std::min(Width, MaxTextureSize());
  Height = std::min(Height, MaxTextureSize());
  float ratio = 1;
  if (Width > 0 && Height > 0) {
    TvxRect fitted = Region;
    ratio = FitRect(fitted, TvxRect{0, 0, static_cast<float>(Width), static_cast<float>(Height)});
  }
  const float k = 1 / ratio;
  return {SaturatingRound<int32_t>((Region.Right - Region.Left) * k),
          SaturatingRound<int32_t>((Region.Bottom - Region.Top) * k)};
}

}  // namespace

void TdxVisualObject::SetOverrideCanvas(TdxCanvas* Value) {
  FOverrideCanvas = Value;
  for (int i = 0; i < GetChildrenCount(); ++i)
    if (TdxVisualObject* v = GetChild(i)->AsVisual()) v->SetOverrideCanvas(Value);
}

void TdxVisualObject::BeforePaint() { OnBeforePaint(this, GetCanvas()); }

void TdxVisualObject::VisitVisualChildren() {
  for (int i = 0; i < GetChildrenCount(); ++i)
    if (TdxVisualObject* v = GetChild(i)->AsVisual()) v->VisitVisualChildren();
}

void TdxVisualObject::ApplyOwnRenderStates(TdxCanvas& ACanvas) {
  ACanvas.SetRenderState(FZWrite ? dxRsDepthWriteOn : dxRsDepthWriteOff);
  ACanvas.SetRenderState(FProjection == dxProjectionCamera ? dxRsCameraProjection : dxRsScreenProjection);
  ACanvas.SetRenderState(FTwoSide ? dxRsCullNone : dxRsCullBack);
}

void TdxVisualObject::RenderChildren() {
  for (int i = 0; i < GetChildrenCount(); ++i) {
    TdxVisualObject* v = GetChild(i)->AsVisual();
    if (!v || !v->Visible()) continue;
    v->CopyScene(*this);
    if (std::fabs(v->Scale().X()) < MinDrawnScale || std::fabs(v->Scale().Y()) < MinDrawnScale) continue;
    TdxCanvas* canvas = v->GetCanvas();
    if (canvas) {
      v->ApplyOwnRenderStates(*canvas);
      canvas->SetMatrix(v->GetAbsoluteMatrix());
    }
    v->BeforePaint();
    v->Render();
    v->OnPaint(v, canvas);
    v->AfterPaint();
    v->RenderChildren();
    if (canvas && v->IsDragOver() && !v->DragDisableHighlight()) {
      canvas->SetMatrix(v->GetAbsoluteMatrix());
      canvas->Material().SetDiffuseColor(DragHighlightColor);
      canvas->SetRenderState(dxRsGouraud);
      canvas->SetRenderState(dxRsDepthWriteOn);
      canvas->SetRenderState(dxRsLightingOff);
      canvas->SetRenderState(dxRsTexDisable);
      canvas->FillCube(Vector3D(0, 0, 0, 1),
                       Vector3D(v->Width() + DragHighlightMargin, v->Height() + DragHighlightMargin,
                                v->Depth() + DragHighlightMargin, 1),
                       DragHighlightOpacity);
    }
  }
}

TvxRect TdxVisualObject::ScreenBounds() {
  TvxRect r{ProjectedBoxExtreme, ProjectedBoxExtreme, -ProjectedBoxExtreme, -ProjectedBoxExtreme};
  // An off-screen canvas lent for a render has the view already.
  if (!FOverrideCanvas) SceneCanvasSeeingNow(Scene());
  TdxCanvas* canvas = GetCanvas();
  if (!canvas) return r;
  const auto include = [&](const TdxPoint& World) {
    const TdxPoint s = canvas->WorldToScreen(FProjection, World);
    r.Left = std::min(r.Left, s.X);
    r.Top = std::min(r.Top, s.Y);
    r.Right = std::max(r.Right, s.X);
    r.Bottom = std::max(r.Bottom, s.Y);
  };
  std::array<TdxPoint, 8> corners;
  std::array<float, 8> depth{};  // in front of the eye where below -NearPlane
  for (int corner = 0; corner < 8; ++corner) {
    const TdxPoint local = Point3D((corner & 1 ? 0.5f : -0.5f) * FWidth, (corner & 2 ? 0.5f : -0.5f) * FHeight,
                                   (corner & 4 ? 0.5f : -0.5f) * FDepth);
    corners[size_t(corner)] = LocalToAbsolutePoint(local);
    depth[size_t(corner)] = FProjection == dxProjectionCamera
                                ? Vector3DTransform(Vector3DFromPoint(corners[size_t(corner)], 1), canvas->CameraMatrix()).Z
                                : -NearPlane;
  }
  // A corner behind the eye projects mirrored: the box is cut at the near plane, and the cut's points count
  // instead.
  for (int corner = 0; corner < 8; ++corner) {
    const size_t a = size_t(corner);
    if (depth[a] <= -NearPlane) include(corners[a]);
    for (const int axis : {1, 2, 4}) {
      if (corner & axis) continue;
      const size_t b = size_t(corner | axis);
      if ((depth[a] <= -NearPlane) == (depth[b] <= -NearPlane)) continue;
      const float t = (-NearPlane - depth[a]) / (depth[b] - depth[a]);
      include(Point3D(corners[a].X + (corners[b].X - corners[a].X) * t, corners[a].Y + (corners[b].Y - corners[a].Y) * t,
                      corners[a].Z + (corners[b].Z - corners[a].Z) * t));
    }
  }
  return r;
}

void TdxVisualObject::RenderToBitmap(TdxBitmap& ABitmap, int32_t AWidth, int32_t AHeight, uint32_t AClearColor) {
  RenderRegionToBitmap(ABitmap, ScreenBounds(), AWidth, AHeight, AClearColor);
}

void TdxVisualObject::RenderRegionToBitmap(TdxBitmap& ABitmap, const TvxRect& ARegion, int32_t AWidth,
                                           int32_t AHeight, uint32_t AClearColor) {
  const TvxRect r = ARegion;
  if (!RectHasArea(r)) return;
  const float width = r.Right - r.Left, height = r.Bottom - r.Top;
  // The read-back writes every pixel: clearing them first would touch a big picture twice.
  const auto [renderWidth, renderHeight] = RenderSize(r, AWidth, AHeight);
  ABitmap.SetRenderSize(renderWidth, renderHeight);
  TdxCanvas* canvas = ABitmap.GetCanvas();
  if (!canvas) {
    ABitmap.Fill(0);
    return;
  }

  IdxHost* scene = Scene();
  TdxCanvas* sceneCanvas = SceneCanvasSeeingNow(scene);
  if (sceneCanvas) {
    const float sceneW = static_cast<float>(sceneCanvas->Width()), sceneH = static_cast<float>(sceneCanvas->Height());
    TdxMatrix post = IdentityMatrix3D;
    post.M[0][0] = post.M[1][1] = sceneH / height;
    post.M[3][0] = (sceneW - (r.Left + r.Right)) / width;
    post.M[3][1] = ((r.Top + r.Bottom) - sceneH) / height;
    canvas->PostProjection = post;
    canvas->PrepareRenderState(dxRsCameraProjection);
  }

  // Every object borrowing the bitmap's canvas gives it back however the render ends: the canvas dies with the
  // bitmap, which may be a caller's temporary.
  std::vector<TWeak<TdxVisualObject>> borrowers{TWeak<TdxVisualObject>(this)};
  struct TGiveBack {
    std::vector<TWeak<TdxVisualObject>>& Borrowers;
    ~TGiveBack() {
      for (const TWeak<TdxVisualObject>& b : Borrowers)
        if (TdxVisualObject* v = b.Get()) v->SetOverrideCanvas(nullptr);
    }
  } giveBack{borrowers};
  SetOverrideCanvas(canvas);

  if (sceneCanvas) {
    canvas->ResetScene();
    canvas->Lighting = scene->Lighting();
    canvas->AmbientColor = scene->AmbientColor();
    canvas->SetCameraMatrices(sceneCanvas->CameraMatrix(), sceneCanvas->InvCameraMatrix());
    for (int i = 0; i < scene->GetObjectCount(); ++i) {
      TdxObject* o = scene->GetObject(i);
      TdxVisualObject* v = o ? o->AsVisual() : nullptr;
      if (!v || !v->Visible()) continue;
      canvas->SetMatrix(v->GetAbsoluteMatrix());
      borrowers.emplace_back(v);
      v->SetOverrideCanvas(canvas);
      v->ApplyLights();
    }
  }

  const bool drawn = canvas->BeginScene();
  if (!drawn) ABitmap.Fill(0);
  if (drawn) {
    for (TdxRenderState s :
         {dxRsGouraud, dxRsCameraProjection, dxRsDepthWriteOn, dxRsLightingOn, dxRsTexLinear, dxRsCullBack})
      canvas->SetRenderState(s);
    canvas->SetMatrix(GetAbsoluteMatrix());
    canvas->ClearScene(AClearColor);
    ApplyOwnRenderStates(*canvas);
    BeforePaint();
    Render();
    OnPaint(this, canvas);
    AfterPaint();
    RenderChildren();
  }
  canvas->EndScene();
}

bool TdxVisualObject::PlanFit(int32_t AWidth, int32_t AHeight, TdxFitPlan& APlan, TdxBitmap* ATarget,
                              const std::function<void()>& AStep) {
  APlan = TdxFitPlan{};
  const TvxRect bounds = ScreenBounds();
  if (!RectHasArea(bounds) || AWidth < 1 || AHeight < 1) return false;
  std::unique_ptr<TdxBitmap> own;
  if (!ATarget) {
    own = std::make_unique<TdxBitmap>(1, 1);
    ATarget = own.get();
  }
  // The first render only finds what shows, so it need not be large: its pixels are scanned whole, and a big
  // one would cost an export as much as the picture itself.
  const double probeScale = std::min(1.0, double(ProbeSide) / double(std::max(AWidth, AHeight)));
  const int32_t probeW = std::max(1, SaturatingRound<int32_t>(AWidth * probeScale));
  const int32_t probeH = std::max(1, SaturatingRound<int32_t>(AHeight * probeScale));
  // What shows, found on the 3D bitmap itself: it is never drawn, so its rows need no copy the other way up.
  TdxBitmap& probe = *ATarget;
  if (AStep) {
    // The target's canvas (its GL context) and its framebuffer at the probe's size, each made in a step of its own:
    // made afresh, each takes as long as the probe's render, or longer.
    probe.GetCanvas();
    AStep();
    const auto [renderWidth, renderHeight] = RenderSize(bounds, probeW, probeH);
    probe.SetRenderSize(renderWidth, renderHeight);
    AStep();
  }
  RenderRegionToBitmap(probe, bounds, probeW, probeH, 0);
  if (probe.Width() < 1 || probe.Height() < 1 || !probe.Scanline(0)) return false;
  const TvxRect box = ContentBox(probe);
  const float scaleX = static_cast<float>(probe.Width()) / (bounds.Right - bounds.Left);
  const float scaleY = static_cast<float>(probe.Height()) / (bounds.Bottom - bounds.Top);
  const TvxRect target{0, 0, static_cast<float>(AWidth), static_cast<float>(AHeight)};
  TvxRect fitted = box;
  // Measured from first to last pixel index: negative with nothing visible, 0 with one pixel, and otherwise
  // below 1 because the render fits the target.
  const float ratio = FitRect(fitted, target);
  if (!(ratio > 0 && ratio < 1)) return false;
  // Only the part that shows is rendered again, at the scale that makes it fill the target: the whole extent at
  // that scale would be many times the picture (up to the texture limit) for a card small in its box. Two pixels
  // of the first render around it take in what it was too coarse to show.
  constexpr float Margin = 2;
  APlan.Region = {std::max(bounds.Left, bounds.Left + (box.Left - Margin) / scaleX),
                  std::max(bounds.Top, bounds.Top + (box.Top - Margin) / scaleY),
                  std::min(bounds.Right, bounds.Left + (box.Right + 1 + Margin) / scaleX),
                  std::min(bounds.Bottom, bounds.Top + (box.Bottom + 1 + Margin) / scaleY)};
  APlan.Width = SaturatingRound<int32_t>((APlan.Region.Right - APlan.Region.Left) * scaleX / ratio);
  APlan.Height = SaturatingRound<int32_t>((APlan.Region.Bottom - APlan.Region.Top) * scaleY / ratio);
  APlan.Scale = scaleX / ratio;
  return APlan.Width > 0 && APlan.Height > 0;
}

namespace {

// RenderInBands' bands of ARegion fitted into AWidth x AHeight: the size a single render of the region would take,
// its proportions kept, and its pixels per unit of the region.
struct TBands {
  float K;
  int32_t Width, Height;
  // The part of the screen rows [Top, Top + Rows) show.
  TvxRect Band(const TvxRect& ARegion, int32_t Top, int32_t Rows) const {
    return {ARegion.Left, ARegion.Top + float(Top) / K, ARegion.Right, ARegion.Top + float(Top + Rows) / K};
  }
};
TBands BandsOf(const TvxRect& ARegion, int32_t AWidth, int32_t AHeight) {
  TvxRect fitted = ARegion;
  const float k = 1 / FitRect(fitted, TvxRect{0, 0, float(std::min(AWidth, MaxTextureSize())),
                                              float(std::min(AHeight, MaxTextureSize()))});
  return {k, std::max(1, SaturatingRound<int32_t>(RectWidth(ARegion) * k)),
          std::max(1, SaturatingRound<int32_t>(RectHeight(ARegion) * k))};
}

}  // namespace

void TdxVisualObject::RenderInBands(TdxBitmap& ATarget, const TvxRect& ARegion, int32_t AWidth, int32_t AHeight,
                                    TvxBitmap& AOut, const std::function<void()>& AStep) {
  if (!RectHasArea(ARegion) || AWidth < 1 || AHeight < 1) return;
  const TBands bands = BandsOf(ARegion, AWidth, AHeight);
  const int32_t width = bands.Width, height = bands.Height;
  // Every row is written below.
  AOut.SetRenderSize(width, height);
  const int32_t bandRows = BandRows(width);
  for (int32_t top = 0; top < height; top += bandRows) {
    const int32_t rows = std::min(bandRows, height - top);
    // A band's part of the screen is its rows at the whole render's scale; asked a pixel wider than it comes out,
    // the render takes that scale from the rows.
    RenderRegionToBitmap(ATarget, bands.Band(ARegion, top, rows), width + 1, rows, 0);
    const int32_t w = std::min(width, ATarget.Width());
    // The scratch's pages were let go behind the last fit: each is cleared by the kernel as the copy first writes
    // it, which costs as much again as the copy, so the rows are shared among the CPUs.
    uint32_t* const outTop = AOut.GetScanline(top);
    ForEachBand(rows, int64_t(width) * 2, [&](int32_t AFirst, int32_t ALast) {
      for (int32_t i = AFirst; i < ALast; ++i) {
        uint32_t* out = outTop + size_t(i) * size_t(width);
        // The read-back's rows come bottom first.
        const uint32_t* in = i < ATarget.Height() ? ATarget.Scanline(ATarget.Height() - 1 - i) : nullptr;
        if (in && w > 0) std::copy_n(in, w, out);
        if (!in || w < width) std::fill(out + (in ? w : 0), out + width, 0u);
      }
    });
    if (AStep && top + rows < height) AStep();
  }
}

void TdxVisualObject::PaintFitted(const TdxFitPlan& APlan, TvxBitmap& ABitmap, int32_t AWidth, int32_t AHeight,
                                  uint32_t AClearColor, TdxBitmap* ATarget, const std::function<void()>& AStep,
                                  TvxBitmap* AScratch) {
  std::unique_ptr<TdxBitmap> own;
  if (!ATarget) {
    own = std::make_unique<TdxBitmap>(1, 1);
    ATarget = own.get();
  }
  std::unique_ptr<TvxBitmap> ownScratch;
  if (!AScratch) {
    ownScratch = std::make_unique<TvxBitmap>(1, 1);
    AScratch = ownScratch.get();
  }
  const TvxRect source = RenderFitted(APlan, AWidth, AHeight, *ATarget, *AScratch, AStep);
  FitRendered(*AScratch, source, {{&ABitmap, AClearColor}}, AWidth, AHeight, AStep);
}

void TdxVisualObject::PrepareRenderFitted(const TdxFitPlan& APlan, TdxBitmap& ATarget) {
  if (!RectHasArea(APlan.Region) || APlan.Width < 1 || APlan.Height < 1) return;
  const TBands bands = BandsOf(APlan.Region, APlan.Width, APlan.Height);
  const int32_t rows = std::min(BandRows(bands.Width), bands.Height);
  const auto [renderWidth, renderHeight] = RenderSize(bands.Band(APlan.Region, 0, rows), bands.Width + 1, rows);
  if (ATarget.GetCanvas()) ATarget.SetRenderSize(renderWidth, renderHeight);
}

TvxRect TdxVisualObject::RenderFitted(const TdxFitPlan& APlan, int32_t AWidth, int32_t AHeight, TdxBitmap& ATarget,
                                      TvxBitmap& AScratch, const std::function<void()>& AStep) {
  const TvxRect target{0, 0, static_cast<float>(AWidth), static_cast<float>(AHeight)};
  TvxRect source{};
  int32_t width = APlan.Width, height = APlan.Height;
  for (int attempt = 0;; ++attempt) {
    RenderInBands(ATarget, APlan.Region, width, height, AScratch, AStep);
    source = ContentBox(AScratch);
    if (source.Right < source.Left || source.Bottom < source.Top) break;
    // The last column and row hold content too: the source's edges are exclusive.
    source.Right += 1;
    source.Bottom += 1;
    // A first render smaller than the picture saw faint edges (a fading reflection's end) wider than they are at
    // the picture's size, and planned it a little small: once rendered larger it fills the size, rather than being
    // enlarged or shown with margins.
    TvxRect fitted = source;
    const float ratio = FitRect(fitted, target);
    const float shortBy = (1 / ratio - 1) * std::max(RectWidth(source), RectHeight(source));
    if (attempt > 0 || !(ratio > 0.5f && ratio < 1) || !(shortBy >= 1)) break;
    width = SaturatingRound<int32_t>(float(width) / ratio);
    height = SaturatingRound<int32_t>(float(height) / ratio);
  }
  if (AStep) AStep();
  return source;
}

void TdxVisualObject::FitRendered(TvxBitmap& AScratch, const TvxRect& ASource,
                                  const std::vector<TdxFitTarget>& ATargets, int32_t AWidth, int32_t AHeight,
                                  const std::function<void()>& AStep,
                                  const std::function<void(int32_t, int32_t)>& ABand) {
  const TvxRect target{0, 0, static_cast<float>(AWidth), static_cast<float>(AHeight)};
  // Cleared and drawn into a band at a time: a pass over a picture that may be hundreds of megabytes, whose fresh
  // pages are touched as they are first written.
  for (const TdxFitTarget& t : ATargets) t.Bitmap->SetRenderSize(AWidth, AHeight);
  const bool shows = ASource.Right > ASource.Left && ASource.Bottom > ASource.Top;
  TvxRect dest = ASource;
  FitRect(dest, target);
  // The scratch's rows per row of the picture, and how far above a row's own the nearest sampling may reach.
  const float rowsPerRow = shows ? RectHeight(ASource) / RectHeight(dest) : 0;
  const int32_t reach = 2 + SaturatingTrunc<int32_t>(std::ceil(rowsPerRow));
  const size_t scratchRowBytes = size_t(AScratch.Width()) * sizeof(uint32_t);
  std::optional<plat::classlib::TPagesBehind> scratchBehind;
  const int32_t bandRows = BandRows(AWidth);
  for (int32_t top = 0; top < AHeight; top += bandRows) {
    const int32_t bottom = std::min(AHeight, top + bandRows);
    for (const TdxFitTarget& t : ATargets) {
      TvxBitmap& bitmap = *t.Bitmap;
      const uint32_t clear = PremultiplyAlpha(ColorToPixelOrder(t.ClearColor));
      std::fill(bitmap.GetScanline(top), bitmap.GetScanline(bottom - 1) + AWidth, clear);
      TvxCanvas* c = shows ? bitmap.Canvas() : nullptr;
      if (c && float(bottom) > dest.Top && float(top) < dest.Bottom) {
        const int32_t state = c->SaveState();
        c->IntersectClipRect({0, float(top), float(AWidth), float(bottom)});
        c->DrawBitmap(&AScratch, ASource, dest, 1, true);
        c->RestoreState(state);
      }
    }
    if (ABand) ABand(top, bottom);
    // The rows of the scratch no later band samples.
    if (shows && float(bottom) > dest.Top) {
      const int32_t needed =
          float(bottom) >= dest.Bottom
              ? AScratch.Height()
              : std::clamp(SaturatingTrunc<int32_t>(ASource.Top + (float(bottom) - dest.Top) * rowsPerRow) - reach, 0,
                           AScratch.Height());
      if (!scratchBehind) scratchBehind.emplace(AScratch.GetScanline(0), size_t(AScratch.Height()) * scratchRowBytes);
      scratchBehind->Passed(size_t(needed) * scratchRowBytes);
    }
    if (bottom < AHeight && AStep) AStep();
  }
}

void TdxVisualObject::PaintToBitmap(TvxBitmap& ABitmap, int32_t AWidth, int32_t AHeight, uint32_t AClearColor,
                                    bool AAutoFit, TdxBitmap* ATarget) {
  std::unique_ptr<TdxBitmap> own;
  if (!ATarget) {
    own = std::make_unique<TdxBitmap>(1, 1);
    ATarget = own.get();
  }
  if (!AAutoFit) {
    RenderRegionToBitmap(*ATarget, ScreenBounds(), AWidth, AHeight, AClearColor);
    ABitmap.Assign(ATarget);
    return;
  }
  TdxFitPlan plan;
  if (PlanFit(AWidth, AHeight, plan, ATarget)) PaintFitted(plan, ABitmap, AWidth, AHeight, AClearColor, ATarget);
}
