// The spin box in a real window, worked with the display's pointer and keyboard: a button held steps the value
// again and again until its release, a click steps once, the keys step too, and the box shows the value and which
// button is held.
#include <gtest/gtest.h>

#include <string>

#include "WindowTest.h"
#include "classlib/StrUtils.h"
#include "controls/SpinBox.h"

namespace {

using testsupport::RunLoopFor;
using testsupport::RunLoopUntil;
using testsupport::Xdotool;

class SpinBoxWindow : public testsupport::TWindowTest {};

TEST_F(SpinBoxWindow, AHeldButtonRepeatsUntilReleased_AClickAndTheKeysStepOnce) {
  auto* box = Place<TvxSpinBox>(10, 10, 150, 22);
  box->SetMax(1000);
  box->SetValue(100);
  Show();
  TvxControl* plus = box->PlusButton();
  TvxControl* minus = box->MinusButton();
  ASSERT_NE(plus, nullptr);
  ASSERT_NE(minus, nullptr);
  // The buttons at rest look alike.
  uint32_t atRest = 0;
  ExpectPixels([&](const auto& At) {
    atRest = At(plus, 3, 11);
    EXPECT_EQ(At(minus, 3, 11), atRest);
  });

  MoveTo(plus, plus->Width() / 2, plus->Height() / 2);
  ASSERT_EQ(Xdotool({"mousedown", "1"}), 0);
  EXPECT_TRUE(RunLoopUntil([&] { return box->Value() >= 106; })) << "held, it steps on: " << box->Value();
  EXPECT_TRUE(box->IsFocused());
  // Held, the plus button shows it and the minus button does not.
  ExpectPixels([&](const auto& At) {
    EXPECT_NE(At(plus, 3, 11), atRest);
    EXPECT_EQ(At(minus, 3, 11), atRest);
  });
  ASSERT_EQ(Xdotool({"mouseup", "1"}), 0);
  testsupport::RunLoopAfterInput(100);
  const float released = box->Value();
  RunLoopFor(300);
  EXPECT_EQ(box->Value(), released) << "the release stops it";
  EXPECT_EQ(Utf16ToUtf8(box->Text()), std::to_string(int(released))) << "the box shows its value";

  ClickMiddle(minus);
  EXPECT_EQ(box->Value(), released - 1);
  Key("Up");
  Key("Up");
  EXPECT_EQ(box->Value(), released + 1);
  Key("Down");
  EXPECT_EQ(box->Value(), released);
}

}  // namespace
