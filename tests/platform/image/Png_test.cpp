// The PNG reader against libpng's own, on every kind of file libpng writes, and what it does with data beyond the
// picture's rows.
#include <gtest/gtest.h>
#include <png.h>
#include <zlib.h>

#include <chrono>
#include <csetjmp>
#include <cstring>
#include <random>

#include "support/CpuClock.h"
#include "support/ImageTestUtil.h"

using namespace imagetest;
using plat::image::Size;

namespace {

struct Kind {
  int ColorType;
  int Depth;
  bool Trns;
};

int Channels(int ColorType) {
  switch (ColorType) {
    case PNG_COLOR_TYPE_RGB:
      return 3;
    case PNG_COLOR_TYPE_RGB_ALPHA:
      return 4;
    case PNG_COLOR_TYPE_GRAY_ALPHA:
      return 2;
    default:
      return 1;
  }
}

struct MemoryIo {
  Bytes* Out = nullptr;
  const Bytes* In = nullptr;
  std::size_t Pos = 0;
};

void WriteData(png_structp Png, png_bytep Data, png_size_t Length) {
  auto* Io = static_cast<MemoryIo*>(png_get_io_ptr(Png));
  Io->Out->insert(Io->Out->end(), Data, Data + Length);
}
void ReadData(png_structp Png, png_bytep Data, png_size_t Length) {
  auto* Io = static_cast<MemoryIo*>(png_get_io_ptr(Png));
  if (Length > Io->In->size() - Io->Pos) png_error(Png, "truncated");
  std::memcpy(Data, Io->In->data() + Io->Pos, Length);
  Io->Pos += Length;
}
void Quiet(png_structp, png_const_charp) {}

// A W x H picture of the kind, random samples, every row filtered with Filter (a PNG_FILTER_ flag), written by libpng.
// A palette has fewer entries than the depth can index, so some pixels name none; a transparent colour is the first
// pixel's, so it occurs, and in pictures of an odd width it has bits set above the depth, which readers ignore.
Bytes LibpngWrites(const Kind& K, int W, int H, bool Interlaced, int Filter, std::mt19937& Random) {
  const std::size_t RowBytes = (std::size_t(W) * std::size_t(Channels(K.ColorType) * K.Depth) + 7) / 8;
  std::vector<Bytes> Rows(std::size_t(H), Bytes(RowBytes, 0));
  for (Bytes& Row : Rows)
    for (std::uint8_t& B : Row) B = std::uint8_t(Random());
  Bytes Out;
  MemoryIo Io{&Out};
  png_structp Png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, Quiet);
  png_infop Info = png_create_info_struct(Png);
  if (setjmp(png_jmpbuf(Png))) {
    png_destroy_write_struct(&Png, &Info);
    ADD_FAILURE() << "libpng cannot write the kind " << K.ColorType << "/" << K.Depth;
    return {};
  }
  png_set_write_fn(Png, &Io, WriteData, nullptr);
  png_set_check_for_invalid_index(Png, 0);
  png_set_filter(Png, PNG_FILTER_TYPE_BASE, Filter);
  png_set_IHDR(Png, Info, png_uint_32(W), png_uint_32(H), K.Depth, K.ColorType,
               Interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_BASE, PNG_FILTER_TYPE_BASE);
  std::vector<png_color> Palette;
  Bytes Alpha;
  if (K.ColorType == PNG_COLOR_TYPE_PALETTE) {
    Palette.resize(std::max<std::size_t>(1, (std::size_t(1) << K.Depth) * 3 / 4));
    for (png_color& C : Palette) C = {std::uint8_t(Random()), std::uint8_t(Random()), std::uint8_t(Random())};
    png_set_PLTE(Png, Info, Palette.data(), int(Palette.size()));
    if (K.Trns) {
      Alpha.resize((Palette.size() + 1) / 2);
      for (std::uint8_t& A : Alpha) A = std::uint8_t(Random());
      png_set_tRNS(Png, Info, Alpha.data(), int(Alpha.size()), nullptr);
    }
  } else if (K.Trns) {
    // The first pixel's samples.
    const Bytes& First = Rows[0];
    const auto Sample = [&](int C) -> png_uint_16 {
      if (K.Depth == 16) return png_uint_16(First[std::size_t(C) * 2] << 8 | First[std::size_t(C) * 2 + 1]);
      if (K.Depth == 8) return First[std::size_t(C)];
      return png_uint_16(First[0] >> (8 - K.Depth));
    };
    png_color_16 Key{};
    if (K.ColorType == PNG_COLOR_TYPE_GRAY) {
      Key.gray = Sample(0);
    } else {
      Key.red = Sample(0);
      Key.green = Sample(1);
      Key.blue = Sample(2);
    }
    png_set_tRNS(Png, Info, nullptr, 0, &Key);
  }
  png_write_info(Png, Info);
  std::vector<png_bytep> Pointers;
  for (Bytes& Row : Rows) Pointers.push_back(Row.data());
  png_write_image(Png, Pointers.data());
  png_write_end(Png, nullptr);
  png_destroy_write_struct(&Png, &Info);
  // libpng writes no sample beyond the depth: the bit above it set by hand.
  if (K.Trns && K.ColorType != PNG_COLOR_TYPE_PALETTE && K.Depth < 16 && W % 2) {
    const Bytes Type{'t', 'R', 'N', 'S'};
    const std::size_t At = std::size_t(std::search(Out.begin(), Out.end(), Type.begin(), Type.end()) - Out.begin());
    const std::size_t Length = Out[At - 1];
    Out[At + 4] |= std::uint8_t(K.Depth == 8 ? 1 : 0);
    Out[At + 5] |= std::uint8_t(K.Depth < 8 ? 1 << K.Depth : 0);
    const std::uint32_t Crc = Crc32(&Out[At], Length + 4);
    for (int I = 0; I < 4; ++I) Out[At + 4 + Length + std::size_t(I)] = std::uint8_t(Crc >> (24 - 8 * I));
  }
  return Out;
}

