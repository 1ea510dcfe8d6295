// The 3D objects drawn by the OpenGL canvas from a fixed camera under a directional light, and picked by rays
// through the same pixels.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "OpenGLFixtures.h"
#include "bitmaps/Bitmap.h"
#include "objects/Camera.h"
#include "objects/Grid.h"
#include "objects/Image.h"
#include "objects/Mesh.h"
#include "objects/Shape3D.h"
#include "objects/Text.h"
#include "opengl/CanvasOpenGL.h"
#include "support/CountedNew.h"

namespace {

struct TFreeComponent {
  void operator()(TComponent* C) const {
    if (C) C->Free();
  }
};
template <class T>
using TOwned = std::unique_ptr<T, TFreeComponent>;

constexpr int Side = 128;

// A root at the origin, the camera above and in front of it looking at it, and a light from above left.
struct TStage {
  TdxBitmap Target;
  std::unique_ptr<TdxCanvasOpenGL> Canvas;
  TOwned<TdxDummy> Root{new TdxDummy(nullptr)};
  TOwned<TdxCamera> Camera{new TdxCamera(nullptr)};
  TOwned<TdxLight> Light{new TdxLight(nullptr)};

  explicit TStage(int W = Side, int H = Side) : Target(W, H) {
    InstallOpenGLModules();
    Canvas = std::make_unique<TdxCanvasOpenGL>(Target);
    Camera->Position().SetPoint(Point3D(1.5f, -2.4f, 1.6f));
    Camera->SetTarget(Root.get());
    // Turned so that the top, front and right of a box all differ.
    Light->RotateAngle().SetX(130);
    Light->RotateAngle().SetZ(-25);
  }
  ~TStage() {
    Root.reset();
    Canvas.reset();
  }
  template <class T>
  T* Add() {
    auto* o = new T(Root.get());
    o->SetParent(Root.get());
    return o;
  }
  // Draws a frame into Target; false when the canvas could not begin it.
  bool Frame() {
    TdxCanvasOpenGL& c = *Canvas;
    Root->SetOverrideCanvas(&c);
    c.ResetScene();
    c.Lighting = true;
    c.AmbientColor = 0xFF202020;
    c.SetCamera(*Camera);
    c.AddLight(*Light);
    const bool begun = c.BeginScene();
    if (begun) {
      for (TdxRenderState s :
           {dxRsGouraud, dxRsCameraProjection, dxRsDepthWriteOn, dxRsLightingOn, dxRsTexLinear, dxRsCullBack})
        c.SetRenderState(s);
      c.ClearScene(0);
      c.SetMatrix(Root->GetAbsoluteMatrix());
      Root->RenderChildren();
    }
    c.EndScene();
    return begun;
  }
  // The picture, top row first.
  std::vector<uint32_t> Render() {
    EXPECT_TRUE(Frame());
    return TopDownPixels(Target);
  }
  // Whether the pointer's ray through the middle of pixel (X, Y) hits O.
  bool Picks(TdxVisualObject& O, int X, int Y) {
    TdxVector pos, dir;
    Canvas->ScreenToRay(dxProjectionCamera, float(X) + 0.5f, float(Y) + 0.5f, pos, dir);
    TdxVector hit;
    return O.RayCastIntersect(O.AbsoluteToLocal(pos), O.AbsoluteToLocal(dir), hit);
  }
};

bool Covered(const std::vector<uint32_t>& Pixels, int X, int Y) { return (Pixels[size_t(Y * Side + X)] >> 24) != 0; }

// Every pixel whose neighbours within Margin are all drawn is picked; every one whose neighbours are all empty
// is not. Returns the number of each kind checked.
std::pair<int, int> ExpectPickingMatchesPixels(TStage& S, TdxVisualObject& O, const std::vector<uint32_t>& Pixels,
                                               int Margin = 2) {
  int inside = 0, outside = 0;
  for (int y = Margin; y < Side - Margin; ++y)
    for (int x = Margin; x < Side - Margin; ++x) {
      int drawn = 0, total = 0;
      for (int dy = -Margin; dy <= Margin; ++dy)
        for (int dx = -Margin; dx <= Margin; ++dx, ++total) drawn += Covered(Pixels, x + dx, y + dy);
      if (drawn != 0 && drawn != total) continue;
      const bool picked = S.Picks(O, x, y);
      if (drawn == total) {
        ++inside;
        EXPECT_TRUE(picked) << "inside at " << x << "," << y;
      } else {
        ++outside;
        EXPECT_FALSE(picked) << "outside at " << x << "," << y;
      }
      if (::testing::Test::HasFailure()) return {inside, outside};
    }
  return {inside, outside};
}

// The distinct shades of a solid's pixels, grouped within Spread per channel.
int Shades(const std::vector<uint32_t>& Pixels, int Spread) {
  std::vector<uint32_t> seen;
  for (uint32_t p : Pixels) {
    if ((p >> 24) == 0) continue;
    bool known = false;
    for (uint32_t s : seen) known = known || PixelChannelDiff(s, p) <= Spread;
    if (!known) seen.push_back(p);
  }
  return int(seen.size());
}

struct TSolidCase {
  const char* Golden;
  std::function<TdxCustomMesh*(TStage&)> Add;
};

TEST(ObjectsOpenGL, EachSolidMatchesItsGoldenAndIsPickedWhereItIsDrawn) {
  const TSolidCase cases[] = {
      {"solid-plane", [](TStage& S) -> TdxCustomMesh* { return S.Add<TdxPlane>(); }},
      {"solid-cube", [](TStage& S) -> TdxCustomMesh* { return S.Add<TdxCube>(); }},
      {"solid-sphere", [](TStage& S) -> TdxCustomMesh* { return S.Add<TdxSphere>(); }},
      {"solid-cylinder", [](TStage& S) -> TdxCustomMesh* { return S.Add<TdxCylinder>(); }},
      {"solid-roundcube", [](TStage& S) -> TdxCustomMesh* { return S.Add<TdxRoundCube>(); }},
      {"solid-cone", [](TStage& S) -> TdxCustomMesh* { return S.Add<TdxCone>(); }},
  };
  for (const TSolidCase& c : cases) {
    SCOPED_TRACE(c.Golden);
    TStage s;
    ASSERT_TRUE(s.Canvas->HasContext());
    TdxCustomMesh* solid = c.Add(s);
    solid->Material().SetDiffuseColor(0xFFC08040);
    const auto pixels = s.Render();
    EXPECT_TRUE(MatchesGolden(c.Golden, pixels, Side, Side, 3));
    const auto [inside, outside] = ExpectPickingMatchesPixels(s, *solid, pixels);
    EXPECT_GT(inside, 400);
    EXPECT_GT(outside, 4000);
  }
}

TEST(ObjectsOpenGL, ALitCubeShowsThreeFacesInThreeShades) {
  TStage s;
  s.Add<TdxCube>()->Material().SetDiffuseColor(0xFFC0C0C0);
  const auto pixels = s.Render();
  EXPECT_EQ(Shades(pixels, 6), 3);
}

// The C++ heap allocations this thread makes while Body runs (the driver's own threads are not counted).
long AllocationsDuring(const std::function<void()>& Body) {
  const int64_t before = testsupport::NewCalls();
  Body();
  return long(testsupport::NewCalls() - before);
}

// A scene drawn every frame holds still: its meshes, materials and change events must not touch the heap once the
// canvas has grown to the largest mesh, while the picture stays the same.
TEST(ObjectsOpenGL, AGridAndTheSolidsDrawnAgainAndAgainAllocateNothingAndDrawTheSame) {
  TStage s;
  ASSERT_TRUE(s.Canvas->HasContext());
  auto* grid = s.Add<TdxGrid>();
  grid->SetWidth(4);
  grid->SetHeight(4);
  grid->Position().SetZ(-0.5f);
  TdxCustomMesh* solids[] = {s.Add<TdxPlane>(),    s.Add<TdxCube>(),      s.Add<TdxSphere>(),
                             s.Add<TdxCylinder>(), s.Add<TdxRoundCube>(), s.Add<TdxCone>()};
  for (int i = 0; i < 6; ++i) {
    solids[i]->Position().SetPoint(Point3D(-1.25f + 0.5f * float(i), 0, 0));
    solids[i]->Scale().SetPoint(Point3D(0.4f, 0.4f, 0.4f));
    // Half seen through: the material goes to the canvas as a copy with its alpha scaled.
    solids[i]->SetOpacity(0.5f);
  }
  const std::vector<uint32_t> first = s.Render();
  bool drawn = true;
  const long allocations = AllocationsDuring([&] {
    for (int f = 0; f < 3; ++f) drawn = s.Frame() && drawn;
  });
  EXPECT_TRUE(drawn);
  EXPECT_EQ(allocations, 0);
  EXPECT_EQ(TopDownPixels(s.Target), first);
}

TEST(ObjectsOpenGL, EachExtrusionMatchesItsGolden) {
  struct TCase {
    const char* Golden;
    std::function<TdxShape3D*(TStage&)> Add;
  };
  const TCase cases[] = {
      {"extruded-rectangle",
       [](TStage& S) -> TdxShape3D* {
         auto* r = S.Add<TdxRectangle3D>();
         r->SetXRadius(0.3f);
         r->SetYRadius(0.3f);
         r->SetCorners(AllCorners - TvxCorners{vgCornerBottomRight});
         return r;
       }},
      {"extruded-ellipse", [](TStage& S) -> TdxShape3D* { return S.Add<TdxEllipse3D>(); }},
      {"extruded-path",
       [](TStage& S) -> TdxShape3D* {
         auto* p = S.Add<TdxPath3D>();
         // A five-pointed star with a square hole.
         p->Path().SetData("M 50 0 L 61 35 L 98 35 L 68 57 L 79 91 L 50 70 L 21 91 L 32 57 L 2 35 L 39 35 Z "
                           "M 44 40 L 56 40 L 56 52 L 44 52 Z");
         return p;
       }},
      {"extruded-text",
       [](TStage& S) -> TdxShape3D* {
         auto* t = S.Add<TdxText3D>();
         t->Font().SetFamily("DejaVu Sans");
         t->Font().SetStyle(dxFontBold);
         t->Font().SetSize(6);
         t->SetText(u"Gy");
         return t;
       }},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Golden);
    TStage s;
    TdxShape3D* shape = c.Add(s);
    shape->SetWidth(1.2f);
    shape->SetHeight(1.2f);
    shape->SetDepth(0.3f);
    // Standing up, its front towards the camera.
    shape->RotateAngle().SetX(-90);
    shape->Material().SetDiffuseColor(0xFF4080C0);
    shape->MaterialBack().SetDiffuseColor(0xFF204060);
    shape->MaterialLeft().SetDiffuseColor(0xFFC0A040);
    EXPECT_TRUE(MatchesGolden(c.Golden, s.Render(), Side, Side, 3));
  }
}

