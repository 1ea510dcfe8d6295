#include "visual/Shape.h"

#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "ShapeTestUtil.h"
#include "foundation/Canvas.h"
#include "visual/BlurRectangle.h"
#include "visual/Ellipse.h"
#include "visual/Line.h"
#include "visual/Rectangle.h"

namespace {

using shapetest::TStage;

std::string StreamText(TvxObject* AObject) {
  TMemoryStream out;
  AObject->SaveToStream(out);
  const auto& bytes = out.Bytes();
  return std::string(bytes.begin(), bytes.end());
}

// Every shape class, made as a root of the stage.
const std::vector<std::pair<const char*, std::function<TvxShape*(TStage&)>>>& AllShapes() {
  static const std::vector<std::pair<const char*, std::function<TvxShape*(TStage&)>>> shapes = {
      {"line", [](TStage& s) { return s.Add<TvxLine>(5, 5, 80, 40); }},
      {"ellipse", [](TStage& s) { return s.Add<TvxEllipse>(5, 5, 80, 40); }},
      {"circle", [](TStage& s) { return s.Add<TvxCircle>(5, 5, 80, 40); }},
      {"pie", [](TStage& s) { return s.Add<TvxPie>(5, 5, 80, 40); }},
      {"arc", [](TStage& s) { return s.Add<TvxArc>(5, 5, 80, 40); }},
      {"rectangle", [](TStage& s) { return s.Add<TvxRectangle>(5, 5, 80, 40); }},
      {"sides rectangle", [](TStage& s) { return s.Add<TvxSidesRectangle>(5, 5, 80, 40); }},
      {"round rect", [](TStage& s) { return s.Add<TvxRoundRect>(5, 5, 80, 40); }},
      {"blur rectangle", [](TStage& s) { return s.Add<TvxBlurRectangle>(5, 5, 80, 40); }},
      {"blur round rect", [](TStage& s) { return s.Add<TvxBlurRoundRect>(5, 5, 80, 40); }},
  };
  return shapes;
}

TEST(Shape, ShapeRect_InsetsByHalfTheStroke_OnlyWhenTheStrokeIsVisible) {
  struct Case {
    TvxBrushStyle Stroke;
    float Thickness;
    TvxRect Expected;
  } cases[] = {
      {vgBrushSolid, 1, {0.5f, 0.5f, 99.5f, 49.5f}},
      {vgBrushSolid, 10, {5, 5, 95, 45}},
      {vgBrushGradient, 4, {2, 2, 98, 48}},
      {vgBrushNone, 10, {0, 0, 100, 50}},
  };
  TStage stage(10, 10);
  auto* e = stage.Add<TvxEllipse>(0, 0, 100, 50);
  for (const Case& c : cases) {
    e->Stroke().SetStyle(c.Stroke);
    e->SetStrokeThickness(c.Thickness);
    const TvxRect r = e->ShapeRect();
    EXPECT_EQ(RectToString(r), RectToString(c.Expected)) << c.Stroke << " " << c.Thickness;
  }
}

TEST(Shape, NewShapes_FillLightGreyAndStrokeBlackOneUnitThick) {
  TStage stage(10, 10);
  auto* e = stage.Add<TvxEllipse>(0, 0, 10, 10);
  EXPECT_EQ(e->Fill().Style(), vgBrushSolid);
  EXPECT_EQ(e->Fill().ColorValue(), 0xFFE0E0E0u);
  EXPECT_EQ(e->Stroke().Style(), vgBrushSolid);
  EXPECT_EQ(e->Stroke().ColorValue(), 0xFF000000u);
  EXPECT_EQ(e->StrokeThickness(), 1.0f);
  EXPECT_EQ(e->StrokeCap(), vgCapFlat);
  EXPECT_EQ(e->StrokeJoin(), vgJoinMiter);
  EXPECT_EQ(e->StrokeDash(), vgDashSolid);
}

TEST(Shape, EveryShape_LeavesTheCanvasSolidAndOneUnitThick_AfterItPaints) {
  TStage stage(100, 60);
  for (const auto& [name, make] : AllShapes()) {
    SCOPED_TRACE(name);
    TvxShape* shape = make(stage);
    shape->Stroke().SetStyle(vgBrushSolid);
    shape->SetStrokeThickness(5);
    shape->SetStrokeDash(vgDashDashDot);
    shape->SetStrokeCap(vgCapRound);
    shape->SetStrokeJoin(vgJoinBevel);
    stage.Canvas().Fill().SetStyle(vgBrushNone);
    stage.Canvas().BeginScene();
    stage.Canvas().SetMatrix(shape->GetAbsoluteMatrix());
    shape->BeforePaint();
    // What the shape paints with is in the canvas while it paints.
    EXPECT_EQ(stage.Canvas().StrokeThickness, 5.0f);
    EXPECT_EQ(stage.Canvas().StrokeDash(), vgDashDashDot);
    EXPECT_EQ(stage.Canvas().Fill().Style(), shape->Fill().Style());
    shape->Paint();
    shape->AfterPaint();
    stage.Canvas().EndScene();
    EXPECT_EQ(stage.Canvas().StrokeDash(), vgDashSolid);
    EXPECT_TRUE(stage.Canvas().DashArray.empty());
    EXPECT_EQ(stage.Canvas().StrokeThickness, 1.0f);
    // Cap and join stay as the shape set them, for the next shape to replace.
    EXPECT_EQ(stage.Canvas().StrokeCap, vgCapRound);
    EXPECT_EQ(stage.Canvas().StrokeJoin, vgJoinBevel);
    shape->Free();
  }
}

TEST(Shape, StrokeSettingsAndBrushes_RepaintOnAChangeOnly) {
  TStage stage(10, 10);
  auto* e = stage.Add<TvxEllipse>(0, 0, 20, 20);
  const std::pair<const char*, std::function<void()>> same[] = {
      {"thickness", [e] { e->SetStrokeThickness(1); }},
      {"cap", [e] { e->SetStrokeCap(vgCapFlat); }},
      {"join", [e] { e->SetStrokeJoin(vgJoinMiter); }},
      {"dash", [e] { e->SetStrokeDash(vgDashSolid); }},
      {"NaN thickness", [e] { e->SetStrokeThickness(std::numeric_limits<float>::quiet_NaN()); }},
  };
  for (const auto& [name, set] : same) {
    stage.Scene->UpdateRects.clear();
    set();
    EXPECT_TRUE(stage.Scene->UpdateRects.empty()) << name;
  }
  EXPECT_EQ(e->StrokeThickness(), 1.0f);
  const std::pair<const char*, std::function<void()>> changes[] = {
      {"thickness", [e] { e->SetStrokeThickness(3); }},
      {"cap", [e] { e->SetStrokeCap(vgCapRound); }},
      {"join", [e] { e->SetStrokeJoin(vgJoinRound); }},
      {"dash", [e] { e->SetStrokeDash(vgDashDot); }},
      {"fill colour", [e] { e->Fill().SetColorValue(0xFF00FF00); }},
      {"stroke style", [e] { e->Stroke().SetStyle(vgBrushNone); }},
      {"fill assigned", [e] {
         TvxBrush b(vgBrushSolid, 0xFF123456);
         e->SetFill(b);
       }},
  };
  for (const auto& [name, set] : changes) {
    stage.Scene->UpdateRects.clear();
    set();
    EXPECT_FALSE(stage.Scene->UpdateRects.empty()) << name;
  }
  EXPECT_EQ(e->Fill().ColorValue(), 0xFF123456u);
}

TEST(Shape, Streams_WriteOnlyWhatDiffersFromTheShapesDefaults) {
  TStage stage(10, 10);
  auto* ellipse = stage.Add<TvxEllipse>(0, 0, 10, 10);
  auto* line = stage.Add<TvxLine>(0, 0, 10, 10);
  auto* arc = stage.Add<TvxArc>(0, 0, 10, 10);
  auto* blur = stage.Add<TvxBlurRectangle>(0, 0, 10, 10);

  std::string text = StreamText(ellipse);
  EXPECT_EQ(text.find("StrokeThickness"), std::string::npos) << text;
  EXPECT_EQ(text.find("Fill."), std::string::npos) << text;
  ellipse->SetStrokeThickness(2.5f);
  ellipse->Fill().SetColorValue(0xFF0000FF);
  text = StreamText(ellipse);
  EXPECT_NE(text.find("StrokeThickness =  2.5000"), std::string::npos) << text;
  EXPECT_NE(text.find("Fill.Color = '#FF0000FF'"), std::string::npos) << text;

  // A line publishes no fill at all.
  line->Fill().SetColorValue(0xFF0000FF);
  line->SetLineType(vgLineVertical);
  text = StreamText(line);
  EXPECT_EQ(text.find("Fill"), std::string::npos) << text;
  EXPECT_NE(text.find("LineType = vgLineVertical"), std::string::npos) << text;

  // An arc is unfilled by default and says nothing about it; a blurred rectangle's missing stroke is written.
  EXPECT_EQ(arc->Fill().Style(), vgBrushNone);
  text = StreamText(arc);
  EXPECT_EQ(text.find("Fill"), std::string::npos) << text;
  text = StreamText(blur);
  EXPECT_NE(text.find("Stroke.Style = vgBrushNone"), std::string::npos) << text;
}

}  // namespace
