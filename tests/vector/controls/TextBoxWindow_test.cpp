// Two text boxes and a memo in a real window under the X server, typed into and worked with the display's keyboard
// and pointer as a user works them: the keys go through the window's input method, copy and paste through the
// desktop's clipboard.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "BuiltInStyle.h"
#include "ExtraKeys.h"
#include "TextEditing.h"
#include "classlib/StrUtils.h"
#include "controls/Memo.h"
#include "controls/TextBox.h"
#include "foundation/CanvasQuartz.h"
#include "scene/Form.h"
#include "scene/Scene.h"
#include "support/Display.h"
#include "ui/Window.h"
#include "visual/Layout.h"

namespace {

using testsupport::RunLoopFor;
using testsupport::RunLoopUntil;
using testsupport::Xdotool;

// Dead keys are composed by GTK's own input method, whichever one the desktop would pick.
const bool SimpleInputMethod = setenv("GTK_IM_MODULE", "gtk-im-context-simple", 1) == 0;

// The form's place on the screen and its size. The controls fit inside it: each ends at x 320 of
// 360, and the memo, the lowest, at y 200 of 220.
constexpr int Left = 200, Top = 150, W = 360, H = 220;

class TextBoxWindow : public ::testing::Test {
 public:
  // The style and the canvas are set up before any control is made. A failed ASSERT here skips the
  // test body but still runs TearDown.
  void SetUp() override {
    ASSERT_TRUE(SimpleInputMethod);
    ASSERT_TRUE(testsupport::UseBuiltInStyle());
    InstallQuartzCanvas();
    Form = new TCustomForm(nullptr, true);
    Form->SetBounds(Left, Top, W, H);
    Scene = new TvxScene(Form);
    Scene->SetParentForm(Form);
    Scene->Fill().SetStyle(vgBrushSolid);
    Scene->Fill().SetColorValue(0xFF202020);
    Root = new TvxLayout(Scene);
    // The layout only holds the controls, so it is kept from being a target of the pointer itself.
    Root->SetHitTest(false);
    Scene->AddObject(Root);
    A = new TvxTextBox(Scene);
    A->SetBounds(20, 20, 300, 22);
    A->SetParent(Root);
    B = new TvxTextBox(Scene);
    B->SetBounds(20, 60, 300, 22);
    B->SetParent(Root);
    Memo = new TvxMemo(Scene);
    Memo->SetBounds(20, 100, 300, 100);
    Memo->SetParent(Root);
    Form->Show();
    // xdotool acts on the real display, so no input may be sent before the window exists there and
    // the scene has painted at least once.
    ASSERT_TRUE(RunLoopUntil([&] { return Scene->DrawCount() > 0 && Form->Window().NativeId() != 0; }));
    RunLoopFor(100);
  }
  void TearDown() override {
    // Form is still null when SetUp stopped before making it. The style is dropped only after the
    // controls that use it are gone.
    if (Form) Form->Free();
    testsupport::DropBuiltInStyle();
  }
  // The screen point of a point of AObject, in xdotool's words.
  std::vector<std::string> At(TvxVisualObject* AObject, float X, float Y) {
    // Goes from the control to the scene and from there to the screen; the fractions are cut off
    // to give whole pixels.
    const TvxPoint s = Scene->LocalToScreen(AObject->LocalToAbsolute({X, Y}));
    return {std::to_string(int(s.X)), std::to_string(int(s.Y))};
  }
  // The x in ABox where a caret before the UTF-16 index ACol stands.
  static float CaretX(TvxTextBox* ABox, int ACol) {
    // The stops are measured from the start of the line, so the view's place in the box and its
    // origin are added. An ACol beyond the last stop throws from at().
    TvxTextView* view = texttest::ViewOf(ABox);
    std::vector<TvxCaretStop> stops;
    GetLineCaretStops(ABox->Font(), ABox->Text(), stops);
    return view->Position().X() + view->Origin().X + stops.at(size_t(ACol)).X;
  }
  bool MoveTo(TvxVisualObject* AObject, float X, float Y) {
    const auto p = At(AObject, X, Y);
    return Xdotool({"mousemove", p[0], p[1]}) == 0;
  }

