/*
 * Checks how an image object places its bitmap in each wrap mode and with nine-slice margins, and
 * how its bitmap is replaced or copied. Most tests build a small bitmap whose pixels reveal their
 * source, paint the image on a stage and compare the pixels that come out. The stage is often
 * larger than the image, so that drawing past the object's edge shows up in the bounds of what was
 * drawn. Wrap mode, margins and bitmap are set before painting, and a stage that is painted again
 * is cleared first where old pixels could mislead.
 */
#include "visual/Image.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "ShapeTestUtil.h"
#include "foundation/Canvas.h"

namespace {

using shapetest::TStage;

std::unique_ptr<TvxBitmap> Solid(int32_t W, int32_t H, uint32_t Pixel) {
  auto b = std::make_unique<TvxBitmap>(W, H);
  b->Clear(Pixel);
  return b;
}

// Each pixel tells where it came from: red and green its column and row.
std::unique_ptr<TvxBitmap> Coordinates(int32_t W, int32_t H) {
  // Column and row get one byte each, so neither side may exceed 256: a row of 256 would spill
  // into red.
  auto b = std::make_unique<TvxBitmap>(W, H);
  for (int32_t y = 0; y < H; ++y)
    for (int32_t x = 0; x < W; ++x) b->GetScanline(y)[x] = 0xFF000000u | uint32_t(x) << 16 | uint32_t(y) << 8 | 0x40;
  return b;
}

// The bounds of the pixels with any alpha; Right and Bottom exclusive.
TvxRect Drawn(const TStage& Stage) {
  // The start values lose to any real pixel, and a right side still at -1 means that nothing was
  // drawn. One pixel at 3, 5 gives 3, 5, 4, 6.
  int32_t l = 1 << 30, t = 1 << 30, r = -1, b = -1;
  for (int32_t y = 0; y < Stage.Bitmap.Height(); ++y)
    for (int32_t x = 0; x < Stage.Bitmap.Width(); ++x)
      if (Stage.Alpha(x, y)) {
        l = std::min(l, x);
        t = std::min(t, y);
        r = std::max(r, x);
        b = std::max(b, y);
      }
  return r < 0 ? TvxRect{} : MakeRect(float(l), float(t), float(r + 1), float(b + 1));
}

TEST(Image, Fit_ShrinksALargerBitmapAndCentresASmallerOneUnscaled) {
  // 200 x 100 is halved to 100 x 50, which leaves 25 above and below. 50 x 20 keeps its size, with
  // (100 - 50) / 2 = 25 at the sides and 40 above and below. 40 x 160 shrinks by 100 / 160 to 25 x
  // 100 and so starts at 37.5.
  const struct {
    int32_t BW, BH;
    TvxRect Expected;
  } cases[] = {
      {200, 100, {0, 25, 100, 75}},
      {50, 20, {25, 40, 75, 60}},
      {40, 160, {37.5f, 0, 62.5f, 100}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.BW) + "x" + std::to_string(c.BH));
    TStage stage(100, 100);
    auto* image = stage.Add<TvxImage>(0, 0, 100, 100);
    EXPECT_EQ(image->WrapMode(), vgImageFit);
    image->SetBitmap(*Solid(c.BW, c.BH, 0xFF0000FF));
    image->SetDisableInterpolation(true);
    stage.Paint(image);
    // The file name carries only the bitmap's width, so cases need different widths to keep their
    // pictures apart.
    const shapetest::TPng png = shapetest::SaveAndReadPng(
        stage.Bitmap, testsupport::OutputDir("shapes") / ("image-fit-" + std::to_string(c.BW) + ".png"));
    ASSERT_EQ(png.Width, 100);
    for (int32_t y = 0; y < 100; ++y)
      for (int32_t x = 0; x < 100; ++x) {
        // Pixels are judged by their centres, hence the 0.5.
        const bool inside = x + 0.5f > c.Expected.Left && x + 0.5f < c.Expected.Right &&
                            y + 0.5f > c.Expected.Top && y + 0.5f < c.Expected.Bottom;
        // An edge at 37.5 cuts through column 37, whose colour is then a matter of rounding or
        // blending, so columns with a centre less than 1 from a side edge are skipped. Top and
        // bottom fall on whole pixels in each case and are checked in full.
        const bool edge = std::abs(x + 0.5f - c.Expected.Left) < 1 || std::abs(x + 0.5f - c.Expected.Right) < 1;
        if (!edge) {
          ASSERT_EQ(png.At(x, y), inside ? 0xFF0000FFu : 0u) << x << "," << y;
        }
      }
  }
}

