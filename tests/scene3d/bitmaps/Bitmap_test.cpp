/*
 * Checks the 3D bitmap: its size limits, when it marks its texture dirty and fires OnChange, how
 * it copies to and from canvases and vector bitmaps, and which picture format it streams. Pixels
 * are reached between MapBits and UnmapBits, mostly through small helpers. Recording canvases
 * write to a log owned by the test, so the order in which textures are dropped can be compared.
 * Streaming goes through the test codec, which has to be installed while pictures are written and
 * read.
 */
#include "bitmaps/Bitmap.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "Bitmap3DFixtures.h"
#include "support/TestFiler.h"
#include "values/Position.h"

namespace {

using testsupport::TRecordingFiler;
using TLog = std::vector<std::string>;

// Maps for reading, so that looking at the pixels neither marks the texture dirty nor fires
// OnChange. An empty bitmap cannot be mapped and gives an empty vector.
std::vector<uint32_t> Pixels(TdxBitmap& B) {
  uint32_t* bits = nullptr;
  if (!B.MapBits(bits, false)) return {};
  std::vector<uint32_t> out(bits, bits + size_t(B.Width()) * B.Height());
  B.UnmapBits();
  return out;
}

// Maps for writing, so a call fires OnChange once, at the unmap. Values may hold at most width
// times height entries, since the copy is not bounded by the bitmap.
void Fill(TdxBitmap& B, const std::vector<uint32_t>& Values) {
  uint32_t* bits = nullptr;
  ASSERT_TRUE(B.MapBits(bits, true));
  std::copy(Values.begin(), Values.end(), bits);
  B.UnmapBits();
}

std::vector<uint32_t> Pixels(const TvxBitmap& B) {
  return std::vector<uint32_t>(B.Bits(), B.Bits() + size_t(B.Width()) * B.Height());
}

TEST(Bitmap3D, SizesBelowOneOrBeyondTheLimitGiveAnEmptyBitmap) {
  struct TCase {
    int32_t W, H, ExpectW, ExpectH;
  };
  // A side of 65535 passes and 70000 does not. 32768 by 32768 has sides within that range, but its
  // 2^30 pixels of four bytes would take 4 GiB, so the area counts too.
  const TCase cases[] = {{3, 2, 3, 2},      {0, 5, 0, 0},         {5, 0, 0, 0},        {-1, -1, 0, 0},
                         {70000, 1, 0, 0},  {32768, 32768, 0, 0}, {65535, 1, 65535, 1}};
  for (const TCase& c : cases) {
    TdxBitmap b(c.W, c.H);
    EXPECT_EQ(b.Width(), c.ExpectW) << c.W << "x" << c.H;
    EXPECT_EQ(b.Height(), c.ExpectH) << c.W << "x" << c.H;
    // Starts from a pointer that is not null, so that null afterwards proves a failed MapBits
    // cleared it.
    uint32_t* bits = reinterpret_cast<uint32_t*>(&b);
    EXPECT_EQ(b.MapBits(bits, true), c.ExpectW > 0);
    EXPECT_EQ(bits == nullptr, c.ExpectW == 0);
    EXPECT_TRUE(b.TextureDirty());
  }
  TdxBitmap b(3, 2);
  EXPECT_EQ(Pixels(b), std::vector<uint32_t>(6, 0));
  // Resizing one side to 0 empties both.
  b.SetSize(3, 0);
  EXPECT_EQ(b.Width(), 0);
  EXPECT_EQ(b.Scanline(0), nullptr);
}

TEST(Bitmap3D, OnlyANewSizeDropsTexturesAndPixelsAndNeverFiresOnChange) {
  TLog log;
  TdxBitmap b(2, 2);
  int changes = 0;
  b.OnChange = [&changes](TPersistent*) { ++changes; };
  Fill(b, {1, 2, 3, 4});
  EXPECT_EQ(changes, 1);
  TTestCanvas3D first("first", log), second("second", log);
  first.MakeTexture(b);
  second.MakeTexture(b);
  // A second upload to the same canvas must not list it twice, so the count below stays 2.
  first.MakeTexture(b);
  EXPECT_EQ(b.Canvases().size(), 2u);
  EXPECT_FALSE(b.TextureDirty());

  b.SetSize(2, 2);
  EXPECT_EQ(Pixels(b), (std::vector<uint32_t>{1, 2, 3, 4}));
  EXPECT_EQ(b.Canvases().size(), 2u);
  EXPECT_TRUE(log.empty());

  // The area changes from four pixels to three, all zero. The canvases drop their textures in
  // reverse order of upload, and the change count stays at the 1 that came from Fill.
  b.SetSize(3, 1);
  EXPECT_EQ(Pixels(b), std::vector<uint32_t>(3, 0));
  EXPECT_EQ(log, (TLog{"second drops", "first drops"}));
  EXPECT_TRUE(b.Canvases().empty());
  EXPECT_TRUE(b.TextureDirty());
  EXPECT_EQ(changes, 1);
}

TEST(Bitmap3D, OnlyAWriteMappingMarksDirtyAndFiresOnUnmap) {
  TLog log;
  TdxBitmap b(1, 1);
  TTestCanvas3D canvas("canvas", log);
  canvas.MakeTexture(b);
  int changes = 0;
  b.OnChange = [&changes](TPersistent*) { ++changes; };
  uint32_t* bits = nullptr;
  ASSERT_TRUE(b.MapBits(bits, false));
  b.UnmapBits();
  EXPECT_FALSE(b.TextureDirty());
  EXPECT_EQ(changes, 0);
  ASSERT_TRUE(b.MapBits(bits, true));
  bits[0] = 0xFFFF0000;
  b.UnmapBits();
  // An unmap with no mapping open does nothing, so OnChange has still fired only once.
  b.UnmapBits();
  EXPECT_TRUE(b.TextureDirty());
  EXPECT_EQ(changes, 1);
}

TEST(Bitmap3D, FreeingTellsEveryCanvasLastFirstAndTheOwnCanvasLivesUntilRecreate) {
  TLog log;
  // The factory lambda captures nothing and reaches the log of this test through a static pointer.
  static TLog* canvasLog = nullptr;
  canvasLog = &log;
  static const TdxCanvasClass canvasClass{
      [](TdxBitmap& B) -> TdxCanvas* { return new TTestCanvas3D("own", *canvasLog, B.Width(), B.Height()); }};
  TTestCanvas3D a("a", log), b("b", log);
  {
    TdxBitmap bitmap(2, 2);
    // With no canvas class installed there is no canvas. This result is not remembered: the same
    // bitmap gets one as soon as a class is set.
    EXPECT_EQ(bitmap.GetCanvas(), nullptr);
    SetDefault3DCanvasClass(&canvasClass);
    TdxCanvas* own = bitmap.GetCanvas();
    ASSERT_NE(own, nullptr);
    EXPECT_EQ(bitmap.GetCanvas(), own);
    // A new size frees the bitmap's own canvas at once, so the pointer in own must not be used
    // after this line.
    bitmap.SetSize(4, 4);
    EXPECT_EQ(log, TLog{"own freed"});
    a.MakeTexture(bitmap);
    b.MakeTexture(bitmap);
    log.clear();
  }
  // The class must be taken out again, because its factory would write to a log that ends with
  // this test.
  SetDefault3DCanvasClass(nullptr);
  EXPECT_EQ(log, (TLog{"b drops", "a drops"}));
}

TEST(Bitmap3D, OnlyAssigningToAVectorBitmapReversesTheRows) {
  // Row A red and green, row B blue and a half-transparent white.
  const uint32_t red = 0xFFFF0000, green = 0xFF00FF00, blue = 0xFF0000FF, white = 0x80808080;
  TdxBitmap bitmap(2, 2);
  Fill(bitmap, {red, green, blue, white});

  TvxBitmap vector(1, 1);
  int vectorChanges = 0;
  vector.OnChange = [&vectorChanges](TPersistent*) { ++vectorChanges; };
  // The vector bitmap asks the 3D bitmap to assign itself.
  vector.Assign(&bitmap);
  EXPECT_EQ(vector.Width(), 2);
  EXPECT_EQ(Pixels(vector), (std::vector<uint32_t>{blue, white, red, green}));
  EXPECT_GE(vectorChanges, 1);

  TdxBitmap back;
  int changes = 0;
  back.OnChange = [&changes](TPersistent*) { ++changes; };
  // This direction copies the rows as they stand, so going to a vector bitmap and back leaves the
  // picture upside down: blue and white stay in the first row.
  back.Assign(&vector);
  EXPECT_EQ(Pixels(back), (std::vector<uint32_t>{blue, white, red, green}));
  EXPECT_EQ(changes, 1);
  EXPECT_TRUE(back.TextureDirty());

  TdxBitmap copy(5, 5);
  copy.Assign(&bitmap);
  EXPECT_EQ(copy.Width(), 2);
  EXPECT_EQ(Pixels(copy), (std::vector<uint32_t>{red, green, blue, white}));

  // An empty bitmap gives the vector bitmap's smallest size, with nothing copied into it.
  TvxBitmap single(3, 3);
  TdxBitmap empty;
  single.Assign(&empty);
  EXPECT_EQ(single.Width(), 1);
  EXPECT_EQ(single.Height(), 1);
}

TEST(Bitmap3D, AssignFromACanvasTakesItsSizeAndPictureAndForeignClassesRaise) {
  TLog log;
  TTestCanvas3D canvas("canvas", log, 3, 1);
  TdxBitmap bitmap;
  bitmap.Assign(&canvas);
  EXPECT_EQ(bitmap.Width(), 3);
  EXPECT_EQ(Pixels(bitmap), (std::vector<uint32_t>{0xFF000000, 0xFF000001, 0xFF000002}));

  TdxPosition position;
  struct TCase {
    TPersistent* Dest;
    const TPersistent* Source;
    const char* Message;
  };
  // Both directions are tried because the source also gets a say in an assignment, as the vector
  // bitmap above shows.
  const TCase cases[] = {{&bitmap, &position, "Cannot assign a TdxPosition to a TdxBitmap."},
                         {&position, &bitmap, "Cannot assign a TdxBitmap to a TdxPosition."}};
  for (const TCase& c : cases) {
    try {
      c.Dest->Assign(c.Source);
      ADD_FAILURE() << c.Message;
    } catch (const EConvertError& e) {
      EXPECT_STREQ(e.what(), c.Message);
    }
  }
}

TEST(Bitmap3D, StreamsJpegWhenOpaqueAndPngOnceAnyAlphaIsBelow255) {
  TTestFilter3DScope codec;
  TdxBitmap empty;
  // An empty bitmap writes no picture property at all.
  EXPECT_EQ(TRecordingFiler(empty).WrittenBinary("PNG"), std::nullopt);

  // One flat colour, so chroma subsampling cannot blur it.
  TdxBitmap bitmap(8, 8);
  Fill(bitmap, std::vector<uint32_t>(64, 0xFFFF0000));
  // The property is called PNG whatever the format inside, so the first bytes have to tell the two
  // apart.
  const std::vector<uint8_t> jpeg = *TRecordingFiler(bitmap).WrittenBinary("PNG");
  ASSERT_GE(jpeg.size(), 3u);
  EXPECT_EQ(std::vector<uint8_t>(jpeg.begin(), jpeg.begin() + 3), (std::vector<uint8_t>{0xFF, 0xD8, 0xFF}));
  TdxBitmap opaque;
  TRecordingFiler(opaque).ReadBinary("PNG", jpeg);
  ASSERT_EQ(opaque.Width(), 8);
  for (uint32_t p : Pixels(opaque)) {
    // JPEG is lossy, so the colour channels may be off by 5, while alpha must come back as exactly
    // 255.
    EXPECT_EQ(p >> 24, 0xFFu);
    EXPECT_GE(p >> 16 & 0xFF, 250u);
    EXPECT_LE(p >> 8 & 0xFF, 5u);
    EXPECT_LE(p & 0xFF, 5u);
  }

  // One pixel of alpha 254 makes the whole picture a PNG, which reads back exactly, row 0 on top.
  const std::vector<uint32_t> pixels = {0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0xFEFEFEFE};
  bitmap.SetSize(2, 2);
  Fill(bitmap, pixels);
  const std::vector<uint8_t> png = *TRecordingFiler(bitmap).WrittenBinary("PNG");
  EXPECT_EQ(std::vector<uint8_t>(png.begin(), png.begin() + 4), (std::vector<uint8_t>{0x89, 'P', 'N', 'G'}));
  TdxBitmap back;
  int changes = 0;
  back.OnChange = [&changes](TPersistent*) { ++changes; };
  TRecordingFiler(back).ReadBinary("PNG", png);
  EXPECT_EQ(Pixels(back), pixels);
  EXPECT_EQ(changes, 1);
  // A codec that reports success makes OnChange fire a second time.
  TTestFilter3D::ReportSuccess = true;
  TRecordingFiler(back).ReadBinary("PNG", png);
  // One change came from the first read and two from this one: the codec's own unmap, then the
  // reported success.
  EXPECT_EQ(changes, 3);

  TMemoryStream stream(png);
  TdxBitmap fromStream(stream);
  EXPECT_EQ(Pixels(fromStream), pixels);
}

}  // namespace
