#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <stdexcept>
#include <string>
#include <vector>

#include "bitmaps/Bitmap.h"
#include "classlib/classlib.h"
#include "foundation/Bitmap.h"
#include "foundation/CanvasQuartz.h"
#include "objects/Camera.h"
#include "objects/Registry.h"
#include "support/OnCpus.h"
#include "support/TestScene3D.h"

namespace {

using testsupport::TOwned;
using testsupport::TRecordingCanvas3D;
using testsupport::TTestScene3D;

// A box something can be dragged over.
class TDragBox : public TdxDummy {
 public:
  explicit TDragBox(TComponent* AOwner) : TdxDummy(AOwner) {}
  using TdxVisualObject::SetIsDragOver;
};

class Render3D : public ::testing::Test {
 protected:
  void SetUp() override {
    InitSceneModule();
    Scene.reset(new TTestScene3D(nullptr));
    Scene->Canvas.ResizeBuffer(800, 600);
  }
  void TearDown() override {
    Owner.reset();
    Scene.reset();
    DoneSceneModule();
    SetMaxTextureSize(2048);
  }
  template <class T>
  T* Make(TdxObject* AParent, const std::string& AName) {
    auto* o = new T(Owner.get());
    o->SetName(AName);
    if (AParent)
      o->SetParent(AParent);
    else
      Scene->AddObject(o);
    return o;
  }
  // Records the object's paint hooks into the scene canvas's call list, in order with the canvas calls.
  void Watch(TdxVisualObject* O) {
    O->OnBeforePaint = [this, O](TPersistent*, TdxCanvas*) { Scene->Canvas.Calls.push_back("before " + O->Name()); };
    O->OnPaint = [this, O](TPersistent*, TdxCanvas*) { Scene->Canvas.Calls.push_back("paint " + O->Name()); };
  }
  // A screen-aligned box whose screen rectangle is W x H pixels with its top-left corner at (X, Y).
  TdxDummy* ScreenBox(const std::string& AName, float X, float Y, float W, float H) {
    auto* box = Make<TdxDummy>(nullptr, AName);
    box->SetProjection(dxProjectionScreen);
    box->SetWidth(W);
    box->SetHeight(H);
    box->Position().SetPoint(Point3D(X + W / 2, Y + H / 2, 0));
    return box;
  }
  // A box twice as wide as high whose red picture's edges fall between pixels at every scale, on a texture limit
  // large pictures need.
  TdxDummy* FaintEdgedBox() {
    InstallQuartzCanvas();
    SetMaxTextureSize(8192);
    TRecordingCanvas3D::NewPicture = {TvxRect{}, 0xFFFF0000, TvxRect{110.166f, 60.36f, 510.42f, 260.81f},
                                      TvxPoint{800, 600}, true};
    return ScreenBox("box", 10, 10, 600, 300);
  }
  std::vector<std::string> Painted() const {
    std::vector<std::string> r;
    for (const std::string& c : Scene->Canvas.Calls)
      if (c.starts_with("paint ")) r.push_back(c.substr(6));
    return r;
  }

  TOwned<TTestScene3D> Scene;
  TOwned<TComponent> Owner{new TComponent(nullptr)};
};

uint32_t PixelAt(const TvxBitmap& B, int X, int Y) { return B.GetScanline(Y)[X]; }

}  // namespace

