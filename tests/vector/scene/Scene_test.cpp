// The window-bound scene in a real window under the X server: what it paints and when, and how the display's
// pointer, key and drop events reach its objects.
#include "scene/Scene.h"

#include <glib.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "foundation/CanvasQuartz.h"
#include "classlib/ComponentStream.h"
#include "controls/Control.h"
#include "controls/ListBox.h"
#include "controls/Resources.h"
#include "scene/Form.h"
#include "visual/Animation.h"
#include "visual/Rectangle.h"
#include "support/Display.h"
#include "support/TempDir.h"
#include "ui/EventLoop.h"
#include "ui/Window.h"
#include "SceneFixture.h"

namespace {

using namespace scenetest;

TEST_F(SceneFixture, Screen_ShowsWhatTheSameTreeRenderedIntoABitmapShows) {
  Add("red", {10, 10, 110, 70}, 0xFFFF0000);
  TBox* ball = Add("ball", {80.5f, 40.25f, 200, 150}, 0xFF008000);
  ball->Round = true;
  TBox* blue = Add("blue", {150, 100, 290, 190}, 0x800000FF);
  blue->SetRotateAngle(10);
  ShowAndSettle();

  // The same tree, painted into a bitmap the way the scene paints: its white fill, then the root's hooks.
  TvxBitmap Bitmap(W, H);
  Bitmap.Clear(0xFFFFFFFF);
  TvxCanvas* C = Bitmap.Canvas();
  Scene->BeginUpdate();
  C->SetMatrix(Root->GetAbsoluteMatrix());
  Root->PaintTo(C, MakeRect(0, 0, W, H));
  Scene->EndUpdateNoInvalidate();

  testsupport::GrabWindowUntilPasses(Form->Window().NativeId(), [&](const testsupport::Screenshot& Shot) {
    ASSERT_EQ(Shot.Width, W);
    ASSERT_EQ(Shot.Height, H);
    // Curved and slanted edges are rasterised by the X server: those pixels may differ a little, all others match.
    int Worst = 0, Differ = 0;
    for (int Y = 0; Y < H; ++Y)
      for (int X = 0; X < W; ++X) {
        const uint32_t A = Shot.Pixels[size_t(Y) * W + X], B = Bitmap.GetScanline(Y)[X];
        if ((A & 0xFFFFFF) != (B & 0xFFFFFF)) ++Differ;
        for (int S = 0; S < 24; S += 8) Worst = std::max(Worst, std::abs(int((A >> S) & 255) - int((B >> S) & 255)));
      }
    EXPECT_LE(Worst, 24);
    EXPECT_LE(Differ, 600);  // about the outlines of the ellipse and the turned rectangle
    EXPECT_EQ(Shot.Pixels[size_t(20) * W + 20], 0xFFFF0000u);
    EXPECT_EQ(Shot.Pixels[size_t(5) * W + 5], 0xFFFFFFFFu);
  });
}

TEST_F(SceneFixture, Repaint_PaintsOnlyTheObjectsWholePixelRect_AndTwentyOneRectsBecomeTheirUnion) {
  TBox* Small = Add("small", {20.5f, 30.25f, 40, 50}, 0xFFFF0000);
  TBox* Far = Add("far", {200, 120, 260, 180}, 0xFF0000FF);
  ShowAndSettle();
  const int Draws = Scene->DrawCount();
  Small->Paints = Far->Paints = 0;
  Small->Repaint();
  ASSERT_TRUE(RunLoopUntil([&] { return Scene->DrawCount() > Draws; }));
  RunLoopFor(50);
  EXPECT_EQ(Scene->DrawCount(), Draws + 1);
  EXPECT_EQ(Small->Paints, 1);
  EXPECT_EQ(Far->Paints, 0);
  // A window's root runs its AfterPaint hook with each paint (a layer's does not).
  EXPECT_GT(Root->Paints, 0);
  EXPECT_EQ(Root->AfterPaints, Root->Paints);
  ASSERT_EQ(Small->SeenRects.size(), 1u);
  const TvxRect Expected = MakeRect(20, 30, 41, 51);
  EXPECT_EQ(Small->SeenRects[0].Left, Expected.Left);
  EXPECT_EQ(Small->SeenRects[0].Top, Expected.Top);
  EXPECT_GE(Small->SeenRects[0].Right, Expected.Right);
  EXPECT_LE(Small->SeenRects[0].Right, Expected.Right + 1);
  EXPECT_GE(Small->SeenRects[0].Bottom, Expected.Bottom);
  EXPECT_LE(Small->SeenRects[0].Bottom, Expected.Bottom + 1);

  // 21 scattered requests in one frame: one rectangle, their union.
  Small->Paints = 0;
  for (int K = 0; K < 21; ++K) Scene->AddUpdateRect(MakeRect(float(K * 13), float(K * 9), float(K * 13 + 3), float(K * 9 + 2)));
  ASSERT_TRUE(RunLoopUntil([&] { return Small->Paints > 0; }));
  ASSERT_EQ(Small->SeenRects.size(), 1u);
  EXPECT_EQ(Small->SeenRects[0].Left, 0);
  EXPECT_EQ(Small->SeenRects[0].Top, 0);
  EXPECT_EQ(Small->SeenRects[0].Right, 20 * 13 + 4);
  EXPECT_EQ(Small->SeenRects[0].Bottom, 20 * 9 + 3);
}

TEST_F(SceneFixture, AddUpdateRect_WidensToWholePixelsTowardZero) {
  TBox* Cover = Add("cover", {0, 0, W, H}, 0);
  ShowAndSettle();
  struct Case {
    TvxRect Asked, Painted;
  };
  const Case Cases[] = {{{10.2f, 5.7f, 20.2f, 30}, {10, 5, 21, 31}}, {{-0.5f, -0.5f, 3, 3}, {0, 0, 4, 4}}};
  for (const Case& C : Cases) {
    Cover->Paints = 0;
    Scene->AddUpdateRect(C.Asked);
    ASSERT_TRUE(RunLoopUntil([&] { return Cover->Paints > 0; }));
    ASSERT_EQ(Cover->SeenRects.size(), 1u);
    EXPECT_EQ(Cover->SeenRects[0].Left, C.Painted.Left);
    EXPECT_EQ(Cover->SeenRects[0].Top, C.Painted.Top);
    EXPECT_EQ(Cover->SeenRects[0].Right, C.Painted.Right);
    EXPECT_EQ(Cover->SeenRects[0].Bottom, C.Painted.Bottom);
  }
  // Outside the client area, or locked: no paint at all.
  const int Draws = Scene->DrawCount();
  Scene->AddUpdateRect(MakeRect(W + 5, 10, W + 20, 20));
  Scene->BeginUpdate();
  Cover->Repaint();
  Scene->EndUpdateNoInvalidate();
  RunLoopFor(150);
  EXPECT_EQ(Scene->DrawCount(), Draws);
  Scene->BeginUpdate();
  Scene->EndUpdate();
  ASSERT_TRUE(RunLoopUntil([&] { return Scene->DrawCount() > Draws; }));
  ASSERT_EQ(Cover->SeenRects.size(), 1u);
  EXPECT_EQ(Cover->SeenRects[0].Right, W);
  EXPECT_EQ(Cover->SeenRects[0].Bottom, H);
}

TEST_F(SceneFixture, APaintInsideAPaintLeavesTheOuterPaintAlone_AndIsPaintedLater) {
  TBox* Box = Add("box", {10, 10, 100, 100}, 0xFFFF0000);
  ShowAndSettle();
  size_t RectsAfter = 99;
  plat::draw::Context* ContextAfter = nullptr;
  plat::draw::Context* ContextBefore = nullptr;
  std::vector<uint32_t> Pixels(4);
  plat::draw::Surface Other(Pixels.data(), 2, 2);
  plat::draw::Context OtherContext(Other);
  Box->OnPainting = [&] {
    Box->OnPainting = nullptr;
    ContextBefore = Scene->GetCanvas()->Context();
    const plat::draw::Rect Nested[] = {{0, 0, 5, 5}, {7, 7, 9, 9}};
    Scene->PaintEvent(OtherContext, Nested);
    RectsAfter = size_t(Scene->GetUpdateRectsCount());
    ContextAfter = Scene->GetCanvas()->Context();
  };
  const int Draws = Scene->DrawCount();
  Box->Repaint();
  ASSERT_TRUE(RunLoopUntil([&] { return ContextAfter != nullptr; }));
  EXPECT_EQ(ContextAfter, ContextBefore);
  EXPECT_EQ(RectsAfter, Box->SeenRects.size());
  // The nested area was asked for again.
  ASSERT_TRUE(RunLoopUntil([&] { return Scene->DrawCount() >= Draws + 2; }));
}

TEST_F(SceneFixture, ATreeBuiltApartAndAddedAsARootRepaintsDownToItsLeaves) {
  TBox* tree = new TBox(Scene, "tree", 0);
  TBox* leaf = new TBox(Scene, "leaf", 0xFF00FF00);
  leaf->SetBounds(10, 10, 20, 20);
  leaf->SetParent(tree);
  ASSERT_EQ(leaf->Scene(), nullptr);
  Scene->AddObject(tree);
  EXPECT_EQ(leaf->Scene(), static_cast<IvxScene*>(Scene));
  ShowAndSettle();
  const int paints = leaf->Paints;
  leaf->Repaint();
  ASSERT_TRUE(RunLoopUntil([&] { return leaf->Paints > paints; }));
}

TEST_F(SceneFixture, Roots_AddedTwiceAreListedOnce_AndTheFirstFitsTheClientByItsScale) {
  Scene->AddObject(Root);
  EXPECT_EQ(Scene->GetRootCount(), 1);
  ShowAndSettle();
  Form->SetBounds(Left, Top, 400, 300);
  ASSERT_TRUE(RunLoopUntil([&] { return Scene->Width() == 400 && Scene->Height() == 300; }));
  EXPECT_EQ(Root->Width(), 400);
  EXPECT_EQ(Root->Height(), 300);
  Root->Scale().SetX(2);
  Root->Scale().SetY(2);
  Scene->FitRootToClient();
  EXPECT_EQ(Root->Width(), 200);
  EXPECT_EQ(Root->Height(), 150);
  Root->Scale().SetX(0);
  Scene->FitRootToClient();
  EXPECT_TRUE(std::isfinite(Root->Width()));
  EXPECT_EQ(Scene->GetUpdateRects(5).Right, 0);  // outside a paint: an empty rect, no stray read
}

TEST_F(SceneFixture, Pointer_HoverMovesFromObjectToObject_AndACapturedPressGetsItsReleaseOffTheObject) {
  TBox* A = Add("a", {20, 20, 80, 80}, 0xFFFF0000);
  Add("b", {120, 20, 180, 80}, 0xFF0000FF);
  A->SetAutoCapture(true);
  ShowAndSettle();
  MoveTo(50, 50);
  ASSERT_TRUE(RunLoopUntil([&] { return Logged("a.enter"); }));
  MoveTo(150, 50);
  ASSERT_TRUE(RunLoopUntil([&] { return Logged("b.move"); }));
  EXPECT_LT(IndexOf("a.leave"), IndexOf("b.enter"));
  EXPECT_LT(IndexOf("b.enter"), IndexOf("b.move"));
  EXPECT_TRUE(A->IsMouseOver() == false);

  Log.clear();
  MoveTo(30, 40);
  ASSERT_EQ(Xdotool({"mousedown", "1"}), 0);
  ASSERT_TRUE(RunLoopUntil([&] { return Logged("a.down 10,20"); }));
  EXPECT_EQ(Scene->GetCaptured(), A);
  MoveTo(250, 150);  // off every object
  ASSERT_EQ(Xdotool({"mouseup", "1"}), 0);
  ASSERT_TRUE(RunLoopUntil([&] { return Logged("a.up 230,130"); }));
  EXPECT_FALSE(Logged("b.enter"));
  EXPECT_EQ(Scene->GetCaptured(), nullptr);

  // A press while an object holds the capture goes to the object under the pointer all the same.
  Log.clear();
  Scene->SetCaptured(A);
  Scene->MouseDown(mbLeft, {ssLeft}, 150, 50);
  EXPECT_EQ(Log, (std::vector<std::string>{"b.down 30,30"}));
  Scene->SetCaptured(nullptr);
}

TEST_F(SceneFixture, PressOnEmptyArea_MovesTheBorderlessWindowByTheDrag) {
  Add("a", {20, 20, 80, 80}, 0xFFFF0000);
  ShowAndSettle();
  MoveTo(200, 150);
  ASSERT_EQ(Xdotool({"mousedown", "1"}), 0);
  testsupport::RunLoopAfterInput(50);
  for (int Step = 1; Step <= 4; ++Step) {
    ASSERT_EQ(Xdotool({"mousemove", std::to_string(Left + 200 + Step * 10), std::to_string(Top + 150 + Step * 5)}), 0);
    testsupport::RunLoopAfterInput(60);
  }
  ASSERT_EQ(Xdotool({"mouseup", "1"}), 0);
  ASSERT_TRUE(RunLoopUntil([&] { return Form->Left() == Left + 40 && Form->Top() == Top + 20; }));
  EXPECT_TRUE(Log.empty());  // no object heard the press or the release
}

TEST_F(SceneFixture, PressOnASizeGrip_ResizesTheWindowWithTheDiagonalCursor_NeverBelowItsMinimum) {
  TGrip* Grip = new TGrip(Scene, "grip", 0xFF808080);
  Grip->SetBounds(W - 16, H - 16, 16, 16);
  Grip->SetParent(Root);
  Form->Window().SetMinSize(60, 50);
  ShowAndSettle();
  MoveTo(W - 8, H - 8);
  // The move reaches the window when it does: under load, after MoveTo's short settle.
  EXPECT_TRUE(RunLoopUntil([&] { return Scene->ShownCursor() == crSizeNWSE; }));
  ASSERT_EQ(Xdotool({"mousedown", "1"}), 0);
  testsupport::RunLoopAfterInput(50);
  ASSERT_EQ(Xdotool({"mousemove", std::to_string(Left + W - 8 + 40), std::to_string(Top + H - 8 + 30)}), 0);
  ASSERT_TRUE(RunLoopUntil([&] { return Form->Width() == W + 40 && Form->Height() == H + 30; }));
  EXPECT_EQ(Scene->ShownCursor(), crSizeNWSE);
  EXPECT_FALSE(Logged("grip.down 8,8"));
  // Far past the top-left corner: the window stops at its minimum size.
  ASSERT_EQ(Xdotool({"mousemove", "0", "0"}), 0);
  ASSERT_TRUE(RunLoopUntil([&] { return Form->Width() == 60 && Form->Height() == 50; }));
  ASSERT_EQ(Xdotool({"mouseup", "1"}), 0);
  testsupport::RunLoopAfterInput(50);
  EXPECT_EQ(Form->Left(), Left);
}

TEST_F(SceneFixture, Keys_TabAndShiftTabMoveTheFocus_TypedAndControlCharactersReachTheFocusedObject) {
  TBox* A = Add("a", {10, 10, 50, 50}, 0xFFFF0000);
  TBox* B = Add("b", {60, 10, 100, 50}, 0xFF00FF00);
  TBox* C = Add("c", {110, 10, 150, 50}, 0xFF0000FF);
  for (TBox* X : {A, B, C}) X->SetCanFocused(true);
  ShowAndSettle();
  Focus();
  ASSERT_EQ(Xdotool({"key", "Tab"}), 0);
  ASSERT_TRUE(RunLoopUntil([&] { return Scene->GetFocused() == A; }));
  C->SetFocus();
  ASSERT_EQ(Xdotool({"key", "Tab"}), 0);
  ASSERT_TRUE(RunLoopUntil([&] { return Scene->GetFocused() == A; }));
  ASSERT_EQ(Xdotool({"key", "shift+Tab"}), 0);
  ASSERT_TRUE(RunLoopUntil([&] { return Scene->GetFocused() == C; }));
  ASSERT_EQ(Xdotool({"key", "shift+Tab"}), 0);
  ASSERT_TRUE(RunLoopUntil([&] { return Scene->GetFocused() == B; }));

  Log.clear();
  ASSERT_EQ(Xdotool({"key", "a", "ctrl+c"}), 0);
  ASSERT_TRUE(RunLoopUntil([&] { return Logged("b.keyup 0 99"); }));
  // "a": the key (65), then the character as a press and release with key 0.
  EXPECT_TRUE(Logged("b.keydown 65 0"));
  EXPECT_TRUE(Logged("b.keydown 0 97"));
  EXPECT_TRUE(Logged("b.keyup 0 97"));
  EXPECT_TRUE(Logged("b.keydown 0 99 ctrl"));
}

TEST_F(SceneFixture, Tab_MovesBetweenJustTwoControlsToo) {
  TBox* A = Add("a", {10, 10, 50, 50}, 0xFFFF0000);
  TBox* B = Add("b", {60, 10, 100, 50}, 0xFF00FF00);
  A->SetCanFocused(true);
  B->SetCanFocused(true);
  ShowAndSettle();
  A->SetFocus();
  uint16_t Key = 9;
  Scene->KeyDown(Key, {});
  EXPECT_EQ(Scene->GetFocused(), B);
  EXPECT_EQ(Key, 0);
  Scene->KeyDown(Key = 9, {});
  EXPECT_EQ(Scene->GetFocused(), A);
}

TEST_F(SceneFixture, Tab_FollowsTheTabOrder_DepthFirst_SkippingHiddenAndDisabledObjects) {
  TBox* A = Add("a", {10, 10, 40, 40}, 0xFFFF0000);
  TBox* Panel = Add("panel", {50, 10, 200, 100}, 0xFFEEEEEE);
  TBox* P1 = Add("p1", {5, 5, 30, 30}, 0xFF00FF00, Panel);
  TBox* P2 = Add("p2", {40, 5, 70, 30}, 0xFF00FF00, Panel);
  TBox* Hidden = Add("hidden", {80, 5, 100, 30}, 0xFF00FF00, Panel);
  TBox* Off = Add("off", {210, 10, 240, 40}, 0xFF0000FF);
  TBox* B = Add("b", {250, 10, 280, 40}, 0xFF0000FF);
  for (TBox* X : {A, Panel, P1, P2, Hidden, Off, B}) X->SetCanFocused(true);
  Hidden->SetVisible(false);
  Off->SetEnabled(false);
  // Child order a, panel, off, b; the tab order puts b first and, inside the panel, p2 before p1.
  B->SetTabOrder(0);
  P2->SetTabOrder(0);
  ShowAndSettle();
  Focus();
  const std::vector<TvxVisualObject*> Forward = {B, A, Panel, P2, P1, B};
  for (TvxVisualObject* Expected : Forward) {
    ASSERT_EQ(Xdotool({"key", "Tab"}), 0);
    ASSERT_TRUE(RunLoopUntil([&] { return Scene->GetFocused() == Expected; })) << Expected->Name();
  }
  const std::vector<TvxVisualObject*> Backward = {P1, P2, Panel, A, B};
  for (TvxVisualObject* Expected : Backward) {
    uint16_t Key = 9;
    Scene->KeyDown(Key, {ssShift});
    EXPECT_EQ(Scene->GetFocused(), Expected) << Expected->Name();
  }
}

// Screenshots of the bar at its place while the clock's timer runs on the main loop.
TEST_F(SceneFixture, Caret_BlinksOnTheClocksTimerAtItsPlace_AndStaysSolidWithoutAnimatedCarets) {
  // The bar's middle, blue on white: shown (mostly blue) or gone (mostly white).
  auto BarIs = [](bool Shown) {
    return [Shown](const testsupport::Screenshot& Shot) {
      ASSERT_EQ(Shot.Pixels.size(), size_t(W) * H);
      const int Red = int((Shot.Pixels[size_t(40) * W + 61] >> 16) & 255);
      if (Shown)
        EXPECT_LT(Red, 64);
      else
        EXPECT_GT(Red, 192);
    };
  };
  for (bool Animated : {true, false}) {
    SCOPED_TRACE(Animated);
    Scene->SetAnimatedCaret(Animated);
    TBox* Edit = Add(Animated ? "edit" : "still", {20, 20, 220, 80}, 0);
    ShowAndSettle();
    const uint64_t Id = Form->Window().NativeId();
    Edit->SetCaretPos({40.5f, 10.5f});  // (40, 10) in the box: (60, 30) in the window
    Edit->ShowCaret();
    // Every screenshot taken is kept, to see that nothing but the bar is ever drawn.
    std::vector<testsupport::Screenshot> Seen;
    auto Until = [&](bool Shown, int TimeoutMs = 10000) {
      testsupport::GrabWindowUntilPasses(
          Id,
          [&](const testsupport::Screenshot& Shot) {
            Seen.push_back(Shot);
            BarIs(Shown)(Shot);
          },
          TimeoutMs);
    };
    // The bar comes; blinking, it goes and comes back; still, it stays over several blinks' time.
    Until(true);
    if (Animated) {
      Until(false, 30000);
      Until(true, 30000);
    } else {
      for (int K = 0; K < 6; ++K) {
        RunLoopFor(30 + 17 * K);  // uneven steps, so the samples cannot keep to one phase of a blink
        Seen.push_back(testsupport::GrabWindow(Id));
        BarIs(true)(Seen.back());
      }
    }
    Edit->HideCaret();
    Until(false);
    // Outside the 3 x 20 bar nothing is drawn at any time, and blue on white keeps the blue channel full.
    for (const testsupport::Screenshot& Shot : Seen) {
      ASSERT_EQ(Shot.Pixels.size(), size_t(W) * H);
      EXPECT_EQ(Shot.Pixels[size_t(40) * W + 59], 0xFFFFFFFFu);
      EXPECT_EQ(Shot.Pixels[size_t(40) * W + 63], 0xFFFFFFFFu);
      EXPECT_EQ(Shot.Pixels[size_t(29) * W + 61], 0xFFFFFFFFu);
      EXPECT_EQ(Shot.Pixels[size_t(50) * W + 61], 0xFFFFFFFFu);
      EXPECT_EQ(Shot.Pixels[size_t(40) * W + 61] & 0xFF, 0xFFu);
    }
    Edit->Free();
  }
}

// What Draw leaves in a pixel nothing paints, for each background rule; painted into a bitmap of our own.
TEST_F(SceneFixture, Background_FillsClearsOrLeavesThePixelsByTransparencyAndFill) {
  struct Case {
    bool Transparency, OnForm;
    TvxBrushStyle Style;
    TvxColor Color;
    uint32_t Expected;  // premultiplied; the bitmap starts as 0xFF336699
  };
  const Case Cases[] = {
      {false, true, vgBrushSolid, 0xFFFFFFFF, 0xFFFFFFFF},  // opaque fill
      {false, true, vgBrushNone, 0xFF000000, 0x00000000},   // no fill: cleared
      {false, true, vgBrushSolid, 0x00123456, 0x00000000},  // a see-through solid fill clears too
      {true, true, vgBrushNone, 0xFF000000, 0x00000000},    // see-through window: cleared
      {true, true, vgBrushSolid, 0x80FF0000, 0xFF99334C},   // half red blended over what was there
      {true, false, vgBrushNone, 0xFF000000, 0xFF336699},   // not on a form: no background at all
  };
  ShowAndSettle();
  for (const Case& C : Cases) {
    SCOPED_TRACE(testing::Message() << C.Transparency << C.OnForm << C.Style);
    Scene->SetParentForm(C.OnForm ? Form : nullptr);
    Scene->SetTransparency(C.Transparency);
    Scene->Fill().SetStyle(C.Style);
    Scene->Fill().SetColorValue(C.Color);
    std::vector<uint32_t> Pixels(size_t(W) * H, 0xFF336699);
    plat::draw::Surface Target(Pixels.data(), W, H);
    {
      plat::draw::Context Ctx(Target);
      const plat::draw::Rect Dirty[] = {{0, 0, 50, 40}};
      Ctx.ClipRects(Dirty);  // as the display clips its paints
      Scene->PaintEvent(Ctx, Dirty);
    }
    Target.Flush();
    EXPECT_EQ(Pixels[size_t(10) * W + 10], C.Expected);
    EXPECT_EQ(Pixels[size_t(100) * W + 100], 0xFF336699u);  // outside the dirty rect
    EXPECT_EQ(Scene->GetUpdateRectsCount(), 0);
  }
}

TEST_F(SceneFixture, Loaded_PaintsEverythingOnceAboutAMillisecondLater) {
  ShowAndSettle();
  TBox* Cover = Add("cover", {0, 0, W, H}, 0);
  RunLoopFor(100);
  EXPECT_EQ(Scene->FirstPaintTimer(), nullptr);  // made by code: no timer
  Cover->Paints = 0;
  Scene->Loaded();
  ASSERT_NE(Scene->FirstPaintTimer(), nullptr);
  ASSERT_TRUE(RunLoopUntil([&] { return Cover->Paints > 0; }, 1000));
  EXPECT_EQ(Scene->FirstPaintTimer(), nullptr);
  ASSERT_EQ(Cover->SeenRects.size(), 1u);
  EXPECT_EQ(Cover->SeenRects[0].Right, W);
  EXPECT_EQ(Cover->SeenRects[0].Bottom, H);
}

TEST_F(SceneFixture, Wheel_ClimbsTheVisualParentsUntilOneTakesIt_ACapturedObjectGetsItWherever) {
  TBox* Outer = Add("outer", {10, 10, 150, 150}, 0);
  TBox* Inner = Add("inner", {10, 10, 50, 50}, 0, Outer);
  TBox* Other = Add("other", {200, 10, 250, 50}, 0);
  std::vector<std::string> Wheel;
  Inner->OnMouseWheel = [&](TPersistent*, TShiftState, int32_t, TvxPoint, bool&) { Wheel.push_back("inner"); };
  Outer->OnMouseWheel = [&](TPersistent*, TShiftState, int32_t D, TvxPoint, bool& Handled) {
    Wheel.push_back("outer " + std::to_string(D));
    Handled = true;
  };
  Other->OnMouseWheel = [&](TPersistent*, TShiftState, int32_t, TvxPoint, bool&) { Wheel.push_back("other"); };
  ShowAndSettle();
  Scene->MouseMove({}, 30, 30);
  EXPECT_TRUE(Scene->MouseWheel({}, -120));
  EXPECT_EQ(Wheel, (std::vector<std::string>{"inner", "outer -120"}));
  // The control's own handler comes first; taking the wheel keeps it from the object under the pointer's parents
  // only, not from that object.
  Wheel.clear();
  Scene->OnMouseWheel = [&](TPersistent*, TShiftState, int32_t, TvxPoint, bool& Handled) {
    Wheel.push_back("scene");
    Handled = true;
  };
  EXPECT_TRUE(Scene->MouseWheel({}, -120));
  EXPECT_EQ(Wheel, (std::vector<std::string>{"scene", "inner"}));
  Scene->OnMouseWheel.Clear();
  Wheel.clear();
  Scene->SetCaptured(Other);
  Scene->MouseWheel({}, 120);
  Scene->SetCaptured(nullptr);
  EXPECT_EQ(Wheel, (std::vector<std::string>{"other"}));
}

// A list scrolled through the window: the wheel over an item climbs through the list's content to the list, keys
// reach it focused, and only the repaints the scrolling asks for bring the new items on screen.
TEST_F(SceneFixture, ScrollingList_TakesTheWheelOverItsItemsAndItsKeys_AndTheWindowShowsWhatScrolledIn) {
  auto colour = [](int I) { return TvxColor(0xFF000000u | uint32_t(I * 12) << 16 | uint32_t(255 - I * 12)); };
  auto* list = new TvxListBox(Scene);
  list->SetBounds(10, 10, 100, 100);
  list->SetItemHeight(20);
  list->SetParent(Root);
  for (int i = 0; i < 20; ++i) {
    auto* item = new TvxListBoxItem(Scene);
    item->SetParent(list);
    auto* stripe = new TvxRectangle(Scene);
    stripe->SetAlign(vaClient);
    stripe->SetHitTest(false);
    stripe->Fill().SetColorValue(colour(i));
    stripe->Stroke().SetStyle(vgBrushNone);
    stripe->SetParent(item);
  }
  ShowAndSettle();
  // The window comes to show the colour there (a paint asked for reaches the screen in its own time).
  auto shows = [&](int X, int Y, TvxColor Colour) {
    testsupport::GrabWindowUntilPasses(Form->Window().NativeId(), [&](const testsupport::Screenshot& Shot) {
      ASSERT_EQ(Shot.Pixels.size(), size_t(W) * H);
      EXPECT_EQ(Shot.Pixels[size_t(Y) * W + X], Colour);
    });
  };
  // Left as the window shows them, unstyled or styled: the items' colours decide.
  const float inset = list->ViewportRect().Top;
  shows(50, 15 + int(inset), colour(0));

  Scene->MouseMove({}, 50, 50);
  int draws = Scene->DrawCount();
  EXPECT_TRUE(Scene->MouseWheel({}, -240));
  EXPECT_EQ(list->ViewportPosition(), MakePoint(0, 40));
  ASSERT_TRUE(RunLoopUntil([&] { return Scene->DrawCount() > draws; }));
  shows(50, 15 + int(inset), colour(2));

  list->SetFocus();
  draws = Scene->DrawCount();
  uint16_t key = 35;  // End
  Scene->KeyDown(key, {});
  EXPECT_EQ(list->ItemIndex(), 19);
  ASSERT_TRUE(RunLoopUntil([&] { return Scene->DrawCount() > draws; }));
  const TvxRect vp = list->ViewportRect();
  EXPECT_EQ(list->ViewportPosition().Y, 400 - RectHeight(vp));
  shows(50, 10 + int(vp.Bottom) - 5, colour(19));
}

TEST_F(SceneFixture, Keys_CommandShortcutsBecomeCtrlCharacters_CommandAStaysAKey) {
  TBox* A = Add("a", {10, 10, 50, 50}, 0);
  A->SetCanFocused(true);
  ShowAndSettle();
  A->SetFocus();
  Log.clear();
  uint16_t Key = 86;  // V
  Scene->KeyDown(Key, {ssMeta});
  EXPECT_EQ(Key, 86);  // the caller's key is left alone
  EXPECT_EQ(Log, (std::vector<std::string>{"a.keydown 0 118 ctrl", "a.keyup 0 118"}));
  Log.clear();
  Scene->KeyDown(Key = 65, {ssMeta});
  EXPECT_EQ(Log, (std::vector<std::string>{"a.keydown 65 0"}));
  // The control's own key handler runs first and may change the key.
  Log.clear();
  Scene->OnKeyDown = [](TPersistent*, uint16_t& K, TShiftState) {
    if (K == 27) K = 66;
  };
  Scene->KeyDown(Key = 27, {});
  EXPECT_EQ(Log, (std::vector<std::string>{"a.keydown 66 0"}));
  Scene->OnKeyDown.Clear();
  // A typed control code from Ctrl+Z arrives as "z"; an invalid UTF-8 byte crashes nothing.
  Log.clear();
  std::string Typed = "\x1A";
  Scene->UTF8KeyPress(Typed);
  EXPECT_TRUE(Typed.empty());
  EXPECT_EQ(Log, (std::vector<std::string>{"a.keydown 0 122", "a.keyup 0 122"}));
  Typed = "\xFF";
  Scene->UTF8KeyPress(Typed);
}

TEST_F(SceneFixture, Stream_WritesTheDesignValuesAndTheStoredRoots) {
  TMemoryStream Binary, Text;
  WriteComponentBinary(Binary, *Scene);
  Binary.SetPosition(0);
  ObjectBinaryToText(Binary, Text);
  const std::string Out = Text.AsString();
  EXPECT_NE(Out.find("DesignSnapGridShow = False"), std::string::npos) << Out;
  EXPECT_NE(Out.find("DesignSnapToLines = True"), std::string::npos) << Out;
  EXPECT_EQ(Out.find("AnimatedCaret"), std::string::npos) << Out;  // at its default
  EXPECT_NE(Out.find("object TvxVisualObject"), std::string::npos) << Out;  // the stored root
}

TEST_F(SceneFixture, Style_MovesTheSceneBetweenContainersHostLists_AndAFreedContainerIsForgotten) {
  auto* A = new TvxResources(nullptr);
  auto* B = new TvxResources(nullptr);
  Scene->SetStyle(A);
  EXPECT_EQ(A->SceneCount(), 1);
  Scene->SetStyle(B);
  EXPECT_EQ(A->SceneCount(), 0);
  EXPECT_EQ(B->SceneCount(), 1);
  B->Free();
  EXPECT_EQ(Scene->GetStyle(), nullptr);

  // A scene that goes leaves its container's list.
  Scene->SetStyle(A);
  Form->Free();
  Form = nullptr;
  EXPECT_EQ(A->SceneCount(), 0);
  A->UpdateScenes();
  A->Free();
}

TEST_F(SceneFixture, ActiveControl_TakesTheFocusWhenSet_IsWritten_AndIsForgottenWhenFreed) {
  auto* Ok = new TvxControl(Scene);
  Ok->SetName("ok");
  Ok->SetCanFocused(true);
  Ok->SetBounds(10, 10, 40, 20);
  Ok->SetParent(Root);
  Scene->SetActiveControl(Ok);
  EXPECT_EQ(Scene->GetActiveControl(), Ok);
  EXPECT_EQ(Scene->GetFocused(), Ok);

  TMemoryStream Binary, Text;
  WriteComponentBinary(Binary, *Scene);
  Binary.SetPosition(0);
  ObjectBinaryToText(Binary, Text);
  EXPECT_NE(Text.AsString().find("ActiveControl = ok"), std::string::npos) << Text.AsString();

  Ok->Free();
  EXPECT_EQ(Scene->GetActiveControl(), nullptr);
  EXPECT_EQ(Scene->GetFocused(), nullptr);
}

TEST_F(SceneFixture, DialogKeys_GoToTheRootFirst_AnEscItTakesLeavesTheFormAlone) {
  TBox* Button = Add("button", {10, 10, 50, 50}, 0);
  TBox* Edit = Add("edit", {60, 10, 100, 50}, 0);
  Button->TakeKey = 27;
  Edit->SetCanFocused(true);
  ShowAndSettle();
  Edit->SetFocus();
  Log.clear();
  uint16_t Key = 27;
  Scene->KeyDown(Key, {});
  EXPECT_EQ(Form->ModalResult(), mrNone);
  // The taken key goes on as key 0.
  EXPECT_EQ(Log, (std::vector<std::string>{"button.dialogkey 27", "edit.keydown 0 0"}));
  // An Enter nobody takes reaches the focused object.
  Log.clear();
  Scene->KeyDown(Key = 13, {});
  EXPECT_EQ(Log, (std::vector<std::string>{"edit.keydown 13 0"}));
  // Without a root: no dialog keys, and Tab is an ordinary key.
  Scene->RemoveObject(Root);
  Log.clear();
  Scene->SetFocused(Edit);
  Scene->KeyDown(Key = 9, {});
  EXPECT_EQ(Log, (std::vector<std::string>{"edit.keydown 9 0"}));
  Scene->AddObject(Root);
}

gboolean PressEscape(gpointer Data) {
  auto* Form = static_cast<TCustomForm*>(Data);
  // Started, not waited for: the modal loop has to keep running meanwhile.
  const std::string Id = std::to_string(Form->Window().NativeId());
  const gchar* Argv[] = {"xdotool", "windowfocus", "--sync", Id.c_str(), "key", "Escape", nullptr};
  g_spawn_async(nullptr, const_cast<gchar**>(Argv), nullptr, G_SPAWN_SEARCH_PATH, nullptr, nullptr, nullptr, nullptr);
  return G_SOURCE_REMOVE;
}

gboolean GiveUp(gpointer Data) {
  static_cast<TCustomForm*>(Data)->SetModalResult(99);
  return G_SOURCE_REMOVE;
}

TEST_F(SceneFixture, Esc_ThatTheRootDoesNotTakeClosesTheModalFormAsCancel_AndNeverReachesTheFocus) {
  TBox* A = Add("a", {10, 10, 50, 50}, 0xFFFF0000);
  A->SetCanFocused(true);
  A->SetFocus();
  g_timeout_add(300, PressEscape, Form);
  const guint Guard = g_timeout_add(8000, GiveUp, Form);
  const int Result = Form->ShowModal();
  g_source_remove(Guard);
  EXPECT_EQ(Result, mrCancel);
  EXPECT_FALSE(Form->Visible());
  EXPECT_FALSE(Logged("a.keydown 27 0"));
}

TEST_F(SceneFixture, FileDrag_ATargetFreedDuringTheDragHearsNothingMore) {
  TBox* Target = Add("target", {10, 10, 100, 100}, 0);
  Target->AcceptDrops = true;
  ShowAndSettle();
  const std::vector<std::u16string> Files{u"/tmp/a.png"};
  EXPECT_TRUE(Scene->DragFilesWithin(Files, 50, 50));
  ASSERT_EQ(SceneDragTarget(), Target);
  Target->Free();
  EXPECT_EQ(SceneDragTarget(), nullptr);
  EXPECT_FALSE(Scene->DragFilesDrop(Files, 50, 50));  // nothing took it; would reach freed memory
  EXPECT_FALSE(Logged("target.drop 50,50"));
  // Where nothing takes the files the drag is refused, so the source shows it.
  EXPECT_FALSE(Scene->DragFilesWithin(Files, 50, 50));
}

TEST_F(SceneFixture, ObjectDrag_GoesToTheAcceptingObjectUnderThePointer_NeverOntoItself) {
  TBox* A = Add("a", {20, 20, 80, 80}, 0xFFFF0000);
  TBox* B = Add("b", {150, 20, 250, 120}, 0xFF0000FF);
  A->SetDragMode(vgDragAutomatic);
  A->AcceptDrops = true;
  B->AcceptDrops = true;
  ShowAndSettle();
  MoveTo(50, 50);
  ASSERT_EQ(Xdotool({"mousedown", "1"}), 0);
  ASSERT_TRUE(RunLoopUntil([&] { return Scene->NativeDragObject() == A; }));
  MoveTo(55, 52);
  MoveTo(60, 55);
  EXPECT_FALSE(Logged("a.dragenter"));
  MoveTo(190, 60);
  MoveTo(200, 70);
  ASSERT_TRUE(RunLoopUntil([&] { return Logged("b.dragenter"); }));
  ASSERT_EQ(Xdotool({"mouseup", "1"}), 0);
  ASSERT_TRUE(RunLoopUntil([&] { return Logged("b.drop 200,70"); }));
  EXPECT_EQ(Scene->NativeDragObject(), nullptr);
  EXPECT_EQ(SceneDragTarget(), nullptr);
}

TEST_F(SceneFixture, LocalToScreen_TruncatesBeforeConverting) {
  ShowAndSettle();
  const TvxPoint P = Scene->LocalToScreen({10.9f, -0.5f}), Q = Scene->LocalToScreen({10, 0});
  EXPECT_EQ(P.X, Q.X);
  EXPECT_EQ(P.Y, Q.Y);
  EXPECT_EQ(Q.X, Left + 10);
  EXPECT_EQ(Q.Y, Top);
}

TEST_F(SceneFixture, TheLastHostToGoTakesTheAnimationClock_TheNextStartMakesANewOne) {
  auto StartAnimation = [](TvxObject* Parent) {
    auto* A = new TvxAnimation(Parent);
    A->SetDuration(10);
    A->SetParent(Parent);
    A->Start();
    return A;
  };
  TvxScene* Second = new TvxScene(nullptr);
  TBox* SecondRoot = new TBox(Second, "second", 0);
  Second->AddObject(SecondRoot);
  StartAnimation(Root);
  ASSERT_NE(AniThread(), nullptr);
  Second->Free();
  EXPECT_NE(AniThread(), nullptr);
  Form->Free();
  Form = nullptr;
  EXPECT_EQ(AniThread(), nullptr);

  TvxScene* Third = new TvxScene(nullptr);
  TBox* ThirdRoot = new TBox(Third, "third", 0);
  Third->AddObject(ThirdRoot);
  StartAnimation(ThirdRoot);
  EXPECT_NE(AniThread(), nullptr);
  Third->Free();
  EXPECT_EQ(AniThread(), nullptr);
}

class SceneDrop : public SceneFixture {
 protected:
  testsupport::TempDir Dir;
};

TEST_F(SceneDrop, FilesDroppedFromAnotherProgramReachTheObjectUnderThePointerInUtf16) {
  TBox* Target = Add("target", {150, 50, 280, 180}, 0xFF00FF00);
  Target->AcceptDrops = true;
  Add("refuser", {10, 10, 100, 100}, 0xFFFF0000);
  ShowAndSettle();
  const std::string A = (Dir / "\xC3\xA9t\xC3\xA9.png").string(), B = (Dir / "two.jpg").string();
  gchar* UA = g_filename_to_uri(A.c_str(), nullptr, nullptr);
  gchar* UB = g_filename_to_uri(B.c_str(), nullptr, nullptr);
  const std::string Ready = (Dir / "ready").string();
  testsupport::Background Source({LUMI_DRAG_SOURCE, "600", "500", Ready, UA, UB});
  g_free(UA);
  g_free(UB);
  ASSERT_TRUE(RunLoopUntil([&] { return std::filesystem::exists(Ready); }, testsupport::ProgramStartMs));
  RunLoopFor(100);
  ASSERT_EQ(Xdotool({"mousemove", "--sync", "640", "540"}), 0);
  ASSERT_EQ(Xdotool({"mousedown", "1"}), 0);
  const int TX = std::stoi(SX(200)), TY = std::stoi(SY(100));
  for (int Step = 1; Step <= 12; ++Step) {
    ASSERT_EQ(Xdotool({"mousemove", std::to_string(640 + (TX - 640) * Step / 12),
                       std::to_string(540 + (TY - 540) * Step / 12)}), 0);
    RunLoopFor(40);
  }
  ASSERT_TRUE(RunLoopUntil([&] { return Logged("target.dragenter"); }));
  ASSERT_EQ(Xdotool({"mouseup", "1"}), 0);
  ASSERT_TRUE(RunLoopUntil([&] { return Logged("target.drop 200,100"); }));
  EXPECT_FALSE(Logged("target.dragleave"));
  ASSERT_EQ(Target->Dropped.size(), 2u);
  const std::u16string Expected = Utf8ToUtf16(A);
  EXPECT_EQ(Target->Dropped[0], Expected);
  EXPECT_EQ(Target->Dropped[1], Utf8ToUtf16(B));
  EXPECT_EQ(Target->DroppedData, Expected);
  EXPECT_EQ(SceneDragTarget(), nullptr);
}

}  // namespace
