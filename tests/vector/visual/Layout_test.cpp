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

namespace {

// A frame in stage A showing the root of host B: a red rectangle with a child.
struct TFrameScenes {
  TFrameScenes() : Stage(100, 100) {
    Frame = Stage.Add<TvxFrame>(10, 10, 50, 40);
    B = new testsupport::TTestScene(nullptr);
    Root = new TvxRectangle(nullptr);
    Root->SetBounds(0, 0, 200, 200);
    Root->Fill().SetColorValue(0xFFFF0000);
    Root->Stroke().SetStyle(vgBrushNone);
    B->AddObject(Root);
    Child = new TvxRectangle(Root);
    Child->SetBounds(5, 5, 10, 10);
    Child->SetParent(Root);
  }
  ~TFrameScenes() {
    if (B) B->Free();
  }
  TStage Stage;
  TvxFrame* Frame;
  testsupport::TTestScene* B;
  TvxRectangle* Root;
  TvxRectangle* Child;
};

TEST(Frame, ShowsAnotherHostsRootFillingItself_AndGivesItBack) {
  TFrameScenes s;
  s.Frame->SetSceneObject(s.B);
  ASSERT_EQ(s.Frame->GetChild(0), s.Root);
  EXPECT_EQ(s.B->GetRoot(), nullptr);
  EXPECT_EQ(s.Root->Align(), vaClient);
  EXPECT_EQ(s.Root->Width(), 50);
  EXPECT_EQ(s.Root->Height(), 40);
  EXPECT_EQ(TvxFrame::FrameOf(s.B), s.Frame);

  // Changes deep in the shown tree reach the frame's host.
  EXPECT_EQ(s.Child->Scene(), s.Stage.Scene);
  s.Stage.Scene->UpdateRects.clear();
  s.Child->Fill().SetColorValue(0xFF00FF00);
  EXPECT_FALSE(s.Stage.Scene->UpdateRects.empty());
  EXPECT_TRUE(s.B->UpdateRects.empty());

  s.Stage.Scene->UpdateRects = {MakeRect(0, 0, 100, 100)};
  s.Stage.Canvas().SetMatrix(s.Frame->GetAbsoluteMatrix());
  s.Frame->PaintChildren();
  EXPECT_EQ(s.Stage.At(40, 40), 0xFFFF0000u) << "the shown root, in the frame";
  EXPECT_EQ(s.Stage.At(70, 40), 0u) << "cut to the frame's size";

  s.Frame->SetSceneObject(nullptr);
  EXPECT_EQ(s.Frame->GetChildrenCount(), 0);
  EXPECT_EQ(s.B->GetRoot(), s.Root);
  EXPECT_EQ(s.Root->Parent(), nullptr);
  EXPECT_EQ(s.Child->Scene(), s.B);
  EXPECT_EQ(TvxFrame::FrameOf(s.B), nullptr);
}

TEST(Frame, RefusesItsOwnHost_AndASecondFrameForAShownHostStaysEmpty) {
  TFrameScenes s;
  s.Frame->SetSceneObject(s.Stage.Scene);
  EXPECT_EQ(s.Frame->SceneObject(), nullptr);

  s.Frame->SetSceneObject(s.B);
  auto* second = s.Stage.Add<TvxFrame>(60, 10, 30, 30);
  second->SetSceneObject(s.B);
  EXPECT_TRUE(second->SceneBusy());
  EXPECT_EQ(second->GetChildrenCount(), 0);
  second->Paint();
  EXPECT_FALSE(second->SceneBusy());
  EXPECT_EQ(second->SceneObject(), nullptr);
  EXPECT_EQ(second->GetChildrenCount(), 0);
  EXPECT_EQ(s.Frame->GetChild(0), s.Root) << "the first frame keeps showing it";

  // A frame freed while showing gives the root back.
  s.Frame->Free();
  EXPECT_EQ(s.B->GetRoot(), s.Root);
  EXPECT_EQ(TvxFrame::FrameOf(s.B), nullptr);
}

TEST(Frame, AHostFreedWhileShown_LeavesTheFrameEmpty) {
  TFrameScenes s;
  s.Frame->SetSceneObject(s.B);
  s.B->Free();
  s.B = nullptr;
  EXPECT_EQ(s.Frame->SceneObject(), nullptr);
  EXPECT_EQ(s.Frame->GetChildrenCount(), 0);
  s.Stage.Scene->UpdateRects = {MakeRect(0, 0, 100, 100)};
  s.Frame->PaintChildren();
}

TEST(Frame, WritesNoneOfTheShownTree) {
  RegisterClass(TvxFrame::StaticClassInfo());
  TFrameScenes s;
  s.Frame->SetSceneObject(s.B);
  TMemoryStream out;
  s.Frame->SaveToStream(out);
  const std::string text(out.Bytes().begin(), out.Bytes().end());
  EXPECT_EQ(text.find("TvxRectangle"), std::string::npos) << text;
}

}  // namespace
