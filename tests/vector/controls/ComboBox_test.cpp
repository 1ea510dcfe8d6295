// The combo boxes in the program's built-in style, closed: their items in their list, the choice by code, keys
// and bindings and when it is told, the chosen item drawn in the box, and streams. The list opens in a pop-up
// window of its own (ComboBoxWindow_test).
#include "controls/ComboBox.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "BuiltInStyle.h"
#include "classlib/ComponentStream.h"
#include "classlib/StreamText.h"
#include "controls/ListBox.h"
#include "controls/Popup.h"
#include "controls/Resources.h"
#include "model/Registry.h"
#include "visual/Animation.h"
#include "visual/Rectangle.h"
#include "visual/Text.h"

namespace {

constexpr uint16_t PageUp = 33, PageDown = 34, End = 35, Home = 36, Left = 37, Up = 38, Right = 39, Down = 40;
constexpr uint32_t Colours[] = {0xFFE02020, 0xFF20C020, 0xFF2040E0};

class ComboBoxTest : public testsupport::TPaintedStyleTest {
 public:
  // Gives back a box that is in the scene and already has its look, so tests can read its style
  // parts at once. The counter is attached last and leaves out anything told while the box is set
  // up.
  template <class T = TvxComboBox>
  T* Make() {
    auto* b = new T(nullptr);
    b->SetBounds(0, 0, 120, 22);
    Scene->AddObject(b);
    b->ApplyResource();
    b->OnChange = [this](TPersistent*) { ++Changes; };
    return b;
  }
  // Items of the box's own making: a square of its colour at the item's left, 20 high.
  static void AddSwatches(TvxComboBox* B) {
    // Each item is finished before it gets its parent. The parent given is the box, not its list;
    // the first test checks that the item ends up in the list.
    for (uint32_t colour : Colours) {
      auto* item = new TvxListBoxItem(B);
      item->SetHeight(20);
      auto* swatch = new TvxRectangle(item);
      swatch->SetBounds(4, 4, 12, 12);
      swatch->Fill().SetColorValue(colour);
      swatch->Stroke().SetStyle(vgBrushNone);
      swatch->SetParent(item);
      item->SetParent(B);
    }
  }
  // KeyDown takes the key by reference and sets it to 0 when it has used it, which is what the
  // result reports.
  static bool Press(TvxVisualObject* C, uint16_t AKey) {
    uint16_t key = AKey;
    char16_t ch = 0;
    C->KeyDown(key, ch, {});
    return key == 0;
  }
  void Paint(TvxVisualObject* ARoot) {
    // Clearing first makes sure that a pixel read afterwards comes from this painting and not from
    // an earlier one.
    Scene->Screen.Clear(0);
    Scene->PaintRoot(*ARoot, MakeRect(0, 0, 240, 240));
  }
  // A missing text part gives a string of its own, so it cannot pass for the empty text that a box
  // without a choice is expected to show.
  static std::u16string Shown(TvxComboBox* B) {
    auto* text = dynamic_cast<TvxText*>(B->StyleObject()->FindResource("text"));
    return text ? text->Text() : u"(no text part)";
  }

