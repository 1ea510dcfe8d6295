// Rendering the decorated card off screen at a requested pixel size, for the export dialog's preview and its
// batch: opaque on the background colour, or with alpha matted from one render on black and one on white.
#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "ControlValues.h"
#include "bitmaps/Bitmap.h"
#include "MainForm.h"
#include "PaintSteps.h"
#include "PreviewObjects.h"
#include "classlib/Errors.h"
#include "classlib/Memory.h"
#include "classlib/Properties.h"
#include "controls/ImageListBox.h"
#include "controls/ImageViewer.h"
#include "foundation/Color.h"
#include "foundation/NumberText.h"
#include "objects/VisualObject.h"
#include "scene/Application.h"
#include "scene/Scene3D.h"
#include "vglayer/ObjectLayer.h"
#include "values/Text3D.h"
#include "visual/Rectangle.h"

uint32_t MattePixel(uint32_t OnBlack, uint32_t OnWhite) {
  // A white render darker than the black one is rounding, not coverage: it must not wrap into a hole.
  const int added = std::clamp(int(OnWhite & 0xFF) - int(OnBlack & 0xFF), 0, 255);
  const uint32_t alpha = uint32_t(255 - added);
  if (alpha == 0) return 0;
  // A premultiplied colour never exceeds its alpha.
  uint32_t pixel = alpha << 24;
  for (const int shift : {16, 8, 0}) pixel |= std::min((OnBlack >> shift) & 0xFF, alpha) << shift;
  return pixel;
}

namespace {

// A long render runs the event loop this often, so the program answers and the dialogs keep turning their
// indicators.
constexpr auto AnswerEvery = std::chrono::milliseconds(50);
// The layer's pixels painted between two looks at the event loop, or its texture's made: a few tens of milliseconds of
// painting on a plain card.
constexpr int64_t PaintStepPixels = int64_t(2) << 20;
// The card painted at the screen's detail (for the probe that plans the fit, and after a load) a band of this many
// pixels at a time: its 1.4 million pixels took 0.3 s in one band with ten thousand texts over it. (At an export's
// detail the bands stay large: each makes its share of the effects' blurs with a margin of its own.)
constexpr int64_t ScreenPaintStepPixels = int64_t(1) << 18;
// So at an export's detail the bands grow, up to MostStepPixels (larger, a band's effect pictures would add to an
// export's peak memory).
constexpr int64_t MostStepPixels = PaintStepPixels * 4;

// The texture is sampled between its pixels, which blurs the finest detail: half as many pixels again as the render
// shows keep it.
constexpr float DetailMargin = 1.5f;
// The card's layer at an export's detail holds at most this many pixels (400 MB, and as much again in the renderer's
// textures): its 1000 x 1400 pixels 8.65 times each way, enough for the card (at most 840 x 700 of them) to carry the
// own pixels of a 3:2 photo up to 35 megapixels lying and 24 upright.
constexpr double MostDetailPixels = double(100) * (1 << 20);
// A render needing less more detail than this shows the card as the screen does.
constexpr float LeastDetail = 1.05f;
// A render starts again when the card changed while it ran (a picture arriving from the list), at most so often.
constexpr int RenderAttempts = 3;

TdxPoint PointOf(const TdxVector& V) { return Point3D(V.X, V.Y, V.Z); }

float Distance(const TdxPoint& A, const TdxPoint& B) { return std::hypot(A.X - B.X, A.Y - B.Y); }

// Screen pixels per pixel of the layer's buffer where the card shows largest: along its edges, the side nearest
// the camera being the longest in perspective.
float CardMagnification(TdxCustomObjectLayer& Layer, TvxVisualObject& Card) {
  // Brings the scene canvas's view up to the camera as it is.
  Layer.ScreenBounds();
  TdxCanvas* canvas = Layer.TdxVisualObject::GetCanvas();
  const TvxRect r = Card.GetAbsoluteRect();
  if (!canvas || !(RectWidth(r) > 0 && RectHeight(r) > 0)) return 1;
  std::array<TdxPoint, 4> on{};
  const std::array<TvxPoint, 4> corners{TvxPoint{r.Left, r.Top}, TvxPoint{r.Right, r.Top},
                                        TvxPoint{r.Right, r.Bottom}, TvxPoint{r.Left, r.Bottom}};
  for (size_t i = 0; i < corners.size(); ++i)
    on[i] = canvas->WorldToScreen(Layer.Projection(),
                                  Layer.LocalToAbsolutePoint(PointOf(Layer.BufferToLocal(corners[i]))));
  const float most = std::max({Distance(on[0], on[1]) / RectWidth(r), Distance(on[3], on[2]) / RectWidth(r),
                               Distance(on[0], on[3]) / RectHeight(r), Distance(on[1], on[2]) / RectHeight(r)});
  return std::isfinite(most) && most > 0 ? most : 1;
}

}  // namespace

