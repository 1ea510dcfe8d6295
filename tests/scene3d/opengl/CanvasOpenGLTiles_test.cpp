#include <EGL/egl.h>
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <numbers>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "OpenGLFixtures.h"
#include "bitmaps/Bitmap.h"
#include "gl/OpenGL.h"
#include "objects/Camera.h"
#include "opengl/CanvasOpenGL.h"
#include "opengl/CanvasOpenGL_p.h"
#include "support/OnCpus.h"
#include "values/MeshData.h"

namespace {

struct TFreeComponent {
  void operator()(TComponent* C) const {
    if (C) C->Free();
  }
};

uint64_t TexelsSent(const TdxCanvasOpenGL& C) { return TdxCanvasOpenGLCounts::UploadedTexels(C); }
int64_t Spare(const TdxCanvasOpenGL& C) { return TdxCanvasOpenGLCounts::SpareTextures(C); }

// Large enough to hold no tiles at all.
constexpr int32_t NoTiles = 1 << 20;

// A picture that shows any sampling fault: single-texel lines both ways, gradients, and an alpha that changes in
// steps and ramps; premultiplied, as bitmaps are.
void FillPattern(TdxBitmap& B, uint32_t Seed = 0) {
  uint32_t* Bits = nullptr;
  ASSERT_TRUE(B.MapBits(Bits, true));
  const int W = B.Width(), H = B.Height();
  for (int Y = 0; Y < H; ++Y)
    for (int X = 0; X < W; ++X) {
      uint32_t A = ((X / 97 + Y / 89 + Seed) % 3) != 0 ? 255 : 96 + uint32_t(X % 160);
      uint32_t R = uint32_t(X) * 255 / uint32_t(W), G = uint32_t(Y) * 255 / uint32_t(H),
               Bl = uint32_t(X ^ Y ^ Seed) & 255;
      if (X % 7 == 0) R = G = Bl = 255;
      if (Y % 5 == 0) R = G = Bl = 0;
      if ((X + Y) % 11 == 0) A = 255, R = 255, G = 0, Bl = 0;
      const auto Pre = [A](uint32_t C) { return C * A / 255; };
      Bits[size_t(Y) * size_t(W) + size_t(X)] = A << 24 | Pre(R) << 16 | Pre(G) << 8 | Pre(Bl);
    }
  B.UnmapBits();
}

// A sheet bent along X, Columns x Rows cells, its texture coordinates running from Lo to Hi both ways.
std::unique_ptr<TdxMeshData> CurvedSheet(int Columns, int Rows, float Lo = 0, float Hi = 1) {
  auto M = std::make_unique<TdxMeshData>();
  for (int J = 0; J <= Rows; ++J)
    for (int I = 0; I <= Columns; ++I) {
      const float U = float(I) / float(Columns), V = float(J) / float(Rows);
      M->Vertices().push_back(MeshVertex(U - 0.5f, 0.5f - V, 0.25f * std::sin(std::numbers::pi_v<float> * U), 0, 0, 1,
                                         Lo + (Hi - Lo) * U, Lo + (Hi - Lo) * V));
    }
  for (int J = 0; J < Rows; ++J)
    for (int I = 0; I < Columns; ++I) {
      const auto At = [&](int DI, int DJ) { return uint16_t((J + DJ) * (Columns + 1) + I + DI); };
      M->Indices().insert(M->Indices().end(), {At(0, 0), At(1, 0), At(1, 1), At(0, 0), At(1, 1), At(0, 1)});
    }
  M->CalcNormals();
  return M;
}

std::unique_ptr<TdxMaterial> Modulated(uint32_t Colour, bool Lit = false) {
  auto M = std::make_unique<TdxMaterial>();
  M->SetDiffuseColor(Colour);
  M->SetLighting(Lit);
  M->SetBitmapMode(dxTexModulate);
  return M;
}

// One frame on C into Target as the scene draws it, Texture as the material's own; the picture top row first.
std::vector<uint32_t> Render(TdxCanvasOpenGL& C, TdxBitmap& Target, TdxBitmap& Texture,
                             const std::function<void(TdxCanvasOpenGL&)>& Draw, TdxLight* Light = nullptr) {
  C.ResetScene();
  C.Lighting = true;
  if (Light) C.AddLight(*Light);
  EXPECT_TRUE(C.BeginScene());
  for (TdxRenderState S :
       {dxRsGouraud, dxRsCameraProjection, dxRsDepthWriteOn, dxRsLightingOn, dxRsTexLinear, dxRsCullBack})
    C.SetRenderState(S);
  C.ClearScene(0xFF203040u);
  C.SetRenderState(dxRsCullNone);
  C.Material().SetTexture(&Texture);
  Draw(C);
  C.Material().SetTexture(nullptr);
  C.EndScene();
  return TopDownPixels(Target);
}

// A canvas of its own drawing into a W x H bitmap with the given tile side.
struct TTiledFrame {
  TdxBitmap Target;
  std::unique_ptr<TdxCanvasOpenGL> Canvas;
  TTiledFrame(int W, int H, int32_t TileSide) : Target(W, H) {
    InstallOpenGLModules();
    Canvas = std::make_unique<TdxCanvasOpenGL>(Target);
    Canvas->SetTileSide(TileSide);
    OwnTextures = TdxCanvasOpenGLCounts::LiveTextures(*Canvas);
  }
  ~TTiledFrame() { Canvas.reset(); }
  std::vector<uint32_t> Render(TdxBitmap& Texture, const std::function<void(TdxCanvasOpenGL&)>& Draw,
                               TdxLight* Light = nullptr) {
    return ::Render(*Canvas, Target, Texture, Draw, Light);
  }
  // The texture names the canvas holds for bitmaps, as its driver counts them: all its context holds but the
  // framebuffer's own and the spare tiles kept for the next grid.
  int64_t TextureNames() const { return TdxCanvasOpenGLCounts::LiveTextures(*Canvas) - OwnTextures - Spare(*Canvas); }
  int64_t OwnTextures = 0;
};

// Pixel for pixel within Levels per channel, but for at most Beyond pixels; writes both pictures and their
// difference when they differ.
::testing::AssertionResult SamePixels(const std::string& Name, const std::vector<uint32_t>& Actual,
                                      const std::vector<uint32_t>& Expected, int W, int H, int Levels = 0,
                                      int Beyond = 0) {
  if (Actual.size() != Expected.size()) return ::testing::AssertionFailure() << Name << ": sizes differ";
  int Differ = 0, Far = 0, Worst = 0;
  std::vector<uint32_t> Diff(Actual.size());
  for (size_t I = 0; I < Actual.size(); ++I) {
    const int D = PixelChannelDiff(Actual[I], Expected[I]);
    Differ += D > 0;
    Far += D > Levels;
    Worst = std::max(Worst, D);
    const uint32_t V = D > 0 ? uint32_t(std::min(255, 64 + D * 32)) : 0;
    Diff[I] = 0xFF000000u | V << 16 | V << 8 | V;
  }
  if (Differ > 0) {
    WriteTestPng(Name + ".tiled", Actual, W, H);
    WriteTestPng(Name + ".whole", Expected, W, H);
    WriteTestPng(Name + ".diff", Diff, W, H);
  }
  if (Far <= Beyond) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << Name << ": " << Differ << " pixels differ, " << Far << " by more than "
                                       << Levels << " (worst by " << Worst << ")";
}

TdxMatrix World(float TurnY, float TurnX) {
  return Matrix3DMultiply(Matrix3DRotation(Vector3D(0, 1, 0, 0), TurnY), Matrix3DRotation(Vector3D(1, 0, 0, 0), TurnX));
}

// A sheet drawn at Scale times the size (3, 2.2, 1), turned, with the point at texture coordinate (U, V) straight
// ahead of the eye at Distance.
std::function<void(TdxCanvasOpenGL&)> SheetAt(const TdxMeshData& Mesh, const TdxMaterial& Material, float Scale,
                                              float U, float V, float Distance, float TurnY, float TurnX) {
  TdxMatrix M = World(TurnY, TurnX);
  const TdxVector P = Vector3DTransform(Vector3D((U - 0.5f) * 3 * Scale, (0.5f - V) * 2.2f * Scale,
                                                 0.25f * std::sin(std::numbers::pi_v<float> * U) * Scale),
                                        M);
  M.M[3][0] = -P.X;
  M.M[3][1] = -P.Y;
  M.M[3][2] = -P.Z - Distance;
  return [&Mesh, &Material, M, Scale](TdxCanvasOpenGL& C) {
    C.SetMaterial(Material);
    C.SetMatrix(M);
    C.FillMesh(Vector3D(0, 0, 0), Vector3D(3 * Scale, 2.2f * Scale, Scale), Mesh, 1);
  };
}

constexpr int FrameWidth = 320, FrameHeight = 240;

struct TDrawCase {
  const char* Name;
  std::function<void(TdxCanvasOpenGL&)> Draw;
  TdxLight* Light = nullptr;
};

// Each case drawn with the texture whole and in tiles of each side; Compare judges the two pictures.
void CompareTiled(TdxBitmap& Texture, std::span<const TDrawCase> Cases, std::initializer_list<int32_t> Sides,
                  const std::function<::testing::AssertionResult(const std::string&, const std::vector<uint32_t>&,
                                                                 const std::vector<uint32_t>&)>& Compare) {
  for (const TDrawCase& Case : Cases) {
    TTiledFrame Whole(FrameWidth, FrameHeight, NoTiles);
    const auto Expected = Whole.Render(Texture, Case.Draw, Case.Light);
    EXPECT_EQ(Whole.TextureNames(), 1);
    for (int32_t Side : Sides) {
      TTiledFrame Tiled(FrameWidth, FrameHeight, Side);
      const auto Actual = Tiled.Render(Texture, Case.Draw, Case.Light);
      // The tiles and the texture standing for them.
      const int64_t Columns = (Texture.Width() + Side - 1) / Side, Rows = (Texture.Height() + Side - 1) / Side;
      EXPECT_EQ(Tiled.TextureNames(), Columns * Rows + 1) << Case.Name;
      EXPECT_TRUE(Compare(std::string(Case.Name) + "-" + std::to_string(Side), Actual, Expected));
    }
  }
}

// Triangles that lie within one tile each (the sheet's cells end on the seams) sample in their tile exactly what
// they sample in one texture: in perspective, filtered linearly, modulated by a translucent colour or faded, lit, and
// close enough to see single texels, across seams and where four tiles meet.
TEST(CanvasOpenGLTiles, TrianglesWithinTiles_ShowThePixelsOfOneTexture) {
  TdxBitmap Texture(2048, 1024);
  FillPattern(Texture);
  const auto Sheet = CurvedSheet(16, 8);
  std::unique_ptr<TdxLight, TFreeComponent> Light(new TdxLight(nullptr));
  Light->RotateAngle().SetX(150);
  const auto Plain = Modulated(0xC0FFE0B0u), Lit = Modulated(0xFFFFFFFFu, true), Replaced = Modulated(0xA0FFFFFFu);
  Replaced->SetBitmapMode(dxTexReplace);
  const TDrawCase Cases[] = {
      {"aligned sheet", SheetAt(*Sheet, *Plain, 1, 0.5f, 0.5f, 4.2f, 0.5f, -0.4f)},
      {"aligned and replaced", SheetAt(*Sheet, *Replaced, 1, 0.5f, 0.5f, 4.2f, -0.5f, 0.4f)},
      {"aligned corner", SheetAt(*Sheet, *Plain, 40, 512.f / 2048, 512.f / 1024, 1.5f, 0.3f, -0.2f)},
      {"aligned and lit", SheetAt(*Sheet, *Lit, 1, 0.5f, 0.5f, 4.2f, 0.6f, -0.5f), Light.get()},
  };
  CompareTiled(Texture, Cases, {256, 512}, [](const std::string& Name, const auto& Actual, const auto& Expected) {
    return SamePixels(Name, Actual, Expected, FrameWidth, FrameHeight);
  });
}

// Triangles cut by seams: the parts meet without gap or overlap (a translucent draw would show either), keep the
// order of the triangles (the cube's and the extruded outline's faces hide and blend with each other), clamp
// beyond the bitmap's edges, and differ from one texture only as GL interpolates a part from its own corners: by
// a level or two, and where a cut lands on a triangle's outer edge, by a pixel that one side or the other covers.
TEST(CanvasOpenGLTiles, TrianglesAcrossSeams_DifferFromOneTextureOnlyByRounding) {
  TdxBitmap Texture(3000, 2200);
  FillPattern(Texture);
  const auto Sheet = CurvedSheet(23, 17);
  const auto Beyond = CurvedSheet(9, 7, -0.15f, 1.2f);
  const auto Plain = Modulated(0xC0FFE0B0u);
  const TdxMatrix CubeTurn = [] {
    TdxMatrix M = World(0.7f, -0.5f);
    M.M[3][2] = -4;
    return M;
  }();
  const TDrawCase Cases[] = {
      {"sheet", SheetAt(*Sheet, *Plain, 1, 0.5f, 0.5f, 4.2f, 0.5f, -0.4f)},
      // Some eight pixels a texel where seams of both tile sides meet or pass.
      {"corner", SheetAt(*Sheet, *Plain, 40, 700.f / 3000, 700.f / 2200, 1.5f, 0.3f, -0.2f)},
      {"seams", SheetAt(*Sheet, *Plain, 40, 1536.f / 3000, 1024.f / 2200, 1.5f, -0.2f, 0.3f)},
      {"beyond the edges", SheetAt(*Beyond, *Plain, 1, 0.5f, 0.5f, 4.5f, -0.4f, 0.3f)},
      {"cube",
       [&](TdxCanvasOpenGL& C) {
         C.SetMaterial(*Plain);
         C.SetMatrix(CubeTurn);
         C.FillCube(Vector3D(0, 0, 0), Vector3D(1.6f, 1.6f, 1.6f), 1);
       }},
      {"extruded outline",
       [&](TdxCanvasOpenGL& C) {
         C.SetMaterial(*Plain);
         C.SetMatrix(CubeTurn);
         const TvxPolygon Outline = {{0, 0},   {30, 0},  {30, 10}, {10, 10}, {10, 20},
                                     {30, 20}, {30, 30}, {0, 30},  {0, 0}};
         C.FillPolygon(Vector3D(0, 0, 0), Vector3D(2, 2, 0.6f), TvxRect{}, Outline, 1, true, true, true);
       }},
  };
  CompareTiled(Texture, Cases, {512, 700}, [](const std::string& Name, const auto& Actual, const auto& Expected) {
    return SamePixels(Name, Actual, Expected, FrameWidth, FrameHeight, 2, 4);
  });
}

// Where the parts of cut triangles meet, every pixel is drawn once: with a texture of one colour, which rounding
// cannot show, and no outer edge in view, a translucent draw over a seam shows no seam.
TEST(CanvasOpenGLTiles, PartsOfCutTriangles_MeetWithoutGapOrOverlap) {
  TdxBitmap Texture(3000, 2200);
  Texture.Fill(0xC0806040u);
  const auto Sheet = CurvedSheet(23, 17);
  const auto Plain = Modulated(0xC0FFE0B0u);
  const TDrawCase Cases[] = {
      {"one colour at a corner", SheetAt(*Sheet, *Plain, 40, 700.f / 3000, 700.f / 2200, 1.5f, 0.3f, -0.2f)},
      {"one colour at seams", SheetAt(*Sheet, *Plain, 20, 1536.f / 3000, 1024.f / 2200, 1.5f, -0.2f, 0.3f)},
  };
  CompareTiled(Texture, Cases, {512, 700}, [](const std::string& Name, const auto& Actual, const auto& Expected) {
    return SamePixels(Name, Actual, Expected, FrameWidth, FrameHeight);
  });
}

// Writes the pattern of Seed into the part alone and announces just that part.
void WritePart(TdxBitmap& B, TdxBitmap::TPart P, uint32_t Seed) {
  TdxBitmap Source(B.Width(), B.Height());
  FillPattern(Source, Seed);
  uint32_t* Bits = nullptr;
  ASSERT_TRUE(B.MapBits(Bits, true));
  for (int Y = P.Top; Y < P.Bottom; ++Y)
    for (int X = P.Left; X < P.Right; ++X) Bits[size_t(Y) * size_t(B.Width()) + size_t(X)] = Source.Scanline(Y)[X];
  B.UnmapBits(std::span(&P, 1));
}

// Views that show the texels near the seams at x = 512 and y = 512 of a 1500 x 1100 bitmap in tiles of 512, and
// the whole bitmap with the clamped texels beyond its edges.
struct TSeamViews {
  std::unique_ptr<TdxMeshData> Sheet = CurvedSheet(23, 17), Beyond = CurvedSheet(9, 7, -0.15f, 1.2f);
  std::unique_ptr<TdxMaterial> Plain = Modulated(0xC0FFE0B0u);
  std::vector<std::function<void(TdxCanvasOpenGL&)>> Draws = {
      SheetAt(*Sheet, *Plain, 40, 512.f / 1500, 512.f / 1100, 1.5f, 0.3f, -0.2f),
      SheetAt(*Beyond, *Plain, 1, 0.5f, 0.5f, 4.5f, -0.4f, 0.3f)};

