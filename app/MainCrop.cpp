// The main window's side of the crop window: "Crop" toggles it, and it follows the picture list's selection.
#include "CropForm.h"
#include "MainForm.h"
#include "classlib/Stream.h"
#include "controls/ImageListBox.h"
#include "lumi_resources.h"
#include "scene/Application.h"

void TfrmMain::SetCropForm(TfrmCrop* Value) {
  FCropForm = Value;
  auto* list = Part<TvxImageListBox>("ImageList");
  if (!Value || !list) return;
  Value->SetPictureList(list);
  // The list's change handler shows the picture on the card; the crop window, while open, then follows it, so that
  // its frame is never drawn over one picture while it crops another.
  const TNotifyEvent shown = list->OnChange;
  const TWeak<TfrmCrop> crop(Value);
  list->OnChange = [shown, crop](TPersistent* Sender) {
    shown(Sender);
    if (TfrmCrop* c = crop.Get()) c->PictureSelected();
  };
}

void TfrmMain::btnCropClick(TPersistent*) {
  auto* list = Part<TvxImageListBox>("ImageList");
  if (!list || list->GetSelectedFileName().empty()) return;
  // Made when first asked for, not before the main window shows; it then lives as long as the program.
  if (!FCropForm) {
    const auto layout = resources::FindResource("frmcrop");
    if (!layout) throw EComponentError("The crop window's layout is missing from the program");
    TMemoryStream stream(std::vector<uint8_t>(layout->begin(), layout->end()));
    auto* made = new TfrmCrop(&Application());
    const TWeak<TfrmCrop> alive(made);
    made->ReadLayout(stream);
    SetCropForm(alive.Get());
  }
  TfrmCrop* crop = FCropForm.Get();
  if (!crop) return;
  if (crop->Visible())
    crop->Hide();
  else
    crop->ShowCrop();
}
