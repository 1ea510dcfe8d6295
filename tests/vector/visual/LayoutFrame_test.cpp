// The frame shows the root of a window's scene, so these tests need the display the scene's control is made on.
#include <gtest/gtest.h>

#include "ShapeTestUtil.h"
#include "foundation/Canvas.h"
#include "model/Registry.h"
#include "scene/Scene.h"
#include "support/Display.h"
#include "visual/Layout.h"
#include "visual/Rectangle.h"

namespace {

using shapetest::TStage;

// A frame in stage A showing the root of scene B: a red rectangle with a child.
class Frame : public ::testing::Test {
 protected:
  // The root is made far larger than the frame, so that its resizing and the clipping can be seen.
  Frame() {
    F = Stage.Add<TvxFrame>(10, 10, 50, 40);
    B = new TvxScene(nullptr);
    Root = new TvxRectangle(nullptr);
    Root->SetBounds(0, 0, 200, 200);
    Root->Fill().SetColorValue(0xFFFF0000);
    Root->Stroke().SetStyle(vgBrushNone);
    B->AddObject(Root);
    Child = new TvxRectangle(Root);
    Child->SetBounds(5, 5, 10, 10);
    Child->SetParent(Root);
  }
  ~Frame() override {
    // Runs before the stage is destroyed, so B can go while a frame still shows it. A test that
    // frees B itself must set it to null, or it would be freed twice here.
    if (B) B->Free();
  }
  // Members are initialised in the order of their declaration, so this must stay first: the
  // display has to be open before the stage and scene B are made.
  bool Opened = testsupport::OpenTestDisplayOrAbort();
  TStage Stage{100, 100};
  TvxFrame* F;
  TvxScene* B;
  TvxRectangle* Root;
  TvxRectangle* Child;
};

TEST_F(Frame, ShowsAnotherScenesRootFillingItself_AndGivesItBack) {
  F->SetSceneObject(B);
  ASSERT_EQ(F->GetChild(0), Root);
  EXPECT_EQ(B->GetRoot(), nullptr);
  EXPECT_EQ(Root->Align(), vaClient);
  EXPECT_EQ(Root->Width(), 50);
  EXPECT_EQ(Root->Height(), 40);
  EXPECT_EQ(B->Frame(), F);

  // Changes deep in the shown tree reach the frame's host.
  EXPECT_EQ(Child->Scene(), Stage.Scene);
  // Showing the root may itself have asked for repaints; only the one caused by the child's new
  // colour counts here.
  Stage.Scene->UpdateRects.clear();
  Child->Fill().SetColorValue(0xFF00FF00);
  EXPECT_FALSE(Stage.Scene->UpdateRects.empty());

  Stage.Scene->UpdateRects = {MakeRect(0, 0, 100, 100)};
  // PaintChildren is called directly, so the test has to set up the update area and the frame's
  // matrix itself.
  Stage.Canvas().SetMatrix(F->GetAbsoluteMatrix());
  F->PaintChildren();
  // The frame covers 10 to 60 across and 10 to 50 down. The green child ends at 25, 25, so 40, 40
  // shows the root, and 70 lies past the right side.
  EXPECT_EQ(Stage.At(40, 40), 0xFFFF0000u) << "the shown root, in the frame";
  EXPECT_EQ(Stage.At(70, 40), 0u) << "cut to the frame's size";

  F->SetSceneObject(nullptr);
  EXPECT_EQ(F->GetChildrenCount(), 0);
  EXPECT_EQ(B->GetRoot(), Root);
  EXPECT_EQ(Root->Parent(), nullptr);
  EXPECT_EQ(Child->Scene(), B);
  EXPECT_EQ(B->Frame(), nullptr);
}

TEST_F(Frame, RefusesItsOwnScene_AndASecondFrameForAShownSceneStaysEmpty) {
  auto* own = new TvxFrame(nullptr);
  own->SetBounds(0, 0, 20, 20);
  // This frame sits inside B's own root, so showing B in it would make the root a descendant of
  // itself.
  own->SetParent(Root);
  own->SetSceneObject(B);
  EXPECT_EQ(own->SceneObject(), nullptr);
  EXPECT_EQ(B->Frame(), nullptr);

  F->SetSceneObject(B);
  auto* second = Stage.Add<TvxFrame>(60, 10, 30, 30);
  second->SetSceneObject(B);
  // The refused scene is only marked as busy at first; the next Paint drops the mark.
  EXPECT_TRUE(second->SceneBusy());
  EXPECT_EQ(second->GetChildrenCount(), 0);
  second->Paint();
  EXPECT_FALSE(second->SceneBusy());
  EXPECT_EQ(second->SceneObject(), nullptr);
  EXPECT_EQ(second->GetChildrenCount(), 0);
  EXPECT_EQ(F->GetChild(0), Root) << "the first frame keeps showing it";
  EXPECT_EQ(B->Frame(), F);

  // A frame freed while showing gives the root back, and the scene forgets it.
  F->Free();
  EXPECT_EQ(B->GetRoot(), Root);
  EXPECT_EQ(B->Frame(), nullptr);
}

TEST_F(Frame, ASceneFreedWhileShown_LeavesTheFrameEmpty_AndTakesItsRootWithIt) {
  F->SetSceneObject(B);
  const TWeak<TvxRectangle> root(Root);
  B->Free();
  // Keeps the fixture's destructor from freeing the scene again. Root and Child are gone too and
  // must not be used from here on.
  B = nullptr;
  EXPECT_FALSE(root) << "the root went back to its scene and was freed with it";
  EXPECT_EQ(F->SceneObject(), nullptr);
  EXPECT_EQ(F->GetChildrenCount(), 0);
  Stage.Scene->UpdateRects = {MakeRect(0, 0, 100, 100)};
  // Has no check of its own: painting the emptied frame must simply return without reaching for
  // the freed root.
  F->PaintChildren();
}

TEST_F(Frame, LettingTheSceneGo_FreesTheWindowCopyMadeForIt) {
  F->SetSceneObject(B);
  auto* copy = new TComponent(nullptr);
  // The weak reference turns empty when the copy is freed, so the test can ask about it without
  // touching freed memory.
  const TWeak<TComponent> alive(copy);
  B->SetFrameFormCopy(copy);
  F->SetSceneObject(nullptr);
  EXPECT_FALSE(alive);
  EXPECT_EQ(B->FrameFormCopy(), nullptr);
}

TEST_F(Frame, WritesNoneOfTheShownTree) {
  RegisterClass(TvxFrame::StaticClassInfo());
  F->SetSceneObject(B);
  TMemoryStream out;
  F->SaveToStream(out);
  const std::string text(out.Bytes().begin(), out.Bytes().end());
  // Root and child are both a TvxRectangle, so the missing class name shows that neither was
  // written, although the root is the frame's child at this point.
  EXPECT_EQ(text.find("TvxRectangle"), std::string::npos) << text;
}

}  // namespace
