// The list box through the calls a host makes: layout of its items, selection by code, mouse and keys.
#include "controls/ListBox.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <functional>
#include <ostream>
#include <vector>

#include "BuiltInStyle.h"
#include "Engine.h"
#include "controls/ImageListBox.h"
#include "controls/Resources.h"
#include "model/Registry.h"
#include "support/EngineClasses.h"
#include "support/PaintScene.h"
#include "support/TempDir.h"
#include "visual/PropertyAnimation.h"
#include "visual/Rectangle.h"
#include "visual/Text.h"

namespace {

// The values run without a gap from 33 to 40 in the numbering of the Windows virtual keys, the
// same codes KeyDown receives from Press below.
constexpr uint16_t PageUp = 33, PageDown = 34, End = 35, Home = 36, Left = 37, Up = 38, Right = 39, Down = 40;

// The list has no owner, so each test ends it with Free. It is on no scene and gets no style here,
// so items have the full 100 x 200 to themselves: no frame and no scroll bar take room, and the
// expected places below count on that. Items get their index in the order they are made.
TvxListBox* MakeList(int AItems) {
  auto* list = new TvxListBox(nullptr);
  list->SetBounds(0, 0, 100, 200);
  for (int i = 0; i < AItems; ++i) {
    auto* item = new TvxListBoxItem(list);
    item->SetParent(list);
  }
  return list;
}

// The key travels with a zero character and no modifiers, so the list sees a bare navigation key
// and no typed text.
void Press(TvxVisualObject* C, uint16_t AKey) {
  uint16_t key = AKey;
  char16_t ch = 0;
  C->KeyDown(key, ch, {});
}

// An item takes its own size along the style's direction and the whole list across it. With height
// 20 and width 30, the second item of a vertical list lies at y 20 and is 100 wide; in a
// horizontal one it lies at x 30 and is 200 high.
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
    // Index 3 is one past the last of three items: the lookup answers null, so a caller can probe
    // an index without checking Count first.
    EXPECT_EQ(list->ItemByIndex(3), nullptr);
    list->Free();
  }
}

TEST(ListBox, SelectionChangesOnlyOnARealChange_AndShowsOnTheItem) {
  TvxListBox* list = MakeList(4);
  list->SetItemHeight(20);
  int changes = 0;
  list->OnChange = [&](TPersistent*) { ++changes; };
  // The animation hangs on item 2 and runs when that item becomes selected. It shows that a change
  // of selection reaches the triggers on the item, not just its IsSelected flag.
  auto* glow = new TvxFloatAnimation(list->ItemByIndex(2));
  glow->SetParent(list->ItemByIndex(2));
  glow->SetPropertyName("Opacity");
  glow->SetStartValue(1);
  glow->SetStopValue(0.25f);
  glow->SetTrigger("IsSelected=true");

  // The steps build on one another: each starts from the selection the step before it left, and
  // Changes is the running total. Choosing the index already selected, or pressing an arrow at an
  // end, leaves the total as it was, while going from 3 to -1 with an index out of range counts as
  // a change.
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
  // Item 2 has lost the selection by now. Its trigger names only the true state, so nothing takes
  // the opacity back from the stop value 0.25 to 1.
  EXPECT_FLOAT_EQ(list->ItemByIndex(2)->Opacity(), 0.25f);
  list->Free();
}

TEST(ListBox, ClearFreesEveryItemAndTheSelection) {
  TvxListBox* list = MakeList(3);
  list->SetItemIndex(1);
  // The weak reference empties when its item is destroyed, which tells an item that was freed from
  // one merely taken out of the list.
  TWeak<TvxListBoxItem> item(list->ItemByIndex(1));
  list->Clear();
  EXPECT_FALSE(item);
  EXPECT_EQ(list->Count(), 0);
  EXPECT_EQ(list->ItemIndex(), -1);
  EXPECT_EQ(list->Selected(), nullptr);
  list->Free();
}

