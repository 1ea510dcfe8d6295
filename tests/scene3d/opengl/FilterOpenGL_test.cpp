/*
 * Runs the GL picture filter on files in a temporary folder and on a memory stream. The tests
 * install the vector modules first, save or damage a picture, load it into a second bitmap and
 * compare sizes or the flat pixel lists that PixelsOf builds.
 */
#include "opengl/FilterOpenGL.h"

#include <gtest/gtest.h>

#include <fstream>
#include <vector>

#include "OpenGLFixtures.h"
#include "support/TempDir.h"

namespace {

std::vector<uint32_t> PixelsOf(TdxBitmap& B) {
  std::vector<uint32_t> Out;
  for (int Y = 0; Y < B.Height(); ++Y) Out.insert(Out.end(), B.Scanline(Y), B.Scanline(Y) + B.Width());
  return Out;
}

// Top row red, green, blue; bottom row white, half-transparent blue, transparent.
void FillPattern(TdxBitmap& B) {
  B.SetSize(3, 2);
  uint32_t* Bits = nullptr;
  // A fatal assertion leaves only this helper, so the calling test would run on with a bitmap that
  // was never filled.
  ASSERT_TRUE(B.MapBits(Bits, true));
  // No colour byte exceeds its pixel's alpha (0x33 blue under 0x33 alpha), so the values are also
  // valid as premultiplied colour.
  const uint32_t Pattern[] = {0xFFFF0000u, 0xFF00FF00u, 0xFF0000FFu, 0xFFFFFFFFu, 0x33000033u, 0};
  std::copy(std::begin(Pattern), std::end(Pattern), Bits);
  B.UnmapBits();
}

TEST(FilterOpenGL, UnreadableFile_GivesOneTransparentPixel) {
  InstallVectorModules();
  testsupport::TempDir Dir;
  std::ofstream(Dir / "junk.png") << "this is no picture";
  for (const auto& Name : {Dir / "junk.png", Dir / "missing.png"}) {
    // The 5 x 4 start size shows that a failed load replaces the old bitmap instead of leaving it
    // alone.
    TdxBitmap B(5, 4);
    TdxFilterOpenGL().LoadFromFile(Name.string(), 0, B);
    EXPECT_EQ(B.Width(), 1);
    EXPECT_EQ(B.Height(), 1);
    EXPECT_EQ(PixelsOf(B), std::vector<uint32_t>{0u}) << Name;
  }
}

TEST(FilterOpenGL, Png_RoundTripsThroughFileAndStreamTopRowFirst) {
  InstallVectorModules();
  testsupport::TempDir Dir;
  TdxBitmap Source;
  FillPattern(Source);
  TdxFilterOpenGL Filter;

  const auto File = (Dir / "pattern.png").string();
  ASSERT_TRUE(Filter.SaveToFile(File, Source, {}));
  TdxBitmap FromFile;
  ASSERT_TRUE(Filter.LoadFromFile(File, 0, FromFile));
  EXPECT_EQ(PixelsOf(FromFile), PixelsOf(Source));
  const TdxPoint Size = Filter.GetImageSize(File);
  EXPECT_EQ(Size.X, 3);
  EXPECT_EQ(Size.Y, 2);

  TMemoryStream Stream;
  ASSERT_TRUE(Filter.SaveToStream(Stream, Source, "png", {}));
  // Saving leaves the position behind the written data, so the stream is rewound before reading.
  Stream.SetPosition(0);
  TdxBitmap FromStream;
  ASSERT_TRUE(Filter.LoadFromStream(Stream, FromStream));
  EXPECT_EQ(PixelsOf(FromStream), PixelsOf(Source));
}

TEST(FilterOpenGL, Thumbnail_ComesFromTheVectorCodec) {
  InstallVectorModules();
  testsupport::TempDir Dir;
  TdxBitmap Source(40, 20);
  const auto File = (Dir / "big.png").string();
  TdxFilterOpenGL Filter;
  ASSERT_TRUE(Filter.SaveToFile(File, Source, {}));
  TdxBitmap Thumb;
  ASSERT_TRUE(Filter.LoadThumbnailFromFile(File, 10, 10, false, Thumb));
  // 40 x 20 fitted into 10 x 10 scales by the smaller ratio, 10/40, which gives 10 x 5.
  EXPECT_EQ(Thumb.Width(), 10);
  EXPECT_EQ(Thumb.Height(), 5);
  EXPECT_NE(Filter.GetFileTypes().find("*.png"), std::string::npos);
}

}  // namespace
