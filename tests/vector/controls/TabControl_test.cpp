// The tab control in the program's built-in style on a host that paints: its row of tabs, the page shown, the
// selection by code and keys and when it is told, tabs leaving, and streams.
#include "controls/TabControl.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "BuiltInStyle.h"
#include "classlib/ComponentStream.h"
#include "classlib/StreamText.h"
#include "foundation/Canvas.h"
#include "model/Registry.h"
#include "visual/Animation.h"
#include "visual/Rectangle.h"

namespace {

constexpr uint16_t End = 35, Home = 36, Left = 37, Right = 39;
constexpr uint32_t Colours[] = {0xFFE02020, 0xFF20C020, 0xFF2040E0};
// The built-in entry's mark of the selected tab.
constexpr uint32_t Mark = 0xFFF69E2D;

class TabControlTest : public testsupport::TPaintedStyleTest {
 public:
  template <class C = TvxTabControl, class I = TvxTabItem>
  C* Make(const std::vector<std::u16string>& ACaptions) {
    auto* tabs = new C(nullptr);
    tabs->SetBounds(0, 0, 200, 120);
    Scene->AddObject(tabs);
    for (size_t i = 0; i < ACaptions.size(); ++i) {
      auto* tab = new I(tabs);
      tab->SetText(ACaptions[i]);
      tab->SetParent(tabs);
      // A block of the tab's colour on its page.
      auto* block = new TvxRectangle(tab);
      block->SetBounds(10, 10, 40, 30);
      block->Fill().SetColorValue(Colours[i % 3]);
      block->Stroke().SetStyle(vgBrushNone);
      block->SetParent(tab);
    }
    // Styled last, as a control read from a layout is: the style's copy then comes last in the tab order too.
    tabs->ApplyResource();
    tabs->OnChange = [this](TPersistent*) { ++Changes; };
    return tabs;
  }
  static void Press(TvxVisualObject* C, uint16_t AKey) {
    char16_t ch = 0;
    C->KeyDown(AKey, ch, {});
  }
  void Paint(TvxVisualObject* ARoot) {
    Scene->Screen.Clear(0);
    Scene->PaintRoot(*ARoot, MakeRect(0, 0, 240, 240));
    for (int i = 0; i < 20 && AniThread(); ++i) AniThread()->Advance(AniThread()->LastTime() + 0.05f);
    Scene->Screen.Clear(0);
    Scene->PaintRoot(*ARoot, MakeRect(0, 0, 240, 240));
  }

  int Changes = 0;
};

TEST_F(TabControlTest, TabsStandInARowAsWideAsTheirCaptions_AndOnlyTheSelectedOneShowsItsPage) {
  TvxTabControl* tabs = Make({u"One", u"A longer caption", u"I"});
  EXPECT_EQ(tabs->TabIndex(), 0) << "the first tab to come is selected";
  float x = 0;
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    TvxTabItem* tab = tabs->ItemByIndex(i);
    // The caption and the six pixels the entry keeps each side, never narrower than the row is high.
    const float w = std::max(24.0f, std::ceil(GetLineWidth(tab->Font(), tab->Text()) + 12));
    EXPECT_EQ(tab->GetParentedRect(), MakeRect(x, 0, x + w, 24));
    x += w;
    EXPECT_EQ(tab->Page()->Visible(), i == 0);
    EXPECT_EQ(tab->IsSelected(), i == 0);
    // Every page lies where the entry's content does: 4 in from the sides and the bottom, under the row.
    const TvxRect page = tab->Page()->GetAbsoluteRect();
    EXPECT_EQ(page, MakeRect(4, 28, 196, 116));
  }
  EXPECT_EQ(tabs->ItemByIndex(2)->Width(), 24);
  Paint(tabs);
  EXPECT_EQ(Scene->At(20, 50), Colours[0]);
  tabs->SetTabIndex(1);
  Paint(tabs);
  EXPECT_EQ(Scene->At(20, 50), Colours[1]);
  // The mark across the selected tab's top.
  const TvxRect second = tabs->ItemByIndex(1)->GetAbsoluteRect();
  EXPECT_EQ(Scene->At(int32_t(second.Left + 10), 0), Mark);
  EXPECT_NE(Scene->At(10, 0), Mark);
}

// A row longer than the view: the tabs beyond it are neither painted nor styled, though each one's hidden page lies
// over the control (every tab of a long row was, and took a copy of its look). A hidden page widens no tab's area;
// selected, a far tab's page shows, painted, and counts in its area.
TEST_F(TabControlTest, TabsBeyondTheView_AreNeitherPaintedNorStyled_UntilTheirPageShows) {
  std::string layout = "object TvxTabControl\n  Width = 200\n  Height = 120\n";
  for (int i = 0; i < 40; ++i) {
    layout += "  object TvxTabItem\n    Text = 'Tab " + std::to_string(i) + "'\n";
    layout += "    object TvxRectangle\n      Position.Point = '(10,10)'\n      Width = 40\n      Height = 30\n";
    layout += "      Fill.Color = '";
    layout += i == 39 ? "#FFE02020" : "#FF20C020";
    layout += "'\n";
    layout += "      Stroke.Style = vgBrushNone\n    end\n  end\n";
  }
  layout += "end\n";
  TMemoryStream in(std::vector<uint8_t>(layout.begin(), layout.end()));
  auto* tabs = dynamic_cast<TvxTabControl*>(CreateObjectFromTextStream(nullptr, in));
  ASSERT_NE(tabs, nullptr);
  Scene->AddObject(tabs);
  Paint(tabs);
  TvxTabItem* far = tabs->ItemByIndex(39);
  ASSERT_GT(far->GetAbsoluteRect().Left, 240);
  EXPECT_NE(tabs->ItemByIndex(0)->StyleObject(), nullptr);
  int styled = 0;
  for (int i = 0; i < tabs->Count(); ++i) styled += tabs->ItemByIndex(i)->StyleObject() != nullptr;
  EXPECT_LT(styled, 10) << "only the tabs in view";
  EXPECT_EQ(far->StyleObject(), nullptr);
  EXPECT_EQ(far->GetUpdateRect(), far->GetAbsoluteRect());
  EXPECT_EQ(Scene->At(20, 50), 0xFF20C020u) << "the first tab's page";
  tabs->SetTabIndex(39);
  Scene->Screen.Clear(0);
  Scene->PaintRoot(*tabs, MakeRect(0, 0, 240, 240));
  EXPECT_EQ(Scene->At(20, 50), 0xFFE02020u) << "the last tab's page";
  const TvxRect page = far->Page()->GetAbsoluteRect(), area = far->GetUpdateRect();
  EXPECT_TRUE(area.Left <= page.Left && area.Top <= page.Top && area.Right >= page.Right && area.Bottom >= page.Bottom)
      << RectToString(area);
}

