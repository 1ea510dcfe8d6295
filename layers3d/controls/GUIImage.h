#pragma once
// A bitmap on a screen quad: at its own pixel size in the top-left corner, fitted, stretched over the object or
// tiled from its top-left corner, drawn as the texture alone, faded by the opacity.
#include <memory>

#include "bitmaps/Bitmap.h"
#include "controls/GUIPlane.h"
#include "visual/Image.h"

class TdxGUIImage : public TdxCustomLayer {
  DECLARE_CLASS(TdxGUIImage, TdxCustomLayer)
  static void DescribeClass(TClassBuilder<TdxGUIImage>& c);

 public:
  explicit TdxGUIImage(TComponent* AOwner);

  // Setting copies the picture.
  TdxBitmap& Bitmap() const { return *FBitmap; }
  void SetBitmap(const TdxBitmap& Value) { FBitmap->Assign(&Value); }
  TvxImageWrap WrapMode() const { return FWrapMode; }
  void SetWrapMode(TvxImageWrap Value);
  const TdxMeshData& Mesh() const { return *FMesh; }

  void Render() override;

 private:
  void BitmapChanged(TPersistent* /*Sender*/) { Repaint(); }
  // One quad of the bitmap, Size pixels around Centre.
  void DrawQuad(TdxCanvas& ACanvas, float CentreX, float CentreY, float SizeX, float SizeY, float Opacity);

  std::unique_ptr<TdxBitmap> FBitmap;
  std::unique_ptr<TdxMeshData> FMesh;
  TvxImageWrap FWrapMode = vgImageStretch;
};

// Another name for the image, kept for layouts that use it.
class TdxScreenImage : public TdxGUIImage {
  DECLARE_CLASS(TdxScreenImage, TdxGUIImage)

 public:
  explicit TdxScreenImage(TComponent* AOwner) : TdxGUIImage(AOwner) {}
};
