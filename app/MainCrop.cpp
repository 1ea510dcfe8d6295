// The main window's side of the crop window: "Crop" toggles it, and it follows the picture list's selection.
#include "CropForm.h"
#include "MainForm.h"
#include "controls/ImageListBox.h"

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
  TfrmCrop* crop = FCropForm.Get();
  auto* list = Part<TvxImageListBox>("ImageList");
  if (!crop || !list || list->GetSelectedFileName().empty()) return;
  if (crop->Visible())
    crop->Hide();
  else
    crop->ShowCrop();
}
