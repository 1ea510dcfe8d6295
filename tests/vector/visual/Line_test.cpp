/*
 * Paints the three line types and probes pixels on and off the stroke, then checks by calls alone
 * which points count as hits and which changes ask for a repaint.
 */
#include "visual/Line.h"

#include <gtest/gtest.h>

#include <string>

#include "ShapeTestUtil.h"

namespace {

using shapetest::TStage;

TEST(Line, EachLineType_StrokesItsOwnRunOfTheShapeRect_AndNeverFills) {
  struct Case {
    TvxLineType Type;
    std::pair<int32_t, int32_t> Inked[2];
    std::pair<int32_t, int32_t> Clear[2];
  } cases[] = {
      {vgLineNormal, {{50, 20}, {10, 4}}, {{50, 3}, {90, 20}}},
      {vgLineHorizontal, {{50, 1}, {90, 3}}, {{50, 20}, {2, 35}}},
      {vgLineVertical, {{1, 20}, {3, 35}}, {{50, 20}, {50, 1}}},
  };
  // The diagonal falls 36 over a run of 96, so at x = 10 it is at y = 2 + 8 * 0.375 = 5 and the 4
  // wide stroke covers (10, 4). The other two types run along the top and the left edge of the
  // shape rect. A red fill would show up at the clear points.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Type);
    TStage stage(100, 40);
    auto* line = stage.Add<TvxLine>(0, 0, 100, 40);
    line->SetStrokeThickness(4);  // the shape rect is (2, 2, 98, 38)
    line->Stroke().SetColorValue(0xFF0000FF);
    line->Fill().SetColorValue(0xFFFF0000);
    line->SetLineType(c.Type);
    stage.Paint(line);
    for (auto [x, y] : c.Inked) EXPECT_EQ(stage.At(x, y), 0xFF0000FFu) << x << "," << y;
    for (auto [x, y] : c.Clear) EXPECT_EQ(stage.At(x, y), 0u) << x << "," << y;
  }
}

TEST(Line, PointInObject_IsTheStrictRectangleOfTheObject_WhateverTheStroke) {
  TStage stage(10, 10);
  auto* line = stage.Add<TvxLine>(10, 10, 100, 10);
  line->SetLineType(vgLineHorizontal);
  line->SetStrokeThickness(6);
  const struct {
    const char* What;
    TvxPoint Point;
    bool Inside;
  } cases[] = {
      {"on the stroke", {60, 12}, true},
      {"inside, away from the stroke", {60, 19.5f}, true},
      {"just below", {60, 20.5f}, false},
      {"on the top edge", {60, 10}, false},
      {"just left", {9.9f, 15}, false},
      {"just inside the left end", {10.1f, 15}, true},
  };
  // The object spans 10 to 110 across and 10 to 20 down, edges excluded; a stroke of 6 doesn't
  // widen it.
  for (const auto& c : cases) EXPECT_EQ(line->PointInObject(c.Point.X, c.Point.Y), c.Inside) << c.What;
}

TEST(Line, LineType_RepaintsOnAChangeOnly) {
  TStage stage(10, 10);
  auto* line = stage.Add<TvxLine>(0, 0, 20, 20);
  EXPECT_EQ(line->LineType(), vgLineNormal);
  line->SetLineType(vgLineNormal);
  EXPECT_TRUE(stage.Scene->UpdateRects.empty());
  line->SetLineType(vgLineVertical);
  EXPECT_FALSE(stage.Scene->UpdateRects.empty());
}

}  // namespace
