/*
 * Exercises the value classes for sides, points, transforms and visual references: when they
 * report a change, what text they stream, and which input they refuse. Many tests attach a
 * TChangeCounter and compare its running total after each call, so the order of calls inside a
 * test matters. Table-driven tests push one named property through TRecordingFiler and compare
 * text or value. The visual tests free objects before, during and after the life of the reference,
 * because either side may go first.
 */
#include "foundation/Bounds.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <ostream>

#include "ValueFixtures.h"
#include "support/TestFiler.h"

// Declared outside the unnamed namespace so that gtest finds it by argument-dependent lookup and
// prints the sides when a comparison fails.
std::ostream& operator<<(std::ostream& Out, const TvxRect& R) { return Out << RectToString(R); }
std::ostream& operator<<(std::ostream& Out, const TvxPoint& P) { return Out << PointToString(P); }

namespace {

using testsupport::StreamProperties;
using testsupport::StreamText;
using testsupport::TRecordingFiler;

// NaN is unequal even to itself, so a setter that only asked "is it different?" would take it for
// a change on each call.
constexpr float NaN = std::numeric_limits<float>::quiet_NaN();

TEST(Bounds, SideSettersAndSetRectFireOnlyOnAChange) {
  TvxBounds b;
  TChangeCounter changes;
  changes.Watch(b.OnChange);
  // The sides start at 0, so these calls repeat stored values, and the NaN for Top is ignored; the
  // count therefore stays at 0.
  b.SetLeft(0);
  b.SetRect({0, 0, 0, 0});
  b.SetTop(NaN);
  EXPECT_EQ(changes.Count, 0);
  b.SetLeft(2);
  EXPECT_EQ(changes.Count, 1);
  b.SetRect({2, 3, 4, 5});
  EXPECT_EQ(changes.Count, 2);
  b.SetRect({2, 3, 4, 5});
  EXPECT_EQ(changes.Count, 2);
  // Left is the one side that differs, and as NaN it is dropped, so nothing changes and no event
  // fires.
  b.SetRect({NaN, 3, 4, 5});
  EXPECT_EQ(changes.Count, 2);
  b.SetRect({NaN, NaN, 6, 5});  // a NaN is never stored; the other sides are
  EXPECT_EQ(changes.Count, 3);
  // Left and Top keep the 2 and 3 stored earlier; Right alone moved, from 4 to 6.
  EXPECT_EQ(b.GetRect(), MakeRect(2, 3, 6, 5));
}

TEST(Bounds, MarginRectShrinksByTheSides) {
  TvxBounds b;
  b.SetRect({2, 3, 4, 5});
  // Left and Top are added while Right and Bottom are subtracted: 0+2, 0+3, 100-4, 50-5.
  EXPECT_EQ(b.MarginRect({0, 0, 100, 50}), MakeRect(2, 3, 96, 45));
  EXPECT_FALSE(b.IsEmpty());
  EXPECT_FALSE(b.IsRectEmpty());
  // Left equals Right, so the sides read as a rectangle have no width, and a height of 10 does not
  // make up for it.
  b.SetRect({5, 0, 5, 10});
  EXPECT_TRUE(b.IsRectEmpty());
  b.SetRect({0, 0, 0, 0});
  EXPECT_TRUE(b.IsEmpty());
}

TEST(Bounds, WritesRectOnlyWhenItDiffersFromItsDefault) {
  struct Case {
    TvxRect Default;
    TvxRect Value;
    const char* Written;  // nullptr: not written
  };
  // Whole numbers are written without decimals and fractions with three, so -1.5 gives -1.500
  // while 3 stays 3.
  const Case cases[] = {
      {{0, 0, 0, 0}, {0, 0, 0, 0}, nullptr},     {{0, 0, 0, 0}, {1, 0, 0, 0}, "(1,0,0,0)"},
      {{2, 2, 2, 2}, {2, 2, 2, 2}, nullptr},     {{2, 2, 2, 2}, {0, 0, 0, 0}, "(0,0,0,0)"},
      {{0, 0, 0, 0}, {2, 2, 2, 2}, "(2,2,2,2)"}, {{0, 0, 0, 0}, {-1.5f, 0.25f, 3, 1000}, "(-1.500,0.250,3,1000)"},
  };
  for (const Case& c : cases) {
    // The constructor argument is the default that the value is compared with, which is why an
    // all-zero rect is written when the default is all twos.
    TvxBounds b(c.Default);
    b.SetRect(c.Value);
    auto written = TRecordingFiler(b).WrittenText("Rect");
    if (c.Written)
      EXPECT_EQ(written, std::optional<std::string>(c.Written)) << RectToString(c.Value);
    else
      EXPECT_FALSE(written) << RectToString(c.Value);
  }
}

TEST(Bounds, StreamsOnlyRectAndNeverTheSidesOneByOne) {
  TvxBounds b;
  b.SetRect({1, 0, 0, 0});
  // A non-zero Left does not get a line of its own; the single Rect line carries all four sides.
  EXPECT_EQ(StreamText(StreamProperties(b)), "Rect = '(1,0,0,0)'\n");
  // The sides stay reachable by name, as animations and bindings address them.
  SetPropValue(b, "Top", TVariant(7.0));
  EXPECT_EQ(b.Top(), 7);
}

TEST(Bounds, ReadsRectAndTurnsMalformedTextIntoZeros) {
  struct Case {
    const char* Text;
    TvxRect Expected;
  };
  // Malformed text is rejected as a whole: "(1,2,3)" holds three good numbers, yet none of them is
  // kept.
  const Case cases[] = {
      {"(2,2,2,2)", {2, 2, 2, 2}}, {"(1,0.500,-3,4)", {1, 0.5f, -3, 4}}, {"", {0, 0, 0, 0}},
      {"(1,2,3)", {0, 0, 0, 0}},   {"(a,b,c,d)", {0, 0, 0, 0}},          {"1,2,3,4", {0, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    TvxBounds b;
    // Starts from nines so that a zero result proves the text was applied, not that the old value
    // was left alone.
    b.SetRect({9, 9, 9, 9});
    EXPECT_NO_THROW(TRecordingFiler(b).ReadText("Rect", c.Text)) << c.Text;
    EXPECT_EQ(b.GetRect(), c.Expected) << c.Text;
  }
}

TEST(Bounds, AssignsFromBoundsOnceAndRefusesOtherClasses) {
  TvxBounds a, b;
  a.SetRect({1, 2, 3, 4});
  TChangeCounter changes;
  changes.Watch(b.OnChange);
  b.Assign(&a);
  // The sides are equal by now, so the second copy fires nothing.
  b.Assign(&a);
  EXPECT_EQ(changes.Count, 1);
  EXPECT_EQ(b.GetRect(), a.GetRect());
  TvxPosition p;
  EXPECT_THROW(b.Assign(&p), EConvertError);
  // A null source is refused with the same exception as an object of a foreign class.
  EXPECT_THROW(b.Assign(nullptr), EConvertError);
}

TEST(Position, SetPointAlwaysFiresButTheSettersOnlyOnAChange) {
  TvxPosition p({1, 1});
  TChangeCounter changes;
  changes.Watch(p.OnChange);
  p.SetX(1);
  p.SetY(1);
  EXPECT_EQ(changes.Count, 0);
  // The same point again still counts, unlike the two side setters above, which compare first.
  p.SetPoint({1, 1});
  EXPECT_EQ(changes.Count, 1);
  p.SetY(4);
  EXPECT_EQ(changes.Count, 2);
  TvxPosition q;
  q.SetPoint({1, 4});
  // Both positions are at (1,4) here, so the third event shows that Assign also reports an
  // unchanged point.
  p.Assign(&q);
  EXPECT_EQ(changes.Count, 3);
}

TEST(Position, WritesPointOnlyWhenItDiffersFromItsDefault) {
  struct Case {
    TvxPoint Default;
    TvxPoint Value;
    const char* Written;
  };
  // As with bounds, the constructor's point is the yardstick: (0,0) is written when the default is
  // (1,1), and (0,1) is not when it is itself the default.
  const Case cases[] = {
      {{1, 1}, {1, 1}, nullptr}, {{0, 0}, {4, 4}, "(4,4)"}, {{0, 0}, {1, 0.5f}, "(1,0.500)"},
      {{0, 1}, {0, 1}, nullptr}, {{1, 1}, {0, 0}, "(0,0)"},
  };
  for (const Case& c : cases) {
    TvxPosition p(c.Default);
    p.SetPoint(c.Value);
    auto written = TRecordingFiler(p).WrittenText("Point");
    if (c.Written)
      EXPECT_EQ(written, std::optional<std::string>(c.Written));
    else
      EXPECT_FALSE(written);
  }
  TvxPosition p;
  p.SetPoint({1, 0.5f});
  EXPECT_EQ(StreamText(StreamProperties(p)), "Point = '(1,0.500)'\n");
}

TEST(Position, ReadsPointAndTurnsMalformedTextIntoZeros) {
  struct Case {
    const char* Text;
    TvxPoint Expected;
  };
  const Case cases[] = {
      {"(4,4)", {4, 4}}, {"(1,0.500)", {1, 0.5f}}, {"", {0, 0}}, {"(1)", {0, 0}}, {"(x,2)", {0, 0}},
  };
  for (const Case& c : cases) {
    // Begins away from zero so that a malformed text, which must give (0,0), still shows as a real
    // change. Each read fires exactly one event, well formed or not.
    TvxPosition p({7, 7});
    TChangeCounter changes;
    changes.Watch(p.OnChange);
    EXPECT_NO_THROW(TRecordingFiler(p).ReadText("Point", c.Text)) << c.Text;
    EXPECT_EQ(p.GetPoint(), c.Expected) << c.Text;
    EXPECT_EQ(changes.Count, 1) << c.Text;
  }
}

// Compares entry by entry with a tolerance, because the cosine of 90 degrees does not come out as
// exactly 0 in floating point. Entries count row by row from 0, so "entry 6" is m31.
void ExpectRows(const TvxMatrix& M, const TvxMatrix& Expected) {
  const float got[] = {M.m11, M.m12, M.m13, M.m21, M.m22, M.m23, M.m31, M.m32, M.m33};
  const float want[] = {Expected.m11, Expected.m12, Expected.m13, Expected.m21, Expected.m22,
                        Expected.m23, Expected.m31, Expected.m32, Expected.m33};
  for (int i = 0; i < 9; ++i) EXPECT_NEAR(got[i], want[i], 1e-5f) << "entry " << i;
}

TEST(Transform, MatrixRowsComeFromScalePositionAndAngle) {
  struct Case {
    TvxPoint Scale, Position;
    float Angle;
    TvxMatrix Rows;
  };
  // Points are row vectors, so the offset sits in the third row. In the last case (0, 1) turns to
  // (-1, 0) and is scaled to (-2, 0), which gives the second row.
  const Case cases[] = {
      {{2, 3}, {10, 20}, 0, {2, 0, 0, 0, 3, 0, 10, 20, 1}},
      {{1, 1}, {0, 0}, 0, {1, 0, 0, 0, 1, 0, 0, 0, 1}},
      // Rotated first, then scaled and moved: (1, 0) turns to (0, 1), then becomes (0, 3) + (10, 20).
      {{2, 3}, {10, 20}, 90, {0, 3, 0, -2, 0, 0, 10, 20, 1}},
  };
  for (const Case& c : cases) {
    TvxTransform t;
    // The angle goes first because setting it does not rebuild the matrix; the SetPoint calls
    // after it do, even when they repeat the stored point.
    t.SetRotateAngle(c.Angle);
    t.Scale().SetPoint(c.Scale);
    t.Position().SetPoint(c.Position);
    ExpectRows(t.Matrix(), c.Rows);
  }
}

TEST(Transform, AngleTakesEffectOnlyAtTheNextPositionChange) {
  TvxTransform t;
  TChangeCounter changes;
  changes.Watch(t.OnChanged);
  t.Position().SetPoint({5, 6});
  EXPECT_EQ(changes.Count, 1);
  const TvxMatrix before = t.Matrix();
  // Only stores the angle: no event fires and the matrix stays as it was until one of the
  // positions reports a change.
  t.SetRotateAngle(90);
  EXPECT_EQ(t.Matrix(), before);
  EXPECT_EQ(changes.Count, 1);
  t.RotateCenter().SetPoint({0, 0});  // reported, and rebuilds with the new angle, but never enters the matrix
  EXPECT_EQ(changes.Count, 2);
  ExpectRows(t.Matrix(), {0, 1, 0, -1, 0, 0, 5, 6, 1});
}

TEST(Transform, AssignCopiesThePositionsButNotTheAngle) {
  TvxTransform a, b;
  a.SetRotateAngle(90);
  a.Position().SetPoint({1, 2});
  a.Scale().SetPoint({3, 4});
  a.RotateCenter().SetPoint({0, 1});
  TChangeCounter changes;
  changes.Watch(b.OnChanged);
  b.Assign(&a);
  // Three positions are copied, but the listener hears of it once.
  EXPECT_EQ(changes.Count, 1);
  EXPECT_EQ(b.RotateAngle(), 0);
  EXPECT_EQ(b.Position().GetPoint(), MakePoint(1, 2));
  EXPECT_EQ(b.Scale().GetPoint(), MakePoint(3, 4));
  EXPECT_EQ(b.RotateCenter().GetPoint(), MakePoint(0, 1));
  // With the angle still 0 the scale stays on the diagonal; a copied 90 degrees would have moved
  // it to m12 and m21.
  ExpectRows(b.Matrix(), {3, 0, 0, 0, 4, 0, 1, 2, 1});
}

TEST(Transform, StreamsChangedPartsUnderDottedNames) {
  TvxTransform t;
  EXPECT_EQ(StreamText(StreamProperties(t)), "");
  t.Position().SetPoint({4, 4});
  t.Scale().SetPoint({2, 0.5f});
  t.SetRotateAngle(45);
  EXPECT_EQ(StreamText(StreamProperties(t)),
            "Position.Point = '(4,4)'\n"
            "Scale.Point = '(2,0.500)'\n"
            "RotateAngle = 45\n");
  TvxTransform back;
  testsupport::LoadStreamProperties(back, StreamProperties(t));
  EXPECT_EQ(back.Position().GetPoint(), MakePoint(4, 4));
  EXPECT_EQ(back.Scale().GetPoint(), MakePoint(2, 0.5f));
  EXPECT_EQ(back.RotateAngle(), 45);
}

TEST(Visual, FreeingTheNamedObjectLeavesItNil) {
  TvxVisual v;
  TChangeCounter changes;
  changes.Watch(v.OnChanged);
  auto* obj = new TTestVisualObject(nullptr);
  v.SetVisualObject(obj->GetVisual());
  // Naming the same object again is no change, so the count below is 1.
  v.SetVisualObject(obj->GetVisual());
  EXPECT_EQ(changes.Count, 1);
  EXPECT_EQ(v.VisualObject(), obj->GetVisual());
  obj->Free();
  EXPECT_EQ(v.VisualObject(), nullptr);
  EXPECT_EQ(changes.Count, 1);  // cleared without an event
}

TEST(Visual, DyingFirstOrSwitchingObjectsUnregisters) {
  auto* a = new TTestVisualObject(nullptr);
  auto* b = new TTestVisualObject(nullptr);
  {
    TvxVisual v;
    v.SetVisualObject(a->GetVisual());
    v.SetVisualObject(b->GetVisual());
    a->Free();  // no longer named: must not reach v
    EXPECT_EQ(v.VisualObject(), b->GetVisual());
    TvxVisual w;
    // Copying makes w a second holder of the same object, so the end of the block has two
    // registrations to undo.
    w.Assign(&v);
    EXPECT_EQ(w.VisualObject(), b->GetVisual());
  }
  b->Free();  // both references are gone: nothing may be told
}

TEST(Visual, AnythingButALiveVisualObjectNamesNothing) {
  auto* gone = new TTestVisualObject(nullptr);
  TvxVisualObject* stale = gone->GetVisual();
  gone->Free();
  // One handle points to freed memory and the other to an int, so the setter must recognise a live
  // object without reading through the pointer.
  int notAnObject = 0;
  TvxVisual v;
  for (TvxVisualObject* handle : {stale, reinterpret_cast<TvxVisualObject*>(&notAnObject)}) {
    v.SetVisualObject(handle);  // never registered with, so nothing is reached through it
    EXPECT_EQ(v.VisualObject(), nullptr);
  }
}

TEST(Visual, AChangeHandlerThatFreesTheNewObjectLeavesTheReferenceNil) {
  TTestVisualObject* obj = new TTestVisualObject(nullptr);
  TvxVisual v;
  // Runs while SetVisualObject is still at work. For the reference to end as nil, the free must
  // already reach v, and the setter must not put the pointer back afterwards.
  v.OnChanged = [&](TPersistent*) { FreeAndNil(obj); };
  v.SetVisualObject(obj->GetVisual());
  EXPECT_EQ(v.VisualObject(), nullptr);
}

TEST(Visual, PublishesTheObjectAsAReferenceToAVisualObjectOnly) {
  TFreeLater<TTestVisualObject> visual(new TTestVisualObject(nullptr));
  TFreeLater<TvxObject> plain(new TvxObject(nullptr));
  TvxVisual v;
  SetPropValue(v, "VisualObject", TVariant(static_cast<TPersistent*>(visual.Obj)));
  EXPECT_EQ(v.VisualObject(), visual->GetVisual());
  // A TvxObject that is not a visual object is refused, and the reference set before survives the
  // exception.
  EXPECT_THROW(SetPropValue(v, "VisualObject", TVariant(static_cast<TPersistent*>(plain.Obj))), EPropertyError);
  EXPECT_EQ(v.VisualObject(), visual->GetVisual());
  SetPropValue(v, "VisualObject", TVariant(static_cast<TPersistent*>(nullptr)));
  EXPECT_EQ(v.VisualObject(), nullptr);
}

}  // namespace
