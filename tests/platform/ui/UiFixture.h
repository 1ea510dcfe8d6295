/*
 * Gives UI tests a live window to act on: pointer moves and window focus go in through xdotool,
 * and the results are read from the recorder. SetUp attaches the control and waits until it has
 * painted and the window has a native id, so a test body can use screen coordinates at once.
 * Callbacks append to the recorder's lists as the event loop turns, so a test provokes something,
 * runs the loop until a condition holds and then reads the lists.
 */
#pragma once
// A borderless window at a known place holding one control whose client records everything it is told.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "support/Display.h"
#include "ui/Control.h"
#include "ui/Window.h"

namespace uitest {

using plat::draw::Rect;

// Nothing here clears the lists, so Paints already has an entry when a test body starts. Paints,
// wheel turns and size changes leave no entry in Log.
struct Recorder : plat::ui::ControlClient {
  std::vector<std::string> Log;
  std::vector<std::vector<Rect>> Paints;
  std::function<void(plat::draw::Context&)> Painter;
  std::vector<plat::ui::MouseEvent> Mouse;
  std::vector<std::string> MouseKinds;  // "down", "move" or "up" for each entry of Mouse
  std::vector<plat::ui::WheelEvent> Wheels;
  std::vector<plat::ui::KeyEvent> Keys;
  std::vector<std::string> Chars;
  std::vector<plat::ui::DropFiles> DropsSeen;
  std::vector<plat::draw::Point> DropPoints;
  uint16_t SwallowKey = 0;
  std::string HintText;
  Rect HintArea;
  int Width = 0, Height = 0;

  void Paint(plat::draw::Context& C, std::span<const Rect> Dirty) override {
    Paints.emplace_back(Dirty.begin(), Dirty.end());
    if (Painter) Painter(C);
  }
  void SizeChanged(int W, int H) override {
    Width = W;
    Height = H;
  }
  void MouseDown(const plat::ui::MouseEvent& E) override {
    Log.push_back("down");
    MouseKinds.push_back("down");
    Mouse.push_back(E);
  }
  void MouseMove(const plat::ui::MouseEvent& E) override {
    Log.push_back("move");
    MouseKinds.push_back("move");
    Mouse.push_back(E);
  }
  void MouseUp(const plat::ui::MouseEvent& E) override {
    Log.push_back("up");
    MouseKinds.push_back("up");
    Mouse.push_back(E);
  }
  void MouseWheel(const plat::ui::WheelEvent& E) override { Wheels.push_back(E); }
  // Log and Keys take the key as it arrived, before a match with SwallowKey sets it to 0 in the
  // caller's event. With SwallowKey at its default of 0, no event is altered.
  void KeyDown(plat::ui::KeyEvent& E) override {
    Log.push_back("keydown " + std::to_string(E.Key));
    Keys.push_back(E);
    if (E.Key == SwallowKey) E.Key = 0;
  }
  void KeyUp(plat::ui::KeyEvent& E) override { Log.push_back("keyup " + std::to_string(E.Key)); }
  void KeyChar(const std::string& Utf8) override {
    Log.push_back("char");
    Chars.push_back(Utf8);
  }
  void FocusChanged(bool Focused) override { Log.push_back(Focused ? "focus in" : "focus out"); }
  // The position is ignored: one text and area answer for the whole control, and an empty HintText
  // means no hint.
  bool QueryHint(double, double, std::string& Text, Rect& Area) override {
    Text = HintText;
    Area = HintArea;
    return !Text.empty();
  }
  void DragEnter() override { Log.push_back("drag enter"); }
  // Motions and drops share DropsSeen and DropPoints, which stay matched index for index; only Log
  // tells the two apart.
  bool DragMotion(const plat::ui::DropFiles& Files, double X, double Y) override {
    Log.push_back("drag motion");
    DropsSeen.push_back(Files);
    DropPoints.push_back({X, Y});
    return true;
  }
  void DragLeave() override { Log.push_back("drag leave"); }
  bool DragDrop(const plat::ui::DropFiles& Files, double X, double Y) override {
    Log.push_back("drop");
    DropsSeen.push_back(Files);
    DropPoints.push_back({X, Y});
    return true;
  }

  // Matches whole entries: after one press of key 65, "keydown 65" counts 1 and "keydown" counts
  // 0.
  size_t Count(const std::string& Entry) const {
    size_t N = 0;
    for (const std::string& L : Log) N += L == Entry;
    return N;
  }
};

class UiFixture : public ::testing::Test {
 protected:
  static constexpr int Left = 100, Top = 80, W = 200, H = 150;

  void SetUp() override {
    Win.Move(Left, Top);
    Win.Resize(W, H);
    Win.SetContent(&Ctl);
    Win.Show();
    ASSERT_TRUE(testsupport::RunLoopUntil([&] { return !Client.Paints.empty() && Win.NativeId() != 0; }));
    testsupport::RunLoopFor(50);
  }

  // Screen position of a point of the control.
  std::string ScreenX(double X) const { return std::to_string(int(Ctl.ToScreen(X, 0).X)); }
  std::string ScreenY(double Y) const { return std::to_string(int(Ctl.ToScreen(0, Y).Y)); }
  // xdotool's --sync waits for a move, so a move to where the pointer already is is skipped.
  int MoveTo(double X, double Y) {
    // Compared in whole pixels: with the pointer at 10.2, 5, a move to 10.9, 5 returns 0 without
    // running xdotool.
    const plat::draw::Point P = Ctl.PointerPosition();
    if (int(P.X) == int(X) && int(P.Y) == int(Y)) return 0;
    return testsupport::Xdotool({"mousemove", "--sync", ScreenX(X), ScreenY(Y)});
  }
  // The result of the wait is not passed on, so a test that depends on focus has to check HasFocus
  // itself.
  void FocusWindow() {
    testsupport::Xdotool({"windowfocus", "--sync", std::to_string(Win.NativeId())});
    Ctl.TakeFocus();
    testsupport::RunLoopUntil([&] { return Ctl.HasFocus(); });
  }

  // Opened before any widget is made.
  bool Opened = testsupport::OpenTestDisplayOrAbort();
  // The order of these members matters: Ctl is built on Client, and destruction runs backwards, so
  // Win goes while its content still exists.
  Recorder Client;
  plat::ui::Control Ctl{Client};
  plat::ui::Window Win{true};
};

}  // namespace uitest
