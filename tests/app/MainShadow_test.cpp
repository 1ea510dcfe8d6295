// The projected shadow: its texture is a tenth of the layer each way, only the picture's rows cast it, its alpha
// follows the layer's at the shadow's opacity and its colour is the shadow colour, premultiplied as the canvas
// blends textures; drawing it projects the layer's mesh onto the floor under the picture's bottom edge, keeps the
// texture while the layer shows the same and leaves the canvas as it found it, apart from culling.
#include "MainShadow.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "MainForm.h"
#include "bitmaps/Bitmap.h"
#include "controls/Buttons.h"
#include "controls/ColorButton.h"
#include "controls/Compound.h"
#include "objects/BufferLayer.h"
#include "objects/Camera.h"
#include "support/RecordingCanvas3D.h"
#include "support/TestScene.h"
#include "visual/Layout.h"
#include "visual/Rectangle.h"

namespace {

// A 1000 x 1400 layer: the card's rows above 900 with an alpha that changes along each row, the reflection
// below, opaque.
std::unique_ptr<TdxBitmap> LayerPixels() {
  auto layer = std::make_unique<TdxBitmap>(1000, 1400);
  uint32_t* bits = nullptr;
  EXPECT_TRUE(layer->MapBits(bits, true));
  for (int32_t y = 0; y < 1400; ++y)
    for (int32_t x = 0; x < 1000; ++x) {
      const uint32_t a = y < 900 ? uint32_t(x * 7 + y) & 0xFF : 0xFF;
      bits[size_t(y) * 1000 + size_t(x)] = (a << 24) | (a / 2 << 16) | (a << 8) | (a / 3);
    }
  layer->UnmapBits();
  return layer;
}

uint32_t AlphaOf(uint32_t Pixel) { return Pixel >> 24; }

TEST(ShadowTexture, IsATenthOfTheLayer_WithTheLayersAlphaAboveThePicturesBottomOnly) {
  const auto pixels = LayerPixels();
  const TdxBitmap& layer = *pixels;
  struct {
    float Opacity;
    uint32_t Colour;
  } const cases[] = {{1, 0xFF202020}, {0.5f, 0xFFFF0000}, {1, 0xFF00FF00}, {0.25f, 0xFF0000FF}, {0, 0xFF202020}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Opacity);
    const auto texture = MakeShadowTexture(layer, 905, c.Colour, c.Opacity, 0);
    ASSERT_TRUE(texture);
    ASSERT_EQ(texture->Width(), 100);
    ASSERT_EQ(texture->Height(), 140);
    for (int32_t y = 0; y < 140; ++y) {
      const uint32_t* row = texture->Scanline(y);
      for (int32_t x = 0; x < 100; ++x) {
        // Row 90 is the last at or above 905 / 10; the reflection below casts nothing.
        if (y > 90) {
          ASSERT_EQ(row[x], 0u) << x << ", " << y;
          continue;
        }
        const uint32_t a = uint32_t(float(AlphaOf(layer.Scanline(y * 10 + 5)[x * 10 + 5])) * c.Opacity);
        ASSERT_EQ(AlphaOf(row[x]), c.Opacity < 1 ? a : AlphaOf(layer.Scanline(y * 10 + 5)[x * 10 + 5]))
            << x << ", " << y;
        // The shadow colour, weighed by the alpha: pure red, green and blue stay in their own channels.
        for (int shift : {16, 8, 0}) {
          const uint32_t channel = (c.Colour >> shift) & 0xFF;
          ASSERT_NEAR(double((row[x] >> shift) & 0xFF), channel * a / 255.0, 0.5) << x << ", " << y;
        }
      }
    }
  }
}

TEST(ShadowTexture, BlurSpreadsTheShadowPastThePicturesEdge_AndNoLayerMakesNone) {
  TdxBitmap layer(1000, 1400);
  uint32_t* bits = nullptr;
  ASSERT_TRUE(layer.MapBits(bits, true));
  std::fill(bits, bits + 1000 * 1400, 0xFF000000u);
  layer.UnmapBits();
  const auto sharp = MakeShadowTexture(layer, 700, 0xFF000000, 1, 0);
  const auto soft = MakeShadowTexture(layer, 700, 0xFF000000, 1, 8);
  ASSERT_TRUE(sharp && soft);
  EXPECT_EQ(AlphaOf(sharp->Scanline(72)[50]), 0u);
  EXPECT_GT(AlphaOf(soft->Scanline(72)[50]), 0u);
  EXPECT_LT(AlphaOf(soft->Scanline(69)[50]), 255u);
  EXPECT_EQ(AlphaOf(soft->Scanline(20)[50]), 255u);
  EXPECT_FALSE(MakeShadowTexture(TdxBitmap(0, 0), 700, 0xFF000000, 1, 8));
}

