#include "image/Image_p.h"

namespace plat::image::detail {

namespace {

void Put16(std::vector<std::uint8_t>& D, std::size_t At, std::uint16_t V) {
  D[At] = std::uint8_t(V);
  D[At + 1] = std::uint8_t(V >> 8);
}
void Put32(std::vector<std::uint8_t>& D, std::size_t At, std::uint32_t V) {
  for (int I = 0; I < 4; ++I) D[At + std::size_t(I)] = std::uint8_t(V >> (8 * I));
}

}  // namespace

// Opaque pictures as 24-bit BI_RGB; others as 32-bit bit fields with straight alpha (a V4 header names the masks).
bool BmpEncode(const Picture& Pic, std::vector<std::uint8_t>& Out, std::string*) {
  const bool Alpha = !IsOpaque(Pic);
  const std::size_t InfoSize = Alpha ? 108 : 40;
  const std::size_t Offset = 14 + InfoSize;
  const std::size_t RowBytes = Alpha ? std::size_t(Pic.Width) * 4 : (std::size_t(Pic.Width) * 3 + 3) & ~std::size_t(3);
  const std::size_t ImageBytes = RowBytes * std::size_t(Pic.Height);
  std::vector<std::uint8_t> D(Offset + ImageBytes, 0);
  D[0] = 'B';
  D[1] = 'M';
  Put32(D, 2, std::uint32_t(D.size()));
  Put32(D, 10, std::uint32_t(Offset));
  Put32(D, 14, std::uint32_t(InfoSize));
  Put32(D, 18, std::uint32_t(Pic.Width));
  Put32(D, 22, std::uint32_t(Pic.Height));  // positive: rows bottom to top
  Put16(D, 26, 1);
  Put16(D, 28, Alpha ? 32 : 24);
  Put32(D, 30, Alpha ? 3 : 0);  // BI_BITFIELDS or BI_RGB
  Put32(D, 34, std::uint32_t(ImageBytes));
  Put32(D, 38, 2835);  // 72 dpi
  Put32(D, 42, 2835);
  if (Alpha) {
    Put32(D, 54, 0x00FF0000u);
    Put32(D, 58, 0x0000FF00u);
    Put32(D, 62, 0x000000FFu);
    Put32(D, 66, 0xFF000000u);
    Put32(D, 70, 0x73524742u);  // 'sRGB'
  }
  for (int Y = 0; Y < Pic.Height; ++Y) {
    std::uint8_t* Row = D.data() + Offset + std::size_t(Pic.Height - 1 - Y) * RowBytes;
    const std::uint32_t* Src = Pic.Pixels.data() + std::size_t(Y) * std::size_t(Pic.Width);
    for (int X = 0; X < Pic.Width; ++X) {
      const std::uint32_t P = Alpha ? UnpremultiplyPixel(Src[X]) : Src[X];
      *Row++ = std::uint8_t(P);
      *Row++ = std::uint8_t(P >> 8);
      *Row++ = std::uint8_t(P >> 16);
      if (Alpha) *Row++ = std::uint8_t(P >> 24);
    }
  }
  Out = std::move(D);
  return true;
}

}  // namespace plat::image::detail
