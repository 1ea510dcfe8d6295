// The engine codec end to end: bitmaps saved and loaded through real files, streams and component streams, read
// by ImageMagick, turned, reduced and loaded from several threads at once.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <filesystem>
#include <functional>
#include <limits>
#include <optional>
#include <thread>
#include <vector>

#include "support/ImageTestUtil.h"
#include "ValueFixtures.h"
#include "foundation/FilterQuartz.h"
#include "image/Image.h"
#include "model/Registry.h"

using namespace imagetest;
using plat::image::Format;

namespace {

// Fixture that makes the Quartz codec the default for one test and gives it a temporary folder.
// The helpers move pixels between Picture, the plain form the image tests compare, and TvxBitmap,
// so a test can save through the engine and compare what comes back.
class FilterQuartz : public ::testing::Test {
 protected:
  void SetUp() override {
    // The old default has to be read before the install replaces it. TearDown puts it back, so a
    // test that runs later in the same process sees the codec it would have had without this
    // fixture.
    FOld = DefaultFilterClass();
    InstallQuartzFilter();
  }
  void TearDown() override { SetDefaultFilterClass(FOld); }

  std::string PathOf(const std::string& Name) const { return (Dir / Name).string(); }

  // A picture file written by the engine itself.
  std::string MakeFile(const std::string& Name, const Picture& P, const std::string& Params = {}) {
    TvxBitmap b;
    Fill(b, P);
    b.SaveToFile(PathOf(Name), Params);
    // SaveToFile returns nothing here, and an extension it does not know leaves no file at all, so
    // the existence check is what reports a save that wrote nothing. The check is not fatal: the
    // path is returned either way.
    EXPECT_TRUE(std::filesystem::exists(Dir / Name)) << Name;
    return PathOf(Name);
  }

  // SetSize comes first because Bits() must point at memory of the new size. The copy is one run
  // with no gap between rows, so P.Pixels must hold exactly Width x Height values; a longer vector
  // would write past the bitmap.
  static void Fill(TvxBitmap& B, const Picture& P) {
    B.SetSize(P.Width, P.Height);
    std::copy(P.Pixels.begin(), P.Pixels.end(), B.Bits());
  }

  static Picture PictureOf(const TvxBitmap& B) {
    Picture P;
    P.Width = B.Width();
    P.Height = B.Height();
    // A bitmap without pixel memory gives a Picture with no pixels instead of reading through
    // null. The casts come before the multiplication, so the count is worked out in size_t rather
    // than int.
    if (B.Bits()) P.Pixels.assign(B.Bits(), B.Bits() + size_t(B.Width()) * size_t(B.Height()));
    return P;
  }

  // A 3 x 2 bitmap of known pixels, to show that a failed load leaves it alone.
  static Picture Sentinel() {
    Picture P;
    P.Width = 3;
    P.Height = 2;
    P.Pixels = {0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0x80402010, 0x00000000, 0xFFFFFFFF};
    return P;
  }

