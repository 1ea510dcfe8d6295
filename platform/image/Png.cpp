// PNG reading: libpng reads the header and the chunks before the picture data, skipping every ancillary chunk but
// tRNS unread; the IDAT stream is inflated here, only as far as the picture's rows reach, unfiltered and made pixels.
// libpng's own row reader inflates all the data after the last row, however much a small file holds.
#include <isa-l/crc.h>
#include <isa-l/igzip_lib.h>
#include <png.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <csetjmp>
#include <cstdlib>
#include <memory>
#include <new>

#include "image/Image_p.h"

namespace plat::image::detail {

namespace {

// libpng reports through longjmp: no C++ object may live in the frames it unwinds.
void ReadFn(png_structp Png, png_bytep Out, png_size_t Count) {
  auto* R = static_cast<MemoryFile*>(png_get_io_ptr(Png));
  if (Count > R->Size - R->Pos) png_error(Png, "truncated");
  R->Read(Out, Count);
}

// A block libpng asks for never needs to be larger than a few rows or a chunk of the file; a chunk length
// beyond that is a claim the data cannot back.
png_voidp MallocFn(png_structp Png, png_alloc_size_t Size) {
  const std::size_t Limit = *static_cast<const std::size_t*>(png_get_mem_ptr(Png));
  return Size <= Limit ? std::malloc(Size) : nullptr;
}
void FreeFn(png_structp, png_voidp P) { std::free(P); }

void ErrorFn(png_structp Png, png_const_charp) { png_longjmp(Png, 1); }
void WarningFn(png_structp, png_const_charp) {}

struct ReadGuard {
  png_structp Png = nullptr;
  png_infop Info = nullptr;
  ~ReadGuard() { png_destroy_read_struct(&Png, Info ? &Info : nullptr, nullptr); }
};

// What the header and the chunks before the data say of the rows.
struct PngLayout {
  png_uint_32 Width = 0, Height = 0;
  int Depth = 0, ColorType = 0, Interlace = 0;
  int BitsPerPixel = 0;
  std::size_t FilterUnit = 1;  // the bytes of a pixel, at least one
  // tRNS of a grey or colour picture: the sample values (within the depth) that are transparent.
  bool HasKey = false;
  std::uint16_t Key[3] = {0, 0, 0};
  // Premultiplied pixels of the palette; indexes past its end are opaque black, as libpng made them.
  std::array<std::uint32_t, 256> Palette{};