// ItemIndex = 1 is read while the list still has no items, so the list has to hold on to the
// number until both children are there. Checking it against the count at once would lose it.
TEST(ListBox, AStoredItemIndex_ReadBeforeTheItems_SelectsItsItemWithoutAChangeEvent) {
  InitializeVectorEngine();
  const std::string text =
      "object TvxListBox\n  Width = 60\n  Height = 60\n  ItemIndex = 1\n"
      "  object TvxListBoxItem\n  end\n  object TvxListBoxItem\n  end\nend\n";
  TMemoryStream in(std::vector<uint8_t>(text.begin(), text.end()));
  auto* list = dynamic_cast<TvxListBox*>(CreateObjectFromTextStream(nullptr, in));
  ASSERT_TRUE(list);
  EXPECT_EQ(list->ItemIndex(), 1);
  EXPECT_TRUE(list->ItemByIndex(1)->IsSelected());
  EXPECT_FALSE(list->ItemByIndex(0)->IsSelected());
  list->Free();
  FinalizeVectorEngine();
}

// Pointers to the setter and getter let one body test the height of a vertical list and the width
// of a horizontal one. Each bad value comes after a good 20, so a refusal shows as the 20 still
// standing, both in the property and in the place of the second item.
TEST(ListBox, NonFiniteItemSizesAreRefused_AndTheItemsKeepTheirPlaces) {
  const struct {
    TvxListStyle Style;
    void (TvxListBox::*Set)(float);
    float (TvxListBox::*Get)() const;
  } cases[] = {{vgListVertical, &TvxListBox::SetItemHeight, &TvxListBox::ItemHeight},
               {vgListHorizontal, &TvxListBox::SetItemWidth, &TvxListBox::ItemWidth}};
  for (const auto& c : cases)
    for (const float bad : {std::nanf(""), INFINITY, -INFINITY}) {
      SCOPED_TRACE(testing::Message() << int(c.Style) << " " << bad);
      TvxListBox* list = MakeList(3);
      list->SetListStyle(c.Style);
      (list->*c.Set)(20);
      (list->*c.Set)(bad);
      // NaN is unequal to every number, itself included, so this check would also fail if the
      // setter had stored the NaN.
      EXPECT_EQ((list->*c.Get)(), 20);
      const TvxListBoxItem* second = list->ItemByIndex(1);
      const bool vertical = c.Style == vgListVertical;
      EXPECT_EQ(vertical ? second->Position().Y() : second->Position().X(), 20);
      EXPECT_EQ(vertical ? second->Height() : second->Width(), 20);
      list->Free();
    }
}

// Items far thinner than a pixel: the viewport holds more of them than an int counts.
TEST(ListBox, PagesOverItemsTooThinToCount_ReachTheEndsOfTheList) {
  TvxListBox* list = MakeList(5);
  // The list is 200 high, so a page would be 200 / 1e-9 = 2e11 items, while an int ends near
  // 2.1e9. Converting a float beyond that range to int is undefined in C++, so the page has to be
  // limited before it becomes an index step. Limited, it lands on the last item, 4, and then back
  // on 0.
  list->SetItemHeight(1e-9f);
  list->SetItemIndex(0);
  Press(list, PageDown);
  EXPECT_EQ(list->ItemIndex(), 4);
  Press(list, PageUp);
  EXPECT_EQ(list->ItemIndex(), 0);
  list->Free();
}

