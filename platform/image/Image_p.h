#pragma once
// Shared by the codec sources only.
#include <atomic>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "image/Image.h"

namespace plat::image::detail {

inline bool Fail(std::string* Reason, std::string_view Why) {
  if (Reason) *Reason = Why;
  return false;
}

// Checks the size and takes the pixel memory (cleared); false with a reason when refused or out of memory.
bool Allocate(Picture& Pic, std::int64_t Width, std::int64_t Height, std::string* Reason);
// Checks the size and reserves the pixel memory without touching it, Pixels left empty: a decoder that gets rows in
// order grows Pixels row by row, so a file cut short costs only the rows it held.
bool Reserve(Picture& Pic, std::int64_t Width, std::int64_t Height, std::string* Reason);

// Fresh memory is faulted in a page at a time by whoever first writes it, which for a camera picture costs its
// decoder about as much as the decoding. A reserved block of at least FeedBytes gets huge pages, and a thread of
// its own faults them in a little ahead of the rows the decoder has written (Reached), beside the decoding; never
// more than a few megabytes ahead, so a file cut short takes little more memory than the rows it held.
// Asks for huge pages on the whole huge pages inside a block of at least PageFeeder::FeedBytes, before it is touched.
void AdviseHugePages(void* Block, std::size_t Bytes);

class PageFeeder {
 public:
  static constexpr std::size_t FeedBytes = std::size_t(8) << 20;
  // Feeds Pic's reserved pixel block when it is large enough and another CPU may run the feeding; else nothing.
  void Start(Picture& Pic);
  // The decoder has written the first Bytes bytes.
  void Reached(std::size_t Bytes) {
    if (!FThread.joinable() || Bytes < FNotifyAt) return;
    FNotifyAt = Bytes + Step;
    FWritten.store(Bytes, std::memory_order_relaxed);
    FWritten.notify_one();
  }
  ~PageFeeder();

 private:
  static constexpr std::size_t Step = std::size_t(2) << 20;
  static constexpr std::size_t Lead = std::size_t(16) << 20;
  void Feed();
  std::uint8_t* FData = nullptr;
  std::size_t FBytes = 0;
  std::size_t FNotifyAt = 0;
  std::atomic<std::size_t> FWritten{0};
  std::thread FThread;
};

// Pictures up to this many pixels are cheap whatever their data.
inline constexpr std::int64_t CheapPixels = std::int64_t(1) << 20;
// A header's size is a claim: beyond cheap pictures, the data present must be able to hold it at the format's best
// compression (BytesNeeded).
inline bool DataCanHold(std::int64_t Pixels, double BytesNeeded, std::size_t BytesPresent) {
  return Pixels <= CheapPixels || BytesNeeded <= double(BytesPresent);
}

inline std::uint32_t Be32(const std::uint8_t* P) {
  return (std::uint32_t(P[0]) << 24) | (std::uint32_t(P[1]) << 16) | (std::uint32_t(P[2]) << 8) | P[3];
}
inline std::uint16_t Be16(const std::uint8_t* P) { return std::uint16_t((P[0] << 8) | P[1]); }
inline std::uint32_t Le32(const std::uint8_t* P) {
  return (std::uint32_t(P[3]) << 24) | (std::uint32_t(P[2]) << 16) | (std::uint32_t(P[1]) << 8) | P[0];
}
inline std::uint16_t Le16(const std::uint8_t* P) { return std::uint16_t((P[1] << 8) | P[0]); }

inline std::uint32_t PackStraight(unsigned R, unsigned G, unsigned B, unsigned A) {
  return PremultiplyPixel((A << 24) | (R << 16) | (G << 8) | B);
}

// A seekable file in memory for the libraries' I/O callbacks: reads given bytes, or grows as it is written.
struct MemoryFile {
  const std::uint8_t* ReadData = nullptr;
  std::vector<std::uint8_t>* WriteData = nullptr;  // set when writing; reads then see what was written
  std::size_t Size = 0;
  std::size_t Pos = 0;

  // The count copied, 0 at the end.
  std::size_t Read(void* Buf, std::size_t Count);
  // False when out of memory.
  bool Write(const void* Buf, std::size_t Count);
  // Reads may not go past the end; writes may (the gap fills on the next write), but not absurdly far.
  bool SeekTo(std::uint64_t Target);
};

// A picture whose pixel count matches its size.
inline bool Whole(const Picture& Pic) {
  return !Pic.Empty() && Pic.Pixels.size() == std::size_t(Pic.Width) * std::size_t(Pic.Height);
}

// The area-filtered reduction Shrink makes, fed the source one row at a time from the top: it holds the result and
// two rows of sums, never the source, so a decoder can reduce a picture far larger than memory as its rows come.
class RowShrinker {
 public:
  RowShrinker();
  ~RowShrinker();
  RowShrinker(const RowShrinker&) = delete;
  RowShrinker& operator=(const RowShrinker&) = delete;
  // False with a reason when Target is no reduction of Source or its memory cannot be had.
  bool Start(Size Source, Size Target, std::string* Reason);
  // The next row of Source.Width premultiplied pixels; rows past the last are ignored.
  void AddRow(const std::uint32_t* Row);
  // Where the next row may be written for AddRow to take it where it lies, rather than copy it: a large picture's
  // rows are gathered in bands; else Own, a row of the caller's.
  std::uint32_t* RowRoom(std::uint32_t* Own);
  // Whole once every row of the source was added.
  bool Done() const;
  Picture& Result();