// Kept while nothing it is made from changes; a change of the layer's pixels or of a setting makes it again.
TEST(ShadowTexture, IsKeptUntilTheLayerOrASettingChanges) {
  const auto layer = LayerPixels();
  TShadowTexture kept;
  TdxBitmap* first = kept.For(*layer, 905, 0xFF202020, 1, 2);
  ASSERT_TRUE(first);
  EXPECT_EQ(kept.For(*layer, 905, 0xFF202020, 1, 2), first);
  EXPECT_GT(AlphaOf(first->Scanline(40)[50]), 0u);
  // The card goes: the layer is cleared where it was.
  uint32_t* bits = nullptr;
  ASSERT_TRUE(layer->MapBits(bits, true));
  std::fill(bits, bits + 1000 * 900, 0u);
  layer->UnmapBits();
  TdxBitmap* cleared = kept.For(*layer, 905, 0xFF202020, 1, 2);
  ASSERT_TRUE(cleared);
  EXPECT_EQ(AlphaOf(cleared->Scanline(40)[50]), 0u);
  // Each setting on its own makes it again.
  const struct {
    float Bottom;
    uint32_t Colour;
    float Opacity;
    int32_t Blur;
  } changes[] = {
      {700, 0xFF202020, 1, 2}, {700, 0xFF00FF00, 1, 2}, {700, 0xFF00FF00, 0.5f, 2}, {700, 0xFF00FF00, 0.5f, 6}};
  TdxBitmap* last = cleared;
  for (const auto& c : changes) {
    TdxBitmap* made = kept.For(*layer, c.Bottom, c.Colour, c.Opacity, c.Blur);
    EXPECT_NE(made, last) << c.Bottom << " " << c.Colour << " " << c.Opacity << " " << c.Blur;
    last = made;
  }
}

// Takes up the material's texture as the OpenGL canvas does, and notes the texture each mesh is drawn with.
class TTexturingCanvas : public testsupport::TRecordingCanvas3D {
 public:
  using TRecordingCanvas3D::TRecordingCanvas3D;
  void MaterialChanged(TPersistent* Sender) override {
    TRecordingCanvas3D::MaterialChanged(Sender);
    UpdateBitmapHandle(Material().GetTexture());
  }
  void FillMesh(const TdxVector& Center, const TdxVector& Size, const TdxMeshData& Mesh, float Opacity) override {
    TRecordingCanvas3D::FillMesh(Center, Size, Mesh, Opacity);
    const TdxBitmap* t = Material().GetTexture();
    MeshTextures.push_back(t ? std::to_string(t->Width()) + "x" + std::to_string(t->Height()) : "none");
  }
  std::vector<std::string> MeshTextures;
};

// The parts of the main window the shadow reads, and a canvas that records what it is asked to do.
class MainShadow : public ::testing::Test {
 public:
  void SetUp() override {
    Form = new TfrmMain(nullptr);
    Layer = Named(new TdxBufferLayer(Form), "PreviewLayer");
    Layer->SetResolution(200);
    Layer->SetWidth(5);
    Layer->SetHeight(0.001f);
    Layer->SetDepth(7);
    Layer->BeforePaint();
    auto* lightz = Named(new TdxDummy(Form), "lightz");
    Light = Named(new TdxLight(Form), "Light1");
    Light->SetParent(lightz);
    Light->Position().SetPoint(Point3D(0, -8, 12));
    Preview = Named(new TvxRectangle(Form), "Preview");
    Preview->SetBounds(80, 80, 840, 560);
    Host->AddObject(Preview);
    Check = Named(new TvxCheckBox(Form), "checkShadow");
    Check->SetIsChecked(true);
    for (auto [name, value] : {std::pair{"shadowOpacity", 50}, std::pair{"shadowBlur", 8}}) {
      auto* slider = Named(new TvxCompoundTrackBar(Form), name);
      slider->SetMax(100);
      slider->SetValue(float(value));
    }
    Named(new TvxColorButton(Form), "shadowColor")->SetColor("#FF202020");
    // Painted: an opaque card over the picture's rows.
    uint32_t* bits = nullptr;
    ASSERT_TRUE(Layer->Buffer().MapBits(bits, true));
    for (int32_t y = 80; y < 640; ++y) std::fill(bits + y * 1000 + 80, bits + y * 1000 + 920, 0xFF808080u);
    Layer->Buffer().UnmapBits();
  }
  void TearDown() override {
    Host->Free();
    Form->Free();
  }
  template <class T>
  T* Named(T* C, const std::string& Name) {
    C->SetName(Name);
    return C;
  }