  std::size_t RowBytes(std::size_t Pixels) const { return (Pixels * std::size_t(BitsPerPixel) + 7) / 8; }
};

std::uint32_t Scale16(unsigned V) { return (V * 255u + 32895u) >> 16; }

// PremultiplyPixel's arithmetic, inlined into the row loops: called per pixel it took a sixth of a 16-bit decode.
inline std::uint32_t Premultiplied(std::uint32_t A, std::uint32_t R, std::uint32_t G, std::uint32_t B) {
  if (A == 255) return 0xFF000000u | R << 16 | G << 8 | B;
  return A << 24 | (R * A / 255) << 16 | (G * A / 255) << 8 | B * A / 255;
}

// One unfiltered row of Count pixels as premultiplied pixels.
void ToPixels(const PngLayout& H, const std::uint8_t* Raw, std::size_t Count, std::uint32_t* Out) {
  const bool Sixteen = H.Depth == 16;
  switch (H.ColorType) {
    case PNG_COLOR_TYPE_RGB:
      if (!Sixteen && !H.HasKey) {
        for (std::size_t X = 0; X < Count; ++X, Raw += 3)
          Out[X] = 0xFF000000u | std::uint32_t(Raw[0]) << 16 | std::uint32_t(Raw[1]) << 8 | Raw[2];
        return;
      }
      for (std::size_t X = 0; X < Count; ++X) {
        unsigned S[3];
        for (int C = 0; C < 3; ++C, Raw += Sixteen ? 2 : 1) S[C] = Sixteen ? Be16(Raw) : *Raw;
        if (H.HasKey && S[0] == H.Key[0] && S[1] == H.Key[1] && S[2] == H.Key[2]) {
          Out[X] = 0;
          continue;
        }
        Out[X] = Sixteen ? 0xFF000000u | Scale16(S[0]) << 16 | Scale16(S[1]) << 8 | Scale16(S[2])
                         : 0xFF000000u | S[0] << 16 | S[1] << 8 | S[2];
      }
      return;
    case PNG_COLOR_TYPE_RGB_ALPHA:
      for (std::size_t X = 0; X < Count; ++X) {
        std::uint32_t S[4];
        if (Sixteen) {
          for (int C = 0; C < 4; ++C, Raw += 2) S[C] = Scale16(Be16(Raw));
        } else {
          for (int C = 0; C < 4; ++C, ++Raw) S[C] = *Raw;
        }
        Out[X] = Premultiplied(S[3], S[0], S[1], S[2]);
      }
      return;
    case PNG_COLOR_TYPE_GRAY_ALPHA:
      for (std::size_t X = 0; X < Count; ++X) {
        const std::uint32_t G = Sixteen ? Scale16(Be16(Raw)) : Raw[0];
        const std::uint32_t A = Sixteen ? Scale16(Be16(Raw + 2)) : Raw[1];
        Raw += Sixteen ? 4 : 2;
        Out[X] = Premultiplied(A, G, G, G);
      }
      return;
    case PNG_COLOR_TYPE_GRAY: {
      const unsigned Mask = (1u << H.Depth) - 1, Step = H.Depth < 8 ? 255 / Mask : 1;
      for (std::size_t X = 0; X < Count; ++X) {
        unsigned V;
        if (Sixteen) {
          V = Be16(Raw + X * 2);
        } else {
          const std::size_t Bit = X * std::size_t(H.Depth);
          V = unsigned(Raw[Bit >> 3] >> (8 - H.Depth - int(Bit & 7))) & Mask;
        }
        if (H.HasKey && V == H.Key[0]) {
          Out[X] = 0;
          continue;
        }
        const std::uint32_t G = Sixteen ? Scale16(V) : V * Step;
        Out[X] = 0xFF000000u | G << 16 | G << 8 | G;
      }
      return;
    }
    default: {  // palette
      const unsigned Mask = (1u << H.Depth) - 1;
      for (std::size_t X = 0; X < Count; ++X) {
        const std::size_t Bit = X * std::size_t(H.Depth);
        Out[X] = H.Palette[unsigned(Raw[Bit >> 3] >> (8 - H.Depth - int(Bit & 7))) & Mask];
      }
      return;
    }
  }
}

// Storage every element of which is written before it is read: taken without a pass clearing it, which for a
// picture a row high and thousands wide cost more than its decoding.
template <class T>
class Uncleared {
 public:
  // False when out of memory.
  bool Hold(std::size_t Count) {
    if (Count <= FCount) return true;
    FData.reset(new (std::nothrow) T[Count]);
    FCount = FData ? Count : 0;
    return bool(FData);
  }
  T* data() const { return FData.get(); }

 private:
  std::unique_ptr<T[]> FData;
  std::size_t FCount = 0;
};

inline int PaethPick(int A, int B, int C) {
  const int Pa = std::abs(B - C), Pb = std::abs(A - C), Pc = std::abs(A + B - 2 * C);
  if (Pa <= Pb && Pa <= Pc) return A;
  return Pb <= Pc ? B : C;
}

// Undoes a row's filtering in place; Prev is the row above, unfiltered, or null above a pass's first row (zeros).
bool Unfilter(int Type, std::uint8_t* Row, const std::uint8_t* Prev, std::size_t Len, std::size_t Unit) {
  const std::size_t Start = std::min(Unit, Len);
  if (!Prev) {
    // Up adds nothing, the average halves the left byte alone and Paeth predicts the left byte.
    if (Type == 3) {
      for (std::size_t I = Unit; I < Len; ++I) Row[I] = std::uint8_t(Row[I] + (Row[I - Unit] >> 1));
      return true;
    }
    if (Type == 2) return true;
    if (Type == 4) Type = 1;
  }
  switch (Type) {
    case 0:
      return true;
    case 1:
      for (std::size_t I = Unit; I < Len; ++I) Row[I] = std::uint8_t(Row[I] + Row[I - Unit]);
      return true;
    case 2:
      for (std::size_t I = 0; I < Len; ++I) Row[I] = std::uint8_t(Row[I] + Prev[I]);
      return true;
    case 3:
      for (std::size_t I = 0; I < Start; ++I) Row[I] = std::uint8_t(Row[I] + (Prev[I] >> 1));
      for (std::size_t I = Unit; I < Len; ++I) Row[I] = std::uint8_t(Row[I] + ((Row[I - Unit] + Prev[I]) >> 1));
      return true;
    case 4:
      for (std::size_t I = 0; I < Start; ++I) Row[I] = std::uint8_t(Row[I] + Prev[I]);
      for (std::size_t I = Unit; I < Len; ++I)
        Row[I] = std::uint8_t(Row[I] + PaethPick(Row[I - Unit], Prev[I], Prev[I - Unit]));
      return true;
    default:
      return false;
  }
}

// The IDAT chunks' data as one zlib stream, inflated on demand. Each chunk's CRC is checked as it is entered; the
// chunks past the one holding the last row asked for are never looked at.
class IdatStream {
 public:
  // Pos is just past the first IDAT's type, where libpng stops reading.
  bool Start(ByteSpan File, std::size_t Pos, std::string* Reason) {
    FFile = File;
    FPos = Pos;
    if (!Enter(Be32(File.data() + Pos - 8), Reason)) return false;
    std::uint8_t Head[2];
    for (std::uint8_t& B : Head) {
      while (FLeft == 0)
        if (!Next(Reason)) return false;
      B = FFile[FPos++];
      --FLeft;
    }
    // Deflate with a window of at most 32 KB and no preset dictionary, its check bits right.
    if ((Head[0] & 15) != 8 || (Head[0] >> 4) > 7 || (Head[1] & 0x20) || (Head[0] * 256 + Head[1]) % 31)
      return Fail(Reason, "the PNG data is damaged or truncated");
    try {
      FState.reset(new inflate_state);  // set up by isal_inflate_init, not cleared first
    } catch (const std::bad_alloc&) {
      return Fail(Reason, "out of memory");
    }
    isal_inflate_init(FState.get());
    FState->crc_flag = ISAL_DEFLATE;
    return true;
  }

