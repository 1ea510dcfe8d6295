#pragma once
// Valid PNG and JPEG files of pictures far larger than the bytes they take: what a hostile document or a huge scan
// hands the decoders. Made row by row (the PNG through zlib), so a test never holds the picture itself.
#include <cstdint>
#include <functional>
#include <vector>

namespace testsupport {

// Width x Height pixels of two palette colours, one bit each: A in the top left and bottom right quarters, B in the
// other two (colours 0xRRGGBB, opaque). Adam7-interlaced when asked.
std::vector<std::uint8_t> QuarteredPng(int Width, int Height, std::uint32_t A, std::uint32_t B, bool Interlaced);

// A PNG of Width x Height whose rows Row gives (filter byte first), of the bit depth and colour type given, its
// deflated data followed by ExtraZeros zero bytes more than the rows hold (a gigabyte of them costs a megabyte).
std::vector<std::uint8_t> RowsPng(std::uint32_t Width, std::uint32_t Height, std::uint8_t Depth, std::uint8_t ColorType,
                                  const std::function<void(std::uint32_t, std::vector<std::uint8_t>&)>& Row,
                                  std::uint64_t ExtraZeros = 0);

// Width x Height pixels of translucent grain (8-bit RGBA, each pixel its own for its Seed), deflated without
// compression: the file holds four bytes a pixel and one a row, whatever the encoder would make of them.
std::vector<std::uint8_t> StoredPng(int Width, int Height, std::uint32_t Seed);

// Width x Height mid-grey pixels as a one-component JPEG, baseline or progressive (its DC scan alone): one Huffman
// code of one bit per block, so a picture 16,000 pixels a side takes half a megabyte.
std::vector<std::uint8_t> GreyJpeg(int Width, int Height, bool Progressive);

}  // namespace testsupport
