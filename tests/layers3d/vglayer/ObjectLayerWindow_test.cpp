// Vector trees on layers of a 3D scene in a real window under the X server: what the window shows of them, and a
// styled button on a screen-aligned layer and on one in perspective worked with the display's pointer and keys.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "../../scene3d/opengl/OpenGLFixtures.h"
#include "Engine.h"
#include "VectorBoxes.h"
#include "classlib/ComponentStream.h"
#include "controls/Buttons.h"
#include "controls/Resources.h"
#include "dx_vglayer.h"
#include "foundation/CanvasQuartz.h"
#include "image/Image.h"
#include "objects/Registry.h"
#include "scene/Form.h"
#include "scene/Scene.h"
#include "scene/Scene3D.h"
#include "scene3d/scene/Boxes3D.h"
#include "support/Display.h"
#include "support/TempDir.h"
#include "ui/Window.h"
#include "visual/Animation.h"

namespace {

using scenetest::TLogBox;
using testsupport::RunLoopFor;
using testsupport::RunLoopUntil;
using testsupport::Xdotool;
using vglayertest::TVBox;

std::vector<std::string> Log;

bool Logged(const std::string& Entry) { return std::find(Log.begin(), Log.end(), Entry) != Log.end(); }

// The same tree for either host: a half-transparent box over an opaque one, and a round one with soft edges.
void BuildTree(TComponent* AOwner, TvxObject* ARoot) {
  // Takes the edges of a rectangle and turns them into a position and a size: {20, 20, 140, 120}
  // becomes 120 by 100 at (20, 20).
  const auto add = [&](const char* AName, TvxRect R, TvxColor C, bool ARound) {
    auto* b = new TVBox(AOwner, Log, AName, C);
    b->SetBounds(R.Left, R.Top, R.Right - R.Left, R.Bottom - R.Top);
    b->Round = ARound;
    b->SetParent(ARoot);
  };
  // The order matters, since a later box is painted over an earlier one. The first two overlap
  // from (80, 60) to (140, 120), and the pixel checks rely on that.
  add("opaque", {20, 20, 140, 120}, 0xFF2080C0, false);
  add("half", {80, 60, 220, 160}, 0x80FF0000, false);
  add("round", {180, 30, 300, 110}, 0xFF30D040, true);
}

// Shift 16 gives red, 8 green and 0 blue.
int Channel(uint32_t P, int Shift) { return int((P >> Shift) & 255); }

// The worst channel difference of two shots over AWidth x AHeight, and how many pixels differ by more than 2.
struct TDifference {
  int Worst = 0;
  int Pixels = 0;
};
// Each shot is indexed by its own width, so the two may differ in size, but both must cover at
// least AWidth x AHeight. Alpha is left out of the comparison.
TDifference Compare(const testsupport::Screenshot& A, const testsupport::Screenshot& B, int AWidth, int AHeight) {
  TDifference d;
  for (int y = 0; y < AHeight; ++y)
    for (int x = 0; x < AWidth; ++x) {
      const uint32_t p = A.Pixels[size_t(y) * A.Width + x], q = B.Pixels[size_t(y) * B.Width + x];
      int worst = 0;
      for (int s : {0, 8, 16}) worst = std::max(worst, std::abs(Channel(p, s) - Channel(q, s)));
      d.Worst = std::max(d.Worst, worst);
      d.Pixels += worst > 2;
    }
  return d;
}

// Gives each test a form filled by a 3D scene on black, with a root box to hang layers on. The
// form starts hidden: a test builds its tree first and then calls ShowAndSettle if it needs a
// window. The scene belongs to the form and the objects to the scene, so freeing the form releases
// them.
class ObjectLayerWindow : public ::testing::Test {
 protected:
  static constexpr int Left = 120, Top = 90, W = 320, H = 200;

  void SetUp() override {
    InitializeVectorEngine();
    LoadDefaultStyle();
    InitSceneModule();
    InitVGLayerModule();
    InstallOpenGLModules();
    InstallQuartzCanvas();
    Log.clear();
    Form = new TCustomForm(nullptr, true);
    Form->SetBounds(Left, Top, W, H);
    Scene = new Tdx3DScene(Form);
    Scene->SetAlign(alClient);
    Scene->SetParentForm(Form);
    Scene->SetFillColorText("#FF000000");
    Root = new TLogBox(Scene, Log);
    Root->SetName("root");
    // The root must not be picked itself, or it could take presses meant for the objects under it.
    Root->SetHitTest(false);
    Scene->AddObject(Root);
  }
  void TearDown() override {
    // The form goes first, while the scene module its objects come from is still initialised.
    if (Form) Form->Free();
    DoneSceneModule();
  }

