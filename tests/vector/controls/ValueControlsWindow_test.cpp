// The value and choice controls in a real window under the X server, worked with the display's own pointer and
// keyboard: what a user does to each, and the events and state the program then sees. The pop-up box opens its
// list in a pop-up window of its own, which holds the pointer and the keys until it closes; the colour button
// opens the desktop's colour chooser over its window.
#include <glib.h>
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "BuiltInStyle.h"
#include "WindowTest.h"
#include "classlib/StrUtils.h"
#include "controls/ColorButton.h"
#include "controls/Compound.h"
#include "controls/Expander.h"
#include "controls/ListBox.h"
#include "controls/PathCheckBox.h"
#include "controls/Popup.h"
#include "controls/PopupBox.h"
#include "scene/Form.h"
#include "scene/Scene.h"
#include "support/DialogWatch.h"
#include "support/Display.h"
#include "ui/Popup.h"
#include "ui/Window.h"
#include "visual/Layout.h"
// Last: the X11 headers define macros that clash with names above.
#include <gdk/gdkx.h>

namespace {

using testsupport::RunLoopFor;
using testsupport::RunLoopUntil;
using testsupport::Xdotool;

constexpr int W = 420, H = 300;

class ValueControlsWindow : public testsupport::TWindowTest {
 public:
  // The size is set before the controls are placed, and the window is shown last, when the
  // controls and their handlers are in place.
  void SetUp() override {
    TWindowTest::SetUp();
    Width = W;
    Height = H;
    Slider = Place<TvxCompoundTrackBar>(10, 10, 260, 22);
    Slider->SetText(u"Length:");
    Slider->SetDecimalDigits(0);
    Slider->SetSuffix(u"%");
    // Logs the label's text instead of the slider's value, so a label that lagged behind the event
    // would show up as a wrong entry.
    Slider->OnChange = [this](TPersistent*) { Told.push_back("slider " + Utf16ToUtf8(Slider->ValueLabel()->Text())); };
    Lock = Place<TvxPathCheckBox>(300, 8, 26, 26);
    Lock->OnChange = [this](TPersistent*) { Told.push_back(Lock->IsChecked() ? "lock on" : "lock off"); };
    Box = Place<TvxPopupBox>(10, 50, 120, 22);
    Box->Items().SetText(u"PNG\nJPEG\nGIF\nBMP\nJP2");
    // Chosen before OnChange is assigned, so the starting choice leaves no entry in Told.
    Box->SetItemIndex(0);
    Box->OnChange = [this](TPersistent*) { Told.push_back("box " + Utf16ToUtf8(Box->Text())); };
    Other = Place<TvxButton>(300, 50, 100, 22);
    Other->SetText(u"Other");
    Other->OnClick = [this](TPersistent*) { Told.push_back("other clicked"); };
    Exp = Place<TvxExpander>(10, 90, 200, 110);
    Exp->SetText(u"Reflection");
    Exp->OnChange = [this](TPersistent*) { Told.push_back(Exp->IsChecked() ? "switch on" : "switch off"); };
    Inside = new TvxCheckBox(Scene);
    Inside->SetText(u"Inside");
    Inside->SetAlign(vaTop);
    Inside->SetHeight(20);
    // As a child of the expander it follows the expander's switch and folding, which the cases
    // below rely on.
    Inside->SetParent(Exp);
    Inside->OnChange = [this](TPersistent*) { Told.push_back("inside"); };
    Corners = Place<TvxHorzListBox>(250, 90, 54, 54);
    Corners->SetItemWidth(25);
    Corners->SetItemHeight(25);
    // Two columns of 25 by 25 items make a square of four: items 0 and 1 above, 2 and 3 below. The
    // key and drag cases count on this order.
    Corners->SetColumns(2);
    // Needed for the drag case, where the choice is expected to follow the pointer while the
    // button is held.
    Corners->SetMouseTracking(true);
    for (int i = 0; i < 4; ++i) {
      auto* item = new TvxListBoxItem(Scene);
      item->SetParent(Corners);
    }
    Corners->OnChange = [this](TPersistent*) { Told.push_back("corner " + std::to_string(Corners->ItemIndex())); };
    Show();
  }
  // Goes down from the box to the pop-up's form and tests each pointer on the way, so a box that
  // has no pop-up yet counts as closed.
  bool PopupShown() const {
    TvxPopup* p = Box->Popup();
    return p && p->IsOpen() && p->PopupForm() && p->PopupForm()->Visible();
  }
  // Hands the entries over and leaves Told empty, so the next check sees just what happened after
  // this one.
  std::vector<std::string> TakeTold() {
    std::vector<std::string> t;
    t.swap(Told);
    return t;
  }

