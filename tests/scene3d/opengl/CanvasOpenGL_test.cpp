#include "opengl/CanvasOpenGL.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <span>
#include <vector>

#include "OpenGLFixtures.h"
#include "bitmaps/Bitmap.h"
#include "objects/Camera.h"
#include "values/MeshData.h"

namespace {

// Components are freed through Free, never deleted.
struct TFreeComponent {
  void operator()(TComponent* C) const {
    if (C) C->Free();
  }
};
using TLightPtr = std::unique_ptr<TdxLight, TFreeComponent>;

// A bitmap canvas of its own size, driven as the scene drives a frame.
struct TFrame {
  TdxBitmap Target;
  std::unique_ptr<TdxCanvasOpenGL> Canvas;

  TFrame(int W, int H) : Target(W, H) {
    InstallOpenGLModules();
    Canvas = std::make_unique<TdxCanvasOpenGL>(Target);
  }
  ~TFrame() { Canvas.reset(); }

  // One frame: the scene's default states, cleared to ClearColour, then Draw; the picture top row first.
  std::vector<uint32_t> Render(const std::function<void(TdxCanvasOpenGL&)>& Draw, uint32_t ClearColour = 0,
                               const std::vector<TdxLight*>& Lights = {}) {
    return RenderOn(*Canvas, Target, Draw, ClearColour, Lights);
  }

