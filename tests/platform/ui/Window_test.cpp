#include "ui/Window.h"

#include <gtest/gtest.h>

#include "UiFixture.h"

namespace {

using namespace uitest;
using testsupport::RunLoopUntil;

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
  ASSERT_TRUE(RunLoopUntil([&] { return Client.Width == 50 && Client.Height == 300; }));
  EXPECT_EQ(Geometry(Win.NativeId(), "WIDTH"), 50);
}

}  // namespace
