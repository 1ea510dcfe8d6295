// The layer as a host of vector objects: its canvas, the queue of dirty rectangles and their painting into the
// texture, the roots, styles and the stream. Its input is in ObjectLayerInput.cpp.
#include "vglayer/ObjectLayer.h"

#include <algorithm>

#include "bitmaps/Bitmap.h"
#include "canvas/Canvas.h"
#include "controls/Control.h"
#include "controls/Resources.h"
#include "visual/Effect.h"
#include "foundation/NumberText.h"
#include "objects/Camera.h"
#include "objects/Registry.h"

const TClassInfo& TdxCustomObjectLayer::StaticClassInfo() {
  return ClassInfoOf<TdxCustomObjectLayer>("TdxCustomObjectLayer");
}
const TClassInfo& TdxObjectLayer::StaticClassInfo() { return ClassInfoOf<TdxObjectLayer>("TdxObjectLayer"); }
const TClassInfo& TdxGUIObjectLayer::StaticClassInfo() {
  return ClassInfoOf<TdxGUIObjectLayer>("TdxGUIObjectLayer");
}
const TClassInfo& TdxVGLayer::StaticClassInfo() { return ClassInfoOf<TdxVGLayer>("TdxVGLayer"); }
const TClassInfo& TdxScreenVGLayer::StaticClassInfo() { return ClassInfoOf<TdxScreenVGLayer>("TdxScreenVGLayer"); }

namespace {

// The background a new layer has: this colour, but painted as nothing until a layout chooses a style.
constexpr TvxColor DefaultFillColor = 0xFF505050;

template <class C>
void PublishLayerLooks(TClassBuilder<C>& c) {
  c.Property("Fill", &C::Fill, &C::SetFill);
  c.Property("Style", &C::Style, &C::SetStyle);
  c.Property("TextRendering", &C::TextRendering, &C::SetTextRendering).Default(vgAntiAlias);
}

}  // namespace

void TdxCustomObjectLayer::DescribeClass(TClassBuilder<TdxCustomObjectLayer>& c) {
  using L = TdxCustomObjectLayer;
  c.Property("CanFocused", &L::CanFocused, &L::SetCanFocused).Default(true);
  c.Property("ActiveControl", &L::ActiveControl, &L::SetActiveControl);
  c.Property("AnimatedCaret", &L::AnimatedCaret, &L::SetAnimatedCaret).Default(true);
}

void TdxObjectLayer::DescribeClass(TClassBuilder<TdxObjectLayer>& c) {
  PublishLayerLooks(c);
  c.Property("Resolution", &TdxObjectLayer::Resolution, &TdxObjectLayer::SetResolution).NoDefault();
  PublishAlignAndPhysics(c);
}

void TdxGUIObjectLayer::DescribeClass(TClassBuilder<TdxGUIObjectLayer>& c) {
  using L = TdxGUIObjectLayer;
  PublishLayerLooks(c);
  c.Property("AllowDrag", &L::AllowDrag, &L::SetAllowDrag).Default(false);
  c.Property("LayerAlign", &L::LayerAlign, &L::SetLayerAlign).NoDefault();
  c.Property("ZWrite", &L::ZWrite, &L::SetZWrite).Default(false);
}

TdxCustomObjectLayer::TdxCustomObjectLayer(TComponent* AOwner) : TdxCustomBufferLayer(AOwner) {
  SetCanFocused(true);
  FAnimatedCaret = true;
  if (const TvxCanvasClass* canvasClass = DefaultCanvasClass(); canvasClass && canvasClass->CreateFromWindow) {
    // Made without pixels first: it draws into the layer's buffer from the binding that follows.
    FCanvas.reset(canvasClass->CreateFromWindow(0, 0));
    FCanvas->Buffered = true;
    BindCanvas();
  }
  SetShowHint(true);
  SetDragDisableHighlight(true);
  SetWidth(8);
  SetDepth(8);
  SetAutoCapture(true);
  FDesignSnapToLines = true;
  FGridStep = 1;
  FFill = std::make_unique<TvxBrush>(vgBrushSolid, DefaultFillColor);
  FFill->SetStyle(vgBrushNone);
  FFill->OnChanged.Bind(this, &TdxCustomObjectLayer::FillChanged);
  FFillCleared = FillClears();
}

TdxGUIObjectLayer::TdxGUIObjectLayer(TComponent* AOwner) : TdxCustomObjectLayer(AOwner) {
  SetProjection(dxProjectionScreen);
  SetWidth(256);
  SetHeight(256);
  SetZWrite(false);
}

void TdxCustomObjectLayer::Teardown() {
  ReleaseHost();
  if (FFirstPaintTimer) FFirstPaintTimer->SetEnabled(false);
  FFill.reset();
  FCanvas.reset();
  inherited::Teardown();
}

