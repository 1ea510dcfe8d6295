// The combo box in a real window, worked with the display's pointer and keyboard: its list opens in a pop-up
// window under it (over it where the screen ends), holds the keys while it is up, and the choice made there, or
// not made, is what the box shows and tells. The pop-up box's list opens and picks the same way.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "WindowTest.h"
#include "controls/Buttons.h"
#include "controls/ComboBox.h"
#include "controls/ListBox.h"
#include "controls/Popup.h"
#include "controls/PopupBox.h"
#include "ui/Popup.h"
#include "ui/Window.h"
#include "visual/Rectangle.h"

namespace {

using testsupport::RunLoopFor;
using testsupport::RunLoopUntil;
using testsupport::Xdotool;

constexpr uint32_t Colours[] = {0xFFE02020, 0xFF20C020, 0xFF2040E0, 0xFFE0C020};

class ComboBoxWindow : public testsupport::TWindowTest {
 public:
  void SetUp() override {
    TWindowTest::SetUp();
    Box = Place<TvxComboBox>(10, 10, 150, 22);
    // Items of the box's own making: a square of its colour at the item's left.
    for (uint32_t colour : Colours) {
      auto* item = new TvxListBoxItem(Scene);
      item->SetHeight(20);
      auto* swatch = new TvxRectangle(item);
      // The square covers 4 to 16 both ways in the item. The test reads the box at (10, 11), which
      // stays inside the square even if the item is drawn a few pixels off.
      swatch->SetBounds(4, 4, 12, 12);
      swatch->Fill().SetColorValue(colour);
      swatch->Stroke().SetStyle(vgBrushNone);
      swatch->SetHitTest(false);
      swatch->SetParent(item);
      item->SetParent(Box);
    }
    // The first choice is made before OnChange is set, so it never enters Told and the first case
    // starts with an empty record.
    Box->SetItemIndex(0);
    Box->OnChange = [this](TPersistent*) { Told.push_back(Box->ItemIndex()); };
    Other = Place<TvxButton>(250, 10, 100, 22);
  }
  // A pop-up that does not exist yet counts as not shown, so this can be polled for the list
  // coming up as well as for it going down.
  bool PopupShown() const {
    TvxPopup* p = Box->Popup();
    return p && p->IsOpen() && p->PopupForm() && p->PopupForm()->Visible();
  }
  // Clicks the box and returns when the list can take keys. A key sent before the pop-up window
  // has the input could go elsewhere, hence the second wait. The first wait is an ASSERT because
  // the line after it uses the pop-up's form, which has to exist by then.
  void Open() {
    ClickMiddle(Box);
    ASSERT_TRUE(RunLoopUntil([&] { return PopupShown(); })) << "no pop-up";
    EXPECT_TRUE(RunLoopUntil([&] { return plat::ui::HasPopupInput(Box->Popup()->PopupForm()->Window()); }));
    RunLoopFor(150);
  }
  // Hands over the indices told so far and leaves Told empty, so each case is compared with its
  // own changes only.
  std::vector<int> TakeTold() {
    std::vector<int> t;
    t.swap(Told);
    return t;
  }

