/*
 * Tests the two canvas layer classes at three levels: their defaults and registration, reading and
 * writing them as layout text, and drawing them into a bitmap through the OpenGL canvas. A drawn
 * frame follows a fixed order: the root gets the canvas as its override, the scene is begun,
 * render states are set, the target is cleared, the children are rendered and the scene is ended.
 * Only then are the target's pixels read and compared.
 */
#include "viewport/CanvasLayer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "OpenGLFixtures.h"
#include "bitmaps/Bitmap.h"
#include "classlib/classlib.h"
#include "objects/Camera.h"
#include "objects/Registry.h"
#include "opengl/CanvasOpenGL.h"

namespace {

// Lets unique_ptr release components through Free instead of delete.
struct TFreeComponent {
  void operator()(TComponent* C) const {
    if (C) C->Free();
  }
};
template <class T>
using TOwned = std::unique_ptr<T, TFreeComponent>;

// A layout root with a handler for the layers' paint event.
class TLayerWindow : public TdxDummy {
  // Publishing the method under its name lets the layout text refer to it as "OnLayerPaint =
  // LayerPaint".
  DECLARE_CLASS(TLayerWindow, TdxDummy)
  static void DescribeClass(TClassBuilder<TLayerWindow>& c) { c.Method("LayerPaint", &TLayerWindow::LayerPaint); }