  // The next Count bytes of the inflated stream; false with a reason when the data is damaged or ends first.
  bool Read(std::uint8_t* Out, std::size_t Count, std::string* Reason) {
    inflate_state& Z = *FState;
    Z.next_out = Out;
    Z.avail_out = std::uint32_t(Count);
    while (Z.avail_out > 0) {
      // The inflater may still hold output of data it took: the data's end is only an error once that is out too.
      if (Z.avail_in == 0 && Z.block_state != ISAL_BLOCK_FINISH && FEnd.empty()) {
        while (FLeft == 0 && FEnd.empty())
          if (!Next(&FEnd) && FEnd.empty()) FEnd = "the PNG data is damaged or truncated";
        Z.next_in = const_cast<std::uint8_t*>(FFile.data() + FPos);
        Z.avail_in = std::uint32_t(FLeft);
        FPos += FLeft;
        FLeft = 0;
      }
      const std::uint32_t InBefore = Z.avail_in, OutBefore = Z.avail_out;
      if (isal_inflate(&Z) < 0) return Fail(Reason, "the PNG data is damaged or truncated");
      if (Z.avail_in == InBefore && Z.avail_out == OutBefore)
        return Fail(Reason, !FEnd.empty()                        ? std::string_view(FEnd)
                            : Z.block_state == ISAL_BLOCK_FINISH ? "the PNG data ends before the picture does"
                                                                 : "the PNG data is damaged");
    }
    return true;
  }

 private:
  // Takes the chunk whose data starts at FPos, Length long, after checking that it is whole and its CRC.
  bool Enter(std::uint32_t Length, std::string* Reason) {
    if (Length > 0x7FFFFFFFu || FFile.size() - FPos < std::size_t(Length) + 4)
      return Fail(Reason, "the PNG data is damaged or truncated");
    const std::uint8_t* Type = FFile.data() + FPos - 4;
    if (crc32_gzip_refl(0, Type, std::uint64_t(Length) + 4) != Be32(FFile.data() + FPos + Length))
      return Fail(Reason, "the PNG data is damaged or truncated");
    FLeft = Length;
    return true;
  }
  // Moves past the chunk just read to the next, which must be an IDAT.
  bool Next(std::string* Reason) {
    FPos += 4;  // the CRC
    if (FFile.size() - FPos < 8 || std::memcmp(FFile.data() + FPos + 4, "IDAT", 4) != 0)
      return Fail(Reason, "the PNG data ends before the picture does");
    const std::uint32_t Length = Be32(FFile.data() + FPos);
    FPos += 8;
    return Enter(Length, Reason);
  }

