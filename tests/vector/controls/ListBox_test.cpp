// The list box through the calls a host makes: layout of its items, selection by code, mouse and keys.
#include "controls/ListBox.h"

#include <gtest/gtest.h>

#include <vector>

#include "model/Registry.h"
#include "visual/PropertyAnimation.h"
#include "visual/Rectangle.h"

namespace {

constexpr uint16_t End = 35, Home = 36, Left = 37, Up = 38, Right = 39, Down = 40;

TvxListBox* MakeList(int AItems) {
  auto* list = new TvxListBox(nullptr);
  list->SetBounds(0, 0, 100, 200);
  for (int i = 0; i < AItems; ++i) {
    auto* item = new TvxListBoxItem(list);
    item->SetParent(list);
  }
  return list;
}

void Press(TvxVisualObject* C, uint16_t AKey) {
  uint16_t key = AKey;
  char16_t ch = 0;
  C->KeyDown(key, ch, {});
}

TEST(ListBox, LaysItemsOneAfterAnotherAlongItsStyle) {
  const struct {
    TvxListStyle Style;
    TvxRect Second;
  } cases[] = {{vgListVertical, MakeRect(0, 20, 100, 40)}, {vgListHorizontal, MakeRect(30, 0, 60, 200)}};
  for (const auto& c : cases) {
    SCOPED_TRACE(int(c.Style));
    TvxListBox* list = MakeList(3);
    list->SetItemHeight(20);
    list->SetItemWidth(30);
    list->SetListStyle(c.Style);
    const TvxListBoxItem* second = list->ItemByIndex(1);
    EXPECT_EQ(MakeRect(second->Position().X(), second->Position().Y(), second->Position().X() + second->Width(),
                       second->Position().Y() + second->Height()),
              c.Second);
    EXPECT_EQ(list->Count(), 3);
    EXPECT_EQ(list->ItemByIndex(3), nullptr);
    list->Free();
  }
}

TEST(ListBox, SelectionChangesOnlyOnARealChange_AndShowsOnTheItem) {
  TvxListBox* list = MakeList(4);
  list->SetItemHeight(20);
  int changes = 0;
  list->OnChange = [&](TPersistent*) { ++changes; };
  auto* glow = new TvxFloatAnimation(list->ItemByIndex(2));
  glow->SetParent(list->ItemByIndex(2));
  glow->SetPropertyName("Opacity");
  glow->SetStartValue(1);
  glow->SetStopValue(0.25f);
  glow->SetTrigger("IsSelected=true");

  const struct {
    const char* Step;
    void (*Do)(TvxListBox*);
    int Index;
    int Changes;
  } steps[] = {
      {"code", [](TvxListBox* l) { l->SetItemIndex(1); }, 1, 1},
      {"same again", [](TvxListBox* l) { l->SetItemIndex(1); }, 1, 1},
      {"down", [](TvxListBox* l) { Press(l, Down); }, 2, 2},
      {"end", [](TvxListBox* l) { Press(l, End); }, 3, 3},
      {"down at the end", [](TvxListBox* l) { Press(l, Down); }, 3, 3},
      {"home", [](TvxListBox* l) { Press(l, Home); }, 0, 4},
      {"up at the start", [](TvxListBox* l) { Press(l, Up); }, 0, 4},
      {"left is not for a vertical list", [](TvxListBox* l) { Press(l, Left); }, 0, 4},
      {"press on an item", [](TvxListBox* l) { l->ItemByIndex(2)->MouseDown(mbLeft, {}, 5, 5); }, 2, 5},
      {"horizontal: right", [](TvxListBox* l) { l->SetListStyle(vgListHorizontal), Press(l, Right); }, 3, 6},
      {"out of range selects nothing", [](TvxListBox* l) { l->SetItemIndex(9); }, -1, 7},
  };
  for (const auto& s : steps) {
    SCOPED_TRACE(s.Step);
    s.Do(list);
    EXPECT_EQ(list->ItemIndex(), s.Index);
    EXPECT_EQ(changes, s.Changes);
    for (int i = 0; i < list->Count(); ++i) EXPECT_EQ(list->ItemByIndex(i)->IsSelected(), i == s.Index) << i;
  }
  EXPECT_FLOAT_EQ(list->ItemByIndex(2)->Opacity(), 0.25f);
  list->Free();
}

TEST(ListBox, ClearFreesEveryItemAndTheSelection) {
  TvxListBox* list = MakeList(3);
  list->SetItemIndex(1);
  TWeak<TvxListBoxItem> item(list->ItemByIndex(1));
  list->Clear();
  EXPECT_FALSE(item);
  EXPECT_EQ(list->Count(), 0);
  EXPECT_EQ(list->ItemIndex(), -1);
  EXPECT_EQ(list->Selected(), nullptr);
  list->Free();
}

TEST(ListBox, AnItemSelectedBeforeItsStyleIsCopied_ShowsTheSelectionOnceTheCopyIsInPlace) {
  RegisterObjectClasses("Shapes", {&TvxRectangle::StaticClassInfo()});
  RegisterAnimationClasses();
  auto* style = new TvxRectangle(nullptr);
  style->SetResourceName("selectedlookstyle");
  style->SetHitTest(false);
  auto* show = new TvxFloatAnimation(style);
  show->SetParent(style);
  show->SetPropertyName("Opacity");
  show->SetStartValue(1);
  show->SetStopValue(0.25f);
  show->SetTrigger("IsSelected=true");

  TvxListBox* list = MakeList(2);
  list->SetItemIndex(1);
  for (int i = 0; i < 2; ++i) {
    SCOPED_TRACE(i);
    TvxListBoxItem* item = list->ItemByIndex(i);
    item->SetResource("selectedlookstyle");
    auto* copy = dynamic_cast<TvxVisualObject*>(item->StyleObject());
    ASSERT_NE(copy, nullptr);
    EXPECT_FLOAT_EQ(copy->Opacity(), i == 1 ? 0.25f : 1.0f);
  }
  list->Free();
  style->Free();
}

}  // namespace
