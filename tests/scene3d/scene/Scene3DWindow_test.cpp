// The 3D scene control in a real window under the X server, drawn by the OpenGL canvas: what the window shows
// against the same scene rendered without a window, sizes, and frames on demand or continuously.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <functional>
#include <string>
#include <vector>

#include "../opengl/OpenGLFixtures.h"
#include "image/Image.h"
#include "objects/Camera.h"
#include "objects/Registry.h"
#include "scene/Form.h"
#include "scene/Scene3D.h"
#include "support/Display.h"
#include "support/TempDir.h"
#include "support/TestScene3D.h"
#include "ui/Window.h"
#include "values/MeshData.h"

namespace {

using testsupport::RunLoopFor;
using testsupport::RunLoopUntil;

TdxMeshData& UnitSquare() {
  static TdxMeshData M;
  if (M.Vertices().empty()) {
    M.Vertices() = {MeshVertex(0, 0, 0, 0, 0, -1, 0, 0), MeshVertex(1, 0, 0, 0, 0, -1, 1, 0),
                    MeshVertex(1, 1, 0, 0, 0, -1, 1, 1), MeshVertex(0, 1, 0, 0, 0, -1, 0, 1)};
    M.Indices() = {0, 1, 2, 0, 2, 3};
  }
  return M;
}

// A flat rectangle of one colour, unlit: on the screen when its projection is, else in perspective.
class TPlane : public TdxVisualObject {
 public:
  TPlane(TComponent* AOwner, uint32_t AColor) : TdxVisualObject(AOwner) {
    FMaterial.SetDiffuseColor(AColor);
    FMaterial.SetLighting(false);
    SetTwoSide(true);
  }
  void Render() override {
    TdxCanvas* c = GetCanvas();
    c->SetMaterialWithOpacity(FMaterial, GetAbsoluteOpacity());
    c->FillMesh(Vector3D(-Width() / 2, -Height() / 2, 0), Vector3D(Width(), Height(), 1), UnitSquare(), 1);
  }

 private:
  TdxMaterial FMaterial;
};

// A lit cube.
class TCube : public TdxVisualObject {
 public:
  TCube(TComponent* AOwner, uint32_t AColor) : TdxVisualObject(AOwner) { FMaterial.SetDiffuseColor(AColor); }
  void SetLighting(bool Value) { FMaterial.SetLighting(Value); }
  void Render() override {
    TdxCanvas* c = GetCanvas();
    c->SetMaterialWithOpacity(FMaterial, GetAbsoluteOpacity());
    c->FillCube(Vector3D(0, 0, 0), Vector3D(Width(), Height(), Depth()), 1);
  }

 private:
  TdxMaterial FMaterial;
};

// The root: a plain object drawing nothing, and a screen plane at the pixels (L, T) .. (R, B) under it.
TdxVisualObject* MakeRoot(Tdx3DScene& S) {
  auto* root = new TdxVisualObject(&S);
  S.AddObject(root);
  return root;
}

TPlane* ScreenPlane(TdxVisualObject* Root, uint32_t Color, float L, float T, float R, float B) {
  auto* p = new TPlane(Root->Owner(), Color);
  p->SetParent(Root);
  p->SetProjection(dxProjectionScreen);
  p->SetWidth(R - L);
  p->SetHeight(B - T);
  p->Position().SetPoint(Point3D((L + R) / 2, (T + B) / 2, 0));
  return p;
}

// What the sample scene holds: a turned, lit cube, a half-transparent plane in perspective and two screen planes.
void BuildSample(Tdx3DScene& S) {
  TdxVisualObject* root = MakeRoot(S);
  auto* lamp = new TdxLight(&S);
  lamp->SetParent(root);
  lamp->RotateAngle().SetX(150);
  auto* cube = new TCube(&S, 0xFFE0A040);
  cube->SetParent(root);
  cube->SetWidth(6);
  cube->SetHeight(6);
  cube->SetDepth(6);
  cube->RotateAngle().SetZ(30);
  auto* glass = new TPlane(&S, 0x8040C0FF);
  glass->SetParent(root);
  glass->SetWidth(10);
  glass->SetHeight(4);
  glass->Position().SetPoint(Point3D(2, -5, 1));
  glass->RotateAngle().SetX(90);
  ScreenPlane(root, 0xFFFF0000, 20, 20, 120, 70);
  ScreenPlane(root, 0xC000FF00, 90, 50, 160, 110);
}

class Scene3DWindow : public ::testing::Test {
 protected:
  static constexpr int W = 320, H = 200;