TEST_F(Render3D, ChildrenThinnerThanAHundredthAlongXOrYOrHiddenAreNotDrawn) {
  auto* root = Make<TdxDummy>(nullptr, "root");
  struct TCase {
    const char* Name;
    TdxPoint Scale;
    bool Visible;
    bool Drawn;
  };
  const TCase cases[] = {{"X0_005", {0.005f, 1, 1}, true, false},
                         {"X0_01", {0.01f, 1, 1}, true, true},
                         {"XMinus0_005", {-0.005f, 1, 1}, true, false},
                         {"XMinus0_01", {-0.01f, 1, 1}, true, true},
                         {"Y0_005", {1, 0.005f, 1}, true, false},
                         {"Z0_001", {1, 1, 0.001f}, true, true},
                         {"Hidden", {1, 1, 1}, false, false}};
  std::vector<std::string> expected;
  for (const TCase& c : cases) {
    auto* child = Make<TdxDummy>(root, c.Name);
    child->Scale().SetPoint(c.Scale);
    child->SetVisible(c.Visible);
    Watch(child);
    // The subtree goes with its parent.
    Watch(Make<TdxDummy>(child, std::string(c.Name) + "Child"));
    if (c.Drawn) {
      expected.push_back(c.Name);
      expected.push_back(std::string(c.Name) + "Child");
    }
  }
  root->RenderChildren();
  EXPECT_EQ(Painted(), expected);
}

TEST_F(Render3D, EachChildSetsItsOwnStatesAndMatrixBeforeItsHooksAndItsChildren) {
  auto* root = Make<TdxDummy>(nullptr, "root");
  auto* flat = Make<TdxDummy>(root, "flat");
  flat->SetTwoSide(true);
  flat->SetZWrite(false);
  flat->SetProjection(dxProjectionScreen);
  auto* inner = Make<TdxDummy>(flat, "inner");
  auto* solid = Make<TdxDummy>(root, "solid");
  solid->Position().SetPoint(Point3D(1, 2, 3));
  for (TdxVisualObject* o : {static_cast<TdxVisualObject*>(flat), static_cast<TdxVisualObject*>(inner),
                             static_cast<TdxVisualObject*>(solid)})
    Watch(o);
  Scene->Canvas.Calls.clear();
  Scene->Canvas.Matrices.clear();
  root->RenderChildren();
  EXPECT_EQ(
      Scene->Canvas.Calls,
      (std::vector<std::string>{"ApplyRenderState dxRsDepthWriteOff", "ApplyRenderState dxRsScreenProjection",
                                "ApplyRenderState dxRsCullNone", "SetMatrix identity", "before flat", "paint flat",
                                "ApplyRenderState dxRsDepthWriteOn", "ApplyRenderState dxRsCullBack",
                                "SetMatrix identity", "before inner", "paint inner",
                                "ApplyRenderState dxRsCameraProjection", "SetMatrix", "before solid", "paint solid"}));
  EXPECT_EQ(Scene->Canvas.Matrices.back(), solid->GetAbsoluteMatrix());
  EXPECT_EQ(inner->Scene(), Scene.get());
}

TEST_F(Render3D, ADraggedOverChildGetsATranslucentBoxAfterItsChildrenUnlessItDisablesIt) {
  auto* root = Make<TdxDummy>(nullptr, "root");
  for (bool disabled : {false, true}) {
    auto* target = new TDragBox(Owner.get());
    target->SetName(disabled ? "quiet" : "target");
    target->SetParent(root);
    target->PutSize(2, 3, 4);
    target->SetIsDragOver(true);
    target->SetDragDisableHighlight(disabled);
    Watch(Make<TdxDummy>(target, target->Name() + "Child"));
  }
  Scene->Canvas.Calls.clear();
  root->RenderChildren();
  const std::vector<std::string>& calls = Scene->Canvas.Calls;
  const auto childPaint = std::find(calls.begin(), calls.end(), "paint targetChild");
  ASSERT_NE(childPaint, calls.end());
  EXPECT_EQ(std::vector<std::string>(childPaint + 1, childPaint + 7),
            (std::vector<std::string>{"SetMatrix identity", "MaterialChanged #B2005ACC", "ApplyRenderState dxRsGouraud",
                                      "ApplyRenderState dxRsLightingOff", "ApplyRenderState dxRsTexDisable",
                                      "FillCube (0,0,0) (2.01,3.01,4.01) 0.4 #B2005ACC"}));
  EXPECT_EQ(Scene->Canvas.CallsStartingWith("FillCube").size(), 1u);
}

