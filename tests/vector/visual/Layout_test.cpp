/*
 * Checks the plain, the scaled and the grid layout by giving them real children on an off-screen
 * stage and reading back rectangles, hit results and pixels. Every test builds its own stage, lets
 * it create the container, adds children and then asks where they ended up. Block makes the
 * coloured rectangles that the scaled and grid tests place. Painting takes two steps, the
 * container first and then its children.
 */
#include "visual/Layout.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "ShapeTestUtil.h"
#include "foundation/Canvas.h"
#include "model/Registry.h"
#include "visual/Rectangle.h"

namespace {

using shapetest::TStage;

TEST(Layout, IsNeverHitItself_ButItsChildrenAre_AndPaintsNothing) {
  TStage stage(100, 100);
  auto* layout = stage.Add<TvxLayout>(0, 0, 100, 100);
  EXPECT_FALSE(layout->HitTest());
  // The inner layout covers 10 to 60 of the outer one and the rectangle 10 to 30, so (15, 15)
  // finds the rectangle, (50, 50) only the two layouts and (90, 90) only the outer one.
  auto* inner = new TvxLayout(layout);
  inner->SetBounds(10, 10, 50, 50);
  inner->SetParent(layout);
  auto* r = new TvxRectangle(inner);
  r->SetBounds(0, 0, 20, 20);
  r->SetParent(inner);
  EXPECT_EQ(layout->ObjectAtPoint(15, 15), r);
  EXPECT_EQ(layout->ObjectAtPoint(50, 50), nullptr) << "inside both layouts, on no child";
  EXPECT_EQ(layout->ObjectAtPoint(90, 90), nullptr);

  r->SetVisible(false);
  stage.Scene->UpdateRects = {MakeRect(0, 0, 100, 100)};
  stage.Canvas().SetMatrix(layout->GetAbsoluteMatrix());
  stage.Paint(layout);
  layout->PaintChildren();
  for (int32_t y = 0; y < 100; ++y)
    for (int32_t x = 0; x < 100; ++x) ASSERT_EQ(stage.At(x, y), 0u) << x << "," << y;
}

TEST(Layout, HitTestDefaultIsFalse_InStreams) {
  RegisterClass(TvxLayout::StaticClassInfo());
  TStage stage(10, 10);
  auto* layout = stage.Add<TvxLayout>(0, 0, 10, 10);
  TMemoryStream out;
  layout->SaveToStream(out);
  std::string text(out.Bytes().begin(), out.Bytes().end());
  EXPECT_EQ(text.find("HitTest"), std::string::npos) << text;
  layout->SetHitTest(true);
  TMemoryStream out2;
  layout->SaveToStream(out2);
  text.assign(out2.Bytes().begin(), out2.Bytes().end());
  EXPECT_NE(text.find("HitTest = True"), std::string::npos) << text;
  TMemoryStream in(std::vector<uint8_t>(text.begin(), text.end()));
  TvxObject* read = CreateObjectFromTextStream(nullptr, in);
  ASSERT_NE(read, nullptr);
  EXPECT_TRUE(read->GetVisual()->HitTest());
  read->Free();
}

// Makes a filled rectangle without a stroke, so that its colour reaches the edges and pixels near
// a seam can be compared exactly. The size is only a start: an alignment or a grid replaces it.
TvxRectangle* Block(TvxVisualObject* AParent, TvxColor AColor, float W = 50, float H = 50) {
  auto* r = new TvxRectangle(AParent);
  r->SetBounds(0, 0, W, H);
  r->Fill().SetColorValue(AColor);
  r->Stroke().SetStyle(vgBrushNone);
  r->SetParent(AParent);
  return r;
}

TEST(ScaledLayout, AlignsItsChildrenInTheOriginalSize_AndShowsThemScaledToItsOwn) {
  TStage stage(200, 120);
  auto* layout = stage.Add<TvxScaledLayout>(0, 0, 100, 60);
  layout->SetOriginalWidth(200);
  layout->SetOriginalHeight(120);
  TvxRectangle* left = Block(layout, 0xFFFF0000);
  left->SetAlign(vaLeft);
  left->SetWidth(80);
  TvxRectangle* rest = Block(layout, 0xFF0000FF);
  rest->SetAlign(vaClient);
  // Placed in 200 x 120, whatever the layout's size.
  EXPECT_EQ(left->GetParentedRect(), MakeRect(0, 0, 80, 120));
  EXPECT_EQ(rest->GetParentedRect(), MakeRect(80, 0, 200, 120));
  struct Case {
    float Width, Height;
  };
  // Half size, original size, and a quarter across with full height, which shows that the axes
  // scale apart. For 50 x 120 the left block's 80 becomes 80 * 0.25 = 20, while its height stays
  // 120.
  for (const Case c : {Case{100, 60}, Case{200, 120}, Case{50, 120}}) {
    SCOPED_TRACE(c.Width);
    layout->SetWidth(c.Width);
    layout->SetHeight(c.Height);
    EXPECT_EQ(left->GetParentedRect(), MakeRect(0, 0, 80, 120)) << "the children keep their original places";
    const float sx = c.Width / 200, sy = c.Height / 120;
    EXPECT_EQ(left->GetAbsoluteRect(), MakeRect(0, 0, 80 * sx, 120 * sy));
    EXPECT_EQ(rest->GetAbsoluteRect(), MakeRect(80 * sx, 0, c.Width, c.Height));
    // What is drawn and hit follows the scale.
    stage.Clear();
    stage.Scene->UpdateRects = {MakeRect(0, 0, 200, 120)};
    stage.Paint(layout);
    layout->PaintChildren();
    // Probes lie two pixels off the seam and the bottom edge, clear of rounding and blending
    // there. At width 100 the seam is at 40, so they read columns 38 and 42.
    const int32_t inLeft = int32_t(80 * sx) - 2, inRest = int32_t(80 * sx) + 2, y = int32_t(c.Height) - 2;
    EXPECT_EQ(stage.At(inLeft, y), 0xFFFF0000u);
    EXPECT_EQ(stage.At(inRest, y), 0xFF0000FFu);
    EXPECT_EQ(layout->ObjectAtPoint(float(inLeft), float(y)), left);
    EXPECT_EQ(layout->ObjectAtPoint(float(inRest), float(y)), rest);
  }
}

TEST(ScaledLayout, RefusesOriginalSizesThatAreNoFiniteNumberAboveZero_AndStreamsThem) {
  RegisterClasses({&TvxScaledLayout::StaticClassInfo(), &TvxRectangle::StaticClassInfo()});
  TStage stage(10, 10);
  auto* layout = stage.Add<TvxScaledLayout>(0, 0, 40, 40);
  // NaN compares false with everything, so a plain test for zero or less would let it through; it
  // needs its own case. The 50 expected below is the value from before these calls, not the
  // layout's own size of 40.
  for (float bad : {0.0f, -5.0f, std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity()}) {
    layout->SetOriginalWidth(bad);
    layout->SetOriginalHeight(bad);
  }
  EXPECT_EQ(layout->OriginalWidth(), 50);
  EXPECT_EQ(layout->OriginalHeight(), 50);
  layout->SetOriginalWidth(320);
  layout->SetOriginalHeight(240);
  Block(layout, 0xFF00FF00)->SetAlign(vaClient);
  TMemoryStream out;
  layout->SaveToStream(out);
  TMemoryStream in(out.Bytes());
  TvxObject* read = CreateObjectFromTextStream(nullptr, in);
  auto* again = dynamic_cast<TvxScaledLayout*>(read);
  ASSERT_NE(again, nullptr);
  EXPECT_EQ(again->OriginalWidth(), 320);
  EXPECT_EQ(again->OriginalHeight(), 240);
  ASSERT_EQ(again->GetChildrenCount(), 1);
  // The child fills its parent, so its rectangle after loading shows the original size at work,
  // not just stored: 320 x 240, although the layout itself is 40 x 40.
  EXPECT_EQ(again->GetChild(0)->GetVisual()->GetParentedRect(), MakeRect(0, 0, 320, 240));
  read->Free();
}

// Cells of 30 x 20 in a 100 x 50 grid whose margins keep 5 free on every side: three cells a row, two a column.
TEST(GridLayout, PlacesItsVisibleChildrenInCells_RowAfterRowOrColumnAfterColumn) {
  struct Case {
    TvxOrientation Orientation;
    std::vector<TvxPoint> Places;
  };
  const Case cases[] = {
      {vgHorizontal, {{5, 5}, {35, 5}, {65, 5}, {5, 25}, {35, 25}}},
      {vgVertical, {{5, 5}, {5, 25}, {35, 5}, {35, 25}, {65, 5}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Orientation);
    TStage stage(10, 10);
    auto* grid = stage.Add<TvxGridLayout>(0, 0, 100, 50);
    grid->Margins().SetRect({5, 5, 5, 5});
    grid->SetItemWidth(30);
    grid->SetItemHeight(20);
    grid->SetOrientation(c.Orientation);
    std::vector<TvxRectangle*> blocks;
    for (size_t i = 0; i < c.Places.size(); ++i) blocks.push_back(Block(grid, 0xFF808080));
    // A hidden child takes no cell: the next one takes its place.
    TvxRectangle* hidden = Block(grid, 0xFF808080);
    hidden->SetVisible(false);
    grid->AddObject(hidden);
    // First in the child order, the hidden block would push every other one a cell further if it
    // were counted.
    hidden->SendToBack();
    grid->Realign();
    for (size_t i = 0; i < blocks.size(); ++i) {
      SCOPED_TRACE(i);
      EXPECT_EQ(blocks[i]->GetParentedRect(),
                MakeRect(c.Places[i].X, c.Places[i].Y, c.Places[i].X + 30, c.Places[i].Y + 20));
    }
    // A child's outer spacing stays free in its cell.
    blocks[1]->Padding().SetRect({2, 3, 4, 5});
    // From a 30 x 20 cell, 4 come off the right and 5 off the bottom, leaving 26 and 15. No
    // Realign call is made: changing the padding has to lay out the grid by itself.
    EXPECT_EQ(blocks[1]->GetParentedRect(),
              MakeRect(c.Places[1].X + 2, c.Places[1].Y + 3, c.Places[1].X + 26, c.Places[1].Y + 15));
  }
}

TEST(GridLayout, ACellWiderThanTheRoomStaysOnItsOwnLine_AndSizesThatAreNoNumberAreRefused) {
  TStage stage(10, 10);
  auto* grid = stage.Add<TvxGridLayout>(0, 0, 50, 50);
  grid->SetItemWidth(80);
  grid->SetItemHeight(10);
  for (float bad : {0.0f, -1.0f, std::numeric_limits<float>::quiet_NaN()}) {
    grid->SetItemWidth(bad);
    grid->SetItemHeight(bad);
  }
  EXPECT_EQ(grid->ItemWidth(), 80);
  EXPECT_EQ(grid->ItemHeight(), 10);
  TvxRectangle* a = Block(grid, 0xFF808080);
  TvxRectangle* b = Block(grid, 0xFF808080);
  // A width of 80 fits no whole cell into 50, yet each row must still take one, so the second
  // block goes to the next row at 10.
  EXPECT_EQ(a->GetParentedRect(), MakeRect(0, 0, 80, 10));
  EXPECT_EQ(b->GetParentedRect(), MakeRect(0, 10, 80, 20));
  // One that leaves gives its cell to the next.
  a->Free();
  EXPECT_EQ(b->GetParentedRect(), MakeRect(0, 0, 80, 10));
}

}  // namespace
