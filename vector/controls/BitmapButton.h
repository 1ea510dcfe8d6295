#pragma once
// Push buttons with a picture: the bitmap button shows Bitmap above its text or beside it (BitmapLayout), in its
// style's "image" part, the text in the "text" part; without a text the picture has the whole button, without a
// picture the text has it. The state button shows a picture of its own while the pointer hovers over it and while
// it is held down, its Bitmap otherwise; a state without a picture shows the one of the state below it.
#include <memory>

#include "controls/Buttons.h"
#include "foundation/Bitmap.h"

class TvxImage;

// Where the picture goes with respect to the text.
enum TvxButtonLayout { vgGlyphLeft, vgGlyphRight, vgGlyphTop, vgGlyphBottom };
template <>
const TEnumNames& EnumNames<TvxButtonLayout>();

class TvxBitmapButton : public TvxButton {
  DECLARE_CLASS(TvxBitmapButton, TvxButton)
  static void DescribeClass(TClassBuilder<TvxBitmapButton>& c);

 public:
  explicit TvxBitmapButton(TComponent* AOwner);

  // Setting copies the picture.
  TvxBitmap& Bitmap() const { return *FBitmap; }
  void SetBitmap(const TvxBitmap& Value) { FBitmap->Assign(&Value); }
  TvxButtonLayout BitmapLayout() const { return FBitmapLayout; }
  void SetBitmapLayout(TvxButtonLayout Value);

  // The style's picture part; nil without one.
  TvxImage* ImagePart() const;

 protected:
  ~TvxBitmapButton() override;
  void ApplyStyle() override;
  void TextChanged() override { PlaceParts(); }
  // The picture the button shows now.
  virtual const TvxBitmap& ShownBitmap() const { return *FBitmap; }
  // Shows ShownBitmap and places the picture and the text by BitmapLayout.
  void PlaceParts();

 private:
  void BitmapChanged(TPersistent* Sender);

  std::unique_ptr<TvxBitmap> FBitmap;
  TvxButtonLayout FBitmapLayout = vgGlyphTop;
};

class TvxBitmapStateButton : public TvxBitmapButton {
  DECLARE_CLASS(TvxBitmapStateButton, TvxBitmapButton)
  static void DescribeClass(TClassBuilder<TvxBitmapStateButton>& c);

 public:
  explicit TvxBitmapStateButton(TComponent* AOwner);

  // Under the pointer; pressed (falls back to the hover picture, then to Bitmap).
  TvxBitmap& BitmapHot() const { return *FBitmapHot; }
  void SetBitmapHot(const TvxBitmap& Value) { FBitmapHot->Assign(&Value); }
  TvxBitmap& BitmapDown() const { return *FBitmapDown; }
  void SetBitmapDown(const TvxBitmap& Value) { FBitmapDown->Assign(&Value); }

  void MouseEnter() override;
  void MouseLeave() override;
  void MouseDown(TMouseButton Button, TShiftState Shift, float X, float Y) override;
  void MouseUp(TMouseButton Button, TShiftState Shift, float X, float Y) override;

 protected:
  ~TvxBitmapStateButton() override;
  const TvxBitmap& ShownBitmap() const override;

 private:
  void StateBitmapChanged(TPersistent*) { PlaceParts(); }

  std::unique_ptr<TvxBitmap> FBitmapHot;
  std::unique_ptr<TvxBitmap> FBitmapDown;
};
