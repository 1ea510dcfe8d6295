/*
 * Keeps a list of items inside a scroll box, with at most one selected, and lays them out in a
 * column, a line or a grid. The list holds the selection as a pointer to the item and works the
 * index out by counting, while the item's own flag only drives its look. Mouse and keys both end
 * in SetItemIndex, which switches the two items and then tells OnChange; SelectSilently does the
 * same untold. LayOut computes the places for arranging and for measuring alike. The string list
 * remakes its items whenever its strings change. Handlers may free objects, so weak links are
 * tested between steps.
 */
#include "controls/ListBox.h"

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

#include "ui/Keys.h"
#include "visual/Text.h"

namespace {

namespace keys = plat::ui::keys;

// The height of the items a string list makes, as its style entry draws them.
constexpr float StringItemHeight = 20;

}  // namespace

template <>
const TEnumNames& EnumNames<TvxListStyle>() {
  static const TEnumNames names{"vgListVertical", "vgListHorizontal"};
  return names;
}

const TClassInfo& TvxListBoxItem::StaticClassInfo() { return ClassInfoOf<TvxListBoxItem>("TvxListBoxItem"); }

void TvxListBoxItem::DescribeClass(TClassBuilder<TvxListBoxItem>& c) {
  // Published without a setter: the selection is set through the list's ItemIndex, which keeps the
  // item's flag and the list's pointer together.
  c.Property("IsSelected", &TvxListBoxItem::IsSelected);
}

TvxListBoxItem::TvxListBoxItem(TComponent* AOwner) : TvxControl(AOwner) {}

// Changes only the item's look and flag, not the list's selection, so the list calls it after
// moving its own pointer. Each step may run code that frees the item, hence the repeated test.
void TvxListBoxItem::SetIsSelected(bool Value) {
  if (FIsSelected == Value) return;
  FIsSelected = Value;
  const TWeak<TvxListBoxItem> alive(this);
  UpdateSelectionShown();
  if (!alive) return;
  StartTriggerAnimation(this, "IsSelected");
  if (alive) ApplyTriggerEffect(this, "IsSelected");
}

// A newly applied style knows nothing of the selection, so a selected item plays its trigger
// again; an unselected one needs only the visibility set.
void TvxListBoxItem::ApplyStyle() {
  const TWeak<TvxListBoxItem> alive(this);
  inherited::ApplyStyle();
  if (!alive) return;
  UpdateSelectionShown();
  if (!FIsSelected) return;
  StartTriggerAnimation(this, "IsSelected");
  if (alive) ApplyTriggerEffect(this, "IsSelected");
}

// Items sit in the scroll content, not directly in the list, so the way up takes two steps. Gives
// nil for an item without a parent or in some other container.
TvxListBox* TvxListBoxItem::ListBox() const {
  auto* content = dynamic_cast<TvxScrollContent*>(Parent());
  return content ? dynamic_cast<TvxListBox*>(content->ScrollBox()) : nullptr;
}

void TvxListBoxItem::MouseDown(TMouseButton Button, TShiftState Shift, float X, float Y) {
  const TWeak<TvxListBoxItem> self(this);
  // A press on an item gives its list the keys, as a press on the list itself would.
  if (TvxListBox* list = ListBox(); list && !list->IsFocused()) list->SetFocus();
  if (!self) return;
  // The list is looked up again because taking the focus may have moved the item elsewhere.
  // Buttons other than the left give focus without selecting.
  if (Button == mbLeft)
    if (TvxListBox* list = ListBox()) list->SetItemIndex(list->IndexOf(this));
  if (self) inherited::MouseDown(Button, Shift, X, Y);
}

void TvxListBoxItem::Click() {
  const TWeak<TvxListBoxItem> self(this);
  inherited::Click();
  if (!self) return;
  if (TvxListBox* list = ListBox()) list->ItemClick(this);
}

// With the left button held and MouseTracking on, the selection follows the pointer from item to
// item. Moves within one item cost no OnChange, as SetItemIndex returns early for the item already
// selected.
void TvxListBoxItem::MouseMove(TShiftState Shift, float X, float Y, float Dx, float Dy) {
  const TWeak<TvxListBoxItem> self(this);
  if (Shift.Contains(ssLeft))
    if (TvxListBox* list = ListBox(); list && list->MouseTracking()) list->SetItemIndex(list->IndexOf(this));
  if (self) inherited::MouseMove(Shift, X, Y, Dx, Dy);
}

