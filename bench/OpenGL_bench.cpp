// Frames per second of the GL canvas on a scene like the main window's (a textured curved card mesh, two lights,
// three screen-aligned textured layers) at 1095 x 717 with the window's read-back, and of an export render of the
// card at 4000 x 3000 read back into its bitmap; beside each, the same number of frames of a minimal EGL program
// that draws one textured quad of the card's texture and reads it back: the floor any renderer pays here.
// At the end a table prints frames per second and the ratio (above 1: our frame costs that many floor frames).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "BenchPhoto.h"
#include "GLFloor.h"
#include "bitmaps/Bitmap.h"
#include "foundation/CanvasQuartz.h"
#include "foundation/FilterQuartz.h"
#include "gl/Context.h"
#include "gl/OpenGL.h"
#include "objects/Camera.h"
#include "opengl/CanvasOpenGL.h"
#include "opengl/OpenGLModule.h"
#include "values/MeshData.h"

namespace {

// Components are freed through Free, never deleted.
struct TFreeComponent {
  void operator()(TComponent* C) const {
    if (C) C->Free();
  }
};
using TLightPtr = std::unique_ptr<TdxLight, TFreeComponent>;

constexpr int FramesPerRun = 20;
using benchfloor::CardTexHeight;
using benchfloor::CardTexWidth;

struct TSize {
  int Width, Height;
  const char* Name;
};
constexpr TSize Sizes[] = {{1095, 717, "window 1095x717"}, {4000, 3000, "export 4000x3000"}};

std::map<std::string, double> FrameSeconds;  // best seconds per frame, by "ours/<size>" and "floor/<size>"

void Install() {
  static const bool Done = [] {
    InstallQuartzCanvas();
    InstallQuartzFilter();
    InitOpenGLModule();
    return true;
  }();
  (void)Done;
}

void Fill(TdxBitmap& B, const plat::image::Picture& P) {
  uint32_t* Bits = nullptr;
  if (!B.MapBits(Bits, true)) return;
  std::copy(P.Pixels.begin(), P.Pixels.end(), Bits);
  B.UnmapBits();
}

// The card: a sheet curved about its vertical axis, in 32 columns, texture coordinates 0 to 1.
TdxMeshData& CardMesh() {
  static TdxMeshData M;
  if (M.Vertices().empty()) {
    constexpr int Columns = 32;
    for (int C = 0; C <= Columns; ++C) {
      const float U = float(C) / Columns, X = U - 0.5f, Z = 0.15f * std::cos(X * 3.14159f);
      M.Vertices().push_back(MeshVertex(X, 0.5f, Z, 0, 0, 1, U, 0));
      M.Vertices().push_back(MeshVertex(X, -0.5f, Z, 0, 0, 1, U, 1));
    }
    for (int C = 0; C < Columns; ++C) {
      const uint16_t A = uint16_t(2 * C);
      M.Indices().insert(M.Indices().end(),
                         {A, uint16_t(A + 2), uint16_t(A + 1), uint16_t(A + 1), uint16_t(A + 2), uint16_t(A + 3)});
    }
    M.CalcNormals();
  }
  return M;
}

TdxMeshData& UnitSquare() {
  static TdxMeshData M;
  if (M.Vertices().empty()) {
    M.Vertices() = {MeshVertex(0, 0, 0, 0, 0, -1, 0, 0), MeshVertex(1, 0, 0, 0, 0, -1, 1, 0),
                    MeshVertex(1, 1, 0, 0, 0, -1, 1, 1), MeshVertex(0, 1, 0, 0, 0, -1, 0, 1)};
    M.Indices() = {0, 1, 2, 0, 2, 3};
  }
  return M;
}

// What the main window's frame holds: the card, two lights, and the screen-aligned GUI layers.
struct TScene {
  TdxBitmap Card{CardTexWidth, CardTexHeight};
  TdxBitmap Toolbar{1095, 60}, Panel{260, 600}, Status{1095, 24};
  TLightPtr Key{new TdxLight(nullptr)}, Fill{new TdxLight(nullptr)};
  std::unique_ptr<TdxMaterial> CardMaterial = std::make_unique<TdxMaterial>();
  std::unique_ptr<TdxMaterial> LayerMaterial = std::make_unique<TdxMaterial>();

  TScene() {
    ::Fill(Card, benchphoto::Photo(CardTexWidth, CardTexHeight, 1));
    ::Fill(Toolbar, benchphoto::Photo(1095, 60, 2));
    ::Fill(Panel, benchphoto::Photo(260, 600, 3));
    ::Fill(Status, benchphoto::Photo(1095, 24, 4));
    Key->RotateAngle().SetX(150);
    Fill->SetLightType(dxLightPoint);
    Fill->Position().SetZ(3);
    CardMaterial->SetDiffuseColor(0xFFFFFFFFu);
    LayerMaterial->SetDiffuseColor(0xFFFFFFFFu);
    LayerMaterial->SetLighting(false);
  }