TEST_F(Render3D, ScreenBoundsEncloseTheProjectedBox) {
  TdxDummy* flat = ScreenBox("flat", 100, 50, 200, 80);
  flat->SetDepth(30);
  const TvxRect r = flat->ScreenBounds();
  EXPECT_EQ(r.Left, 100);
  EXPECT_EQ(r.Top, 50);
  EXPECT_EQ(r.Right, 300);
  EXPECT_EQ(r.Bottom, 130);

  // In camera projection (the eye at the origin looking down -Z) a box straight ahead is centred on the canvas,
  // its near face larger than its far one.
  auto* ahead = Make<TdxDummy>(nullptr, "ahead");
  ahead->Position().SetPoint(Point3D(0, 0, -10));
  ahead->PutSize(2, 2, 2);
  const TvxRect c = ahead->ScreenBounds();
  EXPECT_NEAR((c.Left + c.Right) / 2, 400, 1e-3);
  EXPECT_NEAR((c.Top + c.Bottom) / 2, 300, 1e-3);
  const float nearHalf = 300 / std::tan(std::numbers::pi_v<float> / 8) / 9;
  EXPECT_NEAR(c.Bottom - c.Top, 2 * nearHalf, 0.01);

  // Without any canvas the box is nowhere.
  TOwned<TdxDummy> loose(new TdxDummy(nullptr));
  const TvxRect none = loose->ScreenBounds();
  EXPECT_GT(none.Left, none.Right);
}

TEST_F(Render3D, ScreenBoundsCutTheBoxAtTheNearPlane) {
  // Wholly behind the eye (which looks down -Z), a box is nowhere, not mirrored onto the screen.
  auto* behind = Make<TdxDummy>(nullptr, "behind");
  behind->Position().SetPoint(Point3D(0, 0, 10));
  behind->PutSize(2, 2, 2);
  const TvxRect gone = behind->ScreenBounds();
  EXPECT_GT(gone.Left, gone.Right);

  // Around the eye, from z = -3 to 1: what shows is its far face and its cut at the near plane (z = -1).
  auto* around = Make<TdxDummy>(nullptr, "around");
  around->Position().SetPoint(Point3D(1, 0, -1));
  around->PutSize(2, 2, 4);
  const TdxMatrix p = Scene->Canvas.GetProjectionMatrix();
  const TvxRect r = around->ScreenBounds();
  EXPECT_NEAR(r.Left, 400, 1e-2);
  EXPECT_NEAR(r.Right, (1 + 2 * p.M[0][0]) * 400, 1e-2);
  EXPECT_NEAR(r.Top, (1 - p.M[1][1]) * 300, 1e-2);
  EXPECT_NEAR(r.Bottom, (1 + p.M[1][1]) * 300, 1e-2);
}

TEST_F(Render3D, RenderToBitmapFitsTheScreenRectangleIntoTheRequestWithinTheTextureLimit) {
  TRecordingCanvas3D::TScope scope;
  struct TCase {
    float W, H;
    int32_t AskW, AskH, Limit, ExpectW, ExpectH;
  };
  const TCase cases[] = {{200, 100, 1000, 1000, 2048, 1000, 500},  {200, 100, 100, 100, 2048, 100, 50},
                         {400, 300, 4000, 3000, 2048, 2048, 1536}, {200, 100, 0, 0, 2048, 200, 100},
                         {200, 100, -5, 300, 2048, 200, 100},      {400, 300, 4000, 3000, 1000, 1000, 750}};
  for (const TCase& c : cases) {
    SetMaxTextureSize(c.Limit);
    TdxDummy* box = ScreenBox("box", 10, 20, c.W, c.H);
    TdxBitmap bitmap(1, 1);
    box->RenderToBitmap(bitmap, c.AskW, c.AskH, 0);
    EXPECT_EQ(bitmap.Width(), c.ExpectW) << c.AskW << "x" << c.AskH;
    EXPECT_EQ(bitmap.Height(), c.ExpectH) << c.AskW << "x" << c.AskH;
    box->Free();
  }
  // Off screen: the bitmap stays as it was.
  TdxDummy* gone = ScreenBox("gone", 0, 0, 0, 100);
  TdxBitmap untouched(3, 3);
  gone->RenderToBitmap(untouched, 100, 100, 0);
  EXPECT_EQ(untouched.Width(), 3);
}

