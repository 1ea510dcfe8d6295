#pragma once
// The main window read from the program's own layout and shown on the test display, with what tests need to drive
// it as a user does: screen points of its controls, drops from another program and screenshots of its scene.
#include <glib.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "MainForm.h"
#include "MainLayout.h"
#include "canvas/Canvas.h"
#include "classlib/Stream.h"
#include "controls/ImageListBox.h"
#include "image/Image.h"
#include "lumi_resources.h"
#include "objects/VisualObject.h"
#include "scene/Scene3D.h"
#include "support/Display.h"
#include "support/TempDir.h"
#include "ui/Window.h"
#include "vglayer/ObjectLayer.h"

namespace shownmain {

using testsupport::RunLoopFor;
using testsupport::RunLoopUntil;
using testsupport::Screenshot;
using testsupport::Xdotool;

inline constexpr uint32_t Red = 0xFFFF0000, Green = 0xFF00FF00, Blue = 0xFF0000FF;

// A PNG of W x H in one colour.
inline std::string Picture(const testsupport::TempDir& Dir, const std::string& Name, int W, int H, uint32_t Colour) {
  plat::image::Picture p;
  p.Width = W;
  p.Height = H;
  p.Pixels.assign(size_t(W) * size_t(H), Colour);
  const std::string path = (Dir / Name).string();
  plat::image::EncodeFile(plat::image::PictureView{W, H, p.Pixels.data()}, plat::image::Format::Png, std::nullopt,
                          path);
  return path;
}

inline std::string FileUri(const std::string& Path) {
  gchar* uri = g_filename_to_uri(Path.c_str(), nullptr, nullptr);
  std::string s = uri ? uri : "";
  g_free(uri);
  return s;
}

// Whether the colour is near C in every channel.
inline bool Near(uint32_t Pixel, uint32_t C, int Tolerance = 40) {
  for (int shift = 0; shift < 24; shift += 8)
    if (std::abs(int((Pixel >> shift) & 0xFF) - int((C >> shift) & 0xFF)) > Tolerance) return false;
  return true;
}

class ShownMainWindow : public ::testing::Test {
 public:
  void SetUp() override {
    Form = ReadMainForm();
    ASSERT_TRUE(Form);
    Scene = Form->Component<Tdx3DScene>("dx3DScene1");
    List = Form->Component<TvxImageListBox>("ImageList");
    ASSERT_TRUE(Scene && List);
    Form->Show();
    ASSERT_TRUE(RunLoopUntil([&] { return Scene->PaintCount() > 0 && Form->Window().NativeId() != 0; }, 20000));
    Window = Form->Window().NativeId();
    // The GUI layers paint themselves a moment after they are loaded, their effects in the frames after.
    std::vector<uint32_t> before, now;
    RunLoopUntil(
        [&] {
          before = std::move(now);
          now = ScenePixels(testsupport::GrabWindow(Window));
          return !now.empty() && now == before;
        },
        15000);
  }
  void TearDown() override {
    if (Form) Form->Free();
  }
  template <class T>
  T& Need(const char* Name) {
    T* c = Form->Component<T>(Name);
    if (!c) throw std::runtime_error(std::string("no ") + Name);
    return *c;
  }
  // The centre of a vector object of a screen layer, in screen pixels.
  TvxPoint ScreenCentre(TvxVisualObject& Object, const char* Layer) {
    const TvxRect r = Object.GetAbsoluteRect();
    return Need<TdxCustomObjectLayer>(Layer).LocalToScreen({(r.Left + r.Right) / 2, (r.Top + r.Bottom) / 2});
  }
  TvxPoint ScreenCentre(const char* Object, const char* Layer) {
    return ScreenCentre(Need<TvxVisualObject>(Object), Layer);
  }
  // The centre of a vector object of the card's layer, which lies in perspective, in screen pixels.
  TvxPoint CardPoint(const char* Object) {
    const TvxRect r = Need<TvxVisualObject>(Object).GetAbsoluteRect();
    auto& layer = Need<TdxCustomObjectLayer>("PreviewLayer");
    const TdxVector world = layer.LocalToAbsolute(layer.BufferToLocal({(r.Left + r.Right) / 2, (r.Top + r.Bottom) / 2}));
    const TdxPoint p = Scene->GetCanvas()->WorldToScreen(dxProjectionCamera, Point3D(world.X, world.Y, world.Z));
    return Scene->LocalToScreen({p.X, p.Y});
  }
  // A vector object's rectangle on a screen layer, in the scene's pixels.
  TvxRect SceneRect(TvxVisualObject& Object, const char* Layer) {
    const TvxRect r = Object.GetAbsoluteRect();
    auto& layer = Need<TdxCustomObjectLayer>(Layer);
    const TvxPoint origin = Scene->LocalToScreen({0, 0});
    const TvxPoint a = layer.LocalToScreen({r.Left, r.Top}), b = layer.LocalToScreen({r.Right, r.Bottom});
    return MakeRect(a.X - origin.X, a.Y - origin.Y, b.X - origin.X, b.Y - origin.Y);
  }
  // The part of the scene between the panels, where the card is.
  TvxRect Middle() {
    const float left = Need<TdxVisualObject>("ImageLayer").Width(), top = Need<TdxVisualObject>("ToolLayer").Height();
    const float right = float(Scene->Width()) - Need<TdxVisualObject>("SetupLayer").Width();
    const float bottom = float(Scene->Height()) - Need<TdxVisualObject>("StatusLayer").Height();
    return MakeRect(left, top, right, bottom);
  }
  TvxPoint ScenePoint(float X, float Y) { return Scene->LocalToScreen({X, Y}); }
  static std::string I(float V) { return std::to_string(int(V)); }
  void MoveTo(const TvxPoint& P) {
    Xdotool({"mousemove", I(P.X), I(P.Y)});
    testsupport::RunLoopAfterInput(60);
  }
  void Click(const TvxPoint& P) {
    MoveTo(P);
    Xdotool({"click", "1"});
    testsupport::PauseBeyondDoubleClick();
  }
  // Drops the files from another program at screen point P; answers what the source heard.
  std::string Drop(const std::vector<std::string>& Files, const TvxPoint& P) {
    std::string list;
    for (const std::string& f : Files) list += FileUri(f) + "\r\n";
    const std::string data = (Dir / "drop.list").string();
    std::ofstream(data, std::ios::binary) << list;
    std::string out;
    testsupport::RunProgram({LUMI_XDND_SOURCE, std::to_string(Window), I(P.X), I(P.Y), data, "normal"}, &out, 90000);
    return out.substr(0, out.find('\n'));
  }
  // The scene's pixels of a screenshot: the rows below the menu bar.
  std::vector<uint32_t> ScenePixels(const Screenshot& S) const {
    const size_t w = size_t(Scene->Width()), h = size_t(Scene->Height());
    if (size_t(S.Width) != w || S.Pixels.size() < w * h) return {};
    return {S.Pixels.end() - ptrdiff_t(w * h), S.Pixels.end()};
  }
  uint32_t At(const std::vector<uint32_t>& Pixels, int X, int Y) const {
    return Pixels[size_t(Y) * size_t(Scene->Width()) + size_t(X)];
  }
  // Pixels of the scene's rectangle R near colour C.
  int Count(const std::vector<uint32_t>& Pixels, uint32_t C, const TvxRect& R) const {
    int n = 0;
    for (int y = std::max(0, int(R.Top)); y < std::min(Scene->Height(), int(R.Bottom)); ++y)
      for (int x = std::max(0, int(R.Left)); x < std::min(Scene->Width(), int(R.Right)); ++x) n += Near(At(Pixels, x, y), C, 30);
    return n;
  }
  void SavePng(const std::string& Name, const std::vector<uint32_t>& Pixels) const {
    if (Pixels.empty()) return;
    plat::image::EncodeFile(plat::image::PictureView{Scene->Width(), Scene->Height(), Pixels.data()},
                            plat::image::Format::Png, std::nullopt,
                            (testsupport::OutputDir("app") / (Name + ".png")).string());
  }
  // A screenshot of the scene once Check passes (or the last one, with its failures reported).
  std::vector<uint32_t> SceneWhen(const std::function<void(const std::vector<uint32_t>&)>& Check,
                                  const std::string& Name) {
    std::vector<uint32_t> pixels;
    testsupport::GrabWindowUntilPasses(
        Window,
        [&](const Screenshot& S) {
          pixels = ScenePixels(S);
          ASSERT_FALSE(pixels.empty());
          Check(pixels);
        },
        20000);
    SavePng(Name, pixels);
    return pixels;
  }

  testsupport::TempDir Dir;
  TfrmMain* Form = nullptr;
  Tdx3DScene* Scene = nullptr;
  TvxImageListBox* List = nullptr;
  uint64_t Window = 0;
};

}  // namespace shownmain