// The part is hidden in one case only: the item is selected, its list hides the selection without
// focus, and the list has no focus. A style without a "selection" part is left as it is.
void TvxListBoxItem::UpdateSelectionShown() {
  TvxObject* part = StyleObject() ? StyleObject()->FindResource("selection") : nullptr;
  TvxVisualObject* selection = part ? part->GetVisual() : nullptr;
  if (!selection) return;
  const TvxListBox* list = ListBox();
  selection->SetVisible(!(FIsSelected && list && list->HideSelectionUnfocused() && !list->IsFocused()));
}

const TClassInfo& TvxListBox::StaticClassInfo() { return ClassInfoOf<TvxListBox>("TvxListBox"); }

void TvxListBox::DescribeClass(TClassBuilder<TvxListBox>& c) {
  c.Property("ItemHeight", &TvxListBox::ItemHeight, &TvxListBox::SetItemHeight).Default(0.0f);
  c.Property("ItemWidth", &TvxListBox::ItemWidth, &TvxListBox::SetItemWidth).Default(0.0f);
  c.Property("ItemIndex", &TvxListBox::ItemIndex, &TvxListBox::SetItemIndex).Default(-1);
  c.Property("ListStyle", &TvxListBox::ListStyle, &TvxListBox::SetListStyle).Default(vgListVertical);
  c.Property("Columns", &TvxListBox::Columns, &TvxListBox::SetColumns).Default(1);
  c.Property("MouseTracking", &TvxListBox::MouseTracking, &TvxListBox::SetMouseTracking).Default(false);
  c.Property("HideSelectionUnfocused", &TvxListBox::HideSelectionUnfocused, &TvxListBox::SetHideSelectionUnfocused)
      .Default(false);
  PublishFocusProperties(c);
  c.Event("OnChange", &TvxListBox::OnChange);
}

TvxListBox::TvxListBox(TComponent* AOwner) : TvxScrollBox(AOwner) { SetCanFocused(true); }

// Children of the content that are not items are passed over here, in ItemByIndex and in IndexOf,
// so an index counts items and can differ from the child's position.
int TvxListBox::Count() const {
  const TvxScrollContent* content = Content();
  if (!content) return 0;
  int n = 0;
  for (int i = 0; i < content->GetChildrenCount(); ++i)
    n += dynamic_cast<TvxListBoxItem*>(content->GetChild(i)) != nullptr;
  return n;
}

// Index is counted down at items only: with the children item, other, item and Index 1, the first
// item lowers it to 0 and the second is returned. Past the end gives nil.
TvxListBoxItem* TvxListBox::ItemByIndex(int Index) const {
  const TvxScrollContent* content = Content();
  if (Index < 0 || !content) return nullptr;
  for (int i = 0; i < content->GetChildrenCount(); ++i)
    if (auto* item = dynamic_cast<TvxListBoxItem*>(content->GetChild(i)))
      if (Index-- == 0) return item;
  return nullptr;
}

int TvxListBox::IndexOf(const TvxListBoxItem* AItem) const {
  const TvxScrollContent* content = Content();
  if (!content) return -1;
  int n = 0;
  for (int i = 0; i < content->GetChildrenCount(); ++i)
    if (auto* item = dynamic_cast<TvxListBoxItem*>(content->GetChild(i))) {
      if (item == AItem) return n;
      ++n;
    }
  return -1;
}

// Worked out anew at each call, so an item put in ahead of the selected one moves the index from 2
// to 3 without an OnChange.
int TvxListBox::ItemIndex() const { return FSelected ? IndexOf(FSelected) : -1; }

// An index that names no item, such as -1, clears the selection. FSelected moves before the items
// are told, so code run by their triggers already sees the new index; it is tested again after the
// old item's turn because that code may have changed it.
void TvxListBox::SetItemIndex(int Value) {
  if (IsLoading()) {
    // Kept for Loaded, when the items the index counts have been read.
    FLoadedItemIndex = Value;
    return;
  }
  TvxListBoxItem* item = ItemByIndex(Value);
  if (item == FSelected) return;
  const TWeak<TvxListBox> self(this);
  TvxListBoxItem* old = FSelected;
  FSelected = item;
  if (old) old->SetIsSelected(false);
  if (self && FSelected) FSelected->SetIsSelected(true);
  if (self) OnChange(this);
}

