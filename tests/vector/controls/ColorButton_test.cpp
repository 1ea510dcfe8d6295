// The colour button in the program's built-in style: it keeps its colour as "#AARRGGBB" text, tells each real
// change once, and paints the colour in its style's fill part, also for a copy of the style made later.
#include "controls/ColorButton.h"

#include <gtest/gtest.h>

#include "BuiltInStyle.h"
#include "visual/Rectangle.h"

namespace {

class ColorButtonTest : public testsupport::TPaintedStyleTest {
 protected:
  TvxColorButton* Add() {
    auto* b = new TvxColorButton(nullptr);
    b->SetBounds(10, 10, 60, 30);
    Scene->AddObject(b);
    b->ApplyResource();
    return b;
  }
  // The colour painted at the button's middle, over a black screen.
  uint32_t Middle(TvxColorButton* B) {
    Scene->Screen.Clear(0xFF000000);
    Scene->PaintRoot(*B, {0, 0, 240, 240});
    return Scene->At(40, 25);
  }
};

TEST_F(ColorButtonTest, ColourText_IsKeptAsHex_AndOnlyARealChangeIsTold) {
  auto* b = Add();
  EXPECT_EQ(b->Color(), "#FF000000");
  int changes = 0;
  b->OnChange = [&](TPersistent*) { ++changes; };
  const struct {
    const char* Given;
    const char* Kept;
    int Changes;
  } steps[] = {
      {"#FF000000", "#FF000000", 0},  // the colour it has
      {"black", "#FF000000", 0},      // the same colour, named
      {"#FF151515", "#FF151515", 1},
      {"#ff151515", "#FF151515", 1},
      {"White", "#FFFFFFFF", 2},
      {"#80FF0000", "#80FF0000", 3},
      {"no colour at all", "#00000000", 4},  // unreadable text reads as 0, as colour text does
  };
  for (const auto& s : steps) {
    SCOPED_TRACE(s.Given);
    b->SetColor(s.Given);
    EXPECT_EQ(b->Color(), s.Kept);
    EXPECT_EQ(changes, s.Changes);
  }
  Scene->RemoveObject(b);
  b->Free();
}

TEST_F(ColorButtonTest, TheColourIsPaintedInTheFillPart_AlsoByANewCopyOfTheStyle) {
  auto* b = Add();
  b->SetColor("#FF3080E0");
  EXPECT_EQ(Middle(b), 0xFF3080E0u);
  b->SetColorValue(0xFFE05030);
  EXPECT_EQ(Middle(b), 0xFFE05030u);
  b->SetResource("colorbuttonstyle");
  EXPECT_EQ(Middle(b), 0xFFE05030u);
  // The frame around the colour stays the button's.
  Scene->Screen.Clear(0xFF000000);
  Scene->PaintRoot(*b, {0, 0, 240, 240});
  EXPECT_NE(Scene->At(11, 25), 0xFFE05030u);
  testsupport::SaveForViewing(Scene->Screen, "color_button");
  Scene->RemoveObject(b);
  b->Free();
}

}  // namespace