TEST(ObjectsOpenGL, TextWithDescendersMatchesItsGoldenCentredOnItsPosition) {
  TStage s(200, 60);
  s.Camera->Position().SetPoint(Point3D(0, -3, 0));
  auto* text = s.Add<TdxText>();
  text->Font().SetFamily("DejaVu Sans");
  text->Font().SetSize(16);
  text->SetText(u"jumpy quay");
  text->Material().SetDiffuseColor(0xFF2060A0);
  const auto pixels = s.Render();
  EXPECT_TRUE(MatchesGolden("text-descenders", pixels, 200, 60, 3));
  // The ink is centred across; the cell (ascent and descent) is centred up and down, so the descenders reach
  // further below the middle than the capitals' tops above it.
  int left = 200, right = -1, top = 60, bottom = -1;
  for (int y = 0; y < 60; ++y)
    for (int x = 0; x < 200; ++x)
      if ((pixels[size_t(y * 200 + x)] >> 24) > 64) {
        left = std::min(left, x);
        right = std::max(right, x);
        top = std::min(top, y);
        bottom = std::max(bottom, y);
      }
  ASSERT_GE(right, 0);
  EXPECT_NEAR((left + right) / 2.0, 99.5, 3);
  EXPECT_GT(bottom - 30, 0);
  EXPECT_LT(top, 30);
}