void TvxListBox::Loaded() {
  const TWeak<TvxListBox> self(this);
  inherited::Loaded();
  if (!self || FLoadedItemIndex < 0) return;
  // A layout's selection is its start state, not a change.
  SelectSilently(ItemByIndex(std::exchange(FLoadedItemIndex, -1)));
}

// Nil leaves the present selection as it is, so a loaded index beyond the last item selects
// nothing.
void TvxListBox::SelectSilently(TvxListBoxItem* AItem) {
  if (!AItem || AItem == FSelected) return;
  const TWeak<TvxListBox> self(this);
  if (TvxListBoxItem* old = std::exchange(FSelected, AItem)) old->SetIsSelected(false);
  if (self && FSelected) FSelected->SetIsSelected(true);
}

void TvxListBox::SetItemHeight(float Value) {
  // A size that is no finite number would carry into every item's place.
  if (FItemHeight == Value || !std::isfinite(Value)) return;
  FItemHeight = Value;
  Realign();
}

void TvxListBox::SetItemWidth(float Value) {
  if (FItemWidth == Value || !std::isfinite(Value)) return;
  FItemWidth = Value;
  Realign();
}

void TvxListBox::SetListStyle(TvxListStyle Value) {
  if (FListStyle == Value) return;
  FListStyle = Value;
  Realign();
}

// At least 1, as LayOut divides by the count; 1 means a single column or line, more means a grid.
void TvxListBox::SetColumns(int Value) {
  Value = std::max(Value, 1);
  if (FColumns == Value) return;
  FColumns = Value;
  Realign();
}

void TvxListBox::SetHideSelectionUnfocused(bool Value) {
  if (FHideSelectionUnfocused == Value) return;
  FHideSelectionUnfocused = Value;
  if (FSelected) FSelected->UpdateSelectionShown();
}

// Only a selected item can look different with the focus, so no other item is asked; KillFocus
// does the same.
void TvxListBox::EnterFocus() {
  const TWeak<TvxListBox> self(this);
  inherited::EnterFocus();
  if (self && FSelected) FSelected->UpdateSelectionShown();
}

void TvxListBox::KillFocus() {
  const TWeak<TvxListBox> self(this);
  inherited::KillFocus();
  if (self && FSelected) FSelected->UpdateSelectionShown();
}

// Forgets the selection first, so the pointer does not outlive its item, and tells no OnChange.
// Children that are not items stay.
void TvxListBox::Clear() {
  FSelected = nullptr;
  const TWeak<TvxListBox> self(this);
  const TWeak<TvxScrollContent> content(Content());
  // Laid out once at the end, not once per item leaving.
  const bool wasLocked = DisableAlign();
  LockRealign();
  // Taken out from the last, then freed in the order they were made: a long list freed newest first costs the
  // allocator about twice as much, each freed item joining the free space at the heap's end.
  std::vector<TWeak<TvxListBoxItem>> items;
  // Going from the last child down, a removal does not shift the children still to be visited. The
  // items are kept as weak links, since freeing one may take others along.
  for (int i = content ? content->GetChildrenCount() - 1 : -1; i >= 0 && content; --i)
    if (auto* item = dynamic_cast<TvxListBoxItem*>(content->GetChild(i))) {
      content->RemoveObject(item);
      items.emplace_back(item);
    }
  for (auto it = items.rbegin(); it != items.rend(); ++it)
    if (TvxListBoxItem* item = it->Get()) item->Free();
  if (!self) return;
  if (!wasLocked) UnlockRealign();
  Realign();
}

