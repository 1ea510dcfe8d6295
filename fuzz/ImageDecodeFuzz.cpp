// Feeds arbitrary bytes to the picture decoder, header reader and thumbnailer.
#include <cstddef>
#include <cstdint>

#include "image/Image.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* Data, std::size_t Size) {
  const plat::image::ByteSpan Bytes(Data, Size);
  const plat::image::Size Header = plat::image::DecodeSize(Bytes, "input.tga");
  // A few hundred bytes must be answered cheaply whatever they claim (the memory limit catches a lapse); longer
  // inputs may hold big valid pictures, which only cost memory and time.
  if (Size > 512 && std::int64_t(Header.Width) * Header.Height > (std::int64_t(1) << 22)) return 0;
  plat::image::Picture Pic;
  if (plat::image::Decode(Bytes, Pic, nullptr, "input.tga")) {
    plat::image::Picture Thumb;
    plat::image::Shrink(Pic, plat::image::ThumbnailSize({Pic.Width, Pic.Height}, 16), Thumb);
    plat::image::ReadOrientation(Bytes);
  }
  plat::image::Picture Small;
  plat::image::DecodeThumbnail(Bytes, 32, Small, nullptr, "input.tga");
  return 0;
}