// The card painted at an export's detail while the scope lives: the preview layer's buffer ADetail times its size
// each way, its root scaled by as much so that its layout stays what it is, and the card's picture decoded at that
// detail. All goes back at the end, and the layer paints at its own size again at the next frame.
class TfrmMain::TDetailScope {
 public:
  explicit TDetailScope(TfrmMain& AForm) : FForm(AForm) {}
  ~TDetailScope() { Restore(); }
  // The card at its own detail again now, its detail's pixels gone: once the render is read back, fitting it into
  // the picture needs neither them nor the decoded photo.
  void End() {
    Restore();
    // Each a while for a detail of hundreds of megabytes: the loop runs between.
    FForm.KeepAnswering();
    if (!FForm.FAnotherRenderFollows) plat::classlib::LetGoKeptBlocks();
  }
  TDetailScope(const TDetailScope&) = delete;
  TDetailScope& operator=(const TDetailScope&) = delete;

  // True when the card now shows more detail than on screen: never more than its picture has, nor than the
  // renderer's textures take. While the picture is decoded on the decoder's thread, AWhileDecoding runs in steps,
  // given the size the layer's buffer takes at the detail, until it answers false.
  bool Apply(float ADetail, const std::function<bool(int32_t, int32_t)>& AWhileDecoding = {}) {
    auto* layer = FForm.Part<TdxCustomObjectLayer>("PreviewLayer");
    auto* preview = FForm.Part<TvxRectangle>("Preview");
    TvxVisualObject* root = layer && layer->GetRoot() ? layer->GetRoot()->GetVisual() : nullptr;
    const TPictureRequest card = FForm.FCardPicture;
    if (!layer || !preview || !root || card.FileName.empty() || preview->Fill().Style() != vgBrushBitmap ||
        !(preview->Width() >= 1) || !(card.Width >= 1 && card.Height >= 1) || !(ADetail > LeastDetail))
      return false;
    // The decoder reduces a photo by its longer side: that side's own pixels bound the detail.
    const TvxPoint ownPixels = FForm.OwnPixels(card);
    const float own = ownPixels.X >= ownPixels.Y ? ownPixels.X / card.Width : ownPixels.Y / card.Height;
    const int32_t resolution = layer->Resolution();
    const int32_t longest = std::max(layer->BufferWidth(), layer->BufferHeight());
    const double pixels = double(layer->BufferWidth()) * double(layer->BufferHeight());
    if (resolution < 1 || longest < 1 || !(pixels >= 1)) return false;
    // The layer's buffer is drawn in tiles, so the renderer's textures do not bound it: its own side and its memory
    // do.
    const float side = float(TdxCustomBufferLayer::MaxBufferSide) / float(longest);
    const float memory = float(std::sqrt(double(MostDetailPixels) / pixels));
    const float wanted = std::min({ADetail * DetailMargin, own, side, memory});
    if (!(wanted > LeastDetail)) return false;
    const int32_t more = SaturatingTrunc<int32_t>(float(resolution) * wanted);
    if (!(float(more) > float(resolution) * LeastDetail)) return false;
    const float detail = float(more) / float(resolution);
    const uint64_t changes = FForm.FCardChanges;
    std::function<bool()> whileDecoding;
    if (AWhileDecoding)
      whileDecoding = [&] {
        auto* layerNow = FForm.Part<TdxCustomObjectLayer>("PreviewLayer");
        if (!layerNow) return false;
        const auto [width, height] = layerNow->BufferSizeAt(more);
        return AWhileDecoding(width, height);
      };
    std::unique_ptr<TvxBitmap> picture = FForm.TakeDetail(FForm.DetailRequest(card, detail), whileDecoding);
    // The card changed while its picture was decoded (the render then starts again), or what shows it went.
    layer = FForm.Part<TdxCustomObjectLayer>("PreviewLayer");
    preview = FForm.Part<TvxRectangle>("Preview");
    root = layer && layer->GetRoot() ? layer->GetRoot()->GetVisual() : nullptr;
    if (!picture || changes != FForm.FCardChanges || !layer || !preview || !root) return false;
    FLayer.Reset(layer);
    FRoot.Reset(root);
    FPreview.Reset(preview);
    FResolution = resolution;
    FScale = {root->Scale().X(), root->Scale().Y()};
    FApplied = true;
    FForm.FDetailScale = detail;
    FForm.FLastDetail = detail;
    layer->SetResolution(more);
    layer->SetDetail(detail);
    root->Scale().SetPoint({FScale.X * detail, FScale.Y * detail});
    layer->FitRootToBuffer();
    // Stretched over the part of the card it fills: it has that part's size times the detail, a pixel of it on a
    // pixel of the layer.
    TvxBrushBitmap& fill = preview->Fill().Bitmap();
    fill.Bitmap().TakePixels(*picture);
    fill.SetWrapMode(vgWrapTileStretch);
    preview->Repaint();
    preview->UpdateEffects();
    return true;
  }

