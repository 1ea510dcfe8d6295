// BMP files stored top to bottom and run-length BMP files, from ImageMagick and built by hand.
#include <gtest/gtest.h>

#include "support/ImageTestUtil.h"

using namespace imagetest;
using plat::image::Format;

namespace {

std::uint32_t GetLe32(const Bytes& D, std::size_t At) {
  return D[At] | (D[At + 1] << 8) | (D[At + 2] << 16) | (std::uint32_t(D[At + 3]) << 24);
}
void PutLe32(Bytes& D, std::size_t At, std::uint32_t V) {
  for (int I = 0; I < 4; ++I) D[At + std::size_t(I)] = std::uint8_t(V >> (8 * I));
}

// A BMP as our writer makes it, turned into the top-to-bottom kind: negative height, rows in reverse order.
Bytes TopDown(const Bytes& BottomUp) {
  Bytes D = BottomUp;
  const std::size_t Offset = GetLe32(D, 10);
  const std::uint32_t W = GetLe32(D, 18), H = GetLe32(D, 22), Bits = D[28];
  const std::size_t RowBytes = (W * Bits + 31) / 32 * 4;
  PutLe32(D, 22, std::uint32_t(-std::int32_t(H)));
  for (std::uint32_t Y = 0; Y < H; ++Y)
    std::copy_n(BottomUp.begin() + std::ptrdiff_t(Offset + (H - 1 - Y) * RowBytes), RowBytes,
                D.begin() + std::ptrdiff_t(Offset + Y * RowBytes));
  return D;
}

// The test pattern with a different colour in each corner, so any flip or turn shows.
Picture Cornered(bool Opaque) {
  Picture P = MakePattern(24, 16);
  if (Opaque)
    for (std::uint32_t& Pixel : P.Pixels) Pixel = plat::image::UnpremultiplyPixel(Pixel) | 0xFF000000u;
  P.At(0, 0) = 0xFFFFFF00u;
  P.At(23, 0) = 0xFF00FFFFu;
  P.At(0, 15) = 0xFFFF00FFu;
  P.At(23, 15) = 0xFF808080u;
  return P;
}

TEST(TopDownBmp, ReadsRightWayUpThroughEveryEntryPoint) {
  for (bool Opaque : {true, false}) {
    SCOPED_TRACE(Opaque ? "24-bit" : "32-bit with alpha");
    const Picture Source = Cornered(Opaque);
    Bytes Written;
    ASSERT_TRUE(plat::image::Encode(Source, Format::Bmp, std::nullopt, Written));
    ASSERT_EQ(Written[28], Opaque ? 24 : 32);
    const Bytes Data = TopDown(Written);
    // Partial alpha goes through straight colour in the file: the bottom-up original is the exact reference.
    Picture Reference;
    ASSERT_TRUE(plat::image::Decode(Written, Reference));
    ASSERT_TRUE(SamePixels(Reference, Source, 1));

    EXPECT_EQ(plat::image::DecodeSize(Data), (plat::image::Size{24, 16}));
    Picture Got;
    std::string Reason;
    ASSERT_TRUE(plat::image::Decode(Data, Got, &Reason)) << Reason;
    EXPECT_TRUE(SamePixels(Got, Reference, 0));
    EXPECT_EQ(Got.At(0, 0), 0xFFFFFF00u);
    EXPECT_EQ(Got.At(23, 15), 0xFF808080u);

    Picture Thumb, Expected;
    ASSERT_TRUE(plat::image::DecodeThumbnail(Data, 12, Thumb, &Reason)) << Reason;
    ASSERT_TRUE(plat::image::Shrink(Reference, {12, 8}, Expected));
    EXPECT_TRUE(SamePixels(Thumb, Expected, 0));

    testsupport::TempDir Dir;
    WriteFile(Dir / "td.bmp", Data);
    Picture Theirs;
    ASSERT_TRUE(ImageMagickRead(Dir / "td.bmp", Theirs));
    EXPECT_TRUE(SamePixels(Theirs, Reference, 1));
    EXPECT_TRUE(plat::image::DecodeFile((Dir / "td.bmp").string(), Got));

    // Rows missing at the end are a truncated file, whichever way they run.
    const Bytes Short(Data.begin(), Data.end() - 10);
    EXPECT_FALSE(plat::image::Decode(Short, Got));
  }
}

TEST(RunLengthBmp, MadeByImageMagickReadsExactly) {
  // Few colours make ImageMagick write 8-bit palette indexes, run-length coded; the grain gives literal runs.
  Picture Source = Cornered(true);
  for (int X = 0; X < 24; ++X) Source.At(X, 5) = (X % 3) ? 0xFF102030u : 0xFFF0E0D0u;
  testsupport::TempDir Dir;
  const auto File = Dir / "rle8.bmp";
  ASSERT_TRUE(ImageMagickWrite({Source}, File, "-type Palette -compress RLE BMP3:"));
  const Bytes Data = ReadFile(File);
  ASSERT_GT(Data.size(), 34u);
  ASSERT_EQ(Data[28], 8);
  ASSERT_EQ(GetLe32(Data, 30), 1u) << "the fixture is not run-length coded";

  EXPECT_EQ(plat::image::DecodeSize(Data), (plat::image::Size{24, 16}));
  Picture Got;
  std::string Reason;
  ASSERT_TRUE(plat::image::Decode(Data, Got, &Reason)) << Reason;
  EXPECT_TRUE(SamePixels(Got, Source, 0));
  Picture Thumb;
  ASSERT_TRUE(plat::image::DecodeThumbnail(Data, 24, Thumb, &Reason)) << Reason;
  EXPECT_TRUE(SamePixels(Thumb, Source, 0));

  const Bytes Cut(Data.begin(), Data.begin() + std::ptrdiff_t(GetLe32(Data, 10) + 20));
  EXPECT_FALSE(plat::image::Decode(Cut, Got));
}

const std::uint32_t RlePalette[] = {0xFFFF0000u, 0xFF00FF00u, 0xFF0000FFu, 0xFFFFFFFFu};

// A run-length BMP with the four-colour palette above and the given coded pixels.
Bytes RleBmp(int W, int H, int Bits, const Bytes& Stream) {
  Bytes D(14 + 40, 0);
  D[0] = 'B';
  D[1] = 'M';
  PutLe32(D, 10, 14 + 40 + 4 * 4);
  PutLe32(D, 14, 40);
  PutLe32(D, 18, std::uint32_t(W));
  PutLe32(D, 22, std::uint32_t(H));
  D[26] = 1;
  D[28] = std::uint8_t(Bits);
  PutLe32(D, 30, Bits == 8 ? 1 : 2);
  PutLe32(D, 34, std::uint32_t(Stream.size()));
  PutLe32(D, 46, 4);
  // Byte by byte: g++ 12 warns falsely of out-of-bounds writes for an inserted initializer list here.
  for (std::uint32_t C : RlePalette)
    for (int Shift : {0, 8, 16, 24}) D.push_back(Shift < 24 ? std::uint8_t(C >> Shift) : 0);
  D.insert(D.end(), Stream.begin(), Stream.end());
  PutLe32(D, 2, std::uint32_t(D.size()));
  return D;
}

struct RleCase {
  const char* Name;
  int W, H, Bits;
  Bytes Stream;
  std::vector<int> Expected;  // palette indexes from the top row down; -1 is transparent, past the palette black
};

TEST(RunLengthBmp, EscapesRunsAndClippingGiveTheRightPixels) {
  const RleCase Cases[] = {
      {"EscapesAndDelta8", 6, 3, 8,
       {3, 1, 0, 3, 2, 3, 2, 0, 0, 0,  // bottom row: a run, three as they are (padded), end of line
        0, 2, 2, 0, 2, 3,              // middle row: two to the right, then a run
        0, 2, 0, 1, 2, 1, 0, 1},       // up one row, a run at the right edge, end of bitmap
       {-1, -1, -1, -1, 1, 1, /**/ -1, -1, 3, 3, -1, -1, /**/ 1, 1, 1, 2, 3, 2}},
      {"RunsPastTheRowAreCut8", 4, 2, 8,
       {10, 1, 0, 0, 2, 2, 0, 3, 3, 9, 3, 0, 0, 0, 5, 1},  // the last run is above the top: ignored
       {2, 2, 3, 9, /**/ 1, 1, 1, 1}},
      {"NibblesAlternate4", 5, 2, 4,
       {0, 5, 0x12, 0x12, 0x10, 0, 0, 0,  // five nibbles as they are, padded to 16 bits
        0, 3, 0x34, 0x50, 2, 0x33, 0, 1},
       {3, 4, 5, 3, 3, /**/ 1, 2, 1, 2, 1}},
      {"DeltaPastTheTopEnds8", 2, 2, 8, {2, 1, 0, 2, 0, 5}, {-1, -1, /**/ 1, 1}},
      {"DeltaPastTheRightStaysInTheRow8", 3, 1, 8, {1, 2, 0, 2, 200, 0, 1, 1, 0, 1}, {2, -1, -1}},
  };
  for (const RleCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    const Bytes Data = RleBmp(C.W, C.H, C.Bits, C.Stream);
    Picture Expected;
    Expected.Width = C.W;
    Expected.Height = C.H;
    for (int I : C.Expected) Expected.Pixels.push_back(I < 0 ? 0u : I < 4 ? RlePalette[I] : 0xFF000000u);
    EXPECT_EQ(plat::image::DecodeSize(Data), (plat::image::Size{C.W, C.H}));
    Picture Got;
    std::string Reason;
    ASSERT_TRUE(plat::image::Decode(Data, Got, &Reason)) << Reason;
    EXPECT_TRUE(SamePixels(Got, Expected, 0));
  }
}

TEST(RunLengthBmp, StreamsThatEndTooSoonFail) {
  const RleCase Cases[] = {
      {"HalfAPair", 4, 2, 8, {4, 1, 0}, {}},
      {"AsTheyAreRunsPastTheData", 4, 2, 8, {0, 4, 1, 2}, {}},
      {"NibblesPastTheData", 8, 1, 4, {0, 8, 0x12, 0x34, 0x56}, {}},
      {"DeltaWithoutItsSteps", 4, 2, 8, {0, 2, 1}, {}},
      {"RowsLeftWithoutAnEnd", 4, 2, 8, {4, 1, 0, 0}, {}},
      {"EmptyStream", 4, 2, 8, {}, {}},
  };
  for (const RleCase& C : Cases) {
    Picture Got;
    EXPECT_FALSE(plat::image::Decode(RleBmp(C.W, C.H, C.Bits, C.Stream), Got)) << C.Name;
  }
  // A picture near the size limit claimed by a stream that only ends the bitmap: refused before taking memory.
  const Bytes Bomb = RleBmp(65535, 4000, 8, {0, 1});
  EXPECT_EQ(plat::image::DecodeSize(Bomb), (plat::image::Size{65535, 4000}));
  Picture Big;
  const std::int64_t Taken = BytesAllocatedDuring([&] { EXPECT_FALSE(plat::image::Decode(Bomb, Big)); });
  EXPECT_LT(Taken, 1 << 20);
  // A large one-colour picture codes short rows too, and still reads.
  Bytes Rows;
  for (int Y = 0; Y < 1024; ++Y) Rows.insert(Rows.end(), {255, 2, 255, 2, 255, 2, 255, 2, 4, 2, 0, 0});
  ASSERT_TRUE(plat::image::Decode(RleBmp(1024, 1024, 8, Rows), Big));
  EXPECT_EQ(Big.At(1023, 1023), RlePalette[2]);

  // Index bits that do not match the coding, and pixel data said to start past the end.
  Bytes Data = RleBmp(4, 1, 8, {4, 1, 0, 1});
  Data[28] = 24;
  Picture Got;
  EXPECT_FALSE(plat::image::Decode(Data, Got));
  Data = RleBmp(4, 1, 8, {4, 1, 0, 1});
  PutLe32(Data, 10, 5000);
  EXPECT_FALSE(plat::image::Decode(Data, Got));
}

TEST(DamagedBmp, UnknownCodingIsRefusedBeforeTakingMemory) {
  // A few bytes claiming a picture of half a gigabyte, in a coding no reader knows.
  Bytes Data = RleBmp(65029, 2050, 4, {0, 1});
  PutLe32(Data, 30, 0x80600001u);
  Picture Got;
  std::string Reason;
  const std::int64_t Taken = BytesAllocatedDuring([&] { EXPECT_FALSE(plat::image::Decode(Data, Got, &Reason)); });
  EXPECT_LT(Taken, 1 << 20);
  EXPECT_EQ(Reason, "the picture data is damaged or of an unsupported kind");
}

TEST(DamagedBmp, ADepthWithoutBytesIsRefusedBeforeTakingMemory) {
  // Zero bits a pixel: the claimed 11270 x 8451 rows take no bytes, so every row seems present.
  Bytes Data = RleBmp(11270, 8451, 8, {0, 1});
  PutLe32(Data, 30, 0);
  Data[28] = 0;
  Picture Got;
  std::string Reason;
  const std::int64_t Taken = BytesAllocatedDuring([&] { EXPECT_FALSE(plat::image::Decode(Data, Got, &Reason)); });
  EXPECT_LT(Taken, 1 << 20);
  EXPECT_EQ(Reason, "the picture data is damaged or of an unsupported kind");
  EXPECT_EQ(plat::image::DecodeSize(Data), plat::image::Size{});  // nor is a size reported for it
}

}  // namespace