 private:
  struct State;
  std::unique_ptr<State> S;
};

// Turns a decoded picture upright for its EXIF Orientation (the flips in place); false, Pic as it was, when out of
// memory.
bool Orient(Picture& Pic, int Orientation);

// Fills straight-alpha bytes unpremultiplied: R, G, B, A per pixel.
void UnpremultiplyToRgba(const PictureView& Pic, std::uint8_t* Rgba);
bool IsOpaque(const PictureView& Pic);

// Codecs. Decoders leave Out untouched on failure only through the public entry points, which decode into a fresh
// picture; a codec may leave its argument half-filled.
bool PngSize(ByteSpan Bytes, Size& Out);
// Fit > 0 decodes reduced to ThumbnailSize(size, Fit) as the rows come, never holding the whole picture.
bool PngDecode(ByteSpan Bytes, Picture& Out, std::string* Reason, int Fit = 0);
bool PngEncode(const PictureView& Pic, std::vector<std::uint8_t>& Out, std::string* Reason);

bool JpegSize(ByteSpan Bytes, Size& Out);
bool JpegIsOneScanSequential(ByteSpan Bytes);
// MinLongSide > 0 lets the decoder reduce by 1/2, 1/4 or 1/8 while the longest side stays at least that long; a
// ShrinkTo size (each side at most the picture's) then reduces the rows to it as they come. Turn, a transposing EXIF
// orientation 5 to 8, has the picture read upright (then nothing is shrunk); other values leave it as stored.
bool JpegDecode(ByteSpan Bytes, Picture& Out, std::string* Reason, int MinLongSide = 0, int Turn = 0,
                Size ShrinkTo = {});
bool JpegEncode(const PictureView& Pic, double Quality, std::vector<std::uint8_t>& Out, std::string* Reason);
int JpegOrientation(ByteSpan Bytes);

bool GifSize(ByteSpan Bytes, Size& Out);
bool GifDecode(ByteSpan Bytes, Picture& Out, std::string* Reason);
bool GifEncode(const PictureView& Pic, std::vector<std::uint8_t>& Out, std::string* Reason);

bool TiffSize(ByteSpan Bytes, Size& Out);
// Reads the header through the open file, wherever its directory is, without reading the rest.
bool TiffFileSize(int Fd, std::uint64_t Length, Size& Out);
bool TiffDecode(ByteSpan Bytes, Picture& Out, std::string* Reason);
bool TiffEncode(const PictureView& Pic, std::vector<std::uint8_t>& Out, std::string* Reason);
int TiffOrientation(ByteSpan Bytes);

bool Jp2Size(ByteSpan Bytes, Size& Out);
bool Jp2Decode(ByteSpan Bytes, Picture& Out, std::string* Reason);
bool Jp2Encode(const PictureView& Pic, std::optional<double> Quality, std::vector<std::uint8_t>& Out,
               std::string* Reason);

// BMP: run-length files by our own reader, the others through stb_image once their header and length are checked.
bool BmpSize(ByteSpan Bytes, Size& Out);
bool BmpDecode(ByteSpan Bytes, Picture& Out, std::string* Reason);
bool BmpEncode(const PictureView& Pic, std::vector<std::uint8_t>& Out, std::string* Reason);

// stb_image serves TGA and RGB PSD reading.
bool StbSize(ByteSpan Bytes, Size& Out);
bool StbDecode(ByteSpan Bytes, Picture& Out, std::string* Reason);
// Only stb_image's own checks: for callers that have checked the header and the length already.
bool StbLoad(ByteSpan Bytes, Picture& Out, std::string* Reason);

// PSD: RGB through stb_image; greyscale and CMYK merged images by our own reader.
bool PsdSize(ByteSpan Bytes, Size& Out);
bool PsdDecode(ByteSpan Bytes, Picture& Out, std::string* Reason);

bool IcnsSize(ByteSpan Bytes, Size& Out);
bool IcnsDecode(ByteSpan Bytes, Picture& Out, std::string* Reason);

}  // namespace plat::image::detail
