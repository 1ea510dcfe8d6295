// The tree view in the built-in style on a host that paints: rows laid out by nesting and expansion, the arrows,
// the selection by code and keys, scrolling, and the tree written to a stream and read back.
#include "controls/TreeView.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "BuiltInStyle.h"
#include "classlib/ComponentStream.h"
#include "classlib/StrUtils.h"
#include "classlib/StreamText.h"
#include "controls/Expander.h"
#include "model/Registry.h"
#include "visual/Animation.h"

namespace {

constexpr uint16_t PageDown = 34, End = 35, Home = 36, Left = 37, Up = 38, Right = 39, Down = 40;
// The built-in item entry's selection colour.
constexpr uint32_t Selection = 0xFF2F6DB5;

class TreeViewTest : public testsupport::TPaintedStyleTest {
 public:
  TvxTreeView* MakeTree() {
    auto* tree = new TvxTreeView(nullptr);
    tree->SetBounds(0, 0, 150, 100);
    Scene->AddObject(tree);
    tree->ApplyResource();
    tree->OnChange = [this](TPersistent*) { ++Changes; };
    return tree;
  }
  static TvxTreeViewItem* Add(TvxObject* AParent, const char16_t* AText) {
    auto* item = new TvxTreeViewItem(AParent);
    item->SetText(AText);
    item->SetParent(AParent);
    return item;
  }
  // A (A1, A2 (A2a)), B: the tree every test starts from.
  void MakeFamily() {
    Tree = MakeTree();
    A = Add(Tree, u"A");
    A1 = Add(A, u"A1");
    A2 = Add(A, u"A2");
    A2a = Add(A2, u"A2a");
    B = Add(Tree, u"B");
  }
  std::vector<std::u16string> Shown() const {
    std::vector<std::u16string> texts;
    for (TvxTreeViewItem* i : Tree->ShownItems()) texts.push_back(i->Text());
    return texts;
  }
  // Runs the looks the states started to their ends, painting as a host would.
  void Settle() {
    Paint();
    for (int i = 0; i < 40 && AniThread(); ++i) AniThread()->Advance(AniThread()->LastTime() + 0.05f);
    Paint();
  }
  void Paint() {
    Scene->Screen.Clear(0);
    Scene->PaintRoot(*Tree, MakeRect(0, 0, 240, 240));
  }
  void Press(uint16_t AKey) {
    char16_t ch = 0;
    Tree->KeyDown(AKey, ch, {});
  }

