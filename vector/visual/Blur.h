#pragma once
// The blur of the shadow, blur, glow, inner glow and bevel effects and of the blurred rectangles.
#include <cstdint>

class TvxBitmap;

// Larger radii blur as this one: the sums stay well within 64 bits, and no bitmap side is longer.
inline constexpr int32_t MaxStackBlurRadius = 65535;

// Blurs the pixels in place with a triangle of weights r + 1 - d over 2r + 1 pixels, once along the rows and once
// along the columns, every byte on its own (premultiplied pixels need no conversion); each pass divides by (r + 1)²
// rounding down, and edge pixels repeat beyond the edges. A radius below 1 or a bitmap without pixels changes
// nothing.
void StackBlur(TvxBitmap& ABitmap, int32_t ARadius);
// The same on AThreads threads at most, 0 choosing by the bitmap's size; every count gives the same pixels.
void StackBlur(TvxBitmap& ABitmap, int32_t ARadius, unsigned AThreads);