  testsupport::TempDir Dir;
  const TClassInfo* FOld = nullptr;
};

// Only the alpha bits are set; the colour bits stay. A fully transparent 0x00000000 therefore
// becomes opaque black, 0xFF000000. Tests use this where a type without alpha, such as JPEG, must
// give the picture back.
Picture Opaque(Picture P) {
  for (std::uint32_t& Pixel : P.Pixels) Pixel |= 0xFF000000u;
  return P;
}

// A PNG whose header claims Width x Height RGBA pixels, with valid checksums and no pixel data.
Bytes PngClaiming(std::uint32_t Width, std::uint32_t Height) {
  Bytes Out{0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A};
  // PNG stores its integers with the high byte first: 100000 is 0x000186A0 and goes out as 00 01
  // 86 A0.
  auto Be32 = [&](std::uint32_t V) {
    Out.insert(Out.end(), {std::uint8_t(V >> 24), std::uint8_t(V >> 16), std::uint8_t(V >> 8), std::uint8_t(V)});
  };
  // A chunk is length, type, body and checksum. The length counts the body alone while the
  // checksum covers type and body, which is why Start is taken after the length has been written.
  // A wrong checksum would let a reader refuse the file for that reason and never get to the
  // claimed size.
  auto Chunk = [&](const char* Type, const Bytes& Body) {
    Be32(std::uint32_t(Body.size()));
    const std::size_t Start = Out.size();
    Out.insert(Out.end(), Type, Type + 4);
    Out.insert(Out.end(), Body.begin(), Body.end());
    Be32(Crc32(Out.data() + Start, Out.size() - Start));
  };
  Bytes Header;
  for (std::uint32_t V : {Width, Height})
    Header.insert(Header.end(), {std::uint8_t(V >> 24), std::uint8_t(V >> 16), std::uint8_t(V >> 8), std::uint8_t(V)});
  // After the two sizes come bit depth 8 and colour type 6, which is RGBA, then compression,
  // filter and interlace at zero. That makes the 13 bytes an IHDR body must have.
  Header.insert(Header.end(), {8, 6, 0, 0, 0});
  Chunk("IHDR", Header);
  Chunk("IEND", {});
  return Out;
}

const Bytes PngSignature{0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A};

// The size test must come first, because std::equal reads as many bytes from Data as Prefix has.
// An empty prefix matches any data.
bool StartsWith(const Bytes& Data, const Bytes& Prefix) {
  return Data.size() >= Prefix.size() && std::equal(Prefix.begin(), Prefix.end(), Data.begin());
}

TEST_F(FilterQuartz, InstallingMakesItTheRegisteredDefaultCodec) {
  EXPECT_EQ(DefaultFilterClass(), &TvxFilterQuartz::StaticClassInfo());
  EXPECT_EQ(FindClass("TvxFilterQuartz"), &TvxFilterQuartz::StaticClassInfo());
  auto codec = CreateDefaultFilter();
  // A fatal check, because the next line goes through the pointer.
  ASSERT_NE(dynamic_cast<TvxFilterQuartz*>(codec.get()), nullptr);
  EXPECT_EQ(codec->GetFileTypes(), "*.jpg;*.jpeg;*.gif;*.tif;*.tiff;*.psd;*.jp2;*.png;*.bmp;*.tga;*.icns");
}

// One written type: the extension that picks it, the parameters for the save, the format the
// file's bytes must show, and how far the pixels may drift.
struct TSavedCase {
  const char* Ext;
  const char* Params;
  Format Type;
  int Tolerance;  // channel error anywhere; lossless types keep opaque and transparent pixels exact
  bool Lossless;
};
// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// TSavedCase. Failure messages then show the extension instead of the raw bytes of the struct.
void PrintTo(const TSavedCase& C, std::ostream* Os) { *Os << C.Ext; }

class SavedByExtension : public FilterQuartz, public ::testing::WithParamInterface<TSavedCase> {};

TEST_P(SavedByExtension, ReadsBackThroughTheBitmapAndImageMagick) {
  const TSavedCase& C = GetParam();
  // Pure red, green and blue above; transparent, half-transparent orange and white below.
  const Picture Source = MakePattern(48, 32);
  const std::string File = MakeFile(std::string("out.") + C.Ext, Source, C.Params);
  // The bytes are sniffed as well as the pixels compared, since a file of the wrong type could
  // still read back with the right picture.
  EXPECT_EQ(plat::image::Sniff(ReadFile(File)), C.Type);

  Picture Expected = Source;
  // Not every type can hold every pixel, so the source goes through Holdable for this type first.
  // Both readers are then held to what the file could keep, not to the source itself.
  for (std::uint32_t& P : Expected.Pixels) P = Holdable(C.Type, P);
  // Picks out the half-transparent block, which the exact comparisons below leave aside. Partial
  // alpha goes through premultiplied rounding and may be a step off even in a lossless type.
  const auto HalfAlpha = [](int X, int Y) { return PatternBlock(X, Y, 48, 32) == HalfAlphaBlock; };

  TvxBitmap Back;
  Back.LoadFromFile(File);
  const Picture Ours = PictureOf(Back);
  EXPECT_TRUE(SamePixels(Ours, Expected, C.Tolerance));
  // The first comparison allows the tolerance everywhere; this one allows none outside the
  // half-transparent block. For PNG that means one step in the orange and zero in the other
  // blocks.
  if (C.Lossless) {
    EXPECT_TRUE(SamePixels(Ours, Expected, 0, HalfAlpha));
  }

  Picture Theirs;
  // Fatal, because without a picture from ImageMagick the comparisons below would only repeat the
  // same failure.
  ASSERT_TRUE(ImageMagickRead(File, Theirs)) << "ImageMagick cannot read " << File;
  // ImageMagick unpremultiplies in 16 bits: one more step of rounding where alpha is partial.
  EXPECT_TRUE(SamePixels(Theirs, Expected, C.Tolerance + 1));
  if (C.Lossless) {
    EXPECT_TRUE(SamePixels(Theirs, Expected, 0, HalfAlpha));
  }
}

INSTANTIATE_TEST_SUITE_P(EachWrittenType, SavedByExtension,
                         ::testing::Values(TSavedCase{"png", "", Format::Png, 1, true},
                                           TSavedCase{"jpg", "quality=100", Format::Jpeg, 3, false},
                                           TSavedCase{"jpeg", "quality=100", Format::Jpeg, 3, false},
                                           TSavedCase{"jp2", "quality=100", Format::Jpeg2000, 1, true},
                                           TSavedCase{"bmp", "", Format::Bmp, 1, true},
                                           TSavedCase{"tif", "", Format::Tiff, 1, true},
                                           TSavedCase{"tiff", "", Format::Tiff, 1, true},
                                           TSavedCase{"gif", "", Format::Gif, 0, true}),
                         [](const auto& Info) { return std::string(Info.param.Ext); });

TEST_F(FilterQuartz, SaveToFileChoosesTheTypeByTheLowerCasedLastExtension) {
  // A folder with a dot in its name lets shots.png/out tell the last extension of the file name
  // from the last dot in the whole path. The file itself has no extension, so nothing may be
  // written.
  std::filesystem::create_directory(Dir / "shots.png");
  struct Case {
    const char* Name;
    std::optional<Format> Written;  // nullopt: no file at all
  };
  const Case Cases[] = {
      {"OUT.PNG", Format::Png},
      {"photo.final.Jpeg", Format::Jpeg},
      {"scan.TIF", Format::Tiff},
      {"out.xyz", std::nullopt},
      {"out", std::nullopt},
      {"shots.png/out", std::nullopt},
      {"out.png.bak", std::nullopt},
      {"trailing.", std::nullopt},
      {"Fotó Ünïcode.Gif", Format::Gif},
  };
  TvxBitmap B;
  Fill(B, MakePattern(12, 8));
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.Name);
    B.SaveToFile(PathOf(C.Name), "quality=90");
    // A refused name raises nothing and reports nothing; the absence of the file is the only sign
    // to test.
    if (!C.Written) {
      EXPECT_FALSE(std::filesystem::exists(Dir / C.Name));
      continue;
    }
    const Bytes Data = ReadFile(Dir / C.Name);
    EXPECT_EQ(plat::image::Sniff(Data), *C.Written);
    if (*C.Written == Format::Png) {
      EXPECT_TRUE(StartsWith(Data, PngSignature));
    }
  }
  // Nothing but the one folder and the written files: no temporary files are left beside them.
  int Entries = 0;
  // The folder shots.png and the four names with a type (OUT.PNG, photo.final.Jpeg, scan.TIF and
  // the Gif) make five. A temporary file left behind would be a sixth. A new row with a type in
  // Cases raises the expected count by one.
  for ([[maybe_unused]] const auto& E : std::filesystem::directory_iterator(Dir.Path())) ++Entries;
  EXPECT_EQ(Entries, 5);
}

