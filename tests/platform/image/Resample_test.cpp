/*
 * Checks how pictures are reduced, turned and reoriented, comparing chosen or whole sets of result
 * pixels with values worked out independently. Each test builds a premultiplied picture in memory,
 * runs one operation into an output picture, and checks the size before reading pixels by
 * coordinate. Reductions are also run through PNG and JPEG decoding and under different CPU
 * counts, and must agree exactly with the single-CPU result. Rotation and orientation tests
 * compute where a source pixel should land and look there in the output. Parameterised suites hold
 * the tables of sizes and corner positions.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "support/ImageTestUtil.h"
#include "support/OnCpus.h"

using namespace imagetest;
using plat::image::Format;
using plat::image::Size;

namespace {

// Each pixel unique and opaque, so every move is visible.
Picture Numbered(int W, int H) {
  Picture P;
  P.Width = W;
  P.Height = H;
  P.Pixels.resize(std::size_t(W) * std::size_t(H));
  // Alpha is 255 throughout, so these values are the same premultiplied or not. Red carries the
  // column and green the row, which identifies a pixel by itself while both sides are at most 256.
  for (int Y = 0; Y < H; ++Y)
    for (int X = 0; X < W; ++X) P.At(X, Y) = Argb(255, unsigned(X) & 255, unsigned(Y) & 255, unsigned(X * 7 + Y) & 255);
  return P;
}

TEST(Premultiply, RoundsAsTheColourRoutines) {
  // With alpha 128, 255 becomes 128, 128 becomes 64.25 and so 0x40, and 64 becomes 32.1 and so
  // 0x20.
  EXPECT_EQ(plat::image::PremultiplyPixel(0x80FF8040u), 0x80804020u);
  EXPECT_EQ(plat::image::PremultiplyPixel(0x00FFFFFFu), 0u);
  EXPECT_EQ(plat::image::PremultiplyPixel(0xFF123456u), 0xFF123456u);
  // A channel equal to its alpha would divide out to exactly 255, yet 254 is expected for alpha 1
  // and 128, and 255 for alpha 200. These values pin the rounding itself, so an exact division
  // would fail here.
  EXPECT_EQ(plat::image::UnpremultiplyPixel(0x01010101u), 0x01FEFEFEu);
  EXPECT_EQ(plat::image::UnpremultiplyPixel(0x80808080u), 0x80FEFEFEu);
  EXPECT_EQ(plat::image::UnpremultiplyPixel(0xC8C8C8C8u), 0xC8FFFFFFu);
  // Zero alpha gives zero whatever the colour channels hold, which also keeps the division away
  // from zero.
  EXPECT_EQ(plat::image::UnpremultiplyPixel(0x00123456u), 0u);
}

TEST(Shrink, AveragesAreasInPremultipliedColour) {
  Picture P = MakePattern(48, 32);
  Picture Small;
  // Both sides shrink by 8, so every result pixel covers a whole 8 x 8 block and no source pixel
  // is split between two results.
  ASSERT_TRUE(plat::image::Shrink(P, {6, 4}, Small));
  EXPECT_TRUE(SamePixels(Small, MakePattern(6, 4), 0));

  Picture Pair;
  Pair.Width = 2;
  Pair.Height = 1;
  Pair.Pixels = {0xFFFF0000u, 0u};  // opaque red beside transparent
  // Alpha and red each average 255 and 0 to 127.5, which rounds up to 0x80. Averaging colour
  // without its alpha would give a different red.
  ASSERT_TRUE(plat::image::Shrink(Pair, {1, 1}, Small));
  EXPECT_EQ(Small.Pixels[0], 0x80800000u);  // half-covered red, not a darkened opaque one
  EXPECT_FALSE(plat::image::Shrink(Pair, {3, 1}, Small));  // never enlarges
}

// A large picture is reduced in bands on the CPUs there are while its next rows come: the pixels are those of its
// rows taken one by one on one CPU, for reductions by a hair and by far, and for the fitted decodes of PNG and JPEG
// files. Its grain and alpha vary, so every band edge and every channel shows.
TEST(Shrink, InBandsOnSeveralCpusMakesThePixelsOfOneCpu) {
  constexpr int W = 1100, H = 960;
  Picture Source;
  Source.Width = W;
  Source.Height = H;
  Source.Pixels.resize(std::size_t(W) * std::size_t(H));
  std::uint32_t Seed = 11;
  for (int Y = 0; Y < H; ++Y)
    for (int X = 0; X < W; ++X) {
      // The unsigned arithmetic wraps at 32 bits by definition, and the fixed seed gives the same
      // picture on every run. The grain comes from the top byte because the low bits of such a
      // generator repeat after short periods.
      Seed = Seed * 1664525u + 1013904223u;
      const unsigned Grain = Seed >> 24;
      Source.At(X, Y) = plat::image::PremultiplyPixel(
          Argb((X * 3 + Y + Grain) & 255, (X + Grain) & 255, (Y * 2 + (Grain >> 2)) & 255, Grain));
    }
  Bytes PngFile, JpegFile;
  ASSERT_TRUE(plat::image::Encode(Source, Format::Png, std::nullopt, PngFile));
  ASSERT_TRUE(plat::image::Encode(Source, Format::Jpeg, 0.9, JpegFile));
  // The lambdas refer to the source and the encoded files, so those must outlive the loop below.
  // The first case keeps about 95% of each side; the second folds roughly 30 columns and 33 rows
  // into one pixel.
  const struct {
    const char* Name;
    std::function<bool(Picture&)> Make;
  } Cases[] = {
      {"by a hair", [&](Picture& Out) { return plat::image::Shrink(Source, {1049, 915}, Out); }},
      {"by far", [&](Picture& Out) { return plat::image::Shrink(Source, {37, 29}, Out); }},
      {"png fitted", [&](Picture& Out) { return plat::image::DecodeThumbnail(PngFile, 1000, Out); }},
      {"jpeg fitted", [&](Picture& Out) { return plat::image::DecodeThumbnail(JpegFile, 1000, Out); }},
  };
  for (const auto& C : Cases) {
    Picture Alone;
    // A failed ASSERT inside the lambda leaves only the lambda, so the test goes on to the next
    // step.
    testsupport::OnOneCpu([&] { ASSERT_TRUE(C.Make(Alone)) << C.Name; });
    for (const int Cpus : {3, 4}) {
      Picture Banded;
      testsupport::OnCpus(Cpus, [&] { ASSERT_TRUE(C.Make(Banded)) << C.Name; });
      EXPECT_TRUE(SamePixels(Banded, Alone, 0)) << C.Name << " on " << Cpus << " CPUs";
    }
  }
}

// Panoramas run past the 32767 pixels a side that cairo draws in one piece; their thumbnails come out whole.
TEST(Shrink, APanoramaBeyondTheDrawingLimitKeepsItsBandsInPlace) {
  // Each band is 5000 source pixels wide. Bands must divide both Long and Fit evenly: the colour
  // index then stays within 0 to 7, and every band gets exactly 50 thumbnail pixels.
  constexpr int Long = 40000, Bands = 8, Fit = 400;
  const std::uint32_t Colours[Bands] = {0xFFFF0000u, 0xFF00FF00u, 0xFF0000FFu, 0xFFFFFF00u,
                                        0xFF00FFFFu, 0xFFFF00FFu, 0xFF808080u, 0xFF000000u};
  Picture Wide;
  Wide.Width = Long;
  Wide.Height = 16;
  Wide.Pixels.resize(std::size_t(Long) * 16);
  for (int Y = 0; Y < Wide.Height; ++Y)
    for (int X = 0; X < Long; ++X) Wide.At(X, Y) = Colours[X / (Long / Bands)];
  for (Format Type : {Format::Png, Format::Jpeg}) {
    Bytes Data;
    ASSERT_TRUE(plat::image::Encode(Wide, Type, 1.0, Data)) << int(Type);
    Picture Thumb;
    std::string Reason;
    ASSERT_TRUE(plat::image::DecodeThumbnail(Data, Fit, Thumb, &Reason)) << Reason;
    // The scale is 1/100, which would make the 16 rows 0.16 of a row; the height is held at 1.
    ASSERT_EQ((Size{Thumb.Width, Thumb.Height}), (Size{Fit, 1}));
    const int Shown = Fit / Bands;
    for (int B = 0; B < Bands; ++B)
      for (int X = B * Shown + 2; X < (B + 1) * Shown - 2; ++X)
        EXPECT_LE(ChannelDiff(Thumb.At(X, 0), Colours[B]), Type == Format::Jpeg ? 8 : 0) << int(Type) << " at " << X;
  }
}

struct SizeCase {
  Size Source;
  float Angle;
  Size Expected;
};
// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// SizeCase; failures then print the case readably.
void PrintTo(const SizeCase& C, std::ostream* Os) {
  *Os << C.Source.Width << "x" << C.Source.Height << " by " << C.Angle;
}

class RotatedSizes : public ::testing::TestWithParam<SizeCase> {};

TEST_P(RotatedSizes, AreTheTruncatedBoundingBox) {
  EXPECT_EQ(plat::image::RotatedSize(GetParam().Source, GetParam().Angle), GetParam().Expected);
}

// At 45 degrees both sides are (640 + 480) * 0.7071 = 791.96, cut to 791. At 30 degrees the height
// is 320 + 415.69 = 735.69, cut to 735, where rounding would give 736. 450 degrees counts as 90,
// and an angle that is not a number keeps the source size.
INSTANTIATE_TEST_SUITE_P(Angles, RotatedSizes,
                         ::testing::Values(SizeCase{{640, 480}, 90, {480, 640}}, SizeCase{{640, 480}, -90, {480, 640}},
                                           SizeCase{{640, 480}, 180, {640, 480}}, SizeCase{{640, 480}, 450, {480, 640}},
                                           SizeCase{{640, 480}, 45, {791, 791}}, SizeCase{{640, 480}, 30, {794, 735}},
                                           SizeCase{{640, 480}, std::numeric_limits<float>::quiet_NaN(), {640, 480}}));

TEST(Rotate, QuarterTurnIsClockwiseAsSeen) {
  const Picture P = Numbered(640, 480);
  Picture Out;
  ASSERT_TRUE(plat::image::Rotate(P, 90, Out));
  ASSERT_EQ(Out.Width, 480);
  ASSERT_EQ(Out.Height, 640);
  // Clockwise, source (x, y) lands at (479 - y, x): the bottom-left pixel (0, 479) goes to (0, 0),
  // and the bottom-right (639, 479) to (0, 639).
  EXPECT_EQ(Out.At(479, 0), P.At(0, 0));
  EXPECT_EQ(Out.At(0, 0), P.At(0, 479));
  EXPECT_EQ(Out.At(0, 639), P.At(639, 479));
  // The same output picture is reused, so each call must replace both the size and the pixels of
  // the previous one.
  ASSERT_TRUE(plat::image::Rotate(P, -90, Out));
  EXPECT_EQ(Out.At(0, 639), P.At(0, 0));
  ASSERT_TRUE(plat::image::Rotate(P, 180, Out));
  EXPECT_EQ(Out.At(639, 479), P.At(0, 0));
}

TEST(Rotate, FortyFiveDegreesLeavesTransparentCornersAndReplacesOldPixels) {
  Picture P;
  P.Width = 640;
  P.Height = 480;
  P.Pixels.assign(640 * 480, 0xFF0000FFu);
  for (int Y = 0; Y < 40; ++Y)
    for (int X = 600; X < 640; ++X) P.At(X, Y) = 0xFFFF0000u;  // top-right corner red
  Picture Out;
  Out.Width = 791;
  Out.Height = 791;
  Out.Pixels.assign(791 * 791, 0xFFFFFFFFu);  // a previous picture of the same size
  ASSERT_TRUE(plat::image::Rotate(P, 45, Out));
  ASSERT_EQ(Out.Width, 791);
  ASSERT_EQ(Out.Height, 791);
  // The turned rectangle does not reach the corners of its bounding box. White here would mean
  // that the old contents had survived.
  for (auto [X, Y] : {std::pair{0, 0}, {790, 0}, {0, 790}, {790, 790}}) EXPECT_EQ(Out.At(X, Y), 0u) << X << "," << Y;
  EXPECT_EQ(Out.At(395, 395), 0xFF0000FFu);
  // Turned clockwise about the centre, the top-right corner (320, -240 from the centre) goes right and down.
  const double C = std::cos(M_PI / 4), S = std::sin(M_PI / 4);
  const double Rx = 300, Ry = -220;  // inside the red block
  // The offset (300, -220) is source pixel (620, 20), about 20 pixels from the edges of the red
  // block, so smoothing at its border cannot matter. It lands at 395.5 + 367.7 and 395.5 + 56.6,
  // which is pixel (763, 452).
  const int Tx = int(791 / 2.0 + Rx * C - Ry * S), Ty = int(791 / 2.0 + Rx * S + Ry * C);
  EXPECT_EQ(Out.At(Tx, Ty), 0xFFFF0000u) << Tx << "," << Ty;
}

// Turned by a small angle a panorama stays wider than cairo takes in one piece; it turns in pieces that meet
// without a seam.
TEST(Rotate, APanoramaBeyondTheDrawingLimitTurnsWhole) {
  constexpr int Long = 40000, Tall = 4, Bands = 8;
  const std::uint32_t Colours[Bands] = {0xFFFF0000u, 0xFF00FF00u, 0xFF0000FFu, 0xFFFFFF00u,
                                        0xFF00FFFFu, 0xFFFF00FFu, 0xFF808080u, 0xFF102030u};
  Picture P;
  P.Width = Long;
  P.Height = Tall;
  P.Pixels.resize(std::size_t(Long) * Tall);
  for (int Y = 0; Y < Tall; ++Y)
    for (int X = 0; X < Long; ++X) P.At(X, Y) = Colours[X / (Long / Bands)];
  constexpr float Angle = 0.05f;
  Picture Out;
  std::string Reason;
  ASSERT_TRUE(plat::image::Rotate(P, Angle, Out, &Reason)) << Reason;
  ASSERT_EQ((Size{Out.Width, Out.Height}), plat::image::RotatedSize({Long, Tall}, Angle));
  const double Rad = Angle * M_PI / 180, C = std::cos(Rad), S = std::sin(Rad);
  // The bounds are about 39999.99 x 38.91 and the picture is 39999 x 38. The centre is taken from
  // the untruncated bounds, since half of 38 would shift the sampled row by 0.45 pixel on a strip
  // only four rows high.
  const double Bw = Long * C + Tall * S, Bh = Long * S + Tall * C;  // the turned bounds before truncation
  std::vector<int> Along;
  for (int B = 0; B < Bands; ++B) Along.push_back(Long / Bands * B + Long / Bands / 2);
  // These runs straddle source columns 16384 and 32768. Both lie well inside a colour band (bands
  // 3 and 6), so a wrong colour there comes from a seam and not from a band's edge.
  for (int X = 16370; X < 16400; ++X) Along.push_back(X);  // where the pieces meet
  for (int X = 32755; X < 32785; ++X) Along.push_back(X);
  for (int Sx : Along) {
    // The middle of the source's height, turned clockwise about the centre.
    const double Rx = Sx + 0.5 - Long / 2.0, Ry = 0;
    // For source column 2500, Rx is -17499.5, which gives column 2500 and row 19.45 - 15.27 =
    // 4.18, so row 4.
    const int Tx = int(Bw / 2 + Rx * C - Ry * S), Ty = int(Bh / 2 + Rx * S + Ry * C);
    EXPECT_EQ(Out.At(Tx, Ty), Colours[Sx / (Long / Bands)]) << "source x " << Sx << " at " << Tx << "," << Ty;
  }
}

TEST(Rotate, RefusesAPictureWhosePixelsDoNotMatchItsSize) {
  Picture P = Numbered(40, 30);
  // The size still says 40 x 30, which needs 1200 pixels, but only 10 are held. Code trusting the
  // size would read past the end.
  P.Pixels.resize(10);
  Picture Out;
  EXPECT_FALSE(plat::image::Rotate(P, 30, Out));
  EXPECT_FALSE(plat::image::Shrink(P, {4, 3}, Out));
  // This function returns a picture and has no failure result, so the mismatched picture is
  // expected back with its 10 pixels.
  EXPECT_EQ(plat::image::ApplyOrientation(P, 6).Pixels.size(), 10u);
}

TEST(Rotate, NonFiniteAngleGivesACopy) {
  const Picture P = Numbered(5, 3);
  Picture Out;
  // Zero and a full turn belong here too: they must give the exact pixels, with no resampling.
  for (float A : {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(), 0.0f, 360.0f}) {
    ASSERT_TRUE(plat::image::Rotate(P, A, Out));
    EXPECT_TRUE(SamePixels(Out, P, 0)) << A;
  }
}

struct OrientationCase {
  int Orientation;
  Size Result;
  // Where the source's top-left and top-right pixels end up.
  int TopLeftX, TopLeftY, TopRightX, TopRightY;
};
void PrintTo(const OrientationCase& C, std::ostream* Os) { *Os << C.Orientation; }

class Orientations : public ::testing::TestWithParam<OrientationCase> {};

// Two corners are enough: each of the eight orientations sends this pair to a different pair of
// places. The 3 x 2 size also exposes swapped sides.
TEST_P(Orientations, PutTheCornersWhereTheTagSays) {
  const OrientationCase& C = GetParam();
  const Picture P = Numbered(3, 2);
  const Picture Out = plat::image::ApplyOrientation(P, C.Orientation);
  ASSERT_EQ((Size{Out.Width, Out.Height}), C.Result);
  EXPECT_EQ(Out.At(C.TopLeftX, C.TopLeftY), P.At(0, 0));
  EXPECT_EQ(Out.At(C.TopRightX, C.TopRightY), P.At(2, 0));
}

// For orientation 6, the 3 x 2 picture becomes 2 x 3, with its top-left pixel at (1, 0) and its
// top-right at (1, 2). The last case, 0, is outside the tag's range of 1 to 8 and leaves the
// picture as it is.
INSTANTIATE_TEST_SUITE_P(ExifValues, Orientations,
                         ::testing::Values(OrientationCase{1, {3, 2}, 0, 0, 2, 0}, OrientationCase{2, {3, 2}, 2, 0, 0, 0},
                                           OrientationCase{3, {3, 2}, 2, 1, 0, 1}, OrientationCase{4, {3, 2}, 0, 1, 2, 1},
                                           OrientationCase{5, {2, 3}, 0, 0, 0, 2}, OrientationCase{6, {2, 3}, 1, 0, 1, 2},
                                           OrientationCase{7, {2, 3}, 1, 2, 1, 0}, OrientationCase{8, {2, 3}, 0, 2, 0, 0},
                                           OrientationCase{0, {3, 2}, 0, 0, 2, 0}));

TEST(Orientation, MovesEveryPixelOfPicturesLargerThanItsTiles) {
  // Where stored pixel (x, y) of a W x H picture shows, by the tag's meaning.
  const auto shownAt = [](int O, int X, int Y, int W, int H) -> std::pair<int, int> {
    switch (O) {
      case 2: return {W - 1 - X, Y};
      case 3: return {W - 1 - X, H - 1 - Y};
      case 4: return {X, H - 1 - Y};
      case 5: return {Y, X};
      // In a 131 x 67 picture, (0, 0) shows at (66, 0) and (130, 66) at (0, 130).
      case 6: return {H - 1 - Y, X};
      case 7: return {H - 1 - Y, W - 1 - X};
      case 8: return {Y, W - 1 - X};
      default: return {X, Y};
    }
  };
  // The sizes cover uneven sides, a square and a single column. All sides are below 256, so every
  // numbered pixel is distinct and one misplaced pixel is noticed.
  for (const Size Dim : {Size{131, 67}, Size{64, 64}, Size{1, 200}}) {
    const Picture P = Numbered(Dim.Width, Dim.Height);
    for (int O = 1; O <= 8; ++O) {
      const Picture Out = plat::image::ApplyOrientation(P, O);
      // Orientations 5 to 8 exchange rows and columns, so the sides swap. The size is asserted
      // first because the mapped coordinates below index the output directly.
      const Size Expected = O >= 5 ? Size{Dim.Height, Dim.Width} : Dim;
      ASSERT_EQ((Size{Out.Width, Out.Height}), Expected) << O;
      // Mismatches are counted so that a failure reports once per orientation and not once per
      // pixel. The mapping is one to one, so going through the source also covers every output
      // pixel.
      int Wrong = 0;
      for (int Y = 0; Y < P.Height; ++Y)
        for (int X = 0; X < P.Width; ++X) {
          const auto [U, V] = shownAt(O, X, Y, P.Width, P.Height);
          Wrong += Out.At(U, V) != P.At(X, Y);
        }
      EXPECT_EQ(Wrong, 0) << Dim.Width << "x" << Dim.Height << ", orientation " << O;
    }
  }
}

}  // namespace
