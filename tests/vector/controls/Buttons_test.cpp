// Buttons and boxes driven through the input calls a host makes: the states they publish reach trigger animations,
// and change events come only with real changes.
#include "controls/Buttons.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "BuiltInStyle.h"
#include "classlib/ComponentStream.h"
#include "classlib/StreamText.h"
#include "model/Registry.h"
#include "support/EngineClasses.h"
#include "support/TestScene.h"
#include "visual/PropertyAnimation.h"
#include "visual/Text.h"

namespace {

// Press gives a character to Space alone. LetterA stands for a key that must not click.
constexpr uint16_t Space = 32, Return = 13, LetterA = 65;

// An animation that starts when the control's trigger text holds; without a host it sets its end value at once.
void WatchTrigger(TvxVisualObject* AControl, const std::string& ATrigger, float AOpacity = 0.5f) {
  // The watched control is both owner and parent of the animation, so a test frees just the
  // control at its end.
  auto* a = new TvxFloatAnimation(AControl);
  a->SetParent(AControl);
  a->SetPropertyName("Opacity");
  a->SetStartValue(1);
  a->SetStopValue(AOpacity);
  a->SetDuration(10);
  // The trigger goes in last, when the property name, both end values and the duration are already
  // in place.
  a->SetTrigger(ATrigger);
}

// Sends a key-down and no key-up, so whatever a test expects from a key must happen on the way
// down. KeyDown takes the key and character by reference and may change them, hence the local
// copies. What it leaves in them is dropped here, so a key the control ignores is no failure.
void Press(TvxVisualObject* C, uint16_t AKey) {
  uint16_t key = AKey;
  char16_t ch = AKey == Space ? u' ' : 0;
  C->KeyDown(key, ch, {});
}

TEST(Button, PressedWhileHeldAndClickedOnReleaseInside_AndSpaceOrReturnClick) {
  auto* b = new TvxButton(nullptr);
  b->SetBounds(0, 0, 80, 20);
  WatchTrigger(b, "IsPressed=true");
  // One entry for each click, holding the state the handler saw: the size counts the clicks and
  // the values show whether the state changed before or after OnClick.
  std::vector<bool> pressedAtClick;
  b->OnClick = [&](TPersistent*) { pressedAtClick.push_back(b->IsPressed()); };

  EXPECT_FLOAT_EQ(b->Opacity(), 1);
  b->MouseDown(mbLeft, {}, 10, 10);
  EXPECT_TRUE(b->IsPressed());
  EXPECT_FLOAT_EQ(b->Opacity(), 0.5f);
  b->MouseUp(mbLeft, {}, 10, 10);
  EXPECT_FALSE(b->IsPressed());
  // A single false: one click, told after the pressed state was already cleared.
  EXPECT_EQ(pressedAtClick, std::vector<bool>{false});

  // Released outside: no click.
  b->MouseDown(mbLeft, {}, 10, 10);
  // x = 200 lies beyond the width of 80, so the release falls outside although the press was
  // inside.
  b->MouseUp(mbLeft, {}, 200, 10);
  EXPECT_EQ(pressedAtClick.size(), 1u);

  // The list holds one click by now; Space and Return bring it to three, and the letter must leave
  // it there.
  for (uint16_t key : {Space, Return}) Press(b, key);
  Press(b, LetterA);
  EXPECT_EQ(pressedAtClick.size(), 3u);
  b->Free();
}

TEST(CheckBox, ChangesOnlyOnARealChange_FromCodeClicksAndSpace) {
  auto* c = new TvxCheckBox(nullptr);
  c->SetBounds(0, 0, 100, 20);
  WatchTrigger(c, "IsChecked=true");
  int changes = 0;
  c->OnChange = [&](TPersistent*) { ++changes; };

  // The rows build on each other: each starts from the state the row before left, and Changes is a
  // running total. Moving or dropping a row alters what the later ones must expect.
  const struct {
    const char* Step;
    void (*Do)(TvxCheckBox*);
    bool Checked;
    int Changes;
  } steps[] = {
      {"unchecked again from code", [](TvxCheckBox* x) { x->SetIsChecked(false); }, false, 0},
      {"checked from code",
       [](TvxCheckBox* x) {
         x->SetIsChecked(true);
         // Checked inside the step because the loop compares only the state and the count. The
         // opacity shows that the trigger also fires for a change made from code.
         EXPECT_FLOAT_EQ(x->Opacity(), 0.5f);
       },
       true, 1},
      {"checked again from code", [](TvxCheckBox* x) { x->SetIsChecked(true); }, true, 1},
      {"clicked",
       [](TvxCheckBox* x) {
         x->MouseDown(mbLeft, {}, 5, 5);
         x->MouseUp(mbLeft, {}, 5, 5);
       },
       false, 2},
      {"space", [](TvxCheckBox* x) { Press(x, Space); }, true, 3},
      {"return does nothing", [](TvxCheckBox* x) { Press(x, Return); }, true, 3},
  };
  for (const auto& s : steps) {
    SCOPED_TRACE(s.Step);
    s.Do(c);
    EXPECT_EQ(c->IsChecked(), s.Checked);
    EXPECT_EQ(changes, s.Changes);
  }
  c->Free();
}

TEST(RadioButton, CheckingOneUnchecksItsGroupOnly_AndClickingACheckedOneChangesNothing) {
  auto* parent = new TvxControl(nullptr);
  std::vector<TvxRadioButton*> r;
  std::vector<int> changes(4, 0);
  for (int i = 0; i < 4; ++i) {
    // Buttons 0 to 2 share the group "size" and button 3 is alone in "other", all under one
    // parent, so only the group name can keep them apart.
    r.push_back(new TvxRadioButton(parent));
    r[i]->SetParent(parent);
    r[i]->SetBounds(0, float(i * 20), 100, 20);
    r[i]->SetGroupName(i < 3 ? "size" : "other");
    // The index is captured by value, as the loop variable moves on; the counters by reference, as
    // they outlive the buttons.
    r[i]->OnChange = [&changes, i](TPersistent*) { ++changes[i]; };
  }
  // The point is in the button's own coordinates: (5, 5) hits each of them, though they stand 20
  // apart in the parent.
  auto click = [](TvxRadioButton* x) {
    x->MouseDown(mbLeft, {}, 5, 5);
    x->MouseUp(mbLeft, {}, 5, 5);
  };
  // Checked before the clicks in the other group, so a click that cleared more than its own group
  // would show here.
  r[3]->SetIsChecked(true);
  click(r[0]);
  click(r[1]);
  EXPECT_FALSE(r[0]->IsChecked());
  EXPECT_TRUE(r[1]->IsChecked());
  EXPECT_TRUE(r[3]->IsChecked());
  click(r[1]);
  Press(r[1], Space);
  EXPECT_TRUE(r[1]->IsChecked());
  // Button 0 changed twice, on by its click and off by the click on button 1. Button 1 changed
  // once, its second click and Space adding nothing. Button 2 was never touched, and button 3 was
  // set once from code.
  EXPECT_EQ(changes, (std::vector<int>{2, 1, 0, 1}));
  parent->Free();
}

}  // namespace