TEST_F(FilterQuartz, QualityThatIsNotANumberRaisesBeforeAnyFileIsWritten) {
  TvxBitmap B;
  Fill(B, MakePattern(12, 8));
  // PNG makes no use of a quality, yet the word is still parsed and still raises, so the
  // parameters are read whatever the type, as long as the extension is known.
  EXPECT_THROW(B.SaveToFile(PathOf("bad.png"), "quality=high"), EConvertError);
  EXPECT_FALSE(std::filesystem::exists(Dir / "bad.png"));
  const std::string Kept = MakeFile("kept.jpg", MakePattern(12, 8));
  const Bytes Before = ReadFile(Kept);
  // The target already exists here: the parameters must be parsed before the file is opened or
  // replaced, or the old picture would be lost to a mistyped number. "9x" also shows that trailing
  // letters spoil a number.
  EXPECT_THROW(B.SaveToFile(Kept, "quality=9x"), EConvertError);
  EXPECT_EQ(ReadFile(Kept), Before);
  // An extension outside the table writes nothing and reads no parameters.
  EXPECT_NO_THROW(B.SaveToFile(PathOf("bad.xyz"), "quality=high"));
}

TEST_F(FilterQuartz, SaveToStreamChoosesTheTypeByTheFormatWordAndWritesAtThePosition) {
  struct Case {
    const char* Word;
    const char* Params;
    Format Type;
  };
  // Words are matched without regard to case. An empty or unknown word falls back to PNG, unlike
  // SaveToFile, where an unknown extension writes nothing.
  const Case Cases[] = {
      {"JPG", "quality=100", Format::Jpeg},
      {"jpeg", "Quality=100", Format::Jpeg},
      {"", "", Format::Png},
      {"xyz", "", Format::Png},
      {"Png", "", Format::Png},
      {"tiff", "", Format::Tiff},
      {"TIF", "", Format::Tiff},
      {"gif", "", Format::Gif},
      {"bmp", "", Format::Bmp},
      {"jp2", "quality=100", Format::Jpeg2000},
  };
  // Opaque, so that one tolerance of 3 serves every row: JPEG and BMP rows would otherwise need
  // their own expected pixels wherever the pattern is transparent.
  const Picture Source = Opaque(MakePattern(24, 16));
  TvxBitmap B;
  Fill(B, Source);
  TvxFilterQuartz Codec;
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.Word);
    TMemoryStream S;
    // Four bytes go in ahead of the picture, so a save that rewound the stream or replaced its
    // contents would destroy them. The picture must begin at offset 4.
    S.WriteBytes({'h', 'e', 'a', 'd'});
    ASSERT_TRUE(Codec.SaveToStream(S, B, C.Word, C.Params));
    const Bytes All = S.Bytes();
    ASSERT_TRUE(StartsWith(All, {'h', 'e', 'a', 'd'}));
    // From here to the end of the loop body the name Picture means these bytes and hides the type
    // of that name. The check above is fatal so that begin() + 4 stays inside the data.
    const Bytes Picture(All.begin() + 4, All.end());
    EXPECT_EQ(plat::image::Sniff(Picture), C.Type);
    if (C.Type == Format::Jpeg) {
      EXPECT_TRUE(StartsWith(Picture, {0xFF, 0xD8, 0xFF}));
    }
    if (C.Type == Format::Png) {
      EXPECT_TRUE(StartsWith(Picture, PngSignature));
    }

    // Read back from the picture's start, not the stream's.
    S.SetPosition(4);
    TvxBitmap Back;
    ASSERT_TRUE(Codec.LoadFromStream(S, Back));
    EXPECT_TRUE(SamePixels(PictureOf(Back), Source, 3));
  }
}

// Each row saves a JPEG through the codec and encodes the same pixels directly with the quality
// the parameters should mean. Equal bytes prove the right number reached the encoder; nullopt
// stands for its own default.
TEST_F(FilterQuartz, QualityParameterFollowsItsGrammar) {
  struct Case {
    const char* Params;
    std::optional<double> Quality;
  };
  // The name ignores case and the last of two qualities wins, so "quality=10 quality=90" gives
  // 0.9. No space is allowed around the equals sign, and an empty value counts as no quality
  // rather than an error. The fractions are divided as float and then widened, because 80.0f /
  // 100.0f is not the same double as 0.8.
  const Case Cases[] = {
      {"quality=100", 1.0},
      {"QUALITY=80", double(80.0f / 100.0f)},
      {"size=3 quality=80", double(80.0f / 100.0f)},
      {"quality=10 quality=90", double(90.0f / 100.0f)},
      {"  quality=50  ", 0.5},
      {"quality = 80", std::nullopt},
      {"quality=", std::nullopt},
      {"qualities=20", std::nullopt},
      {"", std::nullopt},
  };
  const Picture Source = Opaque(MakePattern(24, 16));
  TvxBitmap B;
  Fill(B, Source);
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.Params);
    TMemoryStream S;
    TvxFilterQuartz().SaveToStream(S, B, "jpg", C.Params);
    Bytes Expected;
    ASSERT_TRUE(plat::image::Encode(Source, Format::Jpeg, C.Quality, Expected));
    EXPECT_EQ(S.Bytes(), Expected);
  }
  TMemoryStream S;
  EXPECT_THROW(TvxFilterQuartz().SaveToStream(S, B, "png", "quality=best"), EConvertError);
  // The parameters are parsed before the first byte goes out, so the raise leaves the stream
  // empty.
  EXPECT_EQ(S.Size(), 0);
}

TEST_F(FilterQuartz, GetImageSizeReadsTheFileOrAnswersZero) {
  const std::string Jpeg = MakeFile("size.jpg", MakePattern(640, 480));
  WriteFile(Dir / "garbage.png", Bytes(100, 0x5A));
  // A well-formed header is not enough to get a size: 100000 x 100000 is ten thousand million
  // pixels, or 40 GB at four bytes each, and the codec answers 0 x 0 as it does for garbage.
  WriteFile(Dir / "huge.png", PngClaiming(100000, 100000));
  struct Case {
    std::string File;
    TvxPoint Size;
  };
  const Case Cases[] = {
      {Jpeg, {640, 480}},           {PathOf("missing.jpg"), {0, 0}}, {"", {0, 0}}, {PathOf("garbage.png"), {0, 0}},
      {PathOf("huge.png"), {0, 0}},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.File);
    const TvxPoint Size = TvxFilterQuartz().GetImageSize(C.File);
    EXPECT_EQ(Size.X, C.Size.X);
    EXPECT_EQ(Size.Y, C.Size.Y);
  }
}

