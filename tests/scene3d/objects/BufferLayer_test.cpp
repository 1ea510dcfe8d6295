/*
 * Checks a layer that is painted into a bitmap buffer and shown as a textured plane, either in
 * perspective or flat on the screen. Its wanted size comes from the layer's sides, and the bitmap
 * takes that size only at BeforePaint. Rendering lends the buffer to the canvas material for one
 * FillMesh and must take it back however the render ends. Mouse rays go the other way, from a
 * point on the plane to a buffer pixel. The tests use a recording canvas for the drawing and the
 * layer-mouse event for the pixels.
 */
#include "objects/BufferLayer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "canvas/Canvas.h"
#include "classlib/classlib.h"
#include "objects/Camera.h"
#include "objects/Registry.h"
#include "support/TestScene3D.h"

namespace {

using testsupport::TOwned;
using testsupport::TRecordingCanvas3D;
using testsupport::TTestScene3D;

// The fourth component is 0, which makes this a direction: a matrix turns it but does not move it.
TdxVector Along(float X, float Y, float Z) { return Vector3D(X, Y, Z, 0); }

// The last layer-mouse press, as "x,y"; empty when none came.
struct TPress {
  std::string Seen;
  // The handler keeps a pointer to this press, so the press must still exist whenever the layer
  // receives a mouse event. Seen keeps its text until it is cleared, so a test that expects a miss
  // clears it first.
  void Watch(TdxCustomLayer& L) {
    L.OnLayerMouseDown = [this](TPersistent*, TMouseButton, TShiftState, int32_t X, int32_t Y) {
      Seen = std::to_string(X) + "," + std::to_string(Y);
    };
  }
};

// The component is written as binary and then converted. The binary stream is rewound in between,
// since writing leaves it at its end.
std::string ToText(TComponent& C) {
  TMemoryStream bin, text;
  WriteComponentBinary(bin, C);
  bin.SetPosition(0);
  ObjectBinaryToText(bin, text);
  return text.AsString();
}

TEST(BufferLayer3D, ANewLayerHasA240By180BufferAndAlwaysStreamsColourAndResolution) {
  // The inner block ends before DoneSceneModule, so the objects are freed while the module is
  // still up.
  InitSceneModule();
  {
    TOwned<TdxBufferLayer> fresh(new TdxBufferLayer(nullptr));
    EXPECT_EQ(fresh->Resolution(), 60);
    EXPECT_EQ(fresh->ModulationColorText(), "#FFFFFFFF");
    // A new layer is 4 wide and 3 deep, and 60 pixels a unit give 240 x 180.
    EXPECT_EQ(fresh->BufferWidth(), 240);
    EXPECT_EQ(fresh->BufferHeight(), 180);
    EXPECT_EQ(fresh->Buffer().Width(), 240);
    EXPECT_EQ(fresh->Buffer().Height(), 180);
    fresh->BeforePaint();
    EXPECT_EQ(fresh->Buffer().Width(), 240);

    TOwned<TdxDummy> root(new TdxDummy(nullptr));
    root->SetName("Root");
    auto* layer = new TdxBufferLayer(root.get());
    layer->SetName("Panel");
    layer->SetParent(root.get());
    const std::string text = ToText(*root);
    for (const char* expected : {"object Panel: TdxBufferLayer", "ModulationColor = '#FFFFFFFF'", "Resolution = 60"})
      EXPECT_NE(text.find(expected), std::string::npos) << expected << "\n" << text;

    layer->SetModulationColorText("#80FF0000");
    layer->SetResolution(200);
    const std::string changed = ToText(*root);
    TMemoryStream source(std::vector<uint8_t>(changed.begin(), changed.end())), bin;
    ObjectTextToBinary(source, bin);
    bin.SetPosition(0);
    // The first Panel goes before the second is read, so the name can lead only to the buffer of
    // the layer read back.
    root.reset();
    TOwned<TdxDummy> back(new TdxDummy(nullptr));
    ReadComponentBinary(bin, *back);
    auto* read = dynamic_cast<TdxBufferLayer*>(back->FindComponent("Panel"));
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(read->ModulationColor(), 0x80FF0000u);
    EXPECT_EQ(read->Resolution(), 200);
    EXPECT_EQ(read->BufferWidth(), 800);
    // Reading the name entered the buffer among the named bitmaps.
    EXPECT_EQ(FindBitmapResource("panel"), &read->Buffer());
  }
  DoneSceneModule();
}

TEST(BufferLayer3D, TheWantedSizeFollowsTheSizesOfItsProjectionRoundedHalfToEven) {
  // Change is applied to a fresh layer of 4 x 1 x 3 at resolution 60. Width and Height are the
  // buffer size it should then want.
  struct Case {
    const char* What;
    std::function<void(TdxCustomBufferLayer&)> Change;
    int32_t Width, Height;
  };
  const Case cases[] = {
      {"Resolution 200 with 5 x 7",
       [](TdxCustomBufferLayer& L) {
         L.SetResolution(200);
         L.SetWidth(5);
         L.SetDepth(7);
       },
       1000, 1400},
      {"60 x 0.125 = 7.5 goes up to 8", [](TdxCustomBufferLayer& L) { L.SetWidth(0.125f); }, 8, 180},
      {"13 x 0.5 = 6.5 goes down to 6",
       [](TdxCustomBufferLayer& L) {
         // The width of 6.5 lies halfway and goes to the even 6. The depth is still 3, so the
         // other side is 13 x 3 = 39.
         L.SetResolution(13);
         L.SetWidth(0.5f);
       },
       6, 39},
      {"Height does not count in perspective", [](TdxCustomBufferLayer& L) { L.SetHeight(50); }, 240, 180},
      {"a screen layer wants its size whatever its resolution",
       [](TdxCustomBufferLayer& L) {
         L.SetProjection(dxProjectionScreen);
         L.SetWidth(256);
         L.SetHeight(256);
         L.SetResolution(7);
       },
       256, 256},
      {"a new projection counts from the next size change",
       [](TdxCustomBufferLayer& L) {
         // Changing the projection does not work out the size again, and a change of height renews
         // only that side. The width therefore stays at 240 from perspective instead of becoming
         // 4.
         L.SetProjection(dxProjectionScreen);
         L.SetHeight(100);
       },
       240, 100},
      {"Depth does not count on the screen",
       [](TdxCustomBufferLayer& L) {
         L.SetProjection(dxProjectionScreen);
         L.SetWidth(50);
         L.SetHeight(60);
         L.SetDepth(9);
       },
       50, 60},
      {"a side beyond the renderer's textures is drawn in tiles, and cut to the buffer's own limit",
       [](TdxCustomBufferLayer& L) { L.SetResolution(100000); }, TdxCustomBufferLayer::MaxBufferSide,
       TdxCustomBufferLayer::MaxBufferSide},
      {"a negative side wants nothing", [](TdxCustomBufferLayer& L) { L.SetResolution(-60); }, 0, 0},
  };
  for (const Case& c : cases) {
    TOwned<TdxBufferLayer> layer(new TdxBufferLayer(nullptr));
    c.Change(*layer);
    EXPECT_EQ(layer->BufferWidth(), c.Width) << c.What;
    EXPECT_EQ(layer->BufferHeight(), c.Height) << c.What;
    layer->BeforePaint();
    // When either side is 0 the bitmap is empty in both, since it cannot keep one side alone.
    const bool empty = c.Width == 0 || c.Height == 0;
    EXPECT_EQ(layer->Buffer().Width(), empty ? 0 : c.Width) << c.What;
    EXPECT_EQ(layer->Buffer().Height(), empty ? 0 : c.Height) << c.What;
  }
}

TEST(BufferLayer3D, ResolutionRepaintsInEitherProjection) {
  TOwned<TTestScene3D> scene(new TTestScene3D(nullptr));
  TOwned<TdxBufferLayer> layer(new TdxBufferLayer(nullptr));
  scene->AddObject(layer.get());
  layer->SetProjection(dxProjectionScreen);
  // Setting the layer up may already have asked for repaints, so the changes are counted from
  // here. Setting the same resolution again asks for none.
  const int before = scene->Invalidated;
  layer->SetResolution(30);
  EXPECT_EQ(scene->Invalidated, before + 1);
  layer->SetResolution(30);
  EXPECT_EQ(scene->Invalidated, before + 1);
  layer->SetModulationColor(0xFF00FF00u);
  EXPECT_EQ(scene->Invalidated, before + 2);
}

TEST(BufferLayer3D, TheBufferFollowsAtBeforePaintAndAResizeClearsIt) {
  TOwned<TdxBufferLayer> layer(new TdxBufferLayer(nullptr));
  int beforePaints = 0;
  layer->OnBeforePaint = [&](TPersistent*, TdxCanvas*) { ++beforePaints; };
  uint32_t* bits = nullptr;
  // The bits may be written only between MapBits and UnmapBits. The one marked pixel tells later
  // whether the bitmap was kept or cleared.
  ASSERT_TRUE(layer->Buffer().MapBits(bits, true));
  bits[0] = 0xFFFF0000u;
  layer->Buffer().UnmapBits();
  // Unchanged wanted size: the pixels stay.
  layer->BeforePaint();
  EXPECT_EQ(layer->Buffer().Scanline(0)[0], 0xFFFF0000u);
  layer->SetWidth(2);
  // The new width only changes the wanted size, now 2 x 60 = 120. The bitmap keeps its old 240
  // until the next BeforePaint.
  EXPECT_EQ(layer->Buffer().Width(), 240);
  layer->BeforePaint();
  EXPECT_EQ(layer->Buffer().Width(), 120);
  EXPECT_EQ(layer->Buffer().Scanline(0)[0], 0u);
  // The event came at both calls, with and without a resize.
  EXPECT_EQ(beforePaints, 2);
}

TEST(BufferLayer3D, TheBufferIsANamedBitmapUnderTheLayersName) {
  // Declared outside the block so that the lookup at the end can run after the layer is gone.
  TdxBitmap* buffer = nullptr;
  {
    TOwned<TdxBufferLayer> layer(new TdxBufferLayer(nullptr));
    buffer = &layer->Buffer();
    EXPECT_EQ(FindBitmapResource("Card"), nullptr);
    layer->SetName("Card");
    EXPECT_EQ(FindBitmapResource("CARD"), buffer);
    // Renaming moves the entry: the old name must stop leading to the buffer.
    layer->SetName("Deck");
    EXPECT_EQ(FindBitmapResource("Card"), nullptr);
    EXPECT_EQ(FindBitmapResource("deck"), buffer);
    // Setting the same name again must not drop the entry.
    layer->SetName("Deck");
    EXPECT_EQ(FindBitmapResource("Deck"), buffer);
    // A material naming the layer draws its buffer.
    TdxMaterial material;
    material.SetBitmap("Deck");
    EXPECT_EQ(material.GetTexture(), buffer);
  }
  // The entry goes with the layer. Left behind, it would point at a freed bitmap.
  EXPECT_EQ(FindBitmapResource("Deck"), nullptr);
}

TEST(BufferLayer3D, ThePlanesAreUnitSquaresWithTextureRowZeroAtTheFarEdgeAndAtTheTop) {
  TOwned<TdxBufferLayer> layer(new TdxBufferLayer(nullptr));
  // The normals are sums and not unit length. Corners 1 and 2 belong to both triangles and get -2,
  // corners 0 and 3 belong to one and get -1. The texture's v is 1 at the near edge and 0 at the
  // far one.
  const std::vector<TdxTexVertexNormal> mesh = {
      MeshVertex(-0.5f, 0, -0.5f, 0, -1, 0, 0, 1), MeshVertex(0.5f, 0, -0.5f, 0, -2, 0, 1, 1),
      MeshVertex(-0.5f, 0, 0.5f, 0, -2, 0, 0, 0), MeshVertex(0.5f, 0, 0.5f, 0, -1, 0, 1, 0)};
  // On the screen y grows downwards, so v is 0 at y = -0.5, the top edge.
  const std::vector<TdxTexVertexNormal> screen = {
      MeshVertex(-0.5f, -0.5f, 0, 0, 0, 1, 0, 0), MeshVertex(0.5f, -0.5f, 0, 0, 0, 1, 1, 0),
      MeshVertex(-0.5f, 0.5f, 0, 0, 0, 1, 0, 1), MeshVertex(0.5f, 0.5f, 0, 0, 0, 1, 1, 1)};
  EXPECT_EQ(layer->Mesh().Vertices(), mesh);
  EXPECT_EQ(layer->Mesh().Indices(), (std::vector<uint16_t>{0, 2, 1, 2, 3, 1}));
  EXPECT_EQ(layer->ScreenMesh().Vertices(), screen);
  EXPECT_EQ(layer->ScreenMesh().Indices(), (std::vector<uint16_t>{0, 1, 2, 2, 1, 3}));
}

// Notes what the canvas material holds whenever a mesh is drawn, and can fail the drawing.
class TProbeCanvas : public TRecordingCanvas3D {
 public:
  TProbeCanvas() : TRecordingCanvas3D(640, 480) {}
  void FillMesh(const TdxVector& Center, const TdxVector& Size, const TdxMeshData& Mesh, float Opacity) override {
    // The call is recorded and the material noted before a failure is thrown, so a test can still
    // see what a failed drawing was given.
    TRecordingCanvas3D::FillMesh(Center, Size, Mesh, Opacity);
    DrawnWith = Material().Texture();
    Lit = Material().Lighting();
    Modulated = Material().BitmapMode() == dxTexModulate && RenderState(dxRsTexModulate);
    if (Fail) throw std::runtime_error("out of memory");
  }
  TdxBitmap* DrawnWith = nullptr;
  bool Lit = true, Modulated = false, Fail = false;
};

// Puts a layer under a root that draws on the probe canvas. Root is declared before Layer because
// the layer's initializer already uses it.
struct TLayerOnCanvas {
  TOwned<TdxDummy> Root{new TdxDummy(nullptr)};
  TdxBufferLayer* Layer = new TdxBufferLayer(Root.get());
  TProbeCanvas Canvas;
  TLayerOnCanvas() {
    Layer->SetParent(Root.get());
    Root->SetOverrideCanvas(&Canvas);
  }
  // Members are destroyed in reverse order, which would take Canvas before Root. Root still refers
  // to the canvas, so it is released here first.
  ~TLayerOnCanvas() { Root.reset(); }
};

TEST(BufferLayer3D, RenderDrawsThePlaneWithTheBufferAndTakesTheTextureBack) {
  TLayerOnCanvas f;
  f.Layer->SetModulationColor(0xFF336699u);
  f.Layer->SetOpacity(0.5f);
  int updates = 0;
  f.Layer->OnUpdateBuffer = [&](TPersistent*) { ++updates; };
  f.Root->RenderChildren();
  EXPECT_EQ(updates, 1);
  // The opacity goes into the colour's alpha: 255 x 0.5 = 127.5, cut to 127, which is 7F.
  EXPECT_EQ(f.Canvas.CallsStartingWith("FillMesh"), std::vector<std::string>{"FillMesh (0,0,0) (4,1,3) 0.5 #7F336699"});
  EXPECT_EQ(f.Canvas.DrawnWith, &f.Layer->Buffer());
  EXPECT_FALSE(f.Canvas.Lit);
  EXPECT_TRUE(f.Canvas.Modulated);
  // The material outlives this drawing, so it must not keep a pointer to the layer's buffer.
  EXPECT_EQ(f.Canvas.Material().Texture(), nullptr);
  EXPECT_TRUE(f.Canvas.RenderState(dxRsTexDisable));
}

TEST(BufferLayer3D, OnTheScreenTexelsLandOnPixels) {
  // An odd side moves the centre by half a pixel; the position is truncated toward zero.
  struct Case {
    float W, H, X, Y;
    const char* Drawn;
    float TX, TY;
  };
  // A side of 255 or 99 is odd and shifts the centre by 0.5 along that axis only. Truncation
  // toward zero turns -3.7 into -3, where rounding down would give -4.
  const Case cases[] = {{255, 100, 10.7f, 20.2f, "FillMesh (0.5,0,0) (255,100,3) 1 #FFFFFFFF", 10, 20},
                        {256, 99, -3.7f, 7.9f, "FillMesh (0,0.5,0) (256,99,3) 1 #FFFFFFFF", -3, 7}};
  for (const Case& c : cases) {
    TLayerOnCanvas f;
    f.Layer->SetProjection(dxProjectionScreen);
    f.Layer->SetWidth(c.W);
    f.Layer->SetHeight(c.H);
    f.Layer->Position().SetPoint(Point3D(c.X, c.Y, 0));
    f.Root->RenderChildren();
    EXPECT_EQ(f.Canvas.CallsStartingWith("FillMesh"), std::vector<std::string>{c.Drawn});
    // The fourth row of the matrix holds the translation, here the whole-pixel position.
    const TdxMatrix& m = f.Canvas.Matrices.back();
    EXPECT_EQ(m.M[3][0], c.TX);
    EXPECT_EQ(m.M[3][1], c.TY);
  }
}

TEST(BufferLayer3D, ARenderThatEndsEarlyTakesTheTextureBackToo) {
  TLayerOnCanvas f;
  f.Canvas.Fail = true;
  EXPECT_THROW(f.Root->RenderChildren(), std::runtime_error);
  // Shows that the texture had really been set when the drawing failed, so the null below means it
  // was taken back.
  EXPECT_EQ(f.Canvas.DrawnWith, &f.Layer->Buffer());
  EXPECT_EQ(f.Canvas.Material().Texture(), nullptr);
  EXPECT_TRUE(f.Canvas.RenderState(dxRsTexDisable));
}

TEST(BufferLayer3D, AnUpdateHandlerThatFreesTheLayerEndsItsRender) {
  TLayerOnCanvas f;
  // The handler destroys the layer in the middle of its own Render, which must notice this and
  // draw nothing more. After the call f.Layer no longer points to an object, so only Root and
  // Canvas are looked at.
  f.Layer->OnUpdateBuffer = [](TPersistent* Sender) { static_cast<TdxBufferLayer*>(Sender)->Free(); };
  f.Layer->Render();
  EXPECT_EQ(f.Root->GetChildrenCount(), 0);
  EXPECT_TRUE(f.Canvas.CallsStartingWith("FillMesh").empty());
}

TEST(BufferLayer3D, RaysGiveBufferPixelsFromTheEdgesOfThePlane) {
  // A hit at (x, z) gives the pixel ((x + 2) * 60, (1.5 - z) * 60). So x = 1, z = 0.5 becomes
  // 180,60, whichever side the ray comes from. An empty Pressed means the ray misses.
  struct Case {
    const char* What;
    TdxVector Origin, Direction;
    const char* Pressed;
  };
  // 4 x 1 x 3 at 60 pixels a unit: 240 x 180.
  const Case cases[] = {
      {"left edge", Vector3D(-2, -10, 0), Along(0, 1, 0), "0,90"},
      {"far (+Z) edge", Vector3D(0, -10, 1.5f), Along(0, 1, 0), "120,0"},
      {"near edge", Vector3D(0, -10, -1.5f), Along(0, 1, 0), "120,180"},
      {"from behind", Vector3D(1, 10, 0.5f), Along(0, -1, 0), "180,60"},
      {"into the box past the plane's edge", Vector3D(-2.01f, -10, 0), Along(0, 1, 0), ""},
  };
  for (const Case& c : cases) {
    TOwned<TdxBufferLayer> layer(new TdxBufferLayer(nullptr));
    TPress press;
    press.Watch(*layer);
    layer->MouseDown(mbLeft, {}, 0, 0, c.Origin, c.Direction);
    EXPECT_EQ(press.Seen, c.Pressed) << c.What;
  }
}

// A scene that says which object holds the mouse capture.
class TCaptureScene : public TTestScene3D {
 public:
  TCaptureScene() : TTestScene3D(nullptr) {}
  // Lets a test give the capture to an object by setting a field, without a real mouse press.
  TdxVisualObject* GetCaptured() const override { return CapturedObject; }
  TdxVisualObject* CapturedObject = nullptr;
};

TEST(BufferLayer3D, ARayBetweenTheTrianglesMissesUnlessTheLayerHoldsTheCapture) {
  // Declared before the layer, so the layer is destroyed first, while its scene still exists.
  TOwned<TCaptureScene> scene(new TCaptureScene);
  TOwned<TdxBufferLayer> layer(new TdxBufferLayer(nullptr));
  scene->AddObject(layer.get());
  // Only the triangle over the near-left half; a triangle naming missing vertices is skipped.
  layer->Mesh().Indices() = {0, 2, 1, 0, 9, 1};
  TPress press;
  press.Watch(*layer);
  // At x = 1.5, z = 1 this point lies beyond the diagonal from the far-left to the near-right
  // corner, outside the remaining triangle.
  const TdxVector farRight = Vector3D(1.5f, -10, 1), up = Along(0, 1, 0);
  layer->MouseDown(mbLeft, {}, 0, 0, Vector3D(-1, -10, -1), up);
  EXPECT_EQ(press.Seen, "60,150");
  press.Seen.clear();
  layer->MouseDown(mbLeft, {}, 0, 0, farRight, up);
  EXPECT_EQ(press.Seen, "");
  // With the capture the triangles no longer decide. The hit on the plane is enough and gives (1.5
  // + 2) * 60 = 210 and (1.5 - 1) * 60 = 30.
  scene->CapturedObject = layer.get();
  layer->MouseDown(mbLeft, {}, 0, 0, farRight, up);
  EXPECT_EQ(press.Seen, "210,30");
  // A captured drag goes on past the edges, in buffer pixels.
  layer->MouseDown(mbLeft, {}, 0, 0, Vector3D(-3, -10, 0), up);
  EXPECT_EQ(press.Seen, "-60,90");
  scene->CapturedObject = nullptr;
  // This point was hit before. Without triangles and without the capture it is a miss.
  layer->Mesh().Indices().clear();
  press.Seen.clear();
  layer->MouseDown(mbLeft, {}, 0, 0, Vector3D(-1, -10, -1), up);
  EXPECT_EQ(press.Seen, "");
}

TEST(BufferLayer3D, ThePointerGivesTheBufferPixelUnderItInPerspectiveAndOnTheScreen) {
  TRecordingCanvas3D canvas(640, 480);
  TOwned<TdxCamera> camera(new TdxCamera(nullptr));
  canvas.SetCamera(*camera);
  TOwned<TdxBufferLayer> card(new TdxBufferLayer(nullptr));
  card->Position().SetPoint(Point3D(0.5f, 9, -0.3f));
  // Two rotations tilt the card, so its edges do not run along the screen's axes and a mix-up of
  // axes would show.
  card->RotateAngle().SetX(35);
  card->RotateAngle().SetZ(20);
  TOwned<TdxBufferLayer> panel(new TdxBufferLayer(nullptr));
  panel->SetProjection(dxProjectionScreen);
  panel->SetWidth(255);
  panel->SetHeight(100);
  // Where docking puts it: the left edge on pixel 173, the top on 150.
  panel->Position().SetPoint(Point3D(300.5f, 200, 0));

  for (TdxBufferLayer* layer : {card.get(), panel.get()}) {
    const bool screen = layer->Projection() == dxProjectionScreen;
    const float bw = float(layer->BufferWidth()), bh = float(layer->BufferHeight());
    // Points half a pixel in from the corners, in the middle of their buffer pixels, so small
    // rounding errors on the way do not change the pixel. The last one lies near the centre.
    const std::pair<float, float> corners[] = {
        {0.5f, 0.5f}, {bw - 0.5f, 0.5f}, {0.5f, bh - 0.5f}, {bw - 0.5f, bh - 0.5f}, {bw / 2 + 0.5f, bh / 2 + 0.5f}};
    for (auto [bx, by] : corners) {
      // The point of the plane that shows buffer point (bx, by), and the pixel it is seen at.
      const float x = bx / bw * layer->Width() - layer->Width() / 2;
      const TdxPoint local = screen ? Point3D(x, by / bh * layer->Height() - layer->Height() / 2, 0)
                                    : Point3D(x, 0, layer->Depth() / 2 - by / bh * layer->Depth());
      // The point is projected to the screen and then turned back into a ray, so the press passes
      // through both directions of the projection and must come back to the pixel it started from.
      const TdxPoint seen = canvas.WorldToScreen(layer->Projection(), layer->LocalToAbsolutePoint(local));
      TdxVector from, dir;
      canvas.ScreenToRay(layer->Projection(), seen.X, seen.Y, from, dir);
      // MouseDown takes the ray in the layer's own space, so both origin and direction are
      // converted, and the direction is brought back to unit length.
      const TdxVector localFrom = layer->AbsoluteToLocal(from);
      const TdxVector localDir = Vector3DNormalize(layer->AbsoluteToLocal(dir));
      TPress press;
      press.Watch(*layer);
      layer->MouseDown(mbLeft, {}, seen.X, seen.Y, localFrom, localDir);
      EXPECT_EQ(press.Seen, std::to_string(int(bx)) + "," + std::to_string(int(by)))
          << (screen ? "screen" : "camera") << " at pixel " << seen.X << "," << seen.Y;
    }
  }
}

}  // namespace