  ByteSpan FFile;
  std::size_t FPos = 0;   // the next byte of the current chunk's data
  std::size_t FLeft = 0;  // the current chunk's data not yet taken
  std::string FEnd;       // why no more data can be had, once none can
  std::unique_ptr<inflate_state> FState;
};

// Rows as they come, a block at a time: the stream is inflated in pieces of at least a few hundred kilobytes, and
// only the row above is kept across blocks.
class RowReader {
 public:
  RowReader(IdatStream& Stream, const PngLayout& H) : FStream(Stream), FHeader(H) {}

  // Starts a pass (or the whole picture) of Rows rows of Pixels pixels each.
  bool StartPass(std::size_t Pixels, std::size_t Rows, std::string* Reason) {
    FLen = FHeader.RowBytes(Pixels);
    FLine = FLen + 1;
    FRowsLeft = Rows;
    FBlockRows = std::max<std::size_t>(1, std::min(Rows, (std::size_t(256) << 10) / FLine));
    FAt = FInBlock = 0;
    FPrevRow = nullptr;
    return FBlock.Hold(FBlockRows * FLine) || Fail(Reason, "out of memory");
  }

  // The next row, unfiltered; null with a reason when the data is damaged or ends first.
  const std::uint8_t* Next(std::string* Reason) {
    if (FAt == FInBlock) {
      if (FPrevRow) {
        if (!FPrev.Hold(FLen)) {
          Fail(Reason, "out of memory");
          return nullptr;
        }
        std::memcpy(FPrev.data(), FPrevRow, FLen);
        FPrevRow = FPrev.data();
      }
      FInBlock = std::min(FBlockRows, FRowsLeft);
      FAt = 0;
      if (!FStream.Read(FBlock.data(), FInBlock * FLine, Reason)) return nullptr;
    }
    std::uint8_t* Line = FBlock.data() + FAt * FLine;
    ++FAt;
    --FRowsLeft;
    if (!Unfilter(Line[0], Line + 1, FPrevRow, FLen, FHeader.FilterUnit)) {
      Fail(Reason, "the PNG data is damaged");
      return nullptr;
    }
    FPrevRow = Line + 1;
    return Line + 1;
  }