void TdxCustomObjectLayer::Loaded() {
  inherited::Loaded();
  FLayerCursor = Cursor();
  // Snapping to the grid only counts for a layout that snapped to the grid and not to lines.
  if (FDesignSnapToLines) FDesignSnapToGrid = false;
  FFirstPaintTimer = new TvxTimer(this);
  FFirstPaintTimer->SetInterval(1);
  FFirstPaintTimer->SetOnTimer(this, &TdxCustomObjectLayer::FirstPaintTick);
}

void TdxCustomObjectLayer::FirstPaintTick(TPersistent*) {
  TvxTimer* timer = FFirstPaintTimer;
  FFirstPaintTimer = nullptr;
  if (timer) timer->SetEnabled(false);
  AddUpdateRect(MakeRect(0, 0, 65535, 65535));
  if (timer) timer->Free();
}

void TdxCustomObjectLayer::DefineProperties(TFiler& Filer) {
  inherited::DefineProperties(Filer);
  // The layouts' designer keeps these; only grid snapping changes anything while the program runs.
  Filer.DefineProperty(
      "DesignSnapGridShow",
      [this](TReader& R) {
        // Nothing is designed while the program runs.
        R.ReadBoolean();
        FDesignSnapGridShow = false;
      },
      [this](TWriter& W) { W.WriteBoolean(FDesignSnapGridShow); }, true);
  Filer.DefineProperty(
      "DesignSnapToGrid", [this](TReader& R) { FDesignSnapToGrid = R.ReadBoolean(); },
      [this](TWriter& W) { W.WriteBoolean(FDesignSnapToGrid); }, true);
  Filer.DefineProperty(
      "DesignSnapToLines", [this](TReader& R) { FDesignSnapToLines = R.ReadBoolean(); },
      [this](TWriter& W) { W.WriteBoolean(FDesignSnapToLines); }, true);
}

void TdxCustomObjectLayer::GetChildren(const std::function<void(TComponent*)>& Proc, TComponent* Root) {
  inherited::GetChildren(Proc, Root);
  for (TvxObject* root : FRoots)
    if (root->Stored()) Proc(root);
}

void TdxCustomObjectLayer::Notification(TComponent* AComponent, TOperation Operation) {
  inherited::Notification(AComponent, Operation);
  if (Operation == opRemove) ForgetComponent(AComponent);
}

void TdxCustomObjectLayer::SetActiveControl(TvxControl* Value) {
  if (Value == FActiveControl) return;
  FActiveControl = Value;
  if (Value && !IsLoading()) Value->SetFocus();
}

void TdxCustomObjectLayer::SetTextRendering(TvxTextRendering Value) {
  if (Value == FTextRendering) return;
  FTextRendering = Value;
  if (FCanvas) FCanvas->SetTextRendering(Value);
  AddUpdateRect(MakeRect(0, 0, 10000, 10000));
}

void TdxCustomObjectLayer::SetDetail(float Value) {
  const float detail = Value >= 1 && Value <= TvxEffect::MaxDetail ? Value : 1;
  if (detail == FDetail) return;
  FDetail = detail;
  FQueue.clear();
  QueueWholeBuffer();
}

bool TdxCustomObjectLayer::FillClears() const {
  return FFill->Style() == vgBrushNone ||
         (FFill->Style() == vgBrushSolid && (FFill->GetColorValue() & 0xFF000000u) == 0);
}

bool TdxCustomObjectLayer::FillCovers() const {
  return FillClears() || (FFill->Style() == vgBrushSolid && (FFill->GetColorValue() & 0xFF000000u) == 0xFF000000u);
}

void TdxCustomObjectLayer::FillChanged(TPersistent*) {
  // A fill that only clears, before and after, leaves every pixel as it was: a colour given to a transparent
  // layer (each export does) must not repaint a large buffer.
  const bool clears = FillClears();
  if (clears && FFillCleared) return;
  FFillCleared = clears;
  FQueue.clear();
  QueueWholeBuffer();
}

void TdxCustomObjectLayer::QueueWholeBuffer() {
  AddUpdateRect(MakeRect(0, 0, float(BufferWidth()), float(BufferHeight())));
}

bool TdxCustomObjectLayer::GetShown() {
  for (TdxObject* o = this; o; o = o->Parent())
    if (TdxVisualObject* v = o->AsVisual(); v && !v->Visible()) return false;
  return true;
}

void TdxCustomObjectLayer::SetVisible(bool Value) {
  inherited::SetVisible(Value);
  if (Visible()) QueueWholeBuffer();
}

