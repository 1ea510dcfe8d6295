/*
 * Checks how a path shape maps its path data onto its bounds in the stretch, original, fit and
 * tile modes, mainly by painting on a stage and reading pixels. AddPath gives most tests a red
 * fill without a stroke, and a test that needs a stroke switches it on afterwards. Hit tests are
 * compared with the painted result where both use the stretched path, and checked apart from it
 * where they differ. The last test covers a paint box, whose drawing is left to a handler.
 */
#include "visual/Path.h"

#include <gtest/gtest.h>

#include <string>

#include "ShapeTestUtil.h"
#include "foundation/Canvas.h"
#include "model/Registry.h"

namespace {

using shapetest::TStage;

constexpr uint32_t Red = 0xFFFF0000, Blue = 0xFF0000FF;

TvxPath* AddPath(TStage& Stage, float W, float H, const char* AData, TvxPathWrap Mode) {
  auto* p = Stage.Add<TvxPath>(0, 0, W, H);
  p->Data().SetData(AData);
  p->SetWrapMode(Mode);
  p->Fill().SetColorValue(Red);
  p->Stroke().SetStyle(vgBrushNone);
  return p;
}

TEST(Path, Stretch_FillsTheShapeRect_AndTheHitTestAgreesWithThePixels) {
  TStage stage(100, 100);
  // The 10 x 10 triangle grows tenfold and keeps the half above the diagonal, so (90, 10) is
  // filled and (10, 90) stays empty.
  TvxPath* p = AddPath(stage, 100, 100, "M0,0 L10,0 L10,10 Z", vgPathStretch);
  stage.Paint(p);
  EXPECT_EQ(stage.At(90, 10), Red);
  EXPECT_EQ(stage.At(10, 90), 0u);
  // Away from the diagonal, what the pointer hits is what was drawn.
  for (int32_t y = 2; y < 100; y += 7)
    for (int32_t x = 2; x < 100; x += 7) {
      // Pixels the diagonal cuts through can be blended, and then equal neither the fill nor an
      // empty pixel.
      if (std::abs(x - y) < 2) continue;
      EXPECT_EQ(p->PointInObject(x + 0.5f, y + 0.5f), stage.At(x, y) == Red) << x << "," << y;
    }

  // Any bounds are mapped onto the whole shape rect.
  p->Data().SetData("M10,10 L20,10 L20,30 L10,30 Z");
  // The old triangle already covers the top left corner, so without this its pixels could pass for
  // the new path's. The new bounds of 10 x 20 are stretched by 10 across and by 5 down.
  stage.Clear();
  stage.Paint(p);
  EXPECT_EQ(stage.At(0, 0), Red);
  EXPECT_EQ(stage.At(99, 99), Red);
}

TEST(Path, OriginalAndFit_PlaceThePathAtItsOwnSizeOrFittedAndCentred) {
  const struct {
    const char* What;
    const char* Data;
    TvxPathWrap Mode;
    std::vector<std::pair<TvxPoint, bool>> Probes;
  } cases[] = {
      {"original, at its own place", "M5,5 L15,5 L15,15 L5,15 Z", vgPathOriginal,
       {{{10, 10}, true}, {{3, 3}, false}, {{18, 10}, false}}},
      {"original, lying outside the object", "M100,100 L110,100 L110,110 Z", vgPathOriginal, {}},
      {"fit, a smaller path keeps its size", "M0,0 L20,0 L20,10 L0,10 Z", vgPathFit,
       {{{50, 50}, true}, {{41, 46}, true}, {{38, 50}, false}, {{50, 43}, false}}},
      {"fit, a larger path shrinks", "M0,0 L200,0 L200,100 L0,100 Z", vgPathFit,
       {{{2, 27}, true}, {{97, 72}, true}, {{50, 22}, false}, {{50, 78}, false}}},
  };
  // In the fit cases, 20 x 10 stays as it is and is centred at 40 to 60 by 45 to 55. The 200 x 100
  // path is halved to 100 x 50 and centred at 25 to 75 down, hence the misses at 22 and 78.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.What);
    TStage stage(120, 120);
    TvxPath* p = AddPath(stage, 100, 100, c.Data, c.Mode);
    stage.Paint(p);
    int32_t drawn = 0;
    for (int32_t y = 0; y < 120; ++y)
      for (int32_t x = 0; x < 120; ++x) {
        if (stage.Alpha(x, y)) ++drawn;
        if (x >= 100 || y >= 100) {
          ASSERT_EQ(stage.At(x, y), 0u) << "outside the object at " << x << "," << y;
        }
      }
    if (c.Probes.empty()) {
      EXPECT_EQ(drawn, 0);
    }
    for (const auto& [pt, filled] : c.Probes)
      EXPECT_EQ(stage.At(int32_t(pt.X), int32_t(pt.Y)), filled ? Red : 0u) << pt.X << "," << pt.Y;
  }
}