TEST_F(Render3D, RenderToBitmapDrawsOneFullFrameThroughTheScenesCamera) {
  TRecordingCanvas3D::TScope scope;
  std::vector<std::string> journal;
  TRecordingCanvas3D::Journal = &journal;
  auto* light = Make<TdxLight>(nullptr, "sun");
  light->Position().SetPoint(Point3D(0, 0, 5));
  TdxDummy* box = ScreenBox("box", 0, 0, 200, 100);
  Watch(box);
  auto* child = Make<TdxDummy>(box, "child");
  Watch(child);
  TdxMatrix view = IdentityMatrix3D;
  view.M[3][2] = -7;
  TdxMatrix inverse = view;
  Matrix3DInvert(inverse);
  Scene->Canvas.SetCameraMatrices(view, inverse);
  Scene->IsLighting = false;
  Scene->Ambient = 0xFF123456;
  Scene->Canvas.Calls.clear();

  TdxBitmap bitmap(1, 1);
  box->RenderToBitmap(bitmap, 400, 400, 0xFF303030);
  EXPECT_EQ(journal, (std::vector<std::string>{
                         "bitmap canvas: PrepareRenderState dxRsCameraProjection",
                         "bitmap canvas: SetMatrix identity",  // the reset
                         "bitmap canvas: SetMatrix",           // the light, top-level and visible
                         "bitmap canvas: AddLight sun",
                         "bitmap canvas: SetMatrix",  // the box, top-level too
                         "bitmap canvas: BeginScene",
                         "bitmap canvas: ApplyRenderState dxRsGouraud",
                         "bitmap canvas: ApplyRenderState dxRsCameraProjection",
                         "bitmap canvas: ApplyRenderState dxRsDepthWriteOn",
                         "bitmap canvas: ApplyRenderState dxRsLightingOn",
                         "bitmap canvas: ApplyRenderState dxRsTexLinear",
                         "bitmap canvas: ApplyRenderState dxRsCullBack",
                         "bitmap canvas: SetMatrix",
                         "bitmap canvas: ClearScene #FF303030",
                         "bitmap canvas: ApplyRenderState dxRsScreenProjection",
                         "bitmap canvas: SetMatrix",
                         "bitmap canvas: EndScene",
                     }));
  EXPECT_EQ(Scene->Canvas.Calls, (std::vector<std::string>{"before box", "paint box", "before child", "paint child"}));
  TdxCanvas* canvas = bitmap.GetCanvas();
  EXPECT_FALSE(canvas->Lighting);
  EXPECT_EQ(canvas->AmbientColor, 0xFF123456u);
  EXPECT_EQ(canvas->CameraMatrix(), view);
  EXPECT_EQ(canvas->InvCameraMatrix(), inverse);
  EXPECT_EQ(canvas->Camera(), nullptr);
  // The picture of the 200 x 100 rectangle at the top left of the 800 x 600 view fills the bitmap.
  const TdxMatrix& post = canvas->PostProjection;
  EXPECT_FLOAT_EQ(post.M[0][0], 6);
  EXPECT_FLOAT_EQ(post.M[1][1], 6);
  EXPECT_FLOAT_EQ(post.M[3][0], 3);
  EXPECT_FLOAT_EQ(post.M[3][1], -5);
  EXPECT_EQ(box->OverrideCanvas(), nullptr);
  EXPECT_EQ(child->OverrideCanvas(), nullptr);
  EXPECT_EQ(light->OverrideCanvas(), nullptr);
}