 private:
  void Restore() {
    if (!FApplied) return;
    FApplied = false;
    FForm.FDetailScale = 1;
    if (TdxCustomObjectLayer* layer = FLayer.Get()) {
      layer->SetResolution(FResolution);
      layer->SetDetail(1);
    }
    if (TvxVisualObject* root = FRoot.Get()) root->Scale().SetPoint(FScale);
    if (TdxCustomObjectLayer* layer = FLayer.Get()) {
      layer->FitRootToBuffer();
      // The buffer takes its own size now rather than at the window's next frame: the detail's pixels are not
      // held while the picture is written.
      if (layer->Buffer().Width() != layer->BufferWidth() || layer->Buffer().Height() != layer->BufferHeight())
        layer->PaintQueuedPart(0);
    }
    TvxRectangle* preview = FPreview.Get();
    if (!preview || !FForm.FBitmap) return;
    preview->Fill().Bitmap().SetBitmap(*FForm.FBitmap);
    preview->Fill().Bitmap().SetWrapMode(vgWrapTileOriginal);
    preview->Repaint();
    preview->UpdateEffects();
  }

  TfrmMain& FForm;
  TWeak<TdxCustomObjectLayer> FLayer;
  TWeak<TvxVisualObject> FRoot;
  TWeak<TvxRectangle> FPreview;
  int32_t FResolution = 0;
  TvxPoint FScale{};
  bool FApplied = false;
};

void TfrmMain::KeepAnswering() {
  const auto now = std::chrono::steady_clock::now();
  if (now - FLastAnswer < AnswerEvery) return;
  Application().ProcessMessages();
  FLastAnswer = std::chrono::steady_clock::now();
  if (FRenderStop && *FRenderStop && (*FRenderStop)()) throw TRenderStopped{};
}

