// Bitmap buttons in the program's built-in style, painted by cairo: the picture goes above or beside the text as
// BitmapLayout says and has the whole button without a text; the state button shows the picture of its state.
#include "controls/BitmapButton.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

#include "BuiltInStyle.h"
#include "support/PaintScene.h"
#include "visual/Image.h"
#include "visual/Text.h"

namespace {

constexpr uint32_t Green = 0xFF00FF00, Red = 0xFFFF0000, Blue = 0xFF0000FF;
constexpr int W = 160, H = 80;

class BitmapButtonTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(testsupport::UseBuiltInStyle());
    Scene = new testsupport::TPaintScene(W, H);
  }
  void TearDown() override {
    Scene->Free();
    testsupport::DropBuiltInStyle();
  }
  template <class T>
  T* Add(float AWidth, float AHeight) {
    auto* b = new T(nullptr);
    b->SetBounds(0, 0, AWidth, AHeight);
    Scene->AddObject(b);
    b->ApplyResource();
    return b;
  }
  void Paint(TvxVisualObject* ARoot) {
    Scene->Screen.Clear(0xFF000000);
    Scene->PaintRoot(*ARoot, {0, 0, W, H});
  }
  // The bounding box of the pixels of AColor; Right and Bottom exclusive; empty without any.
  TvxRect BoxOf(uint32_t AColor) const {
    int l = W, t = H, r = -1, b = -1;
    for (int y = 0; y < H; ++y)
      for (int x = 0; x < W; ++x)
        if (Scene->At(x, y) == AColor) {
          l = std::min(l, x);
          t = std::min(t, y);
          r = std::max(r, x + 1);
          b = std::max(b, y + 1);
        }
    return r < 0 ? TvxRect{} : TvxRect{float(l), float(t), float(r), float(b)};
  }
  // The box of the light text pixels.
  TvxRect TextBox() const {
    int l = W, t = H, r = -1, b = -1;
    for (int y = 0; y < H; ++y)
      for (int x = 0; x < W; ++x) {
        const uint32_t p = Scene->At(x, y);
        if ((p & 0xFF) > 0xA0 && ((p >> 8) & 0xFF) > 0xA0 && ((p >> 16) & 0xFF) > 0xA0) {
          l = std::min(l, x);
          t = std::min(t, y);
          r = std::max(r, x + 1);
          b = std::max(b, y + 1);
        }
      }
    return r < 0 ? TvxRect{} : TvxRect{float(l), float(t), float(r), float(b)};
  }
  static std::unique_ptr<TvxBitmap> Solid(uint32_t AColor) {
    auto b = std::make_unique<TvxBitmap>(24, 24);
    b->Clear(AColor);
    return b;
  }

  testsupport::TPaintScene* Scene = nullptr;
};

TEST_F(BitmapButtonTest, ThePictureGoesWhereTheLayoutSays_TheTextBesideIt) {
  auto* b = Add<TvxBitmapButton>(120, 60);
  b->SetText(u"Open");
  b->SetBitmap(*Solid(Green));
  for (TvxButtonLayout layout : {vgGlyphTop, vgGlyphBottom, vgGlyphLeft, vgGlyphRight}) {
    SCOPED_TRACE(int(layout));
    b->SetBitmapLayout(layout);
    Paint(b);
    const TvxRect picture = BoxOf(Green), text = TextBox();
    ASSERT_GT(RectWidth(picture), 0) << "no picture";
    // The whole word, inside the button.
    EXPECT_GT(RectWidth(text), 18);
    EXPECT_GT(text.Left, 0);
    EXPECT_LT(text.Right, 120);
    // The picture (shown at its size) on its side of the button, the text on the other side of it.
    switch (layout) {
      case vgGlyphTop:
        EXPECT_LT(picture.Top, 15);
        EXPECT_LE(picture.Bottom, text.Top);
        break;
      case vgGlyphBottom:
        EXPECT_GT(picture.Bottom, 45);
        EXPECT_LE(text.Bottom, picture.Top);
        break;
      case vgGlyphLeft:
        EXPECT_LT(picture.Left, 20);
        EXPECT_LE(picture.Right, text.Left);
        break;
      case vgGlyphRight:
        EXPECT_GT(picture.Right, 100);
        EXPECT_LE(text.Right, picture.Left);
        break;
    }
  }
  Scene->RemoveObject(b);
  b->Free();
}

TEST_F(BitmapButtonTest, WithoutTextThePictureHasTheWholeButton_WithoutPictureTheTextHas) {
  auto* b = Add<TvxBitmapButton>(120, 60);
  b->SetBitmap(*Solid(Green));
  Paint(b);
  TvxRect picture = BoxOf(Green);
  EXPECT_EQ(picture, MakeRect(48, 18, 72, 42)) << "centred in the button";
  EXPECT_EQ(RectWidth(TextBox()), 0);

  b->SetText(u"Open");
  b->SetBitmap(TvxBitmap());
  Paint(b);
  EXPECT_EQ(RectWidth(BoxOf(Green)), 0);
  const TvxRect text = TextBox();
  EXPECT_NEAR((text.Left + text.Right) / 2, 60, 2);
  EXPECT_NEAR((text.Top + text.Bottom) / 2, 30, 3);
  Scene->RemoveObject(b);
  b->Free();
}

// Hover and press as the host gives them; a state without a picture shows the one below it.
TEST_F(BitmapButtonTest, StateButton_ShowsThePictureOfItsState) {
  auto* b = Add<TvxBitmapStateButton>(60, 60);
  EXPECT_EQ(b->Resource(), "bitmapbuttonstyle");
  ASSERT_NE(b->ImagePart(), nullptr) << "the bitmap button's look";
  b->SetBitmap(*Solid(Green));
  const struct {
    const char* Step;
    void (*Do)(TvxBitmapStateButton*);
    uint32_t Shown;
  } steps[] = {
      {"at rest", [](TvxBitmapStateButton*) {}, Green},
      {"hovered, no hover picture", [](TvxBitmapStateButton* x) { x->MouseEnter(); }, Green},
      {"a hover picture given", [](TvxBitmapStateButton* x) { x->SetBitmapHot(*Solid(Red)); }, Red},
      {"pressed, no pressed picture", [](TvxBitmapStateButton* x) { x->MouseDown(mbLeft, {ssLeft}, 30, 30); }, Red},
      {"a pressed picture given", [](TvxBitmapStateButton* x) { x->SetBitmapDown(*Solid(Blue)); }, Blue},
      {"released", [](TvxBitmapStateButton* x) { x->MouseUp(mbLeft, {}, 30, 30); }, Red},
      {"left", [](TvxBitmapStateButton* x) { x->MouseLeave(); }, Green},
  };
  for (const auto& step : steps) {
    SCOPED_TRACE(step.Step);
    step.Do(b);
    Paint(b);
    for (uint32_t color : {Green, Red, Blue}) EXPECT_EQ(RectWidth(BoxOf(color)) > 0, color == step.Shown) << color;
  }
  Scene->RemoveObject(b);
  b->Free();
}

}  // namespace