TEST_F(FilterQuartz, FailedLoadsLeaveTheBitmapAsItWas) {
  const std::string Good = MakeFile("good.png", MakePattern(24, 16));
  const Bytes Whole = ReadFile(Good);
  // The first half keeps a good signature and header, so this file fails later than the garbage
  // does, once its size is already known.
  WriteFile(Dir / "truncated.png", Bytes(Whole.begin(), Whole.begin() + Whole.size() / 2));
  WriteFile(Dir / "garbage.jpg", Bytes(300, 0xA5));
  WriteFile(Dir / "huge.png", PngClaiming(100000, 100000));
  WriteFile(Dir / "empty.png", {});
  const std::string Files[] = {PathOf("missing.png"),   "",
                               PathOf("truncated.png"), PathOf("garbage.jpg"),
                               PathOf("huge.png"),      PathOf("empty.png")};
  // The sentinel is 3 x 2, a size none of the files has, so a load that resized the bitmap before
  // failing shows up as well as one that touched its pixels.
  const Picture Before = Sentinel();
  for (const std::string& File : Files) {
    SCOPED_TRACE(File);
    TvxFilterQuartz Codec;
    TvxBitmap B;
    Fill(B, Before);
    EXPECT_FALSE(Codec.LoadFromFile(File, 0, B));
    // A turned load has a rotation step of its own, so it is tried separately from the plain one.
    EXPECT_FALSE(Codec.LoadFromFile(File, 30, B));
    EXPECT_FALSE(Codec.LoadThumbnailFromFile(File, 16, 16, false, B));
    TMemoryStream S(ReadFile(File));
    EXPECT_FALSE(Codec.LoadFromStream(S, B));
    // The bitmap's own loaders give no result to check. The comparison below covers them together
    // with the four codec calls above, as all six work on the same bitmap.
    B.LoadFromFile(File);
    B.LoadThumbnailFromFile(File, 16, 16, false);
    EXPECT_TRUE(SamePixels(PictureOf(B), Before, 0));
  }
}

TEST_F(FilterQuartz, EveryLoadReplacesThePixelsOfABitmapOfTheSameSize) {
  // Transparent below left, half transparent below middle: nothing of the red underneath may show.
  const Picture Source = MakePattern(24, 16);
  const std::string File = MakeFile("clear.png", Source);
  Picture Turned;
  ASSERT_TRUE(plat::image::Rotate(Source, 90, Turned));
  Picture Diagonal;
  ASSERT_TRUE(plat::image::Rotate(Source, 45, Diagonal));

  struct Case {
    const char* Name;
    // A reference, so Source, Turned and Diagonal must outlive the table. Each also sets the size
    // the bitmap has before the load.
    const Picture& Expected;
    std::function<bool(TvxBitmap&)> Load;
  };
  const Case Cases[] = {
      {"file", Source, [&](TvxBitmap& B) { return TvxFilterQuartz().LoadFromFile(File, 0, B); }},
      {"turned file", Turned, [&](TvxBitmap& B) { return TvxFilterQuartz().LoadFromFile(File, 90, B); }},
      {"diagonal file", Diagonal, [&](TvxBitmap& B) { return TvxFilterQuartz().LoadFromFile(File, 45, B); }},
      {"thumbnail", Source,
       [&](TvxBitmap& B) { return TvxFilterQuartz().LoadThumbnailFromFile(File, 100, 100, true, B); }},
      {"stream", Source,
       [&](TvxBitmap& B) {
         TMemoryStream S(ReadFile(File));
         return TvxFilterQuartz().LoadFromStream(S, B);
       }},
      {"bitmap", Diagonal,
       [&](TvxBitmap& B) {
         B.LoadFromFile(File, 45);
         return true;
       }},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.Name);
    // The bitmap starts at the size of the result, when its old memory could be kept, and is
    // filled with opaque red. Drawing over the old pixels instead of replacing them would leave
    // red wherever the picture is transparent.
    TvxBitmap B(C.Expected.Width, C.Expected.Height);
    B.Clear(0xFFFF0000);
    ASSERT_TRUE(C.Load(B));
    // PNG keeps transparent and opaque pixels exactly; half alpha within unpremultiplied rounding.
    EXPECT_TRUE(SamePixels(PictureOf(B), C.Expected, 1));
    // The first and last pixels must match exactly, without the one step allowed above. In the
    // diagonal case they are corners outside the picture, so any trace of the red fill fails here.
    EXPECT_EQ(B.Bits()[0], C.Expected.Pixels[0]);
    EXPECT_EQ(B.Bits()[size_t(B.Width()) * size_t(B.Height()) - 1], C.Expected.Pixels.back());
  }
}

