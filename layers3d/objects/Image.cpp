/*
 * Draws a bitmap on a flat quad by lending it to the canvas's material for the length of one draw
 * call. It replaces both the drawing and the hit test of its mesh base, so the base's Data plays
 * no part in either. A change to the bitmap asks for a repaint.
 */
#include "objects/Image.h"

#include "canvas/Canvas.h"

const TClassInfo& TdxImage::StaticClassInfo() { return ClassInfoOf<TdxImage>("TdxImage"); }

namespace {
constexpr float ScreenDepth = 0.1f;
}  // namespace

void TdxImage::DescribeClass(TClassBuilder<TdxImage>& c) {
  c.Property("Bitmap", &TdxImage::Bitmap, &TdxImage::SetBitmap);
}

TdxImage::TdxImage(TComponent* AOwner)
    : TdxCustomMesh(AOwner), FBitmap(std::make_unique<TdxBitmap>()), FQuad(std::make_unique<TdxMeshData>()) {
  FQuad->Vertices() = {MeshVertex(-0.5f, 0, -0.5f, 0, -1, 0, 0, 1), MeshVertex(0.5f, 0, -0.5f, 0, -1, 0, 1, 1),
                       MeshVertex(0.5f, 0, 0.5f, 0, -1, 0, 1, 0), MeshVertex(-0.5f, 0, 0.5f, 0, -1, 0, 0, 0)};
  FQuad->Indices() = {0, 3, 1, 3, 2, 1};
  SetWidth(4);
  SetHeight(0.1f);
  SetDepth(3);
  FBitmap->OnChange = [this](TPersistent*) { Repaint(); };
}

void TdxImage::SetDepth(float Value) { inherited::SetDepth(Projection() == dxProjectionScreen ? ScreenDepth : Value); }

void TdxImage::Render() {
  TdxCanvas* canvas = GetCanvas();
  // The product is taken in 64 bits because large sizes could wrap in 32: 65536 x 65536 would come
  // out as 0.
  if (!canvas || int64_t(FBitmap->Width()) * FBitmap->Height() <= 0) return;
  const float opacity = GetAbsoluteOpacity();
  // The texture is the canvas material's alone; it goes back however the drawing ends, so the canvas never names
  // a picture that may be freed before its next frame.
  struct TTakeBack {
    TdxCanvas& Canvas;
    ~TTakeBack() { Canvas.Material().SetTexture(nullptr); }
  } takeBack{*canvas};
  TdxMaterial& material = canvas->Material();
  material.SetTexture(FBitmap.get());
  material.SetDiffuseColor(ColorWithOpacity3D(0xFFFFFFFFu, opacity));
  material.SetLighting(false);
  material.SetBitmapMode(dxTexReplace);
  canvas->SetRenderState(dxRsTexLinear);
  // The quad is flat at y = 0, so its Y scale can be 0.
  canvas->FillMesh(Vector3D(0, 0, 0), Vector3D(Width(), 0, Depth()), *FQuad, opacity);
}

bool TdxImage::RayCastIntersect(const TdxVector& RayPos, const TdxVector& RayDir, TdxVector& Intersection) {
  // The box does include Height, so the point reported can lie off the drawn rectangle.
  return RayCastBox(*this, RayPos, RayDir, Vector3D(Width(), Height(), Depth()), Intersection);
}
