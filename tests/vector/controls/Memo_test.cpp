// The memo in the built-in style: lines edited, broken and joined by keys, the caret moved between lines and kept
// in view by scrolling, its lines streamed as wide strings and bound as "text", and only the lines in view drawn.
#include "controls/Memo.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "BuiltInStyle.h"
#include "TextEditing.h"
#include "classlib/ComponentStream.h"
#include "classlib/StrUtils.h"
#include "model/Registry.h"
#include "support/PaintScene.h"
#include "visual/Layout.h"
#include "visual/Text.h"

namespace {

using texttest::Do;
using texttest::Press;
using texttest::Type;

// The tests work a real memo placed in the painted-style scene and compare its lines, caret,
// scroll position, streamed bytes and pixels. Add makes a styled memo; key steps then go to it
// through Do, Press or Type, and Lines flattens the result into one string. Scene does not free
// what is added to it here, so the key test removes and frees each memo itself. The streaming test
// works on a memo inside a layout, since bindings are set and read through a parent.
class MemoTest : public testsupport::TPaintedStyleTest {
 public:
  TvxMemo* Add(float W = 200, float H = 100) {
    auto* memo = new TvxMemo(nullptr);
    memo->SetBounds(0, 0, W, H);
    Scene->AddObject(memo);
    memo->ApplyResource();
    // An EXPECT, because the ASSERT macros return without a value and cannot be used in a method
    // that returns one.
    EXPECT_NE(memo->StyleObject(), nullptr);
    return memo;
  }
  // A closing "|" means an empty last line: "one|" is two lines. An empty result stands for no
  // lines as well as for a single empty one.
  static std::string Lines(TvxMemo* AMemo) {
    std::string r;
    for (int i = 0; i < AMemo->Lines().Count(); ++i) {
      if (i > 0) r += '|';
      r += Utf16ToUtf8(AMemo->Lines().Strings(i));
    }
    return r;
  }
};

// Each step is a key, with its modifiers, or "type:" and the text to type. Carets are line and
// column, both from 0. Cases without ctrl+Home start from the end of the text, where SetText
// leaves the caret: in "abcd", Left twice stands at 2, so Enter gives "ab|cd".
TEST_F(MemoTest, KeysBreakJoinAndMoveBetweenLines) {
  const struct {
    const char* Name;
    const char16_t* Start;
    std::vector<std::string> Steps;
    const char* Lines;  // joined with "|"
    TvxTextPos Caret;
  } cases[] = {
      {"enter breaks the line", u"abcd", {"Left", "Left", "Enter"}, "ab|cd", {1, 0}},
      {"backspace at a line's start joins it to the one before",
       u"ab\ncd",
       {"ctrl+Home", "Down", "Backspace"},
       "abcd",
       {0, 2}},
      {"delete at a line's end joins the next", u"ab\ncd", {"ctrl+Home", "End", "Delete"}, "abcd", {0, 2}},
      {"right at a line's end goes to the next line",
       u"ab\ncd",
       {"ctrl+Home", "End", "Right", "type:x"},
       "ab|xcd",
       {1, 1}},
      {"left at a line's start goes to the line before", u"ab\ncd", {"Home", "Left", "type:x"}, "abx|cd", {0, 3}},
      {"up and down keep the column",
       u"abcdef\nab\nabcdef",
       {"ctrl+Home", "End", "Down", "Down"},
       "abcdef|ab|abcdef",
       {2, 6}},
      {"ctrl+home and ctrl+end",
       u"one\ntwo\nthree",
       {"ctrl+Home", "type:<", "ctrl+End", "type:>"},
       "<one|two|three>",
       {2, 6}},
      {"shift+down selects to the next line", u"ab\ncd", {"ctrl+Home", "shift+Down", "Backspace"}, "cd", {0, 0}},
      {"typed lines undo line by line", u"", {"type:one", "Enter", "type:two", "ctrl+z"}, "one|", {1, 0}},
      {"a selection over lines is replaced",
       u"one\ntwo\nthree",
       {"ctrl+Home", "Right", "shift+Down", "type:X"},
       "oXwo|three",
       {0, 2}},
      {"ctrl+a then delete leaves one empty line", u"one\ntwo", {"ctrl+a", "Delete"}, "", {0, 0}},
  };
  // Every case gets a new memo, so no caret, selection or undo step carries over from the one
  // before.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    TvxMemo* memo = Add();
    memo->SetText(c.Start);
    for (const std::string& step : c.Steps) Do(memo, step);
    EXPECT_EQ(Lines(memo), c.Lines);
    EXPECT_EQ(memo->CaretPosition(), c.Caret);
    Scene->RemoveObject(memo);
    memo->Free();
  }
}

