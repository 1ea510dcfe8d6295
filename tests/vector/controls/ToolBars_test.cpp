// Tool buttons and status bars with the program's built-in style, painted by cairo: the icon is drawn where its
// size and padding put it, and a status bar carries a size grip the pointer finds and the eye sees.
#include "controls/ToolBars.h"

#include <gtest/gtest.h>

#include <string>

#include "BuiltInStyle.h"
#include "controls/SizeGrip.h"
#include "support/PaintScene.h"
#include "visual/Image.h"

namespace {

constexpr uint32_t Green = 0xFF00FF00;

class ToolBarTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(testsupport::UseBuiltInStyle());
    Scene = new testsupport::TPaintScene(200, 100);
  }
  void TearDown() override {
    Scene->Free();
    testsupport::DropBuiltInStyle();
  }
  void PaintOnBlack(TvxVisualObject* ARoot) {
    Scene->Screen.Clear(0xFF000000);
    Scene->PaintRoot(*ARoot, {0, 0, 200, 100});
  }
  // The bounding box of the pure green pixels; Right and Bottom exclusive; all -1 without any.
  struct TBox {
    int Left = -1, Top = -1, Right = -1, Bottom = -1;
  };
  TBox GreenBox() const {
    TBox b;
    for (int y = 0; y < 100; ++y)
      for (int x = 0; x < 200; ++x)
        if (Scene->At(x, y) == Green) {
          if (b.Left < 0 || x < b.Left) b.Left = x;
          if (b.Top < 0) b.Top = y;
          b.Right = std::max(b.Right, x + 1);
          b.Bottom = y + 1;
        }
    return b;
  }
  // Light pixels (text on the dark face) in the rows [ATop, ABottom).
  int LightPixels(int ATop, int ABottom) const {
    int n = 0;
    for (int y = ATop; y < ABottom; ++y)
      for (int x = 0; x < 200; ++x) n += (Scene->At(x, y) & 0xFF) > 0xA0 && Scene->At(x, y) != Green;
    return n;
  }

  testsupport::TPaintScene* Scene = nullptr;
};

TEST_F(ToolBarTest, ToolButton_DrawsItsIconBitmapSizeHighAboveTheText_WithBitmapPaddingAround) {
  auto* b = new TvxToolButton(nullptr);
  b->SetBounds(0, 0, 60, 64);
  Scene->AddObject(b);
  b->SetText(u"Add...");
  b->Font().SetStyle(vgFontBold);
  TvxBitmap icon(36, 36);
  icon.Clear(Green);
  b->SetBitmap(icon);

  // The icon is fitted, keeping its square, into the part BitmapSize high, centred across the button.
  const struct {
    float Size, Padding;
    TBox Icon;
  } cases[] = {
      {36, 2, {12, 2, 48, 38}},
      {20, 2, {20, 2, 40, 22}},
      {36, 6, {12, 6, 48, 42}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "size " << c.Size << " padding " << c.Padding);
    b->SetBitmapSize(c.Size);
    b->SetBitmapPadding(c.Padding);
    PaintOnBlack(b);
    const TBox got = GreenBox();
    EXPECT_EQ(got.Left, c.Icon.Left);
    EXPECT_EQ(got.Top, c.Icon.Top);
    EXPECT_EQ(got.Right, c.Icon.Right);
    EXPECT_EQ(got.Bottom, c.Icon.Bottom);
    EXPECT_GT(LightPixels(c.Icon.Bottom + 1, 64), 20) << "no text under the icon";
  }
  testsupport::SaveForViewing(Scene->Screen, "toolbutton");

  // Without a bitmap there is no icon, and the text has the whole button: it sits in the middle.
  b->SetBitmap(TvxBitmap());
  PaintOnBlack(b);
  testsupport::SaveForViewing(Scene->Screen, "toolbutton_textonly");
  EXPECT_EQ(GreenBox().Left, -1);
  EXPECT_EQ(LightPixels(0, 20), 0);
  EXPECT_GT(LightPixels(24, 40), 20);
  b->Free();
}

TEST_F(ToolBarTest, ToolButton_IsASpeedButton_ItsIconFollowsItsStyleCopies) {
  auto* b = new TvxToolButton(nullptr);
  b->SetBounds(0, 0, 60, 64);
  Scene->AddObject(b);
  TvxBitmap icon(36, 36);
  icon.Clear(Green);
  b->SetBitmap(icon);
  b->SetBitmapSize(36);
  b->ApplyResource();
  auto* part = dynamic_cast<TvxImage*>(b->StyleObject()->FindResource("image"));
  ASSERT_NE(part, nullptr) << "the tool button style has no image part";
  EXPECT_EQ(part->Bitmap().Width(), 36);
  // A fresh copy of the style gets the icon too.
  b->SetResource("toolbuttonstyle");
  part = dynamic_cast<TvxImage*>(b->StyleObject()->FindResource("image"));
  ASSERT_NE(part, nullptr);
  EXPECT_TRUE(part->Visible());
  EXPECT_EQ(part->Height(), 36);
  b->SetStaysPressed(true);
  b->MouseDown(mbLeft, {}, 5, 5);
  b->MouseUp(mbLeft, {}, 5, 5);
  EXPECT_TRUE(b->IsPressed());
  b->Free();
}

TEST_F(ToolBarTest, StatusBars_CarryAWorkingSizeGripAtTheirRightEnd_ThatDrawsItsRidges) {
  const struct {
    const char* Name;
    TvxStatusBar* (*Make)();
    const char* GripClass;
  } bars[] = {
      {"status bar", [] { return static_cast<TvxStatusBar*>(new TvxStatusBar(nullptr)); }, "TvxSizeGrip"},
      {"HUD status bar", [] { return static_cast<TvxStatusBar*>(new TvxHudStatusBar(nullptr)); }, "TvxHudSizeGrip"},
  };
  for (const auto& s : bars) {
    SCOPED_TRACE(s.Name);
    TvxStatusBar* bar = s.Make();
    bar->SetBounds(0, 0, 200, 22);
    Scene->AddObject(bar);
    PaintOnBlack(bar);
    TvxVisualObject* hit = bar->ObjectAtPoint(192, 11);
    ASSERT_NE(hit, nullptr);
    EXPECT_EQ(hit->ClassName(), s.GripClass);
    EXPECT_NE(dynamic_cast<IvxSizeGrip*>(hit), nullptr);
    auto* grip = dynamic_cast<TvxSizeGrip*>(hit);
    ASSERT_NE(grip, nullptr);
    ASSERT_NE(grip->StyleObject(), nullptr) << "the grip has no look";
    // Only the grip's corner: the rest of the bar is not a grip.
    TvxVisualObject* left = bar->ObjectAtPoint(100, 11);
    EXPECT_EQ(dynamic_cast<IvxSizeGrip*>(left), nullptr);
    // Its ridges are drawn: light pixels inside the grip, none further left on the bar.
    int ridge = 0, elsewhere = 0;
    for (int y = 0; y < 22; ++y)
      for (int x = 150; x < 200; ++x) {
        const uint32_t p = Scene->At(x, y);
        const bool light = (p & 0xFF) > 0x70;
        (x >= 180 ? ridge : elsewhere) += light;
      }
    EXPECT_GT(ridge, 5);
    EXPECT_EQ(elsewhere, 0);
    testsupport::SaveForViewing(Scene->Screen, std::string("statusbar_") + s.GripClass);
    Scene->RemoveObject(bar);
    bar->Free();
  }
}

}  // namespace