TEST(ObjectsOpenGL, AnImageShowsItsPictureUntintedRedLeftBlueRight) {
  TStage s(80, 60);
  s.Camera->Position().SetPoint(Point3D(0, -6, 0));
  s.Light->SetEnabled(false);
  auto* image = s.Add<TdxImage>();
  TdxBitmap picture(2, 1);
  uint32_t* bits = nullptr;
  ASSERT_TRUE(picture.MapBits(bits, true));
  bits[0] = 0xFFFF0000u;
  bits[1] = 0xFF0000FFu;
  picture.UnmapBits();
  image->SetBitmap(picture);
  const auto first = s.Render();
  image->Material().SetDiffuseColor(0xFF00FF00u);
  const auto second = s.Render();
  EXPECT_EQ(first, second);
  // Well inside each half of the 4 x 3 quad.
  EXPECT_EQ(first[size_t(30 * 80 + 25)], 0xFFFF0000u);
  EXPECT_EQ(first[size_t(30 * 80 + 55)], 0xFF0000FFu);
  // The canvas names no texture after the frame.
  EXPECT_EQ(s.Canvas->Material().Texture(), nullptr);
}

TEST(ObjectsOpenGL, ARoundedRectangleFacingTheCameraShowsItsCornersAsBackground) {
  TStage s(100, 100);
  s.Camera->Position().SetPoint(Point3D(0, -12, 0));
  s.Light->SetEnabled(false);
  auto* r = s.Add<TdxRectangle3D>();
  r->RotateAngle().SetX(-90);
  r->Material().SetLighting(false);
  r->Material().SetDiffuseColor(0xFFFFFFFFu);
  r->SetXRadius(1);
  r->SetYRadius(1);
  // The box's corners on the screen, from its centre: the 4 x 4 front face 11.5 away spans 4 / (2 x 11.5 x
  // tan 22.5) of the view.
  auto cornerDrawn = [&](const std::vector<uint32_t>& P, int Dx, int Dy) {
    return (P[size_t((50 + Dy) * 100 + 50 + Dx)] >> 24) != 0;
  };
  const int k = 19;  // just inside the front face's corner, 21 pixels from the middle
  const auto round = s.Render();
  for (auto [dx, dy] : {std::pair{-k, -k}, {k, -k}, {-k, k}, {k, k}}) EXPECT_FALSE(cornerDrawn(round, dx, dy));
  EXPECT_TRUE(cornerDrawn(round, 0, -k));
  r->SetCorners(AllCorners - TvxCorners{vgCornerTopLeft});
  const auto squared = s.Render();
  EXPECT_TRUE(cornerDrawn(squared, -k, -k));
  EXPECT_FALSE(cornerDrawn(squared, k, k));
}

