// The window-bound scene when its own handlers free the form it lives in, when the pointer grab is lost or the
// window hidden in the middle of a press, and with drops and sizes from the edges of what can happen.
#include <glib.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "SceneFixture.h"
#include "foundation/Timer.h"
#include "support/TempDir.h"
#include "ui/Control.h"
#include "ui/Window.h"

namespace {

using namespace scenetest;

// Runs a hook at the very end of each handler: nothing of the object is touched after it.
class TFreer : public TvxVisualObject {
 public:
  using TvxVisualObject::TvxVisualObject;
  // Hooks left empty do nothing. DialogFor and KeyFor choose the key or character that sets off
  // the first two.
  std::function<void()> OnDialog, OnKey, OnDrop, OnPaint;
  uint16_t DialogFor = 0;
  char16_t KeyFor = 0;

  void DialogKey(uint16_t& Key, TShiftState Shift) override {
    // Decided before the base call, since Key is passed by reference and may be changed there.
    const bool mine = Key == DialogFor;
    TvxVisualObject::DialogKey(Key, Shift);
    if (mine && OnDialog) OnDialog();
  }
  void KeyDown(uint16_t& Key, char16_t& KeyChar, TShiftState Shift) override {
    const bool mine = KeyChar == KeyFor;
    TvxVisualObject::KeyDown(Key, KeyChar, Shift);
    if (mine && OnKey) OnKey();
  }
  void DragOver(const TvxDragObject&, const TvxPoint&, bool& Accept) override { Accept = true; }
  void DragDrop(const TvxDragObject& Data, const TvxPoint& Point) override {
    Log.push_back("dropped");
    TvxVisualObject::DragDrop(Data, Point);
    if (OnDrop) OnDrop();
  }
  void Paint() override {
    // Draws nothing itself, so after the hook has freed the form nothing more happens here.
    if (OnPaint) OnPaint();
  }
};

// Makes the fixture's scene and coordinate helpers public, because the callbacks and case
// functions below reach them from outside, through a Lifetime pointer or reference.
class Lifetime : public SceneFixture {
 public:
  using SceneFixture::Scene;
  using SceneFixture::SX;
  using SceneFixture::SY;
  // Frees the form now; the fixture then has nothing left to free.
  void FreeForm() {
    // The member is cleared before Free, so whatever runs during the destruction, and TearDown
    // after it, finds no form.
    TCustomForm* f = Form;
    Form = nullptr;
    f->Free();
  }
  TFreer* AddFreer(TvxRect R) {
    auto* f = new TFreer(Scene);
    f->SetBounds(R.Left, R.Top, R.Right - R.Left, R.Bottom - R.Top);
    f->SetParent(Root);
    return f;
  }
  // Leaves the button held down; the test has to release it, or the held button would carry over
  // into what follows.
  void Press(double X, double Y) {
    MoveTo(X, Y);
    ASSERT_EQ(Xdotool({"mousedown", "1"}), 0);
  }
  // Starts xdotool without waiting: the loop that has to see its input is a modal one.
  static void StartXdotool(std::vector<std::string> Args) {
    // Args is a copy of the caller's list, so it can be extended here and its strings lent to Argv
    // as writable pointers. They stay alive until the spawn call has returned.
    Args.insert(Args.begin(), "xdotool");
    std::vector<gchar*> Argv;
    for (std::string& A : Args) Argv.push_back(A.data());
    Argv.push_back(nullptr);
    g_spawn_async(nullptr, Argv.data(), nullptr, G_SPAWN_SEARCH_PATH, nullptr, nullptr, nullptr, nullptr);
  }
};

TEST_F(Lifetime, ShowModal_EndsAsCancelWhenTheFormsOwnTimerOrMouseHandlerFreesIt) {
  for (const bool ByTimer : {true, false}) {
    SCOPED_TRACE(ByTimer ? "timer" : "mouse");
    // The first round uses the form from SetUp. Its handler frees that form, so the second round
    // needs a new one.
    if (!Form) SetUp();
    const TWeak<TCustomForm> alive(Form);
    if (ByTimer) {
      // The timer belongs to the form, so its own handler destroys it while it is still being
      // called.
      auto* t = new TvxTimer(Form);
      t->SetInterval(100);
      TNotifyEvent e;
      e = [this](TPersistent*) { FreeForm(); };
      t->SetOnTimer(e);
    } else {
      Scene->OnMouseDown = [this](TPersistent*, TMouseButton, TShiftState, int32_t, int32_t) { FreeForm(); };
      // ShowModal blocks, so the click has to be scheduled beforehand. The screen position is
      // worked out when the timeout fires, with the window already shown.
      g_timeout_add(300, [](gpointer Data) {
        auto* self = static_cast<Lifetime*>(Data);
        StartXdotool({"mousemove", self->SX(150), self->SY(100), "click", "1"});
        return gboolean(G_SOURCE_REMOVE);
      }, this);
    }
    // The form is gone by the time its modal loop ends, so the result cannot be read from it;
    // mrCancel is what a caller gets then.
    EXPECT_EQ(Form->ShowModal(), mrCancel);
    EXPECT_FALSE(alive);
    // Gives events still queued for the dead window time to arrive, so a late use of freed objects
    // would show up here.
    RunLoopFor(100);
  }
}

// Each case lets a different stage of key handling free the form: the scene's event, the dialog
// key, the object's typed character. Whichever stage it is, the later ones must not touch the
// scene again.
TEST_F(Lifetime, Keys_AHandlerThatFreesTheFormEndsTheKeysDispatch) {
  struct Case {
    const char* Name;
    std::string Key;                                // typed by the display
    std::function<void(Lifetime&, TFreer&)> Arm;    // makes some handler free the form
  };
  const Case Cases[] = {
      {"the control's key-down event, before the character", "a",
       [](Lifetime& T, TFreer&) {
         // The scene holds this handler, so it is destroyed during its own call.
         T.Scene->OnKeyDown = [&T](TPersistent*, uint16_t&, TShiftState) { T.FreeForm(); };
       }},
      {"a default button taking Enter", "Return",
       [](Lifetime& T, TFreer& F) {
         F.DialogFor = 13;
         F.OnDialog = [&T] { T.FreeForm(); };
       }},
      {"a cancel button taking Esc", "Escape",
       [](Lifetime& T, TFreer& F) {
         F.DialogFor = 27;
         F.OnDialog = [&T] { T.FreeForm(); };
       }},
      {"the focused object on its typed character", "x",
       [](Lifetime& T, TFreer& F) {
         F.KeyFor = u'x';
         F.OnKey = [&T] { T.FreeForm(); };
       }},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.Name);
    if (!Form) SetUp();
    TFreer* F = AddFreer({10, 10, 60, 60});
    F->SetCanFocused(true);
    C.Arm(*this, *F);
    ShowAndSettle();
    Focus();
    // The window gets the keyboard first, then the object inside the scene; a typed key needs both
    // to reach F.
    F->SetFocus();
    const TWeak<TCustomForm> alive(Form);
    ASSERT_EQ(Xdotool({"key", C.Key}), 0);
    ASSERT_TRUE(RunLoopUntil([&] { return !alive; }));
    RunLoopFor(100);
  }
  // The Command shortcut path, called as the window glue calls it.
  if (!Form) SetUp();
  TFreer* F = AddFreer({10, 10, 60, 60});
  F->SetCanFocused(true);
  F->SetFocus();
  // Lower case, although the key code below is 'C': the hook compares the character, and the scene
  // hands the Command combination on as a small letter.
  F->KeyFor = u'c';
  F->OnKey = [this] { FreeForm(); };
  uint16_t Key = 'C';
  Scene->KeyDown(Key, {ssMeta});
  // The call is direct, so the form is already gone on return and no loop has to run.
  EXPECT_EQ(Form, nullptr);
}

