// The message pop-up's parts in the program's built-in style: the icon of its kind from the style, the buttons in
// their order with the first one first for the keys, and the text beside the icon, above the buttons.
#include "controls/MessagePopup.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "BuiltInStyle.h"
#include "classlib/Properties.h"
#include "classlib/StrUtils.h"
#include "controls/Buttons.h"
#include "visual/Text.h"

namespace {

// The tests set a pop-up's kind, buttons and text, then look at the parts its style made, without
// opening it as a window. SetUp puts one styled pop-up in the scene and TearDown takes it out
// before freeing it. Both tests change that same pop-up several times, so they also check that its
// parts follow a later change.
class MessagePopupTest : public testsupport::TPaintedStyleTest {
 public:
  void SetUp() override {
    // The base goes first here and last in TearDown, because Scene is used in between.
    TPaintedStyleTest::SetUp();
    Popup = new TvxMessagePopup(nullptr);
    Scene->AddObject(Popup);
    Popup->ApplyResource();
  }
  void TearDown() override {
    Scene->RemoveObject(Popup);
    Popup->Free();
    TPaintedStyleTest::TearDown();
  }
  std::vector<std::string> Captions() const {
    std::vector<std::string> c;
    for (TvxButton* b : Popup->ButtonList()) c.push_back(Utf16ToUtf8(b->Text()));
    return c;
  }
  TvxMessagePopup* Popup = nullptr;
};

TEST_F(MessagePopupTest, ShowsTheIconOfItsKind_AndItsButtonsInOrder) {
  // Each icon of the style is told by the colour of its disc or triangle.
  const struct {
    TMsgDlgType Type;
    const char* Color;
  } kinds[] = {{mtInformation, "#FF2F8FD8"},
               {mtWarning, "#FFF0A830"},
               {mtError, "#FFD9443F"},
               {mtConfirmation, "#FF3A7BD5"},
               {mtCustom, nullptr}};
  for (const auto& k : kinds) {
    SCOPED_TRACE(int(k.Type));
    Popup->SetMessageType(k.Type);
    TvxControl* icon = Popup->Icon();
    ASSERT_NE(icon, nullptr);
    // A kind without a colour in the table, mtCustom, must hide its icon; the part itself still
    // exists.
    EXPECT_EQ(icon->Visible(), k.Color != nullptr);
    if (!k.Color) continue;
    TvxObject* disc = icon->FindResource("background");
    ASSERT_NE(disc, nullptr) << "the style has the icon";
    // Reads the nested property by its path, as the text a style would hold, so the colours in the
    // table are strings.
    EXPECT_EQ(GetPropValue(*disc, "Fill.Color").AsString(), k.Color);
  }
  const struct {
    TMsgDlgButtons Buttons;
    std::vector<std::string> Captions;
  } sets[] = {{{mbOK}, {"OK"}},
              {{mbCancel, mbOK}, {"OK", "Cancel"}},
              {{mbCancel, mbNo, mbYes}, {"Yes", "No", "Cancel"}},
              {{}, {}}};
  // The buttons are given as a set, so their order comes from the pop-up: Cancel, No and Yes are
  // shown as Yes, No, Cancel. The empty set must take away the buttons of the set before.
  for (const auto& s : sets) {
    Popup->SetButtons(s.Buttons);
    EXPECT_EQ(Captions(), s.Captions);
    std::vector<TvxVisualObject*> tabs, focusable;
    Popup->GetTabOrderList(tabs, true);
    // The tab order may hold objects that cannot take the focus; without them, exactly the buttons
    // must remain.
    for (TvxVisualObject* v : tabs)
      if (v->CanFocused()) focusable.push_back(v);
    ASSERT_EQ(focusable.size(), s.Captions.size());
    if (!s.Captions.empty()) {
      EXPECT_EQ(focusable.front(), Popup->ButtonList().front()) << "the first one first";
    }
  }
}

TEST_F(MessagePopupTest, TheTextStandsBesideTheIconAndAboveTheButtons_RightAligned) {
  Popup->SetBounds(0, 0, 300, 120);
  Popup->SetText(u"The picture could not be read.");
  Popup->SetButtons({mbOK, mbCancel});
  TvxText* text = Popup->TextPart();
  ASSERT_NE(text, nullptr);
  EXPECT_EQ(text->Text(), u"The picture could not be read.");
  EXPECT_TRUE(text->WordWrap());
  // Copies of the rectangles, so icon still tells where the icon stood after the kind changes
  // below.
  const TvxRect t = text->GetParentedRect(), icon = Popup->Icon()->GetParentedRect();
  const std::vector<TvxButton*> buttons = Popup->ButtonList();
  ASSERT_EQ(buttons.size(), 2u);
  const TvxRect ok = buttons[0]->GetAbsoluteRect(), cancel = buttons[1]->GetAbsoluteRect();
  EXPECT_GT(t.Left, icon.Right);
  EXPECT_LE(t.Bottom, ok.Top);
  EXPECT_LT(ok.Right, cancel.Left);
  // The pop-up is 300 wide with a margin of 12, so Cancel must end at 288, give or take 1.
  EXPECT_NEAR(cancel.Right, 300 - 12, 1) << "the row ends at the right";
  EXPECT_LE(cancel.Bottom, 120);
  // Without an icon the text takes its room.
  Popup->SetMessageType(mtCustom);
  // With the icon hidden, the text must start no further right than the icon did, within a pixel.
  EXPECT_LT(text->GetParentedRect().Left, icon.Left + 1);
}

}  // namespace