TEST(ListBox, AnItemSelectedBeforeItsStyleIsCopied_ShowsTheSelectionOnceTheCopyIsInPlace) {
  testsupport::KnowEngineClasses();
  // The rectangle has no owner and is found by its resource name. The animation is its child, so a
  // copy made for an item brings an animation of its own, with the trigger that watches that
  // item's selection.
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
  // The selection is made before the item has a style copy. No further change of IsSelected
  // follows to fire the trigger, so the copy has to take up the present state when it is put in
  // place: item 1 shows 0.25 and item 0 stays at 1.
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

namespace {

using testsupport::TPaintScene;

// Lists in the built-in style on a host that paints; each item shows a stripe of its own colour and counts its
// paints.
class ScrollingListTest : public testsupport::TPaintedStyleTest {
 public:
  // Red rises and blue falls by 2 with each item, so neighbours differ and a pixel tells which
  // item is there: item 3 is 0xFF0600F9. This holds up to index 127; from 128 on the red value no
  // longer fits its byte and the blue one goes below zero.
  static TvxColor Colour(int I) { return 0xFF000000u | uint32_t(I * 2) << 16 | uint32_t(255 - I * 2); }

  // AItems items in a list of class T, 100 x 200, each 20 high (30 wide when horizontal).
  template <class T = TvxListBox>
  T* MakeList(int AItems) {
    auto* list = new T(nullptr);
    list->SetBounds(0, 0, 100, 200);
    list->SetItemHeight(20);
    list->SetItemWidth(30);
    Scene->AddObject(list);
    // The style comes before the items, so they are added to a list that already has its frame and
    // its final room.
    list->ApplyResource();
    EXPECT_NE(list->StyleObject(), nullptr);
    // The counts start again with each list. The paint handlers of an earlier list write into this
    // same vector by index, so that list has to be freed before a new, perhaps shorter one is
    // made.
    Paints.assign(AItems, 0);
    for (int i = 0; i < AItems; ++i) {
      auto* item = new TvxListBoxItem(list);
      item->SetParent(list);
      // The stripe fills its item, so a pixel read from the screen gives the item's colour. It
      // takes no part in hit testing, which leaves the pointer to the item.
      auto* stripe = new TvxRectangle(item);
      stripe->SetAlign(vaClient);
      stripe->SetHitTest(false);
      stripe->Fill().SetColorValue(Colour(i));
      stripe->Stroke().SetStyle(vgBrushNone);
      stripe->SetParent(item);
      item->OnPaint = [this, i](TPersistent*, TvxCanvas*, const TvxRect&) { ++Paints[i]; };
    }
    return list;
  }
  // The screen is cleared, but the paint counts are not: they add up over the calls for one list.
  // The area of 240 x 240 is larger than the list, so the list's own clipping decides which items
  // paint.
  void Paint(TvxVisualObject* AList) {
    Scene->Screen.Clear(0);
    Scene->PaintRoot(*AList, MakeRect(0, 0, 240, 240));
  }
  // The items painted at least once.
  std::vector<int> Painted() const {
    std::vector<int> found;
    for (size_t i = 0; i < Paints.size(); ++i)
      if (Paints[i] > 0) found.push_back(int(i));
    return found;
  }
  // Both ends are included, to match what Painted returns: Range(0, 9) holds ten indexes.
  static std::vector<int> Range(int AFirst, int ALast) {
    std::vector<int> r;
    for (int i = AFirst; i <= ALast; ++i) r.push_back(i);
    return r;
  }

  std::vector<int> Paints;
};

// The list's frame keeps a pixel, the bar 12: items 0 .. 9 meet the viewport 86 x 198.
TEST_F(ScrollingListTest, OnlyItemsInViewPaint_TheWheelBringsNewOnesAndTheTopItemChanges) {
  TvxListBox* list = MakeList(100);
  EXPECT_NE(list->VScrollBar(), nullptr);
  EXPECT_EQ(list->HScrollBar(), nullptr);
  EXPECT_EQ(list->ViewportRect(), MakeRect(1, 1, 87, 199));
  Paint(list);
  // 198 / 20 is 9.9, so the tenth item, index 9, is cut off at the bottom but still has to paint.
  EXPECT_EQ(Painted(), Range(0, 9));
  EXPECT_EQ(Scene->At(40, 5), Colour(0));
  EXPECT_EQ(Scene->At(40, 195), Colour(9));

  // A notch is one item.
  bool handled = false;
  // A notch is 120, and a negative delta moves down the list. Three notches make 3 x 20 = 60, so
  // the view then covers 60 to 258 of the content, which is items 3 to 12. Items 0 to 2 are in the
  // next result only because the first paint counted them.
  list->MouseWheel({}, -120 * 3, handled);
  EXPECT_TRUE(handled);
  EXPECT_EQ(list->ViewportPosition(), MakePoint(0, 60));
  Paint(list);
  EXPECT_EQ(Painted(), Range(0, 12));
  EXPECT_EQ(Scene->At(40, 5), Colour(3));
  EXPECT_EQ(Paints[0], 1) << "an item scrolled out of view paints no more";
  EXPECT_EQ(Paints[3], 2);

  // A target far past the end stops where the last item meets the bottom of the view: 100 x 20 =
  // 2000 less 198 gives 1802. The jump passes over item 50, which therefore has no paint.
  list->ScrollTo(0, 1e6f);
  EXPECT_EQ(list->ViewportPosition(), MakePoint(0, 2000 - 198));
  Paint(list);
  EXPECT_EQ(Scene->At(40, 195), Colour(99));
  EXPECT_EQ(Paints[50], 0);
  EXPECT_EQ(Paints[99], 1);
  list->Free();
}

// Items are styled as they first come into view, not all at the list's first paint: a paint styles the items it
// shows, the wheel brings in and styles the next. A new style container restyles the items in view at once; the
// others take it when they next show.
TEST_F(ScrollingListTest, ItemsAreStyledAsTheyComeIntoView_AndANewContainerRestylesTheOthersWhenTheyShow) {
  TvxListBox* list = MakeList(100);
  // A negative tag accepts any style copy. Otherwise just the copies with that tag count, which
  // tells those made from the new container from the older ones.
  auto styled = [&](int64_t ATag) {
    std::vector<int> found;
    for (int i = 0; i < list->Count(); ++i)
      if (TvxObject* copy = list->ItemByIndex(i)->StyleObject(); copy && (ATag < 0 || copy->Tag() == ATag))
        found.push_back(i);
    return found;
  };
  EXPECT_EQ(styled(-1), std::vector<int>());
  Paint(list);
  EXPECT_EQ(styled(-1), Range(0, 9));
  EXPECT_TRUE(list->ItemByIndex(10)->StylePending());
  bool handled = false;
  list->MouseWheel({}, -120 * 3, handled);
  Paint(list);
  EXPECT_EQ(styled(-1), Range(0, 12));

  auto* container = new TvxResources(nullptr);
  TStringList lines;
  lines.SetText(
      "object TvxBackground\n  object TvxRectangle\n    ResourceName = 'listboxitemstyle'\n    Tag = 77\n"
      "  end\nend\n");
  container->SetResource(lines);
  Scene->SetStyle(container);
  // This is checked without a paint, since the new container acts at once on items in view. The
  // view begins at 60, exactly where item 2 ends, and ends at 258, inside item 12, which spans 240
  // to 260.
  EXPECT_EQ(styled(77), Range(2, 12));  // the item whose edge meets the view's is near enough
  EXPECT_EQ(styled(-1), Range(0, 12));  // the items scrolled away keep their copies until they show
  list->ScrollTo(0, 0);
  Paint(list);
  EXPECT_EQ(styled(77), Range(0, 12));
  list->Free();
  // The scene lets go of the container before it is freed, so it is not left pointing at a
  // destroyed object.
  Scene->SetStyle(nullptr);
  container->Free();
}

// A photo list that lists a folder before its first paint takes its style first and lays its items out once, in the
// room the style leaves them: its first paint moves none of them.
TEST_F(ScrollingListTest, APhotoListListingBeforeItsFirstPaint_LaysItsItemsOutOnceInItsStylesRoom) {
  testsupport::TempDir dir;
  // Each temporary stream creates an empty file. Listing goes by the files found, so all 30 become
  // items although none holds a picture.
  for (int i = 0; i < 30; ++i) std::ofstream(dir / ("p" + std::to_string(i) + ".png"));
  auto* list = new TvxImageListBox(nullptr);
  list->SetBounds(0, 0, 100, 200);
  list->SetItemHeight(20);
  Scene->AddObject(list);
  ASSERT_EQ(list->StyleObject(), nullptr);
  list->AddFolder(dir.Path().string());
  ASSERT_EQ(list->Count(), 30);
  ASSERT_NE(list->StyleObject(), nullptr);
  // The width is taken before any paint. Thirty items of 20 are 600 high and need the bar, so a
  // layout made before the style was applied would have given them the full 100, and the first
  // paint would then have narrowed them.
  const float width = list->ItemByIndex(29)->Width();
  EXPECT_EQ(width, RectWidth(list->ViewportRect()));
  EXPECT_LT(width, 100);
  Paint(list);
  EXPECT_EQ(list->ItemByIndex(29)->Width(), width);
  list->Free();
}

// Items that leave until the rest fit the room the bar takes send the bar away, and the rest then take the whole
// width; until then the bar stays. An item narrowed by its own scale leaves it to arranging the items to tell.
TEST_F(ScrollingListTest, TheBarGoesOnceTheItemsLeftFitTheRoomItTook_AndStaysUntilThen) {
  for (const float scale : {1.0f, 0.5f}) {
    SCOPED_TRACE(testing::Message() << "the first item scaled by " << scale);
    TvxListBox* list = MakeList(100);
    list->ItemByIndex(0)->Scale().SetX(scale);
    ASSERT_NE(list->VScrollBar(), nullptr);
    // 10 items are 200 high, taller than the viewport's 198: the bar stays.
    while (list->Count() > 10) list->ItemByIndex(list->Count() - 1)->Free();
    list->Realign();
    EXPECT_NE(list->VScrollBar(), nullptr);
    EXPECT_EQ(list->ItemByIndex(9)->Width(), 86);
    // Nine items are 180 high and fit into 198, so the bar goes and gives back its 12 pixels: 86 +
    // 12 = 98. Width does not include the scale, so the first item measures 98 as well when it is
    // scaled by 0.5.
    list->ItemByIndex(9)->Free();
    list->Realign();
    EXPECT_EQ(list->VScrollBar(), nullptr);
    EXPECT_EQ(list->ViewportRect(), MakeRect(1, 1, 99, 199));
    for (int i = 0; i < list->Count(); ++i) EXPECT_EQ(list->ItemByIndex(i)->Width(), 98) << i;
    list->Free();
  }
}

TEST_F(ScrollingListTest, KeysMoveTheSelectionByItemsAndPages_KeepItInView_AndTellOnlyRealChanges) {
  TvxListBox* list = MakeList(100);
  int changes = 0;
  list->OnChange = [&](TPersistent*) { ++changes; };
  // Top moves only as far as needed to show the selected item whole. PageDown from 1 goes 9 on to
  // item 10, which ends at 220, so the top is 220 - 198 = 22. Up to 18 needs no scrolling, as it
  // is already in view. PageUp to 9 brings the item's own top, 180, to the edge of the view.
  const struct {
    uint16_t Key;
    int Index;
    float Top;
    int Changes;
  } steps[] = {
      {Home, 0, 0, 1},          // 198 high: 9 whole items make a page
      {Down, 1, 0, 2},          {PageDown, 10, 22, 3},  {PageDown, 19, 202, 4}, {Up, 18, 202, 5},
      {PageUp, 9, 180, 6},      {End, 99, 1802, 7},     {End, 99, 1802, 7},     {PageDown, 99, 1802, 7},
      {Home, 0, 0, 8},          {PageUp, 0, 0, 8},
  };
  for (const auto& s : steps) {
    SCOPED_TRACE(testing::Message() << "key " << s.Key << " to " << s.Index);
    Press(list, s.Key);
    EXPECT_EQ(list->ItemIndex(), s.Index);
    EXPECT_EQ(list->ViewportPosition(), MakePoint(0, s.Top));
    EXPECT_EQ(changes, s.Changes);
  }
  // Scrolled away by the wheel, the selection comes back into view with the next key.
  list->ScrollTo(0, 1000);
  Press(list, Down);
  EXPECT_EQ(list->ItemIndex(), 1);
  // Item 1 lies above the view that began at 1000, so its top edge, 20, becomes the top of the
  // view.
  EXPECT_EQ(list->ViewportPosition(), MakePoint(0, 20));
  list->Free();
}

TEST_F(ScrollingListTest, AHorizontalListScrollsSidewaysByKeysAndTheWheel) {
  auto* list = MakeList<TvxHorzListBox>(20);
  EXPECT_EQ(list->ListStyle(), vgListHorizontal);
  EXPECT_NE(list->HScrollBar(), nullptr);
  EXPECT_EQ(list->VScrollBar(), nullptr);
  const TvxListBoxItem* second = list->ItemByIndex(1);
  // Items take the viewport's height: 198 less the bar.
  EXPECT_EQ(MakeRect(second->Position().X(), second->Position().Y(), second->Width(), second->Height()),
            MakeRect(30, 0, 30, 186));
  bool handled = false;
  list->MouseWheel({}, -120, handled);
  EXPECT_EQ(list->ViewportPosition(), MakePoint(30, 0));
  Press(list, End);
  // Twenty items of 30 are 600 wide and the view is 98, so the last position is 502. The pixel at
  // x 95 then shows content at 502 + 94 = 596, inside item 19, which spans 570 to 600.
  EXPECT_EQ(list->ViewportPosition(), MakePoint(600 - 98, 0));
  Paint(list);
  EXPECT_EQ(Scene->At(95, 100), Colour(19));
  Press(list, Home);
  EXPECT_EQ(list->ViewportPosition(), MakePoint(0, 0));
  list->Free();
}

TEST_F(ScrollingListTest, HudListsTakeTheHudLook_HorizontalOnesTheLookOfTheirFamily) {
  const struct {
    // The table holds functions rather than lists, so each list is made, painted and freed in its
    // own turn. The lists are empty, which leaves the background bare at the middle point whose
    // colour is compared.
    std::function<TvxListBox*(ScrollingListTest*)> Make;
    const char* Entry;
    TvxListStyle Style;
  } cases[] = {
      {[](ScrollingListTest* t) { return t->MakeList<TvxListBox>(0); }, "listboxstyle", vgListVertical},
      {[](ScrollingListTest* t) { return t->MakeList<TvxHorzListBox>(0); }, "listboxstyle", vgListHorizontal},
      {[](ScrollingListTest* t) { return t->MakeList<TvxHudListBox>(0); }, "hudlistboxstyle", vgListVertical},
      {[](ScrollingListTest* t) { return t->MakeList<TvxHudHorzListBox>(0); }, "hudlistboxstyle", vgListHorizontal},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Entry);
    TvxListBox* list = c.Make(this);
    EXPECT_EQ(list->ListStyle(), c.Style);
    Paint(list);
    auto* entryBack = dynamic_cast<TvxRectangle*>(DefaultStyle()->FindResource(c.Entry)->FindResource("background"));
    ASSERT_NE(entryBack, nullptr);
    EXPECT_EQ(Scene->At(50, 100), entryBack->Fill().ColorValue());
    list->Free();
  }
}

}  // namespace

