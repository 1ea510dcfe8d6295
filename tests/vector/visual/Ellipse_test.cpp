/*
 * Checks hit testing, painting and repaint requests of the ellipse, pie, circle and arc shapes on
 * a stage that holds a scene and a bitmap. The hit tests ask the object about tables of host
 * points, each paired with the expected answer. The painting tests draw a shape and read single
 * pixels back, so a stage used twice has to be cleared in between. Angles run clockwise from the
 * right because y grows downwards.
 */
#include "visual/Ellipse.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "ShapeTestUtil.h"
#include "foundation/Canvas.h"
#include "visual/Rectangle.h"

namespace {

using shapetest::TStage;

struct HitCase {
  const char* What;
  TvxPoint Point;  // host coordinates
  bool Inside;
};

// With the centre at 50, 50, an angle of 45 and a radius of 45 give about 81.8, 81.8, which is
// right of and below the centre.
TvxPoint OnRay(TvxPoint Centre, float Degrees, float Radius) {
  const float a = DegToRad(Degrees);
  return {Centre.X + Radius * std::cos(a), Centre.Y + Radius * std::sin(a)};
}

TEST(Ellipse, PointInObject_IsTheEllipseInscribedInTheWholeLocalRect) {
  TStage stage(10, 10);
  auto* e = stage.Add<TvxEllipse>(10, 20, 100, 50);
  e->SetStrokeThickness(10);  // the shape rect shrinks; the hit area does not
  const TvxPoint centre{60, 45};
  // The radii are 50 and 25 around 60, 45. For the last point, 12, 22, the squares of 48/50 and
  // 23/25 add up to about 1.77; more than 1 means outside, although the bounds hold the point.
  const HitCase cases[] = {
      {"centre", centre, true},
      {"just inside the right end", {109.9f, 45}, true},
      {"on the right end", {110, 45}, true},
      {"just outside the right end", {110.1f, 45}, false},
      {"just inside the top", {60, 20.1f}, true},
      {"just outside the top", {60, 19.9f}, false},
      {"just inside at 45 degrees", {60 + 50 * 0.99f * 0.7071f, 45 + 25 * 0.99f * 0.7071f}, true},
      {"just outside at 45 degrees", {60 + 50 * 1.01f * 0.7071f, 45 + 25 * 1.01f * 0.7071f}, false},
      {"inside the bounds, outside the ellipse", {12, 22}, false},
  };
  for (const HitCase& c : cases) EXPECT_EQ(e->PointInObject(c.Point.X, c.Point.Y), c.Inside) << c.What;

  // Turned a quarter about its centre, the ellipse stands upright.
  e->SetRotateAngle(90);
  // The radii have changed places: the shape now reaches 50 down but only 25 sideways, so the same
  // distance of 49 hits one way and misses the other.
  EXPECT_TRUE(e->PointInObject(60, 45 + 49));
  EXPECT_FALSE(e->PointInObject(60 + 49, 45));

  // Turning keeps the centre where it is, so 10, 45 is the very centre of the rect without width,
  // and even that must not count as inside.
  e->SetWidth(0);
  EXPECT_FALSE(e->PointInObject(10, 45));
}

TEST(Ellipse, PiePointInObject_AsksTheCanvasForTheWedge_AndFallsBackToTheEllipse) {
  TStage stage(120, 120);
  auto* pie = stage.Add<TvxPie>(0, 0, 100, 100);
  pie->SetStartAngle(0);
  pie->SetEndAngle(90);  // the lower right quarter, clockwise on screen
  const TvxPoint centre{50, 50};
  const HitCase cases[] = {
      {"lower right", {75, 75}, true},
      {"upper left", {25, 25}, false},
      {"upper right", {75, 25}, false},
      {"lower left", {25, 75}, false},
      {"inside the arc at 45 degrees", OnRay(centre, 45, 45), true},
      {"beyond the arc at 45 degrees", OnRay(centre, 45, 52), false},
      {"just below the first edge", {80, 52}, true},
      {"just above the first edge", {80, 47}, false},
      {"just right of the second edge", {52, 80}, true},
      {"just left of the second edge", {47, 80}, false},
  };
  for (const HitCase& c : cases) EXPECT_EQ(pie->PointInObject(c.Point.X, c.Point.Y), c.Inside) << c.What;

  // Moved, the test follows in host coordinates.
  pie->Position().SetPoint({200, 0});
  EXPECT_TRUE(pie->PointInObject(275, 75));
  EXPECT_FALSE(pie->PointInObject(75, 75));

  // Host 225, 25 is local 25, 25, in the upper left quarter that the wedge left out above. Local
  // 2, 2 lies about 68 from the centre, beyond the radius of 50, so it stays outside even in the
  // fallback.
  stage.Scene->Canvas = nullptr;
  EXPECT_TRUE(pie->PointInObject(225, 25)) << "without a canvas the whole ellipse counts";
  EXPECT_FALSE(pie->PointInObject(202, 2));
}

TEST(Ellipse, ObjectAtPoint_PassesPointsOutsideARoundShapeToTheShapeBeneath) {
  TStage stage(120, 120);
  auto* card = stage.Add<TvxRectangle>(0, 0, 100, 100);
  auto* pie = new TvxPie(card);
  pie->SetBounds(0, 0, 100, 100);
  pie->SetStartAngle(0);
  pie->SetEndAngle(90);
  pie->SetParent(card);
  auto* ellipse = new TvxEllipse(card);
  ellipse->SetBounds(0, 0, 40, 40);
  ellipse->SetParent(card);
  // The small ellipse has its centre at 20, 20 and a radius of 20. The point 2, 2 is about 25.5
  // away from it and also in a quarter the pie leaves out, so both must decline before the card is
  // found.
  const struct {
    const char* What;
    TvxPoint Point;
    TvxVisualObject* Found;
  } cases[] = {
      {"on the wedge", {75, 75}, pie},
      {"beside the wedge", {75, 25}, card},
      {"in the small ellipse", {20, 20}, ellipse},
      {"in the ellipse's bounds, outside it", {2, 2}, card},
      {"outside everything", {110, 50}, nullptr},
  };
  for (const auto& c : cases) EXPECT_EQ(card->ObjectAtPoint(c.Point.X, c.Point.Y), c.Found) << c.What;
}

TEST(Ellipse, Circle_DrawsInTheLargestWholeSquareCentredInTheShapeRect) {
  TStage stage(100, 50);
  auto* c = stage.Add<TvxCircle>(0, 0, 100, 50);
  // The shape rect is 99 by 49 after an inset of 0.5 on each side. The square takes the smaller
  // side, 49, and is centred on x = 50: 50 - 24.5 = 25.5.
  EXPECT_EQ(RectToString(c->CircleRect()), RectToString(MakeRect(25.5f, 0.5f, 74.5f, 49.5f)));
  stage.Paint(c);
  // Starting values beyond both ends let the first drawn pixel replace them; an empty picture
  // would leave 100 and -1 and fail below.
  int32_t left = 100, right = -1;
  for (int32_t y = 0; y < 50; ++y)
    for (int32_t x = 0; x < 100; ++x)
      if (stage.Alpha(x, y) > 0) {
        left = std::min(left, x);
        right = std::max(right, x);
      }
  EXPECT_EQ(left, 25);
  EXPECT_EQ(right, 74);
  EXPECT_EQ(stage.At(50, 25), 0xFFE0E0E0u) << "the fill";
  EXPECT_GT(stage.At(50, 0) >> 24, 200u) << "the stroke at the top";
}

TEST(Ellipse, PieSweepsEndMinusStart_WhileTheArcSweepsEndItself) {
  TStage stage(100, 100);
  auto* pie = stage.Add<TvxPie>(0, 0, 100, 100);
  pie->SetStartAngle(30);
  pie->SetEndAngle(60);
  pie->Fill().SetColorValue(0xFFFF0000);
  pie->Stroke().SetStyle(vgBrushNone);
  stage.Paint(pie);
  const TvxPoint centre{50, 50};
  // Captures the stage by reference, so after the repaint below it reads the arc's pixels and not
  // the pie's.
  auto alphaOnRay = [&](float Degrees, float Radius) {
    const TvxPoint p = OnRay(centre, Degrees, Radius);
    return stage.Alpha(static_cast<int32_t>(p.X), static_cast<int32_t>(p.Y));
  };
  EXPECT_EQ(alphaOnRay(45, 30), 0xFFu);
  EXPECT_EQ(stage.At(static_cast<int32_t>(OnRay(centre, 45, 30).X), static_cast<int32_t>(OnRay(centre, 45, 30).Y)),
            0xFFFF0000u);
  // The pie covers 30 to 60 degrees, so both 75 and 15 are empty. With the same two angles the arc
  // below covers 30 to 90.
  EXPECT_EQ(alphaOnRay(75, 30), 0u);
  EXPECT_EQ(alphaOnRay(15, 30), 0u);
  pie->Free();

  // Without this the pie's red pixel at 45 degrees and radius 30 would still be there and spoil
  // the last check on the arc.
  stage.Clear();
  auto* arc = stage.Add<TvxArc>(0, 0, 100, 100);
  arc->SetStartAngle(30);
  arc->SetEndAngle(60);
  arc->SetStrokeThickness(4);
  stage.Paint(arc);
  // The middle of the stroke: a thickness of 4 on a width of 100 puts it at radius 48, with 2 to
  // either side.
  const float radius = (100 - 4) / 2.0f;
  EXPECT_GT(alphaOnRay(45, radius), 200u);
  EXPECT_GT(alphaOnRay(75, radius), 200u);
  EXPECT_GT(alphaOnRay(88, radius), 200u);
  EXPECT_EQ(alphaOnRay(100, radius), 0u);
  EXPECT_EQ(alphaOnRay(20, radius), 0u);
  EXPECT_EQ(alphaOnRay(45, 30), 0u) << "an arc is not filled by default";
}

TEST(Ellipse, AngleSetters_RepaintOnAChangeOnly) {
  TStage stage(10, 10);
  auto* pie = stage.Add<TvxPie>(0, 0, 20, 20);
  auto* arc = stage.Add<TvxArc>(30, 0, 20, 20);
  EXPECT_EQ(pie->StartAngle(), 0.0f);
  EXPECT_EQ(pie->EndAngle(), -90.0f);
  EXPECT_EQ(arc->EndAngle(), -90.0f);
  const std::pair<const char*, std::function<void(float)>> setters[] = {
      {"pie start", [pie](float v) { pie->SetStartAngle(v); }},
      {"pie end", [pie](float v) { pie->SetEndAngle(v); }},
      {"arc start", [arc](float v) { arc->SetStartAngle(v); }},
      {"arc end", [arc](float v) { arc->SetEndAngle(v); }},
  };
  for (const auto& [name, set] : setters) {
    set(45);
    // The first call may change the value and ask for a repaint, so the list is emptied before the
    // calls that must leave it empty.
    stage.Scene->UpdateRects.clear();
    set(45);
    set(std::nanf(""));
    // NaN differs from every number, itself included, so a plain "is it different" test would take
    // it for a change.
    EXPECT_TRUE(stage.Scene->UpdateRects.empty()) << name;
    set(50);
    EXPECT_EQ(stage.Scene->UpdateRects.size(), 1u) << name;
  }
  EXPECT_EQ(pie->StartAngle(), 50.0f);
  EXPECT_EQ(arc->EndAngle(), 50.0f);
}

}  // namespace