  void Layer(TdxCanvasOpenGL& C, TdxBitmap& B, float X, float Y) {
    C.Material().SetTexture(&B);
    C.SetMaterial(*LayerMaterial);
    C.FillMesh(Vector3D(X, Y, 0), Vector3D(float(B.Width()), float(B.Height()), 1), UnitSquare(), 1);
  }

  void Frame(TdxCanvasOpenGL& C, bool WithLayers) {
    C.ResetScene();
    C.Lighting = true;
    C.AddLight(*Key);
    C.AddLight(*Fill);
    if (!C.BeginScene()) return;
    for (TdxRenderState S :
         {dxRsGouraud, dxRsCameraProjection, dxRsDepthWriteOn, dxRsLightingOn, dxRsTexLinear, dxRsCullBack})
      C.SetRenderState(S);
    C.ClearScene(0xFF303030u);
    TdxMatrix World = Matrix3DRotation(Vector3D(0, 1, 0, 0), 0.3f);
    World.M[3][2] = -6;
    C.SetMatrix(World);
    C.SetRenderState(dxRsCullNone);
    C.Material().SetTexture(&Card);
    C.SetMaterial(*CardMaterial);
    C.FillMesh(Vector3D(0, 0, 0), Vector3D(4, 2.7f, 1), CardMesh(), 1);
    if (WithLayers) {
      C.SetRenderState(dxRsScreenProjection);
      C.SetRenderState(dxRsDepthTestOff);
      C.SetMatrix(IdentityMatrix3D);
      Layer(C, Toolbar, 0, 0);
      Layer(C, Panel, 0, 60);
      Layer(C, Status, 0, 693);
    }
    C.Material().SetTexture(nullptr);
    C.EndScene();
  }
};

double Seconds(std::chrono::steady_clock::time_point Start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - Start).count();
}

void Record(benchmark::State& State, const std::string& Key, double Best) {
  State.counters["fps"] = 1 / Best;
  FrameSeconds[Key] = Best;
}

void BM_OursCanvas(benchmark::State& State) {
  Install();
  const TSize& Size = Sizes[State.range(0)];
  const bool Window = State.range(0) == 0;
  TScene Scene;
  TdxBitmap Target(Window ? 0 : Size.Width, Window ? 0 : Size.Height);
  std::unique_ptr<TdxCanvasOpenGL> Canvas =
      Window ? std::make_unique<TdxCanvasOpenGL>(nullptr, Size.Width, Size.Height, true, dxHighQuality)
             : std::make_unique<TdxCanvasOpenGL>(Target);
  if (!Canvas->HasContext()) {
    State.SkipWithError("no GL context");
    return;
  }
  Scene.Frame(*Canvas, Window);  // textures uploaded once, as the layers keep them
  double Best = 1e9;
  for (auto _ : State) {
    const auto Start = std::chrono::steady_clock::now();
    for (int F = 0; F < FramesPerRun; ++F) Scene.Frame(*Canvas, Window);
    const double S = Seconds(Start);
    State.SetIterationTime(S);
    Best = std::min(Best, S / FramesPerRun);
  }
  Record(State, std::string("ours/") + Size.Name, Best);
  Canvas.reset();
}

// The floor: one context, one texture of the card's size, one quad, one read-back per frame.
void BM_FloorQuad(benchmark::State& State) {
  const TSize& Size = Sizes[State.range(0)];
  benchfloor::TFloorQuad Floor(Size.Width, Size.Height);
  if (!Floor.Ok()) {
    State.SkipWithError("no GL context");
    return;
  }
  Floor.Frame();
  double Best = 1e9;
  for (auto _ : State) {
    const auto Start = std::chrono::steady_clock::now();
    for (int F = 0; F < FramesPerRun; ++F) Floor.Frame();
    const double S = Seconds(Start);
    State.SetIterationTime(S);
    Best = std::min(Best, S / FramesPerRun);
  }
  Record(State, std::string("floor/") + Size.Name, Best);
}

#define LUMI_GL_BENCH(Name) \
  BENCHMARK(Name)->Arg(0)->Arg(1)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3)
LUMI_GL_BENCH(BM_OursCanvas);
LUMI_GL_BENCH(BM_FloorQuad);

void PrintRatios() {
  std::printf("\n%-18s %10s %10s %12s %12s\n", "frame", "ours fps", "floor fps", "ours ms", "ratio");
  for (const TSize& Size : Sizes) {
    const auto Ours = FrameSeconds.find(std::string("ours/") + Size.Name);
    const auto Floor = FrameSeconds.find(std::string("floor/") + Size.Name);
    if (Ours == FrameSeconds.end() || Floor == FrameSeconds.end()) continue;
    std::printf("%-18s %10.1f %10.1f %12.2f %12.2f\n", Size.Name, 1 / Ours->second, 1 / Floor->second,
                Ours->second * 1e3, Ours->second / Floor->second);
  }
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  PrintRatios();
  return 0;
}