namespace {

TEST(SpeedButton, WithoutStaysPressed_IsPressedOnlyWhileHeld_WithIt_AClickOrSpaceTurnsItOver) {
  auto* b = new TvxSpeedButton(nullptr);
  b->SetBounds(0, 0, 26, 26);
  WatchTrigger(b, "IsPressed=true");
  // The way back: without it nothing would set the opacity to 1 again after a release, and the
  // loop compares the opacity after every step.
  WatchTrigger(b, "IsPressed=false", 1);
  std::vector<bool> pressedAtClick;
  b->OnClick = [&](TPersistent*) { pressedAtClick.push_back(b->IsPressed()); };

  // State and click list carry over from row to row. As a toggle the button adds true when a click
  // leaves it down and false when it leaves it up, so the handler sees the new state. Ending the
  // toggle mode releases the button without a click, so the list stays at five entries.
  const struct {
    const char* Step;
    void (*Do)(TvxSpeedButton*);
    bool Pressed;
    std::vector<bool> Clicks;  // IsPressed as each click handler saw it
  } steps[] = {
      {"held", [](TvxSpeedButton* x) { x->MouseDown(mbLeft, {}, 5, 5); }, true, {}},
      {"released inside", [](TvxSpeedButton* x) { x->MouseUp(mbLeft, {}, 5, 5); }, false, {false}},
      {"space", [](TvxSpeedButton* x) { Press(x, Space); }, false, {false, false}},
      {"stays pressed from now", [](TvxSpeedButton* x) { x->SetStaysPressed(true); }, false, {false, false}},
      {"held as a toggle", [](TvxSpeedButton* x) { x->MouseDown(mbLeft, {}, 5, 5); }, true, {false, false}},
      {"released inside: stays down",
       [](TvxSpeedButton* x) { x->MouseUp(mbLeft, {}, 5, 5); },
       true,
       {false, false, true}},
      {"held again", [](TvxSpeedButton* x) { x->MouseDown(mbLeft, {}, 5, 5); }, true, {false, false, true}},
      {"released inside: up",
       [](TvxSpeedButton* x) { x->MouseUp(mbLeft, {}, 5, 5); },
       false,
       {false, false, true, false}},
      {"held, released outside: as before",
       [](TvxSpeedButton* x) {
         // The toggle is up before this press. It shows pressed while held, but a release at x =
         // 100, outside the width of 26, brings it back up and adds no click.
         x->MouseDown(mbLeft, {}, 5, 5);
         x->MouseUp(mbLeft, {}, 100, 5);
       },
       false,
       {false, false, true, false}},
      {"space", [](TvxSpeedButton* x) { Press(x, Space); }, true, {false, false, true, false, true}},
      {"the right button",
       [](TvxSpeedButton* x) {
         // The toggle is down from the Space before, and a right press and release must neither
         // turn it over nor click.
         x->MouseDown(mbRight, {}, 5, 5);
         x->MouseUp(mbRight, {}, 5, 5);
       },
       true,
       {false, false, true, false, true}},
      {"no longer a toggle: released",
       [](TvxSpeedButton* x) { x->SetStaysPressed(false); },
       false,
       {false, false, true, false, true}},
  };
  for (const auto& s : steps) {
    SCOPED_TRACE(s.Step);
    s.Do(b);
    EXPECT_EQ(b->IsPressed(), s.Pressed);
    EXPECT_FLOAT_EQ(b->Opacity(), s.Pressed ? 0.5f : 1);  // the style's trigger follows
    EXPECT_EQ(pressedAtClick, s.Clicks);
  }
  b->Free();
}

TEST(SpeedButton, APressedToggleStreamsPressed_AndReadsBackPressed) {
  // Reading creates the object from the class name in the stream, so the classes must be
  // registered first.
  testsupport::KnowEngineClasses();
  auto* b = new TvxSpeedButton(nullptr);
  b->SetStaysPressed(true);
  b->SetIsPressed(true);
  b->SetText(u"B");
  TMemoryStream out;
  WriteComponentBinary(out, *b);
  // The text form is looked at before reading back, so a failure tells a property that was not
  // written from one that was not read.
  const std::string text = plat::classlib::ObjectBinaryToText(out.Bytes());
  EXPECT_NE(text.find("StaysPressed = True"), std::string::npos) << text;
  EXPECT_NE(text.find("IsPressed = True"), std::string::npos) << text;
  TMemoryStream in(out.Bytes());
  TvxObject* read = CreateObjectFromStream(nullptr, in);
  // Gives null both when nothing was read and when the object is of another class.
  auto* again = dynamic_cast<TvxSpeedButton*>(read);
  ASSERT_NE(again, nullptr);
  EXPECT_TRUE(again->StaysPressed());
  EXPECT_TRUE(again->IsPressed());
  EXPECT_EQ(again->Text(), u"B");
  read->Free();
  b->Free();
}

}  // namespace