  int Changes = 0;
};

// The steps run in order on one box, each from the index the last one left, starting at -1.
TEST_F(ComboBoxTest, ItsItemsLiveInItsList_AndTheChoiceMovesByCodeKeysAndData_ToldOnlyWhenItChanges) {
  TvxComboBox* b = Make();
  AddSwatches(b);
  ASSERT_EQ(b->Count(), 3);
  EXPECT_EQ(b->ItemByIndex(0)->ListBox(), b->ListBox());
  EXPECT_EQ(b->ItemIndex(), -1);
  struct Step {
    const char* Does;
    std::function<void()> Act;
    int Index, Changes;
  };
  // Right and Left move like Down and Up, and a page covers all three items, so PageDown goes from
  // 0 to 2. A move past either end, index 7 and the text "two" leave the choice alone and tell
  // nothing. Data that is an index counts as a change, as a key does.
  const std::vector<Step> steps = {
      {"Down from nothing", [&] { Press(b, Down); }, 0, 1},
      {"Down", [&] { Press(b, Down); }, 1, 1},
      {"Right", [&] { Press(b, Right); }, 2, 1},
      {"Down at the end", [&] { Press(b, Down); }, 2, 0},
      {"Home", [&] { Press(b, Home); }, 0, 1},
      {"Up at the start", [&] { Press(b, Up); }, 0, 0},
      {"PageDown", [&] { Press(b, PageDown); }, 2, 1},
      {"PageUp", [&] { Press(b, PageUp); }, 0, 1},
      {"End", [&] { Press(b, End); }, 2, 1},
      {"Left", [&] { Press(b, Left); }, 1, 1},
      {"an index outside", [&] { b->SetItemIndex(7); }, 1, 0},
      {"the same index", [&] { b->SetItemIndex(1); }, 1, 0},
      {"data from a binding", [&] { b->SetData(TVariant(2LL)); }, 2, 1},
      {"data that is no index", [&] { b->SetData(TVariant(u"two")); }, 2, 0},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.Does);
    // Reset before each step, so the count shows that one action tells once or not at all.
    Changes = 0;
    s.Act();
    EXPECT_EQ(b->ItemIndex(), s.Index);
    EXPECT_EQ(Changes, s.Changes);
  }
  EXPECT_EQ(b->GetData().AsInteger(), 2);
  // An item freed leaves the list; the selection goes with it, quietly.
  Changes = 0;
  // The item freed is the chosen one, index 2. No neighbour takes its place: two items remain and
  // the index is -1.
  b->Selected()->Free();
  EXPECT_EQ(b->Count(), 2);
  EXPECT_EQ(b->ItemIndex(), -1);
  EXPECT_EQ(Changes, 0);
}

TEST_F(ComboBoxTest, TheClosedBoxDrawsTheChosenItem_LeftOfItsButton_WithoutItsSelectionMark) {
  TvxComboBox* b = Make();
  AddSwatches(b);
  b->SetItemIndex(1);
  Paint(b);
  // The item's selection has shown in full by now.
  for (int i = 0; i < 20 && AniThread(); ++i) AniThread()->Advance(AniThread()->LastTime() + 0.05f);
  // The loop above moved the animations on by up to 20 steps of 0.05, one second in all. Painting
  // again shows the item as it looks after that, when a selection mark would be plainest.
  Paint(b);
  EXPECT_EQ(Scene->At(10, 11), Colours[1]) << "the swatch of the chosen item";
  // Where the item's selection would show, the box's own background does.
  const uint32_t background = Scene->At(60, 11);
  EXPECT_NE(background, 0xFF2F6DB5u);
  EXPECT_EQ(background, Scene->At(60, 3));
  // The button keeps its look: the item is not drawn over it.
  const uint32_t button = Scene->At(112, 6);
  b->SetItemIndex(2);
  Paint(b);
  EXPECT_EQ(Scene->At(10, 11), Colours[2]);
  EXPECT_EQ(Scene->At(112, 6), button);
  b->SetItemIndex(-1);
  Paint(b);
  EXPECT_EQ(Scene->At(10, 11), Colours[2]) << "-1 is no item: the choice stays";
}

TEST_F(ComboBoxTest, ALayoutsItemsAndChoice_ComeBackWithoutAChangeEvent) {
  TvxComboBox* b = Make();
  AddSwatches(b);
  b->SetItemHeight(20);
  b->SetItemIndex(2);
  TMemoryStream out;
  WriteComponentBinary(out, *b);
  const std::string text = plat::classlib::ObjectBinaryToText(out.Bytes());
  EXPECT_EQ(text.find("TvxPopup"), std::string::npos) << "the pop-up and its list are parts of the box: " << text;
  TMemoryStream in(out.Bytes());
  bool told = false;
  auto* again = dynamic_cast<TvxComboBox*>(CreateObjectFromStream(nullptr, in));
  ASSERT_NE(again, nullptr);
  // Set as soon as the box exists, so it watches while the box joins the scene and gets its look.
  again->OnChange = [&](TPersistent*) { told = true; };
  Scene->AddObject(again);
  again->ApplyResource();
  EXPECT_EQ(again->Count(), 3);
  EXPECT_EQ(again->ItemIndex(), 2);
  EXPECT_EQ(again->ItemHeight(), 20);
  EXPECT_FALSE(told);
  // Writing the read box again and comparing the texts finds any property or item that was lost or
  // altered on the way, without naming each one.
  TMemoryStream out2;
  WriteComponentBinary(out2, *again);
  EXPECT_EQ(plat::classlib::ObjectBinaryToText(out2.Bytes()), text);
}

