// The main window read from the program's own layout and shown, driven as a user drives it: pictures dropped
// from another program reach the list and the card, a Shift-drag and the wheel move the camera and "Reset Camera"
// brings it back, a slider's drag draws a frame a step, the shadow falls under the card and turns with the light,
// and a drop of hundreds of pictures leaves the window responsive.
#include "ShownMainWindow.h"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <utility>

#include "canvas/Canvas.h"
#include "classlib/Properties.h"
#include "controls/Compound.h"
#include "support/CpuClock.h"
#include "support/Sanitizers.h"
#include "visual/Animation.h"
// Last: the X headers define names such as None as macros.
#include <gdk/gdkx.h>

namespace {

using namespace shownmain;
using MainViewWindow = ShownMainWindow;

}  // namespace

namespace {

TEST_F(MainViewWindow, AShiftDragTurnsTheCamera_TheWheelMovesIt_AndResetCameraTurnsItBack) {
  auto& turnZ = Need<TdxVisualObject>("cameraz").RotateAngle();
  auto& turnX = Need<TdxVisualObject>("camerax").RotateAngle();
  auto& camera = Need<TdxVisualObject>("Camera1").Position();
  const auto front = SceneWhen([](const auto&) {}, "camera-front");

  // 30 pixels right and 10 down from (400, 300) of the scene, with Shift held: a degree a pixel.
  MoveTo(ScenePoint(400, 300));
  Xdotool({"keydown", "shift"});
  Xdotool({"mousedown", "1"});
  for (const auto& [x, y] : {std::pair{410, 303}, std::pair{420, 307}, std::pair{430, 310}}) MoveTo(ScenePoint(x, y));
  Xdotool({"mouseup", "1"});
  Xdotool({"keyup", "shift"});
  EXPECT_TRUE(RunLoopUntil([&] { return turnZ.Z() == 30 && turnX.X() == 10 && !Form->CameraDrag(); }))
      << turnZ.Z() << ", " << turnX.X();
  EXPECT_FLOAT_EQ(camera.Y(), -10);
  const TvxRect middle = Middle();
  SceneWhen(
      [&](const auto& P) {
        int changed = 0;
        for (int y = int(middle.Top); y < int(middle.Bottom); ++y)
          for (int x = int(middle.Left); x < int(middle.Right); ++x) changed += !Near(At(P, x, y), At(front, x, y), 24);
        EXPECT_GT(changed, 5000) << "the card did not turn";
      },
      "camera-turned");

  // One notch of the wheel over the scene between the panels brings the camera 0.4 nearer; over the list nothing.
  MoveTo(ScenePoint((middle.Left + middle.Right) / 2, (middle.Top + middle.Bottom) / 2));
  Xdotool({"click", "4"});
  EXPECT_TRUE(RunLoopUntil([&] { return std::abs(camera.Y() + 9.6f) < 1e-4f; })) << camera.Y();
  MoveTo(ScenePoint(middle.Left / 2, middle.Top + 100));
  Xdotool({"click", "4"});
  testsupport::RunLoopAfterInput(300);
  EXPECT_NEAR(camera.Y(), -9.6f, 1e-4f);

  // "Reset Camera": the front view again, at the distance the wheel left.
  Click(ScreenCentre("btnResetCamera", "StatusLayer"));
  EXPECT_TRUE(RunLoopUntil([&] { return turnZ.Z() == 0 && turnX.X() == 0; })) << turnZ.Z() << ", " << turnX.X();
  EXPECT_NEAR(camera.Y(), -9.6f, 1e-4f);
}

TEST_F(MainViewWindow, DropsThatAddNothingAreRefused_TheListTakesMore_AndANotchScrollsItOneRow) {
  const std::string first = Picture(Dir, "first.png", 320, 240, Blue);
  std::filesystem::create_directory(Dir / "folder");
  const TvxPoint hint = CardPoint("clickRect");
  // A folder is no picture: refused, and the drop hint stays.
  EXPECT_EQ(Drop({(Dir / "folder").string()}, hint), "refused");
  RunLoopFor(300);
  EXPECT_EQ(List->Count(), 0);
  EXPECT_TRUE(Need<TvxVisualObject>("clickRect").Visible());
  EXPECT_EQ(Drop({first}, hint), "finished 1");
  ASSERT_TRUE(RunLoopUntil([&] { return List->Count() == 1 && !Form->PicturesPending(); }, 30000));

  // On a card that shows a picture nothing takes files: the source hears so, and nothing is added.
  std::vector<std::string> more;
  for (int i = 0; i < 30; ++i) {
    more.push_back((Dir / ("more " + std::to_string(i) + ".png")).string());
    std::filesystem::copy_file(first, more.back());
  }
  EXPECT_EQ(Drop(more, CardPoint("Preview")), "refused");
  RunLoopFor(300);
  EXPECT_EQ(List->Count(), 1);
  // The list takes them.
  EXPECT_EQ(Drop(more, ScreenCentre("ImageList", "ImageLayer")), "finished 1");
  ASSERT_TRUE(RunLoopUntil([&] { return List->Count() == 31 && !Form->PicturesPending(); }, 30000));

  // One notch of the wheel over the list moves it by one row of 100 pixels, and back.
  MoveTo(ScreenCentre("ImageList", "ImageLayer"));
  const struct {
    const char* Button;
    float Top;
  } notches[] = {{"5", 100}, {"5", 200}, {"4", 100}};
  for (const auto& n : notches) {
    Xdotool({"click", n.Button});
    EXPECT_TRUE(RunLoopUntil([&] { return List->ViewportPosition().Y == n.Top; }, 5000))
        << "button " << n.Button << ": the list's top at " << List->ViewportPosition().Y << ", not " << n.Top;
  }
}

TEST_F(MainViewWindow, MadeAsSmallAsItGoes_NothingOverlaps) {
  plat::ui::Window& window = Form->Window();
  window.Resize(85, 25);
  // The window takes the size it can have, and its scene follows.
  ASSERT_TRUE(RunLoopUntil(
      [&] {
        return window.Width() < 1079 && Scene->Width() == window.Width() &&
               Need<TdxVisualObject>("StatusLayer").Width() == float(Scene->Width());
      },
      20000))
      << window.Width() << " x " << window.Height();
  RunLoopFor(500);
  std::printf("smallest: window %d x %d, scene %d x %d\n", window.Width(), window.Height(), Scene->Width(),
              Scene->Height());
  const auto shot = SceneWhen([](const auto&) {}, "smallest");
  EXPECT_GE(Scene->Width(), 85);

  // The controls of each bar, in the scene's pixels, side by side without touching.
  const auto apart = [&](const char* Layer, std::vector<const char*> Names) {
    for (size_t i = 0; i < Names.size(); ++i)
      for (size_t k = i + 1; k < Names.size(); ++k) {
        const TvxRect a = SceneRect(Need<TvxVisualObject>(Names[i]), Layer),
                      b = SceneRect(Need<TvxVisualObject>(Names[k]), Layer);
        EXPECT_TRUE(a.Right <= b.Left || b.Right <= a.Left || a.Bottom <= b.Top || b.Bottom <= a.Top)
            << Names[i] << " (" << a.Left << ".." << a.Right << ") overlaps " << Names[k] << " (" << b.Left << ".."
            << b.Right << ")";
      }
  };
  apart("StatusLayer", {"btnResetCamera", "Label1", "btnDelete", "btnAddImageComment", "btnAddText"});
  apart("ToolLayer", {"btnAddImage", "btnClear", "btnCrop", "btnExport", "btnLoad", "btnSave", "btnAbout"});

  // Everything the card's layer draws (card, glow, reflection) lies between the panels.
  auto& layer = Need<TdxCustomObjectLayer>("PreviewLayer");
  const TdxBitmap& buffer = layer.Buffer();
  float left = 1e9f, top = 1e9f, right = -1e9f, bottom = -1e9f;
  const auto onScreen = [&](float X, float Y) {
    const TdxVector world = layer.LocalToAbsolute(layer.BufferToLocal({X, Y}));
    const TdxPoint p = Scene->GetCanvas()->WorldToScreen(dxProjectionCamera, Point3D(world.X, world.Y, world.Z));
    left = std::min(left, p.X), right = std::max(right, p.X), top = std::min(top, p.Y), bottom = std::max(bottom, p.Y);
  };
  int drawn = 0;
  for (int32_t y = 0; y < layer.BufferHeight(); ++y)
    for (int32_t x = 0; x < layer.BufferWidth(); ++x)
      if (buffer.Scanline(y)[x] >> 24) {
        ++drawn;
        onScreen(float(x), float(y));
        onScreen(float(x + 1), float(y + 1));
      }
  ASSERT_GT(drawn, 10000);
  const TvxRect middle = Middle();
  std::printf("the card's layer draws on (%.0f, %.0f) .. (%.0f, %.0f), between the panels (%.0f, %.0f) .. (%.0f, %.0f)\n",
              left, top, right, bottom, middle.Left, middle.Top, middle.Right, middle.Bottom);
  EXPECT_GE(left, middle.Left);
  EXPECT_GE(top, middle.Top);
  EXPECT_LE(right, middle.Right);
  EXPECT_LE(bottom, middle.Bottom);
  (void)shot;
}

// The cycles of the toolkit's frame clock of a window: a paint asked for during one cycle is served by the next, so
// once a cycle has passed after a frame, any frame that one asked for has been drawn.
class TFrameCycles {
 public:
  explicit TFrameCycles(uint64_t Window)
      : FClock(gdk_window_get_frame_clock(gdk_x11_window_lookup_for_display(gdk_display_get_default(), Window))) {
    if (FClock)
      FHandler =
          g_signal_connect(FClock, "after-paint",
                           G_CALLBACK(+[](GdkFrameClock*, gpointer Data) { ++*static_cast<int*>(Data); }), &FDone);
  }
  ~TFrameCycles() {
    if (FHandler) g_signal_handler_disconnect(FClock, FHandler);
  }
  TFrameCycles(const TFrameCycles&) = delete;
  TFrameCycles& operator=(const TFrameCycles&) = delete;
  bool Ok() const { return FClock != nullptr; }
  // Runs the loop until a whole cycle begun after this call has ended.
  bool PassOne() {
    const int done = FDone;
    gdk_frame_clock_request_phase(FClock, GDK_FRAME_CLOCK_PHASE_AFTER_PAINT);
    return RunLoopUntil([&] { return FDone > done; });
  }