namespace {

// Runs controls in a scene with the built-in style loaded, to see what reaches the parts copied
// from that style.
class ButtonStyleTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(testsupport::UseBuiltInStyle());
    Scene = new testsupport::TTestScene(nullptr);
  }
  void TearDown() override {
    Scene->Free();
    testsupport::DropBuiltInStyle();
  }
  testsupport::TTestScene* Scene = nullptr;
};

// Buttons centre their captions; boxes start theirs beside the box.
TEST_F(ButtonStyleTest, Captions_ReachTheStyleTextPart_AlignedAsEachKindExpects) {
  const struct {
    TvxTextControl* (*Make)();
    TvxTextAlign Align;
  } cases[] = {
      {[]() -> TvxTextControl* { return new TvxButton(nullptr); }, vgTextAlignCenter},
      {[]() -> TvxTextControl* { return new TvxSpeedButton(nullptr); }, vgTextAlignCenter},
      {[]() -> TvxTextControl* { return new TvxCheckBox(nullptr); }, vgTextAlignNear},
      {[]() -> TvxTextControl* { return new TvxRadioButton(nullptr); }, vgTextAlignNear},
      {[]() -> TvxTextControl* { return new TvxHudButton(nullptr); }, vgTextAlignCenter},
      {[]() -> TvxTextControl* { return new TvxHudSpeedButton(nullptr); }, vgTextAlignCenter},
      {[]() -> TvxTextControl* { return new TvxHudCheckBox(nullptr); }, vgTextAlignNear},
      {[]() -> TvxTextControl* { return new TvxHudRadioButton(nullptr); }, vgTextAlignNear},
  };
  for (const auto& c : cases) {
    TvxTextControl* control = c.Make();
    SCOPED_TRACE(control->ClassName());
    control->SetBounds(0, 0, 100, 24);
    Scene->AddObject(control);
    // The caption is set before the look is applied, so the text part must pick it up when it is
    // made.
    control->SetText(u"Close");
    control->ApplyResource();
    ASSERT_NE(control->TextObject(), nullptr);
    EXPECT_EQ(control->TextObject()->Text(), u"Close");
    EXPECT_EQ(control->TextAlign(), c.Align);
    EXPECT_EQ(control->TextObject()->HorzTextAlign(), c.Align);
    // Taken out of the scene before it is freed, so the scene holds no freed control when the next
    // case or TearDown uses it.
    Scene->RemoveObject(control);
    control->Free();
  }
}

}  // namespace

