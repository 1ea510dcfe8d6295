// The shadow of the card on a floor at the height of the picture's bottom edge, cast from the light: the layer's
// own curved mesh squashed onto the floor by a projection matrix and textured with a small blurred copy of what
// the layer shows. Drawn through the 3D canvas just before the layer draws itself, on screen and off screen.
#include "MainShadow.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "MainForm.h"
#include "bitmaps/Bitmap.h"
#include "canvas/Canvas.h"
#include "classlib/Properties.h"
#include "foundation/NumberText.h"
#include "objects/BufferLayer.h"
#include "objects/Material.h"
#include "values/Text3D.h"
#include "visual/Blur.h"
#include "visual/VisualObject.h"

namespace {

// The texture is a tenth of the layer each way: the per-pixel work and the blur touch a hundredth of its pixels.
constexpr int32_t ShadowScale = 10;

}  // namespace

std::unique_ptr<TdxBitmap> MakeShadowTexture(const TdxBitmap& ALayer, float ABottom, uint32_t AColor, float AOpacity,
                                             int32_t ABlur, float AScale) {
  const int32_t layerW = ALayer.Width(), layerH = ALayer.Height();
  if (layerW < 1 || layerH < 1 || !ALayer.Scanline(0)) return nullptr;
  const double scale = ShadowScale * double(std::isfinite(AScale) && AScale >= 1 ? AScale : 1);
  const int32_t w = std::max(1, SaturatingRound<int32_t>(double(layerW) / scale));
  const int32_t h = std::max(1, SaturatingRound<int32_t>(double(layerH) / scale));
  TvxBitmap small(w, h);
  // The colour's straight red, green and blue, weighed by each pixel's alpha: the canvas blends textures as
  // premultiplied.
  const uint32_t r = (AColor >> 16) & 0xFF, g = (AColor >> 8) & 0xFF, b = AColor & 0xFF;
  const double lastShadowRow = double(ABottom) / scale;
  for (int32_t y = 0; y < h; ++y) {
    uint32_t* out = small.GetScanline(y);
    if (!(double(y) <= lastShadowRow)) {
      std::fill(out, out + w, 0u);
      continue;
    }
    // The nearest pixel of the layer to the small pixel's centre.
    const int32_t sy = std::min(layerH - 1, int32_t((int64_t(y) * 2 + 1) * layerH / (int64_t(h) * 2)));
    const uint32_t* in = ALayer.Scanline(sy);
    for (int32_t x = 0; x < w; ++x) {
      const int32_t sx = std::min(layerW - 1, int32_t((int64_t(x) * 2 + 1) * layerW / (int64_t(w) * 2)));
      const uint32_t a = ColorWithOpacity3D(in[sx], AOpacity) >> 24;
      out[x] = (a << 24) | (((r * a + 127) / 255) << 16) | (((g * a + 127) / 255) << 8) | ((b * a + 127) / 255);
    }
  }
  StackBlur(small, ABlur);
  auto texture = std::make_unique<TdxBitmap>();
  texture->Assign(&small);
  return texture;
}

TShadowTexture::TShadowTexture() = default;
TShadowTexture::~TShadowTexture() = default;

TdxBitmap* TShadowTexture::For(const TdxBitmap& ALayer, float ABottom, uint32_t AColor, float AOpacity, int32_t ABlur,
                               float AScale) {
  if (FMade && ALayer.Generation() == FGeneration && ABottom == FBottom && AColor == FColor && AOpacity == FOpacity &&
      ABlur == FBlur && AScale == FScale)
    return FTexture.get();
  FTexture = MakeShadowTexture(ALayer, ABottom, AColor, AOpacity, ABlur, AScale);
  FScale = AScale;
  FMade = true;
  FGeneration = ALayer.Generation();
  FBottom = ABottom;
  FColor = AColor;
  FOpacity = AOpacity;
  FBlur = ABlur;
  return FTexture.get();
}

TdxBitmap* TfrmMain::ShadowTexture() {
  if (!GetPropValue(Need<TComponent>("checkShadow"), "IsChecked").AsBoolean()) return nullptr;
  auto& layer = Need<TdxCustomBufferLayer>("PreviewLayer");
  const TvxRect card = Need<TvxVisualObject>("Preview").GetAbsoluteRect();
  const float opacity =
      std::clamp(float(GetPropValue(Need<TComponent>("shadowOpacity"), "Value").AsFloat()) / 100, 0.0f, 1.0f);
  const float blur = float(GetPropValue(Need<TComponent>("shadowBlur"), "Value").AsFloat());
  const uint32_t colour = StringToColor3D(GetPropValue(Need<TComponent>("shadowColor"), "Color").AsString());
  if (!FShadowTexture) FShadowTexture = std::make_shared<TShadowTexture>();
  return FShadowTexture->For(layer.Buffer(), card.Bottom, colour, opacity, SaturatingRound<int32_t>(blur),
                             FDetailScale);
}

void TfrmMain::PreviewLayerBeforePaint(TPersistent*, TdxCanvas* Canvas) {
  if (!Canvas || !GetPropValue(Need<TComponent>("checkShadow"), "IsChecked").AsBoolean()) return;
  auto& layer = Need<TdxCustomBufferLayer>("PreviewLayer");
  TdxVector light = Need<TdxVisualObject>("Light1").GetAbsolutePosition();
  light.W = 1;
  const TdxMatrix saved = Canvas->Matrix();
  const TvxRect card = Need<TvxVisualObject>("Preview").GetAbsoluteRect();
  const float depth = layer.Depth();
  const float bufferH = float(std::max(1, layer.Buffer().Height()));
  // The layer's 2D y runs along -Z over its depth: -P is the Z of the picture's bottom edge, the floor's height.
  const float p = card.Bottom / bufferH * depth - depth / 2;
  const TdxMatrix shadow = ShadowMatrix(Vector3D(0, 0, -p, 1), Vector3D(0, 0, 1, 1), light);
  const TdxMatrix world = Matrix3DMultiply(layer.GetAbsoluteMatrix(), shadow);
  TdxBitmap* texture = ShadowTexture();

  Canvas->SetMatrix(world);
  Canvas->SetRenderState(dxRsCullNone);
  Canvas->SetRenderState(dxRsDepthTestOff);
  if (texture) {
    TdxMaterial material;
    material.SetLighting(false);
    material.SetBitmapMode(dxTexModulate);
    material.SetFillMode(dxSolid);
    material.SetDiffuse("#FFFFFFFF");
    Canvas->SetMaterial(material);
    // Set after the material: a material copy does not carry a direct texture.
    Canvas->Material().SetTexture(texture);
    Canvas->FillMesh(Vector3D(0, 0, 0), Vector3D(layer.Width(), layer.Height(), depth), layer.Mesh(), 1);
    Canvas->Material().SetTexture(nullptr);
  }
  Canvas->SetRenderState(dxRsDepthTestOn);
  Canvas->SetMatrix(saved);
}
