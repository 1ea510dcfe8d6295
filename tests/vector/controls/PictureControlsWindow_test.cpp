// The picture controls, the HUD window, the close buttons and the busy indicator in real windows under the X
// server, worked with the display's pointer and wheel as a user works them: one case per thing users rely on.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "BuiltInStyle.h"
#include "controls/AniIndicator.h"
#include "controls/CloseButton.h"
#include "controls/HudWindow.h"
#include "controls/ImageControl.h"
#include "controls/ImageViewer.h"
#include "controls/SizeGrip.h"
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

// Each case puts controls in a real form, sends pointer input through xdotool and then runs the
// loop until an expected state appears. The cases sit in one table and run in a fixed order:
// Build, ShowAndSettle, Act, Done. Every case gets a fresh form, and the lambdas pass what they
// built to one another through locals captured by reference. These constants place the form and
// are also the base of the expected results, so a drag by (50, 30) must end at Left + 50, Top +
// 30.
constexpr int Left = 160, Top = 120, W = 430, H = 363;

// The members are public because the case lambdas reach them through a PictureControlsWindow&,
// which protected access from the class TEST_F derives would not allow.
class PictureControlsWindow : public ::testing::Test {
 public:
  void SetUp() override {
    ASSERT_TRUE(testsupport::UseBuiltInStyle());
    InstallQuartzCanvas();
    Form = new TCustomForm(nullptr, true);
    Form->SetBounds(Left, Top, W, H);
    Form->Window().SetMinSize(150, 150);
    Scene = new TvxScene(Form);
    Scene->SetParentForm(Form);
    Scene->Fill().SetStyle(vgBrushSolid);
    Scene->Fill().SetColorValue(0xFF202020);
    Root = new TvxLayout(Scene);
    Root->SetHitTest(false);
    Scene->AddObject(Root);
  }
  // Runs between cases as well as at the end of the test, so the next SetUp has to assign Form
  // again.
  void TearDown() override {
    if (Form) Form->Free();
    testsupport::DropBuiltInStyle();
  }
  void ShowAndSettle() {
    Form->Show();
    // Input needs a target: before the native window exists and a first frame is drawn, screen
    // points mean nothing to the X server.
    ASSERT_TRUE(RunLoopUntil([&] { return Scene->DrawCount() > 0 && Form->Window().NativeId() != 0; }));
    RunLoopFor(100);
  }
  // The screen point of a point of AObject, in xdotool's words.
  std::vector<std::string> At(TvxVisualObject* AObject, float X, float Y) {
    // Goes from the object to the scene and from there to the screen. For a button at (20, 20),
    // its point (9, 9) is (29, 29) in the scene, and the window's place on the screen comes on
    // top. The position is read at the call, so it goes stale once the window moves.
    const TvxPoint s = Scene->LocalToScreen(AObject->LocalToAbsolute({X, Y}));
    return {std::to_string(int(s.X)), std::to_string(int(s.Y))};
  }
  bool MoveTo(TvxVisualObject* AObject, float X, float Y) {
    const auto p = At(AObject, X, Y);
    const bool ok = Xdotool({"mousemove", p[0], p[1]}) == 0;
    testsupport::RunLoopAfterInput(60);
    return ok;
  }
  bool Click(TvxVisualObject* AObject, float X, float Y) {
    // The click carries no coordinates and lands wherever the pointer is, so the move has to
    // succeed first.
    if (!MoveTo(AObject, X, Y) || Xdotool({"click", "1"}) != 0) return false;
    testsupport::RunLoopAfterInput(60);
    return true;
  }
  // Presses at a point of AObject, moves the pointer by (DX, DY) in steps and releases there.
  bool Drag(TvxVisualObject* AObject, float X, float Y, int DX, int DY) {
    // The start point is taken once, before the press. A title bar drag moves the window with the
    // pointer, and points worked out anew from AObject would run ahead of it.
    const auto p = At(AObject, X, Y);
    if (!MoveTo(AObject, X, Y) || Xdotool({"mousedown", "1"}) != 0) return false;
    testsupport::RunLoopAfterInput(60);
    for (int step = 1; step <= 4; ++step) {
      // Multiplying before dividing makes the last step exact: a DX of 50 gives 12, 25, 37 and 50,
      // where adding 50 / 4 four times would stop at 48.
      Xdotool({"mousemove", std::to_string(std::stoi(p[0]) + DX * step / 4),
               std::to_string(std::stoi(p[1]) + DY * step / 4)});
      RunLoopFor(40);
    }
    Xdotool({"mouseup", "1"});
    testsupport::RunLoopAfterInput(60);
    return true;
  }

