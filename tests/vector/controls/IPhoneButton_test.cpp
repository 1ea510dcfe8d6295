// The on/off switch: a click or Space turns it over and tells OnChange once per real change; its thumb slides to
// the end of its state as the animation clock runs, the pill coloured while it is on.
#include "controls/IPhoneButton.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "BuiltInStyle.h"
#include "visual/Animation.h"
#include "visual/Ellipse.h"
#include "visual/PropertyAnimation.h"

namespace {

constexpr uint16_t Space = 32, Return = 13;
constexpr uint32_t On = 0xFFF69E2D, Off = 0xFF505050, ThumbColor = 0xFFE8E8E8;

class IPhoneButtonTest : public testsupport::TPaintedStyleTest {
 public:
  void SetUp() override {
    TPaintedStyleTest::SetUp();
    // The slide is a float animation; tests before may have shut the engine that installs its class.
    TvxObject::SetFloatAnimationClass(&TvxFloatAnimation::StaticClassInfo());
    Switch = new TvxIPhoneButton(nullptr);
    Switch->SetBounds(0, 0, 60, 24);
    Scene->AddObject(Switch);
    Switch->OnChange = [this](TPersistent*) { Told.push_back(Switch->IsChecked() ? "on" : "off"); };
  }
  void TearDown() override {
    Scene->RemoveObject(Switch);
    Switch->Free();
    TPaintedStyleTest::TearDown();
  }
  void Key(uint16_t AKey) {
    uint16_t key = AKey;
    char16_t ch = char16_t(AKey);
    Switch->KeyDown(key, ch, {});
  }
  void Click(TMouseButton AButton, float X, float Y) {
    Switch->MouseDown(AButton, {ssLeft}, X, Y);
    Switch->MouseUp(AButton, {}, X, Y);
  }
  // Where the thumb's own colour starts, inside its edge, and the pill's colour at the other end, as painted.
  std::pair<int, uint32_t> Painted() {
    Scene->Screen.Clear(0xFF000000);
    Scene->PaintRoot(*Switch, {0, 0, 240, 240});
    int left = -1;
    for (int x = 0; x < 240 && left < 0; ++x)
      if (Scene->At(x, 12) == ThumbColor) left = x;
    const uint32_t pill = Scene->At(left > 30 ? 10 : 50, 12);
    return {left, pill};
  }

  TvxIPhoneButton* Switch = nullptr;
  std::vector<std::string> Told;
};

TEST_F(IPhoneButtonTest, AClickOrSpaceTurnsItOver_OtherInputDoesNot) {
  const struct {
    const char* Does;
    void (*Do)(IPhoneButtonTest*);
    bool Checked;
    std::vector<std::string> Told;
  } steps[] = {
      {"clicks it", [](IPhoneButtonTest* t) { t->Click(mbLeft, 30, 12); }, true, {"on"}},
      {"presses Space", [](IPhoneButtonTest* t) { t->Key(Space); }, false, {"on", "off"}},
      {"presses Return", [](IPhoneButtonTest* t) { t->Key(Return); }, false, {"on", "off"}},
      {"right-clicks it", [](IPhoneButtonTest* t) { t->Click(mbRight, 30, 12); }, false, {"on", "off"}},
      {"releases outside", [](IPhoneButtonTest* t) {
         t->Switch->MouseDown(mbLeft, {ssLeft}, 30, 12);
         t->Switch->MouseUp(mbLeft, {}, 90, 12);
       },
       false, {"on", "off"}},
      {"sets it from code, twice", [](IPhoneButtonTest* t) { t->Switch->SetIsChecked(true), t->Switch->SetIsChecked(true); },
       true, {"on", "off", "on"}},
      {"binds data that is no truth value", [](IPhoneButtonTest* t) { t->Switch->SetData(TVariant("maybe")); }, true,
       {"on", "off", "on"}},
      {"binds false", [](IPhoneButtonTest* t) { t->Switch->SetData(TVariant(false)); }, false,
       {"on", "off", "on", "off"}},
  };
  for (const auto& s : steps) {
    SCOPED_TRACE(s.Does);
    s.Do(this);
    EXPECT_EQ(Switch->IsChecked(), s.Checked);
    EXPECT_EQ(Told, s.Told);
  }
}

TEST_F(IPhoneButtonTest, TheThumbSlidesToItsStatesEnd_ThePillColouredWhileOn) {
  const TvxRect off = Switch->ThumbRest(false), on = Switch->ThumbRest(true);
  EXPECT_EQ(off, MakeRect(2, 2, 22, 22));
  EXPECT_EQ(on, MakeRect(38, 2, 58, 22));
  EXPECT_EQ(Painted(), std::make_pair(4, Off));
  Switch->SetIsChecked(true);
  // It starts where it was and arrives as the clock runs.
  EXPECT_EQ(Switch->Thumb()->Position().X(), 2);
  ASSERT_NE(AniThread(), nullptr);
  AniThread()->Advance(AniThread()->LastTime() + 0.1f);
  EXPECT_GT(Switch->Thumb()->Position().X(), 2);
  EXPECT_LT(Switch->Thumb()->Position().X(), 38);
  AniThread()->Advance(AniThread()->LastTime() + 0.5f);
  EXPECT_EQ(Painted(), std::make_pair(40, On));
  // A new size puts it at the end at once.
  Switch->SetWidth(80);
  EXPECT_EQ(Painted().first, 60);
  // Where no animation can run, the thumb goes there at once.
  TvxObject::SetFloatAnimationClass(nullptr);
  Switch->SetIsChecked(false);
  EXPECT_EQ(Painted(), std::make_pair(4, Off));
  TvxObject::SetFloatAnimationClass(&TvxFloatAnimation::StaticClassInfo());
}

}  // namespace