TEST(Image, OriginalAndStretch_DrawAtPixelSizeClipped_OrScaledOntoTheWholeObject) {
  TStage stage(60, 60);
  auto* image = stage.Add<TvxImage>(0, 0, 20, 20);
  image->SetBitmap(*Coordinates(30, 30));
  image->SetWrapMode(vgImageOriginal);
  stage.Paint(image);
  EXPECT_EQ(stage.At(19, 7), Coordinates(30, 30)->GetScanline(7)[19]);
  // The bitmap does have a column 25, but the object is only 20 wide.
  EXPECT_EQ(stage.At(25, 7), 0u) << "cut off at the object's edge";
  EXPECT_EQ(Drawn(stage), MakeRect(0, 0, 20, 20));

  TvxBitmap quads(2, 2);
  quads.GetScanline(0)[0] = 0xFFFF0000;
  quads.GetScanline(0)[1] = 0xFF00FF00;
  quads.GetScanline(1)[0] = 0xFF0000FF;
  quads.GetScanline(1)[1] = 0xFFFFFFFF;
  image->SetBitmap(quads);
  image->SetBounds(0, 0, 60, 40);
  image->SetWrapMode(vgImageStretch);
  // Each source pixel now covers 30 x 20 on the stage. Without interpolation its colour stays
  // pure, so the samples near the corners can be compared exactly.
  image->SetDisableInterpolation(true);
  stage.Clear();
  stage.Paint(image);
  EXPECT_EQ(stage.At(1, 1), 0xFFFF0000u);
  EXPECT_EQ(stage.At(58, 1), 0xFF00FF00u);
  EXPECT_EQ(stage.At(1, 38), 0xFF0000FFu);
  EXPECT_EQ(stage.At(58, 38), 0xFFFFFFFFu);
  EXPECT_EQ(Drawn(stage), MakeRect(0, 0, 60, 40));
}

TEST(Image, Tile_RepeatsTheBitmapFromTheCorner_AndClipsTheLastRowAndColumn) {
  TStage stage(120, 120);
  auto* image = stage.Add<TvxImage>(0, 0, 100, 100);
  const auto tile = Coordinates(30, 30);
  image->SetBitmap(*tile);
  image->SetWrapMode(vgImageTile);
  stage.Paint(image);
  // 29 and 30 lie on either side of a seam, and 90 to 99 belong to the last tile, of which only 10
  // of 30 pixels fit. Column 64, for example, must show source column 64 % 30 = 4.
  for (int32_t y : {0, 29, 30, 61, 95, 99})
    for (int32_t x : {0, 29, 30, 64, 90, 99}) ASSERT_EQ(stage.At(x, y), tile->GetScanline(y % 30)[x % 30]) << x << "," << y;
  EXPECT_EQ(Drawn(stage), MakeRect(0, 0, 100, 100));
}

// A named bitmap resource whose picture failed to load: it has no pixels and no size.
class TEmptyPicture : public TvxObject, public IvxBitmapObject {
 public:
  // Members are built in the order of their declaration, so Nothing must stay declared before
  // Empty, which is made from it.
  explicit TEmptyPicture(TComponent* AOwner) : TvxObject(AOwner), Empty(Nothing) {}
  TvxBitmap* GetBitmap() override { return &Empty; }
  TMemoryStream Nothing;
  TvxBitmap Empty;
};