TEST_F(FilterQuartz, RotatedLoadTurnsClockwiseIntoTheBoundingBox) {
  const Picture Source = MakePattern(640, 480);
  const std::string File = MakeFile("turn.png", Source);
  struct Case {
    float Angle;
    int Width, Height;
    // Where source pixel (X, Y) lands, for the quarter turns.
    std::function<std::pair<int, int>(int, int)> Lands;
  };
  const Case Quarters[] = {
      {90, 480, 640,
       [](int X, int Y) {
         // The bottom-left pixel (0, 479) lands at (0, 0), and the top-left (0, 0) at (479, 0).
         return std::pair{479 - Y, X};
       }},
      {-90, 480, 640,
       [](int X, int Y) {
         // The top-right pixel (639, 0) lands at (0, 0). The 270 degree case below must give the
         // same mapping.
         return std::pair{Y, 639 - X};
       }},
      {180, 640, 480,
       [](int X, int Y) {
         return std::pair{639 - X, 479 - Y};
       }},
      {270, 480, 640,
       [](int X, int Y) {
         return std::pair{Y, 639 - X};
       }},
      {std::numeric_limits<float>::quiet_NaN(), 640, 480,
       [](int X, int Y) {
         // An angle that is not a number counts as no turn: the picture loads in its own size with
         // each pixel in place.
         return std::pair{X, Y};
       }},
  };
  // Quarter turns move the decoded pixels exactly.
  TvxBitmap Plain;
  Plain.LoadFromFile(File);
  // The turned loads are compared with the decoded file and not with Source, because decoding may
  // already move half-transparent pixels by one step. That keeps the turn itself under an exact
  // test.
  const Picture Decoded = PictureOf(Plain);
  ASSERT_TRUE(SamePixels(Decoded, Source, 1));
  for (const Case& C : Quarters) {
    SCOPED_TRACE(C.Angle);
    TvxBitmap B;
    B.LoadFromFile(File, C.Angle);
    ASSERT_EQ(B.Width(), C.Width);
    ASSERT_EQ(B.Height(), C.Height);
    int Wrong = 0;
    for (int Y = 0; Y < 480; ++Y)
      for (int X = 0; X < 640; ++X) {
        const auto [Dx, Dy] = C.Lands(X, Y);
        // Misplaced pixels are counted, giving one failure instead of up to 307200. Lands sends
        // each source pixel to a different place and both pictures have the same number of pixels,
        // so zero wrong means the whole target was checked.
        Wrong += B.GetScanline(Dy)[Dx] != Decoded.At(X, Y);
      }
    EXPECT_EQ(Wrong, 0);
  }
  // Source top-left pixel ends at the top right after a quarter turn clockwise.
  TvxBitmap Quarter;
  Quarter.LoadFromFile(File, 90);
  EXPECT_EQ(Quarter.GetScanline(0)[479], Source.At(0, 0));

  // trunc((640 + 480) * sqrt(2) / 2) = 791, with the corners outside the picture transparent.
  TvxBitmap D;
  // The bitmap already has the expected size and is filled with opaque green, so a corner the load
  // failed to clear shows up as green instead of 0.
  D.SetSize(791, 791);
  D.Clear(0xFF00FF00);
  ASSERT_TRUE(TvxFilterQuartz().LoadFromFile(File, 45, D));
  ASSERT_EQ(D.Width(), 791);
  ASSERT_EQ(D.Height(), 791);
  // The last two points lie just past the slanted edges. Pixel (150, 150) is 245 left of and 245
  // above the centre at 395.5; turned back by 45 degrees that is about 346 along the picture's
  // width, beyond its half of 320.
  for (auto [X, Y] : {std::pair{0, 0}, {790, 0}, {0, 790}, {790, 790}, {150, 150}, {640, 150}})
    EXPECT_EQ(D.GetScanline(Y)[X], 0u) << X << "," << Y;
  // Clockwise: the red top-left corner moves up to the top edge, the blue top-right one to the right edge, the
  // white bottom-right one down to the bottom edge.
  EXPECT_EQ(D.GetScanline(20)[345], 0xFFFF0000u);
  // Turned back, (770, 452) falls near source pixel (625, 15), inside the blue block at the top
  // right, and (448, 770) below falls near (622, 467) in the white one.
  EXPECT_EQ(D.GetScanline(452)[770], 0xFF0000FFu);
  EXPECT_EQ(D.GetScanline(770)[448], 0xFFFFFFFFu);
}

TEST_F(FilterQuartz, ThumbnailFitsTheLongerSideAndNeverEnlarges) {
  const Picture Source = Opaque(MakePattern(640, 480));
  const std::string Png = MakeFile("thumb.png", Source);
  const std::string Jpeg = MakeFile("thumb.jpg", Source, "quality=95");
  constexpr float NaN = std::numeric_limits<float>::quiet_NaN();
  constexpr float Inf = std::numeric_limits<float>::infinity();
  struct Case {
    float FitW, FitH;
    int Width, Height;  // 0 x 0: no thumbnail
  };
  // The larger of the two limits bounds the longer side, so 100 x 60 and 60 x 100 both give 100 x
  // 75. Fractions are cut off: 99.9 becomes 99, and 99 * 480 / 640 = 74.25 becomes 74. Limits
  // below one pixel make nothing, nor does a NaN in either place, while infinity gives the full
  // size.
  const Case Cases[] = {
      {100, 60, 100, 75}, {99.9f, 0, 99, 74}, {60, 100, 100, 75}, {2000, 2000, 640, 480}, {Inf, 0, 640, 480},
      {0, 0, 0, 0},       {0.9f, 0.5f, 0, 0}, {-50, -1, 0, 0},    {NaN, 100, 0, 0},       {100, NaN, 0, 0},
  };
  for (const std::string& File : {Png, Jpeg}) {
    for (const Case& C : Cases) {
      SCOPED_TRACE(File + " " + std::to_string(C.FitW) + " x " + std::to_string(C.FitH));
      TvxBitmap B;
      Fill(B, Sentinel());
      const bool Made = TvxFilterQuartz().LoadThumbnailFromFile(File, C.FitW, C.FitH, false, B);
      if (C.Width == 0) {
        EXPECT_FALSE(Made);
        // A refused size must leave the old bitmap alone, just as a file that cannot be read does.
        EXPECT_TRUE(SamePixels(PictureOf(B), Sentinel(), 0));
        continue;
      }
      ASSERT_TRUE(Made);
      EXPECT_EQ(B.Width(), C.Width);
      EXPECT_EQ(B.Height(), C.Height);
      // Block centres keep their colours: red, green and blue above, black, orange over black and white below.
      for (int Block = 0; Block < 6; ++Block) {
        // The centre of a block in a grid of three by two. In a 100 x 75 thumbnail, block 4 is
        // column 1, row 1, so X = 3 * 100 / 6 = 50 and Y = 3 * 75 / 4 = 56; scaled back up that is
        // source pixel (320, 358).
        const int X = (Block % 3 * 2 + 1) * B.Width() / 6, Y = (Block / 3 * 2 + 1) * B.Height() / 4;
        EXPECT_LE(ChannelDiff(B.GetScanline(Y)[X], Source.At(X * 640 / B.Width(), Y * 480 / B.Height())), 4)
            << "block " << Block;
      }
    }
  }
}