  TvxComboBox* Box = nullptr;
  TvxButton* Other = nullptr;
  std::vector<int> Told;
};

// The cases run in order on one window, and each starts from the index the one before left: 0,
// then 2, 2, 0, 0, 1 and 3. Moving or adding a case changes what the later ones must expect.
TEST_F(ComboBoxWindow, OpenedItsChoiceMovesByKeysAndItemClicks_EscOrAClickElsewhereBringsTheOldChoiceBack) {
  Show();
  struct Case {
    const char* Does;
    std::function<void(ComboBoxWindow*)> Act;
    // The indices OnChange must report during the case, in order; empty means that nothing may be
    // told.
    std::vector<int> Told;
    int Index;
  };
  const std::vector<Case> cases = {
      {"opens it, presses Down twice and Return",
       [](ComboBoxWindow* t) {
         t->Open();
         EXPECT_TRUE(t->Box->ListBox()->IsFocused()) << "the list has the keys";
         t->Key("Down");
         t->Key("Down");
         // Two Downs take the index from 0 to 2 while the list is still up. Return then tells {2}
         // alone, without the 1 passed on the way.
         EXPECT_EQ(t->Box->ItemIndex(), 2) << "the list's selection is the box's";
         EXPECT_TRUE(t->Told.empty()) << "nothing is told while the list is open";
         t->Key("Return");
       },
       {2},
       2},
      {"opens it, presses Up and Escape",
       [](ComboBoxWindow* t) {
         t->Open();
         // Up moves the choice from 2 to 1, and Escape must bring 2 back with nothing told.
         t->Key("Up");
         t->Key("Escape");
       },
       {},
       2},
      {"opens it and clicks the first item",
       [](ComboBoxWindow* t) {
         t->Open();
         t->ClickMiddle(t->Box->ItemByIndex(0));
       },
       {0},
       0},
      {"opens it, presses End and clicks another control",
       [](ComboBoxWindow* t) {
         t->Open();
         // End moves from 0 to the last item, 3. The click outside the list has to undo that, so
         // the index is 0 again.
         t->Key("End");
         t->ClickMiddle(t->Other);
       },
       {},
       0},
      {"presses Down on the closed, focused box", [](ComboBoxWindow* t) { t->Key("Down"); }, {1}, 1},
      {"opens it with Space, picks the last with End and Return",
       [](ComboBoxWindow* t) {
         // Space takes the place of the click, so this case does its own waiting instead of
         // calling Open.
         t->Key("space");
         ASSERT_TRUE(RunLoopUntil([&] { return t->PopupShown(); }));
         RunLoopFor(150);
         t->Key("End");
         t->Key("Return");
       },
       {3},
       3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Does);
    c.Act(this);
    // The list has to be down before Told is read, as a choice made in it is told only when it
    // closes.
    EXPECT_TRUE(RunLoopUntil([&] { return !PopupShown(); })) << "the list stays up";
    EXPECT_EQ(TakeTold(), c.Told);
    EXPECT_EQ(Box->ItemIndex(), c.Index);
    // The closed box shows the chosen item's square.
    ExpectPixels([&](const auto& At) { EXPECT_EQ(At(Box, 10, 11), Colours[c.Index]); });
  }
}

TEST_F(ComboBoxWindow, TheListOpensUnderTheBoxAsWideAsIt_OrOverItWhereTheScreenEndsBelow) {
  int mLeft = 0, mTop = 0, mWidth = 0, mHeight = 0;
  ASSERT_TRUE(plat::ui::MonitorArea(0, 0, mLeft, mTop, mWidth, mHeight));
  struct Case {
    const char* Where;
    int WindowTop;
    bool Below;
  };
  // The second window starts 60 above the screen's height and is 60 high. The box ends at 32 in
  // it, which leaves 28 below, too little for a list 82 high. The first window has ample room
  // under the box.
  for (const Case& c : {Case{"high on the screen", 80, true}, Case{"at the screen's bottom", mHeight - 60, false}}) {
    SCOPED_TRACE(c.Where);
    Top = c.WindowTop;
    Height = 60;
    Show();
    Open();
    TCustomForm* popup = Box->Popup()->PopupForm();
    const TvxPoint boxTop = OnScreen(Box, 0, 0), boxBottom = OnScreen(Box, 0, Box->Height());
    EXPECT_EQ(popup->Left(), int(boxTop.X));
    EXPECT_EQ(popup->Width(), 150);
    // Four items of 20 and 2 more make 82.
    EXPECT_EQ(popup->Height(), 4 * 20 + 2);
    if (c.Below)
      EXPECT_EQ(popup->Top(), int(boxBottom.Y));
    else
      EXPECT_EQ(popup->Top() + popup->Height(), int(boxTop.Y));
    // The list is closed and the form hidden before the next round sets another Top and shows the
    // window again.
    Key("Escape");
    EXPECT_TRUE(RunLoopUntil([&] { return !PopupShown(); }));
    Form->Hide();
    RunLoopFor(100);
  }
}

// A combo box and a pop-up box of twenty texts each, side by side.
class DropDownWindow : public testsupport::TWindowTest {
 public:
  void SetUp() override {
    TWindowTest::SetUp();
    Combo = Place<TvxStringComboBox>(10, 10, 150, 22);
    Pop = Place<TvxPopupBox>(200, 10, 150, 22);
    std::u16string texts;
    // Makes "Entry a" to "Entry t", a line each. Twenty are more than the twelve rows the list
    // shows, so it has to scroll.
    for (int i = 0; i < 20; ++i) texts += u"Entry " + std::u16string(1, char16_t(u'a' + i)) + u"\n";
    Combo->Items().SetText(texts);
    Pop->Items().SetText(texts);
    // Both boxes record into the same Told, so the test empties it before it works with either.
    Combo->OnChange = [this](TPersistent*) { Told.push_back(Combo->ItemIndex()); };
    Pop->OnChange = [this](TPersistent*) { Told.push_back(Pop->ItemIndex()); };
    Show();
  }
  std::vector<int> TakeTold() {
    std::vector<int> t;
    t.swap(Told);
    return t;
  }