// libpng's reading with the transformations that make premultiplied pixels of any kind (palette and low depths
// expanded, 16 bits scaled, grey made colour), as the program read pictures before it inflated them itself.
bool LibpngReads(const Bytes& Data, Picture& Out) {
  MemoryIo Io{nullptr, &Data};
  png_structp Png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, Quiet);
  png_infop Info = png_create_info_struct(Png);
  std::vector<png_bytep> Pointers;
  if (setjmp(png_jmpbuf(Png))) {
    png_destroy_read_struct(&Png, &Info, nullptr);
    return false;
  }
  png_set_read_fn(Png, &Io, ReadData);
  png_set_check_for_invalid_index(Png, 0);
  png_read_info(Png, Info);
  png_set_expand(Png);
  png_set_scale_16(Png);
  png_set_gray_to_rgb(Png);
  png_set_bgr(Png);
  png_set_filler(Png, 0xFF, PNG_FILLER_AFTER);
  png_set_interlace_handling(Png);
  png_read_update_info(Png, Info);
  Out.Width = int(png_get_image_width(Png, Info));
  Out.Height = int(png_get_image_height(Png, Info));
  Out.Pixels.assign(std::size_t(Out.Width) * std::size_t(Out.Height), 0u);
  for (int Y = 0; Y < Out.Height; ++Y)
    Pointers.push_back(reinterpret_cast<png_bytep>(Out.Pixels.data() + std::size_t(Y) * std::size_t(Out.Width)));
  png_read_image(Png, Pointers.data());
  png_destroy_read_struct(&Png, &Info, nullptr);
  for (std::uint32_t& P : Out.Pixels) P = plat::image::PremultiplyPixel(P);
  return true;
}

// Every pixel whose place is a multiple of Step each way: what the first passes of an interlaced file hold.
Picture EveryNth(const Picture& P, int Step) {
  Picture Grid;
  Grid.Width = (P.Width + Step - 1) / Step;
  Grid.Height = (P.Height + Step - 1) / Step;
  for (int Y = 0; Y < P.Height; Y += Step)
    for (int X = 0; X < P.Width; X += Step) Grid.Pixels.push_back(P.At(X, Y));
  return Grid;
}

std::string Describe(const Kind& K, bool Interlaced, int Filter, int W, int H) {
  return "colour type " + std::to_string(K.ColorType) + ", " + std::to_string(K.Depth) + " bits" +
         (K.Trns ? ", tRNS" : "") + (Interlaced ? ", interlaced" : "") + ", filter flag " + std::to_string(Filter) +
         ", " + std::to_string(W) + "x" + std::to_string(H);
}