namespace {

// Compares a box's pixels for two orders of the same calls, checked before and after its style is
// applied. The second order, with its fade finished, gives the picture the first must match.
class CheckedLookTest : public testsupport::TPaintedStyleTest {
 public:
  // The box part of a check box or radio button painted alone, row by row.
  std::vector<uint32_t> PaintBox(TvxCheckBox* ABox) {
    // Paintings are compared pixel by pixel, so nothing of an earlier one may stay on the screen.
    Scene->Screen.Clear(0xFF000000);
    Scene->PaintRoot(*ABox, MakeRect(0, 0, 240, 240));
    std::vector<uint32_t> pixels;
    for (int y = 0; y < 20; ++y)
      for (int x = 0; x < 20; ++x) pixels.push_back(Scene->At(x, y));
    return pixels;
  }
  // AChecked set before the style is copied (ABefore) or after it, its fade then run to its end.
  std::vector<uint32_t> Painted(TvxCheckBox* (*AMake)(), bool AChecked, bool ABefore) {
    TvxCheckBox* box = AMake();
    box->SetBounds(0, 0, 100, 20);
    if (ABefore) box->SetIsChecked(AChecked);
    Scene->AddObject(box);
    box->ApplyResource();
    // EXPECT rather than ASSERT, as a fatal assertion can't be used in a function that returns a
    // value.
    EXPECT_NE(box->StyleObject(), nullptr);
    if (!ABefore) {
      box->SetIsChecked(AChecked);
      box->StopTriggerAnimation(box);
    }
    std::vector<uint32_t> pixels = PaintBox(box);
    Scene->RemoveObject(box);
    box->Free();
    return pixels;
  }
};

// A box checked while a form is read is painted checked the first time, before any animation frame.
TEST_F(CheckedLookTest, CheckedBeforeTheStyleIsApplied_PaintsChecked_AtTheFirstPaint) {
  TvxCheckBox* (*const makers[])() = {
      []() -> TvxCheckBox* { return new TvxCheckBox(nullptr); },
      []() -> TvxCheckBox* { return new TvxRadioButton(nullptr); },
      []() -> TvxCheckBox* { return new TvxHudCheckBox(nullptr); },
      []() -> TvxCheckBox* { return new TvxHudRadioButton(nullptr); },
  };
  for (auto make : makers) {
    // Made just to name the class in failure messages; Painted makes its own box for each picture.
    TvxCheckBox* probe = make();
    SCOPED_TRACE(probe->ClassName());
    probe->Free();
    const std::vector<uint32_t> unchecked = Painted(make, false, true);
    const std::vector<uint32_t> checkedLater = Painted(make, true, false);
    // If both states looked alike, the comparison below would pass without proving anything.
    // Comparing inside ASSERT_TRUE also keeps the pixel lists out of the failure message.
    ASSERT_TRUE(checkedLater != unchecked) << "the style shows no check";
    EXPECT_TRUE(Painted(make, true, true) == checkedLater) << "painted unlike a box checked once styled";
  }
}

}  // namespace
