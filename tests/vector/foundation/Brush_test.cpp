/*
 * Tests gradients and brushes: colour interpolation, change events, streaming, copying and the
 * lookup of shared resources by name, followed by checks that span all the value classes. Expected
 * streams are compared as literal text, so property order and omitted defaults are part of what is
 * pinned down. A recurring rule is that the brush's style decides which part is streamed and
 * copied. The resource tests depend on the order in which holders are created, named and freed,
 * since a brush finds its resource on first use and then holds on to it.
 */
#include "foundation/Brush.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "ValueFixtures.h"
#include "foundation/Font.h"
#include "support/TestFiler.h"
#include "support/TestFilter.h"

namespace {

using testsupport::LoadStreamProperties;
using testsupport::StreamProperties;
using testsupport::StreamText;

// Lets the tables below list stops in braces. The offsets need not be sorted, and one case relies
// on that.
struct Stop {
  float Offset;
  TvxColor Color;
};

// Clears first because a new gradient already has two points. The stops are added in the order
// given, without sorting, as the lookup depends on collection order.
void SetStops(TvxGradient& G, const std::vector<Stop>& Stops) {
  G.Points().Clear();
  for (const Stop& s : Stops) {
    auto* p = static_cast<TvxGradientPoint*>(G.Points().Add());
    p->SetOffset(s.Offset);
    p->SetColorValue(s.Color);
  }
}

TEST(Gradient, StartsOpaqueBlackToOpaqueWhiteTopToBottom) {
  TvxGradient g;
  // An ASSERT, since the lines below index into the points and would be meaningless with fewer
  // than two.
  ASSERT_EQ(g.Points().Count(), 2);
  EXPECT_EQ(g.Points().GetPoint(0)->ColorValue(), 0xFF000000u);
  EXPECT_EQ(g.Points().GetPoint(1)->Offset(), 1);
  EXPECT_EQ(g.StartPosition().GetPoint(), MakePoint(0, 0));
  EXPECT_EQ(g.StopPosition().GetPoint(), MakePoint(0, 1));
  EXPECT_EQ(g.Style(), vgLinearGradient);
}

TEST(Gradient, ColorAtAnOffsetFollowsTheStopsInCollectionOrder) {
  constexpr float NaN = std::numeric_limits<float>::quiet_NaN();
  struct Case {
    const char* Name;
    std::vector<Stop> Stops;
    float T;
    TvxColor Expected;
  };
  const std::vector<Stop> blackWhite{{0, 0xFF000000}, {1, 0xFFFFFFFF}};
  const std::vector<Stop> rgb{{0, 0xFFFF0000}, {0.5f, 0xFF00FF00}, {1, 0xFF0000FF}};
  const std::vector<Stop> blackRedWhite{{0, 0xFF000000}, {0.5f, 0xFFFF0000}, {1, 0xFFFFFFFF}};
  // Two stops at the same offset make a hard edge: colours run towards red below 0.5 and start
  // from green at 0.5 itself.
  const std::vector<Stop> pairAtHalf{{0, 0xFF000000}, {0.5f, 0xFFFF0000}, {0.5f, 0xFF00FF00}, {1, 0xFF0000FF}};
  // With only the pair present, the first colour holds up to and including 0.5, and the second
  // applies beyond it.
  const std::vector<Stop> bothAtHalf{{0.5f, 0xFFFF0000}, {0.5f, 0xFF0000FF}};
  // The step is truncated, not the result. For red to green at 0.25 the position within the
  // segment is 0.25 / 0.5 = 0.5 and the step is 127.5, cut to 127. Green rises to 0 + 127 = 0x7F
  // while red falls to 255 - 127 = 0x80. Alpha is blended in the same way, as the transparent case
  // shows.
  const Case cases[] = {
      {"two: middle truncates each byte", blackWhite, 0.5f, 0xFF7F7F7F},
      {"two: below 0 clamps", blackWhite, -1, 0xFF000000},
      {"two: above 1 clamps", blackWhite, 2, 0xFFFFFFFF},
      {"two: quarter", blackWhite, 0.25f, 0xFF3F3F3F},
      {"two: NaN reads as the start", blackWhite, NaN, 0xFF000000},
      {"two: transparent to opaque blue", {{0, 0x000000FF}, {1, 0xFF0000FF}}, 0.5f, 0x7F0000FF},
      {"three: exact middle stop", blackRedWhite, 0.5f, 0xFFFF0000},
      {"three: red to green", rgb, 0.25f, 0xFF807F00},
      {"three: green to blue", rgb, 0.75f, 0xFF00807F},
      {"three: pure green", rgb, 0.5f, 0xFF00FF00},
      {"three: pure blue", rgb, 1, 0xFF0000FF},
      {"four: the segment starting at a shared offset decides", pairAtHalf, 0.5f, 0xFF00FF00},
      {"four: before the pair", pairAtHalf, 0.25f, 0xFF7F0000},
      {"four: after the pair", pairAtHalf, 0.75f, 0xFF00807F},
      {"four: end", pairAtHalf, 1, 0xFF0000FF},
      {"pair at 0.5: at it the first", bothAtHalf, 0.5f, 0xFFFF0000},
      {"pair at 0.5: below it the first", bothAtHalf, 0.1f, 0xFFFF0000},
      {"pair at 0.5: above it the second", bothAtHalf, 0.6f, 0xFF0000FF},
      {"one stop gives 0", {{0.5f, 0xFFFF0000}}, 0.5f, 0},
      {"no stops give 0", {}, 0.5f, 0},
      {"unsorted: below the first stop's offset", {{1, 0xFFFFFFFF}, {0, 0xFF000000}}, 0.5f, 0xFFFFFFFF},
  };
  for (const Case& c : cases) {
    TvxGradient g;
    SetStops(g, c.Stops);
    EXPECT_EQ(g.GetColorAt(c.T), c.Expected) << c.Name << std::hex << " got " << g.GetColorAt(c.T);
  }
}

TEST(Gradient, AssignCopiesStopsStyleAndTheStyledPartOnceAndNotifies) {
  TvxGradient a, b;
  SetStops(a, {{0, 0xFFFF0000}, {0.3f, 0xFF00FF00}, {1, 0xFF0000FF}});
  a.StopPosition().SetPoint({1, 0});
  // Set although a linear gradient does not use it, so that the check below can tell a part that
  // was skipped from one that had nothing to copy.
  a.RadialTransform().Position().SetPoint({5, 5});
  TChangeCounter changes;
  changes.Watch(b.OnChanged);
  b.Assign(&a);
  // Stops, style and positions all arrive under a single event.
  EXPECT_EQ(changes.Count, 1);
  ASSERT_EQ(b.Points().Count(), 3);
  EXPECT_EQ(b.Points().GetPoint(1)->Offset(), 0.3f);
  EXPECT_EQ(b.GetColorAt(0.3f), 0xFF00FF00u);
  EXPECT_EQ(b.StopPosition().GetPoint(), MakePoint(1, 0));
  EXPECT_EQ(b.RadialTransform().Position().GetPoint(), MakePoint(0, 0));  // a linear gradient leaves it
  // Now the roles swap: the radial transform is copied, and the (1,0) stop position stays behind,
  // leaving the copy at its initial (0,1).
  a.SetStyle(vgRadialGradient);
  TvxGradient c;
  c.Assign(&a);
  EXPECT_EQ(c.RadialTransform().Position().GetPoint(), MakePoint(5, 5));
  EXPECT_EQ(c.StopPosition().GetPoint(), MakePoint(0, 1));
  TvxBounds other;
  EXPECT_THROW(c.Assign(&other), EConvertError);
}

TEST(Gradient, AStopKeepsItsOffsetWhenGivenNaN) {
  TvxGradient g;
  SetStops(g, {{0, 0xFF000000}, {0.5f, 0xFFFF0000}, {1, 0xFFFFFFFF}});
  TvxGradientPoint* middle = g.Points().GetPoint(1);
  // The stop must ignore this: a NaN offset fails every ordered comparison, so the lookup could no
  // longer place the stop between its neighbours.
  middle->SetOffset(std::numeric_limits<float>::quiet_NaN());
  EXPECT_EQ(middle->Offset(), 0.5f);
  EXPECT_EQ(g.GetColorAt(0.5f), 0xFFFF0000u);
  TvxGradient copy;
  copy.Assign(&g);
  EXPECT_EQ(copy.Points().GetPoint(1)->Offset(), 0.5f);
}

TEST(Gradient, PositionsStyleAndChangeNotifyButEditedStopsDoNot) {
  TvxGradient g;
  TChangeCounter changes;
  changes.Watch(g.OnChanged);
  // Three kinds of edit to the stops, none of which fires. Code that edits stops has to call
  // Change itself if listeners are to know.
  g.Points().GetPoint(0)->SetColor("#FFFF0000");
  g.Points().Add();
  g.SetFirstPointColor("Blue");
  EXPECT_EQ(changes.Count, 0);
  EXPECT_EQ(g.Points().GetPoint(0)->ColorValue(), 0xFF0000FFu);
  g.StartPosition().SetPoint({0, 0});  // a position reports even an unchanged point
  g.StopPosition().SetX(1);
  g.RadialTransform().Scale().SetPoint({2, 2});
  g.SetStyle(vgRadialGradient);
  g.SetStyle(vgRadialGradient);
  g.Change();
  // One each for the start position, the stop position, the radial scale, the first style change
  // and Change; the repeated SetStyle adds nothing.
  EXPECT_EQ(changes.Count, 5);
}

TEST(Brush, StoresOnlyWhatDiffersFromItsDefaultsAndThePartItsStyleUses) {
  struct Case {
    const char* Name;
    // A plain function pointer, so the lambdas in the table cannot capture anything and work only
    // on the brush they are given.
    void (*Setup)(TvxBrush&);
    const char* Text;
  };
  const Case cases[] = {
      {"unchanged", [](TvxBrush&) {}, ""},
      {"none", [](TvxBrush& b) { b.SetStyle(vgBrushNone); }, "Style = vgBrushNone\n"},
      {"solid red", [](TvxBrush& b) { b.SetColor("Red"); }, "Color = '#FFFF0000'\n"},
      {"colour kept while not solid",
       [](TvxBrush& b) {
         // The colour differs from the default, yet only Style is written, because the colour is
         // streamed for a solid brush alone.
         b.SetColorValue(0xFF00FF00);
         b.SetStyle(vgBrushNone);
       },
       "Style = vgBrushNone\n"},
      {"bitmap wrap mode",
       [](TvxBrush& b) {
         b.SetStyle(vgBrushBitmap);
         b.Bitmap().SetWrapMode(vgWrapTileStretch);
         b.Bitmap().Bitmap().SetResourceName("photo");
       },
       // The part's bitmap starts as one transparent pixel, so it travels as a PNG.
       "Bitmap.Bitmap.ResourceName = 'photo'\n"
       "Bitmap.Bitmap.PNG = {89504E470D0A1A0A010000000100000000000000}\n"
       "Bitmap.WrapMode = vgWrapTileStretch\n"
       "Style = vgBrushBitmap\n"},
      {"resource name",
       [](TvxBrush& b) {
         // Resource comes after Style in the stream while Bitmap comes before it, following the
         // order in which the brush publishes its properties.
         b.SetStyle(vgBrushResource);
         b.Resource().SetResourceName("accentbrush");
       },
       "Style = vgBrushResource\nResource.ResourceName = 'accentbrush'\n"},
  };
  // Has to outlive the loop, as the bitmap case streams image data.
  testsupport::TTestFilterScope codec;
  for (const Case& c : cases) {
    // The arguments are the default style and colour, so an untouched brush writes nothing and a
    // red one writes only Color.
    TvxBrush b(vgBrushSolid, 0xFFFFFFFF);
    c.Setup(b);
    EXPECT_EQ(StreamText(StreamProperties(b)), c.Text) << c.Name;
  }
}

TEST(Brush, StreamsAGradientWithItsPointsAndReadsItBack) {
  TvxBrush fill(vgBrushSolid, 0xFFFFFFFF);
  fill.SetStyle(vgBrushGradient);
  SetStops(fill.Gradient(), {{0, 0xFFFF0000}, {0.5f, 0x8000FF00}, {1, 0xFF0000FF}});
  fill.Gradient().StopPosition().SetPoint({1, 0.5f});
  const std::string text = StreamText(StreamProperties(fill));
  // Gradient.Style is written even though linear is the initial style. The first item has no
  // Offset line because 0 is the default, and the untouched StartPosition is left out too.
  EXPECT_EQ(text,
            "Style = vgBrushGradient\n"
            "Gradient.Style = vgLinearGradient\n"
            "Gradient.Points = <\n"
            "  item\n"
            "    Color = '#FFFF0000'\n"
            "  end\n"
            "  item\n"
            "    Color = '#8000FF00'\n"
            "    Offset = 0.5\n"
            "  end\n"
            "  item\n"
            "    Color = '#FF0000FF'\n"
            "    Offset = 1\n"
            "  end>\n"
            "Gradient.StopPosition.Point = '(1,0.500)'\n");

  TvxBrush back(vgBrushSolid, 0xFFFFFFFF);
  LoadStreamProperties(back, StreamProperties(fill));
  EXPECT_EQ(StreamText(StreamProperties(back)), text);
  // Samples the three stops and the middle of both segments; the half-transparent middle stop
  // makes the comparison cover alpha as well.
  for (float t : {0.0f, 0.25f, 0.5f, 0.75f, 1.0f})
    EXPECT_EQ(back.Gradient().GetColorAt(t), fill.Gradient().GetColorAt(t));

  // The stop position still differs from its default, but a radial gradient does not use it, so
  // its line disappears and the radial transform takes its place.
  fill.Gradient().SetStyle(vgRadialGradient);
  fill.Gradient().RadialTransform().Position().SetPoint({0.5f, 0.5f});
  EXPECT_EQ(StreamText(StreamProperties(fill)).find("StopPosition"), std::string::npos);
  EXPECT_NE(StreamText(StreamProperties(fill)).find("Gradient.RadialTransform.Position.Point = '(0.500,0.500)'\n"),
            std::string::npos);
}

TEST(Brush, ColorTextSetsTheFirstStopOnlyWhileTheStyleIsGradient) {
  TvxBrush b(vgBrushSolid, 0xFFFFFFFF);
  b.SetColor("#FF00FF00");
  EXPECT_EQ(b.ColorValue(), 0xFF00FF00u);
  // Under the solid style the gradient keeps its initial black first stop.
  EXPECT_EQ(b.Gradient().Points().GetPoint(0)->ColorValue(), 0xFF000000u);
  // The style must change before the colour: from here on the same call updates both the brush's
  // own colour and the first stop.
  b.SetStyle(vgBrushGradient);
  b.SetColor("#FF0000FF");
  EXPECT_EQ(b.ColorValue(), 0xFF0000FFu);
  EXPECT_EQ(b.Gradient().Points().GetPoint(0)->ColorValue(), 0xFF0000FFu);
  EXPECT_EQ(b.GetColor(), "#FF0000FF");
}

TEST(Brush, ChangesOfItsPartsAreItsOwn) {
  TvxBrush b(vgBrushSolid, 0xFFFFFFFF);
  TChangeCounter changes;
  changes.Watch(b.OnChanged);
  // Both calls repeat what the constructor set, so neither may fire.
  b.SetColorValue(0xFFFFFFFF);
  b.SetStyle(vgBrushSolid);
  EXPECT_EQ(changes.Count, 0);
  b.Gradient().SetStyle(vgRadialGradient);
  b.Bitmap().SetWrapMode(vgWrapTileOriginal);
  TFreeLater<TTestVisualObject> visual(new TTestVisualObject(nullptr));
  b.Visual().SetVisualObject(visual->GetVisual());
  // One event each from the gradient, the bitmap part and the visual part, passed on through the
  // brush's own OnChanged.
  EXPECT_EQ(changes.Count, 3);
  b.Bitmap().Bitmap().Clear(0xFFFF0000);
  b.Bitmap().Bitmap().FlipVertical();  // pixel changes stay with the bitmap
  EXPECT_EQ(changes.Count, 3);
}

TEST(Brush, AssignCopiesThePaintedColourAndOnlyTheStyledPartOnce) {
  // Its defaults differ from those of dst, so the checks below can show that Assign takes over the
  // defaults along with the current values.
  TvxBrush src(vgBrushNone, 0x00000000);
  src.SetColorValue(0xFF123456);
  src.SetStyle(vgBrushGradient);
  SetStops(src.Gradient(), {{0, 0xFFFF0000}, {1, 0xFF0000FF}});
  // Changed on purpose in a part that the gradient style does not use; dst must keep vgWrapTile.
  src.Bitmap().SetWrapMode(vgWrapTileStretch);

  TvxBrush dst(vgBrushSolid, 0xFFFFFFFF);
  TChangeCounter changes;
  changes.Watch(dst.OnChanged);
  dst.Assign(&src);
  EXPECT_EQ(changes.Count, 1);
  EXPECT_EQ(dst.DefStyle(), vgBrushNone);
  EXPECT_EQ(dst.DefColor(), 0x00000000u);
  EXPECT_EQ(dst.ColorValue(), 0xFF123456u);
  EXPECT_EQ(dst.Style(), vgBrushGradient);
  EXPECT_EQ(dst.Gradient().GetColorAt(0), 0xFFFF0000u);
  EXPECT_EQ(dst.Bitmap().WrapMode(), vgWrapTile);
  TvxPosition other;
  EXPECT_THROW(dst.Assign(&other), EConvertError);
}

TEST(Brush, FollowsANamedResourceAndLetsGoOfItWhenFreed) {
  auto* holder = new TTestBrushObject(nullptr);
  holder->SetResourceName("AccentBrush");
  holder->Brush.SetColorValue(0xFF0000FF);

  TvxBrush b(vgBrushSolid, 0xFFFFFFFF);
  b.SetStyle(vgBrushResource);
  // The case differs from the holder's name: the lookup ignores case, and once the holder is found
  // the brush takes over its spelling.
  b.Resource().SetResourceName("accentbrush");
  EXPECT_EQ(b.Resource().Resource(), nullptr);  // resolved on first use
  EXPECT_EQ(b.GetColorValue(), 0xFF0000FFu);
  EXPECT_EQ(b.Resource().Resource(), holder);
  EXPECT_EQ(b.Resource().ResourceName(), "AccentBrush");

  TvxBrush copy(vgBrushSolid, 0xFFFFFFFF);
  copy.Assign(&b);
  // The source's own colour is white; the copy receives the blue it paints with, found through the
  // resource.
  EXPECT_EQ(copy.ColorValue(), 0xFF0000FFu);
  EXPECT_EQ(copy.Style(), vgBrushResource);
  EXPECT_EQ(copy.Resource().Resource(), holder);
  EXPECT_EQ(copy.Resource().ResourceName(), "AccentBrush");

  // Both brushes hold this object, so freeing it has to clear both references.
  holder->Free();
  // Checked before GetColorValue is called again, as that call starts a new lookup.
  EXPECT_EQ(b.Resource().Resource(), nullptr);
  EXPECT_EQ(copy.Resource().Resource(), nullptr);
  EXPECT_EQ(b.GetColorValue(), 0xFFFFFFFFu);  // nothing by that name: the brush's own colour

  TFreeLater<TTestBrushObject> again(new TTestBrushObject(nullptr));
  again->SetResourceName("ACCENTBRUSH");
  again->Brush.SetColorValue(0xFF00FF00);
  EXPECT_EQ(b.GetColorValue(), 0xFF00FF00u);  // looked up again by name
}

TEST(Brush, ResourceLookupSkipsOtherClassesAndUnstoredObjects) {
  // Has the wanted name but the wrong class, so the lookup must go past it and not stop at the
  // first match by name.
  TFreeLater<TTestBitmapObject> wrongClass(new TTestBitmapObject(nullptr));
  wrongClass->SetResourceName("fill");
  TvxBrushResource r;
  r.SetResourceName("fill");
  // A failed lookup is not remembered: the calls below search again and find the brush once it
  // qualifies.
  EXPECT_EQ(r.GetBrush(), nullptr);
  TFreeLater<TTestBrushObject> unstored(new TTestBrushObject(nullptr));
  unstored->SetResourceName("fill");
  // An object that is not stored is invisible to the lookup, even with the right name and class.
  unstored->SetStored(false);
  EXPECT_EQ(r.GetBrush(), nullptr);
  unstored->SetStored(true);
  EXPECT_EQ(r.GetBrush(), &unstored->Brush);
  r.SetResourceName("other");  // a held resource stays in use
  EXPECT_EQ(r.GetBrush(), &unstored->Brush);
}

TEST(Brush, AChainOfResourcesIsFollowedAndACycleEnds) {
  TFreeLater<TTestBrushObject> first(new TTestBrushObject(nullptr));
  TFreeLater<TTestBrushObject> second(new TTestBrushObject(nullptr));
  first->SetResourceName("first");
  second->SetResourceName("second");
  first->Brush.SetStyle(vgBrushResource);
  first->Brush.Resource().SetResourceName("second");
  second->Brush.SetColorValue(0xFFFF0000);
  TvxBrush b(vgBrushResource, 0xFFFFFFFF);
  b.Resource().SetResourceName("first");
  // The request passes from b through first to second, which is solid and supplies the red.
  EXPECT_EQ(b.GetColorValue(), 0xFFFF0000u);
  // Closes the loop between first and second. The walk must end at second, whose own colour is
  // still red, instead of circling for ever.
  second->Brush.SetStyle(vgBrushResource);
  second->Brush.Resource().SetResourceName("first");
  EXPECT_EQ(b.GetColorValue(), 0xFFFF0000u);  // stops where the chain comes back
}

}  // namespace

