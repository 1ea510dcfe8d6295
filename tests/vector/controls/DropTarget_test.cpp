// The drop target in the program's built-in style: it takes drags of files only, tells the dropped paths in
// OnDropped, and shows its style's highlight (its frame turning orange) instead of the frame other objects get.
#include "controls/DropTarget.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "BuiltInStyle.h"
#include "visual/Animation.h"
#include "visual/Layout.h"
#include "visual/Rectangle.h"

namespace {

class DropTargetTest : public testsupport::TPaintedStyleTest {
 protected:
  void SetUp() override {
    TPaintedStyleTest::SetUp();
    Target = new TvxDropTarget(nullptr);
    Target->SetBounds(20, 20, 100, 60);
    Scene->AddObject(Target);
    Target->ApplyResource();
  }
  // The target has no owner, so it is freed here by hand, after it has left the scene.
  void TearDown() override {
    Scene->RemoveObject(Target);
    Target->Free();
    TPaintedStyleTest::TearDown();
  }
  TvxDropTarget* Target = nullptr;
};

TEST_F(DropTargetTest, TakesFilesOnly_AndTellsTheirPathsInOrder) {
  TvxDragObject files;
  files.Files = {u"/photos/\u00E9t\u00E9.png", u"/photos/two.jpg"};
  TvxDragObject object;
  // This drag has a source object but an empty file list, which makes it the kind the target turns
  // down.
  object.Source = Target;
  // The target spans (20, 20) to (120, 80), so (50, 50) lies on it and (150, 50) is 30 past its
  // right edge.
  EXPECT_EQ(Target->FindDragTarget({50, 50}, files), Target);
  EXPECT_EQ(Target->FindDragTarget({50, 50}, object), nullptr);
  EXPECT_EQ(Target->FindDragTarget({150, 50}, files), nullptr) << "outside";
  // The program may still refuse.
  Target->OnDragOver = [](TPersistent*, const TvxDragObject& D, TvxPoint, bool& Accept) {
    // Accept arrives holding the target's own answer, and the handler can only narrow it: two
    // files fail the test for one, so no target is found.
    Accept = Accept && D.Files.size() == 1;
  };
  EXPECT_EQ(Target->FindDragTarget({50, 50}, files), nullptr);
  Target->OnDragOver.Clear();

  std::vector<std::u16string> told;
  int drops = 0;
  Target->OnDropped = [&](TPersistent* Sender, const std::vector<std::u16string>& Files) {
    EXPECT_EQ(Sender, Target);
    told = Files;
  };
  Target->OnDragDrop = [&](TPersistent*, const TvxDragObject&, TvxPoint) { ++drops; };
  Target->DragEnter(files, {50, 50});
  Target->DragDrop(files, {50, 50});
  EXPECT_EQ(told, files.Files);
  EXPECT_EQ(drops, 1);
  told.clear();
  Target->DragDrop(object, {50, 50});
  EXPECT_TRUE(told.empty()) << "no files, nothing to tell";
}

TEST_F(DropTargetTest, AHoveringDragTurnsTheStylesFrameOrange_AndNoOtherFrameIsDrawn) {
  // The rectangle comes from the style applied in SetUp; its stroke is what the highlight
  // animates.
  auto* frame = dynamic_cast<TvxRectangle*>(Target->FindResource("background"));
  ASSERT_NE(frame, nullptr);
  EXPECT_TRUE(Target->DragDisableHighlight());
  const TvxColor resting = frame->Stroke().ColorValue();
  TvxDragObject files;
  files.Files = {u"/photos/a.png"};
  Target->DragEnter(files, {50, 50});
  ASSERT_NE(AniThread(), nullptr);
  // The animation clock is moved on by hand, so the half second passes without waiting and the
  // colour has reached its end value.
  AniThread()->Advance(AniThread()->LastTime() + 0.5f);
  EXPECT_EQ(frame->Stroke().ColorValue(), 0xFFF69E2Du);
  // Painted by a parent, as in a window: no blue frame of the kind every other object gets.
  Scene->RemoveObject(Target);
  auto* parent = new TvxLayout(nullptr);
  parent->SetBounds(0, 0, 240, 240);
  Scene->AddObject(parent);
  Target->SetParent(parent);
  // Opaque black underneath counts as neither colour, so what is counted below was painted by this
  // call.
  Scene->Screen.Clear(0xFF000000);
  Scene->PaintRoot(*parent, {0, 0, 240, 240});
  int orange = 0, blue = 0;
  for (int y = 0; y < 240; ++y)
    for (int x = 0; x < 240; ++x) {
      const uint32_t p = Scene->At(x, y);
      const int r = (p >> 16) & 0xFF, g = (p >> 8) & 0xFF, b = p & 0xFF;
      // The highlight F69E2D is 246, 158, 45 and passes as orange; blue must exceed both other
      // channels by more than 40.
      orange += r > 200 && g > 120 && b < 80;
      blue += b > r + 40 && b > g + 40;
    }
  EXPECT_GT(orange, 200);
  EXPECT_EQ(blue, 0);
  // Detached before the parent is freed, and put back into the scene, because the rest of the test
  // and TearDown still use the target.
  Target->SetParent(nullptr);
  parent->Free();
  Scene->AddObject(Target);
  Target->DragLeave();
  AniThread()->Advance(AniThread()->LastTime() + 0.5f);
  EXPECT_EQ(frame->Stroke().ColorValue(), resting);
}

}  // namespace
