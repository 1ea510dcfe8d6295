/*
 * Drives a control in a shown window with real pointer and key input sent by xdotool, then checks
 * what the fixture's client recorded. Input, paints and drags arrive while the main loop runs, so
 * a test sends something, runs the loop until the matching record appears, and then looks at it.
 * Where nothing should arrive there is no record to wait for, so the loop runs for a fixed time
 * instead. The client's records pile up within a test, and they are cleared between steps so that
 * counts speak of the latest step.
 */
#include "ui/Control.h"

#include <glib.h>
#include <gtk/gtk.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "UiFixture.h"
#include "draw/Surface.h"
#include "support/TempDir.h"

namespace {

using namespace uitest;
using testsupport::RunLoopFor;
using testsupport::RunLoopUntil;
using testsupport::Xdotool;

// Drawn once by the control and once into a bitmap, so it must give the same result on each call.
// White covers the whole 200 by 150 area first, leaving nothing of the old background; the
// ellipse's fractional bounds force partly covered edge pixels, and the half-transparent blue lies
// over red, green and white alike.
void PaintPattern(plat::draw::Context& C) {
  C.SetFillColor({1, 1, 1, 1});
  C.AddRect({0, 0, 200, 150});
  C.Fill();
  C.SetFillColor({1, 0, 0, 1});
  C.AddRect({10, 10, 60, 50});
  C.Fill();
  C.SetFillColor({0, 0.5, 0, 1});
  C.AddEllipse({70.5, 20.25, 150, 90});
  C.Fill();
  C.SetFillColor({0, 0, 1, 0.5});
  C.AddRect({40, 40, 180, 130});
  C.Fill();
}

TEST_F(UiFixture, Paint_TheScreenShowsExactlyWhatTheSameDrawingGivesInABitmap) {
  Client.Painter = PaintPattern;
  Ctl.RequestPaintAll();
  // Counted after the request, so the wait below is met by a paint coming from the loop, with the
  // painter already in place.
  const size_t Before = Client.Paints.size();
  ASSERT_TRUE(RunLoopUntil([&] { return Client.Paints.size() > Before; }));

  std::vector<uint32_t> Expected(size_t(W) * H);
  plat::draw::Surface S(Expected.data(), W, H);
  {
    plat::draw::Context C(S);
    PaintPattern(C);
  }
  // The context's scope has ended and the surface is flushed before Expected, the memory it draws
  // into, is read directly.
  S.Flush();
  testsupport::GrabWindowUntilPasses(Win.NativeId(), [&](const testsupport::Screenshot& Shot) {
    ASSERT_EQ(Shot.Width, W);
    ASSERT_EQ(Shot.Height, H);
    // The X server rasterises the curve's anti-aliased edge itself: those pixels may differ a little, every other
    // pixel (flat colours, the half-transparent blend) is exact.
    int Worst = 0, Differ = 0;
    // The mask leaves the top byte out, so colour alone is compared. Differ counts unequal pixels
    // and Worst keeps the largest gap in one channel: FF0000 against F00000 adds one to Differ and
    // gives a gap of 15.
    for (size_t K = 0; K < Expected.size(); ++K) {
      if ((Shot.Pixels[K] & 0xFFFFFFu) != (Expected[K] & 0xFFFFFFu)) ++Differ;
      for (int Shift = 0; Shift < 24; Shift += 8)
        Worst = std::max(Worst, std::abs(int((Shot.Pixels[K] >> Shift) & 255) - int((Expected[K] >> Shift) & 255)));
    }
    EXPECT_LE(Worst, 24);
    EXPECT_LE(Differ, 300);  // about the ellipse's outline, of 30000 pixels
    EXPECT_EQ(Shot.Pixels[size_t(20) * W + 20], 0xFFFF0000u);  // red stays red
    // Pixel (170, 120) is right of the ellipse, which ends at 150, and inside the blue rectangle,
    // so it is blue over plain white with no curve edge near.
    EXPECT_EQ(Shot.Pixels[size_t(120) * W + 170], Expected[size_t(120) * W + 170]);  // the blend is exact
  });
}

TEST_F(UiFixture, RequestPaint_PaintsOnlyTheAreasAsked_CutToTheControl) {
  struct Case {
    std::vector<Rect> Ask;
    std::vector<Rect> Painted;
  };
  // The second case shows that two areas far apart stay two and are not merged into their bounding
  // box; the third is cut from 260 by 400 to the control's corner at 200 by 150.
  const Case Cases[] = {
      {{{10, 20, 30, 45}}, {{10, 20, 30, 45}}},
      {{{0, 0, 5, 5}, {100, 100, 120, 110}}, {{0, 0, 5, 5}, {100, 100, 120, 110}}},
      {{{190, 140, 260, 400}}, {{190, 140, 200, 150}}},
  };
  for (const Case& C : Cases) {
    Client.Paints.clear();
    // The requests are made back to back without running the loop, and must come out as one paint
    // holding all the areas.
    for (const Rect& R : C.Ask) Ctl.RequestPaint(int(R.Left), int(R.Top), int(R.Right), int(R.Bottom));
    ASSERT_TRUE(RunLoopUntil([&] { return !Client.Paints.empty(); }));
    // Gives a second, unwanted paint time to show up before the count is checked.
    RunLoopFor(30);
    ASSERT_EQ(Client.Paints.size(), 1u);
    ASSERT_EQ(Client.Paints[0].size(), C.Painted.size());
    for (size_t K = 0; K < C.Painted.size(); ++K) {
      EXPECT_EQ(Client.Paints[0][K].Left, C.Painted[K].Left);
      EXPECT_EQ(Client.Paints[0][K].Top, C.Painted[K].Top);
      EXPECT_EQ(Client.Paints[0][K].Right, C.Painted[K].Right);
      EXPECT_EQ(Client.Paints[0][K].Bottom, C.Painted[K].Bottom);
    }
  }
  // Outside the control nothing is asked for.
  Client.Paints.clear();
  Ctl.RequestPaint(300, 10, 320, 20);
  RunLoopFor(100);
  EXPECT_TRUE(Client.Paints.empty());
}

TEST_F(UiFixture, Pointer_PressMoveAndReleaseArriveInControlCoordinates_SecondQuickPressIsADoubleClick) {
  ASSERT_EQ(MoveTo(30, 40), 0);
  ASSERT_EQ(Xdotool({"mousedown", "1"}), 0);
  ASSERT_EQ(MoveTo(50, 45), 0);
  ASSERT_EQ(Xdotool({"mouseup", "1"}), 0);
  ASSERT_TRUE(RunLoopUntil([&] { return Client.Count("up") == 1; }));
  ASSERT_GE(Client.Mouse.size(), 3u);
  // The first event after the press moves is the press itself.
  size_t Down = 0;
  while (Client.MouseKinds[Down] != "down") ++Down;
  // Mouse and MouseKinds run in parallel, so an index found in one picks the event in the other.
  const auto& Press = Client.Mouse[Down];
  EXPECT_EQ(Press.X, 30);
  EXPECT_EQ(Press.Y, 40);
  EXPECT_EQ(Press.Button, plat::ui::MouseButton::Left);
  EXPECT_TRUE(Press.ShiftState & plat::ui::LeftButton);
  EXPECT_FALSE(Press.ShiftState & plat::ui::DoubleClick);
  const auto& Release = Client.Mouse.back();
  EXPECT_EQ(Release.X, 50);
  EXPECT_EQ(Release.Y, 45);
  EXPECT_TRUE(Client.Mouse[Down + 1].ShiftState & plat::ui::LeftButton);  // a move with the button held

  // The two parallel lists are cleared together to keep their indexes matched, and the log too, or
  // the first release would count towards the two awaited below.
  Client.Mouse.clear();
  Client.MouseKinds.clear();
  Client.Log.clear();
  // X button 3 is the right one. The presses come 50 ms apart, close enough to pair, while the
  // left press before them must not turn the first into a double click.
  ASSERT_EQ(Xdotool({"click", "--repeat", "2", "--delay", "50", "3"}), 0);
  ASSERT_TRUE(RunLoopUntil([&] { return Client.Count("up") == 2; }));
  std::vector<plat::ui::MouseEvent> Presses;
  for (size_t K = 0; K < Client.Mouse.size(); ++K)
    if (Client.MouseKinds[K] == "down") Presses.push_back(Client.Mouse[K]);
  ASSERT_EQ(Presses.size(), 2u);
  EXPECT_EQ(Presses[0].Button, plat::ui::MouseButton::Right);
  EXPECT_FALSE(Presses[0].ShiftState & plat::ui::DoubleClick);
  EXPECT_TRUE(Presses[1].ShiftState & plat::ui::DoubleClick);
}

TEST_F(UiFixture, Wheel_EachNotchArrivesAs120TowardsOrAwayFromTheUser) {
  ASSERT_EQ(MoveTo(20, 20), 0);
  // X reports wheel notches as clicks of button 4 (away from the user, +120) and button 5 (towards
  // the user, -120).
  ASSERT_EQ(Xdotool({"click", "4"}), 0);
  ASSERT_EQ(Xdotool({"click", "5"}), 0);
  ASSERT_TRUE(RunLoopUntil([&] { return Client.Wheels.size() == 2; }));
  EXPECT_EQ(Client.Wheels[0].Delta, 120);
  EXPECT_EQ(Client.Wheels[1].Delta, -120);
  EXPECT_EQ(Client.Wheels[0].X, 20);
}

TEST_F(UiFixture, Keys_ArriveAsDesignKeyCodes_TypingCharactersAndControlCodes_AndTabStaysHere) {
  FocusWindow();
  ASSERT_TRUE(Ctl.HasFocus());
  // Cleared after focusing, so that nothing recorded on the way to the focus is taken for a typed
  // key.
  Client.Log.clear();
  Client.Keys.clear();
  ASSERT_EQ(Xdotool({"key", "Escape", "Return", "Tab", "shift+Tab", "Left", "KP_Add", "a", "ctrl+c", "F2"}), 0);
  // F2 is sent last and has code 113, so its release means the keys before it have been handled.
  ASSERT_TRUE(RunLoopUntil([&] { return Client.Count("keyup 113") == 1; }));
  std::vector<uint16_t> Codes;
  // Leaves out Shift (16) and Ctrl (17), which shift+Tab and ctrl+c press as keys of their own.
  for (const auto& K : Client.Keys)
    if (K.Key != 16 && K.Key != 17) Codes.push_back(K.Key);
  EXPECT_EQ(Codes, (std::vector<uint16_t>{27, 13, 9, 9, 37, 107, 65, 67, 113}));
  // Only keys that type something give characters; Ctrl+C types 3.
  EXPECT_EQ(Client.Chars, (std::vector<std::string>{"+", "a", "\x03"}));
  EXPECT_TRUE(Ctl.HasFocus());  // Tab did not move GTK's focus away
  // Tab and shift+Tab both give code 9, so the list of codes cannot tell them apart; the shift
  // state can.
  bool SawShiftTab = false;
  for (const auto& K : Client.Keys) SawShiftTab |= K.Key == 9 && (K.ShiftState & plat::ui::ShiftKey);
  EXPECT_TRUE(SawShiftTab);

  // A key the client takes types nothing.
  Client.Chars.clear();
  // 65 is the code of the A key. The b typed after it shows that the keys came through and that
  // just the swallowed one lost its character.
  Client.SwallowKey = 65;
  ASSERT_EQ(Xdotool({"key", "a", "b"}), 0);
  ASSERT_TRUE(RunLoopUntil([&] { return Client.Count("keyup 66") == 1; }));
  EXPECT_EQ(Client.Chars, (std::vector<std::string>{"b"}));
}

TEST_F(UiFixture, Capture_KeepsThePointerHereWhileItIsOutside) {
  ASSERT_EQ(MoveTo(20, 20), 0);
  RunLoopFor(50);
  Ctl.SetCapture(true);
  ASSERT_TRUE(Ctl.Captured());
  Client.Mouse.clear();
  // With the control 200 by 150 this is (240, 180): positions outside are still counted from the
  // control's corner and are not clamped to its edge.
  ASSERT_EQ(MoveTo(W + 40, H + 30), 0);
  ASSERT_TRUE(RunLoopUntil([&] { return !Client.Mouse.empty() && Client.Mouse.back().X == W + 40; }));
  EXPECT_EQ(Client.Mouse.back().Y, H + 30);
  Ctl.SetCapture(false);
  EXPECT_FALSE(Ctl.Captured());
  // Cleared after the capture is let go, so that any event found below came without it.
  Client.Mouse.clear();
  ASSERT_EQ(MoveTo(W + 60, H + 40), 0);
  RunLoopFor(100);
  EXPECT_TRUE(Client.Mouse.empty());
}

// The text of a shown tooltip window, empty when none shows.
std::string ShownTooltip() {
  std::string Text;
  // The caller owns the returned list but not the windows in it, so the list alone is freed; the
  // same holds for the children's list below.
  GList* Windows = gtk_window_list_toplevels();
  for (GList* L = Windows; L; L = L->next) {
    GtkWidget* W = GTK_WIDGET(L->data);
    if (!gtk_widget_get_visible(W) || gtk_window_get_window_type(GTK_WINDOW(W)) != GTK_WINDOW_POPUP) continue;
    // Walks the widget tree with a stack instead of recursion, as a tooltip's label sits inside
    // nested containers. Texts of several labels would be joined, the last child's first.
    std::vector<GtkWidget*> Todo{W};
    while (!Todo.empty()) {
      GtkWidget* C = Todo.back();
      Todo.pop_back();
      if (GTK_IS_LABEL(C) && gtk_widget_get_visible(C)) Text += gtk_label_get_text(GTK_LABEL(C));
      if (GTK_IS_CONTAINER(C)) {
        GList* Kids = gtk_container_get_children(GTK_CONTAINER(C));
        for (GList* K = Kids; K; K = K->next) Todo.push_back(GTK_WIDGET(K->data));
        g_list_free(Kids);
      }
    }
  }
  g_list_free(Windows);
  return Text;
}

TEST_F(UiFixture, Hint_ShowsTheClientsTextWhileThePointerRests_AndNoneWhereItHasNone) {
  Client.HintText = "Zoom";
  Client.HintArea = {10, 10, 60, 40};
  ASSERT_EQ(MoveTo(20, 20), 0);
  ASSERT_EQ(MoveTo(21, 21), 0);
  ASSERT_TRUE(RunLoopUntil([] { return ShownTooltip() == "Zoom"; }, 5000));
  // Emptied before the pointer moves on, and (150, 120) is outside HintArea as well.
  Client.HintText.clear();
  ASSERT_EQ(MoveTo(150, 120), 0);
  ASSERT_EQ(MoveTo(151, 121), 0);
  // The shown tip goes; then, resting where there is no hint, none comes.
  ASSERT_TRUE(RunLoopUntil([] { return ShownTooltip().empty(); }));
  // Well beyond GTK 3's usual half-second tooltip delay, so a tip that wrongly came would be up by
  // now.
  RunLoopFor(1500);
  EXPECT_EQ(ShownTooltip(), "");
}

// Drags from a separate program through the display's own drag protocol.
class FileDrop : public UiFixture {
 protected:
  static constexpr int SourceLeft = 400, SourceTop = 300;