// Each colour type at each depth, with and without a transparent colour or palette alpha, plain and interlaced,
// each row filter alone, at sizes that leave passes empty: every pixel as libpng reads it, and the thumbnail made as
// the rows come as the same pixels reduced.
TEST(PngKinds, EveryKindReadsAsLibpngReadsIt) {
  std::vector<Kind> Kinds;
  for (const int Depth : {1, 2, 4, 8, 16})
    for (const bool Trns : {false, true}) Kinds.push_back({PNG_COLOR_TYPE_GRAY, Depth, Trns});
  for (const int Depth : {1, 2, 4, 8})
    for (const bool Trns : {false, true}) Kinds.push_back({PNG_COLOR_TYPE_PALETTE, Depth, Trns});
  for (const int Depth : {8, 16}) {
    for (const bool Trns : {false, true}) Kinds.push_back({PNG_COLOR_TYPE_RGB, Depth, Trns});
    Kinds.push_back({PNG_COLOR_TYPE_GRAY_ALPHA, Depth, false});
    Kinds.push_back({PNG_COLOR_TYPE_RGB_ALPHA, Depth, false});
  }
  std::mt19937 Random(83);
  for (const Kind& K : Kinds)
    for (const bool Interlaced : {false, true})
      for (const int Filter : {PNG_FILTER_NONE, PNG_FILTER_SUB, PNG_FILTER_UP, PNG_FILTER_AVG, PNG_FILTER_PAETH})
        for (const auto& [W, H] : {std::pair{37, 21}, std::pair{3, 2}, std::pair{1, 1}}) {
          const std::string What = Describe(K, Interlaced, Filter, W, H);
          const Bytes Data = LibpngWrites(K, W, H, Interlaced, Filter, Random);
          Picture Expected, Ours;
          ASSERT_TRUE(LibpngReads(Data, Expected)) << What;
          std::string Reason;
          ASSERT_TRUE(plat::image::Decode(Data, Ours, &Reason)) << What << ": " << Reason;
          ASSERT_TRUE(SamePixels(Ours, Expected, 0)) << What;
          if (W < 8) continue;
          // Fitted into 8 pixels: a plain file's rows reduced as they come; an interlaced one's first three passes,
          // every fourth pixel each way, reduced.
          const Size Target = plat::image::ThumbnailSize({W, H}, 8);
          Picture Reduced, Thumb;
          ASSERT_TRUE(plat::image::Shrink(Interlaced ? EveryNth(Expected, 4) : Expected, Target, Reduced));
          ASSERT_TRUE(plat::image::DecodeThumbnail(Data, 8, Thumb, &Reason)) << What << ": " << Reason;
          ASSERT_TRUE(SamePixels(Thumb, Reduced, 0)) << What << " fitted";
        }
}

