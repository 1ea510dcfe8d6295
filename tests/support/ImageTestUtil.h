#pragma once
// Pictures, files and ImageMagick round trips shared by the picture file tests.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "image/Image.h"
#include "support/Allocations.h"
#include "support/ExifBlock.h"
#include "support/TempDir.h"

namespace imagetest {

using plat::image::Picture;
using Bytes = std::vector<std::uint8_t>;
using testsupport::BytesAllocatedDuring;
using testsupport::WithExifOrientation;

inline std::uint32_t Argb(unsigned A, unsigned R, unsigned G, unsigned B) {
  return (A << 24) | (R << 16) | (G << 8) | B;
}

// Straight colours of the test pattern: a 3 x 2 grid of blocks.
// Top: pure red, pure green, pure blue. Bottom: fully transparent, half-transparent orange, opaque white.
inline std::uint32_t PatternStraight(int X, int Y, int W, int H) {
  static const std::uint32_t Blocks[2][3] = {{Argb(255, 255, 0, 0), Argb(255, 0, 255, 0), Argb(255, 0, 0, 255)},
                                             {Argb(0, 0, 0, 0), Argb(128, 200, 100, 50), Argb(255, 255, 255, 255)}};
  return Blocks[Y * 2 / H][X * 3 / W];
}

// Block index 0..5 of a pixel, row by row.
inline int PatternBlock(int X, int Y, int W, int H) { return (Y * 2 / H) * 3 + X * 3 / W; }
inline constexpr int HalfAlphaBlock = 4;

inline Picture MakePattern(int W = 24, int H = 16) {
  Picture P;
  P.Width = W;
  P.Height = H;
  P.Pixels.resize(std::size_t(W) * std::size_t(H));
  for (int Y = 0; Y < H; ++Y)
    for (int X = 0; X < W; ++X) P.At(X, Y) = plat::image::PremultiplyPixel(PatternStraight(X, Y, W, H));
  return P;
}

// What a type can hold of a premultiplied pixel: JPEG drops alpha (the colour over black), GIF keeps one
// transparent entry for alpha below half and makes the rest opaque.
inline std::uint32_t Holdable(plat::image::Format Type, std::uint32_t P) {
  switch (Type) {
    case plat::image::Format::Jpeg: return P | 0xFF000000u;
    case plat::image::Format::Gif: return (P >> 24) < 128 ? 0u : plat::image::UnpremultiplyPixel(P) | 0xFF000000u;
    default: return P;
  }
}

inline int ChannelDiff(std::uint32_t A, std::uint32_t B) {
  int Max = 0;
  for (int S = 0; S < 32; S += 8) Max = std::max(Max, std::abs(int((A >> S) & 255) - int((B >> S) & 255)));
  return Max;
}

// The PNG chunk checksum, for crafting headers.
inline std::uint32_t Crc32(const std::uint8_t* Data, std::size_t Size) {
  std::uint32_t Crc = 0xFFFFFFFFu;
  for (std::size_t I = 0; I < Size; ++I) {
    Crc ^= Data[I];
    for (int K = 0; K < 8; ++K) Crc = (Crc >> 1) ^ (0xEDB88320u & (0u - (Crc & 1u)));
  }
  return ~Crc;
}

inline std::string Hex(std::uint32_t V) {
  char Buf[16];
  std::snprintf(Buf, sizeof Buf, "%08X", V);
  return Buf;
}

// Compares pixel by pixel; Skip says which pixels are not checked.
template <class SkipFn>
::testing::AssertionResult SamePixels(const Picture& Actual, const Picture& Expected, int Tolerance, SkipFn Skip) {
  if (Actual.Width != Expected.Width || Actual.Height != Expected.Height)
    return ::testing::AssertionFailure() << "size " << Actual.Width << "x" << Actual.Height << ", expected "
                                         << Expected.Width << "x" << Expected.Height;
  for (int Y = 0; Y < Actual.Height; ++Y)
    for (int X = 0; X < Actual.Width; ++X) {
      if (Skip(X, Y)) continue;
      if (ChannelDiff(Actual.At(X, Y), Expected.At(X, Y)) > Tolerance)
        return ::testing::AssertionFailure() << "pixel (" << X << "," << Y << ") is " << Hex(Actual.At(X, Y))
                                             << ", expected " << Hex(Expected.At(X, Y)) << " within " << Tolerance;
    }
  return ::testing::AssertionSuccess();
}
inline ::testing::AssertionResult SamePixels(const Picture& Actual, const Picture& Expected, int Tolerance) {
  return SamePixels(Actual, Expected, Tolerance, [](int, int) { return false; });
}

inline Bytes ReadFile(const std::filesystem::path& Path) {
  std::ifstream In(Path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(In), {});
}

inline void WriteFile(const std::filesystem::path& Path, const Bytes& Data) {
  std::ofstream Out(Path, std::ios::binary);
  Out.write(reinterpret_cast<const char*>(Data.data()), std::streamsize(Data.size()));
}

inline int Run(const std::string& Command) { return std::system((Command + " 2>/dev/null").c_str()); }

// Straight RGBA bytes of a picture, for handing it to ImageMagick.
inline Bytes StraightRgba(const Picture& P) {
  Bytes Out;
  for (std::uint32_t Pixel : P.Pixels) {
    const std::uint32_t S = plat::image::UnpremultiplyPixel(Pixel);
    Out.insert(Out.end(), {std::uint8_t(S >> 16), std::uint8_t(S >> 8), std::uint8_t(S), std::uint8_t(S >> 24)});
  }
  return Out;
}

// Writes the pictures (frames, pages or layers in order) with ImageMagick's convert into Target. Options may end
// with a format prefix such as "PNG8:", which goes in front of the file name.
inline bool ImageMagickWrite(const std::vector<Picture>& Frames, const std::filesystem::path& Target,
                             std::string Options) {
  std::string Prefix;
  if (!Options.empty() && Options.back() == ':') {
    const std::size_t Space = Options.rfind(' ');
    Prefix = Space == std::string::npos ? Options : Options.substr(Space + 1);
    Options.resize(Space == std::string::npos ? 0 : Space);
  }
  std::string Command = "convert";
  for (std::size_t I = 0; I < Frames.size(); ++I) {
    const auto Raw = Target.parent_path() / ("frame" + std::to_string(I) + ".rgba");
    WriteFile(Raw, StraightRgba(Frames[I]));
    Command += " -size " + std::to_string(Frames[I].Width) + "x" + std::to_string(Frames[I].Height) +
               " -depth 8 rgba:" + Raw.string();
  }
  Command += " " + Options + " " + Prefix + Target.string();
  return Run(Command) == 0 && std::filesystem::exists(Target);
}

// The first picture of a file as ImageMagick reads it, premultiplied like ours.
inline bool ImageMagickRead(const std::filesystem::path& File, Picture& Out) {
  const auto Raw = File.string() + ".im.rgba", Dims = File.string() + ".im.txt";
  if (Run("identify -format '%w %h' '" + File.string() + "[0]' > " + Dims) != 0) return false;
  if (Run("convert '" + File.string() + "[0]' -depth 8 rgba:" + Raw) != 0) return false;
  std::ifstream In(Dims);
  int W = 0, H = 0;
  In >> W >> H;
  const Bytes Data = ReadFile(Raw);
  if (W <= 0 || H <= 0 || Data.size() != std::size_t(W) * std::size_t(H) * 4) return false;
  Out.Width = W;
  Out.Height = H;
  Out.Pixels.resize(std::size_t(W) * std::size_t(H));
  for (std::size_t I = 0; I < Out.Pixels.size(); ++I)
    Out.Pixels[I] = plat::image::PremultiplyPixel(Argb(Data[I * 4 + 3], Data[I * 4], Data[I * 4 + 1], Data[I * 4 + 2]));
  return true;
}

}  // namespace imagetest
