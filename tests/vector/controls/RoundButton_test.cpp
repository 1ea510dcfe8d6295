// Shaped buttons in the program's built-in style: the circle takes the pointer only inside its circle, and the
// corner button's own corners, radii and corner type shape its face, also after a new look is installed.
#include "controls/RoundButton.h"

#include <gtest/gtest.h>

#include "BuiltInStyle.h"
#include "visual/Rectangle.h"

namespace {

class RoundButtonTest : public testsupport::TPaintedStyleTest {
 protected:
  // Whether the pixel at (X, Y) shows the button's face rather than the black behind it.
  bool Face(int X, int Y) const { return (Scene->At(X, Y) & 0xFFFFFF) != 0; }
};

TEST_F(RoundButtonTest, Circle_IsHitInsideItsCircleOnly) {
  auto* b = AddRoot<TvxCircleButton>(10, 10, 40, 40);
  // Host coordinates: the button's square runs from (10, 10) to (50, 50).
  const struct {
    float X, Y;
    bool Hit;
  } points[] = {{30, 30, true}, {12, 30, true}, {30, 48, true}, {12, 12, false}, {48, 48, false}, {49, 16, false}};
  for (const auto& p : points) EXPECT_EQ(b->ObjectAtPoint(p.X, p.Y) == b, p.Hit) << p.X << "," << p.Y;
  FreeRoot(b);
}

TEST_F(RoundButtonTest, Corner_ItsOwnCornersShapeTheFace_AlsoInANewCopyOfTheLook) {
  auto* b = AddRoot<TvxCornerButton>(10, 10, 80, 30);
  ASSERT_NE(b->Background(), nullptr);
  // As the built-in look: the top left and bottom right corners rounded.
  EXPECT_EQ(b->Background()->Corners(), (TvxCorners{vgCornerTopLeft, vgCornerBottomRight}));
  b->SetxRadius(10);
  b->SetyRadius(10);
  b->SetCorners({vgCornerTopRight});
  b->SetCornerType(vgCornerBevel);
  b->SetResource("cornerbuttonstyle");  // a fresh copy of the look
  TvxRectangle* face = b->Background();
  ASSERT_NE(face, nullptr);
  EXPECT_EQ(face->xRadius(), 10);
  EXPECT_EQ(face->Corners(), (TvxCorners{vgCornerTopRight}));
  EXPECT_EQ(face->CornerType(), vgCornerBevel);
  Scene->Screen.Clear(0xFF000000);
  Scene->PaintRoot(*b, {0, 0, 240, 240});
  // The bevelled corner is cut; the square ones are filled to their tip.
  EXPECT_FALSE(Face(88, 11));
  EXPECT_TRUE(Face(11, 11));
  EXPECT_TRUE(Face(11, 38));
  EXPECT_TRUE(Face(88, 38));
  FreeRoot(b);
}

}  // namespace