// A PNG made by hand around a zlib stream: IHDR for W x H of the colour type and depth, the stream cut into IDAT
// chunks of at most Piece bytes, and IEND.
void PutChunk(Bytes& Out, const char* Type, const Bytes& Data) {
  const std::uint32_t Length = std::uint32_t(Data.size());
  Out.insert(Out.end(),
             {std::uint8_t(Length >> 24), std::uint8_t(Length >> 16), std::uint8_t(Length >> 8), std::uint8_t(Length)});
  const std::size_t Start = Out.size();
  Out.insert(Out.end(), Type, Type + 4);
  Out.insert(Out.end(), Data.begin(), Data.end());
  const std::uint32_t Crc = Crc32(Out.data() + Start, Out.size() - Start);
  Out.insert(Out.end(), {std::uint8_t(Crc >> 24), std::uint8_t(Crc >> 16), std::uint8_t(Crc >> 8), std::uint8_t(Crc)});
}
Bytes PngAround(int W, int H, int ColorType, const Bytes& Stream, std::size_t Piece = 1 << 20,
                const std::vector<std::pair<const char*, Bytes>>& Before = {}) {
  Bytes Out{0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
  const Bytes Header{0,
                     0,
                     std::uint8_t(W >> 8),
                     std::uint8_t(W),
                     0,
                     0,
                     std::uint8_t(H >> 8),
                     std::uint8_t(H),
                     8,
                     std::uint8_t(ColorType),
                     0,
                     0,
                     0};
  PutChunk(Out, "IHDR", Header);
  for (const auto& [Type, Data] : Before) PutChunk(Out, Type, Data);
  for (std::size_t At = 0; At < Stream.size(); At += Piece)
    PutChunk(Out, "IDAT",
             Bytes(Stream.begin() + std::ptrdiff_t(At),
                   Stream.begin() + std::ptrdiff_t(std::min(Stream.size(), At + Piece))));
  PutChunk(Out, "IEND", {});
  return Out;
}

// Deflates Data into Z, flushing as asked.
void Deflate(z_stream& Z, const Bytes& Data, int Flush, Bytes& Out) {
  Z.next_in = const_cast<Bytef*>(Data.data());
  Z.avail_in = uInt(Data.size());
  do {
    std::uint8_t Buffer[1 << 16];
    Z.next_out = Buffer;
    Z.avail_out = sizeof Buffer;
    deflate(&Z, Flush);
    Out.insert(Out.end(), Buffer, Buffer + (sizeof Buffer - Z.avail_out));
  } while (Z.avail_out == 0);
}

// 16 x 16 grey rows (filter byte, then a ramp) and their picture.
Bytes GreyRows() {
  Bytes Rows;
  for (int Y = 0; Y < 16; ++Y) {
    Rows.push_back(0);
    for (int X = 0; X < 16; ++X) Rows.push_back(std::uint8_t(X * 16 + Y));
  }
  return Rows;
}
std::uint32_t GreyAt(int X, int Y) {
  const std::uint32_t G = std::uint32_t(X * 16 + Y);
  return 0xFF000000u | G << 16 | G << 8 | G;
}

// The rows, then a gigabyte of zeros in the same stream (a megabyte of data): only the rows are inflated, so the
// picture costs what its rows cost. A reader inflating the rest took seconds for each such comment picture.
TEST(PngData, WhatFollowsTheRowsIsNeverInflated) {
  z_stream Z{};
  ASSERT_EQ(deflateInit(&Z, 9), Z_OK);
  Bytes Stream, Discard;
  Deflate(Z, GreyRows(), Z_SYNC_FLUSH, Stream);
  // Zeros deflated after zeros are the same bytes each time: the first 16 MB, then another piece of 16 MB repeated.
  const Bytes Zeros(16 << 20, 0);
  Deflate(Z, Zeros, Z_SYNC_FLUSH, Stream);
  Bytes Piece;
  Deflate(Z, Zeros, Z_SYNC_FLUSH, Piece);
  Deflate(Z, {}, Z_FINISH, Discard);
  deflateEnd(&Z);
  for (int I = 0; I < 63; ++I) Stream.insert(Stream.end(), Piece.begin(), Piece.end());
  Stream.insert(Stream.end(), {0x03, 0x00});  // an empty last block
  const Bytes Data = PngAround(16, 16, PNG_COLOR_TYPE_GRAY, Stream);
  ASSERT_LT(Data.size(), 2u << 20);

  Picture Whole, Thumb;
  std::string Reason;
  const auto Start = testsupport::ProcessCpuTime();
  ASSERT_TRUE(plat::image::Decode(Data, Whole, &Reason)) << Reason;
  ASSERT_TRUE(plat::image::DecodeThumbnail(Data, 4, Thumb, &Reason)) << Reason;
  const auto Spent = testsupport::ProcessCpuTime() - Start;
  EXPECT_LT(Spent, std::chrono::milliseconds(25) * testsupport::SanitizedSlowdown);
  ASSERT_EQ((Size{Whole.Width, Whole.Height}), (Size{16, 16}));
  for (int Y = 0; Y < 16; ++Y)
    for (int X = 0; X < 16; ++X) ASSERT_EQ(Whole.At(X, Y), GreyAt(X, Y)) << X << "," << Y;
  EXPECT_EQ((Size{Thumb.Width, Thumb.Height}), (Size{4, 4}));
}

// Compressed text and colour profiles change no pixel: twenty chunks of text, each inflating to 64 MB, are passed
// over unread.
TEST(PngData, CompressedChunksBeforeTheRowsAreNeverInflated) {
  Bytes Text{'C', 'o', 'm', 'm', 'e', 'n', 't', 0, 0};
  z_stream Z{};
  ASSERT_EQ(deflateInit(&Z, 9), Z_OK);
  Deflate(Z, Bytes(64 << 20, ' '), Z_FINISH, Text);
  deflateEnd(&Z);
  std::vector<std::pair<const char*, Bytes>> Chunks(20, {"zTXt", Text});
  Chunks.push_back({"iCCP", Text});
  Bytes Stream(GreyRows().size() + 64);
  uLongf Length = uLongf(Stream.size());
  const Bytes Rows = GreyRows();
  ASSERT_EQ(compress(Stream.data(), &Length, Rows.data(), uLong(Rows.size())), Z_OK);
  Stream.resize(Length);
  const Bytes Data = PngAround(16, 16, PNG_COLOR_TYPE_GRAY, Stream, 1 << 20, Chunks);

  Picture Whole;
  std::string Reason;
  const auto Start = testsupport::ProcessCpuTime();
  EXPECT_EQ(plat::image::DecodeSize(Data), (Size{16, 16}));
  ASSERT_TRUE(plat::image::Decode(Data, Whole, &Reason)) << Reason;
  const auto Spent = testsupport::ProcessCpuTime() - Start;
  EXPECT_LT(Spent, std::chrono::milliseconds(25) * testsupport::SanitizedSlowdown);
  EXPECT_EQ(Whole.At(5, 7), GreyAt(5, 7));
}

// Data that cannot make the rows is refused, with a reason, whatever the place of the fault; the same rows whole
// and in one-byte chunks are read.
TEST(PngData, DamagedOrMissingRowDataIsRefusedWithAReason) {
  const Bytes Rows = GreyRows();
  const auto Zlib = [](const Bytes& Raw, bool Finish = true) {
    z_stream Z{};
    deflateInit(&Z, 6);
    Bytes Out;
    Deflate(Z, Raw, Finish ? Z_FINISH : Z_SYNC_FLUSH, Out);
    deflateEnd(&Z);
    return Out;
  };
  const Bytes Stream = Zlib(Rows);
  struct Case {
    const char* What;
    Bytes Data;
    bool Reads;
  };
  std::vector<Case> Cases;
  Cases.push_back({"whole", PngAround(16, 16, PNG_COLOR_TYPE_GRAY, Stream), true});
  Cases.push_back({"in chunks of a byte", PngAround(16, 16, PNG_COLOR_TYPE_GRAY, Stream, 1), true});
  {
    Bytes Data = PngAround(16, 16, PNG_COLOR_TYPE_GRAY, Stream, 40);
    const Bytes Idat{'I', 'D', 'A', 'T'};
    const std::size_t Second =
        std::size_t(std::search(Data.begin() + 40, Data.end(), Idat.begin(), Idat.end()) - Data.begin());
    Data[Second + 4 + 10] ^= 1;
    Cases.push_back({"a CRC wrong in the second chunk", Data, false});
  }
  {
    const Bytes Data = PngAround(16, 16, PNG_COLOR_TYPE_GRAY, Stream);
    Cases.push_back({"cut in its chunk", Bytes(Data.begin(), Data.begin() + std::ptrdiff_t(Data.size() - 30)), false});
  }
  {
    // Another chunk between two pieces of the stream ends the data.
    Bytes Data = PngAround(16, 16, PNG_COLOR_TYPE_GRAY, Bytes(Stream.begin(), Stream.begin() + 40));
    Data.resize(Data.size() - 12);
    PutChunk(Data, "tEXt", {'a', 0, 'b'});
    PutChunk(Data, "IDAT", Bytes(Stream.begin() + 40, Stream.end()));
    PutChunk(Data, "IEND", {});
    Cases.push_back({"a text chunk amid the data", Data, false});
  }
  Cases.push_back({"a stream that ends after half the rows",
                   PngAround(16, 16, PNG_COLOR_TYPE_GRAY, Zlib(Bytes(Rows.begin(), Rows.begin() + 17 * 8))), false});
  {
    Bytes Bad = Rows;
    Bad[17 * 5] = 5;
    Cases.push_back({"a row of an unknown filter", PngAround(16, 16, PNG_COLOR_TYPE_GRAY, Zlib(Bad)), false});
  }
  {
    Bytes Bad = Stream;
    Bad[1] = std::uint8_t((Bad[1] & 0xE0) | 0x20);
    Bad[1] = std::uint8_t(Bad[1] + (31 - (Bad[0] * 256 + Bad[1]) % 31) % 31);
    Cases.push_back({"a preset dictionary asked", PngAround(16, 16, PNG_COLOR_TYPE_GRAY, Bad), false});
    Bad = Stream;
    Bad[1] ^= 1;
    Cases.push_back({"the header's check bits wrong", PngAround(16, 16, PNG_COLOR_TYPE_GRAY, Bad), false});
    Bad = Stream;
    Bad.resize(2);
    Bad.insert(Bad.end(), {0x07, 0x00, 0x00});  // the reserved block type
    Cases.push_back({"a block of the reserved type", PngAround(16, 16, PNG_COLOR_TYPE_GRAY, Bad), false});
  }
  for (const Case& C : Cases) {
    Picture P;
    std::string Reason;
    EXPECT_EQ(plat::image::Decode(C.Data, P, &Reason), C.Reads) << C.What << ": " << Reason;
    if (C.Reads) {
      EXPECT_EQ(P.At(15, 15), GreyAt(15, 15)) << C.What;
    } else {
      EXPECT_FALSE(Reason.empty()) << C.What;
    }
    Picture Thumb;
    EXPECT_EQ(plat::image::DecodeThumbnail(C.Data, 4, Thumb), C.Reads) << C.What;
  }
}

}  // namespace