// The canvas holds the view of the last frame drawn, if any: a box is measured and rendered through the scene's
// camera where it stands now.
TEST_F(Render3D, ScreenBoundsAndRenderToBitmapSeeThroughTheCameraAsItIsNow_NotTheLastFramesView) {
  TRecordingCanvas3D::TScope scope;
  auto* box = Make<TdxDummy>(nullptr, "box");
  box->Position().SetPoint(Point3D(0, 10, 5));
  box->PutSize(2, 2, 2);
  // No frame has set a view: from the canvas's own (the eye at the origin looking down -Z) the box is behind.
  ASSERT_GT(box->ScreenBounds().Left, box->ScreenBounds().Right);
  // The camera looks along its Y axis, straight at the box.
  auto* eye = Make<TdxCamera>(nullptr, "eye");
  Scene->View = eye;
  const float nearHalf = 300 / std::tan(std::numbers::pi_v<float> / 8);
  for (const float back : {0.0f, 10.0f}) {
    eye->Position().SetPoint(Point3D(0, -back, 5));
    const TvxRect r = box->ScreenBounds();
    EXPECT_NEAR((r.Left + r.Right) / 2, 400, 1e-2) << back;
    EXPECT_NEAR((r.Top + r.Bottom) / 2, 300, 1e-2) << back;
    EXPECT_NEAR(r.Bottom - r.Top, 2 * nearHalf / (9 + back), 0.01) << back;
    TdxBitmap bitmap(1, 1);
    box->RenderToBitmap(bitmap, 100, 100, 0);
    EXPECT_EQ(bitmap.GetCanvas()->CameraMatrix(), eye->GetViewMatrix()) << back;
  }
}

TEST_F(Render3D, EveryBorrowedCanvasIsGivenBackWhenTheFrameFailsOrThrows) {
  TRecordingCanvas3D::TScope scope;
  std::vector<std::string> journal;
  TRecordingCanvas3D::Journal = &journal;
  auto* other = Make<TdxDummy>(nullptr, "other");
  auto* otherChild = Make<TdxDummy>(other, "otherChild");
  auto* root = Make<TdxDummy>(nullptr, "root");
  TdxDummy* box = ScreenBox("box", 0, 0, 200, 100);
  box->SetParent(root);
  auto* child = Make<TdxDummy>(box, "child");
  const std::vector<TdxVisualObject*> all{other, otherChild, root, box, child};

  TRecordingCanvas3D::NewCanBegin = false;
  {
    TdxBitmap bitmap(1, 1);
    box->RenderToBitmap(bitmap, 100, 100, 0);
    EXPECT_EQ(std::vector<std::string>(journal.end() - 2, journal.end()),
              (std::vector<std::string>{"bitmap canvas: BeginScene failed", "bitmap canvas: EndScene"}));
  }
  for (TdxVisualObject* o : all) EXPECT_EQ(o->OverrideCanvas(), nullptr) << o->Name();

  TRecordingCanvas3D::NewCanBegin = true;
  child->OnPaint = [](TPersistent*, TdxCanvas*) { throw std::runtime_error("paint failed"); };
  {
    TdxBitmap bitmap(1, 1);
    EXPECT_THROW(box->RenderToBitmap(bitmap, 100, 100, 0), std::runtime_error);
  }
  for (TdxVisualObject* o : all) EXPECT_EQ(o->OverrideCanvas(), nullptr) << o->Name();
}

TEST_F(Render3D, PaintToBitmapWithoutFittingGivesTheRowsTopToBottom) {
  TRecordingCanvas3D::TScope scope;
  TRecordingCanvas3D::NewPicture = {TvxRect{0, 0, 1, 0.5f}, 0xFFFF0000};
  TdxDummy* box = ScreenBox("box", 0, 0, 40, 20);
  TvxBitmap picture(1, 1);
  box->PaintToBitmap(picture, 80, 80, 0xFF0000FF, false);
  ASSERT_EQ(picture.Width(), 80);
  ASSERT_EQ(picture.Height(), 40);
  EXPECT_EQ(PixelAt(picture, 0, 0), 0xFFFF0000u);
  EXPECT_EQ(PixelAt(picture, 79, 19), 0xFFFF0000u);
  // Nothing drawn: the clear colour with alpha 0.
  EXPECT_EQ(PixelAt(picture, 0, 20), 0x000000FFu);
  EXPECT_EQ(PixelAt(picture, 79, 39), 0x000000FFu);
}