  testsupport::TTestScene* Host = new testsupport::TTestScene(nullptr);
  TfrmMain* Form = nullptr;
  TdxBufferLayer* Layer = nullptr;
  TdxLight* Light = nullptr;
  TvxRectangle* Preview = nullptr;
  TvxCheckBox* Check = nullptr;
};

TEST_F(MainShadow, Switched_Off_TheCanvasIsLeftUntouched) {
  Check->SetIsChecked(false);
  testsupport::TRecordingCanvas3D canvas(200, 200);
  Form->PreviewLayerBeforePaint(Layer, &canvas);
  EXPECT_TRUE(canvas.Calls.empty());
}

TEST_F(MainShadow, TheMeshFallsOnTheFloorUnderThePicture_AndTheCanvasIsLeftAsItWas_FrameAfterFrame) {
  TTexturingCanvas canvas(200, 200);
  TdxMatrix before = IdentityMatrix3D;
  before.M[3][0] = 3;
  canvas.SetMatrix(before);
  canvas.SetRenderState(dxRsCullBack);
  canvas.SetRenderState(dxRsDepthTestOn);
  for (int frame = 0; frame < 3; ++frame) {
    if (frame == 2) {
      // The card changes: the next frame's shadow is made from it.
      uint32_t* bits = nullptr;
      ASSERT_TRUE(Layer->Buffer().MapBits(bits, true));
      std::fill(bits + 80 * 1000, bits + 640 * 1000, 0u);
      Layer->Buffer().UnmapBits();
    }
    canvas.Calls.clear();
    canvas.Matrices.clear();
    canvas.MeshTextures.clear();
    Form->PreviewLayerBeforePaint(Layer, &canvas);
    const auto meshes = canvas.CallsStartingWith("FillMesh");
    ASSERT_EQ(meshes.size(), 1u);
    EXPECT_EQ(meshes[0], "FillMesh (0,0,0) (5,0.001,7) 1 #FFFFFFFF");
    EXPECT_EQ(canvas.MeshTextures, std::vector<std::string>{"100x140"});
    // Drawn over what is there, writing no depth; then the depth test is back, culling stays off.
    ASSERT_GE(canvas.Matrices.size(), 2u);
    EXPECT_TRUE(canvas.RenderState(dxRsDepthTestOn));
    EXPECT_TRUE(canvas.RenderState(dxRsCullNone));
    EXPECT_EQ(std::memcmp(&canvas.Matrix(), &before, sizeof before), 0);
    // The material gives the texture back; the texture stays while the layer shows the same, and a new one
    // replaces it (the old one's handle dropped) once the layer changed.
    EXPECT_FALSE(canvas.Material().Texture());
    EXPECT_EQ(canvas.BitmapList().size(), 1u);
    EXPECT_EQ(canvas.CallsStartingWith("DestroyBitmapHandle").size(), frame == 2 ? 1u : 0u);

    // Any point of the layer lands on the floor, Z = -P: the picture's bottom edge at 640 of 1400 rows over the
    // depth of 7 (P = 640 / 1400 * 7 - 3.5); a point on the floor stays where it is.
    const TdxMatrix& m = canvas.Matrices.front();
    const float floorZ = -(640.0f / 1400 * 7 - 3.5f);
    for (const TdxVector p : {Vector3D(1, 0.3f, 2), Vector3D(-2, 0, 3.4f), Vector3D(0.5f, 0, floorZ)}) {
      TdxVector q;
      for (int c = 0; c < 4; ++c) q.V(c) = p.X * m.M[0][c] + p.Y * m.M[1][c] + p.Z * m.M[2][c] + p.W * m.M[3][c];
      ASSERT_NE(q.W, 0);
      EXPECT_NEAR(q.Z / q.W, floorZ, 1e-4f);
      if (p.Z == floorZ) {
        EXPECT_NEAR(q.X / q.W, p.X, 1e-4f);
        EXPECT_NEAR(q.Y / q.W, p.Y, 1e-4f);
      }
    }
  }
}

}  // namespace