void TfrmMain::PaintPreviewInSteps() {
  auto* layer = Part<TdxCustomObjectLayer>("PreviewLayer");
  auto* scene = Part<Tdx3DScene>("dx3DScene1");
  if (!layer || !scene || !scene->GetCanvas()) return;
  // A part-painted card is never shown.
  struct THold {
    TWeak<Tdx3DScene> Scene;
    ~THold() {
      if (Tdx3DScene* scene = Scene.Get()) scene->EndHold();
    }
  } hold{TWeak<Tdx3DScene>(scene)};
  scene->BeginHold();
  const TWeak<TdxCustomObjectLayer> alive(layer);
  while (alive && layer->PaintQueuedPart(ScreenPaintStepPixels)) KeepAnswering();
}

void TfrmMain::RenderComposition(int32_t AWidth, int32_t AHeight, TvxBitmap& ABitmap, bool ATransparent) {
  auto& layer = Need<TdxCustomObjectLayer>("PreviewLayer");
  auto& preview = Need<TvxVisualObject>("Preview");
  auto& colorButton = Need<TComponent>("backColorButton");
  auto& transparent = Need<TComponent>("backTransparent");
  // The shadow lies on the floor beside the layer: the dummy carrying both frames it too.
  TdxVisualObject& rendered =
      CheckedOf(Need<TComponent>("checkShadow")) ? Need<TdxVisualObject>("PreviewDummy") : layer;

  // However the render ends: the drop hint shows again while the list is empty, the comment frame as it was, the
  // background controls as the user left them (the colour first: it selects the solid background, which the
  // radio button then turns back if it was off), and the window draws the scene again.
  struct TRestore {
    TfrmMain& Form;
    TWeak<Tdx3DScene> Scene;
    TWeak<TvxVisualObject> Hint;
    TWeak<TvxNewSelection> Selection;
    bool SelectionShown;
    TComponent& ColorButton;
    TComponent& Transparent;
    std::string Color;
    bool WasTransparent;
    bool Colours = false;
    ~TRestore() {
      // A destructor must not throw: a failure here stays behind the render's own error, if any.
      try {
        if (Colours) {
          SetColorOf(ColorButton, Color);
          SetPropValue(Transparent, "IsChecked", WasTransparent);
        }
        if (TvxVisualObject* hint = Hint.Get()) {
          auto* list = Form.Part<TvxImageListBox>("ImageList");
          hint->SetVisible(!list || list->Count() == 0);
        }
        if (TvxNewSelection* selection = Selection.Get()) selection->SetVisible(SelectionShown);
        if (auto* preview = Form.Part<TvxVisualObject>("Preview")) preview->Repaint();
        if (auto* bar = Form.Part<TvxVisualObject>("hintbar")) bar->Repaint();
      } catch (...) {
      }
      if (Tdx3DScene* scene = Scene.Get()) scene->EndHold();
    }
  } restore{*this,
            TWeak<Tdx3DScene>(Part<Tdx3DScene>("dx3DScene1")),
            TWeak<TvxVisualObject>(Part<TvxVisualObject>("clickRect")),
            TWeak<TvxNewSelection>(FSelection.Get()),
            FSelection && FSelection->Visible(),
            colorButton,
            transparent,
            ColorOf(colorButton),
            CheckedOf(transparent)};
  // The window shows its last frame meanwhile: the detail the card is painted at is the render's alone.
  if (Tdx3DScene* scene = restore.Scene.Get()) scene->BeginHold();
  if (TvxVisualObject* hint = restore.Hint.Get()) hint->SetVisible(false);
  if (TvxNewSelection* selection = restore.Selection.Get()) selection->SetVisible(false);

  std::string color = restore.Color;
  if (ATransparent) {
    restore.Colours = true;
    color = "#FF000000";
    SetColorOf(colorButton, color);
  }
  SetPropValue(layer, "Fill.Color", color);
  preview.UpdateEffects();
  preview.Repaint();
  layer.Repaint();
  if (!FRenderTarget) FRenderTarget = std::make_unique<TdxBitmap>(1, 1);
  if (!FRenderScratch) FRenderScratch = std::make_unique<TvxBitmap>(1, 1);
  const std::function<void()> answer = [this] { KeepAnswering(); };
  const auto paintLayer = [&](TPaintSteps ASteps) {
    while (ASteps.Run([&](int64_t APixels) { return layer.PaintQueuedPart(APixels); })) KeepAnswering();
    // Its texture too, a tile at a time: made whole by the first band's render, it would hold the window as long.
    if (TdxCanvas* target = FRenderTarget->GetCanvas())
      while (target->PrepareTexture(&layer.Buffer(), PaintStepPixels)) KeepAnswering();
  };
  // The first render after the target went makes its GL context, a step of its own; the probe that plans the fit
  // then finds the layer painted and its texture made.
  FRenderTarget->GetCanvas();
  KeepAnswering();
  paintLayer(TPaintSteps(ScreenPaintStepPixels, ScreenPaintStepPixels));
  TdxFitPlan plan;
  if (!rendered.PlanFit(AWidth, AHeight, plan, FRenderTarget.get(), answer)) {
    // Nothing shows: an opaque target stays as it was, a transparent one is clear.
    if (ATransparent) {
      ABitmap.SetSize(AWidth, AHeight);
      ABitmap.Clear(0);
    }
    return;
  }
  KeepAnswering();
  TDetailScope detail(*this);
  // The render's framebuffer, then the layer's textures a step at a time, are made while the photo is decoded: the
  // driver clears each as it makes it, which would otherwise hold up the steps after. Tiles the decode leaves no
  // time for are made as before.
  bool framed = false;
  const auto whileDecoding = [&](int32_t ALayerWidth, int32_t ALayerHeight) {
    if (!std::exchange(framed, true)) {
      rendered.PrepareRenderFitted(plan, *FRenderTarget);
      return true;
    }
    TdxCanvas* target = FRenderTarget->GetCanvas();
    return target && target->MakeTexturesAhead(ALayerWidth, ALayerHeight, PaintStepPixels);
  };
  const bool detailed = detail.Apply(plan.Scale * CardMagnification(layer, preview), whileDecoding);
  paintLayer(TPaintSteps(PaintStepPixels, MostStepPixels));
  // The render reads the layer at its detail from its textures alone, and the floor's shadow, made from its pixels,
  // is kept once made: those pixels and its effects' pictures are not held beside the textures and the render's
  // read-back. (At the screen's detail the window's frames read them again.)
  if (detailed && layer.QueuedRects().empty()) {
    ShadowTexture();
    // A batch's next picture takes the layer's block again at once: its pages stay rather than fault in afresh.
    if (!FAnotherRenderFollows) layer.Buffer().LetPixelsGo();
    if (TvxObject* root = layer.GetRoot())
      if (TvxVisualObject* card = root->GetVisual()) card->ForgetEffectPictures();
  }
  const TvxRect source = rendered.RenderFitted(plan, AWidth, AHeight, *FRenderTarget, *FRenderScratch, answer);
  // The card back at its own detail and the detail's memory given back, each a step of its own.
  detail.End();
  KeepAnswering();
  if (!ATransparent) {
    TdxVisualObject::FitRendered(*FRenderScratch, source, {{&ABitmap, StringToColor3D(color)}}, AWidth, AHeight,
                                 answer);
    return;
  }
  // The render is the same on any background (it is made on none and fitted over one): it is fitted over black and
  // over white together a band at a time, each band matted into the black picture (whose pixels the picture then
  // takes) and its pages on white let go of: no second picture that large is held. The window's background goes
  // white for the matting as it went black for the render, so that what watches it sees the render's steps.
  color = "#FFFFFFFF";
  SetColorOf(colorButton, color);
  SetPropValue(layer, "Fill.Color", color);
  TvxBitmap black(1, 1), white(1, 1);
  // Made with white's pixels, which the fit sizes.
  std::optional<plat::classlib::TPagesBehind> whiteBehind;
  TdxVisualObject::FitRendered(
      *FRenderScratch, source, {{&black, StringToColor3D("#FF000000")}, {&white, StringToColor3D(color)}}, AWidth,
      AHeight, answer, [&](int32_t ATop, int32_t ABottom) {
        for (int32_t y = ATop; y < ABottom; ++y) {
          uint32_t* onBlack = black.GetScanline(y);
          const uint32_t* onWhite = white.GetScanline(y);
          for (int32_t x = 0; x < AWidth; ++x) onBlack[x] = MattePixel(onBlack[x], onWhite[x]);
        }
        const size_t rowBytes = size_t(AWidth) * sizeof(uint32_t);
        if (!whiteBehind) whiteBehind.emplace(white.GetScanline(0), size_t(AHeight) * rowBytes);
        whiteBehind->Passed(size_t(ABottom) * rowBytes);
      });
  ABitmap.TakePixels(black);
}

