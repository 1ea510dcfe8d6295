#include "visual/Rectangle.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "ShapeTestUtil.h"
#include "foundation/Canvas.h"
#include "model/Registry.h"

namespace {

using shapetest::TStage;

std::string StreamText(TvxObject* AObject) {
  TMemoryStream out;
  AObject->SaveToStream(out);
  return std::string(out.Bytes().begin(), out.Bytes().end());
}

TEST(Rectangle, PointInObject_OfARotatedRectangle_FollowsTheTurnedOutline) {
  TStage stage(10, 10);
  auto* r = stage.Add<TvxRectangle>(0, 0, 100, 50);
  // A quarter turn about the centre (50, 25): the rectangle now spans x 25..75 and y -25..75.
  r->SetRotateAngle(90);
  const struct {
    const char* What;
    TvxPoint Point;
    bool Inside;
  } cases[] = {
      {"low, inside the turned outline", {30, 70}, true},
      {"high, inside the turned outline", {74, -24}, true},
      {"just inside the left side", {25.2f, 25}, true},
      {"just outside the left side", {24.8f, 25}, false},
      {"just inside the bottom", {50, 74.8f}, true},
      {"just outside the bottom", {50, 75.2f}, false},
      {"inside where it lay before the turn", {10, 10}, false},
      {"right of the turned outline", {76, 0}, false},
  };
  for (const auto& c : cases) EXPECT_EQ(r->PointInObject(c.Point.X, c.Point.Y), c.Inside) << c.What;
}

// The picture card: a photo fill, radius 30, every corner type with each corner switched off in turn. Pixels are
// checked near each corner, mirrored into that corner, in the PNG read back from disk.
TEST(Rectangle, PictureCard_EachCornerTypeWithEachCornerOff_CutsTheRightPixels) {
  constexpr int32_t W = 200, H = 120;
  TvxBitmap photo(64, 48);
  for (int32_t y = 0; y < 48; ++y)
    for (int32_t x = 0; x < 64; ++x)
      photo.GetScanline(y)[x] = 0xFF000000u | static_cast<uint32_t>((x * 4) << 16 | (y * 5) << 8 | 0x60);

  // Pixels at the top-left corner (mirrored for the others): cut away (false) or kept (true) when shaped.
  struct Probe {
    int32_t X, Y;
    bool Kept;
  };
  const struct {
    TvxCornerType Type;
    const char* Name;
    std::vector<Probe> Probes;
  } types[] = {
      {vgCornerRound, "round", {{1, 1, false}, {5, 20, true}, {16, 16, true}, {3, 3, false}}},
      {vgCornerBevel, "bevel", {{1, 1, false}, {5, 20, false}, {13, 13, false}, {16, 16, true}}},
      {vgCornerInnerRound, "inner-round", {{1, 1, false}, {16, 16, false}, {23, 23, true}, {5, 20, false}}},
      {vgCornerInnerLine, "inner-line", {{1, 1, false}, {10, 27, false}, {20, 20, false}, {25, 25, true}}},
  };
  const struct {
    TvxCorner Corner;
    const char* Name;
    bool Right, Bottom;
  } corners[] = {
      {vgCornerTopLeft, "top-left", false, false},
      {vgCornerTopRight, "top-right", true, false},
      {vgCornerBottomLeft, "bottom-left", false, true},
      {vgCornerBottomRight, "bottom-right", true, true},
  };

  const std::filesystem::path dir = testsupport::OutputDir("shapes");
  for (const auto& type : types) {
    for (const auto& off : corners) {
      const std::string name = std::string("card-") + type.Name + "-without-" + off.Name;
      SCOPED_TRACE(name);
      TStage stage(W, H);
      auto* card = stage.Add<TvxRectangle>(0, 0, W, H);
      card->Fill().SetStyle(vgBrushBitmap);
      card->Fill().Bitmap().SetBitmap(photo);
      card->Fill().Bitmap().SetWrapMode(vgWrapTileStretch);
      card->Stroke().SetStyle(vgBrushNone);
      card->SetxRadius(30);
      card->SetyRadius(30);
      card->SetCornerType(type.Type);
      TvxCorners shaped = AllCorners;
      shaped.Exclude(off.Corner);
      card->SetCorners(shaped);
      stage.Paint(card);

      const shapetest::TPng png = shapetest::SaveAndReadPng(stage.Bitmap, dir / (name + ".png"));
      ASSERT_EQ(png.Width, W);
      ASSERT_EQ(png.Height, H);
      EXPECT_EQ(png.Alpha(W / 2, H / 2), 255u);
      for (const auto& corner : corners) {
        const bool isShaped = corner.Corner != off.Corner;
        for (const Probe& p : type.Probes) {
          const int32_t x = corner.Right ? W - 1 - p.X : p.X;
          const int32_t y = corner.Bottom ? H - 1 - p.Y : p.Y;
          const uint32_t expected = !isShaped || p.Kept ? 255u : 0u;
          EXPECT_EQ(png.Alpha(x, y), expected) << corner.Name << " at " << x << "," << y;
        }
      }
    }
  }
}

TEST(Rectangle, SidesRectangle_FillsToTheEdgePastUndrawnSides_AndStrokesOnlyItsSides) {
  constexpr int32_t W = 100, H = 40;
  TStage stage(W, H);
  auto* r = stage.Add<TvxSidesRectangle>(0, 0, W, H);
  r->Fill().SetColorValue(0xFFFF0000);
  r->Stroke().SetColorValue(0xFF0000FF);
  r->SetStrokeThickness(2);
  r->SetSides(TvxSides{vgSideTop, vgSideBottom});
  EXPECT_EQ(RectToString(r->FillRectOfSides()), RectToString(MakeRect(0, 1, 100, 39)));
  stage.Paint(r);
  for (int32_t x : {0, 1, 50, 98, 99}) {
    EXPECT_EQ(stage.At(x, 0), x < 1 || x > 98 ? 0u : 0xFF0000FFu) << "top row at " << x;
    EXPECT_EQ(stage.At(x, 39), x < 1 || x > 98 ? 0u : 0xFF0000FFu) << "bottom row at " << x;
  }
  for (int32_t y = 2; y < 38; ++y)
    for (int32_t x : {0, 1, 50, 98, 99}) ASSERT_EQ(stage.At(x, y), 0xFFFF0000u) << x << "," << y;
}

TEST(Rectangle, SidesAndCorners_StreamOnlyWhenTheyDifferFromAll_AndEmptyReadsBackEmpty) {
  RegisterClass(TvxSidesRectangle::StaticClassInfo());
  TStage stage(10, 10);
  auto* r = stage.Add<TvxSidesRectangle>(0, 0, 10, 10);
  std::string text = StreamText(r);
  EXPECT_EQ(text.find("Sides ="), std::string::npos) << text;
  EXPECT_EQ(text.find("Corners ="), std::string::npos) << text;

  r->SetSides(TvxSides{});
  r->SetCorners(TvxCorners{vgCornerTopLeft});
  text = StreamText(r);
  EXPECT_NE(text.find("Sides = []"), std::string::npos) << text;
  EXPECT_NE(text.find("Corners = [vgCornerTopLeft]"), std::string::npos) << text;

  TMemoryStream in(std::vector<uint8_t>(text.begin(), text.end()));
  TvxObject* read = CreateObjectFromTextStream(nullptr, in);
  ASSERT_NE(read, nullptr);
  auto* back = dynamic_cast<TvxSidesRectangle*>(read);
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(back->Sides(), TvxSides{});
  EXPECT_EQ(back->Corners(), TvxCorners{vgCornerTopLeft});
  read->Free();
}

TEST(Rectangle, RoundRect_RadiusIsHalfTheShapeRectsShorterSideAsTheObjectIsProportioned) {
  TStage stage(10, 10);
  auto* wide = stage.Add<TvxRoundRect>(0, 0, 100, 40);
  auto* tall = stage.Add<TvxRoundRect>(0, 0, 40, 100);
  EXPECT_FLOAT_EQ(wide->PillRadius(), 19.5f);
  EXPECT_FLOAT_EQ(tall->PillRadius(), 19.5f);
  wide->Stroke().SetStyle(vgBrushNone);
  EXPECT_FLOAT_EQ(wide->PillRadius(), 20);
}

TEST(Rectangle, OutlineSetters_RepaintOnAChangeOnly) {
  TStage stage(10, 10);
  auto* r = stage.Add<TvxSidesRectangle>(0, 0, 20, 20);
  auto* pill = stage.Add<TvxRoundRect>(30, 0, 20, 20);
  const struct {
    const char* What;
    std::function<void()> Same, Change;
  } cases[] = {
      {"xRadius", [r] { r->SetxRadius(0); }, [r] { r->SetxRadius(4); }},
      {"yRadius", [r] { r->SetyRadius(0); }, [r] { r->SetyRadius(4); }},
      {"Corners", [r] { r->SetCorners(AllCorners); }, [r] { r->SetCorners(TvxCorners{vgCornerTopLeft}); }},
      {"CornerType", [r] { r->SetCornerType(vgCornerRound); }, [r] { r->SetCornerType(vgCornerBevel); }},
      {"Sides", [r] { r->SetSides(AllSides); }, [r] { r->SetSides(TvxSides{vgSideLeft}); }},
      {"pill Corners", [pill] { pill->SetCorners(AllCorners); }, [pill] { pill->SetCorners(TvxCorners{}); }},
  };
  for (const auto& c : cases) {
    stage.Scene->UpdateRects.clear();
    c.Same();
    EXPECT_TRUE(stage.Scene->UpdateRects.empty()) << c.What;
    c.Change();
    EXPECT_FALSE(stage.Scene->UpdateRects.empty()) << c.What;
  }
}

}  // namespace