  static std::vector<uint32_t> RenderOn(TdxCanvasOpenGL& C, TdxBitmap& Target,
                                        const std::function<void(TdxCanvasOpenGL&)>& Draw, uint32_t ClearColour = 0,
                                        const std::vector<TdxLight*>& Lights = {}) {
    C.ResetScene();
    C.Lighting = true;
    for (TdxLight* L : Lights) C.AddLight(*L);
    EXPECT_TRUE(C.BeginScene());
    for (TdxRenderState S :
         {dxRsGouraud, dxRsCameraProjection, dxRsDepthWriteOn, dxRsLightingOn, dxRsTexLinear, dxRsCullBack})
      C.SetRenderState(S);
    C.ClearScene(ClearColour);
    Draw(C);
    C.EndScene();
    return TopDownPixels(Target);
  }
};

std::unique_ptr<TdxMaterial> Unlit(uint32_t Colour) {
  auto M = std::make_unique<TdxMaterial>();
  M->SetDiffuseColor(Colour);
  M->SetLighting(false);
  return M;
}

// The unit square (0..1) as two triangles, texture coordinates following the position.
TdxMeshData& UnitSquare() {
  static TdxMeshData M;
  if (M.Vertices().empty()) {
    M.Vertices() = {MeshVertex(0, 0, 0, 0, 0, -1, 0, 0), MeshVertex(1, 0, 0, 0, 0, -1, 1, 0),
                    MeshVertex(1, 1, 0, 0, 0, -1, 1, 1), MeshVertex(0, 1, 0, 0, 0, -1, 0, 1)};
    M.Indices() = {0, 1, 2, 0, 2, 3};
  }
  return M;
}

// A pixel-space rectangle through FillMesh in screen projection, both faces drawn.
void ScreenRect(TdxCanvasOpenGL& C, const TdxMaterial& M, float L, float T, float R, float B) {
  C.SetRenderState(dxRsScreenProjection);
  C.SetRenderState(dxRsCullNone);
  C.SetMatrix(IdentityMatrix3D);
  C.SetMaterial(M);
  C.FillMesh(Vector3D(L, T, 0), Vector3D(R - L, B - T, 1), UnitSquare(), 1);
}

void SetPixels(TdxBitmap& B, const std::vector<uint32_t>& Pixels) {
  uint32_t* Bits = nullptr;
  ASSERT_TRUE(B.MapBits(Bits, true));
  std::copy(Pixels.begin(), Pixels.end(), Bits);
  B.UnmapBits();
}

TEST(CanvasOpenGL, ClearScene_KeepsTheColourButNotItsAlpha) {
  TFrame F(4, 3);
  ASSERT_TRUE(F.Canvas->HasContext());
  const auto Pixels = F.Render([](TdxCanvasOpenGL&) {}, 0xFF303030u);
  EXPECT_EQ(Pixels, std::vector<uint32_t>(12, 0x00303030u));
  EXPECT_TRUE(F.Target.TextureDirty());
}

TEST(CanvasOpenGL, PrimaryColours_LandOnTheirPixelsTopRowFirst) {
  for (uint32_t Colour : {0xFFFF0000u, 0xFF00FF00u, 0xFF0000FFu}) {
    TFrame F(40, 30);
    const auto M = Unlit(Colour);
    const auto Pixels = F.Render([&](TdxCanvasOpenGL& C) { ScreenRect(C, *M, 10, 10, 30, 20); });
    for (int Y = 0; Y < 30; ++Y)
      for (int X = 0; X < 40; ++X) {
        const bool Inside = X >= 10 && X < 30 && Y >= 10 && Y < 20;
        ASSERT_EQ(Pixels[size_t(Y) * 40 + X], Inside ? Colour : 0u) << std::hex << Colour << " at " << X << "," << Y;
      }
  }
}

TEST(CanvasOpenGL, RectangleTexture_ShowsRowZeroAtTheTop) {
  TFrame F(2, 2);
  TdxBitmap Texture(2, 2);
  const std::vector<uint32_t> Texels = {0xFFFF0000u, 0xFF00FF00u, 0xFF0000FFu, 0xFFFFFFFFu};
  SetPixels(Texture, Texels);
  const auto M = Unlit(0xFFFFFFFFu);
  M->SetBitmapMode(dxTexReplace);
  const auto Pixels = F.Render([&](TdxCanvasOpenGL& C) {
    // A direct texture is the canvas material's own: assigning a material leaves it.
    C.Material().SetTexture(&Texture);
    ScreenRect(C, *M, 0, 0, 2, 2);
    C.SetRenderState(dxRsTexNearest);
    C.FillMesh(Vector3D(0, 0, 0), Vector3D(2, 2, 1), UnitSquare(), 1);
  });
  EXPECT_EQ(Pixels, Texels);
  F.Canvas.reset();
}

TEST(CanvasOpenGL, BitmapRect_PicksItsTexels) {
  TFrame F(64, 64);
  TdxBitmap Texture(256, 256);
  std::vector<uint32_t> Gradient(256 * 256);
  for (int Y = 0; Y < 256; ++Y)
    for (int X = 0; X < 256; ++X) Gradient[size_t(Y) * 256 + X] = 0xFF000000u | uint32_t(X) << 16 | uint32_t(Y) << 8;
  SetPixels(Texture, Gradient);
  const auto M = Unlit(0xFFFFFFFFu);
  M->SetBitmapMode(dxTexReplace);
  M->BitmapRect().SetLeft(10);
  M->BitmapRect().SetTop(20);
  M->BitmapRect().SetRight(74);
  M->BitmapRect().SetBottom(84);
  const auto Pixels = F.Render([&](TdxCanvasOpenGL& C) {
    C.Material().SetTexture(&Texture);
    C.SetRenderState(dxRsTexNearest);
    ScreenRect(C, *M, 0, 0, 64, 64);
  });
  // Pixel (x, y) shows texel (10 + x, 20 + y).
  for (auto [X, Y] : {std::pair{0, 0}, {63, 0}, {0, 63}, {63, 63}, {31, 17}})
    EXPECT_EQ(Pixels[size_t(Y) * 64 + X], Gradient[size_t(20 + Y) * 256 + size_t(10 + X)]) << X << "," << Y;
  F.Canvas.reset();
}

TEST(CanvasOpenGL, Wireframe_DrawsUntextured) {
  TFrame F(16, 16);
  TdxBitmap Texture(1, 1);
  SetPixels(Texture, {0xFF00FF00u});
  const auto M = Unlit(0xFFFFFFFFu);
  M->SetFillMode(dxWireframe);
  const auto Pixels = F.Render([&](TdxCanvasOpenGL& C) {
    // Texturing asked for while wireframe is on is recorded but not applied.
    C.SetRenderState(dxRsWireframe);
    C.Material().SetTexture(&Texture);
    ScreenRect(C, *M, 2, 2, 14, 14);
  });
  EXPECT_TRUE(F.Canvas->RenderState(dxRsWireframe));
  EXPECT_TRUE(F.Canvas->RenderState(dxRsTexModulate));
  int White = 0;
  for (uint32_t P : Pixels) {
    EXPECT_NE(P, 0xFF00FF00u);
    White += P == 0xFFFFFFFFu;
  }
  EXPECT_GT(White, 0);
  F.Canvas.reset();
}

TEST(CanvasOpenGL, Texture_IsUploadedAgainOnlyAfterAWrite) {
  TFrame F(1, 1);
  TdxBitmap Texture(1, 1);
  SetPixels(Texture, {0xFFFF0000u});
  const auto M = Unlit(0xFFFFFFFFu);
  M->SetBitmapMode(dxTexReplace);
  auto Draw = [&](TdxCanvasOpenGL& C) {
    C.Material().SetTexture(&Texture);
    ScreenRect(C, *M, 0, 0, 1, 1);
  };
  EXPECT_EQ(F.Render(Draw), std::vector<uint32_t>{0xFFFF0000u});
  // Changed behind the bitmap's back: the texture made before still shows, so nothing was uploaded.
  uint32_t* Bits = nullptr;
  ASSERT_TRUE(Texture.MapBits(Bits, false));
  Bits[0] = 0xFF00FF00u;
  Texture.UnmapBits();
  EXPECT_EQ(F.Render(Draw), std::vector<uint32_t>{0xFFFF0000u});
  // A write through MapBits marks it, and the next frame shows it.
  SetPixels(Texture, {0xFF0000FFu});
  EXPECT_EQ(F.Render(Draw), std::vector<uint32_t>{0xFF0000FFu});
  F.Canvas.reset();
}

// A render target resized for the next render keeps its canvas, with the context and the textures uploaded into
// it, and draws at the new size from the first frame.
TEST(CanvasOpenGL, RenderSize_KeepsTheOwnCanvasAndItsTextures) {
  InstallOpenGLModules();
  TdxBitmap Target(8, 4);
  TdxBitmap Texture(1, 1);
  SetPixels(Texture, {0xFFFF0000u});
  auto* C = dynamic_cast<TdxCanvasOpenGL*>(Target.GetCanvas());
  ASSERT_TRUE(C && C->HasContext());
  const auto M = Unlit(0xFFFFFFFFu);
  M->SetBitmapMode(dxTexReplace);
  const auto Left = [&](float Width) {
    return [&, Width](TdxCanvasOpenGL& Canvas) {
      Canvas.Material().SetTexture(&Texture);
      ScreenRect(Canvas, *M, 0, 0, Width, float(Target.Height()));
    };
  };
  EXPECT_EQ(TFrame::RenderOn(*C, Target, Left(8)), std::vector<uint32_t>(32, 0xFFFF0000u));
  const uint32_t Handle = C->GetBitmapHandle(&Texture);
  ASSERT_NE(Handle, 0u);

  Target.SetRenderSize(30, 20);
  ASSERT_EQ(Target.GetCanvas(), C);
  EXPECT_EQ(C->GetBitmapHandle(&Texture), Handle);
  ASSERT_EQ(C->Width(), 30);
  ASSERT_EQ(C->Height(), 20);
  const auto Pixels = TFrame::RenderOn(*C, Target, Left(15), 0xFF0000FFu);
  ASSERT_EQ(Pixels.size(), 600u);
  for (int Y = 0; Y < 20; ++Y)
    for (int X = 0; X < 30; ++X)
      ASSERT_EQ(Pixels[size_t(Y) * 30 + size_t(X)], X < 15 ? 0xFFFF0000u : 0x000000FFu) << X << ", " << Y;
}

// Writes announced for parts are uploaded for those parts only, each in its place; a write of the whole bitmap
// among them uploads it all.
TEST(CanvasOpenGL, Texture_TakesOnlyThePartsAWriteNamed) {
  constexpr int W = 8, H = 6;
  TFrame F(W, H);
  TdxBitmap Texture(W, H);
  SetPixels(Texture, std::vector<uint32_t>(W * H, 0xFFFF0000u));
  const auto M = Unlit(0xFFFFFFFFu);
  M->SetBitmapMode(dxTexReplace);
  auto Draw = [&](TdxCanvasOpenGL& C) {
    C.Material().SetTexture(&Texture);
    ScreenRect(C, *M, 0, 0, W, H);
  };
  F.Render(Draw);
  // Every pixel turns blue, but only two parts (one reaching past the edge) are named.
  const TdxBitmap::TPart Parts[] = {{1, 1, 3, 4}, {5, 4, 10, 9}};
  uint32_t* Bits = nullptr;
  ASSERT_TRUE(Texture.MapBits(Bits, true));
  std::fill(Bits, Bits + W * H, 0xFF0000FFu);
  Texture.UnmapBits(Parts);
  ASSERT_EQ(Texture.DirtyParts().size(), 2u);
  auto Pixels = F.Render(Draw);
  for (int Y = 0; Y < H; ++Y)
    for (int X = 0; X < W; ++X) {
      const bool Named = (X >= 1 && X < 3 && Y >= 1 && Y < 4) || (X >= 5 && Y >= 4);
      EXPECT_EQ(Pixels[size_t(Y) * W + X], Named ? 0xFF0000FFu : 0xFFFF0000u) << X << "," << Y;
    }
  EXPECT_TRUE(Texture.DirtyParts().empty());
  // A whole write, then a part: the whole goes up.
  SetPixels(Texture, std::vector<uint32_t>(W * H, 0xFF00FF00u));
  ASSERT_TRUE(Texture.MapBits(Bits, true));
  Texture.UnmapBits(Parts);
  EXPECT_TRUE(Texture.DirtyParts().empty());
  EXPECT_EQ(F.Render(Draw), std::vector<uint32_t>(W * H, 0xFF00FF00u));
  F.Canvas.reset();
}

// A bitmap drawn by two canvases has a texture in each: a change the one drawing first took still reaches the
// other, whether it was written in parts, whole, or filled after parts.
TEST(CanvasOpenGL, Texture_DrawnByTwoCanvases_EachTakesWhatChangedSinceItsOwnUpload) {
  constexpr int W = 8, H = 6;
  TFrame A(W, H), B(W, H);
  TdxBitmap Texture(W, H);
  std::vector<uint32_t> Now(W * H, 0xFFFF0000u);
  SetPixels(Texture, Now);
  const auto M = Unlit(0xFFFFFFFFu);
  M->SetBitmapMode(dxTexReplace);
  auto Draw = [&](TdxCanvasOpenGL& C) {
    C.Material().SetTexture(&Texture);
    ScreenRect(C, *M, 0, 0, W, H);
  };
  ASSERT_EQ(A.Render(Draw), Now);
  ASSERT_EQ(B.Render(Draw), Now);
  const auto WritePart = [&](TdxBitmap::TPart P, uint32_t Colour) {
    uint32_t* Bits = nullptr;
    ASSERT_TRUE(Texture.MapBits(Bits, true));
    for (int Y = P.Top; Y < P.Bottom; ++Y)
      for (int X = P.Left; X < P.Right; ++X) Bits[Y * W + X] = Now[size_t(Y * W + X)] = Colour;
    Texture.UnmapBits(std::span(&P, 1));
  };
  struct {
    const char* Name;
    std::function<void()> Write;
    bool AFirst;
  } const Steps[] = {
      {"a part, A first", [&] { WritePart({1, 1, 3, 4}, 0xFF0000FFu); }, true},
      {"another part, B first", [&] { WritePart({5, 4, 8, 6}, 0xFF00FF00u); }, false},
      {"the whole", [&] { SetPixels(Texture, Now = std::vector<uint32_t>(W * H, 0xFFFFFF00u)); }, true},
      {"a fill after a part",
       [&] {
         WritePart({0, 0, 2, 2}, 0xFF0000FFu);
         Texture.Fill(0xFFFFFFFFu);
         Now.assign(W * H, 0xFFFFFFFFu);
       },
       true},
  };
  for (const auto& S : Steps) {
    S.Write();
    TFrame& First = S.AFirst ? A : B;
    TFrame& Second = S.AFirst ? B : A;
    EXPECT_EQ(First.Render(Draw), Now) << S.Name;
    EXPECT_EQ(Second.Render(Draw), Now) << S.Name;
  }
  A.Canvas.reset();
  B.Canvas.reset();
}

TEST(CanvasOpenGL, HalfOpaqueWhite_ComposesColourAndAlphaAsSourceOver) {
  TFrame F(8, 8);
  ASSERT_TRUE(F.Canvas->BlendSeparate());
  const auto M = Unlit(0x80FFFFFFu);
  const auto Pixels = F.Render([&](TdxCanvasOpenGL& C) { ScreenRect(C, *M, 0, 0, 8, 8); });
  const uint32_t P = Pixels[27];
  EXPECT_NEAR(int(P >> 24), 128, 1);
  EXPECT_NEAR(int(P >> 16 & 255), 128, 1);
  EXPECT_NEAR(int(P & 255), 128, 1);
}

// A cube turned so that its top and two sides face the eye, lit from straight above.
struct TLitCube {
  TLightPtr Above, Side;
  std::unique_ptr<TdxMaterial> Material = std::make_unique<TdxMaterial>();
  TdxMatrix World;