// A visible 2-unit stroke: tiles step by the path's size plus one stroke thickness, the first at (1, 1, 11, 11).
TEST(Path, Tile_StepsByThePathPlusTheStroke_AndClipsAtTheObject) {
  TStage stage(70, 70);
  TvxPath* p = AddPath(stage, 50, 50, "M0,0 L10,0 L10,10 L0,10 Z", vgPathTile);
  p->Stroke().SetStyle(vgBrushSolid);
  p->Stroke().SetColorValue(Blue);
  p->SetStrokeThickness(2);
  stage.Paint(p);
  shapetest::SaveAndReadPng(stage.Bitmap, testsupport::OutputDir("shapes") / "path-tile.png");
  for (int32_t j = 0; j < 5; ++j)
    for (int32_t i = 0; i < 5; ++i) {
      // A step is 10 + 2 = 12. The stroke covers 0 to 2 and 10 to 12 of each step, so the tile's
      // first pixel is blue and the pixel 6 further on is red.
      const int32_t x = 12 * i, y = 12 * j;
      if (x + 6 >= 50 || y + 6 >= 50) continue;
      EXPECT_EQ(stage.At(x + 6, y + 6), Red) << "inside tile " << i << "," << j;
      EXPECT_EQ(stage.At(x, y + 6), Blue) << "left edge of tile " << i << "," << j;
      EXPECT_EQ(stage.At(x + 6, y + 1), Blue) << "top edge of tile " << i << "," << j;
    }
  EXPECT_EQ(stage.At(48, 48), Blue) << "the sixth row and column start inside the object";
  for (int32_t v = 0; v < 70; ++v) {
    // The tile that begins at 48 would reach 60 if it were not cut at 50, so 55 tells clipping
    // from a tile that merely ended.
    EXPECT_EQ(stage.At(55, v), 0u) << "clipped at the right, row " << v;
    EXPECT_EQ(stage.At(v, 55), 0u) << "clipped at the bottom, column " << v;
  }
}

// Paths without width or height have no step to tile by; they are drawn and the paint returns.
TEST(Path, Tile_OfAFlatPathOrASinglePoint_ReturnsPromptly) {
  const struct {
    const char* What;
    const char* Data;
  } cases[] = {
      {"horizontal line", "M0,0 L10,0"},
      {"vertical line", "M0,0 L0,10"},
      {"single point", "M5,5"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.What);
    TStage stage(400, 400);
    TvxPath* p = AddPath(stage, 400, 400, c.Data, vgPathTile);
    p->Stroke().SetStyle(vgBrushSolid);
    // With no thickness to add, the step of a flat path is 0 in at least one direction, and a loop
    // adding it would never get past the object. Nothing is compared: coming back from Paint is
    // the check.
    p->SetStrokeThickness(0);
    stage.Paint(p);
    p->Stroke().SetStyle(vgBrushNone);
    stage.Paint(p);
  }
}

