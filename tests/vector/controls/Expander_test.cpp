// The expander in the program's built-in style: its switch enables and disables what it holds, its arrow folds
// it to its header and opens it again, its children live in the style's content place and stream as its own.
#include "controls/Expander.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "BuiltInStyle.h"
#include "model/Registry.h"

namespace {

class ExpanderTest : public testsupport::TPaintedStyleTest {
 protected:
  void SetUp() override {
    TPaintedStyleTest::SetUp();
    Exp = new TvxExpander(nullptr);
    Exp->SetBounds(0, 0, 200, 120);
    Exp->SetText(u"Stroke");
    Inside = new TvxCheckBox(Exp);
    Inside->SetAlign(vaTop);
    Inside->SetHeight(20);
    Inside->SetParent(Exp);
    Scene->AddObject(Exp);
    Exp->ApplyResource();
  }
  void TearDown() override {
    Scene->RemoveObject(Exp);
    Exp->Free();
    TPaintedStyleTest::TearDown();
  }
  // The object a press at (X, Y) reaches.
  TvxVisualObject* At(float X, float Y) { return Exp->ObjectAtPoint(X, Y); }

  TvxExpander* Exp = nullptr;
  TvxCheckBox* Inside = nullptr;
};

TEST_F(ExpanderTest, HeaderControlsAndContent_SitWhereTheStylePutsTheirPlaces) {
  ASSERT_NE(Exp->StyleObject(), nullptr);
  EXPECT_EQ(Exp->Button()->GetParentedRect(), MakeRect(4, 3, 20, 19));
  EXPECT_EQ(Exp->CheckBox()->GetParentedRect(), MakeRect(22, 3, 38, 19));
  EXPECT_EQ(Exp->HeaderHeight(), 24);
  EXPECT_EQ(Inside->Parent(), Exp->ContentObject());
  // Aligned at the top of the content place, inside the expander's frame.
  EXPECT_EQ(Inside->GetAbsoluteRect(), MakeRect(4, 24, 196, 44));
  EXPECT_EQ(At(12, 10), Exp->Button());
  EXPECT_EQ(At(30, 10), Exp->CheckBox());
  EXPECT_EQ(At(30, 34), Inside);
  // Without a switch the header shows none, and its place takes no press.
  Exp->SetShowCheck(false);
  EXPECT_FALSE(Exp->CheckBox()->Visible());
  EXPECT_NE(At(30, 10), Exp->CheckBox());
}

TEST_F(ExpanderTest, TheSwitch_DisablesAndEnablesTheContent_AndTellsEachRealChange) {
  std::vector<bool> told;
  Exp->OnChange = [&](TPersistent*) { told.push_back(Exp->IsChecked()); };
  const struct {
    const char* Step;
    void (*Do)(TvxExpander*);
    bool Checked;
    std::vector<bool> Told;
  } steps[] = {
      {"on from code, as it is", [](TvxExpander* x) { x->SetIsChecked(true); }, true, {}},
      {"a click on the switch", [](TvxExpander* x) { x->CheckBox()->Click(); }, false, {false}},
      {"off from code, as it is", [](TvxExpander* x) { x->SetIsChecked(false); }, false, {false}},
      {"on from code", [](TvxExpander* x) { x->SetIsChecked(true); }, true, {false, true}},
      {"Space on the switch", [](TvxExpander* x) {
         uint16_t key = 32;
         char16_t ch = u' ';
         x->CheckBox()->KeyDown(key, ch, {});
       },
       false, {false, true, false}},
  };
  for (const auto& s : steps) {
    SCOPED_TRACE(s.Step);
    s.Do(Exp);
    EXPECT_EQ(Exp->IsChecked(), s.Checked);
    EXPECT_EQ(Exp->CheckBox()->IsChecked(), s.Checked);
    EXPECT_EQ(told, s.Told);
    // Disabled content takes no press and is drawn dimmed; the header stays working.
    EXPECT_EQ(Inside->GetAbsoluteEnabled(), s.Checked);
    EXPECT_EQ(At(30, 34), s.Checked ? static_cast<TvxVisualObject*>(Inside) : Exp);
    EXPECT_EQ(At(30, 10), Exp->CheckBox());
    EXPECT_FLOAT_EQ(Inside->GetAbsoluteOpacity(), s.Checked ? 1.0f : 0.8f);
  }
}

TEST_F(ExpanderTest, TheArrow_FoldsToTheHeaderAndOpensToTheHeightItHad) {
  std::vector<float> heights;
  Exp->Button()->Click();
  EXPECT_FALSE(Exp->IsExpanded());
  EXPECT_FALSE(Exp->Button()->IsChecked());
  EXPECT_EQ(Exp->Height(), 24);
  EXPECT_EQ(Exp->ExpandedHeight(), 120);
  EXPECT_FALSE(Exp->ContentObject()->Visible());
  EXPECT_EQ(At(30, 34), nullptr);
  // A new open height given while folded is the one it opens to.
  Exp->SetExpandedHeight(90);
  EXPECT_EQ(Exp->Height(), 24);
  Exp->Button()->Click();
  EXPECT_TRUE(Exp->IsExpanded());
  EXPECT_EQ(Exp->Height(), 90);
  EXPECT_TRUE(Exp->ContentObject()->Visible());
  EXPECT_EQ(At(30, 34), Inside);
  // From code, and nothing on an equal state.
  Exp->SetIsExpanded(true);
  EXPECT_EQ(Exp->Height(), 90);
  Exp->SetIsExpanded(false);
  EXPECT_TRUE(!Exp->Button()->IsChecked());
  EXPECT_EQ(Exp->Height(), 24);
}

TEST_F(ExpanderTest, AFoldedExpanderOffWithItsChildren_StreamsAndReadsBackTheSame) {
  Exp->SetName("checkStroke");
  Inside->SetName("strokeInside");
  Exp->SetIsChecked(false);
  Exp->SetIsExpanded(false);
  Exp->SetShowCheck(true);
  TMemoryStream out;
  Exp->SaveToStream(out);
  const std::string written = out.AsString();
  // The header's controls and the content place are the expander's own, never written.
  EXPECT_EQ(written.find("TvxExpanderButton"), std::string::npos) << written;
  EXPECT_EQ(written.find("TvxContent"), std::string::npos) << written;
  out.SetPosition(0);
  auto* read = dynamic_cast<TvxExpander*>(CreateObjectFromTextStream(nullptr, out));
  ASSERT_NE(read, nullptr);
  Scene->AddObject(read);
  read->ApplyResource();
  EXPECT_EQ(read->Text(), u"Stroke");
  EXPECT_FALSE(read->IsChecked());
  EXPECT_FALSE(read->CheckBox()->IsChecked());
  EXPECT_FALSE(read->IsExpanded());
  EXPECT_EQ(read->Height(), 24);
  ASSERT_EQ(read->ContentObject()->GetChildrenCount(), 1);
  auto* child = dynamic_cast<TvxCheckBox*>(read->ContentObject()->GetChild(0));
  ASSERT_NE(child, nullptr);
  EXPECT_FALSE(child->GetAbsoluteEnabled());
  read->SetIsExpanded(true);
  EXPECT_EQ(read->Height(), 120);
  Scene->RemoveObject(read);
  read->Free();
}

}  // namespace