  // As a member initializer this runs when the fixture is constructed, so the display is open
  // before SetUp makes the form.
  bool Opened = testsupport::OpenTestDisplayOrAbort();
  // Null until SetUp fills them. The scene is owned by the form and the controls by the scene, so
  // none of them is freed on its own.
  TCustomForm* Form = nullptr;
  TvxScene* Scene = nullptr;
  TvxLayout* Root = nullptr;
  TvxTextBox* A = nullptr;
  TvxTextBox* B = nullptr;
  TvxMemo* Memo = nullptr;
};

// All cases share one window and run in order, each setting its own texts first. What a case
// copies can stay on the clipboard for the next, so a case that pastes also copies or cuts.
TEST_F(TextBoxWindow, KeysTypedTextAndThePointer_EditThroughTheInputMethodAndTheClipboard) {
  // Steps: "A", "B" and "memo" click into that control after the end of its text; "drag:<from>:<to>" drags across
  // box A between two columns; "double:<col>" double-clicks on the column; "type:<text>" types; "expect:<text>"
  // waits until box A shows the text; anything else is an xdotool key chord.
  const struct {
    const char* Name;
    const char16_t* StartA;
    const char16_t* StartB;
    // For example, from the end of "one two three" ctrl+Left goes before "three" and Left goes
    // back over the space, so typing X gives "one twoX three".
    std::vector<std::string> Steps;
    const char16_t* WantA;
    const char16_t* WantB;
    // Null means the memo is not compared.
    const char16_t* WantMemo;
  } cases[] = {
      {"typing", u"", u"", {"A", "type:hello world"}, u"hello world", u"", nullptr},
      {"moving by words and characters",
       u"one two three",
       u"",
       {"A", "ctrl+Left", "Left", "type:X"},
       u"one twoX three",
       u"",
       nullptr},
      {"selecting with shift, typing over it",
       u"abcdef",
       u"",
       {"A", "Home", "shift+Right", "shift+Right", "type:Z"},
       u"Zcdef",
       u"",
       nullptr},
      {"selecting by dragging", u"one two three", u"", {"drag:0:8", "type:Z"}, u"Zthree", u"", nullptr},
      {"selecting a word by double click", u"one two three", u"", {"double:5", "type:X"}, u"one X three", u"", nullptr},
      {"deleting back, forward and by word",
       u"one two three",
       u"",
       {"A", "BackSpace", "expect:one two thre", "Home", "Delete", "expect:ne two thre", "End", "ctrl+BackSpace"},
       u"ne two ",
       u"",
       nullptr},
      {"undo takes back the typing a word at a time, then the deletion",
       u"keep",
       u"",
       {"A", "BackSpace", "type: more", "expect:kee more", "ctrl+z", "expect:kee ", "ctrl+z", "expect:kee", "ctrl+z"},
       u"keep",
       u"",
       nullptr},
      {"copy and paste across the boxes",
       u"copy me",
       u"x",
       {"A", "ctrl+a", "ctrl+c", "B", "ctrl+a", "ctrl+v"},
       u"copy me",
       u"copy me",
       nullptr},
      {"cut and paste across the boxes",
       u"cut me",
       u"",
       {"A", "ctrl+a", "ctrl+x", "expect:", "B", "ctrl+v"},
       u"",
       u"cut me",
       nullptr},
      {"a dead key composes with the next letter", u"caf", u"", {"A", "dead_acute", "e"}, u"caf\u00E9", u"", nullptr},
      {"an emoji goes in and out as one character",
       u"a",
       u"",
       {"A", "type:\U0001F600", "type:b", "expect:a\U0001F600b", "Left", "BackSpace"},
       u"ab",
       u"",
       nullptr},
      {"the memo breaks lines with Enter and moves between them",
       u"",
       u"",
       {"memo", "type:first", "Return", "type:second", "Up", "End", "type:!"},
       u"",
       u"",
       u"first!\nsecond"},
  };
  // The dead acute and U+1F600.
  const testsupport::TExtraKeys extra({0xFE51, 0x1000000 + 0x1F600});
  // X names a Unicode character by its code point plus 0x1000000. Both keys must be on the
  // keyboard before a step uses them, and extra lives until the last case is done.
  ASSERT_EQ(extra.Count(), 2u);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    A->SetText(c.StartA);
    B->SetText(c.StartB);
    Memo->SetText(u"");
    // The pause keeps this click from joining an earlier one as a double click, which would select
    // a word. The point is 4 from the right edge, beyond these short texts, so the caret lands
    // after the last character. Keys go to the focused control, so the focus is awaited before the
    // next step.
    auto clickInto = [&](TvxVisualObject* AControl) {
      testsupport::PauseBeyondDoubleClick();
      ASSERT_TRUE(MoveTo(AControl, AControl->Width() - 4, 8));
      ASSERT_EQ(Xdotool({"click", "1"}), 0);
      ASSERT_TRUE(RunLoopUntil([&] { return AControl->IsFocused(); }));
    };
    for (const std::string& step : c.Steps) {
      SCOPED_TRACE(step);
      if (step == "A") {
        clickInto(A);
      } else if (step == "B") {
        clickInto(B);
      } else if (step == "memo") {
        clickInto(Memo);
      } else if (step.rfind("drag:", 0) == 0) {
        // In "drag:0:8" the search starts after the prefix and finds the second colon at 6, giving
        // from 0 and to 8.
        const size_t colon = step.find(':', 5);
        const int from = std::stoi(step.substr(5, colon - 5)), to = std::stoi(step.substr(colon + 1));
        ASSERT_TRUE(MoveTo(A, CaretX(A, from), 11));
        ASSERT_EQ(Xdotool({"mousedown", "1"}), 0);
        // The pointer travels in quarters of the way with the button held, as a hand would, and
        // the last move lands exactly on the target column.
        for (int k = 1; k <= 4; ++k)
          ASSERT_TRUE(MoveTo(A, CaretX(A, from) + (CaretX(A, to) - CaretX(A, from)) * float(k) / 4, 11));
        ASSERT_EQ(Xdotool({"mouseup", "1"}), 0);
        // The length is compared with to - from, so a drag step must run from left to right.
        ASSERT_TRUE(RunLoopUntil([&] { return A->SelLength() == to - from; }));
      } else if (step.rfind("double:", 0) == 0) {
        // Column 5 of "one two three" lies between the t and the w, so the double click takes
        // "two" and typing X gives "one X three".
        ASSERT_TRUE(MoveTo(A, CaretX(A, std::stoi(step.substr(7))), 11));
        ASSERT_EQ(Xdotool({"click", "--repeat", "2", "--delay", "80", "1"}), 0);
        ASSERT_TRUE(RunLoopUntil([&] { return A->SelLength() > 0; }));
      } else if (step.rfind("type:", 0) == 0) {
        // The text after the prefix is typed as it stands, leading space included: "type: more"
        // begins a new word, which the undo case relies on.
        ASSERT_EQ(Xdotool({"type", "--delay", "40", step.substr(5)}), 0);
      } else if (step.rfind("expect:", 0) == 0) {
        // With nothing after the colon the box must become empty, as after a cut. This also holds
        // back the following keys until the earlier ones have arrived; a mismatch is reported and
        // the steps go on.
        const std::u16string want = Utf8ToUtf16(step.substr(7));
        EXPECT_TRUE(RunLoopUntil([&] { return A->Text() == want; })) << Utf16ToUtf8(A->Text());
      } else {
        // "A", "B" and "memo" are taken above as clicks, so those letters can be entered only
        // through "type:".
        ASSERT_EQ(Xdotool({"key", "--delay", "40", step}), 0);
      }
    }
    // The last keys may still be on their way, so the texts are polled rather than read once. Box
    // B is compared even where a case leaves it alone, which catches typing that went to the wrong
    // control.
    EXPECT_TRUE(RunLoopUntil([&] {
      return A->Text() == c.WantA && B->Text() == c.WantB && (!c.WantMemo || Memo->Text() == c.WantMemo);
    })) << "A: "
        << Utf16ToUtf8(A->Text()) << "\nB: " << Utf16ToUtf8(B->Text()) << "\nmemo: " << Utf16ToUtf8(Memo->Text());
  }
}

}  // namespace
