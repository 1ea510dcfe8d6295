#include "visual/Layout.h"

#include <gtest/gtest.h>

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

}  // namespace
