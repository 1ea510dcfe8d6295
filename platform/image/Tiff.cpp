/*
 * Decodes the first page of a TIFF to premultiplied 0xAARRGGBB pixels, and encodes such pixels as
 * an LZW TIFF, with libtiff doing the parsing and packing. libtiff reaches the data through
 * callbacks: one set works on a MemoryFile, the other on a FileSource over a descriptor. The size,
 * orientation and decode calls each open a handle of their own and share no state. For
 * orientations 5 to 8 the size calls give width and height swapped while the decoded picture keeps
 * the stored ones, so its user still has to turn it by TiffOrientation.
 */
#include <tiffio.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <memory>

#include "image/Image_p.h"

namespace plat::image::detail {

namespace {

// A negative count gives 0 bytes; cast to size_t it would become a huge request.
tmsize_t ReadProc(thandle_t H, void* Buf, tmsize_t Count) {
  return Count < 0 ? 0 : tmsize_t(static_cast<MemoryFile*>(H)->Read(Buf, std::size_t(Count)));
}

// All or nothing: the full count or -1, as libtiff compares the result with what it asked to
// write.
tmsize_t WriteProc(thandle_t H, void* Buf, tmsize_t Count) {
  return Count >= 0 && static_cast<MemoryFile*>(H)->Write(Buf, std::size_t(Count)) ? Count : -1;
}

// Offset is unsigned, so a step back arrives wrapped and the addition wraps it back: Pos 100 plus
// 2^64 - 10 gives 90.
toff_t SeekProc(thandle_t H, toff_t Offset, int Whence) {
  auto* F = static_cast<MemoryFile*>(H);
  const std::uint64_t Base = Whence == SEEK_CUR ? F->Pos : Whence == SEEK_END ? F->Size : 0;
  const std::uint64_t Target = Base + Offset;
  return F->SeekTo(Target) ? Target : toff_t(-1);
}

// Nothing to release: the MemoryFile or FileSource is a local of the function that opened the
// handle.
int CloseProc(thandle_t) { return 0; }
toff_t SizeProc(thandle_t H) { return static_cast<MemoryFile*>(H)->Size; }
// Returning 0 tells libtiff that there is no mapping, so it goes through the read callback.
int MapProc(thandle_t, void**, toff_t*) { return 0; }
void UnmapProc(thandle_t, void*, toff_t) {}

// Returning 1 marks the message as handled, which keeps libtiff from passing it on to the
// process-wide handler that prints it.
int QuietHandler(TIFF*, void*, const char*, const char*, va_list) { return 1; }

struct TiffCloser {
  void operator()(TIFF* T) const { TIFFClose(T); }
};
using TiffHandle = std::unique_ptr<TIFF, TiffCloser>;

// The handlers belong to the one handle opened with these options, so other users of libtiff in
// the process keep theirs. Null when the allocation fails.
std::unique_ptr<TIFFOpenOptions, void (*)(TIFFOpenOptions*)> QuietOptions() {
  std::unique_ptr<TIFFOpenOptions, void (*)(TIFFOpenOptions*)> Options(TIFFOpenOptionsAlloc(), TIFFOpenOptionsFree);
  if (Options) {
    TIFFOpenOptionsSetErrorHandlerExtR(Options.get(), QuietHandler, nullptr);
    TIFFOpenOptionsSetWarningHandlerExtR(Options.get(), QuietHandler, nullptr);
    // Caps a single allocation at 1 GiB, so that a damaged header cannot make libtiff ask for more
    // at once.
    TIFFOpenOptionsSetMaxSingleMemAlloc(Options.get(), tmsize_t(1) << 30);
  }
  return Options;
}

// File must outlive the returned handle, since closing it can still call back into File.
TiffHandle Open(MemoryFile& File, const char* Mode) {
  auto Options = QuietOptions();
  if (!Options) return nullptr;
  return TiffHandle(TIFFClientOpenExt("memory", Mode, &File, ReadProc, WriteProc, SeekProc, CloseProc, SizeProc,
                                      MapProc, UnmapProc, Options.get()));
}

// Ends the image only after a successful begin. Declare it after the TiffHandle, so that it is
// destroyed before the TIFF closes.
struct RgbaImage {
  TIFFRGBAImage Img{};
  bool Begun = false;
  ~RgbaImage() {
    if (Begun) TIFFRGBAImageEnd(&Img);
  }
};

// The fewest bytes that can hold the first page: raw samples as they are; compressed ones at best as LZW packs
// them (4096 bytes per 12-bit code). Fax codes can spend a single bit on a blank row, but no real page is that
// empty, and a few hundred bytes must not claim a gigabyte.
double LeastBytesFor(TIFF* Tif) {
  std::uint32_t W = 0, H = 0;
  std::uint16_t Bits = 1, Samples = 1, Compression = COMPRESSION_NONE;
  TIFFGetField(Tif, TIFFTAG_IMAGEWIDTH, &W);
  TIFFGetField(Tif, TIFFTAG_IMAGELENGTH, &H);
  TIFFGetFieldDefaulted(Tif, TIFFTAG_BITSPERSAMPLE, &Bits);
  TIFFGetFieldDefaulted(Tif, TIFFTAG_SAMPLESPERPIXEL, &Samples);
  TIFFGetFieldDefaulted(Tif, TIFFTAG_COMPRESSION, &Compression);
  // Doubles keep the product from overflowing. For 1000 x 1000 with 3 samples of 8 bits Raw is
  // 3,000,000 bytes; compressed, at least 3,000,000 * 1.5 / 4096, about 1099.
  const double Raw = double(W) * H * Bits * Samples / 8.0;
  return Compression == COMPRESSION_NONE ? Raw : Raw * 1.5 / 4096.0;
}

// libtiff's client callbacks over an open file, reading only what it asks for.
struct FileSource {
  int Fd;
  std::uint64_t Size;
  std::uint64_t Pos;
};

tmsize_t FileReadProc(thandle_t H, void* Buf, tmsize_t Count) {
  auto* F = static_cast<FileSource*>(H);
  if (Count <= 0 || F->Pos >= F->Size) return 0;
  std::size_t Done = 0;
  // Stops at the stated size: with Size 100, Pos 90 and Count 50, 10 bytes are wanted.
  const std::size_t Want = std::size_t(std::min<std::uint64_t>(std::uint64_t(Count), F->Size - F->Pos));
  while (Done < Want) {
    const ssize_t N = ::pread(F->Fd, static_cast<char*>(Buf) + Done, Want - Done, off_t(F->Pos + Done));
    if (N < 0 && errno == EINTR) continue;
    // An error or an early end returns what was read so far; libtiff sees the short count.
    if (N <= 0) break;
    Done += std::size_t(N);
  }
  F->Pos += Done;
  return tmsize_t(Done);
}

tmsize_t FileWriteProc(thandle_t, void*, tmsize_t) { return -1; }

toff_t FileSeekProc(thandle_t H, toff_t Offset, int Whence) {
  auto* F = static_cast<FileSource*>(H);
  const std::uint64_t Base = Whence == SEEK_CUR ? F->Pos : Whence == SEEK_END ? F->Size : 0;
  const std::uint64_t Target = Base + Offset;
  // Standing exactly at the end is allowed. A step back past the start wraps to a huge target and
  // fails here too, leaving Pos as it was.
  if (Target > F->Size) return toff_t(-1);
  F->Pos = Target;
  return Target;
}

toff_t FileSizeProc(thandle_t H) { return static_cast<FileSource*>(H)->Size; }

// The orientation the decoder leaves to be applied after it: the transposing 5 to 8, else 1.
int LeftToTurn(TIFF* Tif) {
  std::uint16_t Orientation = ORIENTATION_TOPLEFT;
  if (!TIFFGetFieldDefaulted(Tif, TIFFTAG_ORIENTATION, &Orientation)) return 1;
  return Orientation >= 5 && Orientation <= 8 ? Orientation : 1;
}

// The upright size, as the picture is read.
bool HeaderSize(TIFF* Tif, Size& Out) {
  std::uint32_t W = 0, H = 0;
  if (!TIFFGetField(Tif, TIFFTAG_IMAGEWIDTH, &W) || !TIFFGetField(Tif, TIFFTAG_IMAGELENGTH, &H)) return false;
  // Checked while still unsigned, so that the casts to int below cannot turn negative.
  if (W > std::uint32_t(MaxSide) || H > std::uint32_t(MaxSide)) return false;
  // Stored as 300 x 200 with orientation 6, the size given is 200 x 300.
  Out = LeftToTurn(Tif) >= 5 ? Size{int(H), int(W)} : Size{int(W), int(H)};
  return true;
}

}  // namespace

// Length is taken as the end of the file. The descriptor stays open and its own position does not
// move, as pread takes explicit offsets.
bool TiffFileSize(int Fd, std::uint64_t Length, Size& Out) {
  FileSource Source{Fd, Length, 0};
  auto Options = QuietOptions();
  if (!Options) return false;
  TiffHandle Tif(TIFFClientOpenExt("file", "rm", &Source, FileReadProc, FileWriteProc, FileSeekProc, CloseProc,
                                   FileSizeProc, MapProc, UnmapProc, Options.get()));
  return Tif && HeaderSize(Tif.get(), Out);
}

bool TiffSize(ByteSpan Bytes, Size& Out) {
  MemoryFile File{Bytes.data(), nullptr, Bytes.size(), 0};
  TiffHandle Tif = Open(File, "rm");
  return Tif && HeaderSize(Tif.get(), Out);
}

int TiffOrientation(ByteSpan Bytes) {
  MemoryFile File{Bytes.data(), nullptr, Bytes.size(), 0};
  TiffHandle Tif = Open(File, "rm");
  return Tif ? LeftToTurn(Tif.get()) : 1;
}

bool TiffDecode(ByteSpan Bytes, Picture& Out, std::string* Reason) {
  MemoryFile File{Bytes.data(), nullptr, Bytes.size(), 0};
  TiffHandle Tif = Open(File, "rm");
  if (!Tif) return Fail(Reason, "no TIFF picture");
  char Message[1024] = {};
  if (!TIFFRGBAImageOK(Tif.get(), Message)) return Fail(Reason, "this kind of TIFF cannot be read");
  RgbaImage Rgba;
  // The 1 makes a read error stop the decoding, so a damaged strip fails the call instead of
  // leaving a gap.
  if (!TIFFRGBAImageBegin(&Rgba.Img, Tif.get(), 1, Message)) return Fail(Reason, "this kind of TIFF cannot be read");
  Rgba.Begun = true;
  if (!SizeAllowed(Rgba.Img.width, Rgba.Img.height)) return Fail(Reason, "the picture is too large");
  // Comes before Allocate, so that a tiny file claiming a huge picture is refused before memory is
  // taken for it.
  if (!DataCanHold(std::int64_t(Rgba.Img.width) * Rgba.Img.height, LeastBytesFor(Tif.get()), Bytes.size()))
    return Fail(Reason, "the TIFF data is too short for the picture it claims");
  // The flips 1 to 4 are applied here; the transposing 5 to 8 stay as stored and ReadOrientation reports them.
  const std::uint16_t Orientation = Rgba.Img.orientation;
  // Asking for the stored orientation makes libtiff flip nothing; left unset, it would deliver the
  // rows bottom up.
  Rgba.Img.req_orientation = Orientation >= 5 && Orientation <= 8 ? Orientation : ORIENTATION_TOPLEFT;
  // Straight alpha is premultiplied through this table: make it round as the colour routines do.
  if (Rgba.Img.UaToAa)
    for (unsigned A = 0; A < 256; ++A)
      for (unsigned V = 0; V < 256; ++V) Rgba.Img.UaToAa[A * 256 + V] = std::uint8_t(V * A / 255);
  if (!Allocate(Out, Rgba.Img.width, Rgba.Img.height, Reason)) return false;
  // On failure Out is already allocated and may be partly filled: use it only after true.
  if (!TIFFRGBAImageGet(&Rgba.Img, Out.Pixels.data(), Rgba.Img.width, Rgba.Img.height))
    return Fail(Reason, "the TIFF data is damaged or truncated");
  // libtiff packs R in the low byte: swap red and blue into 0xAARRGGBB.
  for (std::uint32_t& P : Out.Pixels) P = (P & 0xFF00FF00u) | ((P & 0xFF) << 16) | ((P >> 16) & 0xFF);
  return true;
}

bool TiffEncode(const PictureView& Pic, std::vector<std::uint8_t>& Out, std::string* Reason) {
  std::vector<std::uint8_t> Data;
  MemoryFile File{nullptr, &Data, 0, 0};
  {
    // This scope closes the handle before Data is resized and moved, as closing may still write
    // through File.
    TiffHandle Tif = Open(File, "w");
    if (!Tif) return Fail(Reason, "cannot write the TIFF data");
    TIFF* T = Tif.get();
    // The pixels are already premultiplied, which is what associated alpha declares, so the
    // colours go out undivided.
    const std::uint16_t Extra[] = {EXTRASAMPLE_ASSOCALPHA};
    TIFFSetField(T, TIFFTAG_IMAGEWIDTH, std::uint32_t(Pic.Width));
    TIFFSetField(T, TIFFTAG_IMAGELENGTH, std::uint32_t(Pic.Height));
    TIFFSetField(T, TIFFTAG_BITSPERSAMPLE, 8);
    TIFFSetField(T, TIFFTAG_SAMPLESPERPIXEL, 4);
    TIFFSetField(T, TIFFTAG_EXTRASAMPLES, 1, Extra);
    TIFFSetField(T, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
    TIFFSetField(T, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(T, TIFFTAG_ORIENTATION, ORIENTATION_TOPLEFT);
    TIFFSetField(T, TIFFTAG_COMPRESSION, COMPRESSION_LZW);
    // Must follow the compression tag: libtiff knows the predictor only once the LZW codec is set.
    TIFFSetField(T, TIFFTAG_PREDICTOR, PREDICTOR_HORIZONTAL);
    // The default is worked out from the bytes in a row, so width, bits and samples have to be set
    // before.
    TIFFSetField(T, TIFFTAG_ROWSPERSTRIP, TIFFDefaultStripSize(T, 0));
    std::vector<std::uint8_t> Row(std::size_t(Pic.Width) * 4);
    for (int Y = 0; Y < Pic.Height; ++Y) {
      const std::uint32_t* Src = Pic.Pixels + std::size_t(Y) * std::size_t(Pic.Width);
      for (int X = 0; X < Pic.Width; ++X) {
        const std::uint32_t P = Src[X];
        // TIFF wants R, G, B, A in byte order: 0x80402010 becomes 40 20 10 80, whatever the
        // machine's endianness.
        Row[std::size_t(X) * 4 + 0] = std::uint8_t(P >> 16);
        Row[std::size_t(X) * 4 + 1] = std::uint8_t(P >> 8);
        Row[std::size_t(X) * 4 + 2] = std::uint8_t(P);
        Row[std::size_t(X) * 4 + 3] = std::uint8_t(P >> 24);
      }
      if (TIFFWriteScanline(T, Row.data(), std::uint32_t(Y), 0) < 0) return Fail(Reason, "cannot write the TIFF data");
    }
    // Flushes the last strip and writes the tags. Called explicitly because TIFFClose reports no
    // failure.
    if (!TIFFWriteDirectory(T)) return Fail(Reason, "cannot write the TIFF data");
  }
  Data.resize(File.Size);
  // Out is replaced only here, so a failed encode leaves it untouched.
  Out = std::move(Data);
  return true;
}

}  // namespace plat::image::detail
