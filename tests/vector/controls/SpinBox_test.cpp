// The spin box and the round text boxes in the built-in style: the spin box's buttons stand where its style's minus
// and plus parts are and hold them; a press steps the value and holding repeats the step; a new style gives new
// buttons. The round text boxes are text boxes with round ends.
#include "controls/SpinBox.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "BuiltInStyle.h"
#include "controls/Resources.h"
#include "foundation/Timer.h"
#include "visual/Animation.h"
#include "visual/Rectangle.h"

namespace {

class SpinBoxTest : public testsupport::TPaintedStyleTest {
 public:
  template <class T = TvxSpinBox>
  T* Add() {
    auto* box = new T(nullptr);
    box->SetBounds(0, 0, 120, 22);
    Scene->AddObject(box);
    box->ApplyResource();
    box->OnChange = [this](TPersistent*) { ++Changes; };
    return box;
  }
  // The buttons the box made, wherever they are in its tree.
  static int CountButtons(TvxObject* ARoot) {
    int n = 0;
    ARoot->ForEachChild([&](TvxObject* c) {
      if (c->ClassName() == "TvxSpinButton") ++n;
      n += CountButtons(c);
    });
    return n;
  }

  int Changes = 0;
};

TEST_F(SpinBoxTest, ItsButtonsStandWhereTheStylesMinusAndPlusAre_MinusLeftOfPlus_AndTakeThePointer) {
  TvxSpinBox* box = Add();
  TvxControl* minus = box->MinusButton();
  TvxControl* plus = box->PlusButton();
  ASSERT_NE(minus, nullptr);
  ASSERT_NE(plus, nullptr);
  // Each holds its part, whose triggers follow the button's own pointer and press.
  EXPECT_NE(minus->FindResource("path"), nullptr);
  EXPECT_EQ(box->StyleObject()->FindResource("minusbutton")->GetVisual()->Parent(), minus);
  const TvxRect m = minus->GetAbsoluteRect(), p = plus->GetAbsoluteRect();
  EXPECT_EQ(p.Right, 120) << "plus at the right end";
  EXPECT_EQ(m.Right, p.Left) << "minus beside it";
  EXPECT_EQ(RectWidth(m), 18);
  EXPECT_EQ(box->ObjectAtPoint((p.Left + p.Right) / 2, 11), plus);
  EXPECT_EQ(box->ObjectAtPoint((m.Left + m.Right) / 2, 11), minus);
  EXPECT_EQ(box->ObjectAtPoint(20, 11), box) << "the text is the box's";
  EXPECT_FALSE(minus->CanFocused());
  // A new style gives new buttons, the old ones going with the old copy.
  box->UpdateStyle();
  EXPECT_EQ(CountButtons(box), 2);
  EXPECT_NE(box->PlusButton(), nullptr);
}

TEST_F(SpinBoxTest, APressStepsAtOnce_HoldingRepeatsAfterADelay_AndTheReleaseStops) {
  TvxSpinBox* box = Add();
  box->SetMax(20);
  box->SetValue(10);
  box->SetHorzIncrement(2);
  Changes = 0;
  TvxControl* plus = box->PlusButton();
  plus->MouseDown(mbLeft, {ssLeft}, 5, 5);
  EXPECT_EQ(box->Value(), 12);
  TvxTimer* repeat = box->RepeatTimer();
  ASSERT_NE(repeat, nullptr);
  EXPECT_TRUE(repeat->Enabled());
  EXPECT_EQ(repeat->Interval(), 400) << "a held button waits before it repeats";
  repeat->TimerTick();
  EXPECT_EQ(box->Value(), 14);
  EXPECT_EQ(repeat->Interval(), 50) << "then repeats quickly";
  for (int i = 0; i < 5; ++i) repeat->TimerTick();
  EXPECT_EQ(box->Value(), 20) << "held beyond Max, it stays at Max";
  plus->MouseUp(mbLeft, {}, 5, 5);
  EXPECT_FALSE(repeat->Enabled());
  repeat->TimerTick();
  EXPECT_EQ(box->Value(), 20);
  EXPECT_EQ(Changes, 5);
  box->MinusButton()->MouseDown(mbLeft, {ssLeft}, 5, 5);
  box->MinusButton()->MouseUp(mbLeft, {}, 5, 5);
  EXPECT_EQ(box->Value(), 18);
  // A right press is no step.
  plus->MouseDown(mbRight, {ssRight}, 5, 5);
  EXPECT_EQ(box->Value(), 18);
}

TEST_F(SpinBoxTest, APressShowsOnItsOwnButtonOnly) {
  TvxSpinBox* box = Add();
  auto fill = [&](TvxControl* AButton) {
    auto* r = dynamic_cast<TvxRectangle*>(AButton->FindResource("background"));
    return r ? r->Fill().GetColorValue() : 0u;
  };
  const uint32_t atRest = fill(box->PlusButton());
  box->PlusButton()->MouseDown(mbLeft, {ssLeft}, 5, 5);
  for (int i = 0; i < 20 && AniThread(); ++i) AniThread()->Advance(AniThread()->LastTime() + 0.05f);
  EXPECT_EQ(fill(box->PlusButton()), 0xFF2A2A2Au) << "the entry's pressed colour";
  EXPECT_EQ(fill(box->MinusButton()), atRest);
  box->PlusButton()->MouseUp(mbLeft, {}, 5, 5);
}

TEST_F(SpinBoxTest, TheRoundAndHudBoxesTakeTheirOwnLooks) {
  struct Case {
    TvxControl* Box;
    const char* Look;
  };
  for (const Case& c :
       {Case{Add<TvxRoundTextBox>(), "roundtextboxstyle"}, Case{Add<TvxHudRoundTextBox>(), "hudroundtextboxstyle"},
        Case{Add<TvxSpinBox>(), "spinboxstyle"}, Case{Add<TvxHudSpinBox>(), "hudspinboxstyle"}}) {
    SCOPED_TRACE(c.Look);
    ASSERT_NE(c.Box->StyleObject(), nullptr);
    EXPECT_EQ(c.Box->StyleObject()->ResourceName(), c.Look);
  }
}

}  // namespace