bool TfrmMain::RenderPicture(int32_t AWidth, int32_t AHeight, TvxBitmap& ABitmap, bool ATransparent,
                             const std::function<bool()>& AStop) {
  // A render asked for from the event loop a render runs is the caller's to make later.
  if (FRenderDepth > 0) return false;
  ++FRenderDepth;
  struct TDepth {
    TfrmMain& Form;
    ~TDepth() {
      --Form.FRenderDepth;
      Form.FRenderStop = nullptr;
    }
  } depth{*this};
  FRenderStop = &AStop;
  FLastAnswer = std::chrono::steady_clock::now();
  // Rendered aside and then taken: a render stopped midway leaves ABitmap as it was. A size no render leaves tells
  // a render that found nothing visible, which leaves it as it was too.
  TvxBitmap rendered(AWidth == 1 && AHeight == 1 ? 2 : 1, 1);
  try {
    for (int attempt = 1;; ++attempt) {
      const uint64_t changes = FCardChanges;
      RenderComposition(AWidth, AHeight, rendered, ATransparent);
      if (changes == FCardChanges || attempt >= RenderAttempts) break;
    }
  } catch (const TRenderStopped&) {
    return false;
  } catch (const std::bad_alloc&) {
    throw Exception(FormatMessage("A picture of %s x %s pixels cannot be rendered: there is not enough memory for it",
                                  {std::to_string(AWidth), std::to_string(AHeight)}));
  }
  // What the render freed serves nothing the picture's writing takes, only a render that follows (a batch's next
  // picture, whose pages would otherwise be faulted in and cleared afresh).
  if (!FAnotherRenderFollows) plat::classlib::LetGoKeptBlocks();
  if (rendered.Width() == AWidth && rendered.Height() == AHeight) ABitmap.TakePixels(rendered);
  return true;
}

