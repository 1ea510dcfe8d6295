// Input through the 3D scene in a real window under the X server, driven by xdotool and by another program that
// drags files: which object each press, move, release, wheel turn, key and drop reaches by ray, and what the
// window shows of it.
#include <glib.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "../opengl/OpenGLFixtures.h"
#include "Boxes3D.h"
#include "image/Image.h"
#include "objects/Registry.h"
#include "scene/Form.h"
#include "scene/Scene3D.h"
#include "support/Display.h"
#include "support/TempDir.h"
#include "ui/Control.h"
#include "ui/Window.h"
#include "values/MeshData.h"

namespace {

using scenetest::TLogBox;
using testsupport::RunLoopFor;
using testsupport::RunLoopUntil;
using testsupport::Xdotool;

// The mesh is filled on the first call and shared afterwards by every screen plane, so nobody may
// change it for one box alone. It spans 0 to 1 on both axes as two triangles that share the
// diagonal from corner 0 to corner 2. Render gives FillMesh the corner at minus half the width and
// height along with the full size, which centres the square on the object's own origin.
TdxMeshData& UnitSquare() {
  static TdxMeshData M;
  if (M.Vertices().empty()) {
    M.Vertices() = {MeshVertex(0, 0, 0, 0, 0, -1, 0, 0), MeshVertex(1, 0, 0, 0, 0, -1, 1, 0),
                    MeshVertex(1, 1, 0, 0, 0, -1, 1, 1), MeshVertex(0, 1, 0, 0, 0, -1, 0, 1)};
    M.Indices() = {0, 1, 2, 0, 2, 3};
  }
  return M;
}

// A box drawn in its colour, white while it has the focus: a flat plane on the screen or a lit cube in perspective.
class TShownBox : public TLogBox {
 public:
  TShownBox(TComponent* AOwner, std::vector<std::string>& ALog, uint32_t AColor) : TLogBox(AOwner, ALog) {
    FMaterial.SetDiffuseColor(AColor);
    SetTwoSide(true);
  }
  // Works on a copy of the material, so the white of the focus is gone again at the first paint
  // after the focus has left.
  void Render() override {
    TdxCanvas* c = GetCanvas();
    TdxMaterial m;
    m.Assign(&FMaterial);
    if (IsFocused()) m.SetDiffuseColor(0xFFFFFFFF);
    if (Projection() == dxProjectionScreen) {
      // Without lighting a plane shows its exact colour, which the focus test relies on when it
      // compares pixels for equality.
      m.SetLighting(false);
      c->SetMaterial(m);
      c->FillMesh(Vector3D(-Width() / 2, -Height() / 2, 0), Vector3D(Width(), Height(), 1), UnitSquare(), 1);
    } else {
      c->SetMaterial(m);
      c->FillCube(Vector3D(0, 0, 0), Vector3D(Width(), Height(), Depth()), 1);
    }
  }

 private:
  TdxMaterial FMaterial;
};

// Shared by all boxes of a test, which hold it by reference and append what reaches them. SetUp
// and ShowAndSettle empty it, and tests clear it again between phases so that an earlier entry
// can't satisfy a later wait.
std::vector<std::string> Log;

bool Logged(const std::string& Entry) { return std::find(Log.begin(), Log.end(), Entry) != Log.end(); }
// An entry that is missing gives Log.size(), so a "less than" between two indexes fails when the
// earlier one was not logged. The later one has to be known to be there by other means.
size_t IndexOf(const std::string& Entry) { return size_t(std::find(Log.begin(), Log.end(), Entry) - Log.begin()); }

// Holds one form with a scene filling it and an invisible root for the boxes. A test first adds
// its boxes, then calls ShowAndSettle, and from then on sends real pointer and key events through
// xdotool and waits in the message loop for the log or the scene's state to show the result.
class Scene3DWindowInput : public ::testing::Test {
 protected:
  // The place of the form on the screen and its size. Tests that move or resize the window add
  // Left and Top themselves to get screen coordinates.
  static constexpr int Left = 120, Top = 90, W = 320, H = 200;