TEST_F(Lifetime, AFileDropWhoseTargetFreesTheFormEndsTheDropCleanly) {
  TFreer* F = AddFreer({50, 50, 250, 180});
  F->OnDrop = [this] { FreeForm(); };
  ShowAndSettle();
  testsupport::TempDir Dir;
  const std::string Ready = (Dir / "ready").string();
  // The drag comes from another process, which creates the Ready file when it can be used;
  // pressing earlier would miss its window.
  testsupport::Background Source({LUMI_DRAG_SOURCE, "600", "500", Ready, "file:///tmp/a.png"});
  ASSERT_TRUE(RunLoopUntil([&] { return std::filesystem::exists(Ready); }, testsupport::ProgramStartMs));
  RunLoopFor(100);
  ASSERT_EQ(Xdotool({"mousemove", "--sync", "640", "540"}), 0);
  ASSERT_EQ(Xdotool({"mousedown", "1"}), 0);
  const int TX = std::stoi(SX(150)), TY = std::stoi(SY(100));
  // Moves in twelve steps with the loop running in between, so that the scene can answer the drag
  // on the way. With TX = 270 the first step goes to 640 - 370 / 12 = 610, and the last lands
  // exactly on TX.
  for (int Step = 1; Step <= 12; ++Step) {
    ASSERT_EQ(Xdotool({"mousemove", std::to_string(640 + (TX - 640) * Step / 12),
                       std::to_string(540 + (TY - 540) * Step / 12)}), 0);
    RunLoopFor(40);
  }
  // Taken just before the release, since the drop is what frees the form.
  const TWeak<TCustomForm> alive(Form);
  ASSERT_EQ(Xdotool({"mouseup", "1"}), 0);
  ASSERT_TRUE(RunLoopUntil([&] { return !alive; }));
  EXPECT_TRUE(Logged("dropped"));
  RunLoopFor(200);
}