TEST(ObjectsOpenGL, ATiledPathStartsAtTheBoxCornerWithGapsBetweenTiles) {
  TStage s(100, 100);
  s.Camera->Position().SetPoint(Point3D(0, -12, 0));
  s.Light->SetEnabled(false);
  auto* p = s.Add<TdxPath3D>();
  p->RotateAngle().SetX(-90);
  p->Material().SetLighting(false);
  p->Material().SetDiffuseColor(0xFFFFFFFFu);
  p->SetSides(TdxShape3DSides{dxShape3DFront});
  // A 1 x 1 square in a 2 x 2 outline: tiles of 2 with a gap of 1 between them.
  p->Path().SetData("M 0 0 L 2 0 L 2 2 L 0 2 Z M 0.5 0.5 L 1.5 0.5 L 1.5 1.5 L 0.5 1.5 Z");
  p->SetWrapMode(vgPathTile);
  const auto pixels = s.Render();
  WriteTestPng("extruded-tiles", pixels, 100, 100);
  // Across the box's middle row: rings of 2 units (hole in the middle), three tiles, the third past the box.
  auto drawn = [&](float U, float V) {
    // Local (U, V) from the box's top-left corner to pixels: 4 units span about 41 pixels at this distance.
    const float scale = 100.f / (2 * 12 * 0.41421f);
    const int x = int(50 + (U - 2) * scale), y = int(50 + (V - 2) * scale);
    return (pixels[size_t(y * 100 + x)] >> 24) != 0;
  };
  for (float u : {0.25f, 1.75f, 2.25f, 3.75f}) EXPECT_TRUE(drawn(u, 0.25f)) << u;
  for (float u : {1.f, 3.f}) EXPECT_FALSE(drawn(u, 1.f)) << u;
}

}  // namespace
