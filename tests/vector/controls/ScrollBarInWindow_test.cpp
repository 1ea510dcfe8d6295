// A scroll bar in a real window under the X server, worked with the display's own pointer: a held arrow repeats
// on the program's main loop, the thumb follows a drag, the wheel scrolls, and the window shows the thumb moved.
// Kept apart from the other scroll bar tests because it needs a display.
#include <gtest/gtest.h>

#include <string>

#include "Engine.h"
#include "controls/ScrollBar.h"
#include "scene/Form.h"
#include "scene/Scene.h"
#include "support/Display.h"
#include "ui/Window.h"
#include "visual/Layout.h"

namespace {

using testsupport::RunLoopFor;
using testsupport::RunLoopUntil;
using testsupport::Xdotool;

class ScrollBarInWindow : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { InitializeVectorEngine(); }
  static void TearDownTestSuite() { FinalizeVectorEngine(); }

  void SetUp() override {
    Form = new TCustomForm(nullptr, true);
    Form->SetBounds(100, 80, 300, 300);
    Scene = new TvxScene(Form);
    Scene->SetParentForm(Form);
    Scene->Fill().SetStyle(vgBrushSolid);
    Scene->Fill().SetColorValue(0xFFFFFFFF);
    auto* root = new TvxLayout(Scene);
    root->SetBounds(0, 0, 300, 300);
    Scene->AddObject(root);
    // 16 x 200 at (100, 50): arrows over 50..66 and 234..250, the track between them.
    Bar = new TvxScrollBar(Scene);
    Bar->SetParent(root);
    Bar->SetBounds(100, 50, 16, 200);
    Bar->SetOrientation(vgVertical);
    Bar->SetViewportSize(25);
    Form->Show();
    ASSERT_TRUE(RunLoopUntil([&] { return Scene->DrawCount() > 0 && Form->Window().NativeId() != 0; }));
    RunLoopFor(80);
  }
  void TearDown() override {
    Xdotool({"mouseup", "1"});
    if (Form) Form->Free();
  }

  void MoveTo(double X, double Y) {
    const TvxPoint p = Scene->LocalToScreen({float(X), float(Y)});
    ASSERT_EQ(Xdotool({"mousemove", std::to_string(int(p.X)), std::to_string(int(p.Y))}), 0);
    testsupport::RunLoopAfterInput(60);
  }
  // The thumb's painted extent down the bar's middle column, window pixels.
  static std::pair<int, int> ThumbIn(const testsupport::Screenshot& shot) {
    int first = -1, last = -1;
    for (int y = 66; y < 234 && y < shot.Height && shot.Width > 108; ++y) {
      const uint32_t px = shot.Pixels[size_t(y) * size_t(shot.Width) + 108];
      if (((px >> 16) & 255) > 0x48) {
        if (first < 0) first = y;
        last = y;
      }
    }
    return {first, last + 1};
  }
  // Waits for the window to show the thumb from AFirst (and to ALast when not negative) within ATolerance pixels.
  void ThumbOnScreen(int AFirst, int ALast, int ATolerance) {
    testsupport::GrabWindowUntilPasses(Form->Window().NativeId(), [&](const testsupport::Screenshot& shot) {
      const auto [first, last] = ThumbIn(shot);
      EXPECT_NEAR(first, AFirst, ATolerance);
      if (ALast >= 0) {
        EXPECT_NEAR(last, ALast, ATolerance);
      }
    });
  }

  bool Opened = testsupport::OpenTestDisplayOrAbort();
  TCustomForm* Form = nullptr;
  TvxScene* Scene = nullptr;
  TvxScrollBar* Bar = nullptr;
};

TEST_F(ScrollBarInWindow, HeldArrowRepeats_ThumbDrags_WheelScrolls_AndTheWindowShowsIt) {
  // The bottom arrow held steps at once, then repeats until it is let go.
  MoveTo(108, 242);
  ASSERT_EQ(Xdotool({"mousedown", "1"}), 0);
  ASSERT_TRUE(RunLoopUntil([&] { return Bar->Value() >= 1; }));
  EXPECT_TRUE(RunLoopUntil([&] { return Bar->Value() >= 5; }));
  ASSERT_EQ(Xdotool({"mouseup", "1"}), 0);
  ASSERT_TRUE(RunLoopUntil([&] { return Scene->GetCaptured() == nullptr; }));
  const float held = Bar->Value();
  EXPECT_GE(held, 5);
  RunLoopFor(300);
  EXPECT_EQ(Bar->Value(), held);

  // A 42 pixel thumb on a 168 pixel track: dragging it 42 pixels down moves a quarter of the range.
  Bar->SetValue(0);
  ThumbOnScreen(66, -1, 1);
  MoveTo(108, 80);
  ASSERT_EQ(Xdotool({"mousedown", "1"}), 0);
  testsupport::RunLoopAfterInput(60);
  MoveTo(108, 101);
  MoveTo(108, 122);
  ASSERT_EQ(Xdotool({"mouseup", "1"}), 0);
  ASSERT_TRUE(RunLoopUntil([&] { return Scene->GetCaptured() == nullptr; }));
  EXPECT_NEAR(Bar->Value(), 25, 1);
  ThumbOnScreen(66 + 42, 66 + 84, 2);

  // One notch toward the user scrolls on by three small changes.
  const float before = Bar->Value();
  MoveTo(108, 200);
  ASSERT_EQ(Xdotool({"click", "5"}), 0);
  ASSERT_TRUE(RunLoopUntil([&] { return Bar->Value() != before; }));
  EXPECT_NEAR(Bar->Value(), before + 3, 1e-3);
}

}  // namespace