namespace {

// Joins the names with commas in the order the class info yields them, so one string comparison
// covers both the set and the order.
std::string PublishedNames(const TClassInfo& Class) {
  std::string names;
  for (const TPropInfo* p : Class.Properties()) names += (names.empty() ? "" : ",") + p->Name;
  return names;
}

// Streams write published properties in this order, and property paths use these names.
TEST(ValueClasses, PublishTheirPropertiesInStreamOrder) {
  struct Case {
    const TClassInfo& Class;
    const char* Names;
  };
  // Rect and Point do not appear here: they are streamed without being published, whereas the
  // single sides and coordinates are published and can be reached by name.
  const Case cases[] = {
      {TvxBounds::StaticClassInfo(), "Left,Top,Right,Bottom"},
      {TvxPosition::StaticClassInfo(), "X,Y"},
      {TvxTransform::StaticClassInfo(), "Position,Scale,RotateAngle,RotateCenter"},
      {TvxVisual::StaticClassInfo(), "VisualObject"},
      {TvxGradientPoint::StaticClassInfo(), "Color,Offset"},
      {TvxGradient::StaticClassInfo(), "Style,Points,StartPosition,StopPosition,RadialTransform"},
      {TvxBrushBitmap::StaticClassInfo(), "Bitmap,WrapMode"},
      {TvxBrushResource::StaticClassInfo(), "Resource,ResourceName"},
      {TvxBrush::StaticClassInfo(), "Color,Bitmap,Style,Gradient,Resource,Visual"},
      {TvxFont::StaticClassInfo(), "Family,Size,Style"},
      {TvxBitmap::StaticClassInfo(), "Resource,ResourceName"},
  };
  for (const Case& c : cases) EXPECT_EQ(PublishedNames(c.Class), c.Names) << c.Class.Name();
}

TEST(ValueClasses, AHolderFreedBeforeItsResourceLeavesNoRegistrationBehind) {
  auto* brushObject = new TTestBrushObject(nullptr);
  auto* bitmapObject = new TTestBitmapObject(nullptr);
  auto* visualObject = new TTestVisualObject(nullptr);
  {
    // The three holders are destroyed at the end of this block while the objects they registered
    // with live on, so each destructor has to withdraw its registration.
    TvxBrushResource brush;
    brush.SetResource(brushObject);
    TvxBitmap bitmap;
    bitmap.SetResource(bitmapObject);
    TvxVisual visual;
    visual.SetVisualObject(visualObject->GetVisual());
  }
  // Told nothing: ASan would see a call into a freed holder.
  brushObject->Free();
  bitmapObject->Free();
  visualObject->Free();
}

TEST(ValueClasses, ReachNestedPropertiesByDottedPaths) {
  TvxBrush fill(vgBrushSolid, 0xFFFFFFFF);
  // The path steps through the nested parts whatever the style is: the brush is still solid when
  // its gradient is changed here.
  SetPropValue(fill, "Gradient.StopPosition.X", TVariant(0.25));
  // An enumeration is set by the name of its value, the same text that streams contain.
  SetPropValue(fill, "Style", TVariant("vgBrushGradient"));
  SetPropValue(fill, "Gradient.RadialTransform.RotateAngle", TVariant(30.0));
  EXPECT_EQ(fill.Gradient().StopPosition().X(), 0.25f);
  EXPECT_EQ(fill.Style(), vgBrushGradient);
  EXPECT_EQ(fill.Gradient().RadialTransform().RotateAngle(), 30);
  // Colours read back as #AARRGGBB text. The value is still the default white, as neither the
  // style nor the gradient edits touched it.
  EXPECT_EQ(GetPropValue(fill, "Color").AsString(), "#FFFFFFFF");
}

}  // namespace
