// The pop-up box in the program's built-in style, closed: its items, its choice and the text showing it, the keys
// that choose without opening, and streams. The pop-up itself opens in a window of its own (PopupWindow_test).
#include "controls/PopupBox.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "BuiltInStyle.h"
#include "classlib/StrUtils.h"
#include "controls/Popup.h"
#include "model/Registry.h"
#include "visual/Text.h"

namespace {

// One closed box is driven through a table of steps by code, keys and item changes, comparing its
// index, its text, the text its style shows and the history of change events after each. Other
// tests read and write the box as a text stream, check the style the HUD variant picks, and work
// out pop-up positions by calculation alone, with no window. These are the key codes handed
// straight to KeyDown, so no display input is involved.
constexpr uint16_t End = 35, Home = 36, Left = 37, Up = 38, Right = 39, Down = 40;

class PopupBoxTest : public testsupport::TPaintedStyleTest {
 protected:
  TvxPopupBox* Add() {
    auto* b = new TvxPopupBox(nullptr);
    b->SetBounds(0, 0, 120, 22);
    Scene->AddObject(b);
    // Styling creates the part that TextObject answers, which the tests compare with the box's own
    // text.
    b->ApplyResource();
    return b;
  }
  void Remove(TvxPopupBox* B) {
    Scene->RemoveObject(B);
    B->Free();
  }
  // Answers whether the box used the key. KeyDown takes the key by reference and a handled key
  // comes back as 0, while one left for others keeps its value.
  static bool Press(TvxVisualObject* C, uint16_t AKey, TShiftState AShift = {}) {
    uint16_t key = AKey;
    char16_t ch = 0;
    C->KeyDown(key, ch, AShift);
    return key == 0;
  }
};

TEST_F(PopupBoxTest, TheChoiceShowsItsItem_AndOnlyRealChangesAreTold_FromCodeKeysAndItemChanges) {
  auto* b = Add();
  std::vector<int> seen;
  // Records the index as it stands during the event, so the new choice must already be in place
  // when OnChange is called.
  b->OnChange = [&](TPersistent*) { seen.push_back(b->ItemIndex()); };
  const struct {
    const char* Step;
    void (*Do)(TvxPopupBox*);
    int Index;
    const char16_t* Text;
    // The whole history since the box was made, not this step's share. A step that must tell
    // nothing repeats the list of the row before, as renaming the chosen item does although the
    // text changes.
    std::vector<int> Seen;
  } steps[] = {
      {"items", [](TvxPopupBox* x) { x->Items().SetText(u"PNG\nJPEG\nGIF\nBMP"); }, -1, u"", {}},
      {"a choice", [](TvxPopupBox* x) { x->SetItemIndex(0); }, 0, u"PNG", {0}},
      {"the same choice", [](TvxPopupBox* x) { x->SetItemIndex(0); }, 0, u"PNG", {0}},
      {"past the items", [](TvxPopupBox* x) { x->SetItemIndex(4); }, 0, u"PNG", {0}},
      {"below -1", [](TvxPopupBox* x) { x->SetItemIndex(-2); }, 0, u"PNG", {0}},
      {"Down", [](TvxPopupBox* x) { Press(x, Down); }, 1, u"JPEG", {0, 1}},
      {"Right", [](TvxPopupBox* x) { Press(x, Right); }, 2, u"GIF", {0, 1, 2}},
      {"End", [](TvxPopupBox* x) { Press(x, End); }, 3, u"BMP", {0, 1, 2, 3}},
      {"Down at the end", [](TvxPopupBox* x) { Press(x, Down); }, 3, u"BMP", {0, 1, 2, 3}},
      {"Up", [](TvxPopupBox* x) { Press(x, Up); }, 2, u"GIF", {0, 1, 2, 3, 2}},
      {"Home", [](TvxPopupBox* x) { Press(x, Home); }, 0, u"PNG", {0, 1, 2, 3, 2, 0}},
      {"Left at the start", [](TvxPopupBox* x) { Press(x, Left); }, 0, u"PNG", {0, 1, 2, 3, 2, 0}},
      {"an item added", [](TvxPopupBox* x) { x->Items().Add(u"JP2"); }, 0, u"PNG", {0, 1, 2, 3, 2, 0}},
      {"the chosen item renamed", [](TvxPopupBox* x) { x->Items().SetStrings(0, u"png"); }, 0, u"png",
       {0, 1, 2, 3, 2, 0}},
      {"bound data", [](TvxPopupBox* x) { x->SetData(TVariant(4)); }, 4, u"JP2", {0, 1, 2, 3, 2, 0, 4}},
      {"the chosen item gone", [](TvxPopupBox* x) { x->Items().Delete(4); }, -1, u"", {0, 1, 2, 3, 2, 0, 4, -1}},
      {"nothing chosen, Down takes the first", [](TvxPopupBox* x) { Press(x, Down); }, 0, u"png",
       {0, 1, 2, 3, 2, 0, 4, -1, 0}},
      {"all items gone", [](TvxPopupBox* x) { x->Items().Clear(); }, -1, u"", {0, 1, 2, 3, 2, 0, 4, -1, 0, -1}},
  };
  // The steps share one box and build on each other, so their order matters. Adding "JP2" makes
  // index 4 valid for the bound data; deleting it then leaves -1, and Down goes from -1 to 0.
  for (const auto& s : steps) {
    SCOPED_TRACE(s.Step);
    s.Do(b);
    EXPECT_EQ(b->ItemIndex(), s.Index);
    EXPECT_EQ(b->Text(), s.Text);
    // Compares the part the user sees as well as the property, since the two could drift apart.
    ASSERT_NE(b->TextObject(), nullptr);
    EXPECT_EQ(b->TextObject()->Text(), s.Text);
    EXPECT_EQ(seen, s.Seen);
  }
  // Without items the keys choose nothing and are left for others; nothing opens either.
  EXPECT_FALSE(Press(b, Down));
  b->DropDown();
  EXPECT_FALSE(b->IsDroppedDown());
  Remove(b);
}

TEST_F(PopupBoxTest, ALayoutsItemsAndChoice_ReadInEitherOrder_AndWriteBackTheSame) {
  // A choice read before its items still names one of them once the box is loaded.
  const std::string text =
      "object TvxPopupBox\n"
      "  Width = 120\n"
      "  Height = 22\n"
      "  ItemIndex = 2\n"
      "  Items.Strings = (\n"
      "    'YYYY-MM-DD'\n"
      "    'DD MMMM YY'\n"
      "    #1043#1086#1076)\n"
      "end\n";
  TMemoryStream in(std::vector<uint8_t>(text.begin(), text.end()));
  auto* b = dynamic_cast<TvxPopupBox*>(CreateObjectFromTextStream(nullptr, in));
  ASSERT_NE(b, nullptr);
  ASSERT_EQ(b->Items().Count(), 3);
  // The stream gives these characters as decimal codes: 1043, 1086 and 1076 are U+0413, U+043E and
  // U+0434.
  EXPECT_EQ(b->Items().Strings(2), u"\u0413\u043E\u0434");
  EXPECT_EQ(b->ItemIndex(), 2);
  EXPECT_EQ(b->Text(), u"\u0413\u043E\u0434");
  TMemoryStream out;
  b->SaveToStream(out);
  b->Free();
  const std::string written = out.AsString();
  // The input had the choice first; writing puts the items before it.
  EXPECT_LT(written.find("Items.Strings"), written.find("ItemIndex = 2")) << written;
  EXPECT_EQ(written.find("Text ="), std::string::npos) << "the text follows the choice and is not written";
  // Writing leaves the position at the end, so the stream is rewound before it is read back.
  out.SetPosition(0);
  auto* again = dynamic_cast<TvxPopupBox*>(CreateObjectFromTextStream(nullptr, out));
  ASSERT_NE(again, nullptr);
  // Text ends every item with a line break, the last one included.
  EXPECT_EQ(again->Items().Text(), u"YYYY-MM-DD\nDD MMMM YY\n\u0413\u043E\u0434\n");
  EXPECT_EQ(again->ItemIndex(), 2);
  again->Free();

  // A choice that names no item reads as none.
  const std::string bad = "object TvxPopupBox\n  ItemIndex = 7\n  Items.Strings = (\n    'one')\nend\n";
  TMemoryStream badIn(std::vector<uint8_t>(bad.begin(), bad.end()));
  auto* none = dynamic_cast<TvxPopupBox*>(CreateObjectFromTextStream(nullptr, badIn));
  ASSERT_NE(none, nullptr);
  // With one item, 7 is neither kept nor pulled back to 0. In code an index past the items leaves
  // the earlier choice standing, but a box being loaded has none.
  EXPECT_EQ(none->ItemIndex(), -1);
  EXPECT_EQ(none->Text(), u"");
  none->Free();
}

TEST_F(PopupBoxTest, HudBox_TakesTheHudLook) {
  auto* b = new TvxHudPopupBox(nullptr);
  b->SetBounds(0, 0, 120, 22);
  Scene->AddObject(b);
  b->ApplyResource();
  ASSERT_NE(b->StyleObject(), nullptr);
  // The HUD class differs from the plain box here by the style it looks up, so the name of the
  // style found is what is checked.
  EXPECT_EQ(b->StyleObject()->ResourceName(), "hudpopupboxstyle");
  Scene->RemoveObject(b);
  b->Free();
}

// Placing the window: under the target, over it when only there it fits, and kept on the screen sideways.
TEST(PopupPlacement, BelowTheTarget_OverItWhenTheScreenEndsBelow_AndNeverOffTheScreenSideways) {
  const struct {
    const char* Case;
    TvxRect Target;
    float Width, Height;
    TvxRect Expected;
  } cases[] = {
      {"room below", {100, 100, 220, 122}, 120, 80, {100, 122, 220, 202}},
      {"no room below, room above", {100, 560, 220, 582}, 120, 80, {100, 480, 220, 560}},
      {"no room anywhere: the side with more room, kept on the screen", {100, 40, 220, 62}, 120, 590,
       {100, 10, 220, 600}},
      {"past the right edge", {750, 100, 790, 122}, 120, 80, {680, 122, 800, 202}},
      {"left of the screen", {-30, 100, 90, 122}, 120, 80, {0, 122, 120, 202}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Case);
    // The screen is 800 by 600. With the target's bottom at 582, a height of 80 would reach 662,
    // so the pop-up goes above, from 480 to 560. At height 590 neither side fits: 538 below beats
    // 40 above, and the pop-up is shifted up to end at 600. Sideways it is moved and keeps its
    // width: 750 + 120 passes 800, so it starts at 680.
    EXPECT_EQ(TvxPopup::PlaceBelow(c.Target, c.Width, c.Height, 800, 600), c.Expected);
  }
}

}  // namespace