// Hands each item's rectangle to Place and moves nothing itself, so ArrangeContent and
// ArrangedBounds cannot disagree. An ItemWidth or ItemHeight of 0 or less leaves items their own
// size in that direction.
void TvxListBox::LayOut(const TvxPoint& ASize, const std::function<void(TvxListBoxItem*, const TvxRect&)>& Place) {
  TvxScrollContent* content = Content();
  if (!content) return;
  if (FColumns > 1) {
    // Reading order, each row as high as its highest item.
    const float cellWidth =
        FItemWidth > 0 ? FItemWidth : (FListStyle == vgListVertical ? ASize.X / float(FColumns) : 0);
    // With 3 columns over a width of 300, a vertical list has cells 100 wide; items 20, 30, 20 and
    // 20 high put the fourth at 0, 30, below the highest of the first row.
    float x = 0, y = 0, rowHeight = 0;
    int column = 0;
    for (int i = 0; i < content->GetChildrenCount(); ++i) {
      auto* item = dynamic_cast<TvxListBoxItem*>(content->GetChild(i));
      if (!item) continue;
      // The row is broken when a further item comes, not when the row fills, so a full last row is
      // not followed by an empty one.
      if (column == FColumns) {
        column = 0;
        x = 0;
        y += rowHeight;
        rowHeight = 0;
      }
      const float w = cellWidth > 0 ? cellWidth : item->Width();
      const float h = FItemHeight > 0 ? FItemHeight : item->Height();
      Place(item, MakeRect(x, y, x + w, y + h));
      x += w;
      rowHeight = std::max(rowHeight, h);
      ++column;
    }
    return;
  }
  // In a single line, items are stretched across the other direction: to the full height in a
  // horizontal list, to the full width in a vertical one.
  float at = 0;
  for (int i = 0; i < content->GetChildrenCount(); ++i) {
    auto* item = dynamic_cast<TvxListBoxItem*>(content->GetChild(i));
    if (!item) continue;
    if (FListStyle == vgListHorizontal) {
      const float w = FItemWidth > 0 ? FItemWidth : item->Width();
      Place(item, MakeRect(at, 0, at + w, ASize.Y));
      at += w;
    } else {
      const float h = FItemHeight > 0 ? FItemHeight : item->Height();
      Place(item, MakeRect(0, at, ASize.X, at + h));
      at += h;
    }
  }
}

void TvxListBox::ArrangeContent(const TvxPoint& ASize) {
  // Items already in place are left alone: a long list is arranged again at every item added.
  LayOut(ASize, [](TvxListBoxItem* AItem, const TvxRect& R) {
    const float w = RectWidth(R), h = RectHeight(R);
    if (AItem->Position().X() != R.Left || AItem->Position().Y() != R.Top || AItem->Width() != w ||
        AItem->Height() != h)
      AItem->SetBounds(R.Left, R.Top, w, h);
  });
}

// Tells what the children would cover at this size without moving them, or nothing when the
// rectangles cannot tell. Hidden items keep their room in the line but do not count towards the
// bounds.
std::optional<TvxRect> TvxListBox::ArrangedBounds(const TvxPoint& ASize) {
  TvxScrollContent* content = Content();
  if (!content) return std::nullopt;
  // Only items that are neither turned nor scaled take the rectangle they are given; any other leaves it to the
  // arrangement itself, as do children other than items, which keep their places.
  bool known = true;
  TvxRect r{0, 0, 0, 0};
  // Lets the first rectangle start the union; joined to the empty one, it would stretch to the
  // origin. With no visible child the result stays all zero.
  bool any = false;
  auto add = [&](const TvxRect& B) {
    r = any ? UnionRect(r, B) : B;
    any = true;
  };
  content->ForEachChild([&](TvxObject* c) {
    TvxVisualObject* v = c->GetVisual();
    if (v && v->Visible() && !dynamic_cast<TvxListBoxItem*>(v)) add(TvxScrollContent::ChildBounds(*v));
  });
  LayOut(ASize, [&](TvxListBoxItem* AItem, const TvxRect& R) {
    const TvxMatrix& m = AItem->LocalMatrix();
    if (m.m11 != 1 || m.m12 != 0 || m.m21 != 0 || m.m22 != 1) known = false;
    if (AItem->Visible()) add(R);
  });
  if (!known) return std::nullopt;
  return r;
}

// One step scrolls by one item where the list sets the item size along its direction; otherwise
// the scroll box's own step holds.
float TvxListBox::LineStep(bool AVertical) const {
  const float item = FListStyle == vgListHorizontal ? FItemWidth : FItemHeight;
  if (item > 0) return item;
  return inherited::LineStep(AVertical);
}

