#pragma once
// A picture for tests of passes over pixels, in which every kind of pixel shows.
#include <cstdint>
#include <random>

#include "foundation/Bitmap.h"

namespace testsupport {

// Premultiplied pixels of every kind, clear, opaque and translucent ones mixed everywhere, in blobs mostly opaque
// and gaps mostly clear as a picture has them.
inline void FillVaried(TvxBitmap& B, std::uint32_t Seed) {
  std::mt19937 rng(Seed);
  std::uint32_t* p = B.Bits();
  for (std::int32_t y = 0; y < B.Height(); ++y)
    for (std::int32_t x = 0; x < B.Width(); ++x) {
      const std::uint32_t usual = (x / 97 + y / 61) % 3 != 0 ? 255 : 0;
      const std::uint32_t kind = rng() % 4;
      const std::uint32_t a = kind == 0 ? rng() % 256 : kind == 1 ? 255 - usual : usual;
      const auto channel = [&] { return std::uint32_t(rng() % (a + 1)); };
      const std::uint32_t r = channel(), g = channel(), b = channel();
      p[std::size_t(y) * std::size_t(B.Width()) + std::size_t(x)] = a << 24 | r << 16 | g << 8 | b;
    }
}

}  // namespace testsupport