  TvxStringComboBox* Combo = nullptr;
  TvxPopupBox* Pop = nullptr;
  std::vector<int> Told;
};

// Each opens on F4 and on Alt+Down, twelve rows high with the choice scrolled into view, and picks with Return,
// Space or a click on a row; the pick is told once, when the list is down.
TEST_F(DropDownWindow, F4OrAltDownOpenTwelveRowsWithTheChoiceInView_ReturnSpaceOrAClickPicks) {
  // One set of steps serves both controls through these functions. They ask the control anew at
  // each call, so a pop-up or list made only on opening is still found.
  struct Box {
    const char* Name;
    TvxControl* Control;
    std::function<TvxPopup*()> Popup;
    std::function<TvxListBox*()> List;
    std::function<int()> Index;
    std::function<void(int)> SetIndex;
  };
  const Box boxes[] = {
      {"combo box", Combo, [this] { return Combo->Popup(); }, [this] { return Combo->ListBox(); },
       [this] { return Combo->ItemIndex(); }, [this](int I) { Combo->SetItemIndex(I); }},
      {"pop-up box", Pop, [this] { return Pop->Popup(); }, [this] { return Pop->PopupList(); },
       [this] { return Pop->ItemIndex(); }, [this](int I) { Pop->SetItemIndex(I); }},
  };
  for (const Box& b : boxes) {
    SCOPED_TRACE(b.Name);
    // Row 15 lies beyond the first twelve, 0 to 11, so the list must scroll to show it. Whatever
    // this setting tells is thrown away by the next line.
    b.SetIndex(15);
    TakeTold();
    b.Control->SetFocus();
    RunLoopFor(50);
    auto shown = [&] {
      TvxPopup* p = b.Popup();
      return p && p->IsOpen() && p->PopupForm() && p->PopupForm()->Visible();
    };
    auto open = [&](const char* AKey) {
      Key(AKey);
      ASSERT_TRUE(RunLoopUntil(shown)) << AKey << " opened nothing";
      ASSERT_TRUE(RunLoopUntil([&] { return plat::ui::HasPopupInput(b.Popup()->PopupForm()->Window()); }));
    };
    auto closed = [&] { return RunLoopUntil([&] { return !shown(); }); };

    open("F4");
    EXPECT_EQ(b.Popup()->PopupForm()->Height(), 12 * 20 + 2);
    EXPECT_EQ(b.Popup()->PopupForm()->Width(), 150);
    TvxListBox* list = b.List();
    // The row's place is measured in the scrolled content, so it is compared with the scroll
    // position. With rows of 20, row 15 spans 300 to 320; a view 240 high shows it whole for a top
    // between 80 and 300.
    const TvxRect row = list->Selected()->GetParentedRect();
    const float top = list->ViewportPosition().Y;
    EXPECT_GE(row.Top, top);
    EXPECT_LE(row.Bottom, top + RectHeight(list->ViewportRect())) << "the choice is in view";
    Key("Down");
    Key("Return");
    EXPECT_TRUE(closed());
    EXPECT_EQ(TakeTold(), std::vector<int>{16});

    // Alt+Down must open the list without moving the choice: it is 16 here, and the single Up then
    // gives 15.
    open("alt+Down");
    Key("Up");
    Key("space");
    EXPECT_TRUE(closed());
    EXPECT_EQ(TakeTold(), std::vector<int>{15});

    open("F4");
    // The click lands on the screen, so the row has to be in view; 13 is just two above the
    // choice, 15.
    ClickMiddle(b.List()->ItemByIndex(13));
    EXPECT_TRUE(closed());
    EXPECT_EQ(TakeTold(), std::vector<int>{13});
    EXPECT_EQ(b.Index(), 13);
  }
}

}  // namespace