TEST_F(Lifetime, AnObjectDragWhoseTargetFreesTheFormEndsTheReleaseCleanly) {
  TBox* A = Add("a", {20, 20, 80, 80}, 0xFFFF0000);
  A->SetDragMode(vgDragAutomatic);
  TFreer* B = AddFreer({150, 20, 250, 120});
  B->OnDrop = [this] { FreeForm(); };
  ShowAndSettle();
  Press(50, 50);
  // An automatic drag begins with the press, but the test must see it running before it moves on
  // to the target.
  ASSERT_TRUE(RunLoopUntil([&] { return Scene->NativeDragObject() == A; }));
  // Both points lie on B, which spans 150 to 250 across and 20 to 120 down, so B is the target at
  // the release.
  MoveTo(190, 60);
  MoveTo(200, 70);
  const TWeak<TCustomForm> alive(Form);
  ASSERT_EQ(Xdotool({"mouseup", "1"}), 0);
  ASSERT_TRUE(RunLoopUntil([&] { return !alive; }));
  EXPECT_TRUE(Logged("dropped"));
  RunLoopFor(100);
}

TEST_F(Lifetime, APaintHandlerThatFreesTheFormEndsThePaint) {
  TFreer* F = AddFreer({10, 10, 100, 100});
  AddFreer({120, 10, 200, 100});  // painted after the first, if the paint went on
  ShowAndSettle();
  const TWeak<TCustomForm> alive(Form);
  // Set after the first frames are through, so the form is freed by the repaint asked for below
  // and not while it is being shown.
  F->OnPaint = [this] { FreeForm(); };
  F->Repaint();
  ASSERT_TRUE(RunLoopUntil([&] { return !alive; }));
  RunLoopFor(100);
}

// Another window of the program taking the pointer grab, as a menu or a pop-up does.
struct Grabber : plat::ui::ControlClient {
  plat::ui::Control Ctl{*this};
  // Declared after Ctl, so it is destroyed first, while the content it points to still exists.
  plat::ui::Window Win{true};
  Grabber() {
    // Clear of the form, which covers 120 to 420 across and 90 to 290 down, so it does not get in
    // the way of the pointer.
    Win.Move(700, 600);
    Win.Resize(40, 40);
    Win.SetContent(&Ctl);
    Win.Show();
    // The control needs its view before it can take the grab.
    RunLoopUntil([&] { return Ctl.HasView(); });
  }
  void Grab() { Ctl.SetCapture(true); }
};

TEST_F(Lifetime, LostGrab_EndsAWindowMove_TheWindowNoLongerFollowsThePointer) {
  Add("a", {20, 20, 80, 80}, 0xFFFF0000);
  ShowAndSettle();
  Grabber Other;
  // The point is beside the box and the root takes no hits, so this press starts moving the
  // window.
  Press(200, 150);
  RunLoopFor(50);
  // The press was at scene point (200, 150). Going to (210, 155) is 10 right and 5 down, so the
  // form moves from 120 to 130 across.
  ASSERT_EQ(Xdotool({"mousemove", std::to_string(Left + 210), std::to_string(Top + 155)}), 0);
  ASSERT_TRUE(RunLoopUntil([&] { return Form->Left() == Left + 10; }));
  Other.Grab();
  ASSERT_TRUE(Other.Ctl.Captured());
  // The display tells of the lost grab with the next thing that happens, here a move.
  ASSERT_EQ(Xdotool({"mousemove", std::to_string(Left + 215), std::to_string(Top + 160)}), 0);
  testsupport::RunLoopAfterInput(100);
  ASSERT_EQ(Xdotool({"mouseup", "1"}), 0);  // lands in the other window: the press is over for the display
  RunLoopFor(50);
  Other.Ctl.SetCapture(false);
  // With no button held the window stays where it is, whatever the pointer does.
  for (int Step = 1; Step <= 3; ++Step) {
    ASSERT_EQ(Xdotool({"mousemove", std::to_string(Left + 100 - Step * 30), std::to_string(Top + 100 - Step * 20)}),
              0);
    RunLoopFor(60);
  }
  // Still the place reached before the grab was lost: neither the move to (215, 160) nor the three
  // steps after it counted.
  EXPECT_EQ(Form->Left(), Left + 10);
  EXPECT_EQ(Form->Top(), Top + 5);
}