void TdxCustomObjectLayer::FitRootToBuffer() {
  TvxVisualObject* root = GetRoot() ? GetRoot()->GetVisual() : nullptr;
  if (!root) return;
  // A zero scale would give an endless root: that side keeps the buffer's size.
  const float sx = root->Scale().X(), sy = root->Scale().Y();
  const float w = float(BufferWidth()), h = float(BufferHeight());
  root->SetBounds(0, 0, float(SaturatingRound<int32_t>(sx != 0 ? w / sx : w)),
                  float(SaturatingRound<int32_t>(sy != 0 ? h / sy : h)));
}

// Dirty rectangles and painting

void TdxCustomObjectLayer::AddUpdateRect(const TvxRect& R) {
  if (FDisableUpdate || IsDestroying() || !FCanvas || !FCanvas->Buffer()) return;
  TvxRect r;
  if (!WidenUpdateRect(R, BufferWidth(), BufferHeight(), r)) return;
  FQueue.push_back(r);
  Repaint();
}

int32_t TdxCustomObjectLayer::GetUpdateRectsCount() {
  return int32_t(FPainting ? FUpdateRects.size() : FQueue.size());
}

TvxRect TdxCustomObjectLayer::GetUpdateRects(int32_t Index) {
  const std::vector<TvxRect>& rects = FPainting ? FUpdateRects : FQueue;
  if (Index < 0 || size_t(Index) >= rects.size()) return {};
  return rects[size_t(Index)];
}

void TdxCustomObjectLayer::EndUpdate() {
  FDisableUpdate = false;
  PaintScene();
}

void TdxCustomObjectLayer::PaintScene() {
  if (FPainting || FQueue.empty()) return;
  const TWeak<TdxCustomObjectLayer> self(this);
  BindCanvas();
  if (!self || FQueue.empty()) return;
  FPainting = true;
  // The queue is taken as it is: what objects queue while they paint waits for the next frame.
  FUpdateRects.swap(FQueue);
  FQueue.clear();
  const auto done = [this] {
    FUpdateRects.clear();
    FPainting = false;
  };
  try {
    MergeUpdateRects(FUpdateRects);
    // Queued rectangles are whole pixels already.
    for (const TvxRect& r : FUpdateRects)
      FPainted.push_back({SaturatingTrunc<int32_t>(r.Left), SaturatingTrunc<int32_t>(r.Top),
                          SaturatingTrunc<int32_t>(r.Right), SaturatingTrunc<int32_t>(r.Bottom)});
    // Paints that no frame copies (a layer not drawn) leave the whole canvas to be copied, not a growing list.
    if (FPainted.size() > 64) {
      FPainted.clear();
      FCopyWhole = true;
    }
    if (FCanvas && FCanvas->BeginScene()) {
      TvxCanvas& canvas = *FCanvas;
      canvas.ResetClipRect();
      canvas.SetMatrix(IdentityMatrix);
      canvas.SetClipRects(FUpdateRects);
      if (FillClears()) {
        for (const TvxRect& r : FUpdateRects) canvas.ClearRect(r, FFill->GetColorValue() & 0x00FFFFFFu);
      } else {
        canvas.Fill().Assign(FFill.get());
        canvas.FillRect(MakeRect(-1, -1, float(BufferWidth() + 1), float(BufferHeight() + 1)), 0, 0, AllCorners, 1,
                        vgCornerRound);
      }
      // A handler freed the layer: nothing of it is left to touch.
      if (!PaintRoots(canvas, TRootAfterPaint::Skip)) return;
      canvas.EndScene();
    }
  } catch (...) {
    if (self) done();
    throw;
  }
  done();
}

bool TdxCustomObjectLayer::PaintQueuedPart(int64_t APixels) {
  if (FPainting) return !FQueue.empty();
  const auto sized = [this] { return Buffer().Width() == BufferWidth() && Buffer().Height() == BufferHeight(); };
  if (!sized()) {
    const size_t queued = FQueue.size();
    QueueWholeBuffer();
    // Every pixel of the new buffer is then painted from the queue before anything reads it: not cleared first.
    SizeBuffer(FQueue.size() > queued && FillCovers());
    // A new buffer cleared in the making touches all its pixels: a step of its own. (One that could not be made is
    // painted at the size it has, as before.)
    if (sized()) return !FQueue.empty();
  }
  // The canvas takes new pixels first: fitting the root to them queues what it repaints, which is then painted a
  // band at a time too rather than all with the first band.
  const TWeak<TdxCustomObjectLayer> alive(this);
  BindCanvas();
  if (!alive || FQueue.empty()) return false;
  // The bands start within the buffer: a rectangle reaching far above it (an object placed far away) would
  // otherwise be painted through every empty row in between, a band at a time.
  float top = FQueue.front().Top;
  for (const TvxRect& r : FQueue) top = std::min(top, r.Top);
  top = std::max(top, 0.0f);
  const int64_t rows = std::max<int64_t>(1, APixels / std::max<int64_t>(1, BufferWidth()));
  const float bandBottom = float(std::min<int64_t>(SaturatingTrunc<int64_t>(top) + rows, BufferHeight()));
  std::vector<TvxRect> later;
  std::vector<TvxRect> now;
  for (const TvxRect& r : FQueue) {
    // Rectangles are queued unclipped: what lies below the buffer is nothing to paint.
    if (r.Bottom <= bandBottom || bandBottom >= float(BufferHeight())) {
      now.push_back(r);
      continue;
    }
    if (r.Top < bandBottom) now.push_back({r.Left, r.Top, r.Right, bandBottom});
    later.push_back({r.Left, std::max(r.Top, bandBottom), r.Right, r.Bottom});
  }
  FQueue.swap(now);
  const TWeak<TdxCustomObjectLayer> self(this);
  PaintScene();
  if (!self) return false;
  // Queued while it painted, or still to come: all waits.
  FQueue.insert(FQueue.end(), later.begin(), later.end());
  CopyToBuffer();
  return !FQueue.empty();
}