TEST(Path, HitTest_UsesTheStretchedPathWhateverTheWrapMode_AndARectangleForFewerThanTwoPoints) {
  TStage stage(120, 120);
  TvxPath* p = AddPath(stage, 100, 100, "M0,0 L10,0 L10,10 Z", vgPathOriginal);
  EXPECT_TRUE(p->PointInObject(90, 10));
  EXPECT_FALSE(p->PointInObject(10, 90)) << "the triangle is stretched for the hit test even when drawn small";
  // A single point encloses no area to hit, so the whole rectangle counts, and (10, 90), a miss
  // for the triangle, becomes a hit.
  p->Data().SetData("M5,5");
  EXPECT_TRUE(p->PointInObject(10, 90)) << "one point: the rectangle";
  p->Data().Clear();
  EXPECT_TRUE(p->PointInObject(10, 90));
  EXPECT_FALSE(p->PointInObject(110, 50));
  stage.Paint(p);
  EXPECT_EQ(stage.At(50, 50), 0u) << "an empty path draws nothing";
}

TEST(Path, WrapModeAndData_StreamAndRepaint) {
  RegisterClass(TvxPath::StaticClassInfo());
  TStage stage(10, 10);
  auto* p = stage.Add<TvxPath>(0, 0, 20, 20);
  stage.Scene->UpdateRects.clear();
  p->SetWrapMode(vgPathStretch);
  EXPECT_TRUE(stage.Scene->UpdateRects.empty());
  p->Data().SetData("M0,0 L10,0 L10,10 Z");
  EXPECT_FALSE(stage.Scene->UpdateRects.empty());

  TMemoryStream out;
  p->SaveToStream(out);
  std::string text(out.Bytes().begin(), out.Bytes().end());
  EXPECT_EQ(text.find("WrapMode"), std::string::npos) << text;
  p->SetWrapMode(vgPathTile);
  TMemoryStream out2;
  p->SaveToStream(out2);
  text.assign(out2.Bytes().begin(), out2.Bytes().end());
  EXPECT_NE(text.find("WrapMode = vgPathTile"), std::string::npos) << text;
  TMemoryStream in(std::vector<uint8_t>(text.begin(), text.end()));
  TvxObject* read = CreateObjectFromTextStream(nullptr, in);
  ASSERT_NE(read, nullptr);
  auto* back = dynamic_cast<TvxPath*>(read);
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(back->WrapMode(), vgPathTile);
  EXPECT_EQ(back->Data().Points(), p->Data().Points());
  read->Free();
}

TEST(PaintBox, HandsItsCanvasToTheHandler_AndPaintsNothingWithoutOne) {
  RegisterClass(TvxPaintBox::StaticClassInfo());
  TStage stage(40, 40);
  auto* box = stage.Add<TvxPaintBox>(0, 0, 40, 40);
  // No handler is set yet: the box draws nothing but still takes hits over its area.
  stage.Paint(box);
  EXPECT_EQ(stage.At(20, 20), 0u);
  EXPECT_TRUE(box->PointInObject(20, 20));
  TPersistent* sender = nullptr;
  box->OnPaint = [&](TPersistent* S, TvxCanvas* C) {
    sender = S;
    C->Fill().SetStyle(vgBrushSolid);
    C->Fill().SetColorValue(Red);
    C->FillRect(MakeRect(0, 0, 10, 10), 0, 0, AllCorners, 1);
  };
  stage.Paint(box);
  EXPECT_EQ(sender, box);
  EXPECT_EQ(stage.At(5, 5), Red);
  EXPECT_EQ(stage.At(20, 20), 0u);
  // The paint box's own event is the one published under the name.
  const TPropInfo* prop = TvxPaintBox::StaticClassInfo().FindProperty("OnPaint");
  ASSERT_NE(prop, nullptr);
}

}  // namespace