namespace {

// The settings panel's corner list: four 25 x 25 items in two columns, whatever the list's style.
TEST_F(ScrollingListTest, Columns_LayItemsInAGrid_AndTheArrowsMoveAlongItsRowsAndColumns) {
  for (const TvxListStyle style : {vgListHorizontal, vgListVertical}) {
    SCOPED_TRACE(int(style));
    TvxListBox* list = MakeList(5);
    list->SetListStyle(style);
    list->SetItemWidth(25);
    list->SetItemHeight(25);
    list->SetColumns(2);
    // Items fill row by row in either list style: item i stands in column i % 2 and row i / 2, so
    // item 3 is at (25, 25) and item 4 starts the third row alone.
    const TvxRect expected[] = {{0, 0, 25, 25}, {25, 0, 50, 25}, {0, 25, 25, 50}, {25, 25, 50, 50}, {0, 50, 25, 75}};
    for (int i = 0; i < 5; ++i) {
      EXPECT_EQ(list->ItemByIndex(i)->GetParentedRect(), expected[i]) << i;
    }
    Paint(list);
    // The 1 is the list's frame. 37 lies in the middle of the second cell, 25 to 50, and 62 in the
    // middle of the third row, 50 to 75.
    EXPECT_EQ(Scene->At(1 + 37, 1 + 37), Colour(3));
    EXPECT_EQ(Scene->At(1 + 12, 1 + 62), Colour(4));
    int changes = 0;
    list->OnChange = [&](TPersistent*) { ++changes; };
    // Left and Right step by one item and run on into the next row, as from 1 to 2. Up and Down
    // step by a whole row of two and stay put where no item lies: Down from 3 would need item 5,
    // and the last index is 4. With nothing selected, Down takes the first item.
    const struct {
      uint16_t Key;
      int Index;
      int Changes;
    } steps[] = {
        {Down, 0, 1},  {Right, 1, 2}, {Right, 2, 3}, {Left, 1, 4},  {Down, 3, 5}, {Down, 3, 5},
        {Up, 1, 6},    {Up, 1, 6},    {End, 4, 7},   {Up, 2, 8},    {Home, 0, 9}, {PageDown, 4, 10},
        {PageUp, 0, 11},
    };
    for (const auto& s : steps) {
      SCOPED_TRACE(testing::Message() << "key " << s.Key << " to " << s.Index);
      Press(list, s.Key);
      EXPECT_EQ(list->ItemIndex(), s.Index);
      EXPECT_EQ(changes, s.Changes);
    }
    list->Free();
  }
  // One column is the plain list again; a vertical grid without ItemWidth shares the width.
  TvxListBox* list = MakeList(4);
  list->SetColumns(0);
  EXPECT_EQ(list->Columns(), 1);
  EXPECT_EQ(list->ItemByIndex(1)->GetParentedRect(), MakeRect(0, 20, 98, 40));
  // With no item width the columns share the view. Four items in two rows need no bar, so the view
  // is 98 wide, each column gets 49 and the second item spans 49 to 98.
  list->SetItemWidth(0);
  list->SetColumns(2);
  EXPECT_EQ(list->ItemByIndex(1)->GetParentedRect(), MakeRect(49, 0, 98, 20));
  list->Free();
}

TEST_F(ScrollingListTest, MouseTracking_SelectsTheItemsTheHeldPointerMovesOver) {
  for (const bool tracking : {false, true}) {
    SCOPED_TRACE(tracking ? "tracking" : "not tracking");
    TvxListBox* list = MakeList(6);
    list->SetMouseTracking(tracking);
    std::vector<int> seen;
    // The indexes are recorded in order, not just counted, so an item skipped or selected twice on
    // the way would show.
    list->OnChange = [&](TPersistent*) { seen.push_back(list->ItemIndex()); };
    list->ItemByIndex(1)->MouseDown(mbLeft, {ssLeft}, 5, 5);
    list->ItemByIndex(2)->MouseMove({ssLeft}, 5, 5, 0, 20);
    list->ItemByIndex(3)->MouseMove({ssLeft}, 5, 5, 0, 20);
    list->ItemByIndex(3)->MouseUp(mbLeft, {}, 5, 5);
    // A move without the button selects nothing, tracking or not.
    list->ItemByIndex(5)->MouseMove({}, 5, 5, 0, 40);
    const std::vector<int> expected = tracking ? std::vector<int>{1, 2, 3} : std::vector<int>{1};
    EXPECT_EQ(seen, expected);
    list->Free();
  }
}

TEST_F(ScrollingListTest, HideSelectionUnfocused_HidesTheSelectedItemsMarkWhileTheListHasNoFocus) {
  TvxListBox* list = MakeList(3);
  list->SetItemIndex(1);
  Paint(list);
  // The part belongs to the item's style copy, which is used here without a null check, so the
  // list has to be painted before the first call.
  auto selectionOf = [&](int I) {
    TvxObject* part = list->ItemByIndex(I)->StyleObject()->FindResource("selection");
    return part ? part->GetVisual() : nullptr;
  };
  ASSERT_NE(selectionOf(1), nullptr) << "the item style has no selection part";
  EXPECT_TRUE(selectionOf(1)->Visible());
  // The list has no focus at this point, so setting the property hides the mark at once, without
  // waiting for a change of focus.
  list->SetHideSelectionUnfocused(true);
  EXPECT_FALSE(selectionOf(1)->Visible());
  // The host's focus walk: the list's EnterFocus and KillFocus.
  list->EnterFocus();
  EXPECT_TRUE(selectionOf(1)->Visible());
  list->SetItemIndex(2);
  EXPECT_TRUE(selectionOf(2)->Visible());
  list->KillFocus();
  EXPECT_FALSE(selectionOf(2)->Visible());
  EXPECT_TRUE(selectionOf(1)->Visible()) << "an item no longer selected keeps its part for its fading look";
  list->SetHideSelectionUnfocused(false);
  EXPECT_TRUE(selectionOf(2)->Visible());
  list->Free();
}

}  // namespace

