/*
 * Checks window placement, size limits, control layout and close requests against a live X
 * display. Changes take effect asynchronously, so a test asks for one, runs the event loop until
 * the client, a control or xdotool shows the result, and then compares the remaining values.
 * Expected numbers build on the fixture's 200 by 150 window at (100, 80).
 */
#include "ui/Window.h"

#include <gtest/gtest.h>

#include "UiFixture.h"

namespace {

using namespace uitest;
using testsupport::RunLoopUntil;

// Runs xdotool, which prints KEY=value lines, and parses the number after Key; atoi stops at the
// line's end. A missing key gives -1, so a caller that polls simply tries again.
int Geometry(uint64_t Id, const char* Key) {
  std::string Out;
  testsupport::RunProgram({"xdotool", "getwindowgeometry", "--shell", std::to_string(Id)}, &Out);
  const std::string K = std::string(Key) + "=";
  const size_t At = Out.find(K);
  return At == std::string::npos ? -1 : std::atoi(Out.c_str() + At + K.size());
}

TEST_F(UiFixture, Window_MoveAndResize_ReachTheScreenAndTheControl) {
  EXPECT_EQ(Geometry(Win.NativeId(), "X"), Left);
  EXPECT_EQ(Geometry(Win.NativeId(), "WIDTH"), W);
  EXPECT_EQ(Client.Width, W);
  Win.Move(Left + 37, Top + 11);
  Win.Resize(320, 240);
  ASSERT_TRUE(RunLoopUntil([&] { return Client.Width == 320 && Client.Height == 240; }));
  // The new size reaching the client does not show that the move is done, so Y is awaited
  // separately, until it reads 80 + 11 = 91.
  ASSERT_TRUE(RunLoopUntil([&] { return Geometry(Win.NativeId(), "Y") == Top + 11; }));
  EXPECT_EQ(Geometry(Win.NativeId(), "X"), Left + 37);
  EXPECT_EQ(Win.Left(), Left + 37);
  EXPECT_EQ(Win.Top(), Top + 11);
  EXPECT_EQ(Win.Width(), 320);
  EXPECT_EQ(Win.Height(), 240);
  EXPECT_EQ(Ctl.Width(), 320);
}

TEST_F(UiFixture, Window_ResizeBelowTheMinimumStopsThere_NeverAtZeroOrBelow) {
  // GTK criticals fail the test run, so a zero or negative size would show.
  Win.Resize(0, -40);
  ASSERT_TRUE(RunLoopUntil([&] { return Client.Width == 1 && Client.Height == 1; }));
  Win.SetMinSize(50, 40);
  Win.Resize(10, 300);
  // Each dimension is limited by itself: 10 rises to the minimum of 50, while 300 is above 40 and
  // stays.
  ASSERT_TRUE(RunLoopUntil([&] { return Client.Width == 50 && Client.Height == 300; }));
  EXPECT_EQ(Geometry(Win.NativeId(), "WIDTH"), 50);
}

struct Quiet : plat::ui::ControlClient {};

TEST_F(UiFixture, Window_AlignedControlsShareTheClientAreaEdgesFirst_OthersKeepTheirBounds) {
  Quiet C1, C2, C3, C4, C5;
  plat::ui::Control Top{C1}, Left{C2}, Bottom{C3}, Free{C4}, Rest{C5};
  Win.SetContent(nullptr);
  // Placed first, yet expected to get only what the edges leave, so the order of placing must not
  // decide its share.
  Win.PlaceControl(&Rest, plat::ui::Align::Client, 0, 0, 0, 0);
  Win.PlaceControl(&Top, plat::ui::Align::Top, 0, 0, 10, 30);
  Win.PlaceControl(&Left, plat::ui::Align::Left, 0, 0, 40, 10);
  Win.PlaceControl(&Bottom, plat::ui::Align::Bottom, 0, 0, 10, 20);
  Win.PlaceControl(&Free, plat::ui::Align::None, 120, 50, 33, 22);
  ASSERT_TRUE(RunLoopUntil([&] { return Rest.Width() == W - 40 && Free.Height() == 22; }));
  struct Case {
    plat::ui::Control* Ctl;
    int L, T, Wd, Ht;
  };
  // Top and Bottom span the full width of 200 and leave 150 - 30 - 20 = 100 of height. Left takes
  // 40 of the width there and Rest the other 160. A size given along the edge, such as Top's width
  // of 10, gives way to the layout. Free lies over Rest and takes no space from it.
  const Case Cases[] = {{&Top, 0, 0, W, 30},
                        {&Bottom, 0, H - 20, W, 20},
                        {&Left, 0, 30, 40, H - 50},
                        {&Rest, 40, 30, W - 40, H - 50},
                        {&Free, 120, 50, 33, 22}};
  for (const Case& C : Cases) {
    int L = -1, T = -1, Wd = -1, Ht = -1;
    ASSERT_TRUE(Win.ControlBounds(C.Ctl, L, T, Wd, Ht));
    EXPECT_EQ(L, C.L);
    EXPECT_EQ(T, C.T);
    EXPECT_EQ(Wd, C.Wd);
    EXPECT_EQ(Ht, C.Ht);
    EXPECT_EQ(C.Ctl->Width(), C.Wd);
    EXPECT_EQ(C.Ctl->Height(), C.Ht);
  }
  // Win belongs to the fixture and outlives these local controls, so they are taken out before
  // they are destroyed.
  for (plat::ui::Control* C : {&Top, &Left, &Bottom, &Free, &Rest}) Win.RemoveControl(C);
  int L = 0, T = 0, Wd = 0, Ht = 0;
  EXPECT_FALSE(Win.ControlBounds(&Top, L, T, Wd, Ht));
}

TEST_F(UiFixture, Window_CentresOnTheScreen_AndKeepsWithinItsMaximumSize) {
  Win.SetMaxSize(260, 180);
  Win.Resize(900, 900);
  ASSERT_TRUE(RunLoopUntil([&] { return Client.Width == 260 && Client.Height == 180; }));
  // Centring follows the wait for the limited size, since the expected position depends on it:
  // (1600 - 260) / 2 = 670 and (1200 - 180) / 2 = 510, on a 1600 by 1200 screen.
  Win.CenterOnScreen();
  ASSERT_TRUE(RunLoopUntil([&] { return Geometry(Win.NativeId(), "X") == (1600 - 260) / 2; }));
  EXPECT_EQ(Geometry(Win.NativeId(), "Y"), (1200 - 180) / 2);
}

// Closing the main window while a modal one works (a long export) must not be lost: the request reaches the
// window's handler, once; the modal window's own requests reach its handler as before.
TEST_F(UiFixture, Window_ACloseRequestToAWindowAModalWindowHoldsBackReachesItsHandler) {
  plat::ui::Window Modal;
  // Starts at x = 100 + 200 + 20 = 320, clear of the main window's right edge.
  Modal.Move(Left + W + 20, Top);
  Modal.Resize(120, 80);
  Modal.SetModal(true);
  int ModalCloses = 0;
  Modal.SetOnCloseRequest([&] { ++ModalCloses; });
  Modal.Show();
  ASSERT_TRUE(RunLoopUntil([&] { return Modal.NativeId() != 0; }));
  int Closes = 0;
  Win.SetOnCloseRequest([&] { ++Closes; });

  testsupport::AskToClose(Win.NativeId());
  ASSERT_TRUE(RunLoopUntil([&] { return Closes > 0; }));
  EXPECT_EQ(Closes, 1);
  // The handler only counts, so the request by itself must leave the window showing.
  EXPECT_TRUE(Win.Visible());
  testsupport::AskToClose(Modal.NativeId());
  ASSERT_TRUE(RunLoopUntil([&] { return ModalCloses > 0; }));
  EXPECT_EQ(ModalCloses, 1);
  // Read again after the loop has run further: the modal window's request must not reach this
  // handler.
  EXPECT_EQ(Closes, 1);
}

}  // namespace