TEST_F(Render3D, PaintToBitmapWithFittingCentresTheVisibleContentOnTheClearColour) {
  TRecordingCanvas3D::TScope scope;
  InstallQuartzCanvas();
  struct TCase {
    const char* Name;
    float ObjectW, ObjectH;
    TvxRect Content;
    int Top, Bottom, Left, Right;  // the content's rows and columns in the 800 x 600 result, edges exclusive
  };
  const TCase cases[] = {
      // Twice as wide as high: bands of 100 rows above and below.
      {"2:1", 400, 300, {0.25f, 0.2f, 0.75f, 0.2f + 1 / 3.0f}, 100, 500, 0, 800},
      // Content that the second render makes exactly 800 wide: the copy keeps the last column.
      {"last column", 300, 300, {0.002f, 0.1f, 0.998f, 0.3f}, 220, 380, 0, 800},
      // A twentieth of the box: the whole box at the scale that fits it would be 20 times the target each way.
      {"small", 400, 300, {0.45f, 0.45f, 0.55f, 0.5f}, 150, 451, 0, 800},
  };
  for (const TCase& c : cases) {
    // The content lies in the scene where the fractions put it on the box, so that a render of a part of the box
    // shows the part of the content that falls there.
    const TvxRect screen{10 + c.Content.Left * c.ObjectW, 10 + c.Content.Top * c.ObjectH,
                         10 + c.Content.Right * c.ObjectW, 10 + c.Content.Bottom * c.ObjectH};
    TRecordingCanvas3D::NewPicture = {TvxRect{}, 0xFFFF0000, screen, TvxPoint{800, 600}};
    TdxDummy* box = ScreenBox("box", 10, 10, c.ObjectW, c.ObjectH);
    TvxBitmap picture(1, 1);
    TRecordingCanvas3D::EndedFrames.clear();
    box->PaintToBitmap(picture, 800, 600, 0xFF00FF00, true);
    // Only the part that shows is rendered at the final scale: no render much beyond the target's pixels.
    ASSERT_EQ(TRecordingCanvas3D::EndedFrames.size(), 2u) << c.Name;
    for (const auto& [w, h] : TRecordingCanvas3D::EndedFrames)
      EXPECT_LE(int64_t(w) * h, 800 * 600 * 5 / 4) << c.Name << ": " << w << " x " << h;
    ASSERT_EQ(picture.Width(), 800) << c.Name;
    ASSERT_EQ(picture.Height(), 600) << c.Name;
    for (int x : {c.Left, (c.Left + c.Right) / 2, c.Right - 1}) {
      EXPECT_EQ(PixelAt(picture, x, c.Top - 1), 0xFF00FF00u) << c.Name << " above, column " << x;
      EXPECT_EQ(PixelAt(picture, x, c.Top), 0xFFFF0000u) << c.Name << " top, column " << x;
      EXPECT_EQ(PixelAt(picture, x, c.Bottom - 1), 0xFFFF0000u) << c.Name << " bottom, column " << x;
      EXPECT_EQ(PixelAt(picture, x, c.Bottom), 0xFF00FF00u) << c.Name << " below, column " << x;
    }
    box->Free();
  }
  SetDefaultCanvasClass(nullptr);
}

