// The split layout's bar in a real window, dragged with the display's pointer: the parts on either side follow it,
// and neither becomes smaller than the bar's MinSize.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "WindowTest.h"
#include "controls/Splitter.h"
#include "visual/Rectangle.h"

namespace {

using testsupport::RunLoopFor;
using testsupport::Xdotool;

constexpr uint32_t Red = 0xFFE02020, Blue = 0xFF2040E0;

class SplitterWindow : public testsupport::TWindowTest {};

TEST_F(SplitterWindow, DraggingTheBarMovesTheSplit_WithinMinSizeOnBothSides) {
  auto* split = Place<TvxSplitLayout>(10, 10, 300, 150);
  auto* first = new TvxRectangle(Scene);
  first->SetWidth(100);
  first->Fill().SetColorValue(Red);
  first->SetParent(split);
  auto* second = new TvxRectangle(Scene);
  second->Fill().SetColorValue(Blue);
  second->SetParent(split);
  Show();
  TvxSplitter* bar = split->Splitter();
  struct Step {
    const char* Does;
    float By;
    float First;
  };
  // The layout is 300 wide and the bar 6: the second part keeps 20 at least, so the first is 274 at most.
  for (const Step s : {Step{"drags it right by 60", 60, 160}, Step{"drags it left by 100", -100, 60},
                       Step{"drags it far right", 400, 274}, Step{"drags it far left", -400, 20}}) {
    SCOPED_TRACE(s.Does);
    const float before = first->Width();
    MoveTo(bar, bar->Width() / 2, 75);
    ASSERT_EQ(Xdotool({"mousedown", "1"}), 0);
    testsupport::RunLoopAfterInput(60);
    // In steps, as a hand moves it.
    for (int i = 1; i <= 4; ++i) {
      const TvxPoint p = OnScreen(split, before + 3 + s.By * float(i) / 4, 75);
      ASSERT_EQ(Xdotool({"mousemove", std::to_string(std::max(0, int(p.X))), std::to_string(int(p.Y))}), 0);
      testsupport::RunLoopAfterInput(40);
    }
    ASSERT_EQ(Xdotool({"mouseup", "1"}), 0);
    testsupport::RunLoopAfterInput(80);
    EXPECT_EQ(first->Width(), s.First);
    EXPECT_EQ(bar->GetParentedRect().Left, s.First);
    EXPECT_EQ(second->GetParentedRect().Left, s.First + 6);
    ExpectPixels([&](const auto& At) {
      EXPECT_EQ(At(split, s.First - 5, 40), Red);
      EXPECT_EQ(At(split, s.First + 10, 40), Blue);
    });
  }
}

}  // namespace
