#pragma once
// A visual object that shows a bitmap, its own or a named bitmap resource's: at pixel size, fitted, stretched,
// tiled, or nine-sliced when margins are given. Its bound value is its picture.
#include <memory>

#include "foundation/Bitmap.h"
#include "foundation/Bounds.h"
#include "visual/VisualObject.h"

enum TvxImageWrap { vgImageOriginal, vgImageFit, vgImageStretch, vgImageTile };
template <>
const TEnumNames& EnumNames<TvxImageWrap>();

// Tiles drawn at most along one side: a tiny bitmap in a huge image would otherwise take millions of draws.
inline constexpr int32_t MaxImageTiles = 256;

class TvxImage : public TvxVisualObject {
  DECLARE_CLASS(TvxImage, TvxVisualObject)
  static void DescribeClass(TClassBuilder<TvxImage>& c);

 public:
  explicit TvxImage(TComponent* AOwner);

  // Setting copies the picture.
  TvxBitmap& Bitmap() const { return *FBitmap; }
  void SetBitmap(const TvxBitmap& Value);
  // Nine-slice margins in bitmap pixels; all zero places the bitmap by WrapMode. A change shows at the next paint.
  TvxBounds& BitmapMargins() const { return *FBitmapMargins; }
  void SetBitmapMargins(const TvxBounds& Value) { FBitmapMargins->Assign(&Value); }
  TvxImageWrap WrapMode() const { return FWrapMode; }
  void SetWrapMode(TvxImageWrap Value);
  // Nearest-pixel scaling for Fit and Stretch; takes effect at the next paint.
  bool DisableInterpolation() const { return FDisableInterpolation; }
  void SetDisableInterpolation(bool Value) { FDisableInterpolation = Value; }
  // Kept with the layout; nothing fires it.
  TNotifyEvent OnBitmapLoaded;

  // The bitmap's change event.
  virtual void BitmapChanged(TPersistent* Sender);
  // The reference text of this image, which another image's SetData copies the picture from.
  TVariant GetData() override;
  // A reference text copies the picture of the image (or bitmap resource) it names; other text is a file to load.
  void SetData(const TVariant& Value) override;
  void Paint() override;

 protected:
  ~TvxImage() override;

 private:
  std::unique_ptr<TvxBitmap> FBitmap;
  std::unique_ptr<TvxBounds> FBitmapMargins;
  TvxImageWrap FWrapMode = vgImageFit;
  bool FDisableInterpolation = false;
};
