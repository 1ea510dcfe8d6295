// The tab control in a real window, worked with the display's pointer and keyboard: a click on a tab and the arrow
// keys change the tab, and the window shows the selected tab's page and its mark.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "WindowTest.h"
#include "controls/TabControl.h"
#include "visual/Rectangle.h"

namespace {

constexpr uint32_t Colours[] = {0xFFE02020, 0xFF20C020, 0xFF2040E0};
// The built-in entry's mark of the selected tab.
constexpr uint32_t Mark = 0xFFF69E2D;

class TabControlWindow : public testsupport::TWindowTest {};

TEST_F(TabControlWindow, AClickOnATabAndTheArrowKeysChangeTheTab_TheWindowShowingItsPage) {
  auto* tabs = Place<TvxTabControl>(10, 10, 300, 200);
  for (int i = 0; i < 3; ++i) {
    auto* tab = new TvxTabItem(Scene);
    tab->SetText(std::u16string(u"Tab ") + char16_t(u'1' + i));
    tab->SetParent(tabs);
    auto* block = new TvxRectangle(Scene);
    block->SetBounds(20, 20, 100, 60);
    block->Fill().SetColorValue(Colours[i]);
    block->SetParent(tab);
  }
  std::vector<int> told;
  tabs->OnChange = [&](TPersistent*) { told.push_back(tabs->TabIndex()); };
  Show();
  struct Step {
    const char* Does;
    std::function<void()> Act;
    std::vector<int> Told;
    int Index;
  };
  const std::vector<Step> steps = {
      {"clicks the third tab", [&] { ClickMiddle(tabs->ItemByIndex(2)); }, {2}, 2},
      {"presses Left", [&] { Key("Left"); }, {1}, 1},
      {"presses Home and Left",
       [&] {
         Key("Home");
         Key("Left");
       },
       {0},
       0},
      {"presses End", [&] { Key("End"); }, {2}, 2},
      {"clicks the selected tab", [&] { ClickMiddle(tabs->ItemByIndex(2)); }, {}, 2},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.Does);
    told.clear();
    s.Act();
    EXPECT_EQ(told, s.Told);
    EXPECT_EQ(tabs->TabIndex(), s.Index);
    TvxTabItem* selected = tabs->ItemByIndex(s.Index);
    ExpectPixels([&](const auto& At) {
      EXPECT_EQ(At(selected->Page(), 60, 40), Colours[s.Index]) << "the page's block";
      for (int i = 0; i < 3; ++i) EXPECT_EQ(At(tabs->ItemByIndex(i), 10, 0) == Mark, i == s.Index) << "tab " << i;
    });
  }
}

}  // namespace