  // Starts the source program with its position, the path of a ready file and the addresses to
  // drag. The file's appearance is the sign that dragging may begin. Returns void because
  // ASSERT_TRUE leaves the function with a plain return.
  void StartSource(const std::vector<std::string>& Uris) {
    Ready = (Dir / "ready").string();
    std::vector<std::string> Args{LUMI_DRAG_SOURCE, std::to_string(SourceLeft), std::to_string(SourceTop), Ready};
    Args.insert(Args.end(), Uris.begin(), Uris.end());
    Source = std::make_unique<testsupport::Background>(Args);
    ASSERT_TRUE(RunLoopUntil([&] { return std::filesystem::exists(Ready); }, 10000));
    RunLoopFor(100);
  }

  // Presses on the source and moves in steps to the control's (X, Y); GTK starts the drag after a few pixels.
  void DragTo(double X, double Y) {
    const int SX = SourceLeft + 40, SY = SourceTop + 40;
    ASSERT_EQ(Xdotool({"mousemove", "--sync", std::to_string(SX), std::to_string(SY)}), 0);
    ASSERT_EQ(Xdotool({"mousedown", "1"}), 0);
    const plat::draw::Point To = Ctl.ToScreen(X, Y);
    for (int Step = 1; Step <= 12; ++Step) {
      // Worked out from the start point at each step, so rounding does not add up: over 120
      // pixels, step 1 is 10 along and step 12 exactly 120.
      const int PX = SX + int((To.X - SX) * Step / 12), PY = SY + int((To.Y - SY) * Step / 12);
      ASSERT_EQ(Xdotool({"mousemove", std::to_string(PX), std::to_string(PY)}), 0);
      // The drop target lives in this process, so the loop must run between steps for it to answer
      // the drag.
      testsupport::RunLoopAfterInput(40);
    }
  }

