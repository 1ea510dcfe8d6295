#pragma once
// A picture shown on a rectangle in the local X-Z plane (its front facing -Y), stretched to Width x Depth and not
// tinted by the material.
#include <memory>

#include "bitmaps/Bitmap.h"
#include "objects/Mesh.h"

class TdxImage : public TdxCustomMesh {
  DECLARE_CLASS(TdxImage, TdxCustomMesh)
  static void DescribeClass(TClassBuilder<TdxImage>& c);

 public:
  // 4 x 0.1 x 3, no picture.
  explicit TdxImage(TComponent* AOwner);

  // Streams fill the owned bitmap in place; setting copies the given one into it.
  TdxBitmap& Bitmap() const { return *FBitmap; }
  void SetBitmap(const TdxBitmap& Value) { FBitmap->Assign(&Value); }
  // The picture's rectangle: top row at z = +0.5, left column at x = -0.5.
  const TdxMeshData& Quad() const { return *FQuad; }

  // Pinned to 0.1 in screen projection.
  void SetDepth(float Value) override;
  // Nothing without pixels; otherwise the picture replaces the fragment colour, white scaled by the opacity.
  void Render() override;
  bool RayCastIntersect(const TdxVector& RayPos, const TdxVector& RayDir, TdxVector& Intersection) override;

 private:
  std::unique_ptr<TdxBitmap> FBitmap;
  std::unique_ptr<TdxMeshData> FQuad;
};
