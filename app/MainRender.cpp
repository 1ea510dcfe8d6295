// Rendering the decorated card off screen at a requested pixel size, for the export dialog's preview and its
// batch: opaque on the background colour, or with alpha matted from one render on black and one on white.
#include <algorithm>
#include <vector>

#include "ExportForm.h"
#include "bitmaps/Bitmap.h"
#include "MainForm.h"
#include "PreviewObjects.h"
#include "classlib/Properties.h"
#include "classlib/Stream.h"
#include "controls/ImageListBox.h"
#include "controls/ImageViewer.h"
#include "foundation/Color.h"
#include "lumi_resources.h"
#include "objects/VisualObject.h"
#include "values/Text3D.h"
#include "visual/Rectangle.h"

namespace {

std::string ColorOf(TComponent& Control) { return GetPropValue(Control, "Color").AsString(); }
void SetColorOf(TComponent& Control, const std::string& Value) { SetPropValue(Control, "Color", Value); }
bool CheckedOf(TComponent& Control) { return GetPropValue(Control, "IsChecked").AsBoolean(); }

}  // namespace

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

void TfrmMain::RenderOpaque(int32_t AWidth, int32_t AHeight, TvxBitmap& ABitmap) {
  auto& layer = Need<TdxVisualObject>("PreviewLayer");
  auto& preview = Need<TvxVisualObject>("Preview");
  const std::string color = ColorOf(Need<TComponent>("backColorButton"));
  // The shadow lies on the floor beside the layer: the dummy carrying both frames it too.
  TdxVisualObject& rendered =
      CheckedOf(Need<TComponent>("checkShadow")) ? Need<TdxVisualObject>("PreviewDummy") : layer;

  // The drop hint and the comment frame are never part of the picture; however the render ends, the hint shows
  // again while the list is empty and the frame as it was.
  struct TRestore {
    TfrmMain& Form;
    TWeak<TvxVisualObject> Hint;
    TWeak<TvxNewSelection> Selection;
    bool SelectionShown;
    ~TRestore() {
      if (TvxVisualObject* hint = Hint.Get()) {
        auto* list = Form.Part<TvxImageListBox>("ImageList");
        hint->SetVisible(!list || list->Count() == 0);
      }
      if (TvxNewSelection* selection = Selection.Get()) selection->SetVisible(SelectionShown);
      if (auto* preview = Form.Part<TvxVisualObject>("Preview")) preview->Repaint();
      if (auto* bar = Form.Part<TvxVisualObject>("hintbar")) bar->Repaint();
    }
  } restore{*this, TWeak<TvxVisualObject>(Part<TvxVisualObject>("clickRect")), TWeak<TvxNewSelection>(FSelection.Get()),
            FSelection && FSelection->Visible()};
  if (TvxVisualObject* hint = restore.Hint.Get()) hint->SetVisible(false);
  if (TvxNewSelection* selection = restore.Selection.Get()) selection->SetVisible(false);

  SetPropValue(layer, "Fill.Color", color);
  preview.UpdateEffects();
  preview.Repaint();
  layer.Repaint();
  if (!FRenderTarget) FRenderTarget = std::make_unique<TdxBitmap>(1, 1);
  rendered.PaintToBitmap(ABitmap, AWidth, AHeight, StringToColor3D(color), true, FRenderTarget.get());
}

void TfrmMain::RenderPicture(int32_t AWidth, int32_t AHeight, TvxBitmap& ABitmap, bool ATransparent) {
  if (!ATransparent) {
    RenderOpaque(AWidth, AHeight, ABitmap);
    return;
  }
  auto& colorButton = Need<TComponent>("backColorButton");
  auto& transparent = Need<TComponent>("backTransparent");
  const std::string userColor = ColorOf(colorButton);
  const bool wasTransparent = CheckedOf(transparent);
  // The colour first: it selects the solid background, which the radio button then turns back if it was off;
  // however the render ends.
  struct TRestore {
    TComponent& ColorButton;
    TComponent& Transparent;
    const std::string& Color;
    bool WasTransparent;
    ~TRestore() {
      // A destructor must not throw: a failure here stays behind the render's own error, if any.
      try {
        SetColorOf(ColorButton, Color);
        SetPropValue(Transparent, "IsChecked", WasTransparent);
      } catch (...) {
      }
    }
  } restore{colorButton, transparent, userColor, wasTransparent};

  // Both start at a size a render never leaves them at, so a render that found nothing visible shows.
  const bool tiny = AWidth == 1 && AHeight == 1;
  TvxBitmap black(tiny ? 2 : 1, 1), white(tiny ? 2 : 1, 1);
  SetColorOf(colorButton, "#FF000000");
  RenderOpaque(AWidth, AHeight, black);
  SetColorOf(colorButton, "#FFFFFFFF");
  RenderOpaque(AWidth, AHeight, white);

  ABitmap.SetSize(AWidth, AHeight);
  const auto rendered = [&](const TvxBitmap& B) { return B.Width() == AWidth && B.Height() == AHeight; };
  if (!rendered(black) || !rendered(white)) {
    ABitmap.Clear(0);
    return;
  }
  for (int32_t y = 0; y < ABitmap.Height(); ++y) {
    const uint32_t* onBlack = black.GetScanline(y);
    const uint32_t* onWhite = white.GetScanline(y);
    uint32_t* out = ABitmap.GetScanline(y);
    for (int32_t x = 0; x < ABitmap.Width(); ++x) out[x] = MattePixel(onBlack[x], onWhite[x]);
  }
}

void TfrmMain::RenderPictureAnew(int32_t AWidth, int32_t AHeight, TvxBitmap& ABitmap, bool ATransparent) {
  // A size no render leaves, so a render that found nothing visible shows.
  ABitmap.SetSize(AWidth == 1 && AHeight == 1 ? 2 : 1, 1);
  RenderPicture(AWidth, AHeight, ABitmap, ATransparent);
  if (ABitmap.Width() == AWidth && ABitmap.Height() == AHeight) return;
  ABitmap.SetSize(AWidth, AHeight);
  ABitmap.Clear(ATransparent ? 0 : ColorToPixelOrder(StringToColor3D(ColorOf(Need<TComponent>("backColorButton")))));
}

void TfrmMain::Button2Click(TPersistent*) {
  const auto layout = resources::FindResource("frmexport");
  if (!layout) throw EComponentError("The export dialog's layout is missing from the program");
  auto* dialog = new TfrmExport(this);
  const TWeak<TfrmExport> alive(dialog);
  struct TFreeDialog {
    const TWeak<TfrmExport>& Dialog;
    ~TFreeDialog() {
      if (TfrmExport* d = Dialog.Get()) d->Free();
    }
  } freeDialog{alive};
  TMemoryStream stream(std::vector<uint8_t>(layout->begin(), layout->end()));
  dialog->ReadLayout(stream);
  // A change of the box schedules a render of its own, after the one made here.
  if (auto* transparent = dialog->Component<TComponent>("checkTransparent"))
    SetPropValue(*transparent, "IsChecked", CheckedOf(Need<TComponent>("backTransparent")));
  dialog->UpdatePreview();
  dialog->Viewer().SetBitmapScale(1);
  dialog->ShowModal();
}