  void SetUp() override {
    InitSceneModule();
    InstallOpenGLModules();
    Log.clear();
    Form = new TCustomForm(nullptr, true);
    Form->SetBounds(Left, Top, W, H);
    Scene = new Tdx3DScene(Form);
    Scene->SetAlign(alClient);
    Scene->SetParentForm(Form);
    Scene->SetFillColorText("#FF000000");
    Root = new TLogBox(Scene, Log);
    Root->SetName("root");
    // Keeps the root out of hit testing, so a point outside the boxes counts as empty space and
    // logs nothing.
    Root->SetHitTest(false);
    Scene->AddObject(Root);
  }
  void TearDown() override {
    // The scene is owned by the form and the boxes by the scene, so one Free takes them all, and
    // it has to come before the scene module is shut down. Form is still null if SetUp stopped
    // early.
    if (Form) Form->Free();
    DoneSceneModule();
  }

  // A screen plane over the pixels (L, T) .. (R, B), at depth Z.
  TShownBox* Plane(const std::string& AName, float L, float T, float R, float B, uint32_t AColor, float Z = 0) {
    auto* b = new TShownBox(Scene, Log, AColor);
    b->SetName(AName);
    b->SetParent(Root);
    b->SetProjection(dxProjectionScreen);
    b->SetWidth(R - L);
    b->SetHeight(B - T);
    b->SetDepth(0);
    // The position is the plane's centre, and the logged coordinates count from there. The plane
    // 20, 20 .. 80, 80 has its centre at (50, 50), so a press on pixel (30, 40) is logged as
    // -20,-10.
    b->Position().SetPoint(Point3D((L + R) / 2, (T + B) / 2, Z));
    return b;
  }
  // A cube in perspective, Size wide, at the fraction F of the way from the origin to the rig's camera.
  TShownBox* Cube(const std::string& AName, float F, float Size, uint32_t AColor) {
    auto* c = new TShownBox(Scene, Log, AColor);
    c->SetName(AName);
    c->SetParent(Root);
    c->SetWidth(Size);
    c->SetHeight(Size);
    c->SetDepth(Size);
    // Placing cubes on the line from the origin to the camera makes them cover each other at the
    // centre of the view. F = 0 is the origin, and a larger F below 1 is nearer to the camera.
    const TdxVector eye = Scene->DesignCamera()->GetAbsolutePosition();
    c->Position().SetPoint(Point3D(eye.X * F, eye.Y * F, eye.Z * F));
    return c;
  }
  void ShowAndSettle() {
    Form->Show();
    // Pointer input makes sense only once the window exists, has painted and its canvas has the
    // final width. The extra wait after this lets late start-up events arrive, and clearing the
    // log drops whatever they left in it.
    ASSERT_TRUE(RunLoopUntil([&] {
      return Scene->PaintCount() > 0 && Form->Window().NativeId() != 0 && Scene->GetCanvas() &&
             Scene->GetCanvas()->Width() == W;
    }));
    RunLoopFor(100);
    Log.clear();
  }
  // SX and SY turn a scene position into a whole screen pixel, as the text xdotool takes. They ask
  // the scene each time, so the result follows the window when it has moved.
  std::string SX(double X) const { return std::to_string(int(Scene->LocalToScreen({float(X), 0}).X)); }
  std::string SY(double Y) const { return std::to_string(int(Scene->LocalToScreen({0, float(Y)}).Y)); }
  void MoveTo(double X, double Y) {
    ASSERT_EQ(Xdotool({"mousemove", SX(X), SY(Y)}), 0);
    testsupport::RunLoopAfterInput(60);
  }
  void Focus() {
    // xdotool sends keys to whichever window has the input focus, so a test must call this before
    // its first key.
    Xdotool({"windowfocus", "--sync", std::to_string(Form->Window().NativeId())});
    testsupport::RunLoopAfterInput(50);
  }
  testsupport::Screenshot Shot(const std::string& AName) {
    // The condition is never true, so this simply runs the loop for the whole 150 ms and gives
    // pending paints time to reach the window.
    RunLoopUntil([&] { return false; }, 150);
    return Saved(testsupport::GrabWindow(Form->Window().NativeId()), AName);
  }
  // Screenshots until Check passes (the window shows a change in its own time), the last one saved.
  testsupport::Screenshot ShotWhen(const std::string& AName,
                                   const std::function<void(const testsupport::Screenshot&)>& Check) {
    return Saved(testsupport::GrabWindowUntilPasses(Form->Window().NativeId(), Check), AName);
  }
  testsupport::Screenshot Saved(testsupport::Screenshot s, const std::string& AName) {
    // A width of 0 means there is no picture to encode. The screenshot is returned all the same,
    // so the caller's own checks see the failure.
    if (s.Width > 0) {
      plat::image::Picture p;
      p.Width = s.Width;
      p.Height = s.Height;
      p.Pixels.assign(s.Pixels.begin(), s.Pixels.end());
      plat::image::EncodeFile(p, plat::image::Format::Png, std::nullopt,
                              (testsupport::OutputDir("scene3d") / (AName + ".png")).string());
    }
    return s;
  }

