#pragma once
// Picture files: decoding, thumbnails and encoding over the system's image libraries.
// Every call is self-contained (no shared mutable state), so loader threads may decode at the same time.
#include <atomic>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "classlib/PixelBuffer.h"

namespace plat::image {

// Pictures larger than this are refused before any pixel memory is taken.
inline constexpr int MaxSide = 65535;
inline constexpr std::int64_t MaxPixels = std::int64_t(1) << 28;

using ByteSpan = std::span<const std::uint8_t>;

struct Size {
  int Width = 0;
  int Height = 0;
  bool operator==(const Size&) const = default;
};

struct Picture;

// Pixels owned elsewhere (a picture's, a bitmap's), laid out as a Picture's: what the encoders read, so that a
// bitmap is written without a copy. Pixels is null when the view holds no whole picture.
struct PictureView {
  int Width = 0;
  int Height = 0;
  const std::uint32_t* Pixels = nullptr;

  PictureView() = default;
  PictureView(int AWidth, int AHeight, const std::uint32_t* APixels) : Width(AWidth), Height(AHeight), Pixels(APixels) {}
  PictureView(const Picture& Pic);  // NOLINT: every picture is readable as a view
  bool Whole() const { return Width > 0 && Height > 0 && Pixels; }
  std::size_t Count() const { return std::size_t(Width) * std::size_t(Height); }
  std::uint32_t At(int X, int Y) const { return Pixels[std::size_t(Y) * std::size_t(Width) + std::size_t(X)]; }
  const std::uint32_t* Row(int Y) const { return Pixels + std::size_t(Y) * std::size_t(Width); }
};

// Width x Height pixels 0xAARRGGBB, colour premultiplied by alpha (cairo ARGB32), rows top to bottom.
struct Picture {
  int Width = 0;
  int Height = 0;
  plat::classlib::PixelBuffer Pixels;

  bool Empty() const { return Width <= 0 || Height <= 0; }
  std::uint32_t At(int X, int Y) const { return Pixels[std::size_t(Y) * std::size_t(Width) + std::size_t(X)]; }
  std::uint32_t& At(int X, int Y) { return Pixels[std::size_t(Y) * std::size_t(Width) + std::size_t(X)]; }
};

inline PictureView::PictureView(const Picture& Pic)
    : Width(Pic.Width),
      Height(Pic.Height),
      Pixels(!Pic.Empty() && Pic.Pixels.size() == std::size_t(Pic.Width) * std::size_t(Pic.Height) ? Pic.Pixels.data()
                                                                                                   : nullptr) {}

enum class Format { Unknown, Png, Jpeg, Gif, Tiff, Bmp, Jpeg2000, Psd, Icns, Tga };

// The type of the bytes by their content. TGA has no signature: it is taken from its footer, or from a ".tga"
// FileName when the header is plausible. Nothing else looks at the name.
Format Sniff(ByteSpan Bytes, std::string_view FileName = {});

// True when Width x Height is within MaxSide and MaxPixels.
bool SizeAllowed(std::int64_t Width, std::int64_t Height);

// The first picture (GIF: the first frame on its logical screen; TIFF: the first page; PSD: the merged composite;
// ICNS: the largest entry) as premultiplied pixels, replacing all of Out. On failure Out is untouched and Reason,
// when given, says why. Every read here (whole, thumbnail, size) is upright: a JPEG's or TIFF's EXIF orientation is
// applied to what is read, never to the file.
bool Decode(ByteSpan Bytes, Picture& Out, std::string* Reason = nullptr, std::string_view FileName = {});
bool DecodeFile(const std::string& Path, Picture& Out, std::string* Reason = nullptr);

// The first picture's upright size from its header, without decoding pixels; (0, 0) when it cannot be read or is
// too large.
Size DecodeSize(ByteSpan Bytes, std::string_view FileName = {});
Size DecodeFileSize(const std::string& Path);

// Whether a JPEG is sequential with every component in its first scan, as the encoder here writes it: it then decodes
// as its rows come, where a progressive or multi-scan file keeps the coefficients of the whole picture until its last
// scan.
bool IsOneScanSequentialJpeg(ByteSpan Bytes);

// The size a thumbnail of a Source-sized picture gets: longest side at most Fit, proportions kept, never enlarged.
// (0, 0) when Fit < 1 or Source is empty.
Size ThumbnailSize(Size Source, int Fit);

// The first picture scaled down to ThumbnailSize(size, Fit) with an area filter; JPEG decodes reduced in the DCT.
bool DecodeThumbnail(ByteSpan Bytes, int Fit, Picture& Out, std::string* Reason = nullptr,
                     std::string_view FileName = {});
bool DecodeFileThumbnail(const std::string& Path, int Fit, Picture& Out, std::string* Reason = nullptr);

// Types Encode writes. Quality runs from 0 to 1 for the lossy ones (JPEG: round(Quality * 100); JPEG 2000: lossless
// at 1); without it each type uses its default. PNG and BMP keep alpha unpremultiplied, TIFF associated, GIF one
// transparent palette entry (alpha below 128), JPEG drops alpha (the colour over black).
bool CanEncode(Format Type);
bool Encode(PictureView Pic, Format Type, std::optional<double> Quality, std::vector<std::uint8_t>& Out,
            std::string* Reason = nullptr);
// Encodes, then replaces Path through a temporary file beside it, so a failed save leaves an existing file intact.
// Stop, when set before the file is touched, leaves it as it was.
bool EncodeFile(PictureView Pic, Format Type, std::optional<double> Quality, const std::string& Path,
                std::string* Reason = nullptr, const std::atomic<bool>* Stop = nullptr);

// EXIF orientation (1 to 8, 1 when absent or unreadable) of a JPEG, or of a TIFF's first page when it is one of the
// transposing values 5 to 8 (libtiff itself applies the flips 2 to 4).
int ReadOrientation(ByteSpan Bytes);
// The stored pixels of an Orientation-tagged picture turned and flipped upright.
Picture ApplyOrientation(const Picture& Pic, int Orientation);

// Turned clockwise by AngleDegrees about its centre into a picture of trunc(bounding box) size with transparent
// corners (bilinear). A zero, NaN or infinite angle gives a copy.
Size RotatedSize(Size Source, float AngleDegrees);
bool Rotate(const Picture& Pic, float AngleDegrees, Picture& Out, std::string* Reason = nullptr);

// Area-filtered reduction to Target (each side at most the source's).
bool Shrink(PictureView Pic, Size Target, Picture& Out);

// Premultiplication as the colour routines do it: floor(C * A / 255) one way, trunc(C / (A / 255)) the other.
std::uint32_t PremultiplyPixel(std::uint32_t Straight);
std::uint32_t UnpremultiplyPixel(std::uint32_t Premultiplied);

}  // namespace plat::image
