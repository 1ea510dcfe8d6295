// Each type written by us and read back by us and by ImageMagick; each type read from files other tools made.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>

#include "support/ImageTestUtil.h"
#include "support/OnCpus.h"

using namespace imagetest;
using plat::image::Format;

namespace {

struct WriteCase {
  const char* Name;
  Format Type;
  std::optional<double> Quality;
  const char* Ext;
  int Tolerance;  // channel error allowed anywhere; fully opaque and transparent blocks of lossless types are exact
  bool Lossless;
};
void PrintTo(const WriteCase& C, std::ostream* Os) { *Os << C.Name; }

class WrittenByUs : public ::testing::TestWithParam<WriteCase> {};

TEST_P(WrittenByUs, ReadsBackThroughUsAndImageMagick) {
  const WriteCase& C = GetParam();
  const Picture Source = MakePattern(48, 32);
  Bytes Data;
  std::string Reason;
  ASSERT_TRUE(plat::image::Encode(Source, C.Type, C.Quality, Data, &Reason)) << Reason;
  EXPECT_EQ(plat::image::Sniff(Data), C.Type);

  Picture Expected = Source;
  for (std::uint32_t& P : Expected.Pixels) P = Holdable(C.Type, P);
  const auto HalfAlpha = [&](int X, int Y) { return PatternBlock(X, Y, 48, 32) == HalfAlphaBlock; };

  Picture Ours;
  ASSERT_TRUE(plat::image::Decode(Data, Ours, &Reason)) << Reason;
  EXPECT_TRUE(SamePixels(Ours, Expected, C.Tolerance));
  if (C.Lossless) {
    EXPECT_TRUE(SamePixels(Ours, Expected, 0, HalfAlpha));
  }

  testsupport::TempDir Dir;
  const auto File = Dir / (std::string("out.") + C.Ext);
  WriteFile(File, Data);
  Picture Theirs;
  ASSERT_TRUE(ImageMagickRead(File, Theirs)) << "ImageMagick cannot read " << File;
  // ImageMagick unpremultiplies in 16 bits: one more step of rounding where alpha is partial.
  EXPECT_TRUE(SamePixels(Theirs, Expected, C.Tolerance + 1));
  if (C.Lossless) {
    EXPECT_TRUE(SamePixels(Theirs, Expected, 0, HalfAlpha));
  }
}

INSTANTIATE_TEST_SUITE_P(EachType, WrittenByUs,
                         ::testing::Values(WriteCase{"Png", Format::Png, std::nullopt, "png", 1, true},
                                           WriteCase{"Bmp", Format::Bmp, std::nullopt, "bmp", 1, true},
                                           WriteCase{"Tiff", Format::Tiff, std::nullopt, "tif", 1, true},
                                           WriteCase{"Gif", Format::Gif, std::nullopt, "gif", 0, true},
                                           WriteCase{"JpegBest", Format::Jpeg, 1.0, "jpg", 3, false},
                                           WriteCase{"Jpeg2000Lossless", Format::Jpeg2000, 1.0, "jp2", 1, true}),
                         [](const auto& Info) { return std::string(Info.param.Name); });

TEST(WrittenByUs, OpaquePicturesKeepEveryPixelExactInLosslessTypes) {
  Picture Opaque = MakePattern(30, 20);
  for (std::uint32_t& P : Opaque.Pixels) P |= 0xFF000000u;
  for (Format Type : {Format::Png, Format::Bmp, Format::Tiff, Format::Gif, Format::Jpeg2000}) {
    Bytes Data;
    Picture Back;
    ASSERT_TRUE(plat::image::Encode(Opaque, Type, 1.0, Data));
    ASSERT_TRUE(plat::image::Decode(Data, Back));
    EXPECT_TRUE(SamePixels(Back, Opaque, 0)) << int(Type);
  }
}

Picture PhotoLike(int W, int H);

TEST(WrittenByUs, JpegQualityFollowsTheCallersFraction) {
  const Picture Photo = PhotoLike(128, 96);
  Bytes Low, High;
  ASSERT_TRUE(plat::image::Encode(Photo, Format::Jpeg, 0.1, Low));
  ASSERT_TRUE(plat::image::Encode(Photo, Format::Jpeg, 1.0, High));
  EXPECT_LT(Low.size() * 2, High.size());
}

// A smooth picture with some grain, closer to a photograph than the flat pattern.
Picture PhotoLike(int W, int H) {
  Picture P = MakePattern(W, H);
  std::uint32_t Seed = 7;
  for (int Y = 0; Y < H; ++Y)
    for (int X = 0; X < W; ++X) {
      Seed = Seed * 1664525u + 1013904223u;
      const unsigned Grain = (Seed >> 28) & 7;
      P.At(X, Y) = Argb(255, (X * 255 / W + Grain) & 255, (Y * 255 / H + Grain) & 255, ((X + Y) * 2 + Grain) & 255);
    }
  return P;
}

TEST(WrittenByUs, LossyJpeg2000IsSmallerAndClose) {
  const Picture Source = PhotoLike(128, 96);
  Bytes Lossy, Lossless;
  ASSERT_TRUE(plat::image::Encode(Source, Format::Jpeg2000, 0.8, Lossy));
  ASSERT_TRUE(plat::image::Encode(Source, Format::Jpeg2000, 1.0, Lossless));
  EXPECT_LT(Lossy.size(), Lossless.size());
  Picture Back;
  ASSERT_TRUE(plat::image::Decode(Lossy, Back));
  ASSERT_TRUE(SamePixels(Back, Source, 32));
  double Sum = 0;
  for (std::size_t I = 0; I < Back.Pixels.size(); ++I) Sum += ChannelDiff(Back.Pixels[I], Source.Pixels[I]);
  EXPECT_LT(Sum / double(Back.Pixels.size()), 6.0);
}

// Up to 256 colours a GIF holds every pixel exactly; one more and the picture is reduced to a palette with dithering,
// which keeps it close on average, its cut-out transparent and its opaque parts opaque.
TEST(WrittenByUs, GifKeepsUpTo256ColoursExactAndReducesMoreClosely) {
  struct {
    int Colours;  // distinct opaque colours besides the transparent band
    bool Exact;
  } const Cases[] = {{255, true}, {256, false}, {4000, false}};
  for (const auto& C : Cases) {
    Picture Source;
    Source.Width = 200;
    Source.Height = 150;
    for (int I = 0; I < 200 * 150; ++I) {
      const int K = I % C.Colours;
      Source.Pixels.push_back(Argb(255, K & 255, (K >> 8) * 60, 255 - (K & 255) / 2));
    }
    for (int X = 0; X < 200; ++X) Source.At(X, 75) = 0;  // the transparent 256th colour in the first case
    Bytes Data;
    std::string Reason;
    ASSERT_TRUE(plat::image::Encode(Source, Format::Gif, std::nullopt, Data, &Reason)) << Reason;
    Picture Back;
    ASSERT_TRUE(plat::image::Decode(Data, Back, &Reason)) << Reason;
    ASSERT_EQ(Back.Pixels.size(), Source.Pixels.size());
    if (C.Exact) {
      EXPECT_TRUE(SamePixels(Back, Source, 0)) << C.Colours;
      continue;
    }
    double Sum = 0;
    for (std::size_t I = 0; I < Back.Pixels.size(); ++I) Sum += ChannelDiff(Back.Pixels[I], Source.Pixels[I]);
    EXPECT_LT(Sum / double(Back.Pixels.size()), 8.0) << C.Colours;
    for (int X = 0; X < 200; ++X) {
      EXPECT_EQ(Back.At(X, 75), 0u) << C.Colours << " at " << X;
      EXPECT_EQ(Back.At(X, 20) >> 24, 255u) << C.Colours << " at " << X;
    }
  }
}

// Big pictures are deflated in bands on several threads into one stream: every row must come back exactly, in both
// the opaque (RGB) and translucent (RGBA) layouts, also for readers other than ours.
TEST(WrittenByUs, PngDeflatedInBandsReadsBackExactly) {
  for (const bool Translucent : {false, true}) {
    Picture Source = PhotoLike(1500, 1100);
    if (Translucent)
      for (int X = 0; X < Source.Width; ++X) Source.At(X, Source.Height / 2) = Argb(128, 100, 50, 25);
    Bytes Data;
    std::string Reason;
    ASSERT_TRUE(plat::image::Encode(Source, Format::Png, std::nullopt, Data, &Reason)) << Reason;
    // Several IDAT chunks prove that more than one band was written.
    int Chunks = 0;
    for (std::size_t I = 12; I + 4 <= Data.size(); ++I) Chunks += std::memcmp(&Data[I], "IDAT", 4) == 0;
    EXPECT_GT(Chunks, 2);
    Picture Expected = Source;
    for (std::uint32_t& P : Expected.Pixels) P = Holdable(Format::Png, P);
    Picture Ours;
    ASSERT_TRUE(plat::image::Decode(Data, Ours, &Reason)) << Reason;
    // Half-transparent colour loses a step in the unpremultiplied file, as in every PNG.
    EXPECT_TRUE(SamePixels(Ours, Expected, Translucent ? 1 : 0)) << Translucent;
    testsupport::TempDir Dir;
    WriteFile(Dir / "bands.png", Data);
    Picture Theirs;
    ASSERT_TRUE(ImageMagickRead(Dir / "bands.png", Theirs));
    EXPECT_TRUE(SamePixels(Theirs, Expected, Translucent ? 1 : 0)) << Translucent;
  }
}

// Encodes in a row take the band buffers the one before left: a larger picture, a smaller one with fewer bands and
// alpha, then the first again, each writes the same bytes as when encoded alone and reads back exactly.
TEST(WrittenByUs, PngEncodesInARowWriteWhatEachWritesAlone) {
  Picture Large = PhotoLike(1500, 1100);
  Picture Small = PhotoLike(700, 300);
  for (int X = 0; X < Small.Width; ++X) Small.At(X, 7) = Argb(0, 0, 0, 0);
  Bytes First, Second, Third;
  ASSERT_TRUE(plat::image::Encode(Large, Format::Png, std::nullopt, First));
  ASSERT_TRUE(plat::image::Encode(Small, Format::Png, std::nullopt, Second));
  ASSERT_TRUE(plat::image::Encode(Large, Format::Png, std::nullopt, Third));
  EXPECT_EQ(First, Third);
  Picture Back;
  ASSERT_TRUE(plat::image::Decode(Second, Back));
  EXPECT_TRUE(SamePixels(Back, Small, 0));
  ASSERT_TRUE(plat::image::Decode(Third, Back));
  EXPECT_TRUE(SamePixels(Back, Large, 0));
}

// A picture is the same file on a machine of any size: the bands deflated at once are cut by the rows alone, never
// by the threads there are to deflate them. Every count is written on any machine, the threads sharing its CPUs.
TEST(WrittenByUs, PngIsTheSameBytesAtEveryCpuCount) {
  const Picture Source = PhotoLike(1500, 1100);
  Bytes Alone;
  testsupport::OnOneCpu([&] { ASSERT_TRUE(plat::image::Encode(Source, Format::Png, std::nullopt, Alone)); });
  for (const int Cpus : {2, 3, 4, 6}) {
    Bytes Data;
    testsupport::OnCpus(Cpus, [&] { ASSERT_TRUE(plat::image::Encode(Source, Format::Png, std::nullopt, Data)); });
    EXPECT_TRUE(Data == Alone) << Cpus << " CPUs: " << Data.size() << " bytes against " << Alone.size();
  }
}

// The writer holds the file it makes (its bands, then the whole) and on each thread a band of filtered rows: never a
// copy of the picture, however large. Allocations are summed, freed ones included.
TEST(WrittenByUs, PngWriterHoldsTheFileAndABandPerThreadNotThePicture) {
  const Picture Source = PhotoLike(4000, 3000);
  Bytes Data;
  std::int64_t Taken = 0;
  testsupport::OnCpus(2, [&] {
    Taken = BytesAllocatedDuring([&] { ASSERT_TRUE(plat::image::Encode(Source, Format::Png, std::nullopt, Data)); });
  });
  if (Taken < 0) GTEST_SKIP() << "allocations are only watched in the sanitizer build";
  EXPECT_LT(Taken, std::int64_t(Data.size()) * 2 + 2 * (4 << 20)) << Data.size() << " bytes written";
}

// Noise is where deflate settings show: a plasma picture by ImageMagick written by us takes no more than 3% over
// the file of the reference encoder at its defaults (zlib level 6, adaptive filters), and reads back exactly.
TEST(WrittenByUs, NoisyPngIsAsSmallAsTheReferenceEncodersAndExact) {
  testsupport::TempDir Dir;
  const auto Reference = Dir / "reference.png";
  ASSERT_EQ(imagetest::Run("convert -size 900x700 -seed 7 plasma:fractal -depth 8 -quality 65 '" + Reference.string() + "'"), 0);
  Picture Source;
  std::string Reason;
  ASSERT_TRUE(plat::image::Decode(ReadFile(Reference), Source, &Reason)) << Reason;
  Bytes Data;
  ASSERT_TRUE(plat::image::Encode(Source, Format::Png, std::nullopt, Data, &Reason)) << Reason;
  const double Ratio = double(Data.size()) / double(std::filesystem::file_size(Reference));
  EXPECT_LE(Ratio, 1.03) << Data.size() << " bytes";
  Picture Ours;
  ASSERT_TRUE(plat::image::Decode(Data, Ours, &Reason)) << Reason;
  EXPECT_TRUE(SamePixels(Ours, Source, 0));
  WriteFile(Dir / "ours.png", Data);
  Picture Theirs;
  ASSERT_TRUE(ImageMagickRead(Dir / "ours.png", Theirs));
  EXPECT_TRUE(SamePixels(Theirs, Source, 0));
}

// Inputs made by ImageMagick at test time.
struct ForeignCase {
  const char* Name;
  const char* File;
  const char* Options;
  int Frames;      // pictures handed to ImageMagick; the first is the one expected back
  bool Grey;       // a grey pattern for types that keep only grey
  int Tolerance;
  bool CheckHalfAlpha;
  bool OpaqueStraight;  // the writer dropped alpha and kept the straight colour
  // A check that the file really is of the kind the case is about.
  std::function<bool(const Bytes&)> IsKind;
};
void PrintTo(const ForeignCase& C, std::ostream* Os) { *Os << C.Name; }

Picture GreyPattern(int W, int H) {
  static const unsigned Grey[6] = {0, 128, 255, 0, 77, 200}, Alpha[6] = {255, 255, 255, 0, 128, 255};
  Picture P = MakePattern(W, H);
  for (int Y = 0; Y < H; ++Y)
    for (int X = 0; X < W; ++X) {
      const int B = PatternBlock(X, Y, W, H);
      P.At(X, Y) = plat::image::PremultiplyPixel(Argb(Alpha[B], Grey[B], Grey[B], Grey[B]));
    }
  return P;
}

Picture Negated(const Picture& P) {
  Picture N = P;
  for (std::uint32_t& Pixel : N.Pixels) Pixel = plat::image::PremultiplyPixel(plat::image::UnpremultiplyPixel(Pixel) ^ 0x00FFFFFFu);
  return N;
}

bool HasBytes(const Bytes& Data, std::string_view Needle) {
  return std::search(Data.begin(), Data.end(), Needle.begin(), Needle.end()) != Data.end();
}

// The JPEG frame header's marker and component count.
bool JpegFrame(const Bytes& D, std::uint8_t Sof, int Components) {
  for (std::size_t I = 2; I + 9 < D.size(); ++I)
    if (D[I] == 0xFF && D[I + 1] == Sof) return D[I + 9] == Components;
  return false;
}

bool TiffTagInFirstIfd(const Bytes& D, std::uint16_t Tag) {
  if (D.size() < 8 || D[0] != 'I') return false;
  const std::size_t Ifd = D[4] | (D[5] << 8) | (D[6] << 16) | (std::size_t(D[7]) << 24);
  if (Ifd + 2 > D.size()) return false;
  const unsigned Count = D[Ifd] | (D[Ifd + 1] << 8);
  for (unsigned I = 0; I < Count && Ifd + 2 + I * 12 + 2 <= D.size(); ++I)
    if ((D[Ifd + 2 + I * 12] | (D[Ifd + 3 + I * 12] << 8)) == Tag) return true;
  return false;
}

int ImageMagickFrameCount(const std::filesystem::path& File) {
  const auto Out = File.string() + ".frames";
  if (Run("identify '" + File.string() + "' > " + Out) != 0) return 0;
  std::ifstream In(Out);
  int Lines = 0;
  for (std::string L; std::getline(In, L);) ++Lines;
  return Lines;
}

class MadeByImageMagick : public ::testing::TestWithParam<ForeignCase> {};

TEST_P(MadeByImageMagick, DecodesTheFirstPicture) {
  const ForeignCase& C = GetParam();
  const int W = 48, H = 32;
  const Picture First = C.Grey ? GreyPattern(W, H) : MakePattern(W, H);
  std::vector<Picture> Frames{First};
  for (int I = 1; I < C.Frames; ++I) Frames.push_back(Negated(First));
  testsupport::TempDir Dir;
  const auto File = Dir / C.File;
  ASSERT_TRUE(ImageMagickWrite(Frames, File, C.Options));
  const Bytes Data = ReadFile(File);
  ASSERT_TRUE(C.IsKind(Data)) << "the fixture is not of the kind under test";
  if (C.Frames > 1) {
    ASSERT_GE(ImageMagickFrameCount(File), C.Frames);
  }

  // What ImageMagick was handed: the straight colours.
  Picture Expected = First;
  for (std::uint32_t& P : Expected.Pixels) {
    const std::uint32_t Straight = plat::image::UnpremultiplyPixel(P);
    P = C.OpaqueStraight ? Straight | 0xFF000000u : plat::image::PremultiplyPixel(Straight);
  }
  Picture Got;
  std::string Reason;
  ASSERT_TRUE(plat::image::Decode(Data, Got, &Reason)) << Reason;
  EXPECT_TRUE(SamePixels(Got, Expected, C.Tolerance, [&](int X, int Y) {
    return !C.CheckHalfAlpha && PatternBlock(X, Y, W, H) == HalfAlphaBlock;
  }));
  EXPECT_EQ(plat::image::DecodeSize(Data), (plat::image::Size{W, H}));
}

bool Any(const Bytes&) { return true; }

INSTANTIATE_TEST_SUITE_P(
    EachKind, MadeByImageMagick,
    ::testing::Values(
        ForeignCase{"ProgressiveJpeg", "p.jpg", "-interlace JPEG -quality 100 -sampling-factor 1x1", 1, false, 4, true,
                    true, [](const Bytes& D) { return JpegFrame(D, 0xC2, 3); }},
        ForeignCase{"CmykJpeg", "c.jpg", "-colorspace CMYK -quality 100 -sampling-factor 1x1", 1, false, 6, true, true,
                    [](const Bytes& D) { return JpegFrame(D, 0xC0, 4); }},
        ForeignCase{"Png16", "p16.png", "-depth 16 PNG64:", 1, false, 1, true, false,
                    [](const Bytes& D) { return D.size() > 25 && D[24] == 16 && D[25] == 6; }},
        ForeignCase{"PalettePngWithTransparency", "p8.png", "PNG8:", 1, false, 0, false, false,
                    [](const Bytes& D) { return D.size() > 25 && D[25] == 3 && HasBytes(D, "tRNS"); }},
        ForeignCase{"GreyAlphaPng", "ga.png", "-define png:color-type=4 -define png:bit-depth=8", 1, true, 1, true,
                    false, [](const Bytes& D) { return D.size() > 25 && D[25] == 4; }},
        ForeignCase{"InterlacedPng", "i.png", "-interlace PNG", 1, false, 1, true, false,
                    [](const Bytes& D) { return D.size() > 28 && D[28] == 1; }},
        ForeignCase{"AnimatedGif", "a.gif", "-loop 0", 2, false, 0, false, false,
                    [](const Bytes& D) { return HasBytes(D, "NETSCAPE2.0"); }},
        ForeignCase{"MultiPageTiff", "m.tif", "-adjoin", 2, false, 0, true, false, Any},
        ForeignCase{"TiledTiff", "t.tif", "-define tiff:tile-geometry=16x16", 1, false, 0, true, false,
                    [](const Bytes& D) { return TiffTagInFirstIfd(D, 322); }},
        // Photoshop mats the merged image's partial alpha with white and stb_image removes that matte; ImageMagick
        // writes it unmatted, so only its opaque and clear blocks can be judged.
        ForeignCase{"LayeredPsd", "l.psd", "-type TrueColorAlpha", 2, false, 1, false, false,
                    [](const Bytes& D) { return D.size() > 13 && D[12] == 0 && D[13] == 4; }},
        ForeignCase{"GreyPsdPackBits", "g.psd", "-type GrayscaleAlpha -compress RLE", 1, true, 1, false, false,
                    [](const Bytes& D) { return D.size() > 25 && D[25] == 1; }},
        ForeignCase{"CmykPsdRaw", "c.psd", "-colorspace CMYK -compress None", 1, false, 2, false, false,
                    [](const Bytes& D) { return D.size() > 25 && D[25] == 4; }},
        ForeignCase{"Bmp24", "b.bmp", "-alpha off BMP3:", 1, false, 0, true, true,
                    [](const Bytes& D) { return D.size() > 28 && D[28] == 24; }},
        ForeignCase{"Bmp32WithAlpha", "b32.bmp", "BMP:", 1, false, 1, true, false,
                    [](const Bytes& D) { return D.size() > 28 && D[28] == 32; }},
        ForeignCase{"Jpeg2000", "j.jp2", "-quality 100", 1, false, 1, true, false, Any},
        ForeignCase{"Jpeg2000Codestream", "j.j2k", "-quality 100", 1, false, 1, true, false,
                    [](const Bytes& D) { return D.size() > 2 && D[0] == 0xFF && D[1] == 0x4F; }}),
    [](const auto& Info) { return std::string(Info.param.Name); });

// Copies of the last scan: each one is another pass over the picture, so a small file could cost minutes.
TEST(MadeByImageMagick, ProgressiveJpegWithThousandsOfScansIsRefused) {
  testsupport::TempDir Dir;
  const auto File = Dir / "p.jpg";
  ASSERT_TRUE(ImageMagickWrite({MakePattern(48, 32)}, File, "-interlace JPEG"));
  const Bytes Jpeg = ReadFile(File);
  std::size_t LastScan = 0;
  for (std::size_t I = 2; I + 1 < Jpeg.size(); ++I)
    if (Jpeg[I] == 0xFF && Jpeg[I + 1] == 0xDA) LastScan = I;
  ASSERT_GT(LastScan, 0u);
  ASSERT_EQ(Jpeg[Jpeg.size() - 2], 0xFF);
  const Bytes Scan(Jpeg.begin() + std::ptrdiff_t(LastScan), Jpeg.end() - 2);
  Bytes Endless(Jpeg.begin(), Jpeg.end() - 2);
  for (int I = 0; I < 2000; ++I) Endless.insert(Endless.end(), Scan.begin(), Scan.end());
  Endless.insert(Endless.end(), {0xFF, 0xD9});
  Picture P;
  EXPECT_TRUE(plat::image::Decode(Jpeg, P));
  EXPECT_FALSE(plat::image::Decode(Endless, P));
}

// A hand-made run-length TGA (ImageMagick 6.9 mirrors bottom-up TGAs, so it cannot be the judge here).
Bytes RleTga(const Picture& P, bool TopDown) {
  Bytes D(18, 0);
  D[2] = 10;
  D[12] = std::uint8_t(P.Width);
  D[13] = std::uint8_t(P.Width >> 8);
  D[14] = std::uint8_t(P.Height);
  D[15] = std::uint8_t(P.Height >> 8);
  D[16] = 32;
  D[17] = std::uint8_t(8 | (TopDown ? 0x20 : 0));
  for (int Row = 0; Row < P.Height; ++Row) {
    const int Y = TopDown ? Row : P.Height - 1 - Row;
    int X = 0;
    while (X < P.Width) {
      int Run = 1;
      while (X + Run < P.Width && Run < 128 && P.At(X + Run, Y) == P.At(X, Y)) ++Run;
      const std::uint32_t S = plat::image::UnpremultiplyPixel(P.At(X, Y));
      if (Run > 1) {
        D.push_back(std::uint8_t(0x80 | (Run - 1)));
        D.insert(D.end(), {std::uint8_t(S), std::uint8_t(S >> 8), std::uint8_t(S >> 16), std::uint8_t(S >> 24)});
      } else {
        D.push_back(0);  // a raw packet of one pixel
        D.insert(D.end(), {std::uint8_t(S), std::uint8_t(S >> 8), std::uint8_t(S >> 16), std::uint8_t(S >> 24)});
      }
      X += Run;
    }
  }
  return D;
}

TEST(MadeByHand, RunLengthTgaReadsInBothRowOrders) {
  Picture Source = MakePattern(24, 16);
  Source.At(0, 0) = 0xFFFFFF00u;  // a lone yellow pixel marks the top-left corner
  for (bool TopDown : {true, false}) {
    Bytes Data = RleTga(Source, TopDown);
    // No signature: the extension or the footer says TGA.
    EXPECT_EQ(plat::image::Sniff(Data), Format::Unknown);
    EXPECT_EQ(plat::image::Sniff(Data, "photo.TGA"), Format::Tga);
    Picture Got;
    std::string Reason;
    ASSERT_TRUE(plat::image::Decode(Data, Got, &Reason, "photo.tga")) << Reason;
    EXPECT_TRUE(SamePixels(Got, Source, 1)) << (TopDown ? "top-down" : "bottom-up");

    static constexpr char Footer[] = "\0\0\0\0\0\0\0\0TRUEVISION-XFILE.";
    Data.insert(Data.end(), Footer, Footer + sizeof Footer);
    EXPECT_EQ(plat::image::Sniff(Data), Format::Tga);
  }
}

TEST(MadeByHand, IcnsWithPngEntriesUsesTheLargest) {
  testsupport::TempDir Dir;
  const auto Small = Dir / "small.png", Large = Dir / "large.png";
  ASSERT_TRUE(ImageMagickWrite({MakePattern(32, 32)}, Small, ""));
  ASSERT_TRUE(ImageMagickWrite({MakePattern(128, 128)}, Large, ""));
  Bytes Icns{'i', 'c', 'n', 's', 0, 0, 0, 0};
  auto Add = [&](const char* Type, const Bytes& Png) {
    const std::uint32_t Len = std::uint32_t(Png.size() + 8);
    Icns.insert(Icns.end(), Type, Type + 4);
    Icns.insert(Icns.end(), {std::uint8_t(Len >> 24), std::uint8_t(Len >> 16), std::uint8_t(Len >> 8), std::uint8_t(Len)});
    Icns.insert(Icns.end(), Png.begin(), Png.end());
  };
  Add("ic11", ReadFile(Small));
  Add("ic07", ReadFile(Large));
  const std::uint32_t Total = std::uint32_t(Icns.size());
  for (int I = 0; I < 4; ++I) Icns[4 + std::size_t(I)] = std::uint8_t(Total >> (24 - 8 * I));

  EXPECT_EQ(plat::image::Sniff(Icns), Format::Icns);
  EXPECT_EQ(plat::image::DecodeSize(Icns), (plat::image::Size{128, 128}));
  Picture Got;
  std::string Reason;
  ASSERT_TRUE(plat::image::Decode(Icns, Got, &Reason)) << Reason;
  EXPECT_TRUE(SamePixels(Got, MakePattern(128, 128), 1));

  // An entry running past the container's end is damage, not a picture.
  Icns[4 + 3] = std::uint8_t(Total - 10);
  EXPECT_FALSE(plat::image::Decode(Icns, Got));
}

TEST(MadeByHand, IcnsWithOnlyTheOldRunLengthEntryAndItsMask) {
  // 16 x 16 "is32": three run-length planes (a run of 130, then of 126) for a solid orange; "s8mk": alpha.
  Bytes Icns{'i', 'c', 'n', 's', 0, 0, 0, 0, 'i', 's', '3', '2', 0, 0, 0, 20};
  for (std::uint8_t V : {std::uint8_t(255), std::uint8_t(128), std::uint8_t(0)}) Icns.insert(Icns.end(), {0xFF, V, 0xFB, V});
  Icns.insert(Icns.end(), {'s', '8', 'm', 'k', 0, 0, 1, 8});
  for (int I = 0; I < 256; ++I) Icns.push_back(I % 16 < 8 ? 255 : 0);  // left half opaque
  Icns[7] = std::uint8_t(Icns.size());
  Icns[6] = std::uint8_t(Icns.size() >> 8);
  Picture Got;
  std::string Reason;
  ASSERT_TRUE(plat::image::Decode(Icns, Got, &Reason)) << Reason;
  ASSERT_EQ(Got.Width, 16);
  ASSERT_EQ(Got.Height, 16);
  EXPECT_EQ(Got.At(0, 0), 0xFFFF8000u);
  EXPECT_EQ(Got.At(15, 15), 0u);
}

// The decoder places a turned JPEG's rows where they show, a band at a time: every pixel lands where turning the
// stored picture puts it, whatever the picture's size against the bands and the blocks.
TEST(WrittenByUs, TurnedJpegsAreTheStoredPicturesTurned_PixelForPixel) {
  for (const plat::image::Size Dim : {plat::image::Size{53, 37}, {16, 16}, {7, 130}}) {
    Picture Source = MakePattern(Dim.Width, Dim.Height);
    for (std::uint32_t& P : Source.Pixels) P |= 0xFF000000u;
    Bytes Stored;
    ASSERT_TRUE(plat::image::Encode(Source, Format::Jpeg, 0.9, Stored));
    Picture Plain;
    ASSERT_TRUE(plat::image::Decode(Stored, Plain));
    for (int O = 1; O <= 8; ++O) {
      SCOPED_TRACE(std::to_string(Dim.Width) + "x" + std::to_string(Dim.Height) + ", orientation " +
                   std::to_string(O));
      const Bytes Tagged = WithExifOrientation(Stored, O, false);
      const Picture Expected = plat::image::ApplyOrientation(Plain, O);
      Picture Got, Whole;
      ASSERT_TRUE(plat::image::Decode(Tagged, Got));
      // A thumbnail no smaller than the picture is the picture.
      ASSERT_TRUE(plat::image::DecodeThumbnail(Tagged, 1000, Whole));
      EXPECT_TRUE(SamePixels(Got, Expected, 0));
      EXPECT_TRUE(SamePixels(Whole, Expected, 0));
    }
  }
}

TEST(MadeByImageMagick, TurnedPicturesAreReadUpright_WholeAsThumbnailAndBySize) {
  const Picture Source = MakePattern(48, 32);
  Picture Opaque = Source;
  for (std::uint32_t& P : Opaque.Pixels) P |= 0xFF000000u;
  testsupport::TempDir Dir;
  const auto Jpeg = Dir / "plain.jpg", Tiff = Dir / "turned.tif";
  ASSERT_TRUE(ImageMagickWrite({Opaque}, Jpeg, "-quality 100 -sampling-factor 1x1"));
  // ImageMagick writes the tag for a TIFF itself; a JPEG gets a camera's EXIF block.
  ASSERT_TRUE(ImageMagickWrite({Source}, Tiff, "-orient RightTop"));
  const struct {
    const char* Name;
    Bytes Data;
    // The stored bottom-left block (transparent), turned clockwise to the top-left.
    std::uint32_t TopLeft;
  } Cases[] = {{"JPEG, little-endian EXIF", WithExifOrientation(ReadFile(Jpeg), 6, false), 0xFF000000u},
               {"JPEG, big-endian EXIF", WithExifOrientation(ReadFile(Jpeg), 6, true), 0xFF000000u},
               {"TIFF", ReadFile(Tiff), 0u}};
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Name);
    EXPECT_EQ(plat::image::ReadOrientation(C.Data), 6);
    EXPECT_EQ(plat::image::DecodeSize(C.Data), (plat::image::Size{32, 48}));
    Picture Got, Thumb;
    ASSERT_TRUE(plat::image::Decode(C.Data, Got));
    ASSERT_TRUE(plat::image::DecodeThumbnail(C.Data, 24, Thumb));
    ASSERT_EQ((plat::image::Size{Got.Width, Got.Height}), (plat::image::Size{32, 48}));
    ASSERT_EQ((plat::image::Size{Thumb.Width, Thumb.Height}), (plat::image::Size{16, 24}));
    EXPECT_LE(ChannelDiff(Got.At(0, 0), C.TopLeft), 4);
    EXPECT_LE(ChannelDiff(Got.At(31, 0), 0xFFFF0000u), 4);
    EXPECT_LE(ChannelDiff(Thumb.At(15, 0), 0xFFFF0000u), 4);
  }
  // A TIFF's header is read through the file, wherever its directory lies.
  EXPECT_EQ(plat::image::DecodeFileSize(Tiff.string()), (plat::image::Size{32, 48}));
  EXPECT_EQ(plat::image::ReadOrientation(ReadFile(Jpeg)), 1);
}

}  // namespace