  // Declared before Source and so destroyed after it: the folder outlasts the object that runs the
  // program.
  testsupport::TempDir Dir;
  std::string Ready;
  std::unique_ptr<testsupport::Background> Source;
};

TEST_F(FileDrop, TheFilesOfADropFromAnotherProgramArriveInOrderAtTheLastMotion_WithoutALeaveFirst) {
  const std::string A = (Dir / "first photo.png").string(), B = (Dir / "b\xC3\xA9.jpg").string();
  // Escapes the space and the accented letter for the address; StartSource's strings copy the
  // result, so it can be freed right after the call.
  gchar* UA = g_filename_to_uri(A.c_str(), nullptr, nullptr);
  gchar* UB = g_filename_to_uri(B.c_str(), nullptr, nullptr);
  // The last is a name that is not UTF-8, legal here: it arrives as the file system's bytes, so it still opens.
  StartSource({UA, "http://example.org/x.png", UB, "file:///tmp/n%FF.png"});
  g_free(UA);
  g_free(UB);
  DragTo(60, 70);
  ASSERT_TRUE(RunLoopUntil([&] { return Client.Count("drag motion") > 0; }));
  ASSERT_EQ(Xdotool({"mouseup", "1"}), 0);
  ASSERT_TRUE(RunLoopUntil([&] { return Client.Count("drop") == 1; }));
  // Lets a late leave or a second enter reach the log before the counts are checked.
  RunLoopFor(100);
  EXPECT_EQ(Client.Count("drag enter"), 1u);
  EXPECT_EQ(Client.Count("drag leave"), 0u);
  const plat::ui::DropFiles& Dropped = Client.DropsSeen.back();
  ASSERT_EQ(Dropped.Files.size(), 4u);
  EXPECT_EQ(Dropped.Files[0], A);
  // The web address names no local file, yet keeps its place as an empty entry, so the indexes
  // still match the dragged order.
  EXPECT_TRUE(Dropped.Files[1].empty());
  EXPECT_EQ(Dropped.Files[2], B);
  EXPECT_EQ(Dropped.Files[3], "/tmp/n\xFF.png");
  EXPECT_EQ(Client.DropPoints.back().X, 60);
  EXPECT_EQ(Client.DropPoints.back().Y, 70);
  // Every motion already knew the files.
  for (const auto& Seen : Client.DropsSeen) EXPECT_EQ(Seen.Files.size(), 4u);
}

TEST_F(FileDrop, ADragThatLeavesWithoutDroppingEndsWithALeave) {
  StartSource({"file:///tmp/x.png"});
  DragTo(60, 70);
  ASSERT_TRUE(RunLoopUntil([&] { return Client.Count("drag motion") > 0; }));
  ASSERT_EQ(Xdotool({"mousemove", "--sync", "700", "500"}), 0);
  // The leave is awaited before the button is let go, so the release surely happens off the
  // control.
  ASSERT_TRUE(RunLoopUntil([&] { return Client.Count("drag leave") == 1; }));
  ASSERT_EQ(Xdotool({"mouseup", "1"}), 0);
  testsupport::RunLoopAfterInput(200);
  EXPECT_EQ(Client.Count("drop"), 0u);
}

}  // namespace