  TvxTreeView* Tree = nullptr;
  TvxTreeViewItem *A = nullptr, *A1 = nullptr, *A2 = nullptr, *A2a = nullptr, *B = nullptr;
  int Changes = 0;
};

TEST_F(TreeViewTest, RowsFollowNestingAndExpansion_AndOnlyItemsWithItemsHaveAnArrow) {
  MakeFamily();
  // As wide as the viewport, which a bar narrows once the rows pass its height.
  float w = RectWidth(Tree->ViewportRect());
  EXPECT_EQ(Shown(), (std::vector<std::u16string>{u"A", u"B"}));
  EXPECT_EQ(A->GetParentedRect(), MakeRect(0, 0, w, 20));
  EXPECT_EQ(B->GetParentedRect(), MakeRect(0, 20, w, 40));
  EXPECT_FALSE(A1->Visible());
  A->SetIsExpanded(true);
  EXPECT_EQ(Shown(), (std::vector<std::u16string>{u"A", u"A1", u"A2", u"B"}));
  // An item's block holds its row and the rows of the items it shows, one step in.
  EXPECT_EQ(A->GetParentedRect(), MakeRect(0, 0, w, 60));
  EXPECT_EQ(A1->GetParentedRect(), MakeRect(16, 20, w, 40));
  EXPECT_EQ(B->GetParentedRect(), MakeRect(0, 60, w, 80));
  A2->SetIsExpanded(true);
  w = RectWidth(Tree->ViewportRect());
  EXPECT_EQ(Shown(), (std::vector<std::u16string>{u"A", u"A1", u"A2", u"A2a", u"B"}));
  EXPECT_EQ(A2a->GetAbsoluteRect().Top - Tree->GetAbsoluteRect().Top - Tree->ViewportRect().Top, 60);
  EXPECT_EQ(A2a->GetAbsoluteRect().Left - A->GetAbsoluteRect().Left, 32);
  EXPECT_EQ(B->GetParentedRect(), MakeRect(0, 80, w, 100));
  for (TvxTreeViewItem* i : {A, A1, A2, A2a, B}) {
    SCOPED_TRACE(Utf16ToUtf8(i->Text()));
    EXPECT_EQ(i->Button()->Visible(), i == A || i == A2);
    EXPECT_EQ(i->Button()->IsChecked(), i->IsExpanded());
  }
  // The arrow works the item; collapsing A hides its whole branch.
  A->Button()->Click();
  EXPECT_FALSE(A->IsExpanded());
  EXPECT_EQ(Shown(), (std::vector<std::u16string>{u"A", u"B"}));
  EXPECT_TRUE(A2->IsExpanded()) << "an item keeps its own state under a collapsed one";
  // An item added under an item without any gives it an arrow.
  Add(B, u"B1");
  EXPECT_TRUE(B->Button()->Visible());
}

TEST_F(TreeViewTest, KeysMoveAlongTheShownRows_RightExpandsThenEnters_LeftCollapsesThenLeaves) {
  MakeFamily();
  Tree->SetSelected(A);
  Changes = 0;
  struct Step {
    uint16_t Key;
    const char16_t* Selected;
    bool AExpanded, A2Expanded;
    int Changes;
  };
  const Step steps[] = {
      {Right, u"A", true, false, 0},     {Right, u"A1", true, false, 1}, {Down, u"A2", true, false, 1},
      {Right, u"A2", true, true, 0},     {Right, u"A2a", true, true, 1}, {Right, u"A2a", true, true, 0},
      {Left, u"A2", true, true, 1},      {Left, u"A2", true, false, 0},  {Up, u"A1", true, false, 1},
      {End, u"B", true, false, 1},       {Down, u"B", true, false, 0},   {Home, u"A", true, false, 1},
      {Up, u"A", true, false, 0},        {Left, u"A", false, false, 0},  {Left, u"A", false, false, 0},
      {PageDown, u"B", false, false, 1},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(Utf16ToUtf8(s.Selected));
    Changes = 0;
    Press(s.Key);
    ASSERT_NE(Tree->Selected(), nullptr);
    EXPECT_EQ(Tree->Selected()->Text(), s.Selected);
    EXPECT_EQ(A->IsExpanded(), s.AExpanded);
    EXPECT_EQ(A2->IsExpanded(), s.A2Expanded);
    EXPECT_EQ(Changes, s.Changes);
  }
}

TEST_F(TreeViewTest, ASelectionUnderACollapsedItemMovesUpToIt_AndOneThatLeavesTheTreeGoesQuietly) {
  MakeFamily();
  A->SetIsExpanded(true);
  A2->SetIsExpanded(true);
  Tree->SetSelected(A2a);
  EXPECT_TRUE(A2a->IsSelected());
  Changes = 0;
  A->SetIsExpanded(false);
  EXPECT_EQ(Tree->Selected(), A);
  EXPECT_TRUE(A->IsSelected());
  EXPECT_FALSE(A2a->IsSelected());
  EXPECT_EQ(Changes, 1);
  // Hidden rows and other trees' items are not selected.
  Tree->SetSelected(A2a);
  EXPECT_EQ(Tree->Selected(), A);
  TvxTreeView* other = MakeTree();
  Tree->SetSelected(Add(other, u"elsewhere"));
  EXPECT_EQ(Tree->Selected(), A);
  other->Free();
  Changes = 0;
  A->Free();
  EXPECT_EQ(Tree->Selected(), nullptr);
  EXPECT_EQ(Changes, 0);
  EXPECT_EQ(Shown(), std::vector<std::u16string>{u"B"});
  Tree->Free();
}

TEST_F(TreeViewTest, TheSelectedRowAloneShowsTheSelection_AndStaysInViewAsTheKeysMoveIt) {
  Tree = MakeTree();
  std::vector<TvxTreeViewItem*> items;
  for (int i = 0; i < 10; ++i) items.push_back(Add(Tree, u"row"));
  Add(items[0], u"inside");
  items[0]->SetIsExpanded(true);
  Tree->SetSelected(items[0]);
  Settle();
  // Row 0 holds the selection from after its arrow; the row of its item below does not.
  EXPECT_EQ(Scene->At(60, 10), Selection);
  EXPECT_NE(Scene->At(60, 30), Selection);
  EXPECT_NE(Scene->At(60, 50), Selection);
  EXPECT_NE(Scene->At(4, 10), Selection) << "the arrow's place is left free";
  Press(End);
  const float viewport = RectHeight(Tree->ViewportRect());
  EXPECT_EQ(Tree->ViewportPosition().Y, 11 * 20 - viewport);
  EXPECT_NE(Tree->VScrollBar(), nullptr) << "the rows pass the viewport: the bar shows";
  Settle();
  EXPECT_EQ(Scene->At(60, int32_t(viewport) - 5), Selection);
  Press(Home);
  EXPECT_EQ(Tree->ViewportPosition().Y, 0);
}

// What code hides stays hidden as the item it belongs to collapses and expands, while the items the collapse hid
// come back. Streams keep each item's own Visible, so a tree read back expands the same way.
TEST_F(TreeViewTest, AnItemHiddenByCode_StaysHiddenThroughACollapseAndExpansion_AndReadsBackSo) {
  MakeFamily();
  A->SetIsExpanded(true);
  A1->SetVisible(false);
  EXPECT_EQ(Shown(), (std::vector<std::u16string>{u"A", u"A2", u"B"}));
  EXPECT_EQ(A2->GetParentedRect().Top, 20) << "the rows close up over the hidden one";
  A->Button()->Click();
  A->Button()->Click();
  EXPECT_TRUE(A->IsExpanded());
  EXPECT_EQ(Shown(), (std::vector<std::u16string>{u"A", u"A2", u"B"}));
  // Shown by code while A is collapsed, it waits for A.
  A->SetIsExpanded(false);
  A1->SetVisible(true);
  EXPECT_FALSE(A1->Visible());
  EXPECT_EQ(Shown(), (std::vector<std::u16string>{u"A", u"B"}));
  A->SetIsExpanded(true);
  EXPECT_EQ(Shown(), (std::vector<std::u16string>{u"A", u"A1", u"A2", u"B"}));
  // Taken out of a collapsed item to the tree's own level, an item shows there.
  A->SetIsExpanded(false);
  A1->SetParent(Tree);
  EXPECT_EQ(Shown(), (std::vector<std::u16string>{u"A", u"B", u"A1"}));

  // Written with A collapsed and A2 hidden by code: A2's Visible alone is written, and once A expands in the
  // tree read back, A1 shows and A2 (with its own item) stays hidden.
  A1->SetParent(A);
  A2->SetVisible(false);
  TMemoryStream out;
  WriteComponentBinary(out, *Tree);
  const std::string text = plat::classlib::ObjectBinaryToText(out.Bytes());
  EXPECT_EQ(text.find("Visible = False"), text.rfind("Visible = False")) << text;
  TMemoryStream in(out.Bytes());
  TvxObject* read = CreateObjectFromStream(nullptr, in);
  auto* again = dynamic_cast<TvxTreeView*>(read);
  ASSERT_NE(again, nullptr);
  Scene->AddObject(again);
  again->ApplyResource();
  TvxTreeViewItem* a = again->ItemByIndex(0);
  ASSERT_EQ(a->Count(), 2);
  EXPECT_FALSE(a->ItemByIndex(0)->Visible());
  a->SetIsExpanded(true);
  std::vector<std::u16string> shown;
  for (TvxTreeViewItem* i : again->ShownItems()) shown.push_back(i->Text());
  EXPECT_EQ(shown, (std::vector<std::u16string>{u"A", u"A1", u"B"}));
  read->Free();
  Tree->Free();
}

TEST_F(TreeViewTest, ATreeReadBackHasItsItemsTextsAndExpansion_EachWithOneArrow) {
  MakeFamily();
  A->SetIsExpanded(true);
  Tree->SetItemHeight(24);
  TMemoryStream out;
  WriteComponentBinary(out, *Tree);
  TMemoryStream in(out.Bytes());
  TvxObject* read = CreateObjectFromStream(nullptr, in);
  auto* again = dynamic_cast<TvxTreeView*>(read);
  ASSERT_NE(again, nullptr);
  Scene->AddObject(again);
  again->ApplyResource();
  EXPECT_EQ(again->ItemHeight(), 24);
  ASSERT_EQ(again->Count(), 2);
  TvxTreeViewItem* a = again->ItemByIndex(0);
  EXPECT_EQ(a->Text(), u"A");
  EXPECT_TRUE(a->IsExpanded());
  ASSERT_EQ(a->Count(), 2);
  EXPECT_EQ(a->ItemByIndex(1)->ItemByIndex(0)->Text(), u"A2a");
  EXPECT_FALSE(a->ItemByIndex(1)->IsExpanded());
  int arrows = 0;
  a->ForEachChild([&](TvxObject* c) { arrows += dynamic_cast<TvxExpanderButton*>(c) != nullptr; });
  EXPECT_EQ(arrows, 1);
  TMemoryStream again2;
  WriteComponentBinary(again2, *again);
  EXPECT_EQ(plat::classlib::ObjectBinaryToText(again2.Bytes()), plat::classlib::ObjectBinaryToText(out.Bytes()));
  read->Free();
  Tree->Free();
}

}  // namespace
