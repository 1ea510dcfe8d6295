#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <new>
#include <utility>

#include "classlib/Cpus.h"
#include "file/File.h"
#include "image/Image_p.h"

namespace plat::image {

using namespace detail;

namespace {

bool StartsWith(ByteSpan Bytes, std::initializer_list<std::uint8_t> Sig) {
  if (Bytes.size() < Sig.size()) return false;
  return std::equal(Sig.begin(), Sig.end(), Bytes.begin());
}

bool HasTgaExtension(std::string_view Name) {
  if (Name.size() < 4) return false;
  std::string_view Ext = Name.substr(Name.size() - 4);
  return Ext[0] == '.' && (Ext[1] | 0x20) == 't' && (Ext[2] | 0x20) == 'g' && (Ext[3] | 0x20) == 'a';
}

bool HasTgaFooter(ByteSpan Bytes) {
  static constexpr char Footer[] = "TRUEVISION-XFILE.";  // with its terminating zero: 18 bytes
  if (Bytes.size() < 18 + 26) return false;
  return std::memcmp(Bytes.data() + Bytes.size() - 18, Footer, 18) == 0;
}

bool PlausibleTgaHeader(ByteSpan Bytes) {
  if (Bytes.size() < 18) return false;
  const unsigned MapType = Bytes[1], Type = Bytes[2], Depth = Bytes[16];
  const bool TypeOk = Type == 1 || Type == 2 || Type == 3 || Type == 9 || Type == 10 || Type == 11;
  const bool DepthOk = Depth == 8 || Depth == 15 || Depth == 16 || Depth == 24 || Depth == 32;
  return MapType <= 1 && TypeOk && DepthOk && Le16(&Bytes[12]) > 0 && Le16(&Bytes[14]) > 0;
}

// Up to Count bytes from the start of the file.
bool ReadPrefix(int Fd, std::size_t Count, std::vector<std::uint8_t>& Out) {
  Out.resize(Count);
  std::size_t Len = 0;
  while (Len < Count) {
    const ssize_t N = ::pread(Fd, Out.data() + Len, Count - Len, off_t(Len));
    if (N < 0 && errno == EINTR) continue;
    if (N < 0) return false;
    if (N == 0) break;
    Len += std::size_t(N);
  }
  Out.resize(Len);
  return true;
}

// Pictures are bounded by what their headers may claim, not by the file's length.
bool ReadWholeFile(const std::string& Path, std::vector<std::uint8_t>& Out, std::string* Reason) {
  return plat::file::ReadPlainFile(Path, SIZE_MAX, Out, Reason);
}

// The EXIF orientation of bytes of a known type; 1 for types that carry none.
int OrientationOf(Format Type, ByteSpan Bytes) {
  switch (Type) {
    case Format::Jpeg: return JpegOrientation(Bytes);
    case Format::Tiff: return TiffOrientation(Bytes);
    default: return 1;
  }
}

bool Transposes(int Orientation) { return Orientation >= 5 && Orientation <= 8; }

// What DecodeAs left of the orientation it was given.
int RemainingOrientation(Format Type, int Orientation) {
  return Type == Format::Jpeg && Transposes(Orientation) ? 1 : Orientation;
}

// The upright size: a TIFF's header reader turns it itself (it also reads files whose directory lies beyond the
// bytes at hand), a JPEG's is turned here.
bool SizeOf(Format Type, ByteSpan Bytes, Size& Out) {
  switch (Type) {
    case Format::Png: return PngSize(Bytes, Out);
    case Format::Jpeg:
      if (!JpegSize(Bytes, Out)) return false;
      if (Transposes(JpegOrientation(Bytes))) std::swap(Out.Width, Out.Height);
      return true;
    case Format::Gif: return GifSize(Bytes, Out);
    case Format::Tiff: return TiffSize(Bytes, Out);
    case Format::Jpeg2000: return Jp2Size(Bytes, Out);
    case Format::Bmp: return BmpSize(Bytes, Out);
    case Format::Tga: return StbSize(Bytes, Out);
    case Format::Psd: return PsdSize(Bytes, Out);
    case Format::Icns: return IcnsSize(Bytes, Out);
    case Format::Unknown: break;
  }
  return false;
}

// Fit > 0 allows a reduced decode: PNG and JPEG reduce as their rows come, to ThumbnailSize(size, Fit) (JPEG first
// in the DCT, JpegHeader being its stored size); the others decode whole. A JPEG's transposing Orientation (5 to 8)
// is applied by its decoder of a whole picture, which writes the rows where they show; the others are left to the
// caller, which answers RemainingOrientation.
bool DecodeAs(Format Type, ByteSpan Bytes, Picture& Out, std::string* Reason, int Fit = 0, Size JpegHeader = {},
              int Orientation = 1) {
  try {
    switch (Type) {
      case Format::Png: return PngDecode(Bytes, Out, Reason, Fit);
      case Format::Jpeg: {
        if (Fit <= 0) return JpegDecode(Bytes, Out, Reason, 0, Transposes(Orientation) ? Orientation : 0);
        const Size Target = ThumbnailSize(JpegHeader, Fit);
        return JpegDecode(Bytes, Out, Reason, std::max(Target.Width, Target.Height), 0, Target);
      }
      case Format::Gif: return GifDecode(Bytes, Out, Reason);
      case Format::Tiff: return TiffDecode(Bytes, Out, Reason);
      case Format::Jpeg2000: return Jp2Decode(Bytes, Out, Reason);
      case Format::Bmp: return BmpDecode(Bytes, Out, Reason);
      case Format::Tga: return StbDecode(Bytes, Out, Reason);
      case Format::Psd: return PsdDecode(Bytes, Out, Reason);
      case Format::Icns: return IcnsDecode(Bytes, Out, Reason);
      case Format::Unknown: break;
    }
    return Fail(Reason, "not a picture file of a known type");
  } catch (const std::bad_alloc&) {
    return Fail(Reason, "out of memory");
  }
}

const std::array<std::uint8_t, 256 * 256>& UnpremultiplyTable() {
  // Built once; the long double quotient is how the colour routines round.
  static const auto Table = [] {
    std::array<std::uint8_t, 256 * 256> T{};
    for (unsigned A = 1; A < 255; ++A) {
      const long double Scale = static_cast<long double>(A) / 255.0L;
      for (unsigned C = 0; C <= A; ++C) {
        const long double Q = static_cast<long double>(C) / Scale;
        T[A * 256 + C] = static_cast<std::uint8_t>(std::min<long double>(std::trunc(Q), 255.0L));
      }
      for (unsigned C = A + 1; C < 256; ++C) T[A * 256 + C] = 255;  // not a valid premultiplied value
    }
    return T;
  }();
  return Table;
}

}  // namespace

namespace detail {

std::size_t MemoryFile::Read(void* Buf, std::size_t Count) {
  if (Pos >= Size) return 0;
  const std::size_t N = std::min(Count, Size - Pos);
  std::memcpy(Buf, (WriteData ? WriteData->data() : ReadData) + Pos, N);
  Pos += N;
  return N;
}

bool MemoryFile::Write(const void* Buf, std::size_t Count) {
  if (!WriteData) return false;
  const std::size_t End = Pos + Count;
  try {
    if (End > WriteData->size()) WriteData->resize(End);
  } catch (const std::bad_alloc&) {
    return false;
  }
  std::memcpy(WriteData->data() + Pos, Buf, Count);
  Pos = End;
  Size = std::max(Size, End);
  return true;
}

bool MemoryFile::SeekTo(std::uint64_t Target) {
  if (Target > (std::uint64_t(1) << 40) || (!WriteData && Target > Size)) return false;
  Pos = std::size_t(Target);
  return true;
}

bool Allocate(Picture& Pic, std::int64_t Width, std::int64_t Height, std::string* Reason) {
  if (Width <= 0 || Height <= 0) return Fail(Reason, "the picture has no pixels");
  if (!SizeAllowed(Width, Height)) return Fail(Reason, "the picture is too large");
  try {
    const std::size_t Count = std::size_t(Width) * std::size_t(Height);
    // Fresh pixels are zero without a pass over them; huge pages serve the column-wise writes of a turned picture
    // with a fraction of the page-table misses.
    plat::classlib::PixelBuffer Fresh(Count);
    AdviseHugePages(Fresh.data(), Count * sizeof(std::uint32_t));
    Pic.Pixels = std::move(Fresh);
  } catch (const std::bad_alloc&) {
    return Fail(Reason, "out of memory");
  }
  Pic.Width = int(Width);
  Pic.Height = int(Height);
  return true;
}

bool Reserve(Picture& Pic, std::int64_t Width, std::int64_t Height, std::string* Reason) {
  if (Width <= 0 || Height <= 0) return Fail(Reason, "the picture has no pixels");
  if (!SizeAllowed(Width, Height)) return Fail(Reason, "the picture is too large");
  try {
    Pic.Pixels.clear();
    Pic.Pixels.reserve(std::size_t(Width) * std::size_t(Height));
  } catch (const std::bad_alloc&) {
    return Fail(Reason, "out of memory");
  }
  Pic.Width = int(Width);
  Pic.Height = int(Height);
  return true;
}

namespace {

#ifndef MADV_POPULATE_WRITE
#define MADV_POPULATE_WRITE 23
#endif

constexpr std::size_t HugePage = std::size_t(2) << 20;

std::uintptr_t RoundUp(std::uintptr_t N, std::size_t To) { return (N + To - 1) / To * To; }

}  // namespace

void AdviseHugePages(void* Block, std::size_t Bytes) {
  if (Bytes < PageFeeder::FeedBytes) return;
  // Only whole huge pages inside the block can be huge; the kernel ignores the advice where it has none.
  const std::uintptr_t First = RoundUp(std::uintptr_t(Block), HugePage);
  const std::uintptr_t End = (std::uintptr_t(Block) + Bytes) / HugePage * HugePage;
  if (End > First) madvise(reinterpret_cast<void*>(First), End - First, MADV_HUGEPAGE);
}

void PageFeeder::Start(Picture& Pic) {
  const std::size_t Bytes = Pic.Pixels.capacity() * sizeof(std::uint32_t);
  if (FThread.joinable() || Bytes < FeedBytes) return;
  auto* Data = reinterpret_cast<std::uint8_t*>(Pic.Pixels.data());
  AdviseHugePages(Data, Bytes);
  if (UsableCpuCount() < 2) return;
  FData = Data;
  FBytes = Bytes;
  FNotifyAt = 0;
  FWritten.store(0, std::memory_order_relaxed);
  try {
    FThread = std::thread([this] { Feed(); });
  } catch (...) {
    // Without the thread the decoder faults its pages itself.
  }
}

void PageFeeder::Feed() {
  constexpr std::size_t Page = 4096;
  const std::uintptr_t Base = std::uintptr_t(FData);
  const std::uintptr_t End = RoundUp(Base + FBytes, Page);
  // Page-aligned steps, each a huge page where the block has them.
  std::uintptr_t Done = Base / Page * Page;
  while (Done < End) {
    const std::size_t Written = FWritten.load(std::memory_order_relaxed);
    if (Written == SIZE_MAX) return;
    const std::uintptr_t Target = std::min(End, RoundUp(Base + Written + Lead, Page));
    if (Done >= Target) {
      FWritten.wait(Written, std::memory_order_relaxed);
      continue;
    }
    const std::uintptr_t Next = std::min(Target, RoundUp(Done + 1, HugePage));
    // The kernel writes nothing the decoder sees: it maps cleared pages in, as the decoder's first write would.
    // Where it cannot (a kernel without the call), the decoder faults the rest itself.
    if (madvise(reinterpret_cast<void*>(Done), Next - Done, MADV_POPULATE_WRITE) != 0) return;
    Done = Next;
  }
}

PageFeeder::~PageFeeder() {
  if (!FThread.joinable()) return;
  FWritten.store(SIZE_MAX, std::memory_order_relaxed);
  FWritten.notify_one();
  FThread.join();
}

void UnpremultiplyToRgba(const PictureView& Pic, std::uint8_t* Rgba) {
  for (const std::uint32_t P : std::span(Pic.Pixels, Pic.Count())) {
    const std::uint32_t S = UnpremultiplyPixel(P);
    *Rgba++ = std::uint8_t(S >> 16);
    *Rgba++ = std::uint8_t(S >> 8);
    *Rgba++ = std::uint8_t(S);
    *Rgba++ = std::uint8_t(S >> 24);
  }
}

bool IsOpaque(const PictureView& Pic) {
  return std::all_of(Pic.Pixels, Pic.Pixels + Pic.Count(), [](std::uint32_t P) { return (P >> 24) == 255; });
}

}  // namespace detail

std::uint32_t PremultiplyPixel(std::uint32_t Straight) {
  const std::uint32_t A = Straight >> 24;
  if (A == 0) return 0;
  if (A == 255) return Straight;
  const std::uint32_t R = ((Straight >> 16) & 255) * A / 255;
  const std::uint32_t G = ((Straight >> 8) & 255) * A / 255;
  const std::uint32_t B = (Straight & 255) * A / 255;
  return (A << 24) | (R << 16) | (G << 8) | B;
}

std::uint32_t UnpremultiplyPixel(std::uint32_t Premultiplied) {
  const std::uint32_t A = Premultiplied >> 24;
  if (A == 0) return 0;
  if (A == 255) return Premultiplied;
  const auto& T = UnpremultiplyTable();
  const std::uint8_t* Row = &T[A * 256];
  return (A << 24) | (std::uint32_t(Row[(Premultiplied >> 16) & 255]) << 16) |
         (std::uint32_t(Row[(Premultiplied >> 8) & 255]) << 8) | Row[Premultiplied & 255];
}

bool SizeAllowed(std::int64_t Width, std::int64_t Height) {
  return Width > 0 && Height > 0 && Width <= MaxSide && Height <= MaxSide && Width * Height <= MaxPixels;
}

Format Sniff(ByteSpan Bytes, std::string_view FileName) {
  if (StartsWith(Bytes, {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A})) return Format::Png;
  if (StartsWith(Bytes, {0xFF, 0xD8, 0xFF})) return Format::Jpeg;
  if (StartsWith(Bytes, {'G', 'I', 'F', '8'})) return Format::Gif;
  if (StartsWith(Bytes, {'I', 'I', 42, 0}) || StartsWith(Bytes, {'M', 'M', 0, 42}) ||
      StartsWith(Bytes, {'I', 'I', 43, 0}) || StartsWith(Bytes, {'M', 'M', 0, 43}))
    return Format::Tiff;
  if (StartsWith(Bytes, {0, 0, 0, 0x0C, 'j', 'P', ' ', ' '}) || StartsWith(Bytes, {0xFF, 0x4F, 0xFF, 0x51}))
    return Format::Jpeg2000;
  if (StartsWith(Bytes, {'8', 'B', 'P', 'S'})) return Format::Psd;
  if (StartsWith(Bytes, {'i', 'c', 'n', 's'})) return Format::Icns;
  if (StartsWith(Bytes, {'B', 'M'})) return Format::Bmp;
  if (PlausibleTgaHeader(Bytes) && (HasTgaFooter(Bytes) || HasTgaExtension(FileName))) return Format::Tga;
  return Format::Unknown;
}

bool Decode(ByteSpan Bytes, Picture& Out, std::string* Reason, std::string_view FileName) {
  const Format Type = Sniff(Bytes, FileName);
  const int Orientation = OrientationOf(Type, Bytes);
  Picture Result;
  if (!DecodeAs(Type, Bytes, Result, Reason, 0, {}, Orientation)) return false;
  if (!Orient(Result, RemainingOrientation(Type, Orientation))) return Fail(Reason, "out of memory");
  Out = std::move(Result);
  return true;
}

bool DecodeFile(const std::string& Path, Picture& Out, std::string* Reason) {
  std::vector<std::uint8_t> Data;
  return ReadWholeFile(Path, Data, Reason) && Decode(Data, Out, Reason, Path);
}

Size DecodeSize(ByteSpan Bytes, std::string_view FileName) {
  Size Result;
  try {
    if (!SizeOf(Sniff(Bytes, FileName), Bytes, Result) || !SizeAllowed(Result.Width, Result.Height)) return {};
  } catch (const std::bad_alloc&) {
    return {};
  }
  return Result;
}

Size DecodeFileSize(const std::string& Path) {
  off_t FileLength = 0;
  const int Fd = plat::file::OpenPlainFile(Path, FileLength, nullptr);
  if (Fd < 0) return {};
  // Headers sit near the start, after at most some metadata: read growing prefixes rather than the whole file.
  // A TIFF's directory may be anywhere, so libtiff reads through the file for itself.
  const std::uint64_t Length = std::uint64_t(std::max<off_t>(FileLength, 0));
  Size Result;
  std::vector<std::uint8_t> Data;
  try {
    for (std::size_t Count : {std::size_t(1) << 16, std::size_t(1) << 20, std::size_t(1) << 24}) {
      if (!ReadPrefix(Fd, Count, Data)) break;
      if (Sniff(Data, Path) == Format::Tiff) {
        if (!TiffFileSize(Fd, Length, Result) || !SizeAllowed(Result.Width, Result.Height)) Result = {};
        break;
      }
      Result = DecodeSize(Data, Path);
      if (Result != Size{} || Data.size() < Count) break;
    }
  } catch (const std::bad_alloc&) {
    Result = {};
  }
  ::close(Fd);
  return Result;
}

bool IsOneScanSequentialJpeg(ByteSpan Bytes) {
  try {
    return Sniff(Bytes) == Format::Jpeg && JpegIsOneScanSequential(Bytes);
  } catch (const std::bad_alloc&) {
    return false;
  }
}

Size ThumbnailSize(Size Source, int Fit) {
  if (Fit < 1 || Source.Width < 1 || Source.Height < 1) return {};
  const std::int64_t Long = std::max(Source.Width, Source.Height);
  if (Long <= Fit) return Source;
  auto Scaled = [&](std::int64_t Side) { return int(std::max<std::int64_t>(1, (Side * Fit * 2 + Long) / (2 * Long))); };
  return Source.Width >= Source.Height ? Size{Fit, Scaled(Source.Height)} : Size{Scaled(Source.Width), Fit};
}

bool DecodeThumbnail(ByteSpan Bytes, int Fit, Picture& Out, std::string* Reason, std::string_view FileName) {
  if (Fit < 1) return Fail(Reason, "the thumbnail size is not positive");
  const Format Type = Sniff(Bytes, FileName);
  // JPEG decodes reduced in the DCT; the target follows the full size, so it is the same as from a full decode.
  Size JpegHeader;
  const bool Reduced = Type == Format::Jpeg && JpegSize(Bytes, JpegHeader);
  // Not reduced at all, it is the picture, which its decoder turns as it goes.
  if (Reduced && ThumbnailSize(JpegHeader, Fit) == JpegHeader) return Decode(Bytes, Out, Reason, FileName);
  Picture Full;
  if (!DecodeAs(Type, Bytes, Full, Reason, Type == Format::Jpeg && !Reduced ? 0 : Fit, JpegHeader)) return false;
  const Size Source = Reduced ? JpegHeader : Size{Full.Width, Full.Height};
  Size Target = ThumbnailSize(Source, Fit);
  Target.Width = std::min(Target.Width, Full.Width);
  Target.Height = std::min(Target.Height, Full.Height);
  Picture Small;
  if (Target == Size{Full.Width, Full.Height}) {
    Small = std::move(Full);
  } else {
    try {
      if (!Shrink(Full, Target, Small)) return Fail(Reason, "cannot scale the picture");
    } catch (const std::bad_alloc&) {
      return Fail(Reason, "out of memory");
    }
  }
  // Turned once small: the same pixels as reducing the upright picture, for a fraction of the work.
  if (!Orient(Small, OrientationOf(Type, Bytes))) return Fail(Reason, "out of memory");
  Out = std::move(Small);
  return true;
}

bool DecodeFileThumbnail(const std::string& Path, int Fit, Picture& Out, std::string* Reason) {
  if (Fit < 1) return Fail(Reason, "the thumbnail size is not positive");
  std::vector<std::uint8_t> Data;
  return ReadWholeFile(Path, Data, Reason) && DecodeThumbnail(Data, Fit, Out, Reason, Path);
}

bool CanEncode(Format Type) {
  switch (Type) {
    case Format::Png:
    case Format::Jpeg:
    case Format::Gif:
    case Format::Tiff:
    case Format::Bmp:
    case Format::Jpeg2000: return true;
    default: return false;
  }
}

bool Encode(PictureView Pic, Format Type, std::optional<double> Quality, std::vector<std::uint8_t>& Out,
            std::string* Reason) {
  if (!Pic.Whole() || !SizeAllowed(Pic.Width, Pic.Height))
    return Fail(Reason, "the picture has no valid pixels");
  if (Quality && !(*Quality >= 0.0 && *Quality <= 1.0)) Quality = std::clamp(std::isnan(*Quality) ? 0.0 : *Quality, 0.0, 1.0);
  std::vector<std::uint8_t> Result;
  bool Ok = false;
  try {
    switch (Type) {
      case Format::Png: Ok = PngEncode(Pic, Result, Reason); break;
      case Format::Jpeg: Ok = JpegEncode(Pic, Quality.value_or(0.85), Result, Reason); break;
      case Format::Gif: Ok = GifEncode(Pic, Result, Reason); break;
      case Format::Tiff: Ok = TiffEncode(Pic, Result, Reason); break;
      case Format::Bmp: Ok = BmpEncode(Pic, Result, Reason); break;
      case Format::Jpeg2000: Ok = Jp2Encode(Pic, Quality, Result, Reason); break;
      default: return Fail(Reason, "this type cannot be written");
    }
  } catch (const std::bad_alloc&) {
    return Fail(Reason, "out of memory");
  }
  if (Ok) Out = std::move(Result);
  return Ok;
}

bool EncodeFile(PictureView Pic, Format Type, std::optional<double> Quality, const std::string& Path,
                std::string* Reason, const std::atomic<bool>* Stop) {
  if (Path.empty()) return Fail(Reason, "no file name");
  std::vector<std::uint8_t> Data;
  if (!Encode(Pic, Type, Quality, Data, Reason)) return false;
  if (Stop && *Stop) return Fail(Reason, "stopped");
  std::string Why;
  if (plat::file::ReplaceFile(Path, Data, &Why) != plat::file::ReplaceResult::Replaced)
    return Fail(Reason, "cannot write the file: " + Why);
  return true;
}

int ReadOrientation(ByteSpan Bytes) { return OrientationOf(Sniff(Bytes), Bytes); }

}  // namespace plat::image