 public:
  explicit TLayerWindow(TComponent* AOwner) : TdxDummy(AOwner) {}
  // Counts its calls, so a test can prove that drawing never got here.
  void LayerPaint(TPersistent*, TvxCanvas*, const TvxIntRect&, bool& Update) { Update = true, ++Calls; }
  int Calls = 0;
};
const TClassInfo& TLayerWindow::StaticClassInfo() { return ClassInfoOf<TLayerWindow>("TLayerWindow"); }

class CanvasLayers : public ::testing::Test {
 protected:
  // Googletest runs this before each test and TearDown after it, so the modules are set up anew
  // every time.
  void SetUp() override {
    InitSceneModule();
    InitViewportModule();
    RegisterClass(TLayerWindow::StaticClassInfo());
  }
  void TearDown() override { DoneSceneModule(); }
};

// Goes through the binary form, as the text is made from that. The stream must be rewound in
// between, since writing leaves its position at the end.
std::string ToText(TComponent& C) {
  TMemoryStream bin, text;
  WriteComponentBinary(bin, C);
  bin.SetPosition(0);
  ObjectBinaryToText(bin, text);
  return text.AsString();
}

TEST_F(CanvasLayers, NewLayersWantTheirBuffersAndRegisterUnderTheirCategories) {
  TOwned<TdxCanvasLayer> camera(new TdxCanvasLayer(nullptr));
  EXPECT_EQ(camera->Projection(), dxProjectionCamera);
  EXPECT_EQ(std::make_tuple(camera->BufferWidth(), camera->BufferHeight()), std::make_tuple(240, 180));
  TOwned<TdxGUICanvasLayer> gui(new TdxGUICanvasLayer(nullptr));
  EXPECT_EQ(gui->Projection(), dxProjectionScreen);
  EXPECT_EQ(std::make_tuple(gui->Width(), gui->Height()), std::make_tuple(256.f, 256.f));
  EXPECT_EQ(std::make_tuple(gui->BufferWidth(), gui->BufferHeight()), std::make_tuple(256, 256));
  // Called directly, without a canvas or a scene: this step alone must bring the buffer to its
  // wanted size.
  gui->BeforePaint();
  EXPECT_EQ(std::make_tuple(gui->Buffer().Width(), gui->Buffer().Height()), std::make_tuple(256, 256));

  // The comparison below is exact, so it checks category and order, and it also fails if another
  // class with "CanvasLayer" in its name gets listed.
  std::vector<std::string> listed;
  for (const auto& [category, info] : *SceneObjectClassList())
    if (info->Name().find("CanvasLayer") != std::string::npos) listed.push_back(category + " " + info->Name());
  EXPECT_EQ(listed, (std::vector<std::string>{"GUI TdxGUICanvasLayer", "Shapes TdxCanvasLayer"}));
  EXPECT_NE(FindClass("TdxCanvasLayer"), nullptr);
  EXPECT_EQ(FindClass("TdxScreenCanvasLayer"), nullptr);
  // Each publishes what its placement needs.
  EXPECT_NE(TdxCanvasLayer::StaticClassInfo().FindProperty("Align"), nullptr);
  // The two alignment properties exclude each other: the camera layer has Align only, the GUI
  // layer LayerAlign only.
  EXPECT_EQ(TdxCanvasLayer::StaticClassInfo().FindProperty("LayerAlign"), nullptr);
  EXPECT_NE(TdxGUICanvasLayer::StaticClassInfo().FindProperty("LayerAlign"), nullptr);
  EXPECT_EQ(TdxGUICanvasLayer::StaticClassInfo().FindProperty("Align"), nullptr);
  for (const TClassInfo* c : {&TdxCanvasLayer::StaticClassInfo(), &TdxGUICanvasLayer::StaticClassInfo()}) {
    EXPECT_NE(c->FindProperty("OnLayerPaint"), nullptr);
    EXPECT_NE(c->FindProperty("Resolution"), nullptr);
  }
}

// A layout with both kinds reads, shows cleared planes whatever its paint handler, and writes back the same text.
TEST_F(CanvasLayers, ALayoutWithBothReadsDrawsClearedPlanesAndWritesBackTheSameText) {
  // Board sets a Resolution and Hud does not, so the two buffer sizes expected below are reached
  // in different ways.
  const std::string layout =
      "object Window: TLayerWindow\n"
      "  object Board: TdxCanvasLayer\n"
      "    Width = 2\n"
      "    Depth = 1\n"
      "    OnLayerPaint = LayerPaint\n"
      "    Resolution = 30\n"
      "  end\n"
      "  object Hud: TdxGUICanvasLayer\n"
      "    Position.Point = '(40,30,0)'\n"
      "    Width = 64\n"
      "    Height = 48\n"
      "    OnLayerPaint = LayerPaint\n"
      "    LayerAlign = dxLayerNone\n"
      "  end\n"
      "end\n";
  TMemoryStream source(std::vector<uint8_t>(layout.begin(), layout.end())), bin;
  ObjectTextToBinary(source, bin);
  bin.SetPosition(0);
  TOwned<TLayerWindow> window(new TLayerWindow(nullptr));
  ReadComponentBinary(bin, *window);
  auto* board = dynamic_cast<TdxCanvasLayer*>(window->FindComponent("Board"));
  auto* hud = dynamic_cast<TdxGUICanvasLayer*>(window->FindComponent("Hud"));
  ASSERT_NE(board, nullptr);
  ASSERT_NE(hud, nullptr);
  // Not empty only if the reader resolved the name LayerPaint to the window's method.
  EXPECT_TRUE(bool(board->OnLayerPaint));
  // Width 2 at Resolution 30 gives 60 pixels, and Depth 1 gives 30. Hud's 64 by 48 equals its
  // Width and Height.
  EXPECT_EQ(std::make_tuple(board->BufferWidth(), board->BufferHeight()), std::make_tuple(60, 30));
  EXPECT_EQ(std::make_tuple(hud->BufferWidth(), hud->BufferHeight()), std::make_tuple(64, 48));
  const std::string written = ToText(*window);
  // Writing twice must give the same text, so writing itself changes nothing in the components.
  EXPECT_EQ(written, ToText(*window));
  for (const char* line : {"OnLayerPaint = LayerPaint", "Resolution = 30", "LayerAlign = dxLayerNone",
                           "object Hud: TdxGUICanvasLayer"})
    EXPECT_NE(written.find(line), std::string::npos) << line << "\n" << written;
  // Read again from what was written, it writes the same text.
  TMemoryStream again(std::vector<uint8_t>(written.begin(), written.end())), bin2;
  ObjectTextToBinary(again, bin2);
  bin2.SetPosition(0);
  TOwned<TLayerWindow> second(new TLayerWindow(nullptr));
  ReadComponentBinary(bin2, *second);
  EXPECT_EQ(ToText(*second), written);

  // Drawn, both show their cleared buffers: nothing at all, and the handler is never called.
  InstallOpenGLModules();
  TdxBitmap target(80, 60);
  {
    // The canvas and camera live only in this block, and the pixels are checked after both are
    // gone.
    auto canvas = std::make_unique<TdxCanvasOpenGL>(target);
    TOwned<TdxCamera> camera(new TdxCamera(nullptr));
    window->SetOverrideCanvas(canvas.get());
    canvas->ResetScene();
    canvas->SetCamera(*camera);
    ASSERT_TRUE(canvas->BeginScene());
    for (TdxRenderState s :
         {dxRsGouraud, dxRsCameraProjection, dxRsDepthWriteOn, dxRsLightingOn, dxRsTexLinear, dxRsCullBack})
      canvas->SetRenderState(s);
    canvas->ClearScene(0xFF336699);
    window->RenderChildren();
    canvas->EndScene();
    // Taken back before the canvas is destroyed at the end of the block, or the window would keep
    // a dangling pointer.
    window->SetOverrideCanvas(nullptr);
  }
  // The colour is the one given to ClearScene, but alpha reads back as 0 instead of FF. A single
  // differing pixel means that a layer drew something.
  for (uint32_t p : TopDownPixels(target)) ASSERT_EQ(p, 0x00336699u);
  EXPECT_EQ(window->Calls, 0);
  // Both buffers now have their wanted sizes, every pixel cleared.
  for (TdxCustomCanvasLayer* l : {static_cast<TdxCustomCanvasLayer*>(board), static_cast<TdxCustomCanvasLayer*>(hud)}) {
    EXPECT_EQ(std::make_tuple(l->Buffer().Width(), l->Buffer().Height()),
              std::make_tuple(l->BufferWidth(), l->BufferHeight()));
    for (int y = 0; y < l->Buffer().Height(); ++y)
      for (int x = 0; x < l->Buffer().Width(); ++x) ASSERT_EQ(l->Buffer().Scanline(y)[x], 0u);
  }
}

// Whatever is written into the buffer shows at once, also after the layer was resized: the buffer is the
// layer's own, never a placeholder left from before.
TEST_F(CanvasLayers, PixelsWrittenAfterAResizeShowOnTheScreen) {
  InstallOpenGLModules();
  TOwned<TdxDummy> root(new TdxDummy(nullptr));
  auto* layer = new TdxGUICanvasLayer(root.get());
  layer->SetParent(root.get());
  layer->Position().SetPoint(Point3D(20, 15, 0));
  layer->SetWidth(8);
  layer->SetHeight(6);
  // Fills the buffer at its current size, so after the resize it covers the new area as well. If
  // the bits cannot be mapped, the buffer is left alone and the green count falls short.
  layer->OnUpdateBuffer = [&](TPersistent*) {
    uint32_t* bits = nullptr;
    if (!layer->Buffer().MapBits(bits, true)) return;
    std::fill(bits, bits + layer->Buffer().Width() * layer->Buffer().Height(), 0xFF00FF00u);
    layer->Buffer().UnmapBits();
  };
  TdxBitmap target(40, 30);
  auto canvas = std::make_unique<TdxCanvasOpenGL>(target);
  // Draws one frame and returns how many target pixels are exactly opaque green; a blended edge
  // pixel would not count.
  auto frame = [&] {
    root->SetOverrideCanvas(canvas.get());
    canvas->ResetScene();
    EXPECT_TRUE(canvas->BeginScene());
    for (TdxRenderState s : {dxRsGouraud, dxRsCameraProjection, dxRsDepthWriteOn, dxRsTexLinear, dxRsCullBack})
      canvas->SetRenderState(s);
    canvas->ClearScene(0);
    root->RenderChildren();
    canvas->EndScene();
    int green = 0;
    for (uint32_t p : TopDownPixels(target)) green += p == 0xFF00FF00u;
    return green;
  };
  EXPECT_EQ(frame(), 8 * 6);
  layer->SetWidth(12);
  // 72 pixels instead of 48. The wider layer still lies wholly inside the 40 by 30 target, so the
  // count equals its area.
  EXPECT_EQ(frame(), 12 * 6);
  // Frees the root, and with it the layer it owns, while the canvas still exists. Left to scope
  // exit, the canvas would go first, as it was declared later, and the root still has it as its
  // override.
  root.reset();
}

}  // namespace