 private:
  GdkFrameClock* FClock;
  gulong FHandler = 0;
  int FDone = 0;
};

// Presses the pointer on the track bar's knob and waits until the press and the looks it changed are drawn, so
// that the frames after it are the steps' alone; answers the screen point pressed.
TvxPoint PressOnKnob(ShownMainWindow& Shown, TvxTrackBar& Bar, TFrameCycles& Cycles) {
  const TvxRect thumb = Bar.ThumbRect();
  const TvxPoint at =
      Shown.Need<TdxCustomObjectLayer>("SetupLayer")
          .LocalToScreen(Bar.LocalToAbsolute({(thumb.Left + thumb.Right) / 2, (thumb.Top + thumb.Bottom) / 2}));
  Shown.MoveTo(at);
  Xdotool({"mousedown", "1"});
  EXPECT_TRUE(RunLoopUntil([&] { return Shown.Scene->GetCaptured() != nullptr; }));
  // Hover and press looks fade in and out over frames of their own.
  EXPECT_TRUE(RunLoopUntil([] { return !AniThread() || AniThread()->Animations().empty(); }));
  EXPECT_TRUE(Cycles.PassOne());
  return at;
}

TEST_F(MainViewWindow, ASlowDragOfRotate_DrawsOneFramePerStepThatTurnsTheCard_AndNoneForOneThatDoesNot) {
  TvxTrackBar& bar = *Need<TvxCompoundTrackBar>("trackRotate").TrackBar();
  const auto& turn = Need<TdxVisualObject>("PreviewLayer").RotateAngle();
  TFrameCycles cycles(Window);
  ASSERT_TRUE(cycles.Ok());
  TvxPoint at = PressOnKnob(*this, bar, cycles);
  ASSERT_FALSE(HasFailure());
  // Three pixels a step turn the card by several degrees, up to the end of the range, then a few steps past it.
  int turning = 0, still = 0;
  for (int step = 0; step < 14; ++step) {
    const int rendered = Scene->RenderCount();
    const float value = bar.Value();
    at.X += 3;
    Xdotool({"mousemove", I(at.X), I(at.Y)});
    // Once the scene has handled the move, the next cycle draws the frame it asked for, and the one after any frame
    // that frame asked for.
    const TvxPoint scene = ScenePoint(0, 0);
    ASSERT_TRUE(RunLoopUntil([&] { return Scene->PointerPos().X == at.X - scene.X; })) << "step " << step;
    ASSERT_TRUE(cycles.PassOne());
    ASSERT_TRUE(cycles.PassOne());
    const int frames = Scene->RenderCount() - rendered;
    if (bar.Value() != value) {
      ++turning;
      EXPECT_FLOAT_EQ(turn.Z(), bar.Value());
      EXPECT_EQ(frames, 1) << "step " << step << " to " << bar.Value();
    } else {
      ++still;
      EXPECT_EQ(bar.Value(), bar.Max());
      EXPECT_EQ(frames, 0) << "step " << step << " past the end";
    }
  }
  EXPECT_GE(turning, 6);
  EXPECT_GE(still, 2);
  // What the window shows is what a new frame of the scene draws: no step's change waits for a later frame.
  std::vector<uint32_t> shown, now;
  SceneWhen(
      [&](const auto& P) {
        shown = std::move(now);
        now = P;
        EXPECT_EQ(now, shown);
      },
      "rotate-dragged");
  const int rendered = Scene->RenderCount();
  Scene->Invalidate();
  ASSERT_TRUE(RunLoopUntil([&] { return Scene->RenderCount() > rendered; }));
  SceneWhen([&](const auto& P) { EXPECT_TRUE(P == shown) << "a frame drawn again differs"; }, "rotate-redrawn");
  Xdotool({"mouseup", "1"});
}

TEST_F(MainViewWindow, TheShadowFallsUnderTheCard_TurnsWithTheLight_AndGoesWhenSwitchedOff) {
  auto& check = Need<TComponent>("checkShadow");
  auto& rotate = Need<TComponent>("shadowRotate");
  // A screenshot of the frame made after a change.
  auto frameAfter = [&](const std::function<void()>& Change, const std::string& Name) {
    const int painted = Scene->PaintCount();
    Change();
    Need<TdxVisualObject>("PreviewLayer").Repaint();
    EXPECT_TRUE(RunLoopUntil([&] { return Scene->PaintCount() > painted; }));
    RunLoopFor(100);
    return SceneWhen([](const auto&) {}, Name);
  };
  const auto off = frameAfter([&] { SetPropValue(check, "IsChecked", false); }, "shadow-off");
  // Where the shadow darkens the scene, and the mean column of that.
  const TvxRect middle = Middle();
  auto shadowOf = [&](const std::vector<uint32_t>& On, int& Darker, int& Brighter, double& MeanX) {
    Darker = Brighter = 0;
    double sumX = 0;
    for (int y = int(middle.Top); y < int(middle.Bottom); ++y)
      for (int x = int(middle.Left); x < int(middle.Right); ++x) {
        const uint32_t a = At(On, x, y), b = At(off, x, y);
        const int d = int((a >> 8) & 0xFF) - int((b >> 8) & 0xFF);
        if (d < -6) {
          ++Darker;
          sumX += x;
        }
        Brighter += d > 6;
      }
    MeanX = Darker ? sumX / Darker : 0;
  };
  int darker = 0, brighter = 0;
  double straight = 0, left = 0, right = 0;
  const auto on = frameAfter([&] { SetPropValue(check, "IsChecked", true); }, "shadow-on");
  shadowOf(on, darker, brighter, straight);
  EXPECT_GT(darker, 500) << "no shadow";
  // Only shade: a shadow that lightened the floor would be a haze of its colour where it has no alpha.
  EXPECT_LT(brighter, darker / 50);
  shadowOf(frameAfter([&] { SetPropValue(rotate, "Value", 30.0f); }, "shadow-rotated-right"), darker, brighter, right);
  EXPECT_GT(darker, 500);
  shadowOf(frameAfter([&] { SetPropValue(rotate, "Value", -30.0f); }, "shadow-rotated-left"), darker, brighter, left);
  EXPECT_GT(darker, 500);
  // Turning the light swings the shadow to either side of where it fell.
  EXPECT_GT(std::abs(right - left), 20) << left << " " << straight << " " << right;
  EXPECT_LT((right - straight) * (left - straight), 0) << left << " " << straight << " " << right;

  // Every frame's texture is gone with its frame: the canvas holds no more textures after many frames.
  const size_t textures = Scene->GetCanvas()->BitmapList().size();
  for (int i = 0; i < 10; ++i) {
    const int painted = Scene->PaintCount();
    Need<TdxVisualObject>("PreviewLayer").Repaint();
    ASSERT_TRUE(RunLoopUntil([&] { return Scene->PaintCount() > painted; }));
  }
  EXPECT_EQ(Scene->GetCanvas()->BitmapList().size(), textures);
}

// The loop's longest pause is bounded in the main thread's own work; the sanitizers' checks (and a build without
// optimisation) make that work several times slower. The list takes the files a slice of bounded time at a time,
// each slice laid out where it ends, so the longest pause left is a slice or a frame: 26-28 ms in a release build,
// 80-105 ms with the sanitizers, and frames of up to 330 ms with the sanitizers while the display tests ran beside.
constexpr bool Slowed = testsupport::UnderAddressSanitizer;
#if defined(__OPTIMIZE__)
constexpr bool Optimised = true;
#else
constexpr bool Optimised = false;
#endif
constexpr double MostPauseMs = Slowed || !Optimised ? 800 : 100;

TEST_F(MainViewWindow, ADropOfFiveHundredPictures_KeepsTheWindowResponsive) {
  const std::string one = Picture(Dir, "p.png", 320, 240, Blue);
  std::vector<std::string> files;
  for (int i = 0; i < 500; ++i) {
    files.push_back((Dir / ("photo " + std::to_string(i) + ".png")).string());
    std::filesystem::copy_file(one, files.back());
  }
  // A first picture, shown, so that what is measured is the list taking in the rest.
  EXPECT_EQ(Drop({one}, CardPoint("clickRect")), "finished 1");
  ASSERT_TRUE(RunLoopUntil([&] { return List->Count() == 1 && !Form->PicturesPending(); }, 30000))
      << List->Count() << " listed, pending " << Form->PicturesPending();
  SceneWhen([&](const auto& P) { EXPECT_GT(Count(P, Blue, Middle()), 10000); }, "many-first");

  // A tick every 5 ms notes the longest time the loop went without running it, in wall time and in the main
  // thread's own work.
  struct TWatch {
    std::chrono::steady_clock::time_point Last = std::chrono::steady_clock::now();
    std::chrono::nanoseconds LastCpu = testsupport::ThreadCpuTime();
    double WorstWallMs = 0, WorstCpuMs = 0;
    int Ticks = 0;
  } watch;
  const guint tick = g_timeout_add(
      5,
      [](gpointer Data) {
        auto* w = static_cast<TWatch*>(Data);
        const auto now = std::chrono::steady_clock::now();
        const auto cpu = testsupport::ThreadCpuTime();
        w->WorstWallMs = std::max(w->WorstWallMs, std::chrono::duration<double, std::milli>(now - w->Last).count());
        w->WorstCpuMs = std::max(w->WorstCpuMs, std::chrono::duration<double, std::milli>(cpu - w->LastCpu).count());
        w->Last = now;
        w->LastCpu = cpu;
        ++w->Ticks;
        return gboolean(G_SOURCE_CONTINUE);
      },
      &watch);
  EXPECT_EQ(Drop(files, ScreenCentre("ImageList", "ImageLayer")), "finished 1");
  EXPECT_TRUE(RunLoopUntil([&] { return List->Count() == 501 && !Form->PicturesPending(); }, 60000));
  const int ticksWhileListing = watch.Ticks;
  // The thumbnails in view arrive.
  RunLoopFor(1000);
  g_source_remove(tick);
  std::printf("500 pictures dropped: longest pause of the loop %.1f ms (main thread's own work %.1f ms), %d ticks\n",
              watch.WorstWallMs, watch.WorstCpuMs, ticksWhileListing);
  EXPECT_LT(watch.WorstCpuMs, MostPauseMs);
  EXPECT_GT(ticksWhileListing, 5);
  // Every picture listed, in the order dropped.
  for (int i = 0; i < 500; ++i) EXPECT_EQ(List->ItemByIndex(i + 1)->TagString(), files[size_t(i)]) << i;
  // All in their places, one under the other, the last at the end of the list.
  const TvxRect last = List->ItemByIndex(500)->GetAbsoluteRect(), before = List->ItemByIndex(499)->GetAbsoluteRect();
  EXPECT_FLOAT_EQ(last.Top - before.Top, 100);
  EXPECT_TRUE(List->ItemByIndex(250)->Visible());
  // The last one selected shows on the card.
  List->SetItemIndex(500);
  EXPECT_TRUE(RunLoopUntil([&] { return !Form->PicturesPending(); }, 30000));
}

}  // namespace
