#include "CropForm.h"

#include <algorithm>

#include "controls/HudWindow.h"
#include "controls/ImageListBox.h"
#include "foundation/Geometry.h"
#include "ui/Window.h"
#include "visual/Image.h"
#include "visual/Selection.h"

const TClassInfo& TfrmCrop::StaticClassInfo() { return ClassInfoOf<TfrmCrop>("TfrmCrop"); }

void TfrmCrop::DescribeClass(TClassBuilder<TfrmCrop>& c) {
  c.Method("FormResize", &TfrmCrop::FormResize);
  c.Method("cropRectChange", &TfrmCrop::cropRectChange);
}

TfrmCrop::TfrmCrop(TComponent* AOwner) : TForm(AOwner, true) {}

TfrmCrop::~TfrmCrop() = default;

void TfrmCrop::SetPictureList(TvxImageListBox* Value) { FPictures = Value; }

TvxListBoxItem* TfrmCrop::SelectedItem() const {
  TvxImageListBox* list = FPictures.Get();
  return list && !list->GetSelectedFileName().empty() ? list->Selected() : nullptr;
}

void TfrmCrop::Notification(TComponent* AComponent, TOperation Operation) {
  inherited::Notification(AComponent, Operation);
  if (Operation != opRemove || AComponent != FItem) return;
  FItem = nullptr;
  // The list was cleared: there is nothing to crop until a picture is chosen and Crop is pressed again.
  if (!ComponentState().Contains(csDestroying)) Hide();
}

void TfrmCrop::LayoutCrop() {
  TvxListBoxItem* item = SelectedItem();
  auto* window = Component<TvxHudWindow>("cropWindow");
  auto* image = Component<TvxImage>("imageOriginal");
  auto* frame = Component<TvxSelection>("cropRect");
  if (!item || !window || !image || !frame) return;
  const TvxPoint size = CreateDefaultFilter()->GetImageSize(item->TagString());
  // A picture that cannot be read has no pixels to crop: its item keeps its rectangle as it is.
  if (!(size.X > 0 && size.Y > 0)) return;
  if (FItem != item) {
    if (FItem) FItem->RemoveFreeNotification(this);
    FItem = item;
    FItem->FreeNotification(this);
  }
  TvxRect picture{0, 0, size.X, size.Y};
  const TvxRect area = window->Margins().MarginRect(window->GetLocalRect());
  const float ratio = DisplayRatio(FitRect(picture, area));
  image->SetBounds(picture.Left, picture.Top, RectWidth(picture), RectHeight(picture));
  if (item->BindingName().empty()) item->SetBindingName(RectToString({0, 0, size.X, size.Y}));
  const TvxRect crop = StringToRect(item->BindingName());
  frame->SetBounds(crop.Left / ratio, crop.Top / ratio, RectWidth(crop) / ratio, RectHeight(crop) / ratio);
}

void TfrmCrop::LoadThumbnail() {
  auto* image = Component<TvxImage>("imageOriginal");
  TvxListBoxItem* item = SelectedItem();
  if (!image || !item) return;
  image->Bitmap().LoadThumbnailFromFile(item->TagString(), image->Width(), image->Height(), false);
}

void TfrmCrop::ShowCrop() {
  if (!SelectedItem()) return;
  LayoutCrop();
  LoadThumbnail();
  Show();
}

void TfrmCrop::PictureSelected() {
  if (!Visible()) return;
  if (!SelectedItem()) {
    Hide();
    return;
  }
  // The crop the frame stores itself re-selects nothing: only another picture lays the window out again.
  if (SelectedItem() == FItem) return;
  LayoutCrop();
  LoadThumbnail();
}

void TfrmCrop::FormResize(TPersistent*) { LayoutCrop(); }

void TfrmCrop::cropRectChange(TPersistent*) {
  TvxListBoxItem* item = SelectedItem();
  auto* image = Component<TvxImage>("imageOriginal");
  auto* frame = Component<TvxSelection>("cropRect");
  if (!item || !image || !frame) return;
  // The frame was drawn over another picture's thumbnail: it says nothing about this one.
  if (item != FItem) {
    PictureSelected();
    return;
  }
  const TvxPoint size = CreateDefaultFilter()->GetImageSize(item->TagString());
  if (!(size.X > 0 && size.Y > 0)) return;
  TvxRect picture{0, 0, size.X, size.Y};
  const float ratio = DisplayRatio(FitRect(picture, image->GetLocalRect()));
  const float x = frame->Position().X(), y = frame->Position().Y();
  // Kept inside the picture, so that the card never asks for pixels the picture does not have.
  const TvxRect crop{std::clamp(x * ratio, 0.0f, size.X), std::clamp(y * ratio, 0.0f, size.Y),
                     std::clamp((x + frame->Width()) * ratio, 0.0f, size.X),
                     std::clamp((y + frame->Height()) * ratio, 0.0f, size.Y)};
  item->SetBindingName(RectToString(crop));
  // The list's own change handler shows the selected picture with its new crop on the card.
  TvxImageListBox* list = FPictures.Get();
  list->OnChange(list);
}