TEST_F(TabControlTest, KeysAndCodeSelectTabs_TellingOnlyRealChanges_AndATabThatLeavesHandsItsPlaceOn) {
  TvxTabControl* tabs = Make({u"A", u"B", u"C", u"D"});
  struct Step {
    const char* Does;
    std::function<void()> Act;
    int Index, Changes;
  };
  const std::vector<Step> steps = {
      {"Right", [&] { Press(tabs, Right); }, 1, 1},
      {"End", [&] { Press(tabs, End); }, 3, 1},
      {"Right at the end", [&] { Press(tabs, Right); }, 3, 0},
      {"Left", [&] { Press(tabs, Left); }, 2, 1},
      {"Home", [&] { Press(tabs, Home); }, 0, 1},
      {"Left at the start", [&] { Press(tabs, Left); }, 0, 0},
      {"an index outside", [&] { tabs->SetTabIndex(9); }, 0, 0},
      {"a press on the third tab", [&] { tabs->ItemByIndex(2)->MouseDown(mbLeft, {}, 5, 5); }, 2, 1},
      {"a tab before it leaves", [&] { tabs->ItemByIndex(0)->Free(); }, 1, 0},
      {"it leaves itself: the one after takes its place", [&] { tabs->ItemByIndex(1)->Free(); }, 1, 0},
      {"the last tab leaves while selected", [&] { tabs->ItemByIndex(1)->Free(); }, 0, 0},
      {"the last one leaves", [&] { tabs->ItemByIndex(0)->Free(); }, -1, 0},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.Does);
    Changes = 0;
    s.Act();
    EXPECT_EQ(tabs->TabIndex(), s.Index);
    EXPECT_EQ(Changes, s.Changes);
    for (int i = 0; i < tabs->Count(); ++i) EXPECT_EQ(tabs->ItemByIndex(i)->Page()->Visible(), i == s.Index);
  }
}

TEST_F(TabControlTest, ALayoutsTabsPagesAndChoice_ComeBackWithoutAChangeEvent) {
  TvxTabControl* tabs = Make({u"First", u"Second"});
  tabs->SetTabIndex(1);
  TMemoryStream out;
  WriteComponentBinary(out, *tabs);
  const std::string text = plat::classlib::ObjectBinaryToText(out.Bytes());
  EXPECT_EQ(text.find("TvxContent"), std::string::npos) << "a page's children are written as its tab's: " << text;
  TMemoryStream in(out.Bytes());
  auto* again = dynamic_cast<TvxTabControl*>(CreateObjectFromStream(nullptr, in));
  ASSERT_NE(again, nullptr);
  Scene->AddObject(again);
  again->ApplyResource();
  ASSERT_EQ(again->Count(), 2);
  EXPECT_EQ(again->TabIndex(), 1);
  EXPECT_EQ(again->ItemByIndex(1)->Text(), u"Second");
  EXPECT_TRUE(again->ItemByIndex(1)->Page()->Visible());
  EXPECT_FALSE(again->ItemByIndex(0)->Page()->Visible());
  EXPECT_EQ(again->ItemByIndex(1)->Page()->GetChildrenCount(), 1) << "the block is back on its page";
  TMemoryStream out2;
  WriteComponentBinary(out2, *again);
  EXPECT_EQ(plat::classlib::ObjectBinaryToText(out2.Bytes()), text);
  // A choice that names no tab leaves the first one selected.
  const std::string bad = "object TvxTabControl\n  TabIndex = 5\n  object TvxTabItem\n  end\nend\n";
  TMemoryStream badIn(std::vector<uint8_t>(bad.begin(), bad.end()));
  auto* first = dynamic_cast<TvxTabControl*>(CreateObjectFromTextStream(nullptr, badIn));
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->TabIndex(), 0);
  first->Free();
}

TEST_F(TabControlTest, TheHudFormsTakeTheHudLooks) {
  auto* tabs = Make<TvxHudTabControl, TvxHudTabItem>({u"One"});
  tabs->ItemByIndex(0)->ApplyResource();
  ASSERT_NE(tabs->StyleObject(), nullptr);
  EXPECT_EQ(tabs->StyleObject()->ResourceName(), "hudtabcontrolstyle");
  ASSERT_NE(tabs->ItemByIndex(0)->StyleObject(), nullptr);
  EXPECT_EQ(tabs->ItemByIndex(0)->StyleObject()->ResourceName(), "hudtabitemstyle");
}

}  // namespace
