// Text and number boxes in the built-in style, worked through the calls a host makes: keys and typed characters
// edit, move and select by whole characters and words; undo takes back groups of edits; the change event comes
// once per real change; the number box keeps its range and steps; and the painted pixels show the text, the
// selection and the caret, scrolled to keep the caret in view.
#include "controls/TextBox.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <type_traits>
#include <vector>

#include "BuiltInStyle.h"
#include "TextEditing.h"
#include "classlib/StrUtils.h"
#include "controls/Labels.h"
#include "support/PaintScene.h"
#include "visual/Layout.h"

namespace {

using texttest::Do;
using texttest::Press;
using texttest::Type;

// The fixture shared by the text and number box tests. Scene comes from the base class; the
// helpers here put a control into it, paint it, and turn text positions and pixels into values the
// tests can compare.
class TextBoxTest : public testsupport::TPaintedStyleTest {
 public:
  // Makes T without an owner, at the scene's origin, so box coordinates and screen pixels are the
  // same. ApplyResource runs after the size and parent are set. The style check is compiled only
  // for types derived from TvxControl, so another visual class can be added too.
  template <class T>
  T* Add(float W = 160, float H = 22) {
    auto* box = new T(nullptr);
    box->SetBounds(0, 0, W, H);
    Scene->AddObject(box);
    box->ApplyResource();
    if constexpr (std::is_base_of_v<TvxControl, T>) {
      EXPECT_NE(box->StyleObject(), nullptr);
    }
    return box;
  }
  // Clears to opaque black first, so the pixels counted afterwards come from this paint and not
  // from an earlier one.
  void Paint(TvxVisualObject* AControl) {
    Scene->Screen.Clear(0xFF000000);
    Scene->PaintRoot(*AControl, MakeRect(0, 0, 240, 240));
  }
  // The x, in the box's own coordinates, where a caret before the UTF-16 index ACol of the text stands.
  static float CaretX(TvxTextBox* ABox, int ACol) {
    // Adds three offsets: the view's place in the box, its scroll origin, and the caret stop
    // measured afresh from the font and text. The result therefore goes negative for characters
    // scrolled out on the left. An index past the last stop makes at() throw.
    TvxTextView* view = texttest::ViewOf(ABox);
    std::vector<TvxCaretStop> stops;
    GetLineCaretStops(ABox->Font(), ABox->Text(), stops);
    return view->Position().X() + view->Origin().X + stops.at(size_t(ACol)).X;
  }
  static int R(uint32_t P) { return (P >> 16) & 255; }
  static int G(uint32_t P) { return (P >> 8) & 255; }
  static int B(uint32_t P) { return P & 255; }
  static bool Light(uint32_t P) { return R(P) > 0xA0 && G(P) > 0xA0 && B(P) > 0xA0; }
  // Accepts a band of orange tones instead of one exact colour. No pixel can pass both this and
  // Light, because Light needs blue above 0xA0 and this needs it below 0x50.
  static bool Selected(uint32_t P) { return R(P) > 0x70 && G(P) > 0x40 && G(P) < 0x90 && B(P) < 0x50; }
  // Scans 22 rows, the default box height, and the columns from X0 up to but not including X1.
  // Each accepted pixel adds one.
  int Count(int X0, int X1, bool (*APick)(uint32_t)) const {
    int n = 0;
    for (int y = 0; y < 22; ++y)
      for (int x = X0; x < X1; ++x) n += APick(Scene->At(x, y));
    return n;
  }
};

// SelStart is the lower end of the selection whichever way it was made: Left and then shift+Home
// in "abcd" takes the caret from 3 to 0 and gives start 0, length 3. Positions count UTF-16 units,
// so stepping over "a" and an emoji ends at 3.
TEST_F(TextBoxTest, KeysAndTypedCharacters_EditMoveAndSelectByWholeCharactersAndWords) {
  const struct {
    const char* Name;
    const char16_t* Start;
    std::vector<std::string> Steps;
    const char16_t* Text;
    int SelStart, SelLength;
  } cases[] = {
      {"typing", u"", {"type:abc"}, u"abc", 3, 0},
      {"left, then shift+right selects", u"abcd", {"Left", "Left", "shift+Right"}, u"abcd", 2, 1},
      {"shift+home selects back to the start", u"abcd", {"Left", "shift+Home"}, u"abcd", 0, 3},
      {"typing replaces the selection", u"abcd", {"Home", "shift+End", "type:x"}, u"x", 1, 0},
      {"left collapses a selection to its start", u"abcd", {"ctrl+a", "Left"}, u"abcd", 0, 0},
      {"ctrl+left goes by word starts", u"one two three", {"ctrl+Left", "ctrl+Left"}, u"one two three", 4, 0},
      {"ctrl+right goes by word ends", u"one two three", {"Home", "ctrl+Right", "ctrl+Right"}, u"one two three", 7, 0},
      {"ctrl+shift+left selects a word", u"one two", {"ctrl+shift+Left"}, u"one two", 4, 3},
      {"backspace and delete", u"abcd", {"Left", "Left", "Backspace", "Delete"}, u"ad", 1, 0},
      {"ctrl+backspace deletes a word", u"one two three", {"ctrl+Backspace"}, u"one two ", 8, 0},
      {"ctrl+delete deletes to the word's end", u"one two", {"Home", "ctrl+Delete"}, u" two", 0, 0},
      {"an emoji is stepped over whole", u"a\U0001F600b", {"Home", "Right", "Right"}, u"a\U0001F600b", 3, 0},
      {"an emoji is deleted whole", u"a\U0001F600b", {"Left", "Backspace"}, u"ab", 1, 0},
      {"an emoji is deleted forward whole", u"a\U0001F600b", {"Home", "Right", "Delete"}, u"ab", 1, 0},
      {"a combining mark stays with its letter", u"e\u0301x", {"Home", "Right"}, u"e\u0301x", 2, 0},
      {"a letter and its mark are deleted together", u"e\u0301x", {"Home", "Delete"}, u"x", 0, 0},
      {"the halves of an emoji typed one after the other", u"a", {"type:\U0001F600"}, u"a\U0001F600", 3, 0},
      {"a lone half is dropped", u"a", {"unit:56832", "unit:55357", "type:b"}, u"ab", 2, 0},
      {"undo takes back the last word typed", u"", {"type:hello world", "ctrl+z"}, u"hello ", 6, 0},
      {"undo twice takes back the first word too", u"", {"type:hello world", "ctrl+z", "ctrl+z"}, u"", 0, 0},
      {"undo brings back the selection typed over", u"abc", {"ctrl+a", "type:x", "ctrl+z"}, u"abc", 0, 3},
      {"backspaces in a row undo together",
       u"abcdef",
       {"Backspace", "Backspace", "Backspace", "ctrl+z"},
       u"abcdef",
       6,
       0},
      {"a move ends the group", u"", {"type:ab", "Left", "type:x", "ctrl+z"}, u"ab", 1, 0},
      {"undo with nothing to undo", u"abc", {"ctrl+z"}, u"abc", 3, 0},
      {"a shortcut typed as its letter", u"abc", {"ctrlchar:a"}, u"abc", 0, 3},
      {"a letter with ctrl types nothing", u"abc", {"ctrlchar:q"}, u"abc", 3, 0},
      {"end and home", u"abc", {"Home", "type:>", "End", "type:<"}, u">abc<", 5, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    auto* box = Add<TvxTextBox>();
    // Setting the text puts the caret at its end, where the steps begin, and leaves nothing to
    // undo: the case that only presses ctrl+z still expects "abc" with the caret at 3.
    box->SetText(c.Start);
    // In the lone half case the second half of a pair arrives first, with no first half before it,
    // and then a first half is followed by "b" instead of its partner. Neither may reach the text.
    for (const std::string& step : c.Steps) Do(box, step);
    EXPECT_EQ(Utf16ToUtf8(box->Text()), Utf16ToUtf8(c.Text));
    EXPECT_EQ(box->SelStart(), c.SelStart);
    EXPECT_EQ(box->SelLength(), c.SelLength);
    // The box has no owner, so the loop takes it out of the scene and frees it. A new box for each
    // case keeps selection and undo history from leaking into the next.
    Scene->RemoveObject(box);
    box->Free();
  }
}

TEST_F(TextBoxTest, OnChange_ComesOncePerRealChangeOfTheText_TypedOrSet_AndBoundControlsFollow) {
  auto* box = Add<TvxTextBox>();
  auto* label = Add<TvxLabel>();
  label->SetBindingSource(box);
  int changes = 0;
  box->OnChange = [&](TPersistent*) { ++changes; };
  box->SetText(u"abc");
  EXPECT_EQ(changes, 1);
  box->SetText(u"abc");
  EXPECT_EQ(changes, 1);
  // Two characters give two events, though both belong to one undo group. The ctrl+z further down
  // therefore removes them together and adds a single event, from 3 to 4.
  Type(box, u"de");
  EXPECT_EQ(changes, 3);
  // End has to come last: it drops the selection made by ctrl+a and puts the caret behind the
  // text. With the selection still there, the Delete that follows would remove everything and
  // count as a change.
  for (const char* move : {"Left", "shift+Home", "ctrl+a", "End"}) Press(box, move);
  EXPECT_EQ(changes, 3);
  Press(box, "Delete");  // nothing after the caret
  EXPECT_EQ(changes, 3);
  Press(box, "ctrl+z");
  EXPECT_EQ(changes, 4);
  EXPECT_EQ(box->Text(), u"abc");
  EXPECT_EQ(label->Text(), u"abc");
  // Bindings read and write the text; line breaks set from outside become spaces.
  box->SetData(TVariant(std::u16string(u"one\ntwo\r\nthree")));
  // The pair "\r\n" becomes one space, not two, which gives 13 units in all. The caret is expected
  // behind the last of them.
  EXPECT_EQ(box->Text(), u"one two three");
  EXPECT_EQ(box->GetData().AsWideString(), u"one two three");
  EXPECT_EQ(changes, 5);
  EXPECT_EQ(box->CaretPosition(), 13);
}

TEST_F(TextBoxTest, PressDragAndDoubleClick_PlaceTheCaretAndSelect) {
  auto* box = Add<TvxTextBox>();
  box->SetText(u"one two three");
  const float y = 11;
  // One pixel to the right of the stop is still nearest to index 4, so the caret snaps there.
  // Releasing at the same place must leave no selection.
  box->MouseDown(mbLeft, {}, CaretX(box, 4) + 1, y);
  box->MouseUp(mbLeft, {}, CaretX(box, 4) + 1, y);
  EXPECT_EQ(box->CaretPosition(), 4);
  EXPECT_EQ(box->SelLength(), 0);
  // A drag from the start of "two" to the end of "three".
  box->MouseDown(mbLeft, {}, CaretX(box, 4), y);
  box->MouseMove(TShiftState{ssLeft}, CaretX(box, 10), y, 0, 0);
  // This point lies 30 pixels beyond the last character; the selection end is held at index 13.
  box->MouseMove(TShiftState{ssLeft}, CaretX(box, 13) + 30, y, 0, 0);
  box->MouseUp(mbLeft, {}, CaretX(box, 13) + 30, y);
  EXPECT_EQ(box->SelText(), u"two three");
  // Shift with a press extends from the anchor.
  box->MouseDown(mbLeft, TShiftState{ssShift}, CaretX(box, 8), y);
  box->MouseUp(mbLeft, {}, CaretX(box, 8), y);
  // The drag left the anchor at 4. Moving the other end to 8 selects units 4 to 7, the word and
  // the space after it.
  EXPECT_EQ(box->SelText(), u"two ");
  // A double click selects the word under it.
  const float inThree = (CaretX(box, 8) + CaretX(box, 13)) / 2;
  // A double click arrives as a complete click followed by a second press carrying ssDouble, so
  // both are sent. The x is halfway between the stops at 8 and 13, well inside the last word.
  box->MouseDown(mbLeft, {}, inThree, y);
  box->MouseUp(mbLeft, {}, inThree, y);
  box->MouseDown(mbLeft, TShiftState{ssDouble}, inThree, y);
  box->MouseUp(mbLeft, {}, inThree, y);
  EXPECT_EQ(box->SelText(), u"three");
}

TEST_F(TextBoxTest, Paint_ShowsTheTextTheSelectionAndTheCaret_AndALongTextFollowsTheCaret) {
  auto* box = Add<TvxTextBox>(160, 22);
  box->EnterFocus();
  Type(box, u"Hello");
  Paint(box);
  const int textEnd = int(std::ceil(CaretX(box, 5)));
  EXPECT_GT(Count(0, textEnd, Light), 20) << "no text";
  // Starts three pixels past the text because the caret at its end is light as well and would be
  // counted as ink.
  EXPECT_EQ(Count(textEnd + 3, 160, Light), 0) << "ink past the text";
  // The caret: a light column at the end of the text.
  int caret = 0;
  // The caret's position is fractional, so it may be painted in either of two neighbouring
  // columns. The "or" counts a row once even when both are light.
  for (int y = 0; y < 22; ++y) caret += Light(Scene->At(textEnd, y)) || Light(Scene->At(textEnd - 1, y));
  EXPECT_GT(caret, 8) << "no caret";
  // The selection lies under the selected characters only.
  Press(box, "shift+Left");
  Press(box, "shift+Left");
  Paint(box);
  const int from = int(CaretX(box, 3)), to = int(CaretX(box, 5));
  // The range is narrowed by a pixel at each side to avoid blended edges, and on average more than
  // 8 of the 22 rows must show the selection colour. With from 20 and to 30, that is more than 64
  // pixels; the glyphs cover some of the rest.
  EXPECT_GT(Count(from + 1, to - 1, Selected), (to - from - 2) * 8);
  EXPECT_EQ(Count(0, from - 1, Selected), 0);
  EXPECT_EQ(Count(to + 1, 160, Selected), 0);
  testsupport::SaveForViewing(Scene->Screen, "textbox_selection");

  // A text wider than the box shows its end where the caret is, and the box's start shows later characters.
  box->SetText(std::u16string(40, u'W') + u"end");
  box->EnterFocus();
  Press(box, "End");
  Paint(box);
  // The caret after all 43 characters must lie in the right part of the 160 wide box, while the
  // start of the text is more than 100 pixels off to the left.
  EXPECT_GT(CaretX(box, 43), 100);
  EXPECT_LT(CaretX(box, 43), 158);
  EXPECT_LT(CaretX(box, 0), -100);
  EXPECT_GT(Count(0, 40, Light), 20) << "the scrolled text is not drawn";
  testsupport::SaveForViewing(Scene->Screen, "textbox_scrolled");
  // There is no paint between this key and the checks, so the scroll origin must already be
  // updated by the key press itself.
  Press(box, "Home");
  EXPECT_GE(CaretX(box, 0), 0);
  EXPECT_LT(CaretX(box, 0), 10);
}

TEST_F(TextBoxTest, NumberBox_TypedSteppedAndClamped_OnChangeOncePerRealChange) {
  auto* box = Add<TvxNumberBox>(100, 22);
  box->SetValueType(vgValueInteger);
  box->SetMin(10);
  box->SetMax(2048);
  // Set after the range, because SetValue cuts to the limits in force at that moment: under a Max
  // below 512 the value would be lowered.
  box->SetValue(512);
  box->SetHorzIncrement(1);
  box->SetVertIncrement(5);
  std::vector<float> seen;
  // Attached after the setup, so the setup's own changes are not recorded. It reads the value back
  // from the sender, which shows that the new value is already in place when the event comes.
  box->OnChange = [&](TPersistent* S) { seen.push_back(static_cast<TvxNumberBox*>(S)->Value()); };
  ASSERT_EQ(box->Text(), u"512");
  const struct {
    const char* Name;
    std::vector<std::string> Steps;
    float Value;
    const char16_t* Text;
    std::vector<float> Changes;
  } cases[] = {
      // A typed number counts when Enter commits it.
      {"typed, before Enter", {"ctrl+a", "type:800"}, 512, u"800", {}},
      {"typed within the range", {"ctrl+a", "type:800", "Enter"}, 800, u"800", {800}},
      {"typed past the top", {"ctrl+a", "type:5000", "Enter"}, 2048, u"2048", {2048}},
      {"typed below the bottom", {"ctrl+a", "type:5", "Enter"}, 10, u"10", {10}},
      {"a negative number typed", {"ctrl+a", "type:-40", "Enter"}, 10, u"10", {10}},
      {"letters are not typed", {"ctrl+a", "type:abc", "Enter"}, 512, u"512", {}},
      {"a half number is rounded", {"ctrl+a", "type:70.6", "Enter"}, 71, u"71", {71}},
      {"no number gives the value back", {"End", "type:-", "Enter"}, 512, u"512", {}},
      {"nothing typed gives the value back", {"ctrl+a", "Backspace", "Enter"}, 512, u"512", {}},
      {"up and down step by the small step", {"Up", "Up", "Down"}, 513, u"513", {513, 514, 513}},
      {"a step counts the typed number first", {"ctrl+a", "type:40", "Up"}, 41, u"41", {40, 41}},
      {"page keys step by the large step", {"PageUp", "PageDown", "PageDown"}, 507, u"507", {517, 512, 507}},
      {"the same value again tells nothing", {"ctrl+a", "type:512", "Enter"}, 512, u"512", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    // The reset may itself raise an event, so the record is cleared after it. The first case
    // leaves 800 typed but not committed while the value is still 512; the next one starts with
    // ctrl+a and so replaces whatever text is there.
    box->SetValue(512);
    seen.clear();
    for (const std::string& step : c.Steps) Do(box, step);
    EXPECT_EQ(box->Value(), c.Value);
    EXPECT_EQ(Utf16ToUtf8(box->Text()), Utf16ToUtf8(c.Text));
    EXPECT_EQ(seen, c.Changes);
  }
  // From code: kept in range, told once, never for the same value or for no number at all.
  box->SetValue(2048);
  seen.clear();
  box->SetValue(2048);
  // Cut to 2048, which the box already holds, so there is no change to report.
  box->SetValue(3000);
  box->SetValue(std::numeric_limits<float>::quiet_NaN());
  box->SetValue(std::numeric_limits<float>::infinity());
  EXPECT_TRUE(seen.empty());
  Press(box, "Up");
  EXPECT_TRUE(seen.empty()) << "stepped past the top";
  // Lowering the limit below the current value pulls the value down with it, and that counts as
  // one real change.
  box->SetMax(1000);
  EXPECT_EQ(seen, std::vector<float>{1000});
  EXPECT_EQ(box->Text(), u"1000");
  box->SetData(TVariant(12.4));
  EXPECT_EQ(box->Value(), 12);
  EXPECT_EQ(box->GetData().AsFloat(), 12);
  // Leaving the box commits what was typed.
  box->EnterFocus();
  Do(box, "ctrl+a");
  Do(box, "type:99");
  // Cleared after the typing, so the 99 found below can only have been reported by the loss of
  // focus.
  seen.clear();
  box->KillFocus();
  EXPECT_EQ(seen, std::vector<float>{99});
}

TEST_F(TextBoxTest, NumberBox_WheelAndDragStep_AndAClickPlacesTheCaret) {
  auto* box = Add<TvxNumberBox>(100, 22);
  box->SetMax(1000);
  box->SetValue(100);
  int changes = 0;
  box->OnChange = [&](TPersistent*) { ++changes; };
  bool handled = false;
  box->MouseWheel({}, 120, handled);
  EXPECT_TRUE(handled);
  EXPECT_EQ(box->Value(), 101);
  handled = false;
  // Three notches of 120 in one call take three small steps, 101 to 98, but raise one event, which
  // makes two with the first turn.
  box->MouseWheel({}, -360, handled);
  EXPECT_EQ(box->Value(), 98);
  EXPECT_EQ(changes, 2);
  // Sideways by the small step every four pixels, up by the large one; the caret stays.
  box->MouseDown(mbLeft, {}, 50, 11);
  box->MouseMove(TShiftState{ssLeft}, 52, 11, 0, 0);
  EXPECT_EQ(box->Value(), 98) << "moved less than a drag";
  // The distance is counted from the press at 50, not from the last move: 12 pixels make three
  // steps, 98 to 101. The two pixels moved before are not lost.
  box->MouseMove(TShiftState{ssLeft}, 62, 11, 0, 0);
  EXPECT_EQ(box->Value(), 101);
  // Eight pixels up are two large steps of 5, added to what the sideways part of the drag had
  // gained: 101 + 10 = 111.
  box->MouseMove(TShiftState{ssLeft}, 62, 3, 0, 0);
  EXPECT_EQ(box->Value(), 111);
  box->MouseUp(mbLeft, {}, 62, 3);
  EXPECT_EQ(box->Text(), u"111");
  EXPECT_EQ(box->CaretPosition(), 3);
  // A float box shows three decimals; a click without a drag places the caret.
  box->SetValueType(vgValueFloat);
  box->SetValue(2.5f);
  EXPECT_EQ(box->Text(), u"2.500");
  const float x = CaretX(box, 1);
  box->MouseDown(mbLeft, {}, x, 11);
  box->MouseUp(mbLeft, {}, x, 11);
  EXPECT_EQ(box->CaretPosition(), 1);
  EXPECT_EQ(box->Value(), 2.5f);
}

TEST_F(TextBoxTest, Compounds_ShowTheirCaption_AndPassTheBoxsValueAndChangesOn) {
  auto* root = Add<TvxLayout>(240, 100);
  auto* number = new TvxCompoundNumberBox(root);
  number->SetParent(root);
  number->SetBounds(0, 0, 200, 22);
  number->SetText(u"Width (px):");
  number->SetValueType(vgValueInteger);
  number->SetMin(10);
  number->SetMax(2048);
  number->SetValue(512);
  number->SetBindingName("width");
  int changes = 0;
  number->OnChange = [&](TPersistent*) { ++changes; };
  EXPECT_EQ(number->Label()->Text(), u"Width (px):");
  EXPECT_EQ(number->NumberBox()->Value(), 512);
  EXPECT_EQ(root->GetBinding("width").AsFloat(), 512);
  // One event comes from this write through the layout's binding and one from the key in the inner
  // box, so the compound reports both routes, two in all.
  root->SetBinding("width", TVariant(600.0));
  Press(number->NumberBox(), "Up");
  EXPECT_EQ(number->Value(), 601);
  EXPECT_EQ(changes, 2);

  auto* text = new TvxCompoundTextBox(root);
  text->SetParent(root);
  text->SetBounds(0, 30, 200, 22);
  text->SetText(u"Prefix:");
  text->SetBindingName("prefix");
  int textChanges = 0;
  text->OnChange = [&](TPersistent*) { ++textChanges; };
  // Typing goes to the inner box. The binding then gives the typed text, while Text() on the
  // compound is still the caption.
  Type(text->TextBox(), u"x_");
  EXPECT_EQ(textChanges, 2);
  EXPECT_EQ(root->GetBinding("prefix").AsWideString(), u"x_");
  EXPECT_EQ(text->Text(), u"Prefix:");
  // The parts sit side by side: the caption on the left, the box filling the rest.
  EXPECT_EQ(text->TextBox()->Position().X(), text->Label()->Width());
  EXPECT_EQ(text->TextBox()->Width(), 200 - text->Label()->Width());
}

}  // namespace
