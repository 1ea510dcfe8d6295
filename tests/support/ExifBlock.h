#pragma once
// A JPEG given the EXIF orientation tag a camera writes, for the tests and benchmarks of pictures stored turned.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace testsupport {

// The JPEG with an EXIF block holding only the orientation tag, as cameras put it after the start of image.
inline std::vector<std::uint8_t> WithExifOrientation(const std::vector<std::uint8_t>& Jpeg, int Orientation,
                                                     bool BigEndian) {
  using Bytes = std::vector<std::uint8_t>;
  const std::uint8_t O = std::uint8_t(Orientation);
  // A TIFF header and one directory of one entry: tag 0x0112, type SHORT, count 1, the value; no next directory.
  const Bytes Tiff =
      BigEndian ? Bytes{'M', 'M', 0, 42, 0, 0, 0, 8, 0, 1, 0x01, 0x12, 0, 3, 0, 0, 0, 1, 0, O, 0, 0, 0, 0, 0, 0}
                : Bytes{'I', 'I', 42, 0, 8, 0, 0, 0, 1, 0, 0x12, 0x01, 3, 0, 1, 0, 0, 0, O, 0, 0, 0, 0, 0, 0, 0};
  // The APP1 marker and its length, which counts itself, "Exif" with its two zeros and the block.
  const std::size_t Len = 8 + Tiff.size();
  const Bytes Head{0xFF, 0xE1, std::uint8_t(Len >> 8), std::uint8_t(Len), 'E', 'x', 'i', 'f', 0, 0};
  // Right after the start of image.
  Bytes Out(Jpeg.size() + Head.size() + Tiff.size());
  auto At = std::copy(Jpeg.begin(), Jpeg.begin() + 2, Out.begin());
  At = std::copy(Head.begin(), Head.end(), At);
  At = std::copy(Tiff.begin(), Tiff.end(), At);
  std::copy(Jpeg.begin() + 2, Jpeg.end(), At);
  return Out;
}

}  // namespace testsupport