TEST_F(MemoTest, TheCaretIsKeptInView_ByPageKeysTypingAndTheEnds) {
  TvxMemo* memo = Add(200, 100);
  std::u16string text;
  for (int i = 0; i < 50; ++i) text += u"line " + Utf8ToUtf16(std::to_string(i)) + u"\n";
  memo->SetText(text);
  // Each of the 50 lines ends in a break, and the last break opens an empty line, the 51st.
  ASSERT_EQ(memo->Lines().Count(), 51);
  ASSERT_NE(memo->VScrollBar(), nullptr);
  const float step = LineStep(memo->Font());
  const float viewport = RectHeight(memo->ViewportRect());
  // Both edges of the caret's line are measured from the top of the text and must lie inside the
  // viewport. The 0.01 allows for rounding in the float products.
  auto caretInView = [&] {
    const float top = float(memo->CaretPosition().Line) * step;
    const float at = memo->ViewportPosition().Y;
    return top >= at - 0.01f && top + step <= at + viewport + 0.01f;
  };
  Press(memo, "ctrl+End");
  EXPECT_TRUE(caretInView());
  // The last line is number 50, so its bottom is at 51 steps. With fewer than 11 lines in view,
  // the top of the view must be past 40 steps.
  EXPECT_GT(memo->ViewportPosition().Y, 40 * step);
  Press(memo, "ctrl+Home");
  EXPECT_EQ(memo->ViewportPosition().Y, 0);
  // A page moves by the lines in view less one.
  const int page = int(viewport / step) - 1;
  Press(memo, "PageDown");
  EXPECT_EQ(memo->CaretPosition().Line, page);
  Press(memo, "PageDown");
  EXPECT_EQ(memo->CaretPosition().Line, 2 * page);
  EXPECT_TRUE(caretInView());
  Press(memo, "PageUp");
  EXPECT_EQ(memo->CaretPosition().Line, page);
  EXPECT_TRUE(caretInView());
  // Typing a long line scrolls sideways to its end.
  Press(memo, "End");
  Type(memo, std::u16string(80, u'x'));
  EXPECT_NE(memo->HScrollBar(), nullptr);
  EXPECT_GT(memo->ViewportPosition().X, 100);
  Press(memo, "Home");
  EXPECT_EQ(memo->ViewportPosition().X, 0);
}

