#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

#include "OpenGLFixtures.h"
#include "bitmaps/Bitmap.h"
#include "objects/BufferLayer.h"
#include "objects/Camera.h"
#include "opengl/CanvasOpenGL.h"

namespace {

struct TFreeComponent {
  void operator()(TComponent* C) const {
    if (C) C->Free();
  }
};
template <class T>
using TOwned = std::unique_ptr<T, TFreeComponent>;

// A tree of a root and its layers drawn off screen, frame by frame as the scene draws it.
struct TLayerFrame {
  TdxBitmap Target;
  std::unique_ptr<TdxCanvasOpenGL> Canvas;
  TOwned<TdxDummy> Root{new TdxDummy(nullptr)};
  TOwned<TdxCamera> Camera{new TdxCamera(nullptr)};

  TLayerFrame(int W, int H) : Target(W, H) {
    InstallOpenGLModules();
    Canvas = std::make_unique<TdxCanvasOpenGL>(Target);
  }
  ~TLayerFrame() {
    Root.reset();
    Canvas.reset();
  }
  TdxBufferLayer* Add(TdxProjection Projection) {
    auto* l = new TdxBufferLayer(Root.get());
    l->SetParent(Root.get());
    l->SetProjection(Projection);
    return l;
  }
  // The picture, top row first.
  std::vector<uint32_t> Render() {
    TdxCanvasOpenGL& c = *Canvas;
    Root->SetOverrideCanvas(&c);
    c.ResetScene();
    c.Lighting = false;
    c.SetCamera(*Camera);
    EXPECT_TRUE(c.BeginScene());
    for (TdxRenderState s :
         {dxRsGouraud, dxRsCameraProjection, dxRsDepthWriteOn, dxRsLightingOn, dxRsTexLinear, dxRsCullBack})
      c.SetRenderState(s);
    c.ClearScene(0);
    c.SetMatrix(Root->GetAbsoluteMatrix());
    Root->RenderChildren();
    c.EndScene();
    return TopDownPixels(Target);
  }
};

void Fill(TdxBitmap& B, const std::function<uint32_t(int, int)>& Pixel) {
  uint32_t* bits = nullptr;
  ASSERT_TRUE(B.MapBits(bits, true));
  for (int y = 0; y < B.Height(); ++y)
    for (int x = 0; x < B.Width(); ++x) bits[size_t(y) * size_t(B.Width()) + size_t(x)] = Pixel(x, y);
  B.UnmapBits();
}

// Premultiplied test pixels: a red first column, a half-transparent red and a half-transparent grey, some fully
// transparent ones and otherwise opaque colours that differ from their neighbours.
uint32_t Pattern(int X, int Y) {
  if (X == 0) return 0xFFFF0000u;
  if (X == 5 && Y == 5) return 0x80400000u;
  if (X == 6 && Y == 5) return 0x80808080u;
  if ((X + Y) % 11 == 0) return 0;
  if ((X * 3 + Y) % 7 == 0) {
    const uint32_t a = uint32_t(40 + (X * 5 + Y * 3) % 200);
    return a << 24 | (a / 2) << 16 | (a / 3) << 8 | a;
  }
  return 0xFF000000u | uint32_t(X) << 16 | uint32_t(Y * 2) << 8 | uint32_t((X * Y) & 255);
}

TEST(BufferLayerOpenGL, AScreenLayerShowsItsBufferPixelExact) {
  TLayerFrame f(280, 120);
  ASSERT_TRUE(f.Canvas->HasContext());
  TdxBufferLayer* layer = f.Add(dxProjectionScreen);
  layer->SetWidth(255);
  layer->SetHeight(100);
  // Truncated to 137: the odd width puts the left edge on pixel 137 - 127 = 10.
  layer->Position().SetPoint(Point3D(137.7f, 60, 0));
  int updates = 0;
  layer->OnUpdateBuffer = [&](TPersistent*) {
    ++updates;
    Fill(layer->Buffer(), Pattern);
  };
  const auto pixels = f.Render();
  EXPECT_EQ(updates, 1);
  WriteTestPng("buffer-layer-screen", pixels, 280, 120);
  int wrong = 0;
  for (int y = 0; y < 120; ++y)
    for (int x = 0; x < 280; ++x) {
      const bool inside = x >= 10 && x < 265 && y >= 10 && y < 110;
      const uint32_t expected = inside ? Pattern(x - 10, y - 10) : 0u;
      const uint32_t actual = pixels[size_t(y) * 280 + size_t(x)];
      if (actual != expected && ++wrong <= 5)
        ADD_FAILURE() << "pixel " << x << "," << y << " is " << std::hex << actual << ", not " << expected;
    }
  EXPECT_EQ(wrong, 0);
  // The half-transparent texel is composed once, not darkened by its alpha a second time.
  EXPECT_EQ(pixels[size_t(15) * 280 + 15], 0x80400000u);
  EXPECT_EQ(pixels[size_t(15) * 280 + 16], 0x80808080u);
  // The texture went back: the canvas names no buffer after the frame.
  EXPECT_EQ(f.Canvas->Material().Texture(), nullptr);
}

TEST(BufferLayerOpenGL, ModulationColourAndOpacityScaleAllFourChannels) {
  struct Case {
    uint32_t Modulation;
    float Opacity;
    uint32_t Texel, Expected;
  };
  const Case cases[] = {{0xFFFFFFFFu, 0.5f, 0xFF00FF00u, 0x7F007F00u},
                        {0xFFFF0000u, 1, 0xFFFFFFFFu, 0xFFFF0000u},
                        {0xFFFFFFFFu, 0.5f, 0x80400000u, 0x40200000u}};
  for (const Case& c : cases) {
    TLayerFrame f(8, 8);
    TdxBufferLayer* layer = f.Add(dxProjectionScreen);
    layer->SetWidth(8);
    layer->SetHeight(8);
    layer->Position().SetPoint(Point3D(4, 4, 0));
    layer->SetModulationColor(c.Modulation);
    layer->SetOpacity(c.Opacity);
    layer->OnUpdateBuffer = [&](TPersistent*) { Fill(layer->Buffer(), [&](int, int) { return c.Texel; }); };
    const uint32_t p = f.Render()[27];
    EXPECT_LE(PixelChannelDiff(p, c.Expected), 1) << std::hex << p << " for " << c.Texel;
  }
}

TEST(BufferLayerOpenGL, AMaterialNamingTheLayerDrawsItsBufferUnderItsCurrentName) {
  InstallOpenGLModules();
  TOwned<TdxBufferLayer> layer(new TdxBufferLayer(nullptr));
  layer->SetProjection(dxProjectionScreen);
  layer->SetWidth(4);
  layer->SetHeight(4);
  layer->BeforePaint();
  Fill(layer->Buffer(), [](int X, int) { return X < 2 ? 0xFF0000FFu : 0x80400000u; });
  layer->SetName("Card");

  TdxMeshData square;
  square.Vertices() = {MeshVertex(0, 0, 0, 0, 0, 1, 0, 0), MeshVertex(1, 0, 0, 0, 0, 1, 1, 0),
                       MeshVertex(0, 1, 0, 0, 0, 1, 0, 1), MeshVertex(1, 1, 0, 0, 0, 1, 1, 1)};
  square.Indices() = {0, 1, 2, 2, 1, 3};
  auto draw = [&](const char* Name) {
    TdxBitmap target(4, 4);
    TdxCanvasOpenGL c(target);
    TdxMaterial m;
    m.SetDiffuseColor(0xFFFFFFFFu);
    m.SetLighting(false);
    m.SetBitmap(Name);
    c.ResetScene();
    EXPECT_TRUE(c.BeginScene());
    c.SetRenderState(dxRsScreenProjection);
    c.SetRenderState(dxRsCullNone);
    c.SetRenderState(dxRsTexNearest);
    c.ClearScene(0);
    c.SetMaterial(m);
    c.FillMesh(Vector3D(0, 0, 0), Vector3D(4, 4, 1), square, 1);
    c.EndScene();
    return TopDownPixels(target);
  };
  const std::vector<uint32_t> row = {0xFF0000FFu, 0xFF0000FFu, 0x80400000u, 0x80400000u};
  std::vector<uint32_t> buffer;
  for (int y = 0; y < 4; ++y) buffer.insert(buffer.end(), row.begin(), row.end());
  EXPECT_EQ(draw("card"), buffer);
  layer->SetName("Deck");
  EXPECT_EQ(draw("Deck"), buffer);
  // The old name finds nothing: the plain diffuse colour.
  EXPECT_EQ(draw("Card"), std::vector<uint32_t>(16, 0xFFFFFFFFu));
}

TEST(BufferLayerOpenGL, InPerspectiveRowZeroLiesAtTheFarEdge) {
  TLayerFrame f(96, 96);
  // The camera looks along +Y with +Z up: the layer stands facing it, its top tipped away.
  TdxBufferLayer* layer = f.Add(dxProjectionCamera);
  layer->SetResolution(16);
  f.Camera->Position().SetPoint(Point3D(0, 0, 0));
  layer->Position().SetPoint(Point3D(0, 6, 0));
  layer->RotateAngle().SetX(25);
  layer->OnUpdateBuffer = [&](TPersistent*) {
    // Rows 0 .. 23 red, then blue; the first eight columns have a green stripe.
    Fill(layer->Buffer(), [](int X, int Y) { return X < 8 ? 0xFF00FF00u : Y < 24 ? 0xFFFF0000u : 0xFF0000FFu; });
  };
  const auto pixels = f.Render();
  EXPECT_TRUE(MatchesGolden("buffer-layer-camera", pixels, 96, 96, 3));
  // Top middle red, bottom middle blue, the green stripe on the left.
  EXPECT_EQ(pixels[size_t(35) * 96 + 56], 0xFFFF0000u);
  EXPECT_EQ(pixels[size_t(65) * 96 + 56], 0xFF0000FFu);
  EXPECT_EQ(pixels[size_t(60) * 96 + 12], 0xFF00FF00u);
}

}  // namespace