void TdxCustomObjectLayer::BeforePaint() {
  if (Buffer().Width() != BufferWidth() || Buffer().Height() != BufferHeight()) QueueWholeBuffer();
  inherited::BeforePaint();
}

void TdxCustomObjectLayer::BindCanvas() {
  if (!FCanvas) return;
  // The canvas draws straight into the buffer's pixels, so that the layer's picture is not held twice; it follows
  // them whenever they move. The canvas has at least one pixel a side, whatever the wanted size: without pixels
  // it keeps its own.
  TdxBitmap& buffer = Buffer();
  uint32_t* bits = nullptr;
  if (!buffer.MapBits(bits, false)) bits = nullptr;
  const int32_t width = bits ? buffer.Width() : std::max(BufferWidth(), 1);
  const int32_t height = bits ? buffer.Height() : std::max(BufferHeight(), 1);
  if (FCanvas->Buffer() && FCanvas->Width() == width && FCanvas->Height() == height &&
      (!bits || FCanvas->Buffer() == bits))
    return;
  // Pixels new to the canvas hold nothing it painted.
  FCopyWhole = true;
  if (bits)
    FCanvas->DrawInto(bits, width, height);
  else
    FCanvas->ResizeBuffer(width, height);
  FCanvas->SetTextRendering(FTextRendering);
  FitRootToBuffer();
}

void TdxCustomObjectLayer::PrepareBuffer() {
  // Painted here rather than in Render, so that a handler of OnBeforePaint (a shadow cast from the layer's pixels)
  // sees this frame's pixels, not the last frame's.
  if (FQueue.empty()) return;
  // The 3D frame so far is drawn while the layer paints.
  if (TdxCanvas* canvas = TdxVisualObject::GetCanvas()) canvas->Flush();
  const TWeak<TdxCustomObjectLayer> self(this);
  PaintScene();
  if (self) CopyToBuffer();
}

void TdxCustomObjectLayer::CopyToBuffer() {
  TdxBitmap& buffer = Buffer();
  // Both hold the same premultiplied 32-bit pixels, top row first: the copy is one block, and none at all when the
  // canvas draws into the buffer itself. Sizes that differ (the wanted size changed since BeforePaint, or a side
  // of 0) copy nothing.
  if (!FCanvas || !FCanvas->Buffer() || FCanvas->Width() != BufferWidth() || FCanvas->Height() != BufferHeight() ||
      buffer.Width() != BufferWidth() || buffer.Height() != BufferHeight()) {
    FCopyWhole = true;
    return;
  }
  uint32_t* bits = nullptr;
  if (!buffer.MapBits(bits, true)) return;
  const bool inPlace = FCanvas->Buffer() == bits;
  if (FCopyWhole) {
    if (!inPlace) FCanvas->CopyBufferTo(bits);
    buffer.UnmapBits();
  } else {
    if (!inPlace)
      for (const TdxBitmap::TPart& p : FPainted) FCanvas->CopyBufferPartTo(bits, p.Left, p.Top, p.Right, p.Bottom);
    buffer.UnmapBits(FPainted);
  }
  FCopyWhole = false;
  FPainted.clear();
}

void InitVGLayerModule() {
  RegisterClasses({&TdxCustomObjectLayer::StaticClassInfo(), &TdxVGLayer::StaticClassInfo(),
                   &TdxScreenVGLayer::StaticClassInfo()});
  RegisterSceneObjects("Shapes", {&TdxObjectLayer::StaticClassInfo()});
  RegisterSceneObjects("GUI", {&TdxGUIObjectLayer::StaticClassInfo()});
}