TEST_F(Lifetime, LostGrab_LetsGoOfTheCapturedObject_AndCancelsAnObjectDrag) {
  TBox* A = Add("a", {20, 20, 80, 80}, 0xFFFF0000);
  A->SetAutoCapture(true);
  TBox* D = Add("d", {100, 20, 140, 80}, 0xFF00FF00);
  D->SetDragMode(vgDragAutomatic);
  TBox* B = Add("b", {180, 20, 280, 120}, 0xFF0000FF);
  B->AcceptDrops = true;
  ShowAndSettle();
  Grabber Other;

  Press(30, 40);
  ASSERT_TRUE(RunLoopUntil([&] { return Scene->GetCaptured() == A; }));
  Other.Grab();
  MoveTo(32, 42);
  // The object gets a mouse-up although the button is still held. Its position is that of the
  // press, (30, 40) less the box's (20, 20), and not of the later move to (32, 42).
  ASSERT_TRUE(RunLoopUntil([&] { return Logged("a.up 10,20"); })) << testing::PrintToString(Log);
  EXPECT_EQ(Scene->GetCaptured(), nullptr);
  // Ends the real press too, so that the next one starts with no button down.
  ASSERT_EQ(Xdotool({"mouseup", "1"}), 0);
  testsupport::RunLoopAfterInput(50);
  Other.Ctl.SetCapture(false);

  Log.clear();
  Press(120, 50);
  ASSERT_TRUE(RunLoopUntil([&] { return Scene->NativeDragObject() == D; }));
  MoveTo(200, 60);
  MoveTo(210, 70);
  ASSERT_TRUE(RunLoopUntil([&] { return Logged("b.dragenter"); }));
  Other.Grab();
  MoveTo(212, 72);
  // Losing the grab cancels the drag: the target is told that it left, and the release that
  // follows must not drop on it.
  ASSERT_TRUE(RunLoopUntil([&] { return Scene->NativeDragObject() == nullptr; }));
  EXPECT_TRUE(Logged("b.dragleave"));
  ASSERT_EQ(Xdotool({"mouseup", "1"}), 0);
  testsupport::RunLoopAfterInput(100);
  Other.Ctl.SetCapture(false);
  EXPECT_FALSE(Logged("b.drop 210,70"));
}

TEST_F(Lifetime, HidingTheWindowMidPress_ReleasesTheCapture) {
  TBox* A = Add("a", {20, 20, 80, 80}, 0xFFFF0000);
  A->SetAutoCapture(true);
  ShowAndSettle();
  Press(30, 40);
  ASSERT_TRUE(RunLoopUntil([&] { return Scene->GetCaptured() == A; }));
  Form->Hide();
  ASSERT_TRUE(RunLoopUntil([&] { return Logged("a.up 10,20"); })) << testing::PrintToString(Log);
  EXPECT_EQ(Scene->GetCaptured(), nullptr);
  // The window is hidden but the display still holds the button, which must not stay down for the
  // next test.
  ASSERT_EQ(Xdotool({"mouseup", "1"}), 0);
  testsupport::RunLoopAfterInput(50);
}

TEST_F(Lifetime, MouseMove_NeverMovesOrSizesTheWindowWithoutAButtonHeld) {
  TGrip* Grip = new TGrip(Scene, "grip", 0xFF808080);
  Grip->SetBounds(W - 16, H - 16, 16, 16);
  Grip->SetParent(Root);
  ShowAndSettle();
  // One round presses on the bare scene, which would move the window, the other on the grip, which
  // would size it. The grip's point is (292, 192), the middle of its 16 × 16 square.
  for (const bool OnGrip : {false, true}) {
    const float X = OnGrip ? W - 8 : 150, Y = OnGrip ? H - 8 : 100;
    Scene->MouseDown(mbLeft, {ssLeft}, X, Y);
    Scene->MouseMove({}, X + 40, Y + 30);
    // The shift state claims the left button, yet the display holds none, so even this must not
    // make the window follow.
    Scene->MouseMove({ssLeft}, X + 60, Y + 50);
    RunLoopFor(100);
    EXPECT_EQ(Form->Left(), Left);
    EXPECT_EQ(Form->Width(), W);
  }
}