// A photo as a camera stores it, with the EXIF orientation that says how to turn it: 48 x 32 pixels in six
// 16-pixel blocks, red, green, blue above, yellow, magenta, cyan below.
constexpr std::uint32_t Yellow = 0xFFFFFF00u, Cyan = 0xFF00FFFFu, RedPixel = 0xFFFF0000u, BluePixel = 0xFF0000FFu;
Picture CameraBlocks() {
  const std::uint32_t Blocks[2][3] = {{RedPixel, 0xFF00FF00u, BluePixel}, {Yellow, 0xFFFF00FFu, Cyan}};
  Picture P;
  P.Width = 48;
  P.Height = 32;
  P.Pixels.resize(48 * 32);
  for (int Y = 0; Y < 32; ++Y)
    for (int X = 0; X < 48; ++X) P.At(X, Y) = Blocks[Y / 16][X / 16];
  return P;
}

TEST_F(FilterQuartz, EveryExifOrientationIsReadUpright_Whole_AsAThumbnail_AndInTheSizeReport) {
  // One stored JPEG serves all cases: only the orientation tag differs between the files, so any
  // difference in the result comes from how the tag is read.
  const Bytes Stored = ReadFile(MakeFile("stored.jpg", CameraBlocks(), "quality=100"));
  // What the tag means: the colours at the upright picture's corners, top-left, top-right, bottom-left,
  // bottom-right (stored: red, blue, yellow, cyan).
  const struct {
    // Orientations 5 to 8 swap width and height. With 6, for example, the stored red top-left
    // corner belongs at the top right of the upright 32 x 48 picture.
    int Orientation;
    int Width, Height;
    std::uint32_t Corners[4];
  } Cases[] = {
      {1, 48, 32, {RedPixel, BluePixel, Yellow, Cyan}},  {2, 48, 32, {BluePixel, RedPixel, Cyan, Yellow}},
      {3, 48, 32, {Cyan, Yellow, BluePixel, RedPixel}},  {4, 48, 32, {Yellow, Cyan, RedPixel, BluePixel}},
      {5, 32, 48, {RedPixel, Yellow, BluePixel, Cyan}},  {6, 32, 48, {Yellow, RedPixel, Cyan, BluePixel}},
      {7, 32, 48, {Cyan, BluePixel, Yellow, RedPixel}},  {8, 32, 48, {BluePixel, Cyan, RedPixel, Yellow}},
  };
  // Returns the colours in the order of Corners. The inset moves each sample away from the edge
  // and into its block.
  const auto cornersOf = [](const TvxBitmap& B, int Inset) {
    const int R = B.Width() - 1 - Inset, Bottom = B.Height() - 1 - Inset;
    return std::array<std::uint32_t, 4>{B.GetScanline(Inset)[Inset], B.GetScanline(Inset)[R],
                                        B.GetScanline(Bottom)[Inset], B.GetScanline(Bottom)[R]};
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE("orientation " + std::to_string(C.Orientation));
    const std::string File = PathOf("o" + std::to_string(C.Orientation) + ".jpg");
    // The last argument alternates between odd and even orientations, so both of its forms are
    // read in the course of the loop.
    WriteFile(File, WithExifOrientation(Stored, C.Orientation, C.Orientation % 2 == 0));
    TvxFilterQuartz Codec;
    const TvxPoint Size = Codec.GetImageSize(File);
    EXPECT_EQ(Size.X, float(C.Width));
    EXPECT_EQ(Size.Y, float(C.Height));
    TvxBitmap Whole, Thumb, Turned;
    ASSERT_TRUE(Codec.LoadFromFile(File, 0, Whole));
    ASSERT_TRUE(Codec.LoadThumbnailFromFile(File, 24, 24, false, Thumb));
    ASSERT_EQ(Whole.Width(), C.Width);
    ASSERT_EQ(Whole.Height(), C.Height);
    ASSERT_EQ(Thumb.Width(), C.Width / 2);
    ASSERT_EQ(Thumb.Height(), C.Height / 2);
    // The thumbnail is half the size, so an inset of 2 there samples the same spot as 4 in the
    // whole picture.
    const auto whole = cornersOf(Whole, 4), thumb = cornersOf(Thumb, 2);
    for (int I = 0; I < 4; ++I) {
      // Any two of the four corner colours differ by 255 in some channel, so 40 leaves room for
      // JPEG loss without letting one corner pass for another.
      EXPECT_LE(ChannelDiff(whole[size_t(I)], C.Corners[I]), 40) << "corner " << I << ": " << Hex(whole[size_t(I)]);
      EXPECT_LE(ChannelDiff(thumb[size_t(I)], C.Corners[I]), 40) << "thumbnail corner " << I << ": "
                                                                  << Hex(thumb[size_t(I)]);
    }
    // A turn asked for turns the upright picture.
    ASSERT_TRUE(Codec.LoadFromFile(File, 90, Turned));
    EXPECT_EQ(Turned.Width(), C.Height);
    // A quarter turn clockwise takes the upright top-left corner to the top right, which is index
    // 1.
    EXPECT_LE(ChannelDiff(cornersOf(Turned, 4)[1], C.Corners[0]), 40);
  }
  // Reading turns nothing in the file.
  EXPECT_EQ(ReadFile(PathOf("o6.jpg")), WithExifOrientation(Stored, 6, true));
}