  // As a member initializer this runs while the fixture is constructed, before SetUp makes the
  // first form.
  bool Opened = testsupport::OpenTestDisplayOrAbort();
  TCustomForm* Form = nullptr;
  TvxScene* Scene = nullptr;
  TvxLayout* Root = nullptr;
};

// A HUD window laid out as the crop window's: client-aligned, see-through to presses.
TvxHudWindow* AddCropWindow(TvxScene* AScene, TvxLayout* ARoot) {
  auto* window = new TvxHudWindow(AScene);
  window->SetAlign(vaClient);
  // The margins run left, top, right, bottom: a 430 by 363 area leaves a HUD window of 370 by 283
  // at (30, 50).
  window->SetMargins(TvxBounds(MakeRect(30, 50, 30, 30)));
  window->SetOpacity(0.9f);
  window->SetHitTest(false);
  window->SetText(u"Cropping");
  window->SetParent(ARoot);
  return window;
}

TEST_F(PictureControlsWindow, EachControl_AnswersTheInputUsersGiveIt) {
  struct TCase {
    const char* Name;
    // Builds the case's controls into the root and answers the check to wait for after Act.
    std::function<void(PictureControlsWindow&)> Build;
    // Sends the input; false means it could not be carried out, which ends the whole test.
    std::function<bool(PictureControlsWindow&)> Act;
    // Called repeatedly until it holds or the wait runs out, so it must only look and change
    // nothing.
    std::function<bool(PictureControlsWindow&)> Done;
  };
  // What the cases share, reset for each.
  int clicks = 0;
  TvxControl* subject = nullptr;
  TvxHudWindow* crop = nullptr;
  int phase = -1;

  const TCase cases[] = {
      {"a close button's click hides its window and tells OnClick first",
       [&](PictureControlsWindow& T) {
         auto* close = new TvxCloseButton(T.Scene);
         close->SetBounds(20, 20, 18, 18);
         close->SetParent(T.Root);
         // One number checks both count and order: a single call while the form is still visible
         // gives 1, a call after hiding adds 100, and a second call makes it at least 2.
         close->OnClick = [&](TPersistent*) { clicks += T.Form->Visible() ? 1 : 100; };
         subject = close;
       },
       [&](PictureControlsWindow& T) { return T.Click(subject, 9, 9); },
       [&](PictureControlsWindow& T) { return !T.Form->Visible() && clicks == 1; }},
      {"the HUD window's close button hides the window",
       [&](PictureControlsWindow& T) { crop = AddCropWindow(T.Scene, T.Root); },
       [&](PictureControlsWindow& T) {
         // The button belongs to the window's style, so it is looked up in Act, after the form has
         // been shown, and not in Build.
         auto* close = dynamic_cast<TvxVisualObject*>(crop->FindResource("close"));
         return close && T.Click(close, close->Width() / 2, close->Height() / 2);
       },
       [&](PictureControlsWindow& T) { return !T.Form->Visible(); }},
      {"the HUD window's size grip resizes the window",
       [&](PictureControlsWindow& T) { crop = AddCropWindow(T.Scene, T.Root); },
       [&](PictureControlsWindow& T) {
         auto* grip = dynamic_cast<TvxVisualObject*>(crop->FindResource("sizegrip"));
         return grip && T.Drag(grip, grip->Width() - 5, grip->Height() - 5, 60, 40);
       },
       [&](PictureControlsWindow& T) {
         // An unchanged Left shows that the right edge moved; the size must come to 490 by 403.
         return T.Form->Width() == W + 60 && T.Form->Height() == H + 40 && T.Form->Left() == Left;
       }},
      {"the HUD window's title bar moves the window",
       [&](PictureControlsWindow& T) { crop = AddCropWindow(T.Scene, T.Root); },
       [&](PictureControlsWindow& T) { return T.Drag(crop, crop->Width() / 2, 10, 50, 30); },
       [&](PictureControlsWindow& T) {
         // The unchanged width tells a move from a resize.
         return T.Form->Left() == Left + 50 && T.Form->Top() == Top + 30 && T.Form->Width() == W;
       }},
      {"dragging the viewer's picture pans it",
       [&](PictureControlsWindow& T) {
         auto* viewer = new TvxImageViewer(T.Scene);
         viewer->SetAlign(vaClient);
         viewer->SetParent(T.Root);
         // Larger than the form in both directions, so there is room to pan. The bitmap is a local
         // that ends with Build, so the viewer must keep its own copy.
         TvxBitmap picture(1200, 900);
         picture.Clear(0xFF4080C0);
         viewer->SetBitmap(picture);
         subject = viewer;
       },
       [&](PictureControlsWindow& T) { return T.Drag(subject, 200, 150, -80, -60); },
       [&](PictureControlsWindow&) {
         // The viewport moves against the drag: pulling the picture by (-80, -60) shows what lies
         // 80 further right and 60 further down.
         const TvxPoint p = static_cast<TvxImageViewer*>(subject)->ViewportPosition();
         return p.X == 80 && p.Y == 60;
       }},
      {"the wheel over the viewer scrolls it",
       [&](PictureControlsWindow& T) {
         auto* viewer = new TvxImageViewer(T.Scene);
         viewer->SetAlign(vaClient);
         viewer->SetParent(T.Root);
         TvxBitmap picture(1200, 900);
         picture.Clear(0xFF4080C0);
         viewer->SetBitmap(picture);
         subject = viewer;
       },
       [&](PictureControlsWindow& T) { return T.MoveTo(subject, 200, 150) && Xdotool({"click", "5"}) == 0; },
       [&](PictureControlsWindow&) { return static_cast<TvxImageViewer*>(subject)->ViewportPosition().Y > 0; }},
      {"a click on an image control focuses it",
       [&](PictureControlsWindow& T) {
         auto* image = new TvxImageControl(T.Scene);
         image->SetBounds(40, 40, 120, 90);
         image->SetParent(T.Root);
         subject = image;
       },
       [&](PictureControlsWindow& T) { return T.Click(subject, 60, 45); },
       [&](PictureControlsWindow& T) { return subject->IsFocused() && T.Scene->GetFocused() == subject; }},
      {"a click on a compound image's picture focuses that picture",
       [&](PictureControlsWindow& T) {
         auto* compound = new TvxCompoundImage(T.Scene);
         compound->SetBounds(40, 40, 200, 70);
         compound->SetText(u"Image:");
         compound->SetParent(T.Root);
         subject = compound;
       },
       [&](PictureControlsWindow& T) { return T.Click(subject, 150, 35); },
       [&](PictureControlsWindow&) { return static_cast<TvxCompoundImage*>(subject)->Image()->IsFocused(); }},
      {"a shown, enabled busy indicator turns",
       [&](PictureControlsWindow& T) {
         auto* busy = new TvxAniIndicator(T.Scene);
         busy->SetBounds(100, 100, 50, 50);
         busy->SetParent(T.Root);
         subject = busy;
       },
       [&](PictureControlsWindow&) {
         phase = static_cast<TvxAniIndicator*>(subject)->Phase();
         return true;
       },
       [&](PictureControlsWindow&) {
         auto* busy = static_cast<TvxAniIndicator*>(subject);
         // Differing from both the first phase and its successor proves at least two steps. The
         // remainder handles the wrap: from 11 the successor is 0, so 1 is the first phase that
         // passes.
         return busy->Turning() && busy->Phase() != phase && busy->Phase() != (phase + 1) % 12;
       }},
      {"a disabled busy indicator stops, and starts again when enabled",
       [&](PictureControlsWindow& T) {
         auto* busy = new TvxAniIndicator(T.Scene);
         busy->SetBounds(100, 100, 50, 50);
         busy->SetParent(T.Root);
         subject = busy;
       },
       [&](PictureControlsWindow&) {
         auto* busy = static_cast<TvxAniIndicator*>(subject);
         if (!RunLoopUntil([&] { return busy->Phase() >= 2; })) return false;
         busy->SetEnabled(false);
         if (!RunLoopUntil([&] { return !busy->Turning(); })) return false;
         // Read only after Turning has become false, so a last step taken while stopping is not
         // counted as movement.
         phase = busy->Phase();
         // Four steps would show if it still turned, and cannot bring a cycle of 12 back to the
         // same phase.
         RunLoopFor(4 * TvxAniIndicator::StepMs);
         if (busy->Phase() != phase) return false;
         busy->SetEnabled(true);
         return true;
       },
       [&](PictureControlsWindow&) {
         auto* busy = static_cast<TvxAniIndicator*>(subject);
         return busy->Turning() && busy->Phase() != phase;
       }},
  };

  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    clicks = 0;
    subject = nullptr;
    crop = nullptr;
    phase = -1;
    // Earlier cases hide, move or resize their form, so each starts with a new one. The first pass
    // drops the form gtest's own SetUp made, and gtest's TearDown frees the last.
    TearDown();
    SetUp();
    c.Build(*this);
    ShowAndSettle();
    ASSERT_TRUE(c.Act(*this));
    // A check that never holds fails its own case and lets the later ones run.
    EXPECT_TRUE(RunLoopUntil([&] { return c.Done(*this); }));
  }
}

}  // namespace