  void SetUp() override {
    InitSceneModule();
    InstallOpenGLModules();
    Form = new TCustomForm(nullptr, true);
    Form->SetBounds(100, 80, W, H);
    Scene = new Tdx3DScene(Form);
    Scene->SetAlign(alClient);
    Scene->SetParentForm(Form);
  }
  void TearDown() override {
    if (Form) Form->Free();
    DoneSceneModule();
  }

  void ShowAndSettle() {
    Form->Show();
    ASSERT_TRUE(RunLoopUntil([&] {
      return Scene->PaintCount() > 0 && Form->Window().NativeId() != 0 && Scene->GetCanvas() &&
             Scene->GetCanvas()->Width() == Form->Width();
    }));
    RunLoopFor(100);
  }
  // Screenshots until Check passes (the window shows a frame in its own time), the last one saved.
  testsupport::Screenshot ShotWhen(const std::string& AName,
                                   const std::function<void(const testsupport::Screenshot&)>& Check) {
    return Saved(testsupport::GrabWindowUntilPasses(Form->Window().NativeId(), Check), AName);
  }
  testsupport::Screenshot Shot(const std::string& AName) {
    return Saved(testsupport::GrabWindow(Form->Window().NativeId()), AName);
  }
  testsupport::Screenshot Saved(testsupport::Screenshot s, const std::string& AName) {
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
  // The same scene built and rendered without a window at the window's size: its frame upright, as a window
  // without a compositor shows it (opaque, or a transparent frame's colours weighed by their alpha).
  std::vector<uint32_t> OffScreen(const std::function<void(Tdx3DScene&)>& Build, int AWidth, int AHeight) {
    testsupport::TOwned<TComponent> owner(new TComponent(nullptr));
    auto* s = new Tdx3DScene(owner.get());
    s->SetFillColor(Scene->FillColor());
    s->SetTransparency(Scene->Transparency());
    Build(*s);
    s->Resize(AWidth, AHeight);
    s->CreateWnd();
    s->RenderScene();
    std::vector<uint32_t> bits(size_t(AWidth) * AHeight), upright(bits.size());
    s->GetCanvas()->CopyBits(bits.data());
    for (int y = 0; y < AHeight; ++y)
      for (int x = 0; x < AWidth; ++x) {
        const uint32_t p = bits[size_t(AHeight - 1 - y) * AWidth + x], a = p >> 24;
        const auto weigh = [&](int Shift) { return (((p >> Shift) & 0xFF) * a + 127) / 255 << Shift; };
        upright[size_t(y) * AWidth + x] =
            0xFF000000 | (Scene->Transparency() ? weigh(16) | weigh(8) | weigh(0) : p & 0xFFFFFF);
      }
    return upright;
  }
  // The largest channel difference between the screenshot and the expected pixels, and how many pixels differ.
  static std::pair<int, int> Compare(const testsupport::Screenshot& S, const std::vector<uint32_t>& Expected) {
    int worst = 0, differ = 0;
    for (size_t i = 0; i < Expected.size() && i < S.Pixels.size(); ++i) {
      const int d = PixelChannelDiff(S.Pixels[i] | 0xFF000000, Expected[i]);
      worst = std::max(worst, d);
      differ += d > 0;
    }
    return {worst, differ};
  }

  bool Opened = testsupport::OpenTestDisplayOrAbort();
  TCustomForm* Form = nullptr;
  Tdx3DScene* Scene = nullptr;
};

TEST_F(Scene3DWindow, ARedScreenPlaneShowsExactlyOnBlack_BeforeAndAfterTheWindowIsResized) {
  Scene->SetFillColorText("#FF000000");
  ScreenPlane(MakeRoot(*Scene), 0xFFFF0000, 20, 20, 120, 70);
  ShowAndSettle();
  const auto exactly = [&](const testsupport::Screenshot& S, int AW, int AH) {
    EXPECT_EQ(S.Width, AW);
    EXPECT_EQ(S.Height, AH);
    int wrong = 0;
    for (int y = 0; y < S.Height; ++y)
      for (int x = 0; x < S.Width; ++x) {
        const bool red = x >= 20 && x < 120 && y >= 20 && y < 70;
        wrong += (S.Pixels[size_t(y) * S.Width + x] & 0xFFFFFF) != (red ? 0xFF0000u : 0u);
      }
    EXPECT_EQ(wrong, 0);
  };
  ShotWhen("red-plane", [&](const testsupport::Screenshot& S) { exactly(S, W, H); });

  const int paints = Scene->PaintCount();
  Form->SetBounds(Form->Left(), Form->Top(), 480, 150);
  ASSERT_TRUE(RunLoopUntil([&] {
    return Scene->GetCanvas()->Width() == 480 && Scene->GetCanvas()->Height() == 150 && Scene->PaintCount() > paints;
  }));
  EXPECT_EQ(Scene->Width(), 480);
  EXPECT_EQ(Scene->Height(), 150);
  ShotWhen("red-plane-resized", [&](const testsupport::Screenshot& S) { exactly(S, 480, 150); });
}

// A scene not aligned to the client area sits at its bounds on the form, its frame drawn there alone, and moves and
// resizes with them; aligned to the client area again, it fills the form.
TEST_F(Scene3DWindow, ASceneSitsAtItsBoundsOnTheForm_OrFillsItWhenClientAligned) {
  Scene->SetFillColorText("#FFFF0000");
  Scene->SetAlign(alNone);
  Scene->SetLeft(30);
  Scene->SetTop(20);
  Scene->SetSize(200, 100);
  Form->Show();
  // The frame is red where the scene is, and only there.
  const auto shows = [&](const std::string& AName, int L, int T, int AW, int AH) {
    const int paints = Scene->PaintCount();
    EXPECT_TRUE(RunLoopUntil([&] {
      return Scene->GetCanvas() && Scene->GetCanvas()->Width() == AW && Scene->GetCanvas()->Height() == AH &&
             Scene->PaintCount() > paints;
    }));
    ShotWhen(AName, [&](const testsupport::Screenshot& shot) {
      ASSERT_EQ(shot.Width, W);
      int wrong = 0;
      for (int y = 0; y < shot.Height; ++y)
        for (int x = 0; x < shot.Width; ++x)
          wrong += ((shot.Pixels[size_t(y) * shot.Width + x] & 0xFFFFFF) == 0xFF0000u) !=
                   (x >= L && x < L + AW && y >= T && y < T + AH);
      EXPECT_EQ(wrong, 0) << AName;
    });
    EXPECT_EQ(Scene->Width(), AW);
    EXPECT_EQ(Scene->Height(), AH);
  };
  shows("placed", 30, 20, 200, 100);
  Scene->SetLeft(50);
  Scene->SetWidth(120);
  shows("placed-again", 50, 20, 120, 100);
  Scene->SetAlign(alClient);
  shows("client", 0, 0, W, H);
}

TEST_F(Scene3DWindow, AResizedWindowSeesThroughTheCameraWithItsNewAspect) {
  // A cube seen straight on through a camera of the scene's: its front face must stay square.
  Scene->SetFillColorText("#FF000000");
  Scene->SetUsingDesignCamera(false);
  TdxVisualObject* root = MakeRoot(*Scene);
  auto* camera = new TdxCamera(Scene);
  camera->SetParent(root);
  camera->Position().SetPoint(Point3D(0, -20, 0));
  Scene->SetCamera(camera);
  auto* cube = new TCube(Scene, 0xFFFFFFFF);
  cube->SetParent(root);
  cube->SetLighting(false);
  cube->SetWidth(4);
  cube->SetHeight(4);
  cube->SetDepth(4);
  ShowAndSettle();
  const auto box = [&](const testsupport::Screenshot& s) {
    int left = s.Width, top = s.Height, right = -1, bottom = -1;
    for (int y = 0; y < s.Height; ++y)
      for (int x = 0; x < s.Width; ++x)
        if (s.Pixels[size_t(y) * s.Width + x] & 0xFFFFFF) {
          left = std::min(left, x);
          right = std::max(right, x);
          top = std::min(top, y);
          bottom = std::max(bottom, y);
        }
    return std::array<int, 4>{left, top, right + 1, bottom + 1};
  };
  std::array<int, 4> before{}, after{};
  ShotWhen("aspect-wide", [&](const testsupport::Screenshot& s) {
    before = box(s);
    EXPECT_NEAR(before[2] - before[0], before[3] - before[1], 1);
    EXPECT_NEAR((before[0] + before[2]) / 2.0, W / 2.0, 1);
  });
  const int paints = Scene->PaintCount();
  Form->SetBounds(Form->Left(), Form->Top(), 150, 300);
  ASSERT_TRUE(RunLoopUntil([&] { return Scene->GetCanvas()->Width() == 150 && Scene->PaintCount() > paints; }));
  ShotWhen("aspect-tall", [&](const testsupport::Screenshot& s) {
    after = box(s);
    EXPECT_NEAR(after[2] - after[0], after[3] - after[1], 1);
    EXPECT_NEAR((after[1] + after[3]) / 2.0, 150, 1);
  });
  // The same vertical field of view: the face keeps its height relative to the window's.
  EXPECT_NEAR(double(after[3] - after[1]) / 300, double(before[3] - before[1]) / H, 0.02);
}

TEST_F(Scene3DWindow, TheWindowShowsWhatTheSameSceneRendersWithoutAWindow_OpaqueTransparentFillAndSeeThrough) {
  struct TCase {
    const char* Name;
    const char* Fill;
    bool Transparency;
  };
  for (const TCase& c : {TCase{"opaque-fill", "#FF203040", false}, TCase{"transparent-fill", "#00203040", false},
                         TCase{"see-through", "#FF203040", true}}) {
    SCOPED_TRACE(c.Name);
    TearDown();
    SetUp();
    Scene->SetFillColorText(c.Fill);
    Scene->SetTransparency(c.Transparency);
    BuildSample(*Scene);
    ShowAndSettle();
    // The cube and planes are really there: the pixel at the cube's centre is neither the background nor black.
    const testsupport::Screenshot shot = ShotWhen(std::string("sample-") + c.Name, [](const testsupport::Screenshot& S) {
      ASSERT_EQ(S.Width, W);
      ASSERT_EQ(S.Height, H);
      const uint32_t centre = S.Pixels[size_t(H / 2) * W + W / 2] & 0xFFFFFF;
      EXPECT_NE(centre, 0x203040u);
      EXPECT_NE(centre, 0u);
    });
    ASSERT_EQ(shot.Width, W);
    ASSERT_EQ(shot.Height, H);
    const std::vector<uint32_t> expected = OffScreen(BuildSample, W, H);
    const auto [worst, differ] = Compare(shot, expected);
    EXPECT_EQ(worst, 0) << differ << " pixels differ";
  }
}

TEST_F(Scene3DWindow, FramesComeOnDemand_OrContinuouslyInRealTime) {
  ScreenPlane(MakeRoot(*Scene), 0xFFFF0000, 20, 20, 120, 70);
  ShowAndSettle();
  const int settled = Scene->RenderCount();
  RunLoopFor(300);
  EXPECT_EQ(Scene->RenderCount(), settled);
  Scene->SetFillColorText("#FF0000FF");
  ASSERT_TRUE(RunLoopUntil([&] { return Scene->RenderCount() > settled; }));
  ShotWhen("blue", [](const testsupport::Screenshot& S) {
    ASSERT_GT(S.Pixels.size(), 5u);
    EXPECT_EQ(S.Pixels[5] & 0xFFFFFF, 0x0000FFu);
  });
  // Every real-time frame is shown, and no paint renders one of its own meanwhile.
  const int unshown = Scene->RenderCount() - Scene->PaintCount();
  Scene->SetRealTime(true);
  const int paints = Scene->PaintCount();
  ASSERT_TRUE(RunLoopUntil([&] { return Scene->PaintCount() >= paints + 10; }));
  EXPECT_LE(Scene->RenderCount() - Scene->PaintCount(), unshown + 1);
  Scene->SetRealTime(false);
  RunLoopFor(100);
  const int stopped = Scene->RenderCount();
  RunLoopFor(300);
  EXPECT_EQ(Scene->RenderCount(), stopped);
}

// A change made while held is painted from the last frame; once the last hold ends the window asks for the frame
// it missed, with nothing else asking for it.
TEST_F(Scene3DWindow, TheLastEndHoldBringsTheFrameTheHeldWindowMissed) {
  ScreenPlane(MakeRoot(*Scene), 0xFFFF0000, 20, 20, 120, 70);
  ShowAndSettle();
  const int settled = Scene->RenderCount();
  Scene->BeginHold();
  Scene->BeginHold();
  Scene->SetFillColorText("#FF0000FF");
  RunLoopFor(300);
  EXPECT_EQ(Scene->RenderCount(), settled);
  Scene->EndHold();
  RunLoopFor(100);
  EXPECT_EQ(Scene->RenderCount(), settled);
  const auto corner = [&] {
    const testsupport::Screenshot s = testsupport::GrabWindow(Form->Window().NativeId());
    return s.Pixels.size() > 5 ? s.Pixels[5] & 0xFFFFFF : 0xFFFFFFFFu;
  };
  EXPECT_NE(corner(), 0x0000FFu);
  Scene->EndHold();
  ASSERT_TRUE(RunLoopUntil([&] { return Scene->RenderCount() > settled; }));
  EXPECT_TRUE(RunLoopUntil([&] { return corner() == 0x0000FFu; }));
}

}  // namespace
