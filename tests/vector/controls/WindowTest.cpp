/*
 * Puts a form with a solid dark background on the display, works it with xdotool and checks the
 * pixels its window shows. SetUp builds the form, scene and root layout without showing them, so a
 * test places its controls first and then calls Show, which waits for the native window that focus
 * and screenshots need. Moves, clicks and keys run the loop afterwards, so their effect can be
 * checked on return.
 */
#include "WindowTest.h"

#include <string>

#include "Engine.h"
#include "ui/Window.h"

namespace testsupport {

void TWindowTest::SetUpTestSuite() { InitializeVectorEngine(); }

void TWindowTest::TearDownTestSuite() { FinalizeVectorEngine(); }

void TWindowTest::SetUp() {
  Form = new TCustomForm(nullptr, true);
  Scene = new TvxScene(Form);
  Scene->SetParentForm(Form);
  Scene->Fill().SetStyle(vgBrushSolid);
  Scene->Fill().SetColorValue(0xFF2B2B2B);
  Root = new TvxLayout(Scene);
  Scene->AddObject(Root);
}

void TWindowTest::TearDown() {
  // A button a test left pressed belongs to the display and would outlast the form.
  Xdotool({"mouseup", "1"});
  if (Form) Form->Free();
}

void TWindowTest::Show() {
  Form->SetBounds(Left, Top, Width, Height);
  Root->SetBounds(0, 0, float(Width), float(Height));
  Form->Show();
  ASSERT_TRUE(RunLoopUntil([&] { return Scene->DrawCount() > 0 && Form->Window().NativeId() != 0; }));
  RunLoopFor(100);
  Xdotool({"windowfocus", "--sync", std::to_string(Form->Window().NativeId())});
  RunLoopAfterInput(50);
}

TvxPoint TWindowTest::OnScreen(TvxVisualObject* AObject, float X, float Y) {
  return AObject->Scene()->LocalToScreen(AObject->LocalToAbsolute({X, Y}));
}

void TWindowTest::MoveTo(TvxVisualObject* AObject, float X, float Y) {
  const TvxPoint p = OnScreen(AObject, X, Y);
  ASSERT_EQ(Xdotool({"mousemove", std::to_string(int(p.X)), std::to_string(int(p.Y))}), 0);
  RunLoopAfterInput(60);
}

void TWindowTest::ClickAt(TvxVisualObject* AObject, float X, float Y) {
  // Without this wait, two calls in a row could count as a double click.
  PauseBeyondDoubleClick();
  MoveTo(AObject, X, Y);
  ASSERT_EQ(Xdotool({"click", "1"}), 0);
  RunLoopAfterInput(120);
}

void TWindowTest::Key(const char* AKey) {
  ASSERT_EQ(Xdotool({"key", AKey}), 0);
  RunLoopAfterInput(80);
}

void TWindowTest::ExpectPixels(
    const std::function<void(const std::function<uint32_t(TvxVisualObject*, float, float)>&)>& ACheck) {
  GrabWindowUntilPasses(Form->Window().NativeId(), [&](const Screenshot& AShot) {
    ASSERT_EQ(AShot.Width, Width);
    ASSERT_EQ(AShot.Height, Height);
    ACheck([&](TvxVisualObject* AObject, float X, float Y) -> uint32_t {
      const TvxPoint p = AObject->LocalToAbsolute({X, Y});
      // int() cuts toward zero: (10.7, 2.2) in a 420 wide shot reads index 2 * 420 + 10 = 850.
      const int x = int(p.X), y = int(p.Y);
      if (x < 0 || y < 0 || x >= AShot.Width || y >= AShot.Height) return 0;
      return AShot.Pixels[size_t(y) * size_t(AShot.Width) + size_t(x)];
    });
  });
}

}  // namespace testsupport