  TvxCompoundTrackBar* Slider = nullptr;
  TvxPathCheckBox* Lock = nullptr;
  TvxPopupBox* Box = nullptr;
  TvxButton* Other = nullptr;
  TvxExpander* Exp = nullptr;
  TvxCheckBox* Inside = nullptr;
  TvxListBox* Corners = nullptr;
  // The handlers append here in the order they fire. Whole vectors are compared, so an extra,
  // missing or reordered event fails a case.
  std::vector<std::string> Told;
};

// Each row: what the user does, then what the program has been told and the state it sees.
TEST_F(ValueControlsWindow, WhatAUserDoesToEachControl_TellsTheProgramWhatItRelies_On) {
  using Check = std::function<void(ValueControlsWindow*)>;
  // Told is the exact list of events the act should cause. Then may be null when those events say
  // enough.
  struct Case {
    const char* Does;
    std::function<void(ValueControlsWindow*)> Act;
    std::vector<std::string> Told;
    Check Then;
  };
  // The cases run in order on the same controls: Space needs the lock focused by the click before
  // it, and the arrow's second click needs the expander folded by the first.
  const std::vector<Case> cases = {
      {"clicks the lock", [](ValueControlsWindow* t) { t->ClickMiddle(t->Lock); }, {"lock on"},
       [](ValueControlsWindow* t) { EXPECT_TRUE(t->Lock->IsChecked()); }},
      {"presses Space on the focused lock", [](ValueControlsWindow* t) { t->Key("space"); }, {"lock off"},
       [](ValueControlsWindow* t) { EXPECT_FALSE(t->Lock->IsChecked()); }},
      {"clicks the track of the slider, Tracking off: the thumb jumps there and it is told at the release",
       [](ValueControlsWindow* t) {
         TvxTrackBar* bar = t->Slider->TrackBar();
         const float half = RectWidth(bar->ThumbRect()) / 2;
         // The thumb's centre can travel from half a thumb after the left end to half a thumb
         // before the right one, and the click goes to the middle of that way. With a bar 100 wide
         // and a thumb of 10 it is 5 + 90 / 2 = 50, hence 50%.
         t->ClickAt(bar, half + (bar->Width() - 2 * half) / 2, 11);
       },
       {"slider 50%"}, [](ValueControlsWindow* t) { EXPECT_EQ(t->Slider->ValueLabel()->Text(), u"50%"); }},
      {"drags the thumb to the end, Tracking off: the label follows, the program is told once",
       [](ValueControlsWindow* t) {
         TvxTrackBar* bar = t->Slider->TrackBar();
         // Copied before the button goes down, since the thumb moves during the drag.
         const TvxRect thumb = bar->ThumbRect();
         std::vector<std::u16string> shown;
         // The handler refers to the local list of texts, so it must be cleared before this act
         // returns; otherwise a later change of the label would write to a vector that is gone.
         t->Slider->ValueLabel()->OnChange = [&](TPersistent*) { shown.push_back(t->Slider->ValueLabel()->Text()); };
         t->MoveTo(bar, (thumb.Left + thumb.Right) / 2, 11);
         ASSERT_EQ(Xdotool({"mousedown", "1"}), 0);
         testsupport::RunLoopAfterInput(60);
         t->MoveTo(bar, bar->Width() * 0.75f, 11);
         // Goes 30 past the bar's end, so the value has to stop at 100%. The move to three
         // quarters before it gives the label a value to show on the way.
         t->MoveTo(bar, bar->Width() + 30, 11);
         ASSERT_EQ(Xdotool({"mouseup", "1"}), 0);
         testsupport::RunLoopAfterInput(100);
         t->Slider->ValueLabel()->OnChange.Clear();
         EXPECT_GE(shown.size(), 2u) << "the label shows the value while the thumb moves";
       },
       {"slider 100%"}, [](ValueControlsWindow* t) { EXPECT_EQ(t->Slider->ValueLabel()->Text(), u"100%"); }},
      {"presses Home and Right on the focused slider, Tracking on", [](ValueControlsWindow* t) {
         // With Tracking on, each key press is told at once: Home goes from the 100% of the drag
         // to 0%, and Right adds one. The slider still has the focus from the drag.
         t->Slider->SetTracking(true);
         t->Key("Home");
         t->Key("Right");
       },
       {"slider 0%", "slider 1%"}, [](ValueControlsWindow* t) { EXPECT_EQ(t->Slider->ValueLabel()->Text(), u"1%"); }},
      {"clicks the expander's switch: its content is disabled", [](ValueControlsWindow* t) {
         // The switch starts out on, so this click turns it off. The check box inside is then
         // disabled through its parent, which is why its absolute state is tested.
         t->ClickMiddle(t->Exp->CheckBox());
       },
       {"switch off"}, [](ValueControlsWindow* t) { EXPECT_FALSE(t->Inside->GetAbsoluteEnabled()); }},
      {"clicks the disabled check box inside: nothing", [](ValueControlsWindow* t) { t->ClickMiddle(t->Inside); }, {},
       [](ValueControlsWindow* t) { EXPECT_FALSE(t->Inside->IsChecked()); }},
      {"clicks the switch again and then the check box inside", [](ValueControlsWindow* t) {
         // The switch must come first: the content is disabled at this point, and a click on the
         // inner box would do nothing.
         t->ClickMiddle(t->Exp->CheckBox());
         t->ClickMiddle(t->Inside);
       },
       {"switch on", "inside"}, [](ValueControlsWindow* t) { EXPECT_TRUE(t->Inside->IsChecked()); }},
      {"clicks the expander's arrow: it folds to its header", [](ValueControlsWindow* t) {
         t->ClickMiddle(t->Exp->Button());
       },
       {}, [](ValueControlsWindow* t) {
         EXPECT_FALSE(t->Exp->IsExpanded());
         // 24 is the header's height. The next case expects 110, the height given in SetUp, so
         // folding must not lose it.
         EXPECT_EQ(t->Exp->Height(), 24);
       }},
      {"clicks the arrow again: it opens to its height", [](ValueControlsWindow* t) {
         t->ClickMiddle(t->Exp->Button());
       },
       {}, [](ValueControlsWindow* t) { EXPECT_EQ(t->Exp->Height(), 110); }},
      {"clicks the lower right corner of the corner list", [](ValueControlsWindow* t) {
         t->ClickMiddle(t->Corners->ItemByIndex(3));
       },
       {"corner 3"}, nullptr},
      {"presses Up and Left on the focused corner list", [](ValueControlsWindow* t) {
         // From item 3 Up goes to 1, straight above it, and Left then to 0. Both moves are told.
         t->Key("Up");
         t->Key("Left");
       },
       {"corner 1", "corner 0"}, nullptr},
      {"drags from the first corner over the second to the fourth", [](ValueControlsWindow* t) {
         // Item 0 is already the choice after the keys, so pressing on it adds no entry. The drag
         // then tells 1 and 3 as the pointer reaches them. An offset of 12 is about the middle of
         // a 25 wide item.
         t->MoveTo(t->Corners->ItemByIndex(0), 12, 12);
         ASSERT_EQ(Xdotool({"mousedown", "1"}), 0);
         testsupport::RunLoopAfterInput(60);
         t->MoveTo(t->Corners->ItemByIndex(1), 12, 12);
         t->MoveTo(t->Corners->ItemByIndex(3), 12, 12);
         ASSERT_EQ(Xdotool({"mouseup", "1"}), 0);
         testsupport::RunLoopAfterInput(60);
       },
       {"corner 1", "corner 3"}, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Does);
    // A failed ASSERT inside an act leaves only that lambda. The checks below still run and the
    // loop goes on with the next case.
    c.Act(this);
    EXPECT_EQ(TakeTold(), c.Told);
    if (c.Then) c.Then(this);
  }
}

// The choice carries over from case to case: 2 after the click, 4 after the keys, still 4 through
// the four ways of closing without choosing, then 3 and 0.
TEST_F(ValueControlsWindow, ThePopupBoxOpensItsListUnderItself_ChosenByPointerOrKeys_AndClosesOnEscOrAClickElsewhere) {
  struct Case {
    const char* Does;
    std::function<void(ValueControlsWindow*)> Act;
    std::vector<std::string> Told;
    int Index;
  };
  // Waits for the form to be visible and then for it to hold the input, as keys or clicks sent
  // earlier could miss the list. The short run of the loop afterwards lets the pop-up settle.
  auto open = [](ValueControlsWindow* t) {
    t->ClickMiddle(t->Box);
    ASSERT_TRUE(RunLoopUntil([&] { return t->PopupShown(); })) << "no pop-up";
    EXPECT_TRUE(RunLoopUntil([&] { return plat::ui::HasPopupInput(t->Box->Popup()->PopupForm()->Window()); }));
    RunLoopFor(150);
  };
  const std::vector<Case> cases = {
      {"opens it and clicks the third entry", [&](ValueControlsWindow* t) {
         open(t);
         TvxListBox* list = t->Box->PopupList();
         ASSERT_NE(list, nullptr);
         EXPECT_EQ(list->ItemIndex(), 0) << "the list opens at the choice";
         EXPECT_TRUE(list->IsFocused()) << "the list has the keys";
         t->ClickMiddle(list->ItemByIndex(2));
       },
       {"box GIF"}, 2},
      {"opens it, presses Down twice and Return", [&](ValueControlsWindow* t) {
         open(t);
         // The list opens at GIF, index 2, so two steps down reach JP2 at 4. One entry is expected
         // in all, so moving through the list must tell the program nothing before Return.
         t->Key("Down");
         t->Key("Down");
         t->Key("Return");
       },
       {"box JP2"}, 4},
      {"opens it, moves, and presses Escape", [&](ValueControlsWindow* t) {
         open(t);
         // Home moves the mark in the list away from JP2, so the case shows that Escape drops a
         // move actually made: the box stays at 4.
         t->Key("Home");
         t->Key("Escape");
       },
       {}, 4},
      {"opens it and clicks another control of the window: the click only closes the list",
       [&](ValueControlsWindow* t) {
         open(t);
         // An entry "other clicked" would mean that the click had gone through to the button as
         // well as closing the list.
         t->ClickMiddle(t->Other);
       },
       {}, 4},
      {"opens it and clicks outside every window", [&](ValueControlsWindow* t) {
         open(t);
         // These are screen coordinates, so the pointer is moved without MoveTo, which works
         // relative to a control.
         ASSERT_EQ(Xdotool({"mousemove", "1400", "1000"}), 0);
         testsupport::RunLoopAfterInput(60);
         ASSERT_EQ(Xdotool({"click", "1"}), 0);
         testsupport::RunLoopAfterInput(120);
       },
       {}, 4},
      {"opens it and clicks the box again", [&](ValueControlsWindow* t) {
         open(t);
         // The click that closes the list must not open it again; the wait after the act would
         // then find it still up.
         t->ClickMiddle(t->Box);
       },
       {}, 4},
      {"presses Up on the closed, focused box", [](ValueControlsWindow* t) { t->Key("Up"); }, {"box BMP"}, 3},
      {"presses Space on it and picks the first entry with Home and Return", [](ValueControlsWindow* t) {
         // Opened by key instead of through the open helper. The box still has the focus, and the
         // list starts at BMP, so Home has a way to go to PNG.
         t->Key("space");
         ASSERT_TRUE(RunLoopUntil([&] { return t->PopupShown(); })) << "no pop-up";
         RunLoopFor(100);
         t->Key("Home");
         t->Key("Return");
       },
       {"box PNG"}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Does);
    c.Act(this);
    // Closing may take some turns of the loop, so it is waited for before the events and the index
    // are read.
    EXPECT_TRUE(RunLoopUntil([&] { return !PopupShown(); })) << "the list stays up";
    EXPECT_EQ(TakeTold(), c.Told);
    EXPECT_EQ(Box->ItemIndex(), c.Index);
    // Once the list is down its window must have given the input back. If the box has no pop-up
    // any more, the main window is asked instead.
    EXPECT_FALSE(plat::ui::HasPopupInput(Box->Popup() ? Box->Popup()->PopupForm()->Window() : Form->Window()));
  }
  // The window's controls take the pointer again once the list is down.
  ClickMiddle(Other);
  // The earlier click on this button, made while the list was open, was swallowed. This one must
  // arrive.
  EXPECT_EQ(TakeTold(), std::vector<std::string>{"other clicked"});
}

TEST_F(ValueControlsWindow, TheOpenListShowsUnderTheBox_AsWideAsIt_WithTheChoiceMarked) {
  Box->SetItemIndex(1);
  ClickMiddle(Box);
  ASSERT_TRUE(RunLoopUntil([&] { return PopupShown(); }));
  RunLoopFor(300);
  TCustomForm* popup = Box->Popup()->PopupForm();
  // The box's lower left corner in screen coordinates, where the pop-up's upper left corner has to
  // be.
  const TvxPoint under = OnScreen(Box, 0, Box->Height());
  EXPECT_EQ(popup->Left(), int(under.X));
  EXPECT_EQ(popup->Top(), int(under.Y));
  EXPECT_EQ(popup->Width(), 120);
  // Five entries of 20 and one pixel of border above and below make 102.
  EXPECT_EQ(popup->Height(), 5 * 20 + 2);
  const testsupport::Screenshot shot = testsupport::GrabWindow(popup->Window().NativeId());
  // These stop the test on a wrong size, because the code below steps through the pixels with a
  // fixed row length of 120 and reads down to the last entry.
  ASSERT_EQ(shot.Width, 120);
  ASSERT_EQ(shot.Height, 102);
  TvxBitmap view(shot.Width, shot.Height);
  for (int y = 0; y < shot.Height; ++y) std::copy_n(&shot.Pixels[size_t(y) * 120], 120, view.GetScanline(y));
  testsupport::SaveForViewing(view, "popup_list");
  // The second entry is marked in the selection's blue, the others are not; each shows its text.
  auto blue = [&](int Y) {
    int n = 0;
    for (int x = 2; x < 118; ++x) {
      const uint32_t p = shot.Pixels[size_t(Y) * 120 + size_t(x)];
      n += (p & 0xFF) > 0x90 && ((p >> 16) & 0xFF) < 0x60;
    }
    return n;
  };
  EXPECT_GT(blue(1 + 20 + 3), 60);
  EXPECT_EQ(blue(1 + 3), 0);
  EXPECT_EQ(blue(1 + 40 + 3), 0);
  // Takes a bright blue channel as a sign of light text, over all 20 lines of an entry. The limit
  // 0xC0 lies above the 0xB5 of a selection blue such as 0xFF2F6DB5, so a mark of that colour does
  // not pass for text.
  auto light = [&](int Top) {
    int n = 0;
    for (int y = Top; y < Top + 20; ++y)
      for (int x = 2; x < 118; ++x) n += (shot.Pixels[size_t(y) * 120 + size_t(x)] & 0xFF) > 0xC0;
    return n;
  };
  for (int i = 0; i < 5; ++i) EXPECT_GT(light(1 + 20 * i), 10) << "entry " << i << " shows no text";
  Key("Escape");
  EXPECT_TRUE(RunLoopUntil([&] { return !PopupShown(); }));
}


// Answers the colour chooser once it is on screen with key presses (xdotool key names), as a user would; notes
// the colour the chooser holds before the last key, and the window it was shown over.
struct AnswerChooser {
  // The handler captures this object's address, so the object must stay where it was made and
  // outlive the chooser. With no keys nothing is sent and Held stays 0.
  explicit AnswerChooser(std::vector<std::string> AKeys)
      : Keys(std::move(AKeys)),
        Watch([](GtkWidget* W) { return GTK_IS_COLOR_CHOOSER(W); },
              [this](GtkWidget* Found) {
                // Over stays 0 if the chooser has no parent window or the parent has no GDK window
                // yet; the comparison with the form's window then fails.
                if (GtkWindow* over = gtk_window_get_transient_for(GTK_WINDOW(Found)))
                  if (GdkWindow* w = gtk_widget_get_window(GTK_WIDGET(over))) Over = gdk_x11_window_get_xid(w);
                Focused = testsupport::FocusDialog(Found);
                for (size_t i = 0; i < Keys.size(); ++i) {
                  // The last key is the one that confirms or cancels, after which the chooser may
                  // be gone, so its colour has to be read before that key is sent.
                  if (i + 1 == Keys.size()) {
                    GdkRGBA c{};
                    gtk_color_chooser_get_rgba(GTK_COLOR_CHOOSER(Found), &c);
                    // GTK gives each channel as a number from 0 to 1. 0.5 becomes 127.5 and rounds
                    // to 128. The bytes are packed with alpha on top, the order ColorToString is
                    // given below.
                    const auto byte = [](double v) { return uint32_t(std::lround(v * 255)); };
                    Held = byte(c.alpha) << 24 | byte(c.red) << 16 | byte(c.green) << 8 | byte(c.blue);
                  }
                  Xdotool({"key", Keys[i]});
                  // Lets the chooser act on this key before the next one is sent or its colour is
                  // read.
                  testsupport::RunLoopAfterInput(150);
                }
              }) {}
  // A chooser that was answered but never got the focus does not count, since the keys may have
  // gone to another window.
  bool Done() const { return Watch.Done() && Focused; }
  std::vector<std::string> Keys;
  bool Focused = false;
  uint64_t Over = 0;
  uint32_t Held = 0;
  // Declared last on purpose of order: members are built from top to bottom and destroyed in
  // reverse, so the fields its handler writes exist before the watch does and are still there
  // while it is torn down.
  testsupport::DialogWatch Watch;
};

// Each case starts from the colour the one before it left, and the keyboard cases need the focus
// that the earlier clicks gave the button.
TEST_F(ValueControlsWindow, TheColourButtonOpensTheChooserOverItsWindow_TakesTheColourConfirmedThereByKeys_AndLeavesDockedTogglesTheirClicks) {
  auto* compound = Place<TvxCompoundColorButton>(10, 220, 200, 22);
  compound->SetText(u"Color:");
  compound->SetColor("#FFE0E0E0");
  compound->OnChange = [&](TPersistent*) { Told.push_back("color " + compound->Color()); };
  TvxColorButton* button = compound->ColorButton();
  RunLoopFor(100);

  struct Case {
    const char* Does;
    std::vector<std::string> Keys;
    bool ByKeyboard;  // the focused button is opened with Space, not clicked
    // False for cancelling and also for confirming the colour unchanged: neither may fire
    // OnChange.
    bool Changes;
  };
  const Case cases[] = {
      {"clicks it, chooses the second swatch and confirms", {"Right", "space", "alt+s"}, false, true},
      {"clicks it, chooses the first swatch and cancels with Escape", {"space", "Escape"}, false, false},
      {"presses Space on the focused button and confirms the colour as it is", {"alt+s"}, true, false},
      {"presses Space on it, chooses the third swatch and confirms", {"Right", "Right", "space", "alt+s"}, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Does);
    const std::string before = compound->Color();
    // Has to exist before the button is pressed, as nothing later in the case sends the chooser
    // its keys.
    AnswerChooser answer(c.Keys);
    if (c.ByKeyboard) {
      ASSERT_TRUE(button->IsFocused());
      // The chooser of the previous case had the display's focus. It is given back to the form's
      // window, or Space might not reach the button.
      Xdotool({"windowfocus", "--sync", std::to_string(Form->Window().NativeId())});
      testsupport::RunLoopAfterInput(50);
      Key("space");
    } else {
      ClickMiddle(button);
    }
    ASSERT_TRUE(RunLoopUntil([&] { return answer.Done(); })) << "no chooser";
    EXPECT_EQ(answer.Over, Form->Window().NativeId()) << "the chooser is not shown over the button's window";
    // A colour chosen arrives once the chooser's own loop has ended; one left unchanged is given time to go wrong.
    if (c.Changes)
      RunLoopUntil([&] { return compound->Color() == ColorToString(answer.Held); });
    else
      RunLoopFor(100);
    if (c.Changes) {
      // Shows that the keys really reached another swatch. Without it, a case in which nothing was
      // chosen could pass as a change.
      EXPECT_NE(answer.Held, StringToColor(before));
      EXPECT_EQ(compound->Color(), ColorToString(answer.Held));
      EXPECT_EQ(TakeTold(), std::vector<std::string>{"color " + compound->Color()});
    } else {
      EXPECT_EQ(compound->Color(), before);
      EXPECT_EQ(TakeTold(), std::vector<std::string>{});
    }
  }

  // Toggles docked in it, as the text settings dock Bold and Italic: a click on one is the toggle's alone.
  auto* bold = new TvxSpeedButton(Scene);
  bold->SetText(u"B");
  // Makes the button keep its pressed state after the click, so the first click is logged as "bold
  // on".
  bold->SetStaysPressed(true);
  bold->SetAlign(vaRight);
  bold->SetWidth(22);
  bold->SetParent(compound);
  bold->OnClick = [&](TPersistent*) { Told.push_back(bold->IsPressed() ? "bold on" : "bold off"); };
  RunLoopFor(100);
  const std::string before = compound->Color();
  // Should a chooser open after all, this closes it with Escape, so that it does not stay up over
  // the window, and Done then reports it.
  AnswerChooser unwanted({"Escape"});
  ClickMiddle(bold);
  // Half a second gives an unwanted chooser time to appear before its absence is taken as the
  // result.
  RunLoopFor(500);
  EXPECT_FALSE(unwanted.Done()) << "the chooser opened for a click on a docked toggle";
  EXPECT_EQ(TakeTold(), std::vector<std::string>{"bold on"});
  EXPECT_EQ(compound->Color(), before);
}

}  // namespace
