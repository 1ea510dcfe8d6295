#pragma once
// A bitmap on a screen quad: at its own pixel size in the top-left corner, fitted, stretched over the object or
// tiled from its top-left corner, drawn as the texture alone, faded by the opacity.
#include <memory>
#include <vector>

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

  // The tiles as meshes of whole-pixel quads, drawn a mesh at a time rather than a quad at a time; remade when the
  // object's or the bitmap's size changes.
  void MakeTiles(float AWidth, float AHeight, int32_t ABitmapWidth, int32_t ABitmapHeight);

  std::unique_ptr<TdxBitmap> FBitmap;
  std::unique_ptr<TdxMeshData> FMesh;
  TvxImageWrap FWrapMode = vgImageStretch;
  std::vector<std::unique_ptr<TdxMeshData>> FTiles;
  float FTilesWidth = -1, FTilesHeight = -1;
  int32_t FTilesBitmapWidth = 0, FTilesBitmapHeight = 0;
};

// Another name for the image, kept for layouts that use it.
class TdxScreenImage : public TdxGUIImage {
  DECLARE_CLASS(TdxScreenImage, TdxGUIImage)

 public:
  explicit TdxScreenImage(TComponent* AOwner) : TdxGUIImage(AOwner) {}
};
