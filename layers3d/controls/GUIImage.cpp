#include "controls/GUIImage.h"

#include <algorithm>
#include <cmath>

#include "canvas/Canvas.h"
#include "foundation/Geometry.h"
#include "foundation/NumberText.h"

const TClassInfo& TdxGUIImage::StaticClassInfo() { return ClassInfoOf<TdxGUIImage>("TdxGUIImage"); }
const TClassInfo& TdxScreenImage::StaticClassInfo() { return ClassInfoOf<TdxScreenImage>("TdxScreenImage"); }

void TdxGUIImage::DescribeClass(TClassBuilder<TdxGUIImage>& c) {
  c.Property("LayerAlign", &TdxGUIImage::LayerAlign, &TdxGUIImage::SetLayerAlign).NoDefault();
  c.Property("Bitmap", &TdxGUIImage::Bitmap, &TdxGUIImage::SetBitmap);
  c.Property("WrapMode", &TdxGUIImage::WrapMode, &TdxGUIImage::SetWrapMode).Default(vgImageStretch);
  c.Property("HitTest", &TdxGUIImage::HitTest, &TdxGUIImage::SetHitTest).Default(false);
  c.Property("ZWrite", &TdxGUIImage::ZWrite, &TdxGUIImage::SetZWrite).Default(false);
}

TdxGUIImage::TdxGUIImage(TComponent* AOwner)
    : TdxCustomLayer(AOwner), FBitmap(std::make_unique<TdxBitmap>(1, 1)), FMesh(std::make_unique<TdxMeshData>()) {
  SetProjection(dxProjectionScreen);
  SetWidth(256);
  SetHeight(256);
  SetZWrite(false);
  SetHitTest(false);
  MakeScreenQuad(*FMesh);
  FBitmap->OnChange.Bind(this, &TdxGUIImage::BitmapChanged);
}

void TdxGUIImage::SetWrapMode(TvxImageWrap Value) {
  if (FWrapMode == Value) return;
  FWrapMode = Value;
  Repaint();
}

void TdxGUIImage::DrawQuad(TdxCanvas& ACanvas, float CentreX, float CentreY, float SizeX, float SizeY, float Opacity) {
  ACanvas.FillMesh(Vector3D(CentreX, CentreY, 0), Vector3D(SizeX, SizeY, 0), *FMesh, Opacity);
}

void TdxGUIImage::Render() {
  TdxCanvas* canvas = GetCanvas();
  const int32_t bw = FBitmap->Width(), bh = FBitmap->Height();
  if (!canvas || int64_t(bw) * int64_t(bh) <= 0) return;
  const float opacity = GetAbsoluteOpacity();
  TdxMaterial& m = canvas->Material();
  // The texture belongs to the canvas's material only while the image draws: it is taken back however the
  // drawing ends, so no canvas goes on naming a bitmap that may be freed before its next frame.
  struct TTakeBack {
    TdxMaterial& Material;
    ~TTakeBack() { Material.SetTexture(nullptr); }
  } takeBack{m};
  m.SetTexture(FBitmap.get());
  m.SetDiffuseColor(ColorWithOpacity3D(0xFFFFFFFF, opacity));
  m.SetLighting(false);
  m.SetBitmapMode(dxTexReplace);
  m.SetBitmapTileX(1);
  m.SetBitmapTileY(1);
  // A sub-rectangle or wireframe left by the object drawn before would show the wrong texels or none.
  if (!m.BitmapRect().IsEmpty()) {
    m.BitmapRect().SetLeft(0);
    m.BitmapRect().SetTop(0);
    m.BitmapRect().SetRight(0);
    m.BitmapRect().SetBottom(0);
  }
  m.SetFillMode(dxSolid);

  const float w = Width(), h = Height(), fbw = float(bw), fbh = float(bh);
  switch (FWrapMode) {
    case vgImageOriginal:
      canvas->SetRenderState(dxRsTexNearest);
      DrawQuad(*canvas, std::round(fbw / 2 - w / 2), std::round(fbh / 2 - h / 2), fbw, fbh, opacity);
      break;
    case vgImageFit: {
      canvas->SetRenderState(dxRsTexLinear);
      TvxRect r{0, 0, fbw, fbh};
      FitRect(r, TvxRect{0, 0, w, h});
      DrawQuad(*canvas, 0, 0, r.Right - r.Left, r.Bottom - r.Top, opacity);
      break;
    }
    case vgImageStretch:
      canvas->SetRenderState(dxRsTexLinear);
      DrawQuad(*canvas, 0, 0, w, h, opacity);
      break;
    case vgImageTile: {
      canvas->SetRenderState(dxRsTexNearest);
      if (bw <= 1 || bh <= 1) break;
      if (w != FTilesWidth || h != FTilesHeight || bw != FTilesBitmapWidth || bh != FTilesBitmapHeight)
        MakeTiles(w, h, bw, bh);
      for (const auto& tiles : FTiles) canvas->FillMesh(Vector3D(0, 0, 0), Vector3D(1, 1, 0), *tiles, opacity);
      break;
    }
  }
}

void TdxGUIImage::MakeTiles(float AWidth, float AHeight, int32_t ABitmapWidth, int32_t ABitmapHeight) {
  FTiles.clear();
  FTilesWidth = AWidth;
  FTilesHeight = AHeight;
  FTilesBitmapWidth = ABitmapWidth;
  FTilesBitmapHeight = ABitmapHeight;
  const float fbw = float(ABitmapWidth), fbh = float(ABitmapHeight);
  // As the vector image bounds its tiles: a tiny bitmap on a huge object would take millions of quads.
  const int32_t columns = std::min(SaturatingTrunc<int32_t>(AWidth / fbw), MaxImageTiles - 1);
  const int32_t rows = std::min(SaturatingTrunc<int32_t>(AHeight / fbh), MaxImageTiles - 1);
  // A mesh's vertices are counted in 16 bits.
  constexpr size_t TilesPerMesh = 65536 / 4 - 1;
  for (int32_t i = 0; i <= columns; ++i)
    for (int32_t j = 0; j <= rows; ++j) {
      if (FTiles.empty() || FTiles.back()->Vertices().size() / 4 >= TilesPerMesh)
        FTiles.push_back(std::make_unique<TdxMeshData>());
      TdxMeshData& mesh = *FTiles.back();
      // The tiles' centres go to whole pixels, all rounded the same way, so that tiles meet edge to edge: rounding
      // halves away from zero would put the tiles on either side of an odd-sized image's middle a pixel apart. The
      // corners are placed as a quad of that centre and size would be.
      const float cx = std::floor(-AWidth / 2 + fbw * float(i) + fbw / 2 + 0.5f);
      const float cy = std::floor(-AHeight / 2 + fbh * float(j) + fbh / 2 + 0.5f);
      const auto first = uint16_t(mesh.Vertices().size());
      for (const TdxTexVertexNormal& v : FMesh->Vertices())
        mesh.Vertices().push_back(
            MeshVertex(std::trunc(fbw * v.X + cx), std::trunc(fbh * v.Y + cy), 0, v.NX, v.NY, v.NZ, v.TU, v.TV));
      for (const uint16_t k : FMesh->Indices()) mesh.Indices().push_back(uint16_t(first + k));
    }
}