TEST_F(FilterQuartz, BitmapPropertyTravelsThroughComponentStreamsAsARealPicture) {
  // The readers below create the object from the stream alone, so its class must be registered
  // before the first read.
  RegisterClass(TTestValueShape::StaticClassInfo());
  struct Case {
    const char* Name;
    Picture Pixels;
    Format Type;
    int Tolerance;
  };
  Picture AlmostOpaque = Opaque(MakePattern(24, 16));
  // The very last pixel gets alpha 254. That alone must turn the stored value from JPEG to PNG, so
  // the check for opacity has to reach the end of the picture and may not round.
  AlmostOpaque.At(23, 15) = 0xFEFEFEFE;
  const Case Cases[] = {
      {"opaque", Opaque(MakePattern(24, 16)), Format::Jpeg, 3},
      {"translucent", MakePattern(24, 16), Format::Png, 1},
      {"one pixel below opaque", AlmostOpaque, Format::Png, 0},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.Name);
    TFreeLater<TTestValueShape> Shape(new TTestValueShape(nullptr));
    Fill(Shape->Bitmap(), C.Pixels);

    TMemoryStream Bin;
    Shape->SaveToBinStream(Bin);
    // The property is called Bitmap.PNG whatever it holds: an opaque picture is stored under that
    // name as a JPEG. A reader must go by the bytes and not by the name.
    const Bytes Value = BinaryValueOf(Bin.Bytes(), "Bitmap.PNG");
    EXPECT_EQ(plat::image::Sniff(Value), C.Type);
    if (C.Type == Format::Jpeg) {
      EXPECT_TRUE(StartsWith(Value, {0xFF, 0xD8, 0xFF}));
    }
    Bin.SetPosition(0);
    TFreeLater<TvxObject> FromBin(CreateObjectFromStream(nullptr, Bin));
    auto* ReadBin = dynamic_cast<TTestValueShape*>(FromBin.Obj);
    ASSERT_NE(ReadBin, nullptr);
    EXPECT_TRUE(SamePixels(PictureOf(ReadBin->Bitmap()), C.Pixels, C.Tolerance));

    TMemoryStream Text;
    Shape->SaveToStream(Text);
    Text.SetPosition(0);
    TFreeLater<TvxObject> FromText(CreateObjectFromTextStream(nullptr, Text));
    auto* ReadText = dynamic_cast<TTestValueShape*>(FromText.Obj);
    ASSERT_NE(ReadText, nullptr);
    EXPECT_TRUE(SamePixels(PictureOf(ReadText->Bitmap()), C.Pixels, C.Tolerance));
  }
}

TEST_F(FilterQuartz, LoaderThreadsMakeThumbnailsAtOnceWhileTheMainThreadLoadsAndSaves) {
  const Picture Source = MakePattern(320, 240);
  std::vector<std::string> Files;
  for (const char* Ext : {"jpg", "png", "gif", "tif", "bmp", "jp2"})
    Files.push_back(MakeFile(std::string("photo.") + Ext, Source, "quality=90"));
  // The expected thumbnails are made before any loader thread starts, so they come from loads with
  // no competition. Later results must equal them exactly, even for the lossy types, because the
  // same file is decoded in the same way.
  std::vector<Picture> Expected;
  for (const std::string& File : Files) {
    TvxBitmap B;
    B.LoadThumbnailFromFile(File, 96, 96, false);
    ASSERT_EQ(B.Width(), 96) << File;
    Expected.push_back(PictureOf(B));
  }

  constexpr int Threads = 8, Rounds = 4;
  std::atomic<int> Wrong{0}, Done{0};
  std::vector<std::thread> Loaders;
  for (int T = 0; T < Threads; ++T)
    Loaders.emplace_back([&, T] {
      for (int R = 0; R < Rounds; ++R)
        for (std::size_t I = 0; I < Files.size(); ++I) {
          // Each thread starts at a different file, so different decoders run side by side: thread
          // 0 begins with the JPEG, thread 1 with the PNG, and thread 6 with the JPEG again.
          const std::size_t K = (I + std::size_t(T)) % Files.size();
          TvxBitmap B;
          B.LoadThumbnailFromFile(Files[K], 96, 96, false);
          // Mismatches are only counted here and judged on the main thread after the joins, which
          // makes both counters atomic.
          if (!SamePixels(PictureOf(B), Expected[K], 0)) ++Wrong;
          ++Done;
        }
    });
  const plat::image::Size Turned = plat::image::RotatedSize({320, 240}, 30);
  int MainWrong = 0;
  // The main thread keeps turning and saving until all 8 * 4 * 6 = 192 loads are done, so its work
  // overlaps theirs for as long as they run. Done is raised after a wrong result too, otherwise
  // this loop would never end.
  while (Done.load() < Threads * Rounds * int(Files.size())) {
    TvxBitmap B;
    B.LoadFromFile(Files[1], 30);
    MainWrong += B.Width() != Turned.Width || B.Height() != Turned.Height;
    TMemoryStream S;
    B.SaveToStream(S);
    MainWrong += S.Size() == 0;
  }
  for (std::thread& T : Loaders) T.join();
  EXPECT_EQ(Wrong.load(), 0);
  EXPECT_EQ(MainWrong, 0);
}

