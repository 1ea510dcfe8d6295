#pragma once
// Picture controls: a framed picture in its style's "image" part, whose bound value is the picture, and the same
// control beside a caption. Every real change of the picture, made here or straight on the bitmap (a file loaded
// into it), tells OnChange.
#include <memory>

#include "controls/Control.h"
#include "foundation/Bitmap.h"

class TvxImage;
class TvxLabel;

class TvxImageControl : public TvxControl, public IvxBitmapObject {
  DECLARE_CLASS(TvxImageControl, TvxControl)
  static void DescribeClass(TClassBuilder<TvxImageControl>& c);

 public:
  explicit TvxImageControl(TComponent* AOwner);

  TvxBitmap& Bitmap() const { return *FBitmap; }
  // The same picture again (size and pixels) changes nothing.
  void SetBitmap(const TvxBitmap& Value);
  TNotifyEvent OnChange;

  // The style's picture part draws this bitmap itself, never a copy of it.
  TvxBitmap* GetBitmap() override { return FBitmap.get(); }
  // The reference text of this control; another picture holder's SetData copies the picture from it.
  TVariant GetData() override;
  // A reference text copies the picture of the object it names; other text names a file to load.
  void SetData(const TVariant& Value) override;

 protected:
  ~TvxImageControl() override;
  void ApplyStyle() override;
  void FreeStyle() override;

 private:
  void BitmapChanged(TPersistent* Sender);

  std::unique_ptr<TvxBitmap> FBitmap;
  TWeak<TvxImage> FImagePart;
};

// A caption on the left and a picture control filling the rest; its value and OnChange are the picture's.
class TvxCompoundImage : public TvxControl {
  DECLARE_CLASS(TvxCompoundImage, TvxControl)
  static void DescribeClass(TClassBuilder<TvxCompoundImage>& c);

 public:
  explicit TvxCompoundImage(TComponent* AOwner);

  TvxLabel* Label() const { return FLabel.Get(); }
  TvxImageControl* Image() const { return FImage.Get(); }
  const std::u16string& Text() const;
  void SetText(const std::u16string& Value);
  TNotifyEvent OnChange;

  TVariant GetData() override;
  void SetData(const TVariant& Value) override;

 protected:
  ~TvxCompoundImage() override = default;

 private:
  void ImageChanged(TPersistent* Sender);

  TWeak<TvxLabel> FLabel;
  TWeak<TvxImageControl> FImage;
};