// Turns a key into a target index and leaves the rest to SetItemIndex. With nothing selected the
// index is -1, from which the arrow keys all lead to the first item.
void TvxListBox::KeyDown(uint16_t& Key, char16_t& KeyChar, TShiftState Shift) {
  // A grid pages and steps down its rows, whatever the list style.
  const bool grid = FColumns > 1;
  const bool horizontal = !grid && FListStyle == vgListHorizontal;
  const int count = Count();
  // A page is as many whole items (rows in a grid) as the viewport holds, at least one.
  int page = 1;
  if (TvxListBoxItem* item = FSelected ? FSelected : ItemByIndex(0)) {
    const float extent = horizontal ? item->Width() : item->Height();
    const TvxRect vp = ViewportRect();
    if (extent > 0) {
      // Counted in double and kept within the list: items thinner than a pixel fit more often than an int counts.
      const double fit = std::floor(double(horizontal ? RectWidth(vp) : RectHeight(vp)) / extent);
      if (fit > 1) page = static_cast<int>(std::min(fit, double(std::max(count, 1))));
    }
  }
  const int at = ItemIndex();
  // Stands for a key that does not move the selection; -1 would not do, being the index of no
  // selection.
  int to = -2;
  if (grid) {
    // Sideways by one; up and down by a row, staying put at the first and last rows.
    const int row = FColumns;
    // A page in items: 5 rows of 3 columns make 15. PageUp from 20 goes to 5, and from 7 to 7 % 3
    // = 1, the same column in the first row. Down from 6 in a list of 8 stays, as 9 names no item.
    const int rows = page * row;
    if (Key == keys::Left) to = std::max(at - 1, 0);
    else if (Key == keys::Right) to = std::min(at + 1, count - 1);
    else if (Key == keys::Up) to = at < 0 ? 0 : (at >= row ? at - row : at);
    else if (Key == keys::Down) to = at < 0 ? 0 : (at + row < count ? at + row : at);
    else if (Key == keys::Home) to = 0;
    else if (Key == keys::End) to = count - 1;
    else if (Key == keys::PageUp) to = at < 0 ? 0 : (at >= rows ? at - rows : at % row);
    else if (Key == keys::PageDown) to = at < 0 ? 0 : std::min(at + rows, count - 1);
  } else if (Key == (horizontal ? keys::Left : keys::Up)) to = std::max(at - 1, 0);
  else if (Key == (horizontal ? keys::Right : keys::Down)) to = std::min(at + 1, count - 1);
  else if (Key == keys::Home) to = 0;
  else if (Key == keys::End) to = count - 1;
  else if (Key == keys::PageUp) to = std::max(at - page, 0);
  else if (Key == keys::PageDown) to = std::min(at + page, count - 1);
  if (to == -2 || count == 0) {
    inherited::KeyDown(Key, KeyChar, Shift);
    return;
  }
  // The key counts as used even when the selection is already at the end and stays there.
  Key = 0;
  const TWeak<TvxListBox> self(this);
  SetItemIndex(to);
  if (self && FSelected) ScrollInView(FSelected);
}

// Drops the pointer before the item leaves, however it is removed, so FSelected does not point at
// an item that is gone. OnChange is not told.
void TvxListBox::ContentRemoving(TvxObject* AObject) {
  if (AObject && AObject == FSelected) FSelected = nullptr;
  inherited::ContentRemoving(AObject);
}

// String list item

const TClassInfo& TvxStringListBoxItem::StaticClassInfo() {
  return ClassInfoOf<TvxStringListBoxItem>("TvxStringListBoxItem");
}

// FText holds the text whether or not a style is there to show it; ApplyStyle calls this again to
// fill the text part of a new style.
void TvxStringListBoxItem::SetText(const std::u16string& Value) {
  FText = Value;
  if (auto* t = StyleObject() ? dynamic_cast<TvxText*>(StyleObject()->FindResource("text")) : nullptr)
    t->SetText(Value);
}

void TvxStringListBoxItem::ApplyStyle() {
  const TWeak<TvxStringListBoxItem> self(this);
  inherited::ApplyStyle();
  if (self) SetText(FText);
}

// String list box

const TClassInfo& TvxStringListBox::StaticClassInfo() { return ClassInfoOf<TvxStringListBox>("TvxStringListBox"); }

void TvxStringListBox::DescribeClass(TClassBuilder<TvxStringListBox>& c) {
  c.Property("Items", &TvxStringListBox::Items, &TvxStringListBox::SetItems);
}