// The head of a 1-bit grey PNG that claims Side x Side pixels: a few dozen bytes standing for a gigabyte of
// pixels once decoded, as a well-compressed uniform picture does.
Bytes PngClaiming(std::uint32_t Side) {
  Bytes Png{0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
  const auto Chunk = [&](const char* Type, Bytes Data) {
    const std::uint32_t Size = std::uint32_t(Data.size());
    // The high byte goes first, as PNG requires.
    for (int S = 24; S >= 0; S -= 8) Png.push_back(std::uint8_t(Size >> S));
    Bytes Body(Type, Type + 4);
    Body.insert(Body.end(), Data.begin(), Data.end());
    // The checksum is taken over type and data together, without the length, so the chunk passes a
    // reader's check and only the claimed size is left to object to.
    const std::uint32_t Crc = Crc32(Body.data(), Body.size());
    Png.insert(Png.end(), Body.begin(), Body.end());
    for (int S = 24; S >= 0; S -= 8) Png.push_back(std::uint8_t(Crc >> S));
  };
  Bytes Header;
  for (int I = 0; I < 2; ++I)
    for (int S = 24; S >= 0; S -= 8) Header.push_back(std::uint8_t(Side >> S));
  Header.insert(Header.end(), {1, 0, 0, 0, 0});  // depth 1, grey, deflate, no filter, not interlaced
  Chunk("IHDR", Header);
  Chunk("IDAT", {0x78, 0x9C, 0x03, 0x00, 0x00, 0x00, 0x00, 0x01});
  Chunk("IEND", {});
  return Png;
}

TEST_F(FilterQuartz, ADocumentWhosePicturesClaimTooManyPixels_FailsToReadBeforeDecodingAny) {
  RegisterClass(TTestValueShape::StaticClassInfo());
  // A shape holding three pictured shapes, written for real.
  TFreeLater<TTestValueShape> Source(new TTestValueShape(nullptr));
  for (int I = 0; I < 3; ++I) {
    auto* Child = new TTestValueShape(Source.Obj);
    Fill(Child->Bitmap(), MakePattern(4, 3));
    Child->SetParent(Source.Obj);
  }
  TMemoryStream Real;
  Source->SaveToBinStream(Real);
  // The same document with every picture claiming a quarter of a gigapixel: three of them are over the budget.
  const Bytes Claiming = PngClaiming(16384);
  const TvxPoint Claimed = TvxFilterQuartz().GetDeclaredImageSize(Claiming);
  // 16384 x 16384 is 268435456 pixels, exactly the limit. One such picture is still allowed, so
  // the refusal below has to come from adding up the pictures of the document and not from judging
  // each alone.
  EXPECT_EQ(int64_t(Claimed.X) * int64_t(Claimed.Y), MaxReadPicturePixels);
  plat::classlib::StreamNode Tree = plat::classlib::BinaryToTree(Real.Bytes());
  for (auto& Child : Tree.Children)
    for (auto& P : Child.Properties)
      if (P.Name == "Bitmap.PNG") P.Value = plat::classlib::StreamValue::Binary(Claiming);
  TMemoryStream Bin(plat::classlib::TreeToBinary(Tree));
  TMemoryStream Text;
  // The text form is made from the altered binary one, so both readers face the same document.
  ObjectBinaryToText(Bin, Text);

  const int Before = ObjectListCount();
  const std::vector<std::pair<const char*, std::function<TvxObject*()>>> Reads{
      {"text",
       [&] {
         Text.SetPosition(0);
         return CreateObjectFromTextStream(nullptr, Text);
       }},
      {"binary",
       [&] {
         Bin.SetPosition(0);
         return CreateObjectFromStream(nullptr, Bin);
       }},
  };
  for (const auto& Read : Reads) {
    SCOPED_TRACE(Read.first);
    TvxObject* Made = nullptr;
    // The pointer is set inside the lambda so that the whole read is measured, including whatever
    // is built and freed again on the way to failing.
    const std::int64_t Allocated = BytesAllocatedDuring([&] { Made = Read.second(); });
    EXPECT_EQ(Made, nullptr);
    // The objects already created when the read fails must be gone again, or the count would stay
    // above the one taken before.
    EXPECT_EQ(ObjectListCount(), Before);
    // 16 MiB is far below a single decoded picture, which would take 1 GiB at four bytes a pixel.
    // Staying under it shows that the sizes were added up from the headers first.
    EXPECT_LT(Allocated, std::int64_t(16) << 20);
  }
  // Read into an object that already has children: those stay, nothing is appended.
  TFreeLater<TTestValueShape> Target(new TTestValueShape(nullptr));
  (new TTestValueShape(nullptr))->SetParent(Target.Obj);
  Bin.SetPosition(0);
  // Reading into an existing object raises, whereas the creating functions above answer null for
  // the same stream.
  EXPECT_THROW(Target->LoadFromBinStream(Bin), EReadError);
  EXPECT_EQ(Target->GetChildrenCount(), 1);
  // The two extra objects are Target and the child it had from the start; nothing from the failed
  // read is left.
  EXPECT_EQ(ObjectListCount(), Before + 2);

  // The real document, within the budget, reads with its pictures.
  Real.SetPosition(0);
  TFreeLater<TvxObject> Read(CreateObjectFromStream(nullptr, Real));
  ASSERT_NE(Read.Obj, nullptr);
  // Fatal, because GetChild(2) below needs the third child.
  ASSERT_EQ(Read->GetChildrenCount(), 3);
  EXPECT_TRUE(SamePixels(PictureOf(static_cast<TTestValueShape*>(Read->GetChild(2))->Bitmap()), MakePattern(4, 3), 1));
}

}  // namespace

namespace {

// A full-size photo costs its pixel memory once on the way into a bitmap: the decoded pixels become the bitmap's.
TEST_F(FilterQuartz, LoadingAFileTakesThePixelMemoryOnce) {
  const int W = 1600, H = 1200;
  Picture Photo;
  Photo.Width = W;
  Photo.Height = H;
  Photo.Pixels.resize(std::size_t(W) * H);
  // The colours change from pixel to pixel, so a shifted or swapped row would not match. All
  // pixels are opaque, which lets the PNG be compared with no tolerance.
  for (int Y = 0; Y < H; ++Y)
    for (int X = 0; X < W; ++X) Photo.At(X, Y) = Argb(255, X & 255, Y & 255, (X ^ Y) & 255);
  for (const char* Name : {"photo.jpg", "photo.png"}) {
    const std::string Path = MakeFile(Name, Photo);
    const auto FileBytes = std::int64_t(std::filesystem::file_size(Path));
    TvxBitmap B;
    const std::int64_t Taken = BytesAllocatedDuring([&] { B.LoadFromFile(Path); });
    ASSERT_EQ(B.Width(), W) << Name;
    if (std::string(Name) == "photo.png") {
      EXPECT_TRUE(SamePixels(PictureOf(B), Photo, 0));
    }
    // A negative figure means this build does not count allocations. The size and the PNG's pixels
    // are checked above it, so the load is still tested before the skip ends the test.
    if (Taken < 0) GTEST_SKIP() << "allocations are only watched in the sanitizer build";
    // 1600 * 1200 * 4 = 7680000 bytes. The limit allows a tenth more, 768000, for the decoder, so
    // a second copy of the pixels would go well over it.
    const std::int64_t PixelBytes = std::int64_t(W) * H * 4;
    // The file's bytes, the pixels once, and the decoders' own working memory.
    EXPECT_LT(Taken, FileBytes + PixelBytes + PixelBytes / 10) << Name;
  }
}

}  // namespace