 private:
  IdatStream& FStream;
  const PngLayout& FHeader;
  std::size_t FLen = 0, FLine = 0, FRowsLeft = 0, FBlockRows = 0, FAt = 0, FInBlock = 0;
  Uncleared<std::uint8_t> FBlock, FPrev;
  const std::uint8_t* FPrevRow = nullptr;
};

// The state that lives across setjmp: reached through a pointer, never a modified local.
struct DecodeState {
  Picture* Out = nullptr;
  std::string* Reason = nullptr;
  bool HeaderOnly = false;
  Size HeaderSize;
  // A reduced decode: the longest side at most Fit (0 decodes whole), made as the rows come.
  int Fit = 0;
  PngLayout Head;
  std::size_t IdatPos = 0;
};

// Reads the header and the chunks up to the first IDAT through libpng.
bool ReadLayout(ByteSpan Bytes, DecodeState& S) {
  MemoryFile Reader{Bytes.data(), nullptr, Bytes.size(), 0};
  const std::size_t BlockLimit = std::max<std::size_t>(Bytes.size() + 1, 4u << 20);
  ReadGuard G;
  G.Png = png_create_read_struct_2(PNG_LIBPNG_VER_STRING, nullptr, ErrorFn, WarningFn,
                                   const_cast<std::size_t*>(&BlockLimit), MallocFn, FreeFn);
  if (!G.Png) return Fail(S.Reason, "out of memory");
  G.Info = png_create_info_struct(G.Png);
  if (!G.Info) return Fail(S.Reason, "out of memory");
  if (setjmp(png_jmpbuf(G.Png))) return Fail(S.Reason, "the PNG data is damaged or truncated");
  png_set_read_fn(G.Png, &Reader, ReadFn);
  png_set_user_limits(G.Png, MaxSide, MaxSide);
  png_set_chunk_malloc_max(G.Png, 64u << 20);
  // Text, colour profiles and the like change no pixel here: skipped, never inflated.
  png_set_keep_unknown_chunks(G.Png, PNG_HANDLE_CHUNK_NEVER, nullptr, -1);
  png_read_info(G.Png, G.Info);
  PngLayout& H = S.Head;
  png_get_IHDR(G.Png, G.Info, &H.Width, &H.Height, &H.Depth, &H.ColorType, &H.Interlace, nullptr, nullptr);
  S.IdatPos = Reader.Pos;
  if (S.HeaderOnly) return true;
  H.BitsPerPixel = H.Depth * png_get_channels(G.Png, G.Info);
  H.FilterUnit = std::size_t(std::max(1, H.BitsPerPixel / 8));
  png_bytep TransAlpha = nullptr;
  int TransCount = 0;
  png_color_16p TransColor = nullptr;
  const bool Trans = png_get_tRNS(G.Png, G.Info, &TransAlpha, &TransCount, &TransColor) & PNG_INFO_tRNS;
  if (H.ColorType == PNG_COLOR_TYPE_PALETTE) {
    png_colorp Colors = nullptr;
    int Count = 0;
    png_get_PLTE(G.Png, G.Info, &Colors, &Count);
    H.Palette.fill(0xFF000000u);
    for (int I = 0; I < std::min(Count, 256); ++I) {
      const std::uint32_t A = Trans && I < TransCount ? TransAlpha[I] : 255;
      H.Palette[std::size_t(I)] = PackStraight(Colors[I].red, Colors[I].green, Colors[I].blue, A);
    }
  } else if (Trans && TransColor && !(H.ColorType & PNG_COLOR_MASK_ALPHA)) {
    // As libpng compares them: within the depth.
    const unsigned Mask = H.Depth == 16 ? 0xFFFFu : (1u << H.Depth) - 1;
    H.HasKey = true;
    if (H.ColorType == PNG_COLOR_TYPE_GRAY) {
      H.Key[0] = std::uint16_t(TransColor->gray & Mask);
    } else {
      H.Key[0] = std::uint16_t(TransColor->red & Mask);
      H.Key[1] = std::uint16_t(TransColor->green & Mask);
      H.Key[2] = std::uint16_t(TransColor->blue & Mask);
    }
  }
  return true;
}

constexpr int PassStartX[7] = {0, 4, 0, 2, 0, 1, 0}, PassStartY[7] = {0, 0, 4, 0, 2, 0, 1};
constexpr int PassStepX[7] = {8, 8, 4, 4, 2, 2, 1}, PassStepY[7] = {8, 8, 8, 4, 4, 2, 2};

// An interlaced picture's first passes hold every 8th, 4th or 2nd pixel of every 8th, 4th or 2nd row: the coarsest
// of those grids that still covers Target, as the number of passes that make it and its step; 0 passes for none.
int PassesFor(Size Source, Size Target, int& Step) {
  for (const auto& [Passes, St] : {std::pair{1, 8}, std::pair{3, 4}, std::pair{5, 2}}) {
    Step = St;
    if ((Source.Width + St - 1) / St >= Target.Width && (Source.Height + St - 1) / St >= Target.Height) return Passes;
  }
  Step = 1;
  return 0;
}

// The first Passes passes of an interlaced picture, each pixel put at its place divided by Step in Out (which holds
// the picture's size divided by Step, rounded up).
bool ReadPasses(RowReader& Rows, const PngLayout& H, int Passes, int Step, Picture& Out, std::string* Reason) {
  Uncleared<std::uint32_t> Pixels;
  for (int Pass = 0; Pass < Passes; ++Pass) {
    const png_uint_32 Cols =
        (H.Width + png_uint_32(PassStepX[Pass] - PassStartX[Pass]) - 1) / png_uint_32(PassStepX[Pass]);
    const png_uint_32 Lines =
        (H.Height + png_uint_32(PassStepY[Pass] - PassStartY[Pass]) - 1) / png_uint_32(PassStepY[Pass]);
    // An empty pass has no bytes at all, not even its rows' filter bytes.
    if (Cols == 0 || Lines == 0) continue;
    if (!Pixels.Hold(Cols)) return Fail(Reason, "out of memory");
    if (!Rows.StartPass(Cols, Lines, Reason)) return false;
    for (png_uint_32 R = 0; R < Lines; ++R) {
      const std::uint8_t* Raw = Rows.Next(Reason);
      if (!Raw) return false;
      ToPixels(H, Raw, Cols, Pixels.data());
      const std::size_t Y = (PassStartY[Pass] + std::size_t(R) * std::size_t(PassStepY[Pass])) / std::size_t(Step);
      std::uint32_t* Dst = Out.Pixels.data() + Y * std::size_t(Out.Width);
      for (png_uint_32 I = 0; I < Cols; ++I)
        Dst[(PassStartX[Pass] + std::size_t(I) * std::size_t(PassStepX[Pass])) / std::size_t(Step)] = Pixels.data()[I];
    }
  }
  return true;
}

bool Run(ByteSpan Bytes, DecodeState& S) {
  if (!ReadLayout(Bytes, S)) return false;
  const PngLayout& H = S.Head;
  const png_uint_32 W = H.Width, Ht = H.Height;
  if (S.HeaderOnly) {
    S.HeaderSize = {int(W), int(Ht)};
    return true;
  }
  if (!SizeAllowed(W, Ht)) return Fail(S.Reason, "the picture is too large");
  // Deflate packs at most 1032 bytes into one; each row also carries a filter byte.
  const double RawBytes = double(Ht) * (double(H.RowBytes(W)) + 1.0);
  if (!DataCanHold(std::int64_t(W) * Ht, RawBytes / 1032.0, Bytes.size()))
    return Fail(S.Reason, "the PNG data is too short for the picture it claims");

  const Size Target = S.Fit > 0 ? ThumbnailSize({int(W), int(Ht)}, S.Fit) : Size{int(W), int(Ht)};
  const bool Reduce = Target != Size{int(W), int(Ht)};
  const bool Interlaced = H.Interlace != PNG_INTERLACE_NONE;
  int Step = 1;
  const int Passes = Reduce && Interlaced ? PassesFor({int(W), int(Ht)}, Target, Step) : 0;

  IdatStream Stream;
  if (!Stream.Start(Bytes, S.IdatPos, S.Reason)) return false;
  RowReader Rows(Stream, H);
  Uncleared<std::uint32_t> Row;

  if (Reduce && (!Interlaced || Passes > 0)) {
    // Only a block of rows, the sums and the result (or the coarse grid of the first passes) are held.
    if (Passes > 0) {
      Picture Grid;
      if (!Allocate(Grid, (W + png_uint_32(Step) - 1) / png_uint_32(Step),
                    (Ht + png_uint_32(Step) - 1) / png_uint_32(Step), S.Reason) ||
          !ReadPasses(Rows, H, Passes, Step, Grid, S.Reason))
        return false;
      // The passes left are not read: nothing of them is needed.
      return Shrink(Grid, Target, *S.Out) || Fail(S.Reason, "cannot scale the picture");
    }
    RowShrinker Shrinker;
    if (!Row.Hold(W)) return Fail(S.Reason, "out of memory");
    if (!Shrinker.Start({int(W), int(Ht)}, Target, S.Reason) || !Rows.StartPass(W, Ht, S.Reason)) return false;
    for (png_uint_32 Y = 0; Y < Ht; ++Y) {
      const std::uint8_t* Raw = Rows.Next(S.Reason);
      if (!Raw) return false;
      std::uint32_t* Into = Shrinker.RowRoom(Row.data());
      ToPixels(H, Raw, W, Into);
      Shrinker.AddRow(Into);
    }
    *S.Out = std::move(Shrinker.Result());
    return true;
  }

  if (Interlaced) {
    // Passes visit every row many times: the whole picture is needed at once.
    return Allocate(*S.Out, W, Ht, S.Reason) && ReadPasses(Rows, H, 7, 1, *S.Out, S.Reason);
  }
  if (!Reserve(*S.Out, W, Ht, S.Reason) || !Rows.StartPass(W, Ht, S.Reason)) return false;
  PageFeeder Feeder;
  Feeder.Start(*S.Out);
  for (png_uint_32 Y = 0; Y < Ht; ++Y) {
    const std::uint8_t* Raw = Rows.Next(S.Reason);
    if (!Raw) return false;
    S.Out->Pixels.resize(std::size_t(Y + 1) * W);
    ToPixels(H, Raw, W, S.Out->Pixels.data() + std::size_t(Y) * W);
    Feeder.Reached(S.Out->Pixels.size() * sizeof(std::uint32_t));
  }
  return true;
}

}  // namespace

bool PngSize(ByteSpan Bytes, Size& Out) {
  DecodeState S;
  S.HeaderOnly = true;
  if (!Run(Bytes, S)) return false;
  Out = S.HeaderSize;
  return true;
}

bool PngDecode(ByteSpan Bytes, Picture& Out, std::string* Reason, int Fit) {
  DecodeState S;
  S.Out = &Out;
  S.Reason = Reason;
  S.Fit = Fit;
  return Run(Bytes, S);
}

}  // namespace plat::image::detail