TvxStringListBox::TvxStringListBox(TComponent* AOwner)
    : TvxListBox(AOwner), FItems(std::make_unique<TvxWideStringList>()) {
  // The list's look by name, so a host's style container that has one lends it as it does to a list box.
  InitResource("listboxstyle");
  // Bound once here, so every change the string list tells of remakes the items.
  FItems->OnChange.Bind(this, &TvxStringListBox::ItemsChanged);
}

TvxStringListBox::~TvxStringListBox() = default;

// Remakes all items rather than matching old to new. The index is read before Clear forgets it and
// is kept by position, not by text: with 3 selected, deleting the first string leaves 3 selected,
// now naming the string after.
void TvxStringListBox::ItemsChanged(TPersistent*) {
  const TWeak<TvxStringListBox> self(this);
  const int kept = ItemIndex();
  Clear();
  if (!self) return;
  const bool wasLocked = DisableAlign();
  LockRealign();
  for (int i = 0; i < FItems->Count(); ++i) {
    auto* item = new TvxStringListBoxItem(this);
    // Made whole: the list stops telling it of every other item that comes.
    SettleListeners();
    item->SetStored(false);
    item->SetLookName(ItemStyleName());
    item->SetText(FItems->Strings(i));
    item->SetHeight(StringItemHeight);
    // Joins the list last, when look, text and height are set, so it does not enter the layout
    // half made.
    item->SetParent(this);
  }
  if (!wasLocked) UnlockRealign();
  Realign();
  // A selection gone with its item is a change; one that still names an item is not.
  if (kept >= 0 && kept < Count()) {
    if (TvxListBoxItem* item = ItemByIndex(kept)) {
      SelectSilently(item);
      return;
    }
  }
  // Reached when the kept index no longer names an item: with 4 selected and three strings left,
  // the handler finds ItemIndex at -1.
  if (kept >= 0) OnChange(this);
}

const TClassInfo& TvxHudStringListBox::StaticClassInfo() {
  return ClassInfoOf<TvxHudStringListBox>("TvxHudStringListBox");
}

// No look of its own: the HUD list's.
TvxHudStringListBox::TvxHudStringListBox(TComponent* AOwner) : TvxStringListBox(AOwner) { InitResource("hudlistboxstyle"); }

const TClassInfo& TvxHorzListBox::StaticClassInfo() { return ClassInfoOf<TvxHorzListBox>("TvxHorzListBox"); }

// Differs from the plain list in its starting direction only; ListStyle can still be changed
// afterwards.
TvxHorzListBox::TvxHorzListBox(TComponent* AOwner) : TvxListBox(AOwner) { SetListStyle(vgListHorizontal); }

const TClassInfo& TvxHudListBox::StaticClassInfo() { return ClassInfoOf<TvxHudListBox>("TvxHudListBox"); }

TvxHudListBox::TvxHudListBox(TComponent* AOwner) : TvxListBox(AOwner) {}

const TClassInfo& TvxHudHorzListBox::StaticClassInfo() {
  return ClassInfoOf<TvxHudHorzListBox>("TvxHudHorzListBox");
}

TvxHudHorzListBox::TvxHudHorzListBox(TComponent* AOwner) : TvxHudListBox(AOwner) { SetListStyle(vgListHorizontal); }

// Works from its arguments alone and gives -2 for a key that makes no choice, for an empty list,
// and for the page keys when APage is 0 or less. Both arrow pairs step by one: from -1, Down gives
// 0. From 4 of 6 with a page of 5, PageDown gives min(9, 5) = 5.
int ChoiceForKey(uint16_t Key, int AIndex, int ACount, int APage) {
  if (ACount == 0) return -2;
  switch (Key) {
    case keys::Up:
    case keys::Left:
      return std::max(AIndex - 1, 0);
    case keys::Down:
    case keys::Right:
      return std::min(AIndex + 1, ACount - 1);
    case keys::Home:
      return 0;
    case keys::End:
      return ACount - 1;
    case keys::PageUp:
      return APage > 0 ? std::max(AIndex - APage, 0) : -2;
    case keys::PageDown:
      return APage > 0 ? std::min(AIndex + APage, ACount - 1) : -2;
    default:
      return -2;
  }
}
