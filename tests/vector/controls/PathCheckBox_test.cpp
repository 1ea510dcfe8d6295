// The path check box and the group box in the program's built-in style: the icon the box is given is what its
// style draws, a click or Space turns it over once, and the group box's title goes where its style puts it.
#include "controls/PathCheckBox.h"

#include <gtest/gtest.h>

#include "BuiltInStyle.h"
#include "controls/GroupBox.h"
#include "visual/Path.h"
#include "visual/Text.h"

namespace {

class PathCheckBoxTest : public testsupport::TPaintedStyleTest {
 protected:
  // Pixels of the box's area lighter than its own face: the icon.
  int IconPixels(TvxVisualObject* B) {
    Scene->Screen.Clear(0xFF000000);
    Scene->PaintRoot(*B, {0, 0, 240, 240});
    int n = 0;
    for (int y = 0; y < 26; ++y)
      for (int x = 0; x < 26; ++x) n += (Scene->At(x, y) & 0xFF) > 0xA0;
    return n;
  }
};

TEST_F(PathCheckBoxTest, ItsPathIsTheIconDrawn_AndAClickOrSpaceTurnsItOverOnce) {
  auto* b = new TvxPathCheckBox(nullptr);
  b->SetBounds(0, 0, 26, 26);
  Scene->AddObject(b);
  b->ApplyResource();
  auto* part = dynamic_cast<TvxPath*>(b->FindResource("path"));
  ASSERT_NE(part, nullptr) << "the style has no path part";
  const int square = IconPixels(b);
  EXPECT_GE(square, 60) << "the style's own icon, an 8 x 8 square";

  // A 4 x 4 square: a quarter of the pixels.
  TvxPathData line;
  line.SetData("M 0 0 L 4 0 L 4 4 L 0 4 Z");
  b->SetPath(line);
  EXPECT_EQ(part->Data().Points().size(), line.Points().size());
  const int drawn = IconPixels(b);
  EXPECT_GE(drawn, 12);
  EXPECT_LT(drawn, square / 2);
  // A new copy of the style draws the same icon.
  b->SetResource("pathcheckboxstyle");
  EXPECT_EQ(IconPixels(b), drawn);

  int changes = 0;
  b->OnChange = [&](TPersistent*) { ++changes; };
  b->MouseDown(mbLeft, {ssLeft}, 13, 13);
  b->MouseUp(mbLeft, {}, 13, 13);
  EXPECT_TRUE(b->IsChecked());
  uint16_t key = 32;
  char16_t ch = u' ';
  b->KeyDown(key, ch, {});
  EXPECT_FALSE(b->IsChecked());
  b->SetIsChecked(false);
  EXPECT_EQ(changes, 2);
  Scene->RemoveObject(b);
  b->Free();
}

TEST_F(PathCheckBoxTest, GroupBox_ShowsItsTitleAtTheTopLeftOfItsFrame) {
  auto* g = new TvxGroupBox(nullptr);
  g->SetBounds(0, 0, 200, 100);
  g->SetText(u"Destination:");
  Scene->AddObject(g);
  g->ApplyResource();
  ASSERT_NE(g->TextObject(), nullptr);
  EXPECT_EQ(g->TextObject()->Text(), u"Destination:");
  EXPECT_EQ(g->TextObject()->HorzTextAlign(), vgTextAlignNear);
  Scene->Screen.Clear(0xFF000000);
  Scene->PaintRoot(*g, {0, 0, 240, 240});
  int title = 0, right = 0;
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 200; ++x) (x < 100 ? title : right) += (Scene->At(x, y) & 0xFF) > 0x80;
  EXPECT_GT(title, 20);
  EXPECT_EQ(right, 0);
  Scene->RemoveObject(g);
  g->Free();
}

}  // namespace