// A batch renders through one target: its canvas (and so the renderer's context and textures) serves every render
// at every size, and each picture is what a render of its own gives.
TEST_F(Render3D, PaintToBitmapThroughAKeptTargetRendersWithOneCanvas) {
  TRecordingCanvas3D::TScope scope;
  InstallQuartzCanvas();
  // The content lies in the scene, as a renderer's does: a render of a part of the box shows what falls there.
  TRecordingCanvas3D::NewPicture = {TvxRect{}, 0xFFFF0000, TvxRect{50, 25, 150, 50}, TvxPoint{800, 600}};
  TdxDummy* box = ScreenBox("box", 0, 0, 200, 100);
  TdxBitmap target(1, 1);
  TRecordingCanvas3D* kept = nullptr;
  for (const auto& [w, h] : {std::pair{400, 300}, std::pair{120, 90}, std::pair{640, 480}}) {
    TvxBitmap through(1, 1), alone(1, 1);
    box->PaintToBitmap(through, w, h, 0xFF00FF00, true, &target);
    box->PaintToBitmap(alone, w, h, 0xFF00FF00, true);
    auto* canvas = dynamic_cast<TRecordingCanvas3D*>(target.GetCanvas());
    ASSERT_NE(canvas, nullptr);
    if (!kept) kept = canvas;
    EXPECT_EQ(canvas, kept) << w;
    ASSERT_EQ(through.Width(), w);
    ASSERT_EQ(through.Height(), h);
    ASSERT_EQ(alone.Width(), w);
    for (int y = 0; y < h; ++y)
      ASSERT_TRUE(std::equal(through.GetScanline(y), through.GetScanline(y) + w, alone.GetScanline(y)))
          << w << " row " << y;
  }
  // Two renders a picture (what shows, then the part that shows), all on the one canvas.
  EXPECT_EQ(kept->CallsStartingWith("BeginScene").size(), 6u);
  SetDefaultCanvasClass(nullptr);
}

// The scratch picture and the output are made without clearing (a kept block holds the last picture's pixels): every
// pixel of both is written, so pictures that hold other pixels at their sizes give what fresh ones give.
TEST_F(Render3D, PaintFittedIntoPicturesHoldingOtherPixels_WritesEveryOne) {
  TRecordingCanvas3D::TScope scope;
  InstallQuartzCanvas();
  TRecordingCanvas3D::NewPicture = {TvxRect{}, 0xFFFF0000, TvxRect{50, 25, 150, 50}, TvxPoint{800, 600}};
  TdxDummy* box = ScreenBox("box", 0, 0, 200, 100);
  constexpr int W = 640, H = 480;
  TdxFitPlan plan;
  ASSERT_TRUE(box->PlanFit(W, H, plan));
  TvxBitmap fresh(1, 1), scratch(1, 1);
  box->PaintFitted(plan, fresh, W, H, 0xFF00FF00, nullptr, {}, &scratch);
  ASSERT_EQ(fresh.Width(), W);
  // Both at the sizes the render gives them, full of another picture's pixels.
  TvxBitmap stale(W, H);
  stale.Clear(0xFF123456);
  scratch.Clear(0xFF654321);
  box->PaintFitted(plan, stale, W, H, 0xFF00FF00, nullptr, {}, &scratch);
  int differing = 0;
  for (int y = 0; y < H; ++y)
    for (int x = 0; x < W; ++x) differing += PixelAt(stale, x, y) != PixelAt(fresh, x, y);
  EXPECT_EQ(differing, 0);
  SetDefaultCanvasClass(nullptr);
}