  // Takes the edges in window pixels, while a 3D object is placed by its centre: (20, 20, 300,
  // 180) gives a layer of 280 by 160 centred on (160, 100).
  TdxGUIObjectLayer* ScreenLayer(float L, float T, float R, float B) {
    auto* l = new TdxGUIObjectLayer(Scene);
    l->SetParent(Root);
    l->SetWidth(R - L);
    l->SetHeight(B - T);
    l->Position().SetPoint(Point3D((L + R) / 2, (T + B) / 2, 0));
    return l;
  }
  // The root has colour 0 and takes no hits, so where no control lies on it a press can pass
  // through the layer.
  TVBox* VectorRoot(TdxCustomObjectLayer* ALayer) {
    auto* r = new TVBox(Scene, Log, "vroot", 0);
    r->SetHitTest(false);
    ALayer->AddObject(r);
    return r;
  }
  // Waits for a first paint, a native window and a canvas at the full width, since pixels and
  // pointer positions mean nothing before that. A failed ASSERT leaves only this helper, not the
  // test that called it.
  void ShowAndSettle() {
    Form->Show();
    ASSERT_TRUE(RunLoopUntil([&] {
      return Scene->PaintCount() > 0 && Form->Window().NativeId() != 0 && Scene->GetCanvas() &&
             Scene->GetCanvas()->Width() == W;
    }));
    RunLoopFor(100);
  }
  // Takes scene coordinates and moves the display's real pointer. Fractions of a pixel are cut
  // off, and the event loop then runs so that the move is delivered.
  void MoveTo(float X, float Y) {
    const TvxPoint s = Scene->LocalToScreen({X, Y});
    ASSERT_EQ(Xdotool({"mousemove", std::to_string(int(s.X)), std::to_string(int(s.Y))}), 0);
    testsupport::RunLoopAfterInput(60);
  }
  // Keeps a shot as a PNG for a person to look at; no check depends on it. A shot of width 0 is
  // skipped.
  void Save(const testsupport::Screenshot& S, const std::string& AName) {
    if (S.Width == 0) return;
    plat::image::Picture p;
    p.Width = S.Width;
    p.Height = S.Height;
    p.Pixels.assign(S.Pixels.begin(), S.Pixels.end());
    plat::image::EncodeFile(p, plat::image::Format::Png, std::nullopt,
                            (testsupport::OutputDir("layers3d") / (AName + ".png")).string());
  }

