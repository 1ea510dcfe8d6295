#pragma once
// The crop window: a small borderless window with a thumbnail of the main window's selected picture and a frame
// over it. Whenever a move or resize of the frame ends, the frame in picture pixels becomes that picture's crop
// rectangle (its list item's binding name) and the card shows the cropped picture at once.
#include "classlib/classlib.h"
#include "scene/Form.h"

class TvxImageListBox;
class TvxListBoxItem;

class TfrmCrop : public TForm {
  DECLARE_CLASS(TfrmCrop, TForm)
  static void DescribeClass(TClassBuilder<TfrmCrop>& c);

 public:
  explicit TfrmCrop(TComponent* AOwner);

  // The picture list whose selected item is cropped; nothing is laid out or stored without one.
  void SetPictureList(TvxImageListBox* Value);
  TvxImageListBox* PictureList() const { return FPictures.Get(); }

  // Lays the window out for the selected picture, loads its thumbnail and shows the window.
  void ShowCrop();
  // Follows a change of the list's selection while the window is shown: laid out again for the new picture, or
  // hidden when none is selected.
  void PictureSelected();

  void FormResize(TPersistent* Sender);
  void cropRectChange(TPersistent* Sender);
  // Fits the thumbnail into the window and places the frame from the selected picture's crop rectangle (the
  // whole picture when it has none yet); nothing without a readable selected picture.
  void LayoutCrop();

  void Notification(TComponent* AComponent, TOperation Operation) override;

 protected:
  ~TfrmCrop() override;

 private:
  // The thumbnail's scale: picture pixels per pixel shown, never below 1 (a small picture shows at its own size).
  static float DisplayRatio(float ARatio) { return ARatio > 1 ? ARatio : 1; }
  TvxListBoxItem* SelectedItem() const;
  void LoadThumbnail();

  TWeak<TvxImageListBox> FPictures;
  // The item the window is laid out for; freed with the list's items when it is cleared.
  TvxListBoxItem* FItem = nullptr;
};