TEST(Image, Tile_OfAnEmptyBitmap_DrawsNothingAndReturns) {
  TStage stage(50, 50);
  auto* image = stage.Add<TvxImage>(0, 0, 50, 50);
  auto* picture = new TEmptyPicture(nullptr);
  image->Bitmap().SetResource(picture);
  // Makes sure that the image really resolves to the empty bitmap; otherwise the loop below would
  // pass without testing it.
  ASSERT_EQ(image->Bitmap().GetResourceBitmap(), &picture->Empty);
  // A width of 0 is the dangerous case for tiling: a loop that steps by it would never move on.
  ASSERT_EQ(picture->Empty.Width(), 0);
  for (TvxImageWrap mode : {vgImageOriginal, vgImageFit, vgImageStretch, vgImageTile}) {
    image->SetWrapMode(mode);
    stage.Paint(image);
    EXPECT_EQ(Drawn(stage), TvxRect{}) << mode;
  }
  // The picture was made without an owner, so the test has to free it.
  picture->Free();
}

// A 1 x 1 tile in a 2000 x 2000 image would take four million draws: tiling stops at the bound instead.
TEST(Image, Tile_OfATinyBitmapInAHugeImage_StopsAtTheTileBound) {
  // Four rows are enough, since the bound shows along each row, and they keep the stage small.
  TStage stage(2000, 4);
  auto* image = stage.Add<TvxImage>(0, 0, 2000, 2000);
  image->SetBitmap(*Solid(1, 1, 0xFF00FF00));
  image->SetWrapMode(vgImageTile);
  stage.Paint(image);
  EXPECT_EQ(stage.At(0, 0), 0xFF00FF00u);
  // The bound holds per row and not for the total: row 3 still reaches column MaxImageTiles, while
  // row 0 already ends there.
  EXPECT_EQ(stage.At(MaxImageTiles, 3), 0xFF00FF00u);
  EXPECT_EQ(stage.At(MaxImageTiles + 1, 0), 0u);
}

// Margins that differ on every side, on a bitmap whose nine pieces differ: a swapped side or a piece drawn from the
// wrong source shows. Corners carry each pixel's coordinates, so they must come out pixel for pixel.
TEST(Image, NineSlice_KeepsCornersAtPixelSize_AndStretchesEdgesAndCentre) {
  constexpr int32_t BW = 30, BH = 24, W = 100, H = 70;
  constexpr int32_t ML = 4, MT = 6, MR = 9, MB = 5;
  // The source cuts are 0, 4, 21, 30 across and 0, 6, 19, 24 down; piece n in either direction
  // lies between cuts n and n + 1.
  const int32_t colX[] = {0, ML, BW - MR, BW};
  const int32_t colY[] = {0, MT, BH - MB, BH};
  const auto pieceOf = [](int32_t V, const int32_t* Cuts) { return V < Cuts[1] ? 0 : V < Cuts[2] ? 1 : 2; };
  TvxBitmap b(BW, BH);
  for (int32_t y = 0; y < BH; ++y)
    for (int32_t x = 0; x < BW; ++x) {
      const int32_t px = pieceOf(x, colX), py = pieceOf(y, colY);
      // Gives the nine pieces red values from 20 to 220 in steps of 25, so each fits a byte and
      // none can be taken for its neighbour.
      const uint32_t piece = uint32_t(py * 3 + px) * 25 + 20;
      const bool corner = px != 1 && py != 1;
      // Edges and centre have one colour throughout, so stretching them cannot change it, with or
      // without interpolation.
      b.GetScanline(y)[x] = 0xFF000000u | piece << 16 | (corner ? uint32_t(x) << 8 | uint32_t(y) : 0x8080u);
    }

  TStage stage(W + 20, H + 20);
  auto* image = stage.Add<TvxImage>(0, 0, W, H);
  image->SetBitmap(b);
  image->SetWrapMode(vgImageTile);  // ignored while margins are set
  image->BitmapMargins().SetRect(MakeRect(ML, MT, MR, MB));
  stage.Paint(image);
  const shapetest::TPng png = shapetest::SaveAndReadPng(stage.Bitmap, testsupport::OutputDir("shapes") / "image-nine.png");
  ASSERT_EQ(png.Width, W + 20);

  // The same margins cut the target at 0, 4, 91, 100 and 0, 6, 65, 70. Only the middle piece in
  // each direction grows.
  const int32_t dstX[] = {0, ML, W - MR, W};
  const int32_t dstY[] = {0, MT, H - MB, H};
  for (int32_t py = 0; py < 3; ++py)
    for (int32_t px = 0; px < 3; ++px) {
      const uint32_t piece = uint32_t(py * 3 + px) * 25 + 20;
      for (int32_t y = dstY[py]; y < dstY[py + 1]; ++y)
        for (int32_t x = dstX[px]; x < dstX[px + 1]; ++x) {
          const uint32_t got = png.At(x, y);
          ASSERT_EQ((got >> 16) & 0xFF, piece) << "piece " << px << "," << py << " at " << x << "," << y;
          if (px != 1 && py != 1) {
            // Maps a target pixel back by its distance from its piece's start: target column 95 is
            // 4 past 91 and so comes from source column 21 + 4 = 25.
            const int32_t sx = colX[px] + (x - dstX[px]), sy = colY[py] + (y - dstY[py]);
            ASSERT_EQ(got, b.GetScanline(sy)[sx]) << "corner pixel " << x << "," << y;
          }
        }
    }
  EXPECT_EQ(Drawn(stage), MakeRect(0, 0, W, H));

  // Margins larger than the bitmap leave the inverted pieces out instead of drawing them mirrored.
  image->BitmapMargins().SetRect(MakeRect(20, 0, 20, 0));
  stage.Clear();
  stage.Paint(image);
  EXPECT_EQ(stage.At(5, 10) >> 24, 255u);
  EXPECT_EQ(stage.At(50, 10), 0u) << "no centre piece from an inverted source";
}

