// Screen-aligned objects drawn by OpenGL: every wrap mode and a docked layout against golden images, translucent
// pictures composed once, and the selection frame's grips.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

#include "../../scene3d/opengl/OpenGLFixtures.h"
#include "bitmaps/Bitmap.h"
#include "dx_ani.h"
#include "dx_controls.h"
#include "objects/Registry.h"
#include "opengl/CanvasOpenGL.h"
#include "support/TestScene3D.h"

namespace {

using testsupport::TOwned;
using testsupport::TTestScene3D;

// Screen objects under a root in a test scene, drawn off screen frame by frame as the scene draws them.
struct TGUIFrame {
  TdxBitmap Target;
  std::unique_ptr<TdxCanvasOpenGL> Canvas;
  TOwned<TComponent> Owner{new TComponent(nullptr)};
  TOwned<TTestScene3D> Scene{new TTestScene3D(nullptr)};
  TdxVisualObject* Root = nullptr;

  TGUIFrame(int W, int H) : Target(W, H) {
    InstallOpenGLModules();
    Canvas = std::make_unique<TdxCanvasOpenGL>(Target);
    Scene->SetSize(W, H);
    Root = new TdxVisualObject(Owner.get());
    Root->SetProjection(dxProjectionScreen);
    Scene->AddObject(Root);
  }
  ~TGUIFrame() {
    Owner.reset();
    Canvas.reset();
  }
  // Made under the root with its top-left corner on pixel (L, T) and the size W x H.
  template <class T>
  T* Add(float L, float T0, float W, float H) {
    auto* o = new T(Owner.get());
    o->SetParent(Root);
    o->SetWidth(W);
    o->SetHeight(H);
    o->Position().SetPoint(Point3D(L + W / 2, T0 + H / 2, 0));
    return o;
  }
  std::vector<uint32_t> Render() {
    TdxCanvasOpenGL& c = *Canvas;
    Root->SetOverrideCanvas(&c);
    c.ResetScene();
    c.Lighting = false;
    EXPECT_TRUE(c.BeginScene());
    for (TdxRenderState s :
         {dxRsGouraud, dxRsCameraProjection, dxRsDepthWriteOn, dxRsLightingOn, dxRsTexLinear, dxRsCullBack})
      c.SetRenderState(s);
    c.ClearScene(0);
    c.SetMatrix(Root->GetAbsoluteMatrix());
    Root->RenderChildren();
    c.EndScene();
    Root->SetOverrideCanvas(nullptr);
    return TopDownPixels(Target);
  }
};

void Fill(TdxBitmap& B, int W, int H, const std::function<uint32_t(int, int)>& Pixel) {
  B.SetSize(W, H);
  uint32_t* bits = nullptr;
  ASSERT_TRUE(B.MapBits(bits, true));
  for (int y = 0; y < H; ++y)
    for (int x = 0; x < W; ++x) bits[size_t(y) * size_t(W) + size_t(x)] = Pixel(x, y);
  B.UnmapBits();
}

// 16 x 16: a checker of two colours with a red top-left texel and a blue bottom-right one, so that every tile's
// seams and orientation show.
uint32_t Checker(int X, int Y) {
  if (X == 0 && Y == 0) return 0xFFFF0000u;
  if (X == 15 && Y == 15) return 0xFF0000FFu;
  return (X / 4 + Y / 4) % 2 ? 0xFFFFCC00u : 0xFF00A050u;
}

// Counts pixels that differ from Expected(x, y), reporting the first few.
int Mismatches(const std::vector<uint32_t>& P, int W, int H, const std::function<uint32_t(int, int)>& Expected) {
  int wrong = 0;
  for (int y = 0; y < H; ++y)
    for (int x = 0; x < W; ++x)
      if (P[size_t(y) * size_t(W) + size_t(x)] != Expected(x, y) && ++wrong <= 5)
        ADD_FAILURE() << "pixel " << x << "," << y << " is " << std::hex << P[size_t(y) * size_t(W) + size_t(x)]
                      << ", not " << Expected(x, y);
  return wrong;
}

TEST(GUIControlsOpenGL, EveryWrapModeMatchesItsGolden) {
  struct Case {
    const char* Golden;
    TvxImageWrap Mode;
  };
  for (const Case& c : {Case{"gui-image-original", vgImageOriginal}, Case{"gui-image-fit", vgImageFit},
                        Case{"gui-image-stretch", vgImageStretch}, Case{"gui-image-tile", vgImageTile}}) {
    TGUIFrame f(120, 80);
    ASSERT_TRUE(f.Canvas->HasContext());
    auto* image = f.Add<TdxGUIImage>(10, 10, 100, 50);
    Fill(image->Bitmap(), 16, 16, Checker);
    image->SetWrapMode(c.Mode);
    EXPECT_TRUE(MatchesGolden(c.Golden, f.Render(), 120, 80, 2)) << c.Golden;
  }
}

TEST(GUIControlsOpenGL, TilesArePixelExactFromTheTopLeftAndReachPastTheEdges) {
  TGUIFrame f(130, 80);
  auto* image = f.Add<TdxGUIImage>(10, 10, 100, 50);
  Fill(image->Bitmap(), 16, 16, Checker);
  image->SetWrapMode(vgImageTile);
  // 7 columns and 4 rows: 112 x 64 pixels from (10, 10).
  EXPECT_EQ(Mismatches(f.Render(), 130, 80,
                       [](int X, int Y) {
                         const bool inside = X >= 10 && X < 122 && Y >= 10 && Y < 74;
                         return inside ? Checker((X - 10) % 16, (Y - 10) % 16) : 0u;
                       }),
            0);
}

// An image of odd size has its centre between two pixels; its tiles still meet edge to edge, with no gap where
// those on either side of its middle meet.
TEST(GUIControlsOpenGL, TilesOfAnOddSizedImageLeaveNoGap) {
  TGUIFrame f(130, 90);
  auto* image = f.Add<TdxGUIImage>(10, 10, 101, 67);
  Fill(image->Bitmap(), 16, 16, Checker);
  image->SetWrapMode(vgImageTile);
  const std::vector<uint32_t> p = f.Render();
  int gaps = 0;
  for (int y = 12; y < 75; ++y)
    for (int x = 12; x < 109; ++x)
      if (p[size_t(y) * 130 + size_t(x)] == 0 && ++gaps <= 5) ADD_FAILURE() << "nothing drawn at " << x << "," << y;
  EXPECT_EQ(gaps, 0);
}

TEST(GUIControlsOpenGL, OriginalAndFitPlaceThePictureExactly) {
  TGUIFrame f(120, 80);
  auto* original = f.Add<TdxGUIImage>(10, 10, 40, 60);
  Fill(original->Bitmap(), 16, 16, Checker);
  original->SetWrapMode(vgImageOriginal);
  // Fit on 40 x 30 from 64 x 32: 40 x 20, centred, so rows 5 to 24 of the object.
  auto* fit = f.Add<TdxGUIImage>(70, 10, 40, 30);
  Fill(fit->Bitmap(), 64, 32, [](int, int) { return 0xFF3366CCu; });
  fit->SetWrapMode(vgImageFit);
  EXPECT_EQ(Mismatches(f.Render(), 120, 80,
                       [](int X, int Y) {
                         if (X >= 10 && X < 26 && Y >= 10 && Y < 26) return Checker(X - 10, Y - 10);
                         if (X >= 70 && X < 110 && Y >= 15 && Y < 35) return 0xFF3366CCu;
                         return 0u;
                       }),
            0);
}

TEST(GUIControlsOpenGL, TranslucentPicturesAreComposedOnce) {
  // Premultiplied texels: half-transparent red and grey, a quarter-opaque white, and transparent.
  const uint32_t texels[4] = {0x80400000u, 0x80808080u, 0x40404040u, 0};
  struct Case {
    const char* Name;
    float Opacity;
    uint32_t Back;  // an opaque plane behind, or none
  };
  for (const Case& c : {Case{"alone", 1, 0}, Case{"half opacity", 0.5f, 0}, Case{"over blue", 1, 0xFF0000FFu}}) {
    TGUIFrame f(8, 2);
    if (c.Back) {
      auto* back = f.Add<TdxGUIPlane>(0, 0, 8, 2);
      back->Material().SetDiffuseColor(c.Back);
      back->Material().SetLighting(false);
    }
    auto* image = f.Add<TdxGUIImage>(0, 0, 8, 2);
    Fill(image->Bitmap(), 4, 1, [&](int X, int) { return texels[X]; });
    image->SetWrapMode(vgImageOriginal);
    image->SetOpacity(c.Opacity);
    const auto pixels = f.Render();
    for (int x = 0; x < 4; ++x) {
      // Source-over with premultiplied colour: every channel is S * o + D * (1 - a * o).
      const float o = c.Opacity, a = float(texels[x] >> 24) / 255;
      for (int shift : {24, 16, 8, 0}) {
        const float s = float(texels[x] >> shift & 255), d = float(c.Back >> shift & 255);
        const float expected = s * o + d * (1 - a * o);
        EXPECT_NEAR(float(pixels[size_t(x)] >> shift & 255), expected, 1.5f)
            << c.Name << " texel " << x << " channel " << shift;
      }
    }
  }
}

TEST(GUIControlsOpenGL, DockedLayoutMatchesItsGolden) {
  TGUIFrame f(120, 80);
  auto* layout = f.Add<TdxGUILayout>(10, 10, 100, 60);
  auto* top = new TdxGUIPlane(f.Owner.get());
  top->SetParent(layout);
  top->SetHeight(12);
  top->Material().SetDiffuseColor(0xFF8020C0u);
  top->Material().SetLighting(false);
  top->SetLayerAlign(dxLayerTop);
  auto* left = new TdxGUIPlane(f.Owner.get());
  left->SetParent(layout);
  left->SetWidth(20);
  left->Material().SetDiffuseColor(0xFF20C080u);
  left->Material().SetLighting(false);
  left->SetLayerAlign(dxLayerLeft);
  auto* client = new TdxGUIImage(f.Owner.get());
  client->SetParent(layout);
  Fill(client->Bitmap(), 16, 16, Checker);
  client->SetWrapMode(vgImageTile);
  client->SetLayerAlign(dxLayerClient);
  layout->Realign();
  const auto pixels = f.Render();
  EXPECT_TRUE(MatchesGolden("gui-layout", pixels, 120, 80, 2));
  // The layout draws nothing of its own: the client's tiles fill the rest, starting at its top-left corner.
  EXPECT_EQ(pixels[size_t(10) * 120 + 10], 0xFF8020C0u);
  EXPECT_EQ(pixels[size_t(22) * 120 + 10], 0xFF20C080u);
  EXPECT_EQ(pixels[size_t(22) * 120 + 30], 0xFFFF0000u);
  EXPECT_EQ(pixels[size_t(5) * 120 + 5], 0u);
}

TEST(GUIControlsOpenGL, TextMatchesItsGolden) {
  TGUIFrame f(160, 48);
  auto* text = f.Add<TdxGUIText>(10, 8, 140, 32);
  text->Font().SetFamily("DejaVu Sans");
  text->Font().SetSize(20);
  text->Fill().SetColorValue(0xFFFFD040u);
  text->SetText(u"Lumitrope");
  const auto pixels = f.Render();
  EXPECT_TRUE(MatchesGolden("gui-text", pixels, 160, 48, 3));
  // Ink only on the layer, and some of it.
  int ink = 0;
  for (int y = 0; y < 48; ++y)
    for (int x = 0; x < 160; ++x) {
      const uint32_t p = pixels[size_t(y) * 160 + size_t(x)];
      const bool inked = (p >> 16 & 255) > 128 && (p & 255) < 128;
      if (!inked) continue;
      ++ink;
      EXPECT_TRUE(x >= 10 && x < 150 && y >= 8 && y < 40) << x << "," << y;
    }
  EXPECT_GT(ink, 100);
}

TEST(GUIControlsOpenGL, AFloatAnimationOfPositionXMovesAScreenPlaneAcrossTheFrame) {
  InitSceneModule();
  InitAnimationsModule();
  {
    TGUIFrame f(240, 10);
    auto* plane = f.Add<TdxGUIPlane>(0, 0, 20, 10);
    plane->Material().SetDiffuseColor(0xFFFF0000u);
    plane->Material().SetLighting(false);
    auto* a = new TdxFloatAnimation(f.Owner.get());
    a->SetParent(plane);
    a->SetDuration(0.3f);
    a->SetPropertyName("Position.X");
    a->SetStartValue(10);
    a->SetStopValue(210);
    // Where the red run of the middle row starts and ends.
    auto span = [&] {
      const auto p = f.Render();
      int first = -1, last = -1;
      for (int x = 0; x < 240; ++x)
        if (p[size_t(5) * 240 + size_t(x)] == 0xFFFF0000u) {
          if (first < 0) first = x;
          last = x;
        }
      return std::pair{first, last};
    };
    a->Start();
    EXPECT_EQ(span(), (std::pair{0, 19}));
    a->ProcessTick(0, 0.15f);
    EXPECT_EQ(span(), (std::pair{100, 119}));
    a->ProcessTick(0, 0.15f);
    EXPECT_EQ(span(), (std::pair{200, 219}));
  }
  DoneAnimationsModule();
  DoneSceneModule();
}

TEST(GUIControlsOpenGL, SelectionGripsShowRedWhileHot_AndADragResizesFromTheOppositeCorner) {
  TGUIFrame f(160, 150);
  auto* s = f.Add<TdxGUISelection>(20, 20, 100, 100);
  auto at = [](const std::vector<uint32_t>& P, int X, int Y) { return P[size_t(Y) * 160 + size_t(X)]; };
  auto before = f.Render();
  for (auto [x, y] : {std::pair{20, 20}, {120, 20}, {20, 120}, {120, 120}}) EXPECT_EQ(at(before, x, y), 0xFFFFFFFFu);
  // White edges, nothing inside.
  EXPECT_EQ(at(before, 70, 20) >> 24, 0xFFu);
  EXPECT_EQ(at(before, 70, 70), 0u);

  s->LayerMouseMove({}, 100, 100);
  auto hot = f.Render();
  WriteTestPng("gui-selection-hot", hot, 160, 150);
  EXPECT_EQ(at(hot, 120, 120), 0xFFFF0000u);
  EXPECT_EQ(at(hot, 20, 20), 0xFFFFFFFFu);

  s->LayerMouseDown(mbLeft, {ssLeft}, 100, 100);
  s->LayerMouseMove({ssLeft}, 120, 110);
  EXPECT_EQ(s->Width(), 120);
  EXPECT_EQ(s->Height(), 110);
  auto dragged = f.Render();
  WriteTestPng("gui-selection-dragged", dragged, 160, 150);
  EXPECT_EQ(at(dragged, 140, 130), 0xFFFF0000u);
  EXPECT_EQ(at(dragged, 20, 20), 0xFFFFFFFFu);
  EXPECT_EQ(at(dragged, 120, 120), 0u);
}

}  // namespace
