/*
 * Paints rectangle shapes into bitmaps and checks pixels, hit tests, streamed text and repaint
 * requests against worked-out values. The simpler tests put a shape on a TStage as a root of its
 * scene, set properties, then query the shape or paint it and read pixels. Setters leave their
 * repaint requests in the scene's UpdateRects, so that list has to be emptied before the change
 * being measured. The last test drives two scenes, one repainted step by step and one painted
 * whole, and compares the pictures.
 */
#include "visual/Rectangle.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "ShapeTestUtil.h"
#include "foundation/Canvas.h"
#include "model/Registry.h"
#include "support/PaintScene.h"
#include "visual/Effects.h"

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
  // Points are in the host's coordinates. Those beside an edge lie 0.2 from it, so the check pins
  // the edge closely while rounding in the rotation cannot flip the answer.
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
  // Each photo pixel has alpha 255, so a zero alpha in the painted card comes from the corner's
  // shape and not from the photo.
  for (int32_t y = 0; y < 48; ++y)
    for (int32_t x = 0; x < 64; ++x)
      photo.GetScanline(y)[x] = 0xFF000000u | static_cast<uint32_t>((x * 4) << 16 | (y * 5) << 8 | 0x60);

  // Pixels at the top-left corner (mirrored for the others): cut away (false) or kept (true) when shaped.
  struct Probe {
    // Offsets in pixels inward from the corner. For the round type the arc's centre is 30 in from
    // both sides: pixel (3, 3) has its middle about 37 from it and is cut, (5, 20) about 26 and is
    // kept. A bevel cuts where the offsets add up to less than 30, so (5, 20) goes and (16, 16)
    // stays.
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
      // A stroke would pull the shape in by half its thickness. Without one the outline runs along
      // the bitmap's edge, and the probe offsets count from there.
      card->Stroke().SetStyle(vgBrushNone);
      card->SetxRadius(30);
      card->SetyRadius(30);
      card->SetCornerType(type.Type);
      TvxCorners shaped = AllCorners;
      shaped.Exclude(off.Corner);
      card->SetCorners(shaped);
      stage.Paint(card);

      const shapetest::TPng png = shapetest::SaveAndReadPng(stage.Bitmap, dir / (name + ".png"));
      // When writing or reading fails, SaveAndReadPng returns a zero size and no pixels, so the
      // test must stop before Alpha indexes into them.
      ASSERT_EQ(png.Width, W);
      ASSERT_EQ(png.Height, H);
      EXPECT_EQ(png.Alpha(W / 2, H / 2), 255u);
      for (const auto& corner : corners) {
        const bool isShaped = corner.Corner != off.Corner;
        for (const Probe& p : type.Probes) {
          // The - 1 turns a distance from the far side into a pixel index: probe (5, 20) at the
          // bottom-right corner is read at (194, 99).
          const int32_t x = corner.Right ? W - 1 - p.X : p.X;
          const int32_t y = corner.Bottom ? H - 1 - p.Y : p.Y;
          // Groups as (!isShaped || p.Kept) ? 255 : 0, so at the switched-off corner, which stays
          // square, each probe must be opaque.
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
  // Half of the stroke's 2 comes off at the top and bottom, where sides are drawn. Left and right
  // have none, so the fill runs from 0 to 100.
  EXPECT_EQ(RectToString(r->FillRectOfSides()), RectToString(MakeRect(0, 1, 100, 39)));
  stage.Paint(r);
  for (int32_t x : {0, 1, 50, 98, 99}) {
    // The stroke lines run from x = 1 to 99, half a thickness short of each end, and the fill
    // begins at y = 1. So the pixels at x = 0 and 99 stay unpainted in these two rows.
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

  // An empty set differs from the default and has to be written out as []. If it were left out
  // like the default, reading would bring back the full set.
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
  // The stroked shape rectangle is 1 smaller than the object: the shorter side 40 becomes 39, and
  // half of that is 19.5. Without a stroke the full 40 counts, giving 20.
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
    // Same sets the value a new object already has, so it relies on the defaults. Each case
    // touches a property of its own, which lets the cases share two objects.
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

// Painted under another clip, an antialiased edge may come out a little lighter or darker, a turned one by more.
bool Near(uint32_t A, uint32_t B, int ATolerance) {
  // Channels are compared one by one, so no error hides behind the others. With a tolerance of 8,
  // 0xF8 against 0xFF passes (7 apart) and 0xF0 fails (15 apart).
  for (int shift = 0; shift < 32; shift += 8)
    if (std::abs(int((A >> shift) & 255) - int((B >> shift) & 255)) > ATolerance) return false;
  return true;
}

// The card's corners reshaped: only the corners are painted again, with what the card's effects make of them, and
// the screen then shows what painting the reshaped card whole shows. Dashes and an ancestor's effect repaint it whole.
TEST(Rectangle, ReshapedCorners_RepaintOnlyTheCorners_AndShowWhatAWholePaintShows) {
  const TvxRect whole{0, 0, 360, 420};
  const struct {
    const char* What;
    std::function<void(TvxRectangle*)> Setup, Change;
    bool Partly;
    int Tolerance = 8;
  } cases[] = {
      {"radius grows",
       {},
       [](TvxRectangle* r) {
         r->SetxRadius(45);
         r->SetyRadius(35);
       },
       true},
      {"radius to none",
       {},
       [](TvxRectangle* r) {
         r->SetxRadius(0);
         r->SetyRadius(0);
       },
       true},
      {"a corner left square",
       {},
       [](TvxRectangle* r) {
         r->SetCorners({vgCornerTopLeft, vgCornerBottomRight});
       },
       true},
      {"mitred corner lines", [](TvxRectangle* r) { r->SetStrokeJoin(vgJoinMiter); },
       [](TvxRectangle* r) { r->SetCornerType(vgCornerInnerLine); }, true},
      {"glowing, unstroked",
       [](TvxRectangle* r) {
         r->Stroke().SetStyle(vgBrushNone);
         auto* glow = new TvxGlowEffect(r);
         glow->SetSoftness(2);
         glow->SetParent(r);
       },
       [](TvxRectangle* r) {
         r->SetxRadius(30);
         r->SetyRadius(30);
       },
       true},
      {"reflected", [](TvxRectangle* r) { (new TvxReflectionEffect(r))->SetParent(r); },
       [](TvxRectangle* r) {
         r->SetxRadius(40);
         r->SetyRadius(40);
       },
       true},
      {"turned and enlarged",
       [](TvxRectangle* r) {
         r->SetRotateAngle(25);
         r->Scale().SetPoint({1.3f, 1.1f});
       },
       [](TvxRectangle* r) { r->SetxRadius(40); }, true, 24},
      {"dashed", [](TvxRectangle* r) { r->SetStrokeDash(vgDashDash); }, [](TvxRectangle* r) { r->SetxRadius(40); },
       false},
      {"inside a glowing parent", [](TvxRectangle* r) { (new TvxGlowEffect(r))->SetParent(r->Parent()); },
       [](TvxRectangle* r) { r->SetxRadius(40); }, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.What);
    // Two hosts: one paints the change over what it asks for, the other paints the changed card whole.
    testsupport::TPaintScene changed(360, 420), fresh(360, 420);
    TvxRectangle* cards[2] = {};
    TvxVisualObject* roots[2] = {};
    for (int i = 0; i < 2; ++i) {
      roots[i] = new TvxVisualObject(nullptr);
      roots[i]->SetBounds(0, 0, 360, 420);
      (i == 0 ? changed : fresh).AddObject(roots[i]);
      auto* card = cards[i] = new TvxRectangle(roots[i]);
      card->SetBounds(60, 30, 240, 170);
      card->SetParent(roots[i]);
      // With a gradient, a corner repainted with its fill shifted shows up as differing pixels,
      // which a flat colour would hide.
      card->Fill().SetStyle(vgBrushGradient);
      card->Stroke().SetColorValue(0xFF203040);
      card->SetStrokeThickness(9);
      card->SetxRadius(20);
      card->SetyRadius(20);
      if (c.Setup) c.Setup(card);
    }
    // A drag: a first step, then the change. From the second step on, the pictures of the card's effects are
    // made again from the parts the steps named.
    const auto step = [](TvxRectangle* r) { r->SetxRadius(r->xRadius() + 3); };
    // The card painted whole takes the same step first, so both end with equal properties. Where
    // the change leaves the radius alone, the step's xRadius of 23 still shows.
    step(cards[1]);
    c.Change(cards[1]);
    changed.UpdateRects = {whole};
    changed.PaintAsked(*roots[0]);
    step(cards[0]);
    changed.PaintAsked(*roots[0]);
    // Taken before the change, so the repainted area is measured against the card as it last stood
    // on the screen.
    const TvxRect before = cards[0]->GetUpdateRect();
    c.Change(cards[0]);
    const std::vector<TvxRect> asked = changed.PaintAsked(*roots[0]);
    fresh.UpdateRects = {whole};
    fresh.PaintAsked(*roots[1]);

    // The pixels repainted, each once however many rectangles cover it.
    std::vector<char> covered(360 * 420);
    for (const TvxRect& r : asked)
      for (int32_t y = std::max(0, int32_t(r.Top)); y < std::min(420, int32_t(r.Bottom)); ++y)
        for (int32_t x = std::max(0, int32_t(r.Left)); x < std::min(360, int32_t(r.Right)); ++x)
          covered[y * 360 + x] = 1;
    const float area = float(std::count(covered.begin(), covered.end(), 1));
    // By the card's bounds alone, the whole is 240 * 170 = 40800 and half is 20400, while four
    // corners of 45 x 35 come to 6300. Half therefore tells the two kinds of repaint apart with
    // room for strokes and effects.
    if (c.Partly)
      EXPECT_LT(area, RectWidth(before) * RectHeight(before) / 2);
    else
      EXPECT_GE(area, RectWidth(before) * RectHeight(before));
    int differ = 0;
    for (int32_t y = 0; y < 420; ++y)
      for (int32_t x = 0; x < 360; ++x) differ += !Near(changed.At(x, y), fresh.At(x, y), c.Tolerance);
    EXPECT_EQ(differ, 0);
    // The roots were made without an owner, so the test frees them. The checks in this loop are
    // EXPECTs, so a failed one still gets here.
    for (testsupport::TPaintScene* s : {&changed, &fresh}) s->Roots.front()->Free();
  }
}

}  // namespace