TEST(Image, BitmapChanges_RepaintAndMarkTheEffectCache_WrapModeRepaintsOnAChangeOnly) {
  TStage stage(10, 10);
  auto* image = stage.Add<TvxImage>(0, 0, 20, 20);
  stage.Scene->UpdateRects.clear();
  // Fit is already the default, so this is no change and must not ask for a repaint.
  image->SetWrapMode(vgImageFit);
  EXPECT_TRUE(stage.Scene->UpdateRects.empty());
  image->SetWrapMode(vgImageTile);
  EXPECT_FALSE(stage.Scene->UpdateRects.empty());
  stage.Scene->UpdateRects.clear();
  image->SetBitmap(*Solid(3, 3, 0xFF00FF00));
  EXPECT_FALSE(stage.Scene->UpdateRects.empty());
  EXPECT_TRUE(image->EffectsDirty());
}

TEST(Image, Data_CopiesThePictureBetweenImages_AndLoadsAFileFromOtherText) {
  TStage stage(10, 10);
  auto* a = stage.Add<TvxImage>(0, 0, 20, 20);
  auto* b = stage.Add<TvxImage>(0, 0, 20, 20);
  a->SetBitmap(*Coordinates(3, 2));
  // Taken before the copy, so that the comparison below can tell copied contents from a bitmap
  // shared by both images.
  TvxBitmap* own = &b->Bitmap();
  b->SetData(a->GetData());
  EXPECT_EQ(&b->Bitmap(), own) << "the image keeps its own bitmap";
  ASSERT_EQ(b->Bitmap().Width(), 3);
  ASSERT_EQ(b->Bitmap().Height(), 2);
  // Row 1, column 2 is the last pixel, which a copy cut short would miss.
  EXPECT_EQ(b->Bitmap().GetScanline(1)[2], a->Bitmap().GetScanline(1)[2]);

  // A file that is not there leaves the picture as it was.
  b->SetData(TVariant((testsupport::OutputDir("shapes") / "no-such-picture.png").string()));
  EXPECT_EQ(b->Bitmap().Width(), 3);
}

}  // namespace