  // As a member initialiser this runs while the fixture is constructed, so the display is open
  // before SetUp creates the form.
  bool Opened = testsupport::OpenTestDisplayOrAbort();
  TCustomForm* Form = nullptr;
  Tdx3DScene* Scene = nullptr;
  TLogBox* Root = nullptr;
};

TEST_F(ObjectLayerWindow, AScreenLayerAtOneToOneShowsWhatAWindowBoundSceneShows) {
  // The layer covers the whole window, so a buffer pixel falls on the window pixel of the same
  // coordinates and the two shots can be compared directly.
  TdxGUIObjectLayer* layer = ScreenLayer(0, 0, W, H);
  BuildTree(Scene, VectorRoot(layer));
  ShowAndSettle();

  auto* other = new TCustomForm(nullptr, true);
  // Placed 20 pixels to the right of the first window, so that neither hides the other when they
  // are grabbed.
  other->SetBounds(Left + W + 20, Top, W, H);
  auto* window = new TvxScene(other);
  window->SetParentForm(other);
  // The same opaque black as the 3D scene's fill, as the half-transparent box lets the background
  // through.
  window->Fill().SetStyle(vgBrushSolid);
  window->Fill().SetColorValue(0xFF000000);
  auto* windowRoot = new TVBox(window, Log, "vroot", 0);
  window->AddObject(windowRoot);
  BuildTree(window, windowRoot);
  other->Show();
  ASSERT_TRUE(RunLoopUntil([&] { return window->DrawCount() > 0 && other->Window().NativeId() != 0; }));

  const auto painted = [](const testsupport::Screenshot& S) {
    ASSERT_GE(S.Width, W);
    ASSERT_GE(S.Height, H);
    // The half-transparent red over the opaque blue, and over the black background.
    const uint32_t over = S.Pixels[size_t(100) * S.Width + 100], alone = S.Pixels[size_t(140) * S.Width + 200];
    // Half of 0xFF red over half of 0x2080C0 gives a red of about 0x90 and a blue of about 0x60.
    // Over black, red is about 0x80 and blue 0. The limits leave room below the first pair.
    EXPECT_GT(Channel(over, 16), 0x70);
    EXPECT_GT(Channel(over, 0), 0x40);
    EXPECT_NEAR(Channel(alone, 16), 0x80, 2);
    EXPECT_LT(Channel(alone, 0), 3);
  };
  const testsupport::Screenshot onLayer = testsupport::GrabWindowUntilPasses(Form->Window().NativeId(), painted);
  const testsupport::Screenshot inWindow = testsupport::GrabWindowUntilPasses(other->Window().NativeId(), painted);
  Save(onLayer, "layer-one-to-one");
  Save(inWindow, "window-one-to-one");
  // The blend of the texture's premultiplied pixels changes nothing; only the soft edge of the round box may be
  // rasterised a shade apart.
  const TDifference d = Compare(onLayer, inWindow, W, H);
  EXPECT_LE(d.Worst, 16);
  // 320 * 200 / 200 lets 320 pixels differ by more than 2.
  EXPECT_LE(d.Pixels, W * H / 200);
  // TearDown frees only the fixture's own form, so the second one has to go here.
  other->Free();
}

// A styled button on a layer: hovered, held and released through the display's pointer, clicked again by Space,
// while a 3D box behind the layer gets only the presses on the layer's empty parts.
struct TButtonCase {
  // Name ends up in the test's name and in the names of the saved shots; Screen chooses between
  // the screen-aligned layer and the one in perspective.
  const char* Name;
  bool Screen;
};

class ButtonOnLayer : public ObjectLayerWindow, public ::testing::WithParamInterface<TButtonCase> {};

TEST_P(ButtonOnLayer, HoverPressAndReleaseChangeItsLook_APressBesideItReachesTheBoxBehind) {
  const TButtonCase& c = GetParam();
  TdxCustomObjectLayer* layer = nullptr;
  if (c.Screen) {
    layer = ScreenLayer(20, 20, 300, 180);
  } else {
    auto* l = new TdxObjectLayer(Scene);
    l->SetParent(Root);
    l->SetResolution(30);
    l->SetWidth(16);
    l->SetDepth(12);
    layer = l;
  }
  // Behind the layer, as the eye sees it.
  auto* behind = new TLogBox(Scene, Log);
  behind->SetName("behind");
  behind->SetParent(Root);
  behind->SetProjection(c.Screen ? dxProjectionScreen : dxProjectionCamera);
  if (c.Screen) {
    behind->SetWidth(W);
    behind->SetHeight(H);
    behind->SetDepth(1);
    // The layer stands at Z 0 and a larger Z is farther away. The box is as large as the window,
    // so it lies behind every part of the layer.
    behind->Position().SetPoint(Point3D(W / 2.0f, H / 2.0f, 50));
  } else {
    behind->SetWidth(40);
    behind->SetHeight(1);
    behind->SetDepth(40);
    // In perspective the eye looks along +Y, so Y 5 is past the layer, and 40 by 40 reaches beyond
    // its 16 by 12 on all sides.
    behind->Position().SetPoint(Point3D(0, 5, 0));
  }
  TVBox* vroot = VectorRoot(layer);
  auto* button = new TvxButton(Scene);
  button->SetText(u"Press");
  // The two kinds of layer have different buffers, so the button is placed by fractions of the
  // buffer. On the screen layer, 280 by 160, it is 112 by 48 at (84, 56).
  const float bw = float(layer->BufferWidth()), bh = float(layer->BufferHeight());
  button->SetBounds(bw * 0.3f, bh * 0.35f, bw * 0.4f, bh * 0.3f);
  button->SetParent(vroot);
  int clicks = 0;
  button->OnClick = [&](TPersistent*) { ++clicks; };
  ShowAndSettle();

  // Where a buffer point lands in the window.
  const auto at = [&](float X, float Y) {
    // Goes from the buffer to the layer's plane, then to the world, then through the layer's own
    // projection to the window, so one path serves both cases.
    const TdxVector world = layer->LocalToAbsolute(layer->BufferToLocal({X, Y}));
    const TdxPoint p = Scene->GetCanvas()->WorldToScreen(layer->Projection(), Point3D(world.X, world.Y, world.Z));
    return TvxPoint{p.X, p.Y};
  };
  // The button spans 0.3 to 0.7 of the width and 0.35 to 0.65 of the height: (0.5, 0.5) is its
  // middle, and (0.1, 0.1) is on the layer but off the button.
  const TvxPoint centre = at(bw * 0.5f, bh * 0.5f), beside = at(bw * 0.1f, bh * 0.1f);
  ASSERT_TRUE(centre.X > 0 && centre.X < W && centre.Y > 0 && centre.Y < H) << centre.X << "," << centre.Y;
  const TvxRect around{centre.X - 6, centre.Y - 3, centre.X + 6, centre.Y + 3};
  // The button's middle as the window shows it.
  const auto middle = [&](const testsupport::Screenshot& S) {
    std::vector<uint32_t> m;
    for (int y = int(around.Top); y < int(around.Bottom); ++y)
      for (int x = int(around.Left); x < int(around.Right); ++x) m.push_back(S.Pixels[size_t(y) * S.Width + x]);
    return m;
  };
  const uint64_t id = Form->Window().NativeId();
  const testsupport::Screenshot idle = testsupport::GrabWindowUntilPasses(id, [&](const testsupport::Screenshot& S) {
    ASSERT_GE(S.Width, W);
    // The button is drawn: its middle is not the black of the background.
    const std::vector<uint32_t> m = middle(S);
    EXPECT_TRUE(std::any_of(m.begin(), m.end(), [](uint32_t P) { return (P & 0xFFFFFF) > 0x101010; }));
  });
  Save(idle, std::string("button-idle-") + c.Name);

  // Each look is compared with the one before it: hover with idle, then pressed with hover. The
  // button's state is awaited first, and the window is then grabbed until the new look shows.
  MoveTo(centre.X, centre.Y);
  ASSERT_TRUE(RunLoopUntil([&] { return button->IsMouseOver(); }));
  const testsupport::Screenshot hover = testsupport::GrabWindowUntilPasses(
      id, [&](const testsupport::Screenshot& S) { EXPECT_NE(middle(S), middle(idle)); });
  Save(hover, std::string("button-hover-") + c.Name);

  ASSERT_EQ(Xdotool({"mousedown", "1"}), 0);
  ASSERT_TRUE(RunLoopUntil([&] { return button->IsPressed(); }));
  const testsupport::Screenshot pressed = testsupport::GrabWindowUntilPasses(
      id, [&](const testsupport::Screenshot& S) { EXPECT_NE(middle(S), middle(hover)); });
  Save(pressed, std::string("button-pressed-") + c.Name);
  ASSERT_EQ(Xdotool({"mouseup", "1"}), 0);
  ASSERT_TRUE(RunLoopUntil([&] { return clicks == 1 && !button->IsPressed(); }));
  // The press stayed on the layer.
  EXPECT_FALSE(std::any_of(Log.begin(), Log.end(), [](const std::string& E) { return E.starts_with("behind.down"); }));

  // Keys reach the focused button through the scene: Space clicks it.
  EXPECT_EQ(layer->GetFocused(), button);
  // The X server sends keys to the window that holds the input focus, so the form must have it
  // before Space is sent.
  Xdotool({"windowfocus", "--sync", std::to_string(id)});
  ASSERT_EQ(Xdotool({"key", "space"}), 0);
  ASSERT_TRUE(RunLoopUntil([&] { return clicks == 2; }));

  // The layer's empty part lets the press through to the box behind.
  MoveTo(beside.X, beside.Y);
  ASSERT_EQ(Xdotool({"click", "1"}), 0);
  ASSERT_TRUE(RunLoopUntil([&] { return Logged("behind.click"); }));
  // The press beside the button did not click it: the two clicks are still those of the pointer
  // and of Space.
  EXPECT_EQ(clicks, 2);
}

// GoogleTest builds the test's name from the returned text, which may hold only letters, digits
// and underscores.
INSTANTIATE_TEST_SUITE_P(Layers, ButtonOnLayer,
                         ::testing::Values(TButtonCase{"screen", true}, TButtonCase{"perspective", false}),
                         [](const ::testing::TestParamInfo<TButtonCase>& I) { return std::string(I.param.Name); });

TEST_F(ObjectLayerWindow, TheWheelReachesTheVectorObjectUnderThePointer_ANotchAs120AsInAWindowScene) {
  TdxGUIObjectLayer* layer = ScreenLayer(20, 20, 300, 180);
  TVBox* vroot = VectorRoot(layer);
  auto* box = new TVBox(Scene, Log, "box", 0xFF808080);
  box->SetBounds(40, 40, 100, 60);
  box->SetParent(vroot);
  box->TakesWheel = true;
  ShowAndSettle();
  // The box's middle is (40 + 50, 40 + 30) in the buffer, and the layer's corner is at (20, 20) in
  // the window, which makes (110, 90).
  MoveTo(20 + 90, 20 + 70);
  // Under X11 a wheel turn arrives as a button click, and button 5 is one notch down, hence -120.
  ASSERT_EQ(Xdotool({"click", "5"}), 0);
  ASSERT_TRUE(RunLoopUntil([&] {
    return std::any_of(Log.begin(), Log.end(), [](const std::string& E) { return E.starts_with("box.wheel "); });
  }));
  const auto wheel =
      *std::find_if(Log.begin(), Log.end(), [](const std::string& E) { return E.starts_with("box.wheel "); });
  EXPECT_EQ(wheel, "box.wheel -120");
}

TEST_F(ObjectLayerWindow, ALoadedLayerQueuesEverythingOnceAMillisecondLater_NeverAfterItIsFreed) {
  // Writes a layer as component text, converts it to binary and reads it into a new object, since
  // the first paint is queued by loading and not by construction. Each stream is rewound before it
  // is read.
  const auto load = [&](const std::string& AName) {
    const std::string text = "object " + AName + ": TdxGUIObjectLayer\nend\n";
    TMemoryStream in, binary;
    in.WriteBuffer(text.data(), text.size());
    in.SetPosition(0);
    ObjectTextToBinary(in, binary);
    binary.SetPosition(0);
    auto* l = new TdxGUIObjectLayer(Scene);
    ReadComponentBinary(binary, *l);
    return l;
  };
  TdxGUIObjectLayer* kept = load("kept");
  TdxGUIObjectLayer* freed = load("freed");
  // Right after loading the timer is still pending, so freeing the other layer now comes before
  // its tick.
  ASSERT_NE(kept->FirstPaintTimer(), nullptr);
  freed->Free();
  ASSERT_TRUE(RunLoopUntil([&] { return kept->FirstPaintTimer() == nullptr; }));
  // The form is never shown in this test, so no frame paints the queue empty before it is read.
  ASSERT_EQ(kept->QueuedRects().size(), 1u);
  EXPECT_EQ(kept->QueuedRects()[0], (TvxRect{0, 0, 65536, 65536}));
  // The freed layer's tick never comes: nothing reaches it (the address sanitizer would tell).
  RunLoopFor(30);
}

TEST_F(ObjectLayerWindow, TheLastHostOfEitherKindTakesTheAnimationClock) {
  TdxGUIObjectLayer* layer = ScreenLayer(0, 0, 100, 100);
  TVBox* vroot = VectorRoot(layer);
  // This scene has no owner, so the test has to free it itself.
  auto* window = new TvxScene(nullptr);
  window->AddObject(new TVBox(window, Log, "windowroot", 0));
  auto* a = new TvxAnimation(vroot);
  a->SetDuration(10);
  a->SetParent(vroot);
  a->Start();
  ASSERT_NE(AniThread(), nullptr);
  // Both the window's scene and the layer can host vector objects. While the layer remains, the
  // clock must survive the scene; it ends when the layer, the last host, goes.
  window->Free();
  EXPECT_NE(AniThread(), nullptr);
  layer->Free();
  EXPECT_EQ(AniThread(), nullptr);
}

}  // namespace