  TLitCube() {
    Above.reset(new TdxLight(nullptr));
    Above->RotateAngle().SetX(180);  // its +Y, along which it shines, points down
    Side.reset(new TdxLight(nullptr));
    Side->RotateAngle().SetZ(90);
    Material->SetDiffuseColor(0xFFC08040u);
    const TdxMatrix Turn =
        Matrix3DMultiply(Matrix3DRotation(Vector3D(0, 1, 0, 0), 0.6f), Matrix3DRotation(Vector3D(1, 0, 0, 0), -0.5f));
    World = Turn;
    World.M[3][0] = 0;
    World.M[3][1] = 0;
    World.M[3][2] = -4;
  }
  void Draw(TdxCanvasOpenGL& C) const {
    C.SetMatrix(World);
    C.SetMaterial(*Material);
    C.FillCube(Vector3D(0, 0, 0), Vector3D(1, 1, 1), 1);
  }
};

TEST(CanvasOpenGL, LitCube_TopIsBrightestAndUnusedLightsGoOut) {
  TLitCube Cube;
  ASSERT_LT(Cube.Above->GetAbsoluteYAxis().Y, -0.99f);
  TFrame F(96, 96);
  auto Draw = [&](TdxCanvasOpenGL& C) { Cube.Draw(C); };
  const auto OneLight = F.Render(Draw, 0xFF000000u, {Cube.Above.get()});
  EXPECT_TRUE(MatchesGolden("lit-cube", OneLight, 96, 96, 3));
  // The top face lies above the centre, the sides below it.
  auto Luma = [&](const std::vector<uint32_t>& P, int X, int Y) {
    const uint32_t V = P[size_t(Y) * 96 + X];
    return int(V >> 16 & 255) + int(V >> 8 & 255) + int(V & 255);
  };
  EXPECT_GT(Luma(OneLight, 48, 34), Luma(OneLight, 40, 60) + 30);
  EXPECT_GT(Luma(OneLight, 48, 34), Luma(OneLight, 58, 60) + 30);

  const auto TwoLights = F.Render(Draw, 0xFF000000u, {Cube.Above.get(), Cube.Side.get()});
  EXPECT_NE(TwoLights, OneLight);
  // The second light is gone from this frame and must not light it any more.
  EXPECT_EQ(F.Render(Draw, 0xFF000000u, {Cube.Above.get()}), OneLight);
}

TEST(CanvasOpenGL, LightNumber_KeepsNothingOfTheTypeItServedBefore) {
  TLitCube Cube;
  TLightPtr Spot(new TdxLight(nullptr)), Point(new TdxLight(nullptr));
  Spot->SetLightType(dxLightSpot);
  Spot->Position().SetZ(1);
  Spot->RotateAngle().SetX(90);
  Point->SetLightType(dxLightPoint);
  Point->Position().SetY(2);
  auto Draw = [&](TdxCanvasOpenGL& C) { Cube.Draw(C); };
  TFrame Fresh(64, 64), Reused(64, 64);
  const auto Expected = Fresh.Render(Draw, 0, {Point.get()});
  Reused.Render(Draw, 0, {Spot.get()});
  EXPECT_EQ(Reused.Render(Draw, 0, {Point.get()}), Expected);
}

TEST(CanvasOpenGL, TransparentQuadOverAnother_Blends) {
  TFrame F(64, 48);
  const auto Back = Unlit(0xFF0000FFu), Front = Unlit(0x80FF0000u);
  const auto Pixels = F.Render([&](TdxCanvasOpenGL& C) {
    ScreenRect(C, *Back, 4, 4, 40, 36);
    C.SetRenderState(dxRsDepthTestOff);
    ScreenRect(C, *Front, 24, 12, 60, 44);
  });
  EXPECT_TRUE(MatchesGolden("blended-quads", Pixels, 64, 48, 2));
  const uint32_t Over = Pixels[size_t(20) * 64 + 30], FrontOnly = Pixels[size_t(40) * 64 + 50];
  EXPECT_NEAR(int(Over >> 16 & 255), 128, 2);
  EXPECT_NEAR(int(Over & 255), 127, 2);
  EXPECT_EQ(Over >> 24, 255u);
  EXPECT_NEAR(int(FrontOnly >> 24), 128, 1);
}

TEST(CanvasOpenGL, TexturedQuad_MatchesItsGolden) {
  TFrame F(64, 64);
  TdxBitmap Texture(16, 8);
  std::vector<uint32_t> Checker(16 * 8);
  for (int Y = 0; Y < 8; ++Y)
    for (int X = 0; X < 16; ++X) Checker[size_t(Y) * 16 + X] = (X / 4 + Y / 4) % 2 ? 0xFFFFCC00u : 0xFF0044AAu;
  SetPixels(Texture, Checker);
  const auto M = Unlit(0xFFFFFFFFu);
  TdxMatrix World = Matrix3DRotation(Vector3D(1, 0, 0, 0), -0.7f);
  World.M[3][0] = -0.8f;
  World.M[3][1] = -0.6f;
  World.M[3][2] = -4;
  const auto Pixels = F.Render([&](TdxCanvasOpenGL& C) {
    C.SetRenderState(dxRsCullNone);
    C.SetMatrix(World);
    C.Material().SetTexture(&Texture);
    C.SetMaterial(*M);
    C.FillMesh(Vector3D(0, 0, 0), Vector3D(1.6f, 1.6f, 1), UnitSquare(), 1);
  });
  EXPECT_TRUE(MatchesGolden("textured-quad", Pixels, 64, 64, 3));
  F.Canvas.reset();
}

// A C: the outline of a square with a notch cut into its right side.
TvxPolygon COutline() { return {{0, 0}, {30, 0}, {30, 10}, {10, 10}, {10, 20}, {30, 20}, {30, 30}, {0, 30}, {0, 0}}; }

TEST(CanvasOpenGL, ExtrudedPolygon_FillsOnlyTheOutline) {
  TFrame F(60, 60);
  const auto M = Unlit(0xFF00FF00u);
  const auto Pixels = F.Render([&](TdxCanvasOpenGL& C) {
    C.SetRenderState(dxRsCullNone);
    C.SetMaterial(*M);
    TdxMatrix World = IdentityMatrix3D;
    World.M[3][2] = -3;
    C.SetMatrix(World);
    C.FillPolygon(Vector3D(0, 0, 0), Vector3D(1.2f, 1.2f, 0.2f), TvxRect{}, COutline(), 1, true, false, false);
  });
  // The square spans about pixels 15 to 45; the notch is its right middle third.
  EXPECT_EQ(Pixels[size_t(30) * 60 + 38], 0u) << "notch";
  EXPECT_EQ(Pixels[size_t(30) * 60 + 20], 0xFF00FF00u) << "spine";
  EXPECT_EQ(Pixels[size_t(18) * 60 + 38], 0xFF00FF00u) << "upper arm";
  EXPECT_EQ(Pixels[size_t(42) * 60 + 38], 0xFF00FF00u) << "lower arm";
}

TEST(CanvasOpenGL, ExtrudedPolygon_MatchesItsGolden) {
  TFrame F(96, 96);
  TLitCube Lights;
  auto M = std::make_unique<TdxMaterial>();
  M->SetDiffuseColor(0xFF3080E0u);
  const auto Pixels = F.Render(
      [&](TdxCanvasOpenGL& C) {
        C.SetMaterial(*M);
        C.SetRenderState(dxRsCullNone);
        TdxMatrix World = Matrix3DMultiply(Matrix3DRotation(Vector3D(0, 1, 0, 0), 0.7f),
                                           Matrix3DRotation(Vector3D(1, 0, 0, 0), 0.4f));
        World.M[3][2] = -4;
        C.SetMatrix(World);
        C.FillPolygon(Vector3D(0, 0, 0), Vector3D(1.4f, 1.4f, 0.5f), TvxRect{}, COutline(), 1, true, true, true);
      },
      0xFF000000u, {Lights.Above.get()});
  EXPECT_TRUE(MatchesGolden("extruded-polygon", Pixels, 96, 96, 3));
}

TEST(CanvasOpenGL, ScreenText_InksOnlyItsMeasuredBox) {
  TFrame F(80, 40);
  F.Canvas->Font().SetFamily("DejaVu Sans");
  F.Canvas->Font().SetSize(20);
  const auto M = Unlit(0xFFFFFFFFu);
  const TdxPoint Box = F.Canvas->MeasureText(u"Ag");
  EXPECT_EQ(Box.Y, 20);
  const auto Pixels = F.Render([&](TdxCanvasOpenGL& C) {
    C.SetRenderState(dxRsScreenProjection);
    C.SetRenderState(dxRsCullNone);
    C.SetMaterial(*M);
    C.FillText(u"Ag", 10, 8, 1);
  });
  WriteTestPng("screen-text", Pixels, 80, 40);
  int InkA = 0, InkG = 0;
  for (int Y = 0; Y < 40; ++Y)
    for (int X = 0; X < 80; ++X) {
      if (Pixels[size_t(Y) * 80 + X] >> 24 == 0) continue;
      EXPECT_TRUE(X >= 9 && X <= 10 + Box.X && Y >= 7 && Y <= 8 + Box.Y) << X << "," << Y;
      (X < 10 + Box.X / 2 ? InkA : InkG)++;
    }
  EXPECT_GT(InkA, 10);
  EXPECT_GT(InkG, 10);
}

TEST(CanvasOpenGL, Text_BlendsStraightEvenAfterATexturedMaterial) {
  // Textures hold premultiplied pixels and blend so; the glyph atlas holds straight ones.
  auto Draw = [](bool Textured) {
    TFrame F(80, 40);
    F.Canvas->Font().SetFamily("DejaVu Sans");
    F.Canvas->Font().SetSize(20);
    TdxBitmap Texture(1, 1);
    SetPixels(Texture, {0x80808080u});
    const auto M = Unlit(0xFFFFD040u);
    const auto Pixels = F.Render([&](TdxCanvasOpenGL& C) {
      C.SetRenderState(dxRsScreenProjection);
      C.SetMaterial(*M);
      if (Textured) C.Material().SetTexture(&Texture);
      C.FillText(u"Ag", 10, 8, 1);
      C.Material().SetTexture(nullptr);
    });
    return Pixels;
  };
  const auto Plain = Draw(false);
  int Partial = 0;
  for (uint32_t P : Plain) Partial += (P >> 24) > 0 && (P >> 24) < 255;
  EXPECT_GT(Partial, 10);
  EXPECT_EQ(Draw(true), Plain);
}

TEST(CanvasOpenGL, CameraText_MatchesItsGolden) {
  TFrame F(128, 64);
  F.Canvas->Font().SetFamily("DejaVu Sans");
  F.Canvas->Font().SetSize(24);
  const auto M = Unlit(0xFFFFD040u);
  const auto Pixels = F.Render([&](TdxCanvasOpenGL& C) {
    C.SetRenderState(dxRsCullNone);
    C.SetMaterial(*M);
    // Text runs along +X at Y = 0 with +Z up: turn it to face the eye.
    TdxMatrix World = Matrix3DRotation(Vector3D(1, 0, 0, 0), 1.2f);
    World.M[3][0] = -1.1f;
    World.M[3][1] = -0.3f;
    World.M[3][2] = -3;
    C.SetMatrix(World);
    C.FillText(u"Lumi 3D", 0, 0, 1);
  });
  EXPECT_TRUE(MatchesGolden("camera-text", Pixels, 128, 64, 3));
}

TEST(CanvasOpenGL, ManyCanvases_RenderIndependently) {
  TFrame A(16, 8), B(8, 16);
  TdxBitmap Texture(1, 1);
  SetPixels(Texture, {0xFF00FF00u});
  const auto Textured = Unlit(0xFFFFFFFFu);
  Textured->SetBitmapMode(dxTexReplace);
  const auto Red = Unlit(0xFFFF0000u);
  auto Frame = [&](TFrame& F, const TdxMaterial& M, TdxBitmap* Texture = nullptr) {
    TdxCanvasOpenGL& C = *F.Canvas;
    C.ResetScene();
    EXPECT_TRUE(C.BeginScene());
    C.Material().SetTexture(Texture);
    C.SetRenderState(dxRsCameraProjection);
    C.ClearScene(0xFF000000u);
    ScreenRect(C, M, 0, 0, float(C.Width()), float(C.Height()));
  };
  // A's frame is interrupted by all of B's; B frees its texture (the bitmap goes) inside A's frame.
  Frame(A, *Red);
  {
    auto Own = std::make_unique<TdxBitmap>(1, 1);
    SetPixels(*Own, {0xFF0000FFu});
    const auto Blue = Unlit(0xFFFFFFFFu);
    Blue->SetBitmapMode(dxTexReplace);
    Frame(B, *Blue, Own.get());
    B.Canvas->EndScene();
    EXPECT_EQ(TopDownPixels(B.Target), std::vector<uint32_t>(128, 0xFF0000FFu));
    B.Canvas->Material().SetTexture(nullptr);
    Own.reset();
  }
  A.Canvas->Material().SetTexture(&Texture);
  A.Canvas->SetMaterial(*Textured);
  A.Canvas->SetRenderState(dxRsDepthTestOff);
  A.Canvas->FillMesh(Vector3D(0, 0, 0), Vector3D(8, 8, 1), UnitSquare(), 1);
  A.Canvas->EndScene();
  const auto PixelsA = TopDownPixels(A.Target);
  for (int Y = 0; Y < 8; ++Y)
    for (int X = 0; X < 16; ++X)
      ASSERT_EQ(PixelsA[size_t(Y) * 16 + X], X < 8 ? 0xFF00FF00u : 0xFFFF0000u) << X << "," << Y;
  A.Canvas.reset();
}

// Draws a red rectangle in screen projection on a window canvas and returns its frame as CopyBits gives it.
std::vector<uint32_t> WindowFrame(TdxCanvasOpenGL& C, float L, float T, float R, float B) {
  const auto M = Unlit(0xFFFF0000u);
  C.ResetScene();
  EXPECT_TRUE(C.BeginScene());
  C.SetRenderState(dxRsCameraProjection);
  C.ClearScene(0);
  ScreenRect(C, *M, L, T, R, B);
  C.EndScene();
  std::vector<uint32_t> Bottom(size_t(C.Width()) * size_t(C.Height()));
  C.CopyBits(Bottom.data());
  std::vector<uint32_t> Top;
  for (int Y = C.Height() - 1; Y >= 0; --Y)
    Top.insert(Top.end(), Bottom.begin() + Y * C.Width(), Bottom.begin() + (Y + 1) * C.Width());
  return Top;
}

::testing::AssertionResult RedExactlyIn(const std::vector<uint32_t>& P, int W, int L, int T, int R, int B) {
  for (int Y = 0; Y < int(P.size()) / W; ++Y)
    for (int X = 0; X < W; ++X)
      if (P[size_t(Y) * W + X] != (X >= L && X < R && Y >= T && Y < B ? 0xFFFF0000u : 0u))
        return ::testing::AssertionFailure() << "pixel " << X << "," << Y << " is " << std::hex << P[size_t(Y) * W + X];
  return ::testing::AssertionSuccess();
}

TEST(CanvasOpenGL, WindowCanvas_MapsPixelsExactlyBeforeAndAfterAResize) {
  InstallOpenGLModules();
  for (bool Buffered : {true, false}) {
    TdxCanvasOpenGL C(nullptr, 20, 10, Buffered, dxHighQuality);
    ASSERT_TRUE(C.HasContext());
    EXPECT_EQ(C.BufferBits() != nullptr, Buffered);
    EXPECT_TRUE(RedExactlyIn(WindowFrame(C, 2, 2, 6, 4), 20, 2, 2, 6, 4)) << Buffered;
    C.ResizeBuffer(40, 30);
    EXPECT_TRUE(RedExactlyIn(WindowFrame(C, 30, 20, 38, 28), 40, 30, 20, 38, 28)) << Buffered;
  }
}

// Sizes come from the window on every resize; one the framebuffer cannot take must not leave the canvas claiming
// it, or every read-back of the old framebuffer would run past a buffer of the new size.
TEST(CanvasOpenGL, WindowCanvas_RefusesASizeItsFramebufferCannotTake_AndStaysWhole) {
  InstallOpenGLModules();
  for (bool Buffered : {true, false}) {
    SCOPED_TRACE(Buffered ? "buffered" : "unbuffered");
    TdxCanvasOpenGL C(nullptr, 300, 300, Buffered, dxHighQuality);
    ASSERT_TRUE(C.HasContext());
    EXPECT_FALSE(C.ResizeBuffer(20000, 1));
    EXPECT_EQ(C.Width(), 300);
    EXPECT_EQ(C.Height(), 300);
    EXPECT_EQ(C.BufferBits() != nullptr, Buffered);
    EXPECT_TRUE(RedExactlyIn(WindowFrame(C, 10, 20, 30, 40), 300, 10, 20, 30, 40));
    TdxBitmap Copy;
    Copy.Assign(&C);
    ASSERT_EQ(Copy.Width(), 300);
    ASSERT_EQ(Copy.Height(), 300);
    EXPECT_EQ(Copy.Scanline(299 - 20)[10], 0xFFFF0000u) << "bottom row first";
    EXPECT_EQ(Copy.Scanline(0)[0], 0u);
    // Refused once, it still takes a size the framebuffer accepts.
    EXPECT_TRUE(C.ResizeBuffer(40, 30));
    EXPECT_TRUE(RedExactlyIn(WindowFrame(C, 30, 20, 38, 28), 40, 30, 20, 38, 28));
  }
}

// The scene control sets Buffered before every resize: a buffer kept from a buffered time must not outlive the size
// it was made for.
TEST(CanvasOpenGL, WindowCanvas_BufferedAgainAfterAResize_ReadsBackItsWholeFrame) {
  InstallOpenGLModules();
  TdxCanvasOpenGL C(nullptr, 20, 10, true, dxHighQuality);
  C.Buffered = false;
  EXPECT_TRUE(C.ResizeBuffer(60, 40));
  EXPECT_EQ(C.BufferBits(), nullptr);
  C.Buffered = true;
  EXPECT_TRUE(C.ResizeBuffer(60, 40));
  EXPECT_TRUE(RedExactlyIn(WindowFrame(C, 50, 30, 58, 38), 60, 50, 30, 58, 38));
}

// A render that sets the canvas material's direct texture may end before it clears it (an early return, an
// exception), and its bitmap may then be freed: the next frame must not reach that bitmap.
TEST(CanvasOpenGL, DirectTextureOfAFrameThatEndedEarly_IsForgotten) {
  for (bool EndSceneRan : {true, false}) {
    SCOPED_TRACE(EndSceneRan ? "ended by EndScene" : "left without EndScene");
    TFrame F(4, 4);
    {
      TdxBitmap Temporary(1, 1);
      SetPixels(Temporary, {0xFF00FF00u});
      F.Canvas->ResetScene();
      ASSERT_TRUE(F.Canvas->BeginScene());
      F.Canvas->Material().SetTexture(&Temporary);
      if (EndSceneRan) {
        F.Canvas->EndScene();
        EXPECT_EQ(F.Canvas->Material().Texture(), nullptr);
      }
    }
    const auto M = Unlit(0xFFFF0000u);
    const auto Pixels = F.Render([&](TdxCanvasOpenGL& C) { ScreenRect(C, *M, 0, 0, 4, 4); });
    EXPECT_EQ(Pixels, std::vector<uint32_t>(16, 0xFFFF0000u)) << "drawn untextured";
  }
}

TEST(CanvasOpenGL, SeparateAlphaBlending_OnlyForBufferedCanvases) {
  InstallOpenGLModules();
  // Half-transparent white over transparent: source-over gives alpha 128; plain blending multiplies the alpha by
  // itself, which an unbuffered window (shown opaque) does not mind.
  for (auto [Buffered, Alpha] : {std::pair{true, 128}, {false, 64}}) {
    TdxCanvasOpenGL C(nullptr, 4, 4, Buffered, dxHighQuality);
    const auto M = Unlit(0x80FFFFFFu);
    C.ResetScene();
    ASSERT_TRUE(C.BeginScene());
    C.SetRenderState(dxRsCameraProjection);
    C.ClearScene(0);
    ScreenRect(C, *M, 0, 0, 4, 4);
    C.EndScene();
    uint32_t Pixels[16];
    C.CopyBits(Pixels);
    EXPECT_NEAR(int(Pixels[5] >> 24), Alpha, 1) << Buffered;
  }
}

TEST(CanvasOpenGL, ScreenMesh_TruncatesToWholePixelsTowardsZero) {
  TFrame F(20, 8);
  const auto M = Unlit(0xFFFF0000u);
  const auto Pixels = F.Render([&](TdxCanvasOpenGL& C) {
    C.SetRenderState(dxRsScreenProjection);
    C.SetRenderState(dxRsCullNone);
    C.SetMaterial(*M);
    // x from 10.9 to 14.9 lands on 10 to 14, y from -0.5 to 3.5 on 0 to 3.
    C.FillMesh(Vector3D(10.9f, -0.5f, 0), Vector3D(4, 4, 1), UnitSquare(), 1);
  });
  EXPECT_TRUE(RedExactlyIn(Pixels, 20, 10, 0, 14, 3));
}

TEST(CanvasOpenGL, FrameStart_EqualDepthsShowTheLaterDraw_AndNoTextureCarriesOverFromOutsideAFrame) {
  TFrame F(20, 10);
  const auto Red = Unlit(0xFFFF0000u), Green = Unlit(0xFF00FF00u);
  // Two overlapping rectangles at the same depth, depth written: drawing order decides.
  auto Pixels = F.Render([&](TdxCanvasOpenGL& C) {
    ScreenRect(C, *Red, 0, 0, 12, 10);
    ScreenRect(C, *Green, 8, 0, 20, 10);
  });
  EXPECT_EQ(Pixels[5 * 20 + 4], 0xFFFF0000u);
  EXPECT_EQ(Pixels[5 * 20 + 10], 0xFF00FF00u);
  EXPECT_EQ(Pixels[5 * 20 + 16], 0xFF00FF00u);

  // A textured material set between frames; the next frame draws before setting any material of its own.
  TdxBitmap Texture(2, 2);
  SetPixels(Texture, std::vector<uint32_t>(4, 0xFF0000FFu));
  const auto White = Unlit(0xFFFFFFFFu);
  F.Canvas->Material().SetTexture(&Texture);
  F.Canvas->SetMaterial(*White);
  Pixels = F.Render([&](TdxCanvasOpenGL& C) {
    C.SetRenderState(dxRsScreenProjection);
    C.SetRenderState(dxRsCullNone);
    C.SetRenderState(dxRsLightingOff);
    C.SetMatrix(IdentityMatrix3D);
    C.FillMesh(Vector3D(0, 0, 0), Vector3D(20, 10, 1), UnitSquare(), 1);
  });
  // The colour last given, untextured (a carried-over texture would paint it blue).
  EXPECT_EQ(Pixels[5 * 20 + 10], 0xFFFFFFFFu);
  F.Canvas->Material().SetTexture(nullptr);
  F.Canvas.reset();
}

TEST(CanvasOpenGL, MeshTrianglesNamingMissingVertices_AreSkipped) {
  TFrame F(20, 8);
  const auto M = Unlit(0xFFFF0000u);
  TdxMeshData Mesh;
  Mesh.Vertices() = UnitSquare().Vertices();
  // The square's two triangles between a triangle past the vertices and a dangling pair.
  Mesh.Indices() = {0, 1, 65535, 0, 1, 2, 0, 2, 3, 3, 2};
  const auto Pixels = F.Render([&](TdxCanvasOpenGL& C) {
    C.SetRenderState(dxRsScreenProjection);
    C.SetRenderState(dxRsCullNone);
    C.SetMaterial(*M);
    C.FillMesh(Vector3D(4, 2, 0), Vector3D(8, 4, 1), Mesh, 1);
  });
  EXPECT_TRUE(RedExactlyIn(Pixels, 20, 4, 2, 12, 6));
}

TEST(CanvasOpenGL, BitmapWithoutPixels_GetsNoFrame) {
  InstallOpenGLModules();
  TdxBitmap Empty(0, 0);
  TdxCanvasOpenGL C(Empty);
  Empty.SetTextureDirty(false);
  EXPECT_TRUE(C.BeginScene());
  C.ClearScene(0xFFFFFFFFu);
  C.EndScene();
  EXPECT_FALSE(Empty.TextureDirty());
  // No texture either: the material draws untextured.
  C.UpdateBitmapHandle(&Empty);
  EXPECT_EQ(C.GetBitmapHandle(&Empty), 0u);
}

TEST(CanvasOpenGL, MeasureText_SumsCellsAndSkipsControlCharacters) {
  TFrame F(40, 20);
  F.Canvas->Font().SetFamily("DejaVu Sans");
  F.Canvas->Font().SetSize(14.7f);
  const TdxPoint A = F.Canvas->MeasureText(u"A"), B = F.Canvas->MeasureText(u"B"), Space = F.Canvas->MeasureText(u" ");
  EXPECT_EQ(A.Y, 14);
  EXPECT_EQ(F.Canvas->MeasureText(u"A B").X, A.X + Space.X + B.X);
  EXPECT_EQ(F.Canvas->MeasureText(u"A\nB").X, A.X + B.X);
  EXPECT_EQ(F.Canvas->MeasureText(u"").X, 0);
  // Spaces advance but leave no ink.
  const auto M = Unlit(0xFFFFFFFFu);
  const auto Pixels = F.Render([&](TdxCanvasOpenGL& C) {
    C.SetRenderState(dxRsScreenProjection);
    C.SetMaterial(*M);
    C.FillText(u"   ", 2, 2, 1);
  });
  EXPECT_EQ(Pixels, std::vector<uint32_t>(800, 0u));
}

TEST(CanvasOpenGL, Module_ProbesTheTextureSize) {
  InstallOpenGLModules();
  EXPECT_GT(MaxTextureSize(), 2048);
  TdxBitmap B(3, 2);
  TdxCanvas* Own = B.GetCanvas();
  ASSERT_NE(dynamic_cast<TdxCanvasOpenGL*>(Own), nullptr);
  EXPECT_EQ(Own->Width(), 3);
}

TEST(CanvasOpenGLDeathTest, WithoutEgl_TextureSizeStaysAndNothingDraws) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        setenv("__EGL_VENDOR_LIBRARY_FILENAMES", "/nonexistent.json", 1);
        InstallOpenGLModules();
        TdxBitmap B(2, 2);
        TdxCanvasOpenGL C(B);
        B.SetTextureDirty(false);
        const bool Ok = MaxTextureSize() == 2048 && !C.HasContext() && !C.BeginScene();
        C.EndScene();
        std::exit(Ok && !B.TextureDirty() ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

}  // namespace
