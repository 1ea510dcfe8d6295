// Pictures added as a user adds them: the first dropped on the drop hint from another program, two more chosen
// through "Add..." and the desktop's file chooser; the list shows all three and the card the one selected. Apart
// from the other window tests: the chooser needs unwinding through GTK's own frames (see the options below).
#include "ShownMainWindow.h"

#include "visual/Rectangle.h"

// GTK's chooser leaks a few strings of its own. Their stacks stop at g_malloc when unwound by frame pointers, so
// only a full unwind reaches the GTK frames the leak suppressions name.
extern "C" const char* __asan_default_options() { return "fast_unwind_on_malloc=0"; }

namespace {

using namespace shownmain;
using MainAddDialog = ShownMainWindow;

TEST_F(MainAddDialog, PicturesDroppedAndChosen_ReachTheListAndTheSelectedOneTheCard) {
  const std::string big = Picture(Dir, "big.png", 1600, 1200, Red);
  const std::string small = Picture(Dir, "small.png", 200, 150, Green);
  const std::string third = Picture(Dir, "third.png", 300, 300, Blue);
  // Dropped on the drop hint: the first picture is selected and fills the card.
  EXPECT_EQ(Drop({big}, ScreenCentre("clickRect", "PreviewLayer")), "finished 1");
  ASSERT_TRUE(RunLoopUntil([&] { return List->Count() == 1; }));
  const auto first = SceneWhen([&](const auto& P) { EXPECT_GT(Count(P, Red, Middle()), 40000); }, "pictures-dropped");
  const int bigArea = Count(first, Red, Middle());
  EXPECT_FALSE(Need<TvxVisualObject>("clickRect").Visible());
  EXPECT_TRUE(Need<TvxVisualObject>("btnCrop").Enabled());

  // Two more through "Add..." and the chooser, one at a time.
  for (const std::string& path : {small, third}) {
    ChooseFile answer(path);
    const int before = List->Count();
    Click(ScreenCentre("btnAddImage", "ToolLayer"));
    ASSERT_TRUE(RunLoopUntil([&] { return List->Count() == before + 1; }, 60000)) << path;
    EXPECT_TRUE(answer.Done);
  }
  EXPECT_EQ(List->ItemByIndex(1)->TagString(), small);
  EXPECT_EQ(List->ItemByIndex(2)->TagString(), third);
  EXPECT_EQ(List->ItemIndex(), 0);
  // Every item shows its thumbnail: the three colours appear in the list.
  SceneWhen(
      [&](const auto& P) {
        const TvxRect list = SceneRect(Need<TvxVisualObject>("ImageList"), "ImageLayer");
        EXPECT_GT(Count(P, Red, list), 500);
        EXPECT_GT(Count(P, Green, list), 500);
        EXPECT_GT(Count(P, Blue, list), 500);
      },
      "pictures-listed");

  // The small one, selected, shows at its own size in the middle of the card: far smaller than the fitted one.
  Click(ScreenCentre(*List->ItemByIndex(1), "ImageLayer"));
  EXPECT_EQ(List->ItemIndex(), 1);
  SceneWhen(
      [&](const auto& P) {
        EXPECT_EQ(Count(P, Red, Middle()), 0);
        EXPECT_GT(Count(P, Green, Middle()), 3000);
        EXPECT_LT(Count(P, Green, Middle()), bigArea / 6);
      },
      "pictures-small-selected");
}

}  // namespace