bool TfrmMain::RenderPictureAnew(int32_t AWidth, int32_t AHeight, TvxBitmap& ABitmap, bool ATransparent,
                                 const std::function<bool()>& AStop, bool AAnotherFollows) {
  // The bare background would pass for a render that found nothing visible.
  if (RenderingPicture()) return false;
  struct TFollows {
    bool& Flag;
    ~TFollows() { Flag = false; }
  } follows{FAnotherRenderFollows};
  FAnotherRenderFollows = AAnotherFollows;
  // A size no render leaves, so a render that found nothing visible shows.
  ABitmap.SetSize(AWidth == 1 && AHeight == 1 ? 2 : 1, 1);
  if (!RenderPicture(AWidth, AHeight, ABitmap, ATransparent, AStop)) return false;
  if (ABitmap.Width() == AWidth && ABitmap.Height() == AHeight) return true;
  ABitmap.SetSize(AWidth, AHeight);
  ABitmap.Clear(ATransparent ? 0 : ColorToPixelOrder(StringToColor3D(ColorOf(Need<TComponent>("backColorButton")))));
  return true;
}

void TfrmMain::ReleaseRenderTarget() {
  FRenderTarget.reset();
  FRenderScratch.reset();
  // The driver frees the target's textures into the C library's heaps, where they would stay and be counted as held
  // by whatever comes next.
  plat::classlib::LetGoKeptBlocks();
}