TEST_F(MemoTest, LinesStreamAsWideStrings_AndTheMemoIsBoundAsText) {
  auto* root = new TvxLayout(nullptr);
  root->SetBounds(0, 0, 240, 200);
  Scene->AddObject(root);
  auto* memo = new TvxMemo(root);
  memo->SetParent(root);
  // The layout finds the memo under this name when a binding is read or set further down.
  memo->SetBindingName("text");
  memo->SetText(u"Caf\u00e9\n\U0001F600 two");
  int changes = 0;
  // Hooked up after the first SetText, so that the count starts with the changes made through the
  // binding.
  memo->OnChange = [&](TPersistent*) { ++changes; };

  TMemoryStream binary;
  WriteComponentBinary(binary, *memo);
  const std::vector<uint8_t>& bytes = binary.Bytes();
  // "Lines.Strings", a list of two UTF-16 strings (code 18, unit count, units little-endian).
  const std::vector<uint8_t> lines = {13, 'L',  'i',  'n',  'e',  's', '.', 'S', 't', 'r', 'i',  'n', 'g', 's', 1, 18,
                                      4,  0,    0,    0,    'C',  0,   'a', 0,   'f', 0,   0xE9, 0,   18,  6,   0, 0,
                                      0,  0x3D, 0xD8, 0x00, 0xDE, ' ', 0,   't', 0,   'w', 0,    'o', 0,   0};
  // Searched for anywhere in the stream, as other properties may stand around the list. The unit
  // counts are 4 for the first line and 6 for the second, where U+1F600 takes two units before the
  // four of " two".
  EXPECT_NE(std::search(bytes.begin(), bytes.end(), lines.begin(), lines.end()), bytes.end());
  // Writing left the position at the end; reading has to start from the first byte.
  binary.SetPosition(0);
  TvxObject* read = CreateObjectFromStream(nullptr, binary);
  auto* copy = dynamic_cast<TvxMemo*>(read);
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(copy->Text(), memo->Text());
  // Read without an owner, so it is freed here.
  read->Free();

  EXPECT_EQ(root->GetBinding("text").AsWideString(), u"Caf\u00e9\n\U0001F600 two");
  root->SetBinding("text", TVariant(std::u16string(u"Lumitrope")));
  EXPECT_EQ(memo->Lines().Count(), 1);
  EXPECT_EQ(changes, 1);
  root->SetBinding("text", TVariant(std::u16string(u"Lumitrope")));
  // Setting the text it already has is no change, so the count stays at 1.
  EXPECT_EQ(changes, 1);
  // A closing break keeps its empty last line, so the text comes back as it was set.
  memo->SetText(u"a\r\nb\n");
  // The "\r\n" comes back as a plain "\n".
  EXPECT_EQ(memo->Text(), u"a\nb\n");
  EXPECT_EQ(memo->Lines().Count(), 3);
  memo->Lines().Add(u"c");
  // One more for SetText and one for the line added straight to Lines, which must notify too.
  EXPECT_EQ(changes, 3);
  // The new line goes after the empty last one, hence two breaks before "c".
  EXPECT_EQ(memo->Text(), u"a\nb\n\nc");
}

TEST_F(MemoTest, Paint_DrawsTheLinesInView) {
  TvxMemo* memo = Add(200, 100);
  memo->SetText(u"first\nsecond\nthird");
  // Opaque black, so any light pixel counted below was painted by the memo.
  Scene->Screen.Clear(0xFF000000);
  Scene->PaintRoot(*memo, MakeRect(0, 0, 240, 240));
  const float step = LineStep(memo->Font());
  const TvxRect vp = memo->ViewportRect();
  // Light ink in each of the three line bands, none below them.
  auto inkIn = [&](float Top, float Bottom) {
    int n = 0;
    for (int y = int(Top); y < int(Bottom); ++y)
      for (int x = int(vp.Left); x < int(vp.Right); ++x) {
        const uint32_t p = Scene->At(x, y);
        // All three channels must be above 0xA0, so a strong colour with one dark channel does not
        // count as ink.
        n += ((p >> 16) & 255) > 0xA0 && ((p >> 8) & 255) > 0xA0 && (p & 255) > 0xA0;
      }
    return n;
  };
  for (int line = 0; line < 3; ++line) {
    SCOPED_TRACE(line);
    EXPECT_GT(inkIn(vp.Top + float(line) * step + 1, vp.Top + float(line + 1) * step), 10);
  }
  // Starts 2 pixels below the third line and stops 2 short of the viewport's bottom, to keep edge
  // pixels out of the count.
  EXPECT_EQ(inkIn(vp.Top + 3 * step + 2, vp.Bottom - 2), 0);
  testsupport::SaveForViewing(Scene->Screen, "memo");
}

}  // namespace
