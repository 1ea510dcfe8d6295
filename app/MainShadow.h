#pragma once
// The projected shadow's texture: a small single-coloured copy of what the preview layer shows, blurred.
#include <cstdint>
#include <memory>

class TdxBitmap;

// From ALayer (the layer's pixels, top row first): a tenth of its size each way, sampled nearest as a fast
// downscale does; rows below ABottom / 10 (the picture's bottom edge, in layer pixels) empty, so the reflection
// casts no shadow; every other pixel the colour AColor's red, green and blue with the sampled alpha scaled by
// AOpacity (0..1), premultiplied; then blurred by ABlur small pixels. Nil for a layer without pixels.
std::unique_ptr<TdxBitmap> MakeShadowTexture(const TdxBitmap& ALayer, float ABottom, uint32_t AColor, float AOpacity,
                                             int32_t ABlur);
