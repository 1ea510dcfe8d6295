// Size grips in a real window-bound scene under the X server: a press on one resizes the window, and the grip
// never hears the press; a status bar from the built-in style carries one that does the same.
#include "controls/SizeGrip.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "BuiltInStyle.h"
#include "controls/ToolBars.h"
#include "foundation/CanvasQuartz.h"
#include "scene/Form.h"
#include "scene/Scene.h"
#include "support/Display.h"
#include "ui/Window.h"
#include "visual/Layout.h"

namespace {

using testsupport::RunLoopFor;
using testsupport::RunLoopUntil;
using testsupport::Xdotool;

std::vector<std::string> Heard;

class TListeningGrip : public TvxSizeGrip {
 public:
  using TvxSizeGrip::TvxSizeGrip;
  void MouseDown(TMouseButton Button, TShiftState Shift, float X, float Y) override {
    Heard.push_back("grip.down");
    TvxSizeGrip::MouseDown(Button, Shift, X, Y);
  }
};

class SizeGripWindow : public ::testing::Test {
 protected:
  static constexpr int Left = 140, Top = 100, W = 300, H = 200;

  void SetUp() override {
    ASSERT_TRUE(testsupport::UseBuiltInStyle());
    InstallQuartzCanvas();
    Heard.clear();
    Form = new TCustomForm(nullptr, true);
    Form->SetBounds(Left, Top, W, H);
    Form->Window().SetMinSize(80, 60);
    Scene = new TvxScene(Form);
    Scene->SetParentForm(Form);
    Scene->Fill().SetStyle(vgBrushSolid);
    Scene->Fill().SetColorValue(0xFF2B2B2B);
    Root = new TvxLayout(Scene);
    Root->SetHitTest(false);
    Scene->AddObject(Root);
  }
  void TearDown() override {
    if (Form) Form->Free();
    testsupport::DropBuiltInStyle();
  }
  void ShowAndSettle() {
    Form->Show();
    ASSERT_TRUE(RunLoopUntil([&] { return Scene->DrawCount() > 0 && Form->Window().NativeId() != 0; }));
    RunLoopFor(80);
  }
  std::string SX(double X) const { return std::to_string(int(Scene->LocalToScreen({float(X), 0}).X)); }
  std::string SY(double Y) const { return std::to_string(int(Scene->LocalToScreen({0, float(Y)}).Y)); }
  // Presses at (X, Y) of the scene, drags by (DX, DY) and releases; answers whether the window took that size
  // within AWaitMs.
  bool DragFrom(double X, double Y, int DX, int DY, int AWaitMs = 5000) {
    if (Xdotool({"mousemove", SX(X), SY(Y)}) != 0) return false;
    testsupport::RunLoopAfterInput(60);
    const std::string toX = std::to_string(std::stoi(SX(X)) + DX), toY = std::to_string(std::stoi(SY(Y)) + DY);
    if (Xdotool({"mousedown", "1"}) != 0) return false;
    testsupport::RunLoopAfterInput(50);
    if (Xdotool({"mousemove", toX, toY}) != 0) return false;
    const bool resized = RunLoopUntil([&] { return Form->Width() == W + DX && Form->Height() == H + DY; }, AWaitMs);
    Xdotool({"mouseup", "1"});
    testsupport::RunLoopAfterInput(50);
    return resized;
  }

  bool Opened = testsupport::OpenTestDisplayOrAbort();
  TCustomForm* Form = nullptr;
  TvxScene* Scene = nullptr;
  TvxLayout* Root = nullptr;
};

TEST_F(SizeGripWindow, PressOnASizeGrip_ResizesTheWindow_AndTheGripNeverHearsThePress) {
  auto* grip = new TListeningGrip(Scene);
  grip->SetBounds(W - 23, H - 23, 23, 23);
  grip->SetParent(Root);
  ShowAndSettle();
  ASSERT_NE(grip->StyleObject(), nullptr) << "the grip was painted without its look";
  EXPECT_TRUE(DragFrom(W - 8, H - 8, 40, 30));
  EXPECT_EQ(Form->Left(), Left);
  EXPECT_EQ(Form->Top(), Top);
  EXPECT_TRUE(Heard.empty());
}

TEST_F(SizeGripWindow, AStatusBarsGrip_ResizesTheWindow_WhileTheRestOfTheBarDoesNot) {
  auto* bar = new TvxStatusBar(Scene);
  bar->SetAlign(vaBottom);
  bar->SetHeight(22);
  bar->SetParent(Root);
  ShowAndSettle();
  // Pressed on the bar away from the grip: no resize.
  EXPECT_FALSE(DragFrom(W / 2.0, H - 11, 30, 20, 400));
  EXPECT_EQ(Form->Width(), W);
  // Pressed on the grip at the bar's right end.
  EXPECT_TRUE(DragFrom(W - 8, H - 11, 50, 25));
}

}  // namespace
