/*
 * Checks how shapes inset their geometry, paint, request repaints, stream themselves and keep
 * effects up to date. Each test builds its own TStage, adds shapes to it as roots or below a root,
 * and then looks at one of three results: the state left in the stage's canvas, the rectangles
 * collected in Scene->UpdateRects, or the pixels of the bitmap. UpdateRects gathers entries until
 * it is emptied, so the tests that read it clear it just before the call they judge. The default
 * values fixed in one test are what the repaint and streaming tests build on.
 */
#include "visual/Shape.h"

#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "ShapeTestUtil.h"
#include "foundation/Canvas.h"
#include "visual/Effect.h"
#include "visual/BlurRectangle.h"
#include "visual/Ellipse.h"
#include "visual/Line.h"
#include "visual/Path.h"
#include "visual/Rectangle.h"
#include "visual/Text.h"

namespace {

using shapetest::TStage;

// Saves the object to memory and returns the bytes as a string, so a test can search for property
// names in the text form. The string is built from a byte range, so its length does not depend on
// a terminator.
std::string StreamText(TvxObject* AObject) {
  TMemoryStream out;
  AObject->SaveToStream(out);
  const auto& bytes = out.Bytes();
  return std::string(bytes.begin(), bytes.end());
}

// Every shape class, made as a root of the stage.
const std::vector<std::pair<const char*, std::function<TvxShape*(TStage&)>>>& AllShapes() {
  // Built on the first call and kept for the rest of the run, which is why a reference can be
  // returned. The lambdas capture nothing and take the stage as an argument, so the table can
  // outlive every stage it is used with.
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

// A visible stroke of thickness 10 takes 5 from each side, so 0,0,100,50 becomes 5,5,95,45. With
// vgBrushNone the same thickness takes nothing and the full rectangle comes back.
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
  // The stage may be smaller than the ellipse because only the computed rectangle is read and
  // nothing is painted.
  TStage stage(10, 10);
  auto* e = stage.Add<TvxEllipse>(0, 0, 100, 50);
  for (const Case& c : cases) {
    // One ellipse serves all the cases, so both style and thickness are set each time; otherwise a
    // case would inherit what the one before it left.
    e->Stroke().SetStyle(c.Stroke);
    e->SetStrokeThickness(c.Thickness);
    const TvxRect r = e->ShapeRect();
    // Compared as text, so the rectangles have to agree as far as RectToString prints them, and a
    // failure shows readable coordinates.
    EXPECT_EQ(RectToString(r), RectToString(c.Expected)) << c.Stroke << " " << c.Thickness;
  }
}

// These values are the baseline for other tests here: setting thickness 1, flat cap, miter join or
// solid dash again counts as no change, and the stream leaves out the untouched thickness and
// fill.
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

// The canvas is shared by the shapes painted on it, so a dash or thickness left behind would show
// in the next drawing. The shape gets settings far from the defaults, and the canvas is examined
// both before Paint and after AfterPaint.
TEST(Shape, EveryShape_LeavesTheCanvasSolidAndOneUnitThick_AfterItPaints) {
  TStage stage(100, 60);
  for (const auto& [name, make] : AllShapes()) {
    SCOPED_TRACE(name);
    TvxShape* shape = make(stage);
    // Set explicitly because some shapes, the blurred rectangle among them, start without a
    // stroke.
    shape->Stroke().SetStyle(vgBrushSolid);
    shape->SetStrokeThickness(5);
    shape->SetStrokeDash(vgDashDashDot);
    shape->SetStrokeCap(vgCapRound);
    shape->SetStrokeJoin(vgJoinBevel);
    // Starts the canvas without a fill, so a filled shape passes the check below only if
    // BeforePaint puts its own fill there.
    stage.Canvas().Fill().SetStyle(vgBrushNone);
    stage.Canvas().BeginScene();
    stage.Canvas().SetMatrix(shape->GetAbsoluteMatrix());
    // The three painting steps are called one by one, which lets the test look at the canvas after
    // BeforePaint has set it up and before AfterPaint restores it.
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
    // Freed at the end of its round so that the next shape has the stage to itself.
    shape->Free();
  }
}

// Goes through two tables on one ellipse: calls that must leave UpdateRects empty, then calls that
// must add to it.
TEST(Shape, StrokeSettingsAndBrushes_RepaintOnAChangeOnly) {
  TStage stage(10, 10);
  auto* e = stage.Add<TvxEllipse>(0, 0, 20, 20);
  // The first four repeat the value the ellipse already has. NaN needs its own case: it compares
  // unequal to everything, so a plain "is it different" test would take it for a change.
  const std::pair<const char*, std::function<void()>> same[] = {
      {"thickness", [e] { e->SetStrokeThickness(1); }},
      {"cap", [e] { e->SetStrokeCap(vgCapFlat); }},
      {"join", [e] { e->SetStrokeJoin(vgJoinMiter); }},
      {"dash", [e] { e->SetStrokeDash(vgDashSolid); }},
      {"NaN thickness", [e] { e->SetStrokeThickness(std::numeric_limits<float>::quiet_NaN()); }},
  };
  for (const auto& [name, set] : same) {
    // Adding the ellipse may have left rectangles behind, and an earlier entry could too, so the
    // list is emptied before each call.
    stage.Scene->UpdateRects.clear();
    set();
    EXPECT_TRUE(stage.Scene->UpdateRects.empty()) << name;
  }
  // The NaN was dropped rather than stored without a repaint.
  EXPECT_EQ(e->StrokeThickness(), 1.0f);
  // These run in order on the same ellipse, and each value has to differ from the one in force at
  // that point. The fill, for instance, goes from light grey to 0xFF00FF00 and then to 0xFF123456.
  const std::pair<const char*, std::function<void()>> changes[] = {
      {"thickness", [e] { e->SetStrokeThickness(3); }},
      {"cap", [e] { e->SetStrokeCap(vgCapRound); }},
      {"join", [e] { e->SetStrokeJoin(vgJoinRound); }},
      {"dash", [e] { e->SetStrokeDash(vgDashDot); }},
      {"fill colour", [e] { e->Fill().SetColorValue(0xFF00FF00); }},
      {"stroke style", [e] { e->Stroke().SetStyle(vgBrushNone); }},
      {"fill assigned", [e] {
         // The brush is a local that is gone when the lambda returns, so the colour read after the
         // loop has to come from the shape's own fill.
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

// Each property is looked for by name in the streamed text: absent while it has its default,
// present with its value once changed.
TEST(Shape, Streams_WriteOnlyWhatDiffersFromTheShapesDefaults) {
  TStage stage(10, 10);
  auto* ellipse = stage.Add<TvxEllipse>(0, 0, 10, 10);
  auto* line = stage.Add<TvxLine>(0, 0, 10, 10);
  auto* arc = stage.Add<TvxArc>(0, 0, 10, 10);
  auto* blur = stage.Add<TvxBlurRectangle>(0, 0, 10, 10);

  // Taken before any change. The dot in "Fill." matches the prefix under which the properties of
  // the brush are written.
  std::string text = StreamText(ellipse);
  EXPECT_EQ(text.find("StrokeThickness"), std::string::npos) << text;
  EXPECT_EQ(text.find("Fill."), std::string::npos) << text;
  ellipse->SetStrokeThickness(2.5f);
  ellipse->Fill().SetColorValue(0xFF0000FF);
  text = StreamText(ellipse);
  // The expected strings pin the text format too: a number has four decimals and an extra space
  // before it, a colour is quoted hex with the alpha first.
  EXPECT_NE(text.find("StrokeThickness =  2.5000"), std::string::npos) << text;
  EXPECT_NE(text.find("Fill.Color = '#FF0000FF'"), std::string::npos) << text;

  // A line publishes no fill at all.
  line->Fill().SetColorValue(0xFF0000FF);
  // The fill colour was moved off its default first, so its absence from the text cannot be put
  // down to an unchanged value.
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

// Draws a copy of its parent Shift units to the right: an effect whose cached picture shows plainly.
class TCopyEffect : public TvxEffect {
 public:
  TCopyEffect(TComponent* AOwner, float AShift) : TvxEffect(AOwner), Shift(AShift) {}
  // Moves the rectangle sideways only: with a Shift of 100, 0,0,60,60 becomes 100,0,160,60.
  TvxRect GetRect(const TvxRect& R) override {
    TvxRect r = R;
    OffsetRect(r, Shift, 0);
    return r;
  }
  TvxPoint GetOffset() override { return {0, 0}; }
  float Shift;
};

// A change of what a shape shows reaches the picture an effect keeps of it: after the change the copy drawn from the
// effect's cache matches the shape as it now paints, pixel for pixel.
TEST(Shape, ChangesOfWhatAShapeShows_RefreshTheEffectDrawnFromIt) {
  // Shift is larger than Size, so the shape in columns 0 to 59 and its copy in columns 100 to 159
  // never overlap.
  constexpr int32_t Size = 60, Shift = 100;
  const struct {
    const char* What;
    std::function<TvxShape*(TComponent*)> Make;
    // Change casts without a check, so it must name the class that Make in the same entry creates.
    std::function<void(TvxShape*)> Change;
  } cases[] = {
      {"pie start angle", [](TComponent* o) { return new TvxPie(o); },
       [](TvxShape* s) { static_cast<TvxPie*>(s)->SetStartAngle(45); }},
      {"pie end angle", [](TComponent* o) { return new TvxPie(o); },
       [](TvxShape* s) { static_cast<TvxPie*>(s)->SetEndAngle(120); }},
      {"arc start angle", [](TComponent* o) { return new TvxArc(o); },
       [](TvxShape* s) { static_cast<TvxArc*>(s)->SetStartAngle(150); }},
      {"arc end angle", [](TComponent* o) { return new TvxArc(o); },
       [](TvxShape* s) { static_cast<TvxArc*>(s)->SetEndAngle(200); }},
      {"line type", [](TComponent* o) { return new TvxLine(o); },
       [](TvxShape* s) { static_cast<TvxLine*>(s)->SetLineType(vgLineVertical); }},
      {"rectangle corners", [](TComponent* o) { return new TvxRectangle(o); },
       [](TvxShape* s) { static_cast<TvxRectangle*>(s)->SetCorners(TvxCorners{vgCornerTopLeft}); }},
      {"rectangle corner type", [](TComponent* o) { return new TvxRectangle(o); },
       [](TvxShape* s) { static_cast<TvxRectangle*>(s)->SetCornerType(vgCornerInnerLine); }},
      {"rectangle radius", [](TComponent* o) { return new TvxRectangle(o); },
       [](TvxShape* s) { static_cast<TvxRectangle*>(s)->SetxRadius(5); }},
      {"sides", [](TComponent* o) { return new TvxSidesRectangle(o); },
       [](TvxShape* s) { static_cast<TvxSidesRectangle*>(s)->SetSides(TvxSides{vgSideLeft}); }},
      {"round rect corners", [](TComponent* o) { return new TvxRoundRect(o); },
       [](TvxShape* s) { static_cast<TvxRoundRect*>(s)->SetCorners(TvxCorners{vgCornerBottomRight}); }},
      {"blur rectangle softness", [](TComponent* o) { return new TvxBlurRectangle(o); },
       [](TvxShape* s) { static_cast<TvxBlurRectangle*>(s)->SetSoftness(0); }},
      {"blur round rect softness", [](TComponent* o) { return new TvxBlurRoundRect(o); },
       [](TvxShape* s) { static_cast<TvxBlurRoundRect*>(s)->SetSoftness(0); }},
      {"blur rectangle stroke", [](TComponent* o) { return new TvxBlurRectangle(o); },
       [](TvxShape* s) { s->Stroke().SetStyle(vgBrushSolid); }},
      {"fill colour", [](TComponent* o) { return new TvxEllipse(o); },
       [](TvxShape* s) { s->Fill().SetColorValue(0xFF00FF00); }},
      {"stroke thickness", [](TComponent* o) { return new TvxEllipse(o); },
       [](TvxShape* s) { s->SetStrokeThickness(7); }},
      {"text word wrap",
       [](TComponent* o) {
         // A new text wraps, so the change switches wrapping off; it takes several words for that
         // to alter the picture.
         auto* t = new TvxText(o);
         t->Font().SetFamily("DejaVu Sans");
         t->SetText(u"wrapped words here");
         return t;
       },
       [](TvxShape* s) { static_cast<TvxText*>(s)->SetWordWrap(false); }},
      {"path data",
       [](TComponent* o) {
         auto* p = new TvxPath(o);
         // The change swaps this triangle for the other half of the same 10 by 10 square. The
         // bounds stay equal, so only the path data itself can cause the refresh.
         p->Data().SetData("M0,0 L10,0 L10,10 Z");
         return p;
       },
       [](TvxShape* s) { static_cast<TvxPath*>(s)->Data().SetData("M0,0 L10,10 L0,10 Z"); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.What);
    TStage stage(Shift + Size, Size);
    auto* root = stage.Add<TvxVisualObject>(0, 0, Shift + Size, Size);
    TvxShape* shape = c.Make(root);
    shape->SetBounds(0, 0, Size, Size);
    shape->SetParent(root);
    // Corner settings alter pixels only where there is a radius, so rectangles get 20 before the
    // first paint. The cast also accepts classes derived from TvxRectangle.
    if (auto* r = dynamic_cast<TvxRectangle*>(shape)) {
      r->SetxRadius(20);
      r->SetyRadius(20);
    }
    // Gives the pie a known sector: the end angle case then moves from 90 to 120.
    if (auto* p = dynamic_cast<TvxPie*>(shape)) p->SetEndAngle(90);
    // An arc has no fill by default, so its stroke is all there is to compare; 6 units make it
    // plain.
    if (auto* a = dynamic_cast<TvxArc*>(shape)) a->SetStrokeThickness(6);
    shape->Stroke().SetColorValue(0xFF0000FF);
    (new TCopyEffect(root, Shift))->SetParent(shape);
    // Repaints from an empty stage with the whole area marked for update, so both halves are drawn
    // afresh. The list is emptied afterwards, leaving no leftover rectangles for the next step.
    auto paint = [&] {
      stage.Clear();
      stage.Scene->UpdateRects = {MakeRect(0, 0, Shift + Size, Size)};
      stage.Canvas().SetMatrix(root->GetAbsoluteMatrix());
      root->PaintChildren();
      stage.Scene->UpdateRects.clear();
    };
    // Compares each pixel of the shape with the one Shift columns to the right and stops at the
    // first difference, reporting its place and both colours.
    auto copyMatches = [&]() -> ::testing::AssertionResult {
      for (int32_t y = 0; y < Size; ++y)
        for (int32_t x = 0; x < Size; ++x)
          if (stage.At(x, y) != stage.At(x + Shift, y))
            return ::testing::AssertionFailure() << "at " << x << "," << y << " the shape shows "
                                                 << shapetest::Hex(stage.At(x, y)) << ", the copy "
                                                 << shapetest::Hex(stage.At(x + Shift, y));
      return ::testing::AssertionSuccess();
    };
    paint();
    ASSERT_TRUE(copyMatches());
    // The first paint has to leave the effect up to date; if it were still dirty, the staleness
    // check after the change would prove nothing.
    ASSERT_FALSE(shape->EffectsDirty());
    // A copy of the pixels, 160 x 60 of them, because the second paint draws into the same bitmap.
    const std::vector<uint32_t> before(stage.Bitmap.Bits(), stage.Bitmap.Bits() + (Shift + Size) * Size);
    c.Change(shape);
    // Either the effect's picture or what it is drawn from is stale.
    EXPECT_TRUE(shape->EffectsDirty() || shape->EffectSourcesStale());
    paint();
    // Guards the last check: if the change altered no pixel, an outdated copy would match the
    // shape as well.
    EXPECT_NE(before, std::vector<uint32_t>(stage.Bitmap.Bits(), stage.Bitmap.Bits() + (Shift + Size) * Size))
        << "the change shows";
    EXPECT_TRUE(copyMatches());
  }
}

}  // namespace