TEST_F(Lifetime, AddUpdateRect_AnEdgeBeyondTheIntegersStillAsksForTheRepaintToTheControlsEdge) {
  TBox* Far = Add("far", {100, 100, 120, 120}, 0xFF00FF00);
  ShowAndSettle();
  Far->Paints = 0;
  // Both far edges exceed 2147483647, the largest 32-bit integer. Converting such a float directly
  // has no defined result in C++, so the edge has to be limited first; the checks below expect it
  // at the control's own 300 × 200.
  Scene->AddUpdateRect(MakeRect(90, 90, 3.0e9f, 2.2e10f));
  ASSERT_TRUE(RunLoopUntil([&] { return Far->Paints > 0; }));
  ASSERT_FALSE(Far->SeenRects.empty());
  EXPECT_EQ(Far->SeenRects[0].Right, W);
  EXPECT_EQ(Far->SeenRects[0].Bottom, H);
}

// Drops from a source that speaks the display's protocol by hand.
class RawDrop : public Lifetime {
 protected:
  // Drops Data on the scene point (X, Y); answers what the source was told ("finished 1", "finished 0").
  std::string DropBytes(const std::string& Data, double X, double Y, bool Late) {
    const std::string File = (Dir / "list").string();
    // Binary mode keeps line ends and zero bytes as given. The stream is a temporary, so the file
    // is closed and complete before the source program opens it.
    std::ofstream(File, std::ios::binary) << Data;
    std::string Out;
    testsupport::RunProgram({LUMI_XDND_SOURCE, std::to_string(Form->Window().NativeId()), SX(X), SY(Y), File,
                             Late ? "late" : "normal"},
                            &Out);
    RunLoopFor(50);
    // Keeps the first line; output without a line end is returned whole.
    return Out.substr(0, Out.find('\n'));
  }
  testsupport::TempDir Dir;
};

TEST_F(RawDrop, AListArrivingAfterTheDropReachesTheTargetThere_AndTheSourceHearsWhatTheTargetDid) {
  TBox* Target = Add("target", {150, 50, 280, 180}, 0xFF00FF00);
  Target->AcceptDrops = true;
  ShowAndSettle();
  EXPECT_EQ(DropBytes("file:///tmp/late.png\r\n", 200, 100, true), "finished 1");
  EXPECT_TRUE(Logged("target.drop 200,100"));
  ASSERT_EQ(Target->Dropped.size(), 1u);
  EXPECT_EQ(Target->Dropped[0], u"/tmp/late.png");
  // Where no object takes files the source hears that nothing was done.
  Log.clear();
  // The point (40, 40) is outside the target, which starts at (150, 50), and the root takes no
  // hits.
  EXPECT_EQ(DropBytes("file:///tmp/late.png\r\n", 40, 40, true), "finished 0");
  EXPECT_FALSE(Logged("target.drop 40,40"));
}

TEST_F(RawDrop, ForeignHostsAndBadBytesLoseOnlyTheirOwnEntries) {
  TBox* Target = Add("target", {150, 50, 280, 180}, 0xFF00FF00);
  Target->AcceptDrops = true;
  ShowAndSettle();
  // Mixes good entries with a foreign host, a comment, a byte that is not UTF-8 and an embedded
  // zero byte. The explicit length 15 and the separate '\0' put that zero inside the name. One
  // line ends in a bare line feed and the last has no end at all, yet both still count.
  const std::string List = std::string("file://remotehost/x.png\r\n") + "# a comment line\r\n" +
                           "file:///tmp/a%20b.png\r\n" + "file:///tmp/raw\xFF.png\r\n" +
                           std::string("file:///tmp/nul", 15) + '\0' + "cut.png\r\n" +
                           "file://localhost/tmp/e.png\n" + "file:///tmp/last.png";
  EXPECT_EQ(DropBytes(List, 200, 100, false), "finished 1");
  ASSERT_TRUE(Logged("target.drop 200,100"));
  // The empty name comes before "/tmp/a b.png", so it stems from the lines ahead of that one. The
  // entries with the bad byte and the zero leave nothing behind, and %20 arrives as a space.
  EXPECT_EQ(Target->Dropped,
            (std::vector<std::u16string>{u"", u"/tmp/a b.png", u"/tmp/e.png", u"/tmp/last.png"}));
}

}  // namespace