  bool Opened = testsupport::OpenTestDisplayOrAbort();
  TCustomForm* Form = nullptr;
  Tdx3DScene* Scene = nullptr;
  TLogBox* Root = nullptr;
};

TEST_F(Scene3DWindowInput, APressOverTheFrontOfTwoOverlappingCubesReachesIt_WithItsOwnRay) {
  TShownBox* back = Cube("back", 0, 6, 0xFF4060FF);
  TShownBox* front = Cube("front", 0.25f, 2, 0xFFFF6040);
  auto* lamp = new TdxLight(Scene);
  lamp->SetParent(Root);
  lamp->RotateAngle().SetX(140);
  ShowAndSettle();
  Shot("two-cubes");
  // The centre pixel lies on both cubes; one a little off the front cube's edge on the back one only.
  MoveTo(W / 2.0, H / 2.0);
  ASSERT_EQ(Xdotool({"click", "1"}), 0);
  ASSERT_TRUE(RunLoopUntil([&] { return Logged("front.click"); }));
  // Not even a hover entry may come from the back cube, since the pointer went straight to a pixel
  // the front cube covers.
  EXPECT_FALSE(std::any_of(Log.begin(), Log.end(), [](const std::string& E) { return E.starts_with("back."); }));
  // The ray handed over is in the front cube's own frame: it meets the cube, on the face turned to the camera.
  TdxVector hit;
  ASSERT_TRUE(scenetest::RayHitsBox(*front, front->LastRayPos, Vector3DNormalize(front->LastRayDir), hit));
  const TdxVector eye = Scene->DesignCamera()->GetAbsolutePosition();
  // A ray through the cube crosses two faces. Being nearer to the camera than the cube's centre
  // shows that the hit is on the near one.
  EXPECT_LT(Vector3DLength(Vector3DSubtract(hit, eye)), Vector3DLength(Vector3DSubtract(front->GetAbsolutePosition(), eye)));
  // Its local point and ray, taken back to the world, are the pixel's own.
  const TdxVector worldDir = front->LocalToAbsolute(front->LastRayDir);
  TdxVector rayPos, rayDir;
  Scene->GetCanvas()->ScreenToRay(dxProjectionCamera, W / 2.0f, H / 2.0f, rayPos, rayDir);
  // W = 0 marks a direction rather than a point, so taking it to the world turns it without adding
  // the cube's position.
  EXPECT_EQ(front->LastRayDir.W, 0);
  // The dot product of two unit vectors is 1 only when they point the same way.
  EXPECT_NEAR(Vector3DDot(Vector3DNormalize(worldDir), rayDir), 1, 1e-4);
  Log.clear();
  MoveTo(W / 2.0 + 30, H / 2.0);
  ASSERT_EQ(Xdotool({"click", "1"}), 0);
  ASSERT_TRUE(RunLoopUntil([&] { return Logged("back.click"); }));
  (void)back;
}

TEST_F(Scene3DWindowInput, HoverLeavesBeforeItEnters_EmptySpaceRestoresTheCursor) {
  TShownBox* a = Plane("a", 20, 20, 80, 80, 0xFFFF0000);
  TShownBox* b = Plane("b", 120, 20, 180, 80, 0xFF0000FF);
  b->SetCursor(crHandPoint);
  ShowAndSettle();
  MoveTo(50, 50);
  ASSERT_TRUE(RunLoopUntil([&] { return Logged("a.enter"); }));
  EXPECT_EQ(Scene->ShownCursor(), crDefault);
  MoveTo(150, 50);
  // Waits for the last of the three entries. With b.move known to be logged, the two comparisons
  // below also prove that a.leave and b.enter are there.
  ASSERT_TRUE(RunLoopUntil([&] { return Logged("b.move"); }));
  EXPECT_LT(IndexOf("a.leave"), IndexOf("b.enter"));
  EXPECT_LT(IndexOf("b.enter"), IndexOf("b.move"));
  EXPECT_FALSE(a->IsMouseOver());
  EXPECT_TRUE(b->IsMouseOver());
  EXPECT_EQ(Scene->ShownCursor(), crHandPoint);
  Log.clear();
  MoveTo(250, 150);
  ASSERT_TRUE(RunLoopUntil([&] { return Logged("b.leave"); }));
  // Compares the whole log, so a second leave or a stray move from either plane would fail here
  // too.
  EXPECT_EQ(Log, (std::vector<std::string>{"b.leave"}));
  EXPECT_EQ(Scene->ShownCursor(), Scene->SavedCursor());
}

TEST_F(Scene3DWindowInput, PressesReleasesClicksAndWheelTurnsReachTheRightObject) {
  TShownBox* a = Plane("a", 20, 20, 80, 80, 0xFFFF0000);
  Plane("b", 120, 20, 180, 80, 0xFF0000FF);
  a->SetAutoCapture(true);
  ShowAndSettle();
  // One round of input with its outcome. Until names the entry that ends the wait, which need not
  // be the last one in Expected: the double click waits for b.dblclick although b.up follows it.
  struct TStep {
    const char* Name;
    std::vector<std::vector<std::string>> Do;  // xdotool commands, pointer positions in control pixels
    std::string Until;
    std::vector<std::string> Expected;  // in this order, among what is logged
  };
  // In the second step the press at (30, 40) is 20 left of and 10 above a's centre (50, 50), and
  // the release at (250, 150) is 200 right of and 100 below it, far outside the plane. Only the
  // capture can bring that release to a. Buttons 4 and 5 are how X reports the wheel turning up
  // and down.
  const TStep steps[] = {
      {"a click", {{"move", "50", "50"}, {"click", "1"}}, "a.click", {"a.down 0,0", "a.up 0,0", "a.click"}},
      {"a press held onto empty space goes on to the captured object",
       {{"move", "30", "40"}, {"mousedown", "1"}, {"move", "250", "150"}, {"mouseup", "1"}},
       "a.up 200,100",
       {"a.down -20,-10", "a.move", "a.up 200,100"}},
      {"a double click", {{"move", "150", "50"}, {"click", "--repeat", "2", "--delay", "80", "1"}}, "b.dblclick",
       {"b.down 0,0", "b.up 0,0", "b.click", "b.down double 0,0", "b.dblclick", "b.up 0,0"}},
      {"the wheel", {{"move", "40", "40"}, {"click", "4"}, {"click", "5"}}, "a.wheel -120",
       {"a.wheel 120", "a.wheel -120"}},
  };
  for (const TStep& s : steps) {
    SCOPED_TRACE(s.Name);
    Log.clear();
    for (const std::vector<std::string>& c : s.Do) {
      if (c[0] == "move") {
        MoveTo(std::stod(c[1]), std::stod(c[2]));
        continue;
      }
      std::vector<std::string> args = c;
      ASSERT_EQ(Xdotool(args), 0);
      testsupport::RunLoopAfterInput(60);
    }
    ASSERT_TRUE(RunLoopUntil([&] { return Logged(s.Until); }));
    // Gives entries after Until time to arrive, such as the last release of the double click or a
    // second click that must not come.
    RunLoopFor(100);
    size_t at = 0;
    for (const std::string& e : s.Expected) {
      // Each search starts just after the previous match, so the entries must come in order but
      // others, such as moves, may lie between them. After a missing entry, at is Log.size() + 1,
      // and the min keeps the start of the next search inside the log.
      const size_t i = size_t(std::find(Log.begin() + std::ptrdiff_t(std::min(at, Log.size())), Log.end(), e) -
                              Log.begin());
      EXPECT_LT(i, Log.size()) << e;
      at = i + 1;
    }
    // A double click makes one click only, the first release's.
    if (s.Name == std::string("a double click")) {
      EXPECT_EQ(std::count(Log.begin(), Log.end(), "b.click"), 1);
    }
  }
  EXPECT_EQ(Scene->GetCaptured(), nullptr);
}

TEST_F(Scene3DWindowInput, TabAndShiftTabWalkTheFocus_KeysReachIt_AndTheFocusShows) {
  TShownBox* a = Plane("a", 20, 20, 80, 80, 0xFFFF0000);
  TShownBox* b = Plane("b", 120, 20, 180, 80, 0xFF0000FF);
  TShownBox* c = Plane("c", 220, 20, 280, 80, 0xFF00FF00);
  for (TShownBox* x : {a, b, c}) x->SetCanFocused(true);
  ShowAndSettle();
  Focus();
  // Sends one key and waits until the scene's focus is the expected object. The calls below go
  // round in both directions: Tab from c wraps to a, and shift+Tab from a wraps to c.
  const auto key = [&](const std::string& K, TdxVisualObject* Expected) {
    ASSERT_EQ(Xdotool({"key", K}), 0);
    ASSERT_TRUE(RunLoopUntil([&] { return Scene->GetFocused() == Expected; })) << K;
  };
  key("Tab", a);
  key("Tab", b);
  key("Tab", c);
  key("Tab", a);
  key("shift+Tab", c);
  key("shift+Tab", b);
  // The focused plane shows white, the others their colours.
  ASSERT_TRUE(RunLoopUntil([&] { return Scene->PaintCount() > 0; }));
  ShotWhen("focus-on-b", [](const testsupport::Screenshot& shot) {
    // The pixel indexes below are row times W plus column, so they are right only for a picture
    // exactly W wide. This check has to stop the others when it isn't.
    ASSERT_EQ(shot.Width, W);
    EXPECT_EQ(shot.Pixels[size_t(50) * W + 50] & 0xFFFFFF, 0xFF0000u);
    EXPECT_EQ(shot.Pixels[size_t(50) * W + 150] & 0xFFFFFF, 0xFFFFFFu);
    EXPECT_EQ(shot.Pixels[size_t(50) * W + 250] & 0xFFFFFF, 0x00FF00u);
  });

  Log.clear();
  ASSERT_EQ(Xdotool({"key", "a", "ctrl+c", "super+v"}), 0);
  // The release of the last key sent, so the earlier keys have been handled by then. 97, 99 and
  // 118 are the character codes of a, c and v, and super+v is expected to arrive marked as ctrl.
  ASSERT_TRUE(RunLoopUntil([&] { return Logged("b.keyup 0 118 ctrl"); }));
  RunLoopFor(100);
  EXPECT_TRUE(Logged("b.keydown 65 0"));
  EXPECT_TRUE(Logged("b.keydown 0 97"));
  EXPECT_TRUE(Logged("b.keyup 0 97"));
  EXPECT_TRUE(Logged("b.keydown 0 99 ctrl"));
  EXPECT_TRUE(Logged("b.keydown 0 118 ctrl"));
  // Command+V types no "v" of its own.
  EXPECT_FALSE(Logged("b.keydown 0 118"));
}

TEST_F(Scene3DWindowInput, AnObjectDraggedOntoAnotherIsDroppedThere_AndTheWindowMovesFromEmptySpace) {
  TShownBox* a = Plane("a", 20, 20, 80, 80, 0xFFFF0000);
  TShownBox* b = Plane("b", 120, 20, 180, 80, 0xFF0000FF);
  a->SetDragMode(dxDragAutomatic);
  b->AcceptsDrops = true;
  ShowAndSettle();
  MoveTo(50, 50);
  ASSERT_EQ(Xdotool({"mousedown", "1"}), 0);
  // The press alone must start the drag, since a is in automatic drag mode. The pointer moves on
  // only after the scene reports a as the dragged object.
  ASSERT_TRUE(RunLoopUntil([&] { return Scene->NativeDragObject() == a; }));
  // Stops at 60, 90, 120 and 150, which leads out of a, across the gap and into the middle of b.
  // The next move to (155, 55) is 5 right of and 5 below b's centre, hence the drop at 5,5.
  for (int x = 60; x <= 150; x += 30) MoveTo(x, 50);
  ASSERT_TRUE(RunLoopUntil([&] { return Logged("b.dragenter"); }));
  MoveTo(155, 55);
  ASSERT_EQ(Xdotool({"mouseup", "1"}), 0);
  ASSERT_TRUE(RunLoopUntil([&] { return Logged("b.drop 5,5"); }));
  EXPECT_EQ(b->DroppedSource, a);
  EXPECT_EQ(Scene->NativeDragObject(), nullptr);

  // With AllowDrag a press on empty space moves the window by the drag; no object hears of it.
  Scene->SetAllowDrag(true);
  MoveTo(250, 150);
  Log.clear();
  ASSERT_EQ(Xdotool({"mousedown", "1"}), 0);
  testsupport::RunLoopAfterInput(50);
  for (int step = 1; step <= 4; ++step) {
    // Uses fixed screen positions instead of MoveTo, which would measure from a window that is
    // itself moving. Four steps of (10, 5) add up to the (40, 20) the form must have moved.
    ASSERT_EQ(Xdotool({"mousemove", std::to_string(Left + 250 + step * 10), std::to_string(Top + 150 + step * 5)}), 0);
    testsupport::RunLoopAfterInput(60);
  }
  ASSERT_EQ(Xdotool({"mouseup", "1"}), 0);
  ASSERT_TRUE(RunLoopUntil([&] { return Form->Left() == Left + 40 && Form->Top() == Top + 20; }));
  // Log.front() is evaluated only when the check fails, and then the log has an entry.
  EXPECT_TRUE(Log.empty()) << Log.front();
}

TEST_F(Scene3DWindowInput, AWindowResizeFollowsThePointer_NeverBelowTheMinimum) {
  TShownBox* grip = Plane("grip", W - 16, H - 16, W, H, 0xFF808080);
  // The resize starts from inside the press handler, while the button is down, and lasts until the
  // release.
  grip->OnMouseDown = [&](TPersistent*, TMouseButton, TShiftState, float, float, TdxVector, TdxVector) {
    Scene->BeginWindowResize();
  };
  Form->Window().SetMinSize(60, 50);
  ShowAndSettle();
  MoveTo(W - 8, H - 8);
  ASSERT_EQ(Xdotool({"mousedown", "1"}), 0);
  ASSERT_TRUE(RunLoopUntil([&] { return Scene->Resizing(); }));
  ASSERT_EQ(Xdotool({"mousemove", std::to_string(Left + W - 8 + 40), std::to_string(Top + H - 8 + 30)}), 0);
  ASSERT_TRUE(RunLoopUntil([&] { return Form->Width() == W + 40 && Form->Height() == H + 30; }));
  ASSERT_TRUE(RunLoopUntil([&] { return Scene->GetCanvas()->Width() == W + 40; }));
  // The pointer was pressed at screen position (432, 282), so going to (0, 0) asks for a size of
  // 320 - 432 by 200 - 282. Both are negative, and the form must stop at the minimum of 60 by 50.
  ASSERT_EQ(Xdotool({"mousemove", "0", "0"}), 0);
  ASSERT_TRUE(RunLoopUntil([&] { return Form->Width() == 60 && Form->Height() == 50; }));
  ASSERT_EQ(Xdotool({"mouseup", "1"}), 0);
  ASSERT_TRUE(RunLoopUntil([&] { return !Scene->Resizing(); }));
  // The resize works from the bottom right corner, so the left edge stays put even when the
  // pointer goes far beyond it.
  EXPECT_EQ(Form->Left(), Left);
}

// Another window of the program taking the pointer breaks the scene's hold on it.
struct TGrabber : plat::ui::ControlClient {
  TGrabber() : Control(*this) {}
  plat::ui::Control Control;
};

TEST_F(Scene3DWindowInput, ACapturedObjectIsLetGoWhenAnotherWindowTakesThePointer) {
  TShownBox* a = Plane("a", 20, 20, 80, 80, 0xFFFF0000);
  ShowAndSettle();
  a->SetCapture();
  ASSERT_EQ(Scene->GetCaptured(), a);
  plat::ui::Window other(true);
  TGrabber grabber;
  other.SetContent(&grabber.Control);
  other.Move(600, 500);
  other.Resize(50, 50);
  other.Show();
  ASSERT_TRUE(RunLoopUntil([&] { return grabber.Control.HasView() && other.NativeId() != 0; }));
  RunLoopFor(200);
  grabber.Control.SetCapture(true);
  ASSERT_TRUE(grabber.Control.Captured());
  // The display tells of the broken grab with one of the pointer's next events.
  for (int i = 0; i < 20 && Scene->GetCaptured(); ++i) {
    // The position alternates between 610 and 620 so that each call really moves the pointer and
    // causes an event. Both lie inside the other window, which is 50 wide from 600.
    ASSERT_EQ(Xdotool({"mousemove", std::to_string(610 + i % 2 * 10), "510"}), 0);
    RunLoopUntil([&] { return Scene->GetCaptured() == nullptr; }, 500);
  }
  EXPECT_EQ(Scene->GetCaptured(), nullptr);
  grabber.Control.SetCapture(false);
  // The grabber is destroyed before the window, being declared after it, so its control must be
  // taken out of the window first.
  other.SetContent(nullptr);
}

class Scene3DDrop : public Scene3DWindowInput {
 protected:
  testsupport::TempDir Dir;
};

TEST_F(Scene3DDrop, TwoFilesDroppedFromAnotherProgramReachTheObjectUnderThePointer_InOrderAndUtf16) {
  TShownBox* target = Plane("target", 150, 50, 280, 180, 0xFF00FF00);
  target->AcceptsDrops = true;
  TShownBox* refuser = Plane("refuser", 10, 10, 100, 100, 0xFFFF0000);
  (void)refuser;
  ShowAndSettle();
  // The first name mixes two-byte and three-byte UTF-8 characters with a space, so both the URI
  // escaping and the conversion to UTF-16 are put to the test.
  const std::string A = (Dir / "\xC3\xA9t\xC3\xA9 \xE2\x98\x80.png").string(), B = (Dir / "two.jpg").string();
  gchar* UA = g_filename_to_uri(A.c_str(), nullptr, nullptr);
  gchar* UB = g_filename_to_uri(B.c_str(), nullptr, nullptr);
  const std::string Ready = (Dir / "ready").string();
  testsupport::Background Source({LUMI_DRAG_SOURCE, "600", "500", Ready, UA, UB});
  g_free(UA);
  g_free(UB);
  // The drag source gets this path as an argument, and its appearance is the signal that the press
  // may follow. Starting another program can be slow, hence the longer limit.
  ASSERT_TRUE(RunLoopUntil([&] { return std::filesystem::exists(Ready); }, 10000));
  RunLoopFor(100);
  ASSERT_EQ(Xdotool({"mousemove", "--sync", "640", "540"}), 0);
  ASSERT_EQ(Xdotool({"mousedown", "1"}), 0);
  const int TX = std::stoi(SX(200)), TY = std::stoi(SY(100));
  for (int Step = 1; Step <= 12; ++Step) {
    // Multiplying before dividing keeps the whole-number steps even and makes step 12 land exactly
    // on (TX, TY). That is scene point (200, 100), 15 left of and 15 above the target's centre
    // (215, 115), hence the drop at -15,-15.
    ASSERT_EQ(Xdotool({"mousemove", std::to_string(640 + (TX - 640) * Step / 12),
                       std::to_string(540 + (TY - 540) * Step / 12)}),
              0);
    RunLoopFor(40);
  }
  ASSERT_TRUE(RunLoopUntil([&] { return Logged("target.dragenter"); }));
  ASSERT_EQ(Xdotool({"mouseup", "1"}), 0);
  // GTK says the drag left just before it drops: the drop still reaches the target, with no leave before it.
  ASSERT_TRUE(RunLoopUntil([&] { return Logged("target.drop -15,-15"); }));
  EXPECT_FALSE(Logged("target.dragleave"));
  ASSERT_EQ(target->Dropped.size(), 2u);
  EXPECT_EQ(target->Dropped[0], Utf8ToUtf16(A));
  EXPECT_EQ(target->Dropped[1], Utf8ToUtf16(B));
  // With several files, the single data value carries the first one.
  EXPECT_EQ(target->DroppedData, Utf8ToUtf16(A));
  EXPECT_FALSE(target->IsDragOver());
  EXPECT_EQ(SceneDragTarget3D(), nullptr);
}

}  // namespace