  std::vector<std::vector<uint32_t>> Render(TTiledFrame& F, TdxBitmap& Texture) const {
    std::vector<std::vector<uint32_t>> Out;
    for (const auto& Draw : Draws) Out.push_back(F.Render(Texture, Draw));
    return Out;
  }
  // What a canvas that never saw the bitmap before shows of it.
  std::vector<std::vector<uint32_t>> Fresh(TdxBitmap& Texture) const {
    TTiledFrame F(FrameWidth, FrameHeight, 512);
    return Render(F, Texture);
  }
};

// A part written across a seam reaches both sides' tiles, the texels each holds of the other included, and a part
// at the bitmap's edge the copies beyond it; nothing else is sent.
TEST(CanvasOpenGLTiles, DirtyParts_ReachEveryTileTheyTouchAndNoMore) {
  TdxBitmap Texture(1500, 1100);
  FillPattern(Texture);
  const TSeamViews Views;
  TTiledFrame F(FrameWidth, FrameHeight, 512);
  Views.Render(F, Texture);
  const uint64_t Before = TexelsSent(*F.Canvas);
  WritePart(Texture, {400, 450, 700, 600}, 1);
  WritePart(Texture, {1400, 0, 1500, 50}, 2);
  const auto Pictures = Views.Render(F, Texture);
  // The first part and, at both seams, the texel beyond each side; the second and one texel past two edges.
  EXPECT_EQ(TexelsSent(*F.Canvas) - Before, uint64_t((300 + 2) * (150 + 2) + (100 + 1) * (50 + 1)));
  const auto Expected = Views.Fresh(Texture);
  for (size_t I = 0; I < Pictures.size(); ++I)
    EXPECT_TRUE(SamePixels("part-" + std::to_string(I), Pictures[I], Expected[I], FrameWidth, FrameHeight));
}

// Prepared in steps of a bounded size for each CPU, with writes between the steps, the texture is whole: the draw
// that follows sends nothing and shows what a fresh upload shows.
void PrepareInSteps(int Cpus) {
  SCOPED_TRACE(std::to_string(Cpus) + " CPUs");
  TdxBitmap Texture(1500, 1100);
  FillPattern(Texture);
  const TSeamViews Views;
  TTiledFrame F(FrameWidth, FrameHeight, 512);
  const auto Prepare = [&](int64_t Budget, const std::function<void(int)>& BetweenSteps) {
    int Steps = 0;
    for (bool More = true; More; ++Steps) {
      const uint64_t Before = TexelsSent(*F.Canvas);
      More = F.Canvas->PrepareTexture(&Texture, Budget);
      const uint64_t Sent = TexelsSent(*F.Canvas) - Before;
      EXPECT_GT(Sent, 0u) << "step " << Steps;
      // Whole tiles (at most 514 x 514 texels, or their parts) within each thread's budget, and at least one.
      EXPECT_LE(Sent, uint64_t(Cpus) * std::max<uint64_t>(uint64_t(Budget), 514 * 514)) << "step " << Steps;
      if (More) BetweenSteps(Steps);
    }
    return Steps;
  };
  const auto Check = [&](const std::string& Name) {
    const uint64_t Before = TexelsSent(*F.Canvas);
    const auto Pictures = Views.Render(F, Texture);
    EXPECT_EQ(TexelsSent(*F.Canvas), Before) << Name;
    const auto Expected = Views.Fresh(Texture);
    for (size_t I = 0; I < Pictures.size(); ++I)
      EXPECT_TRUE(SamePixels(Name + "-" + std::to_string(I), Pictures[I], Expected[I], FrameWidth, FrameHeight));
  };
  // Nine tiles of 1.67 million texels in all, up to two a step on each thread.
  EXPECT_GT(Prepare(600000, [](int) {}), 1);
  Check("made");
  WritePart(Texture, {400, 450, 700, 600}, 1);
  const uint64_t BeforeParts = TexelsSent(*F.Canvas);
  // Another part is written after the first step took some tiles: those take both parts again, the others both
  // for the first time; no tile goes whole.
  EXPECT_GT(Prepare(30000,
                    [&](int Step) {
                      if (Step == 0) WritePart(Texture, {500, 100, 530, 1000}, 2);
                    }),
            1);
  EXPECT_LT(TexelsSent(*F.Canvas) - BeforeParts, 150000u);
  Check("parts");
  // A bitmap of one texture is one step.
  TdxBitmap Small(300, 200);
  FillPattern(Small);
  EXPECT_FALSE(F.Canvas->PrepareTexture(&Small, 1000));
  const uint64_t Before = TexelsSent(*F.Canvas);
  F.Render(Small, Views.Draws[1]);
  EXPECT_EQ(TexelsSent(*F.Canvas), Before);
}

TEST(CanvasOpenGLTiles, PrepareTexture_InStepsLeavesTheDrawNothingToSend) {
  for (int Cpus : {1, 2}) testsupport::OnCpus(Cpus, [&] { PrepareInSteps(Cpus); });
}

// The tiles go with the bitmap's size or the bitmap, and a texture of the new size takes their place; the bitmap
// keeps one handle throughout.
TEST(CanvasOpenGLTiles, Tiles_GoWhenTheBitmapShrinksOrGoes) {
  const TSeamViews Views;
  TTiledFrame F(FrameWidth, FrameHeight, 512);
  auto Texture = std::make_unique<TdxBitmap>(1500, 1100);
  FillPattern(*Texture);
  F.Render(*Texture, Views.Draws[0]);
  EXPECT_EQ(F.TextureNames(), 3 * 3 + 1);
  EXPECT_NE(F.Canvas->GetBitmapHandle(Texture.get()), 0u);
  EXPECT_EQ(F.Canvas->BitmapList().size(), 1u);
  Texture->SetSize(400, 300);
  EXPECT_EQ(F.TextureNames(), 0);
  FillPattern(*Texture);
  F.Render(*Texture, Views.Draws[0]);
  EXPECT_EQ(F.TextureNames(), 1);
  Texture->SetSize(1500, 1100);
  FillPattern(*Texture);
  F.Render(*Texture, Views.Draws[0]);
  EXPECT_EQ(F.TextureNames(), 10);
  // A tile side the bitmap fits in makes it one texture again.
  F.Canvas->SetTileSide(2048);
  F.Render(*Texture, Views.Draws[0]);
  EXPECT_EQ(F.TextureNames(), 1);
  F.Canvas->SetTileSide(512);
  F.Render(*Texture, Views.Draws[0]);
  EXPECT_EQ(F.TextureNames(), 10);
  EXPECT_EQ(F.Canvas->BitmapList().size(), 1u);
  Texture.reset();
  EXPECT_EQ(F.TextureNames(), 0);
  EXPECT_TRUE(F.Canvas->BitmapList().empty());
}

// A grid dropped leaves its tiles' storage for the next of the same size, as a batch's pictures come: the next
// bitmap is drawn with its own texels in every tile, none of the last one's, and the driver makes no storage anew.
TEST(CanvasOpenGLTiles, SpareTiles_ServeTheNextGridOfTheirSize_WithItsOwnTexels) {
  const TSeamViews Views;
  TTiledFrame F(FrameWidth, FrameHeight, 512);
  TTiledFrame Fresh(FrameWidth, FrameHeight, 512);
  auto First = std::make_unique<TdxBitmap>(1500, 1100);
  FillPattern(*First, 1);
  F.Render(*First, Views.Draws[0]);
  EXPECT_EQ(Spare(*F.Canvas), 0);
  First.reset();
  EXPECT_EQ(Spare(*F.Canvas), 3 * 3);
  TdxBitmap Second(1500, 1100);
  FillPattern(Second, 2);
  const auto Drawn = F.Render(Second, Views.Draws[0]);
  EXPECT_EQ(Spare(*F.Canvas), 0);
  EXPECT_EQ(F.TextureNames(), 3 * 3 + 1);
  EXPECT_EQ(Drawn, Fresh.Render(Second, Views.Draws[0])) << "a spare tile showed another bitmap's texels";
}

// A grid of another size takes the spares of a larger grid's tiles that hold its own, the edge tiles too, and
// draws with its own texels in every one as a canvas that made them afresh does.
TEST(CanvasOpenGLTiles, SpareTiles_ServeASmallerGrid_WithItsOwnTexels) {
  const TSeamViews Views;
  TTiledFrame F(FrameWidth, FrameHeight, 512);
  TTiledFrame Fresh(FrameWidth, FrameHeight, 512);
  auto First = std::make_unique<TdxBitmap>(1500, 1100);
  FillPattern(*First, 1);
  F.Render(*First, Views.Draws[0]);
  First.reset();
  ASSERT_EQ(Spare(*F.Canvas), 3 * 3);
  // Two columns and rows, the last of each narrower than a whole tile: textures of 1024 and 512 texels a side.
  TdxBitmap Second(900, 700);
  FillPattern(Second, 2);
  const auto Drawn = F.Render(Second, Views.Draws[0]);
  EXPECT_EQ(Spare(*F.Canvas), 3 * 3 - 2 * 2) << "the smaller grid made storage afresh";
  EXPECT_EQ(Drawn, Fresh.Render(Second, Views.Draws[0])) << "a larger spare drew other texels than a fresh tile";
}

// While set, that thread waits in each texture's storage and texels sent (up to 20 s) until another thread has sent
// some or been refused a context: other threads take tiles however late a loaded machine wakes them.
std::atomic<pid_t> GWaitForOthersOn{0};
std::atomic<int> GOthersCame{0};

void WaitForOthers() {
  const pid_t waiting = GWaitForOthersOn.load();
  if (waiting != 0 && gettid() != waiting) ++GOthersCame;
  if (waiting != 0 && gettid() == waiting)
    for (const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
         GOthersCame.load() == 0 && std::chrono::steady_clock::now() < deadline;)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

}  // namespace

extern "C" void glTexImage2D(GLenum Target, GLint Level, GLint Format, GLsizei Width, GLsizei Height, GLint Border,
                             GLenum PixelFormat, GLenum Type, const void* Pixels) {
  using TTexImage = void (*)(GLenum, GLint, GLint, GLsizei, GLsizei, GLint, GLenum, GLenum, const void*);
  static const auto real = reinterpret_cast<TTexImage>(dlsym(RTLD_NEXT, "glTexImage2D"));
  WaitForOthers();
  real(Target, Level, Format, Width, Height, Border, PixelFormat, Type, Pixels);
}

// Likewise for texels sent to storage there is: kept tiles make none.
extern "C" void glTexSubImage2D(GLenum Target, GLint Level, GLint X, GLint Y, GLsizei Width, GLsizei Height,
                                GLenum PixelFormat, GLenum Type, const void* Pixels) {
  using TTexSubImage = void (*)(GLenum, GLint, GLint, GLint, GLsizei, GLsizei, GLenum, GLenum, const void*);
  static const auto real = reinterpret_cast<TTexSubImage>(dlsym(RTLD_NEXT, "glTexSubImage2D"));
  WaitForOthers();
  real(Target, Level, X, Y, Width, Height, PixelFormat, Type, Pixels);
}

namespace {

// An odd-sized bitmap in tiles of 512: narrow edge tiles (479 and 81 texels with their borders), seen at a seam where
// four tiles meet, at its far corner with the copies of its edges beyond, and whole. Drawn as its tiles come out on
// Cpus CPUs in one unbounded step; the tiles other threads made are counted into Elsewhere. Made with WaitForOthers,
// the canvas's thread waits for another to take a tile before it makes its own.
std::vector<std::vector<uint32_t>> OddBitmapOn(int Cpus, uint64_t& Elsewhere, bool WaitForOthers = false) {
  TdxBitmap Texture(1501, 1103);
  FillPattern(Texture, 3);
  const auto Sheet = CurvedSheet(23, 17), Beyond = CurvedSheet(9, 7, -0.15f, 1.2f);
  const auto Plain = Modulated(0xC0FFE0B0u);
  // The far corner of the sheet reaching beyond the bitmap, at texel coordinate (1, 1).
  const float Corner = (1 + 0.15f) / 1.35f;
  const std::function<void(TdxCanvasOpenGL&)> Draws[] = {
      SheetAt(*Sheet, *Plain, 40, 1024.f / 1501, 1024.f / 1103, 1.5f, 0.3f, -0.2f),
      SheetAt(*Beyond, *Plain, 30, Corner, Corner, 1.5f, -0.2f, 0.3f),
      SheetAt(*Beyond, *Plain, 1, 0.5f, 0.5f, 4.5f, -0.4f, 0.3f)};
  std::vector<std::vector<uint32_t>> Pictures;
  testsupport::OnCpus(Cpus, [&] {
    TTiledFrame F(FrameWidth, FrameHeight, 512);
    GOthersCame = 0;
    if (WaitForOthers) GWaitForOthersOn = gettid();
    // Unbounded, one step makes every tile, whichever threads could help.
    EXPECT_FALSE(F.Canvas->PrepareTexture(&Texture, std::numeric_limits<int64_t>::max())) << Cpus << " CPUs";
    for (const auto& Draw : Draws) {
      Pictures.push_back(F.Render(Texture, Draw));
      GWaitForOthersOn = 0;
    }
    Elsewhere = TdxCanvasOpenGLCounts::TilesMadeElsewhere(*F.Canvas);
    EXPECT_EQ(F.TextureNames(), 3 * 3 + 1);
  });
  return Pictures;
}

using TPicturesOn = std::vector<std::vector<uint32_t>> (*)(int Cpus, uint64_t& Elsewhere, bool WaitForOthers);

// What Pictures draws with its tiles sent on each count of CPUs, other threads sending some, is what it draws on one.
void ExpectWhatOneCpuDraws(const std::string& Name, TPicturesOn Pictures, std::initializer_list<int> Counts) {
  uint64_t OnOne = 0;
  const auto Expected = Pictures(1, OnOne, false);
  EXPECT_EQ(OnOne, 0u) << Name;
  for (int Cpus : Counts) {
    uint64_t Elsewhere = 0;
    const auto Drawn = Pictures(Cpus, Elsewhere, true);
    EXPECT_GT(Elsewhere, 0u) << Name << ": " << Cpus << " CPUs sent every tile on one thread";
    for (size_t I = 0; I < Drawn.size(); ++I)
      EXPECT_TRUE(SamePixels(Name + "-cpus" + std::to_string(Cpus) + "-" + std::to_string(I), Drawn[I], Expected[I],
                             FrameWidth, FrameHeight));
  }
}

// Tiles made on several threads at once draw exactly what tiles made one after another on one thread draw: their
// texels, the copies of their neighbours' at the seams and of the bitmap's edges beyond it.
TEST(CanvasOpenGLTiles, TilesMadeOnSeveralCpus_DrawWhatOneCpuDraws) {
  ExpectWhatOneCpuDraws("made", OddBitmapOn, {2, 4, 9});
}

// The odd bitmap's grid taken from the spares of another bitmap's, and then a part of it written across every tile,
// the kept tiles' texels sent in one unbounded step each on Cpus CPUs; the views drawn after each. The tiles other
// threads filled are counted into Elsewhere; with WaitForOthers, the canvas's thread waits for another to send.
std::vector<std::vector<uint32_t>> KeptTilesOn(int Cpus, uint64_t& Elsewhere, bool WaitForOthers = false) {
  const TSeamViews Views;
  std::vector<std::vector<uint32_t>> Pictures;
  testsupport::OnCpus(Cpus, [&] {
    TTiledFrame F(FrameWidth, FrameHeight, 512);
    {
      TdxBitmap Before(1501, 1103);
      FillPattern(Before, 5);
      EXPECT_FALSE(F.Canvas->PrepareTexture(&Before, std::numeric_limits<int64_t>::max()));
    }
    EXPECT_EQ(Spare(*F.Canvas), 3 * 3);
    TdxBitmap Texture(1501, 1103);
    FillPattern(Texture, 3);
    const auto Step = [&] {
      GOthersCame = 0;
      if (WaitForOthers) GWaitForOthersOn = gettid();
      EXPECT_FALSE(F.Canvas->PrepareTexture(&Texture, std::numeric_limits<int64_t>::max())) << Cpus << " CPUs";
      GWaitForOthersOn = 0;
      for (auto& Picture : Views.Render(F, Texture)) Pictures.push_back(std::move(Picture));
    };
    Step();
    EXPECT_EQ(Spare(*F.Canvas), 0) << "the grid made storage afresh";
    WritePart(Texture, {100, 60, 1450, 1050}, 6);
    Step();
    Elsewhere = TdxCanvasOpenGLCounts::TilesFilledElsewhere(*F.Canvas);
    EXPECT_EQ(F.TextureNames(), 3 * 3 + 1);
  });
  return Pictures;
}

// Kept tiles, a spare grid's and the bitmap's own, take their texels on several threads at once and draw exactly
// what they draw when one thread sends them all.
TEST(CanvasOpenGLTiles, KeptTilesFilledOnSeveralCpus_DrawWhatOneCpuDraws) {
  ExpectWhatOneCpuDraws("kept", KeptTilesOn, {2, 4});
}

// While set, no thread but this one makes a GL context current: a thread's own texture context cannot be had.
std::atomic<pid_t> GContextsOnlyOn{0};
std::atomic<int> GContextsRefused{0};

}  // namespace

extern "C" EGLBoolean eglMakeCurrent(EGLDisplay Display, EGLSurface Draw, EGLSurface Read, EGLContext Context) {
  using TMakeCurrent = EGLBoolean (*)(EGLDisplay, EGLSurface, EGLSurface, EGLContext);
  static const auto real = reinterpret_cast<TMakeCurrent>(dlsym(RTLD_NEXT, "eglMakeCurrent"));
  const pid_t only = GContextsOnlyOn.load();
  if (only != 0 && Context != EGL_NO_CONTEXT && gettid() != only) {
    ++GContextsRefused;
    ++GOthersCame;
    return EGL_FALSE;
  }
  return real(Display, Draw, Read, Context);
}

namespace {

// Where no other thread can make a texture or fill one, this one sends every tile, and they draw as ever.
TEST(CanvasOpenGLTiles, TilesNoOtherThreadCanMake_AreMadeByTheCanvasThread) {
  uint64_t OnOne = 0;
  const auto Expected = OddBitmapOn(1, OnOne);
  GContextsRefused = 0;
  GContextsOnlyOn = gettid();
  uint64_t Elsewhere = 0;
  const auto Pictures = OddBitmapOn(4, Elsewhere, true);
  GContextsOnlyOn = 0;
  EXPECT_GT(GContextsRefused.load(), 0) << "no other thread tried";
  EXPECT_EQ(Elsewhere, 0u);
  for (size_t I = 0; I < Pictures.size(); ++I)
    EXPECT_TRUE(SamePixels("refused-" + std::to_string(I), Pictures[I], Expected[I], FrameWidth, FrameHeight));
  const auto KeptExpected = KeptTilesOn(1, OnOne);
  GContextsRefused = 0;
  GContextsOnlyOn = gettid();
  const auto Kept = KeptTilesOn(4, Elsewhere, true);
  GContextsOnlyOn = 0;
  EXPECT_GT(GContextsRefused.load(), 0) << "no other thread tried to fill a kept tile";
  EXPECT_EQ(Elsewhere, 0u);
  for (size_t I = 0; I < Kept.size(); ++I)
    EXPECT_TRUE(SamePixels("refused-kept-" + std::to_string(I), Kept[I], KeptExpected[I], FrameWidth, FrameHeight));
}

// Storage made ahead for a bitmap's size, in steps on as many threads as there are CPUs while the caller would wait
// anyway, serves every tile of its grid: the upload makes none anew, and the bitmap draws with its own texels as
// where its tiles were made afresh. Every step makes a tile at least; spares that serve the grid are not made again;
// a bitmap of one texture makes nothing ahead.
TEST(CanvasOpenGLTiles, TexturesMadeAhead_ServeTheGridOfThatSize) {
  const TSeamViews Views;
  TdxBitmap Texture(1501, 1103);
  FillPattern(Texture, 4);
  TTiledFrame Fresh(FrameWidth, FrameHeight, 512);
  const auto Expected = Fresh.Render(Texture, Views.Draws[0]);
  for (int Cpus : {1, 4})
    testsupport::OnCpus(Cpus, [&] {
      TTiledFrame F(FrameWidth, FrameHeight, 512);
      EXPECT_FALSE(F.Canvas->MakeTexturesAhead(400, 300, 1));
      EXPECT_EQ(Spare(*F.Canvas), 0) << "a bitmap of one texture made tiles";
      GOthersCame = 0;
      if (Cpus > 1) GWaitForOthersOn = gettid();
      // A texel a step: a tile a thread.
      int steps = 1;
      while (F.Canvas->MakeTexturesAhead(1501, 1103, 1)) {
        GWaitForOthersOn = 0;
        ASSERT_LT(++steps, 3 * 3 + 1) << "a step made no tile";
      }
      GWaitForOthersOn = 0;
      EXPECT_EQ(Spare(*F.Canvas), 3 * 3) << Cpus << " CPUs";
      EXPECT_EQ(TdxCanvasOpenGLCounts::TilesMadeElsewhere(*F.Canvas) > 0, Cpus > 1) << Cpus << " CPUs";
      EXPECT_FALSE(F.Canvas->MakeTexturesAhead(1501, 1103, 1));
      EXPECT_EQ(Spare(*F.Canvas), 3 * 3) << "the spares were made again";
      EXPECT_TRUE(SamePixels("ahead-cpus" + std::to_string(Cpus), F.Render(Texture, Views.Draws[0]), Expected,
                             FrameWidth, FrameHeight));
      EXPECT_EQ(Spare(*F.Canvas), 0) << "the grid made storage afresh";
      EXPECT_EQ(F.TextureNames(), 3 * 3 + 1);
    });
}

}  // namespace