// A picture many times the screen's size finds what shows from a small first render, which sees a faint edge up to
// one of its own pixels wider: several of the picture's. Rendered once more, larger, the picture fills its size
// rather than leaving margins.
TEST_F(Render3D, PaintToBitmapWithFittingFillsALargeSizeThoughTheSmallFirstRenderSawFaintEdgesWider) {
  TRecordingCanvas3D::TScope scope;
  TdxDummy* box = FaintEdgedBox();
  TvxBitmap picture(1, 1);
  TRecordingCanvas3D::EndedFrames.clear();
  box->PaintToBitmap(picture, 3000, 3000, 0xFF00FF00, true);
  // The first render small; the part that shows rendered, then once more, larger.
  const auto& frames = TRecordingCanvas3D::EndedFrames;
  ASSERT_GE(frames.size(), 2u);
  EXPECT_LE(std::max(frames[0].first, frames[0].second), TdxVisualObject::ProbeSide);
  // Each render of the part comes in bands as wide as it: two runs of one width each, the second wider.
  std::vector<int32_t> renders;
  for (size_t i = 1; i < frames.size(); ++i)
    if (renders.empty() || renders.back() != frames[i].first) renders.push_back(frames[i].first);
  ASSERT_EQ(renders.size(), 2u);
  EXPECT_GT(renders[1], renders[0]);
  ASSERT_EQ(picture.Width(), 3000);
  ASSERT_EQ(picture.Height(), 3000);
  const int middle = 1500;
  EXPECT_EQ(PixelAt(picture, 0, middle), 0xFFFF0000u);
  EXPECT_EQ(PixelAt(picture, 2999, middle), 0xFFFF0000u);
  int top = 0, bottom = 2999;
  while (top < 3000 && PixelAt(picture, middle, top) != 0xFFFF0000u) ++top;
  while (bottom >= 0 && PixelAt(picture, middle, bottom) != 0xFFFF0000u) --bottom;
  EXPECT_NEAR(bottom + 1 - top, 1500, 3);
  EXPECT_NEAR(top, 3000 - 1 - bottom, 1);
  SetDefaultCanvasClass(nullptr);
}

// A large render's read-back bands are copied into the scratch on several threads: every row lands where one thread
// puts it. The scratch holds another picture's pixels, so a row left unwritten shows in the picture.
TEST_F(Render3D, PaintFittedOnSeveralCpus_GivesWhatOneCpuGives) {
  TRecordingCanvas3D::TScope scope;
  TdxDummy* box = FaintEdgedBox();
  constexpr int W = 3000, H = 2000;
  TdxFitPlan plan;
  ASSERT_TRUE(box->PlanFit(W, H, plan));
  TvxBitmap scratch(1, 1);
  std::vector<uint32_t> pictures[2];
  for (const int cpus : {1, 4}) {
    testsupport::OnCpus(cpus, [&] {
      TvxBitmap picture(1, 1);
      box->PaintFitted(plan, picture, W, H, 0xFF00FF00, nullptr, {}, &scratch);
      ASSERT_EQ(picture.Width(), W);
      ASSERT_EQ(picture.Height(), H);
      pictures[cpus == 1 ? 0 : 1].assign(picture.GetScanline(0), picture.GetScanline(0) + size_t(W) * H);
    });
    scratch.Clear(0xFF654321);
  }
  ASSERT_EQ(pictures[0].size(), pictures[1].size());
  size_t differing = 0;
  for (size_t i = 0; i < pictures[0].size(); ++i) differing += pictures[0][i] != pictures[1][i];
  EXPECT_EQ(differing, 0u);
  // The picture shows the red render, not only the background.
  EXPECT_EQ(pictures[1][size_t(H / 2) * W + W / 2], 0xFFFF0000u);
  SetDefaultCanvasClass(nullptr);
}

TEST_F(Render3D, PaintToBitmapWithFittingLeavesTheTargetAloneWhenAtMostOnePixelShows) {
  TRecordingCanvas3D::TScope scope;
  InstallQuartzCanvas();
  TdxDummy* box = ScreenBox("box", 0, 0, 100, 100);
  // Nothing, then the one pixel at the centre of a 100 x 100 render.
  for (const TvxRect& content : {TvxRect{}, TvxRect{0.5f, 0.5f, 0.51f, 0.51f}}) {
    TRecordingCanvas3D::NewPicture = {content, 0xFFFF0000};
    TvxBitmap picture(3, 2);
    picture.Clear(0xFF0000FF);
    box->PaintToBitmap(picture, 100, 100, 0xFF00FF00, true);
    EXPECT_EQ(picture.Width(), 3);
    EXPECT_EQ(picture.Height(), 2);
    EXPECT_EQ(PixelAt(picture, 2, 1), 0xFF0000FFu);
  }
  SetDefaultCanvasClass(nullptr);
}
