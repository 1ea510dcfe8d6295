#pragma once
// The projected shadow's texture: a small single-coloured copy of what the preview layer shows, blurred.
#include <cstdint>
#include <memory>

class TdxBitmap;

// From ALayer (the layer's pixels, top row first): a tenth of its size each way, sampled nearest as a fast
// downscale does; rows below ABottom / 10 (the picture's bottom edge, in layer pixels) empty, so the reflection
// casts no shadow; every other pixel the colour AColor's red, green and blue with the sampled alpha scaled by
// AOpacity (0..1), premultiplied; then blurred by ABlur small pixels. Nil for a layer without pixels. A layer
// painted at AScale times its layout's pixels (an export's detail) makes the same texture as at its own size.
std::unique_ptr<TdxBitmap> MakeShadowTexture(const TdxBitmap& ALayer, float ABottom, uint32_t AColor, float AOpacity,
                                             int32_t ABlur, float AScale = 1);

// The texture kept from frame to frame while what it is made from stays the same (the layer's pixels, by their
// generation, the bottom edge, the colour, the opacity and the blur): a drag that only turns the card makes none.
class TShadowTexture {
 public:
  TShadowTexture();
  ~TShadowTexture();
  TShadowTexture(const TShadowTexture&) = delete;
  TShadowTexture& operator=(const TShadowTexture&) = delete;

  // MakeShadowTexture's texture for these, made again only when one of them changed. A new one replaces the old,
  // whose textures go with it.
  TdxBitmap* For(const TdxBitmap& ALayer, float ABottom, uint32_t AColor, float AOpacity, int32_t ABlur,
                 float AScale = 1);

 private:
  std::unique_ptr<TdxBitmap> FTexture;
  bool FMade = false;
  uint64_t FGeneration = 0;
  float FBottom = 0, FOpacity = 0, FScale = 1;
  uint32_t FColor = 0;
  int32_t FBlur = 0;
};