namespace {

class StringListTest : public testsupport::TPaintedStyleTest {};

TEST_F(StringListTest, ItsItemsAreItsTexts_MadeAgainWhenTheyChange_TheChoiceKeptWhileItsIndexNamesOne) {
  auto* list = new TvxStringListBox(nullptr);
  list->SetBounds(0, 0, 100, 100);
  Scene->AddObject(list);
  list->ApplyResource();
  int changes = 0;
  list->OnChange = [&](TPersistent*) { ++changes; };
  list->Items().SetText(u"one\ntwo\nthree");
  ASSERT_EQ(list->Count(), 3);
  // A failed cast gives a telling text instead of a null pointer, so the comparison reports what
  // was wrong.
  auto text = [&](int I) {
    auto* item = dynamic_cast<TvxStringListBoxItem*>(list->ItemByIndex(I));
    return item ? item->Text() : u"(no string item)";
  };
  EXPECT_EQ(text(2), u"three");
  list->SetItemIndex(1);
  // The count starts from zero here, so it covers only what replacing the texts causes. With four
  // new texts index 1 still names an item: the selection moves to the new item and no change is
  // told. With a single text it names none, which gives -1 and one change.
  changes = 0;
  list->Items().SetText(u"uno\ndos\ntres\ncuatro");
  EXPECT_EQ(list->Count(), 4);
  EXPECT_EQ(list->ItemIndex(), 1);
  EXPECT_EQ(text(1), u"dos");
  EXPECT_TRUE(list->Selected()->IsSelected());
  EXPECT_EQ(changes, 0);
  list->Items().SetText(u"solo");
  EXPECT_EQ(list->ItemIndex(), -1);
  EXPECT_EQ(changes, 1);
  // Each item shows its text in its style's text part.
  list->Items().SetText(u"alpha\nbeta");
  // Nothing has been painted in this test, and items otherwise get their style when they come into
  // view, so it is applied by hand before the text part is looked up.
  list->ItemByIndex(0)->ApplyResource();
  auto* part = dynamic_cast<TvxText*>(list->ItemByIndex(0)->StyleObject()->FindResource("text"));
  ASSERT_NE(part, nullptr);
  EXPECT_EQ(part->Text(), u"alpha");

  // Written with its texts, never with its items.
  list->SetItemIndex(1);
  TMemoryStream out;
  list->SaveToStream(out);
  const std::string written = out.AsString();
  EXPECT_EQ(written.find("TvxStringListBoxItem"), std::string::npos) << written;
  out.SetPosition(0);
  // The stream holds the texts and the index but no items, so reading has to make the two items
  // from the texts before index 1 can select one.
  auto* again = dynamic_cast<TvxStringListBox*>(CreateObjectFromTextStream(nullptr, out));
  ASSERT_NE(again, nullptr);
  EXPECT_EQ(again->Count(), 2);
  EXPECT_EQ(again->ItemIndex(), 1);
  again->Free();
}

// The main window's light container lends its list looks, also to items made before the list had a host.
TEST_F(StringListTest, ItemsMadeBeforeTheListHadAHost_TakeTheLooksOfTheHostsContainer) {
  auto* light = new TvxResources(nullptr);
  ASSERT_TRUE(light->ReadProgramResource("skinresource"));
  Scene->SetStyle(light);
  auto* list = new TvxStringListBox(nullptr);
  // The items exist before the list is on the scene, so at this moment they have no host whose
  // container could style them. They must look the style up later, when ApplyResource is called.
  list->Items().SetText(u"one\ntwo");
  Scene->AddObject(list);
  list->ApplyResource();
  auto textColour = [](TvxObject* ATree) {
    auto* t = ATree ? dynamic_cast<TvxText*>(ATree->FindResource("text")) : nullptr;
    return t ? t->Fill().ColorValue() : 0u;
  };
  const uint32_t lightText = textColour(light->Root()->FindResource("listboxitemstyle"));
  // The two looks have to differ in text colour, or the comparison below would pass for items that
  // took the built-in style.
  ASSERT_NE(lightText, textColour(DefaultStyle()->FindResource("listboxitemstyle")));
  for (int i = 0; i < 2; ++i) {
    list->ItemByIndex(i)->ApplyResource();
    EXPECT_EQ(textColour(list->ItemByIndex(i)->StyleObject()), lightText) << i;
  }
  Scene->SetStyle(nullptr);
  list->Free();
  light->Free();
}

TEST_F(StringListTest, TheHudListMakesItsItemsInTheHudLook) {
  auto* list = new TvxHudStringListBox(nullptr);
  Scene->AddObject(list);
  list->Items().SetText(u"a\nb");
  list->ApplyResource();
  ASSERT_EQ(list->Count(), 2);
  EXPECT_EQ(list->Resource(), "hudlistboxstyle");
  // The items have a look of their own, separate from the list's: the list names hudlistboxstyle
  // and has to give the items it makes from its texts the matching item style.
  EXPECT_EQ(list->ItemByIndex(1)->Resource(), "hudlistboxitemstyle");
  EXPECT_NE(list->StyleObject(), nullptr);
}

}  // namespace
