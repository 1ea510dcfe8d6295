// A whole window frame of the 3D scene control at 1079 x 659, as the main window draws one: the frame rendered by
// the GL canvas (a textured curved card, two lights, three screen-aligned textured layers), read back and painted
// into the window through cairo, and shown by the X server; beside it, the same number of frames of the minimal EGL
// program that draws one textured quad and reads it back. At the end a table prints the frame times and their ratio
// (above 1: our window frame costs that many floor frames). The scene lives in a real window: run it under
// xvfb-run -a when there is no display.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <memory>

#include "BenchPhoto.h"
#include "GLFloor.h"
#include "bitmaps/Bitmap.h"
#include "foundation/CanvasQuartz.h"
#include "foundation/FilterQuartz.h"
#include "objects/Camera.h"
#include "objects/Registry.h"
#include "opengl/OpenGLModule.h"
#include "scene/Form.h"
#include "scene/Scene3D.h"
#include "ui/EventLoop.h"
#include "ui/Window.h"
#include "values/MeshData.h"
// Last: the X headers define names such as None as macros.
#include <gdk/gdk.h>
#include <gdk/gdkx.h>

namespace {

using benchfloor::CardTexHeight;
using benchfloor::CardTexWidth;

constexpr int WindowW = 1079, WindowH = 659;
constexpr int FramesPerRun = 20;

double OursBest = 0, FloorBest = 0;
bool PaintedInPlace = true;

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

// An object drawing a mesh with a picture of its own: the card in perspective, or a GUI layer on the screen.
class TPictureObject : public TdxVisualObject {
 public:
  TPictureObject(TComponent* AOwner, TdxMeshData& AMesh, int TexWidth, int TexHeight, int Seed, bool Lit)
      : TdxVisualObject(AOwner), FMesh(AMesh), FPicture(TexWidth, TexHeight) {
    ::Fill(FPicture, benchphoto::Photo(TexWidth, TexHeight, Seed));
    FMaterial.SetDiffuseColor(0xFFFFFFFFu);
    FMaterial.SetLighting(Lit);
    SetTwoSide(true);
  }
  void Render() override {
    TdxCanvas* c = GetCanvas();
    c->Material().SetTexture(&FPicture);
    c->SetMaterial(FMaterial);
    const bool screen = Projection() == dxProjectionScreen;
    c->FillMesh(screen ? Vector3D(-Width() / 2, -Height() / 2, 0) : Vector3D(0, 0, 0),
                Vector3D(Width(), Height(), 1), FMesh, 1);
    c->Material().SetTexture(nullptr);
  }

 private:
  TdxMeshData& FMesh;
  TdxBitmap FPicture;
  TdxMaterial FMaterial;
};

void Layer(Tdx3DScene& S, TdxVisualObject* Root, float X, float Y, int W, int H, int Seed) {
  auto* l = new TPictureObject(&S, UnitSquare(), W, H, Seed, false);
  l->SetParent(Root);
  l->SetProjection(dxProjectionScreen);
  l->SetWidth(float(W));
  l->SetHeight(float(H));
  l->Position().SetPoint(Point3D(X + W / 2.f, Y + H / 2.f, 0));
}

// What the main window's frame holds: the card, two lights, and the screen-aligned GUI layers.
void BuildMainWindowScene(Tdx3DScene& S) {
  auto* root = new TdxVisualObject(&S);
  S.AddObject(root);
  auto* key = new TdxLight(&S);
  key->SetParent(root);
  key->RotateAngle().SetX(150);
  auto* fill = new TdxLight(&S);
  fill->SetParent(root);
  fill->SetLightType(dxLightPoint);
  fill->Position().SetZ(3);
  auto* card = new TPictureObject(&S, CardMesh(), CardTexWidth, CardTexHeight, 1, true);
  card->SetParent(root);
  card->SetWidth(12);
  card->SetHeight(8);
  card->RotateAngle().SetZ(17);
  Layer(S, root, 0, 0, WindowW, 60, 2);
  Layer(S, root, 0, 60, 260, 575, 3);
  Layer(S, root, 0, float(WindowH - 24), WindowW, 24, 4);
}

// The scene control's own window, the child of the toplevel whose content it is.
GdkWindow* SceneWindow(uint64_t TopId) {
  GdkWindow* top = gdk_x11_window_lookup_for_display(gdk_display_get_default(), Window(TopId));
  if (!top) return nullptr;
  GList* children = gdk_window_get_children(top);
  GdkWindow* child = children ? GDK_WINDOW(children->data) : top;
  g_list_free(children);
  return child;
}

void BM_OursWindowFrame(benchmark::State& State) {
  if (!plat::ui::OpenDisplay()) {
    State.SkipWithError("no display: run under xvfb-run -a");
    return;
  }
  InstallQuartzCanvas();
  InstallQuartzFilter();
  InitSceneModule();
  InitOpenGLModule();
  auto* form = new TCustomForm(nullptr, true);
  form->SetBounds(0, 0, WindowW, WindowH);
  auto* scene = new Tdx3DScene(form);
  scene->SetAlign(alClient);
  scene->SetParentForm(form);
  BuildMainWindowScene(*scene);
  form->Show();
  for (int i = 0; i < 2000 && !(scene->PaintCount() > 0 && scene->GetCanvas() &&
                                  scene->GetCanvas()->Width() == WindowW && scene->GetCanvas()->Height() == WindowH);
       ++i)
    plat::ui::IterateMainLoop(true);
  GdkWindow* view = SceneWindow(form->Window().NativeId());
  if (!scene->GetCanvas() || !view) {
    State.SkipWithError("no GL canvas or no window");
    form->Free();
    return;
  }
  // One whole frame, shown: the display's paint is asked for and served at once, and the X server has finished
  // with it before the next one. Without that the frame clock would pace the frames at the display's rate.
  const auto frame = [&] {
    const int before = scene->PaintCount();
    scene->Invalidate();
    G_GNUC_BEGIN_IGNORE_DEPRECATIONS
    gdk_window_process_updates(view, TRUE);
    G_GNUC_END_IGNORE_DEPRECATIONS
    if (scene->PaintCount() == before) {
      PaintedInPlace = false;
      while (scene->PaintCount() == before) plat::ui::IterateMainLoop(true);
    }
    gdk_display_sync(gdk_display_get_default());
  };
  frame();  // textures uploaded once, as the layers keep them
  double best = 1e9;
  for (auto _ : State) {
    const auto start = std::chrono::steady_clock::now();
    for (int f = 0; f < FramesPerRun; ++f) frame();
    const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    State.SetIterationTime(s);
    best = std::min(best, s / FramesPerRun);
  }
  State.counters["fps"] = 1 / best;
  OursBest = best;
  form->Free();
  DoneSceneModule();
}

void BM_FloorQuad(benchmark::State& State) {
  FloorBest = benchfloor::TimeFloorFrames(State, WindowW, WindowH, FramesPerRun);
}

BENCHMARK(BM_OursWindowFrame)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_FloorQuad)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  if (OursBest > 0 && FloorBest > 0)
    std::printf("\nwindow frame %dx%d: ours %.2f ms (goal 16.7), floor %.2f ms, ratio %.2f%s\n", WindowW, WindowH,
                OursBest * 1e3, FloorBest * 1e3, OursBest / FloorBest,
                PaintedInPlace ? "" : " (paints waited for the frame clock)");
  return 0;
}