TEST_F(ComboBoxTest, AStringComboShowsItsChosenText_AndKeepsTheChoiceWhileItsIndexNamesAnItem) {
  auto* b = Make<TvxStringComboBox>();
  b->Items().SetText(u"PNG\nJPEG\nGIF");
  ASSERT_EQ(b->Count(), 3);
  b->SetItemIndex(1);
  EXPECT_EQ(Shown(b), u"JPEG");
  Changes = 0;
  // Index 1 still names an item, so the choice stays and only its text changes, from JPEG to TIFF.
  // As the index is the same, nothing is told.
  b->Items().SetText(u"BMP\nTIFF\nGIF");
  EXPECT_EQ(b->ItemIndex(), 1);
  EXPECT_EQ(Shown(b), u"TIFF");
  EXPECT_EQ(Changes, 0);
  // With one text left, index 1 names nothing: the choice falls to -1, the box shows no text, and
  // this is told once.
  b->Items().SetText(u"PNG");
  EXPECT_EQ(b->ItemIndex(), -1);
  EXPECT_EQ(Shown(b), u"");
  EXPECT_EQ(Changes, 1);

  // Written with its texts and choice, not its items; a choice read before the texts names one of them.
  b->Items().SetText(u"one\ntwo\nthree");
  b->SetItemIndex(2);
  TMemoryStream out;
  b->SaveToStream(out);
  const std::string written = out.AsString();
  EXPECT_EQ(written.find("TvxStringListBoxItem"), std::string::npos) << written;
  // The reader meets index 2 while the box has no texts yet, so the box must hold on to it until
  // they arrive. An index that was not written fails here too, since npos is the largest position.
  EXPECT_LT(written.find("ItemIndex = 2"), written.find("Items.Strings")) << written;
  // Writing left the position at the end, and the reader starts from the current one.
  out.SetPosition(0);
  auto* again = dynamic_cast<TvxStringComboBox*>(CreateObjectFromTextStream(nullptr, out));
  ASSERT_NE(again, nullptr);
  Scene->AddObject(again);
  again->ApplyResource();
  EXPECT_EQ(again->Count(), 3);
  EXPECT_EQ(again->ItemIndex(), 2);
  EXPECT_EQ(Shown(again), u"three");
}

TEST_F(ComboBoxTest, TheHudFormsTakeTheHudLooks_ForTheBoxTheListAndTheItems) {
  struct Case {
    TvxComboBox* Box;
    const char* Look;
  };
  auto* hud = Make<TvxHudComboBox>();
  auto* hudStrings = Make<TvxHudStringComboBox>();
  hudStrings->Items().SetText(u"a\nb");
  // A look is told by its background's colour, which the built-in entries give differently.
  auto background = [](TvxObject* ATree) {
    auto* r = ATree ? dynamic_cast<TvxRectangle*>(ATree->FindResource("background")) : nullptr;
    return r ? r->Fill().ColorValue() : 0u;
  };
  // The two looks must differ in this colour, or the comparisons below would pass for a box with
  // the wrong look.
  ASSERT_NE(background(DefaultStyle()->FindResource("hudcomboboxstyle")),
            background(DefaultStyle()->FindResource("comboboxstyle")));
  for (const Case& c : {Case{hud, "hudcomboboxstyle"}, Case{hudStrings, "hudcomboboxstyle"},
                        Case{Make<TvxComboBox>(), "comboboxstyle"}, Case{Make<TvxStringComboBox>(), "comboboxstyle"}}) {
    SCOPED_TRACE(c.Box->ClassName());
    ASSERT_NE(c.Box->StyleObject(), nullptr);
    EXPECT_EQ(background(c.Box->StyleObject()), background(DefaultStyle()->FindResource(c.Look)));
    // Searching backwards from position 0 can match only at the start, so this is a test for the
    // prefix: true for "hudcomboboxstyle", false for "comboboxstyle".
    const bool isHud = std::string(c.Look).rfind("hud", 0) == 0;
    EXPECT_EQ(c.Box->ListBox()->Resource(), isHud ? "hudcombolistboxstyle" : "combolistboxstyle");
  }
  ASSERT_EQ(hudStrings->Count(), 2);
  // The string box makes its items itself from the texts, so it has to pass the HUD look on to
  // them.
  EXPECT_EQ(hudStrings->ItemByIndex(0)->Resource(), "hudlistboxitemstyle");
}

}  // namespace
