/*
 * Builds a tree out of items nested as child objects, shown as rows in a scroll box. Expanding an
 * item goes through UpdateItems, which shows or hides its direct child items and sets its arrow,
 * and then asks the tree to realign; ArrangeContent and Place stack the visible rows. The tree's
 * FSelected decides what is selected, and the item's FIsSelected follows it for the look. Handlers
 * and style effects can free objects halfway through, so methods hold a TWeak to themselves and
 * test it before going on.
 */
#include "controls/TreeView.h"

#include <algorithm>
#include <cmath>

#include "controls/Expander.h"
#include "ui/Keys.h"

namespace {

namespace keys = plat::ui::keys;

// How far an item's items stand in from it: the width of its arrow.
constexpr float Indent = 16;

// Whether AItem is AAncestor or lies under it.
bool IsWithin(const TvxTreeViewItem* AItem, const TvxTreeViewItem* AAncestor) {
  for (const TvxTreeViewItem* i = AItem; i; i = i->ParentItem())
    if (i == AAncestor) return true;
  return false;
}

// The tree items among an object's children, in child order.
int CountItems(const TvxObject* AObject) {
  int n = 0;
  for (int i = 0; AObject && i < AObject->GetChildrenCount(); ++i)
    n += dynamic_cast<TvxTreeViewItem*>(AObject->GetChild(i)) != nullptr;
  return n;
}

// Index counts tree items only, so other children, such as an item's arrow button, do not shift
// it: among button, A, B, index 1 is B. Past the end the answer is nullptr.
TvxTreeViewItem* ItemOf(const TvxObject* AObject, int Index) {
  if (Index < 0) return nullptr;
  for (int i = 0; AObject && i < AObject->GetChildrenCount(); ++i)
    if (auto* item = dynamic_cast<TvxTreeViewItem*>(AObject->GetChild(i)))
      if (Index-- == 0) return item;
  return nullptr;
}

}  // namespace

// Item

const TClassInfo& TvxTreeViewItem::StaticClassInfo() { return ClassInfoOf<TvxTreeViewItem>("TvxTreeViewItem"); }

void TvxTreeViewItem::DescribeClass(TClassBuilder<TvxTreeViewItem>& c) {
  // Streams keep the item's own Visible, not whether a collapsed item above it hides it now.
  c.Property("Visible", &TvxTreeViewItem::OwnVisible, &TvxTreeViewItem::SetVisible).Default(true);
  c.Property("TextAlign", &TvxTreeViewItem::TextAlign, &TvxTreeViewItem::SetTextAlign).Default(vgTextAlignNear);
  c.Property("IsExpanded", &TvxTreeViewItem::IsExpanded, &TvxTreeViewItem::SetIsExpanded).Default(false);
  c.Property("IsSelected", &TvxTreeViewItem::IsSelected);
}

TvxTreeViewItem::TvxTreeViewItem(TComponent* AOwner) : TvxTextControl(AOwner) {
  FTextAlign = vgTextAlignNear;
  // Part of the item, never written with it: placed over the style's "button" part.
  auto* button = new TvxExpanderButton(this);
  button->SetStored(false);
  button->SetLookName("treeviewexpanderbuttonstyle");
  // Hidden until UpdateItems finds a child item to unfold.
  button->SetVisible(false);
  button->OnChange.Bind(this, &TvxTreeViewItem::ButtonChange);
  TvxTextControl::AddObject(button);
  FButton.Reset(button);
}

TvxExpanderButton* TvxTreeViewItem::Button() const { return FButton.Get(); }

int TvxTreeViewItem::Count() const { return CountItems(this); }

TvxTreeViewItem* TvxTreeViewItem::ItemByIndex(int Index) const { return ItemOf(this, Index); }

TvxTreeViewItem* TvxTreeViewItem::ParentItem() const { return dynamic_cast<TvxTreeViewItem*>(Parent()); }

// Climbs to the topmost item, whose parent must be the content of a scroll box that is a tree
// view. An item not placed in a tree gets nullptr, so callers test for it.
TvxTreeView* TvxTreeViewItem::TreeView() const {
  const TvxTreeViewItem* top = this;
  while (TvxTreeViewItem* p = top->ParentItem()) top = p;
  auto* content = dynamic_cast<TvxScrollContent*>(top->Parent());
  return content ? dynamic_cast<TvxTreeView*>(content->ScrollBox()) : nullptr;
}

int TvxTreeViewItem::Level() const {
  int n = 0;
  for (TvxTreeViewItem* p = ParentItem(); p; p = p->ParentItem()) ++n;
  return n;
}

void TvxTreeViewItem::SetIsExpanded(bool Value) {
  if (FIsExpanded == Value) return;
  FIsExpanded = Value;
  // While loading only the flag is kept; Loaded runs UpdateItems once the child items are there.
  if (IsLoading()) return;
  const TWeak<TvxTreeViewItem> self(this);
  UpdateItems();
  if (!self) return;
  TvxTreeView* tree = TreeView();
  // A selection hidden under the item moves up to it.
  if (tree && !FIsExpanded) {
    TvxTreeViewItem* selected = tree->Selected();
    if (selected && selected != this && IsWithin(selected, this)) tree->SetSelected(this);
  }
  // The tree is looked up again because the OnChange raised by SetSelected may have moved the item
  // elsewhere.
  if (self && (tree = TreeView())) tree->Realign();
}

// Changes only the item's own flag and look. FSelected stays as it is, so a selection has to be
// made through TvxTreeView::SetSelected, which keeps the two in step.
void TvxTreeViewItem::SetIsSelected(bool Value) {
  if (FIsSelected == Value) return;
  FIsSelected = Value;
  const TWeak<TvxTreeViewItem> self(this);
  StartTriggerAnimation(this, "IsSelected");
  if (self) ApplyTriggerEffect(this, "IsSelected");
}

// Looking one level up is enough: when a higher item is collapsed, the parent is itself hidden and
// takes this item with it.
bool TvxTreeViewItem::FoldedAway() const {
  const TvxTreeViewItem* parent = ParentItem();
  return parent && !parent->IsExpanded();
}

void TvxTreeViewItem::SetVisible(bool Value) {
  // The wish is kept apart from the outcome: set to true under a collapsed parent, the item stays
  // hidden, and UpdateItems shows it when the parent expands.
  FOwnVisible = Value;
  const TWeak<TvxTreeViewItem> self(this);
  inherited::SetVisible(Value && !FoldedAway());
  // While a stream is read, the item above sorts its items out once it is loaded.
  if (!self || IsLoading()) return;
  if (TvxTreeView* tree = TreeView()) tree->Realign();
}

void TvxTreeViewItem::ChangeParent() {
  inherited::ChangeParent();
  // Goes to the inherited setter so that FOwnVisible survives the move and only the effect of the
  // new parent's state is worked out.
  if (!IsLoading() && !IsDestroying()) inherited::SetVisible(FOwnVisible && !FoldedAway());
}

void TvxTreeViewItem::UpdateItems() {
  const TWeak<TvxTreeViewItem> self(this);
  bool any = false;
  ForEachChild([&](TvxObject* c) {
    auto* item = dynamic_cast<TvxTreeViewItem*>(c);
    if (!item) return;
    any = true;
    // The qualified call passes by the item's own SetVisible, which would overwrite FOwnVisible
    // with the folded state and realign the tree for every child.
    item->TvxVisualObject::SetVisible(FIsExpanded && item->FOwnVisible);
  });
  if (!self) return;
  if (TvxExpanderButton* button = FButton.Get()) {
    button->SetIsChecked(FIsExpanded);
    if (self && FButton) FButton->SetVisible(any);
  }
}

// UpdateItems also sets the button, which can lead back here; SetIsExpanded then finds the value
// unchanged and returns, which ends the circle.
void TvxTreeViewItem::ButtonChange(TPersistent*) {
  if (TvxExpanderButton* button = FButton.Get()) SetIsExpanded(button->IsChecked());
}

void TvxTreeViewItem::AddObject(TvxObject* AObject) {
  inherited::AddObject(AObject);
  auto* item = dynamic_cast<TvxTreeViewItem*>(AObject);
  if (!item || IsLoading() || item->Parent() != this) return;
  const TWeak<TvxTreeViewItem> self(this);
  UpdateItems();
  if (!self) return;
  if (TvxTreeView* tree = TreeView()) tree->Realign();
}

void TvxTreeViewItem::RemoveObject(TvxObject* AObject) {
  auto* item = dynamic_cast<TvxTreeViewItem*>(AObject);
  const bool mine = item && item->Parent() == this;
  TvxTreeView* tree = mine ? TreeView() : nullptr;
  // Must come before the inherited removal: ItemGone climbs the parent links to see whether the
  // selection lies under the leaving item, and those links are still whole here.
  if (tree) tree->ItemGone(item);
  inherited::RemoveObject(AObject);
  if (!mine || IsDestroying()) return;
  const TWeak<TvxTreeViewItem> self(this);
  UpdateItems();
  if (self && tree && !tree->IsDestroying()) tree->Realign();
}

void TvxTreeViewItem::Loaded() {
  const TWeak<TvxTreeViewItem> self(this);
  inherited::Loaded();
  if (self) UpdateItems();
}

void TvxTreeViewItem::SetRowHeight(float Value) {
  if (FRowHeight == Value) return;
  FRowHeight = Value;
  if (TvxVisualObject* style = StyleObject() ? StyleObject()->GetVisual() : nullptr) style->SetHeight(Value);
}

void TvxTreeViewItem::ApplyStyle() {
  const TWeak<TvxTreeViewItem> self(this);
  if (TvxVisualObject* style = StyleObject() ? StyleObject()->GetVisual() : nullptr) {
    // The item's own height takes in its open child rows, while the style covers just its row:
    // with three leaf items shown at 20 each, the item is 80 high and its style 20.
    style->SetAlign(vaTop);
    style->SetHeight(FRowHeight);
  }
  inherited::ApplyStyle();
  if (!self) return;
  // A copy made after the item was selected or expanded shows it at once.
  if (FIsSelected) {
    StartTriggerAnimation(this, "IsSelected");
    if (self) ApplyTriggerEffect(this, "IsSelected");
  }
  // The new style copy may have its "button" part in another place, so the arrow is laid over it
  // again.
  if (self) Realign();
}

void TvxTreeViewItem::Realign() {
  if (DisableAlign() || IsDestroying()) return;
  const TWeak<TvxTreeViewItem> self(this);
  inherited::Realign();
  TvxExpanderButton* button = FButton.Get();
  if (!self || !button) return;
  TvxObject* found = StyleObject() ? StyleObject()->FindResource("button") : nullptr;
  TvxVisualObject* part = found ? found->GetVisual() : nullptr;
  // Without a place in the style the arrow stands at the row's start.
  const TvxRect r = part ? PartRectIn(part, this) : TvxRect{0, 0, FRowHeight, FRowHeight};
  const float w = std::max(0.0f, RectWidth(r)), h = std::max(0.0f, RectHeight(r));
  if (button->Position().X() != r.Left || button->Position().Y() != r.Top || button->Width() != w ||
      button->Height() != h)
    button->SetBounds(r.Left, r.Top, w, h);
}

void TvxTreeViewItem::MouseDown(TMouseButton Button, TShiftState Shift, float X, float Y) {
  const TWeak<TvxTreeViewItem> self(this);
  // The tree takes the keys, as a press on the tree itself would give it them.
  if (TvxTreeView* tree = TreeView(); tree && !tree->IsFocused()) tree->SetFocus();
  if (!self) return;
  if (Button == mbLeft)
    if (TvxTreeView* tree = TreeView()) tree->SetSelected(this);
  if (self) inherited::MouseDown(Button, Shift, X, Y);
}

void TvxTreeViewItem::DblClick() {
  const TWeak<TvxTreeViewItem> self(this);
  inherited::DblClick();
  // An item without child items is left alone, so it does not become expanded unseen.
  if (self && Count() > 0) SetIsExpanded(!FIsExpanded);
}

// Tree view

const TClassInfo& TvxTreeView::StaticClassInfo() { return ClassInfoOf<TvxTreeView>("TvxTreeView"); }

void TvxTreeView::DescribeClass(TClassBuilder<TvxTreeView>& c) {
  c.Property("ItemHeight", &TvxTreeView::ItemHeight, &TvxTreeView::SetItemHeight).Default(20.0f);
  PublishFocusProperties(c);
  c.Event("OnChange", &TvxTreeView::OnChange);
}

TvxTreeView::TvxTreeView(TComponent* AOwner) : TvxScrollBox(AOwner) { SetCanFocused(true); }

int TvxTreeView::Count() const { return CountItems(Content()); }

TvxTreeViewItem* TvxTreeView::ItemByIndex(int Index) const { return ItemOf(Content(), Index); }

std::vector<TvxTreeViewItem*> TvxTreeView::ShownItems() const {
  std::vector<TvxTreeViewItem*> rows;
  // Lists rows from top to bottom, an item before its child items: an open A with A1 and A2, then
  // B, gives A, A1, A2, B. A hidden or collapsed item leaves out what lies under it. The lambda
  // gets itself as an argument because it cannot name itself.
  auto walk = [&rows](auto& self, const TvxObject* AParent) -> void {
    for (int i = 0; AParent && i < AParent->GetChildrenCount(); ++i) {
      auto* item = dynamic_cast<TvxTreeViewItem*>(AParent->GetChild(i));
      if (!item || !item->Visible()) continue;
      rows.push_back(item);
      if (item->IsExpanded()) self(self, item);
    }
  };
  walk(walk, Content());
  return rows;
}

TvxTreeViewItem* TvxTreeView::Selected() const {
  TvxTreeViewItem* item = FSelected.Get();
  // An item moved to another tree may still be held in FSelected, and then counts as no selection
  // here.
  return item && item->TreeView() == this ? item : nullptr;
}

void TvxTreeView::SetSelected(TvxTreeViewItem* Value) {
  if (Value && Value->TreeView() != this) return;
  // An item under a collapsed one has no row to show, so the call is refused and the old selection
  // stays. Passing nullptr clears the selection.
  if (Value)
    for (TvxTreeViewItem* p = Value->ParentItem(); p; p = p->ParentItem())
      if (!p->IsExpanded()) return;
  TvxTreeViewItem* old = Selected();
  if (Value == old) return;
  const TWeak<TvxTreeView> self(this);
  // Stored before the flags change, so code run by them already sees the new selection. If that
  // code selects something else, the test below keeps Value from being marked as well.
  FSelected.Reset(Value);
  if (old) old->SetIsSelected(false);
  if (self && Value && FSelected.Get() == Value) Value->SetIsSelected(true);
  if (self) OnChange(this);
}

void TvxTreeView::ItemGone(TvxTreeViewItem* AItem) {
  // Without a change event, as an item leaving a list takes its selection: the tree is not whole now.
  TvxTreeViewItem* selected = FSelected.Get();
  if (selected && IsWithin(selected, AItem)) {
    FSelected.Reset();
    selected->SetIsSelected(false);
  }
}

void TvxTreeView::SetItemHeight(float Value) {
  // Written as !(Value > 0) so that NaN is refused too, as it fails every comparison. KeyDown
  // divides by this height, so it has to stay above 0.
  if (FItemHeight == Value || !(Value > 0) || !std::isfinite(Value)) return;
  FItemHeight = Value;
  Realign();
}

// Places an item with its open branch and answers the height used. Child positions are relative to
// the item: with rows of 20 and a width of 200, two leaf items go to y 20 and 40, each 184 wide,
// and the answer is 60.
float TvxTreeView::Place(TvxTreeViewItem* AItem, float X, float Y, float AWidth) {
  AItem->SetRowHeight(FItemHeight);
  float h = FItemHeight;
  if (AItem->IsExpanded())
    for (int i = 0; i < AItem->GetChildrenCount(); ++i) {
      auto* item = dynamic_cast<TvxTreeViewItem*>(AItem->GetChild(i));
      if (item && item->Visible()) h += Place(item, Indent, h, std::max(0.0f, AWidth - Indent));
    }
  // Items already in place are left alone: a long tree is arranged again at every item added.
  if (AItem->Position().X() != X || AItem->Position().Y() != Y || AItem->Width() != AWidth || AItem->Height() != h)
    AItem->SetBounds(X, Y, AWidth, h);
  return h;
}

void TvxTreeView::ArrangeContent(const TvxPoint& ASize) {
  TvxScrollContent* content = Content();
  if (!content) return;
  const TWeak<TvxTreeView> self(this);
  float y = 0;
  for (int i = 0; i < content->GetChildrenCount() && self; ++i) {
    auto* item = dynamic_cast<TvxTreeViewItem*>(content->GetChild(i));
    if (item && item->Visible()) y += Place(item, 0, y, ASize.X);
  }
}

TvxRect TvxTreeView::RowRect(TvxTreeViewItem* AItem) {
  TvxScrollContent* content = Content();
  if (!AItem || !content) return {0, 0, 0, 0};
  const TvxPoint at = content->AbsoluteToLocal(AItem->LocalToAbsolute({0, 0}));
  const TvxPoint offset = content->Offset();
  // Only the item's first row counts, not its whole height, so scrolling to an open item does not
  // try to bring its branch into view.
  return {at.X + offset.X, at.Y + offset.Y, at.X + offset.X + AItem->Width(), at.Y + offset.Y + FItemHeight};
}

void TvxTreeView::ScrollRowInView(TvxTreeViewItem* AItem) {
  if (AItem) ScrollRectInView(RowRect(AItem));
}

void TvxTreeView::KeyDown(uint16_t& Key, char16_t& KeyChar, TShiftState Shift) {
  const std::vector<TvxTreeViewItem*> rows = ShownItems();
  TvxTreeViewItem* selected = Selected();
  const int count = int(rows.size());
  const auto found = std::find(rows.begin(), rows.end(), selected);
  // Without a selected row this is -1, from which Up and Down both lead to row 0. PageDown counts
  // from 0 instead: with pages of 6 it goes to row 6, or to the last row if there are fewer.
  const int at = found == rows.end() ? -1 : int(found - rows.begin());
  // A page is as many whole rows as the viewport holds, at least one.
  const int page = std::max(1, int(std::floor(RectHeight(ViewportRect()) / FItemHeight)));
  const TWeak<TvxTreeView> self(this);
  TvxTreeViewItem* to = nullptr;
  bool taken = true;
  switch (Key) {
    case keys::Up:
      to = rows.empty() ? nullptr : rows[size_t(std::max(at - 1, 0))];
      break;
    case keys::Down:
      to = rows.empty() ? nullptr : rows[size_t(std::min(at + 1, count - 1))];
      break;
    case keys::PageUp:
      to = rows.empty() ? nullptr : rows[size_t(std::max(at - page, 0))];
      break;
    case keys::PageDown:
      to = rows.empty() ? nullptr : rows[size_t(std::min(std::max(at, 0) + page, count - 1))];
      break;
    case keys::Home:
      to = rows.empty() ? nullptr : rows.front();
      break;
    case keys::End:
      to = rows.empty() ? nullptr : rows.back();
      break;
    case keys::Right:
      // The first Right opens the item and the next one steps to its first child item; Left does
      // the reverse, closing first and then going to the parent. On a top item with nothing to
      // close, Left finds no parent and the selection stays.
      if (!selected || selected->Count() == 0) break;
      if (!selected->IsExpanded())
        selected->SetIsExpanded(true);
      else
        to = selected->ItemByIndex(0);
      break;
    case keys::Left:
      if (!selected) break;
      if (selected->IsExpanded() && selected->Count() > 0)
        selected->SetIsExpanded(false);
      else
        to = selected->ParentItem();
      break;
    default:
      taken = false;
  }
  if (!taken) {
    inherited::KeyDown(Key, KeyChar, Shift);
    return;
  }
  Key = 0;
  if (!self) return;
  if (to) SetSelected(to);
  // Read anew, since SetSelected may have refused the row or its OnChange picked another. This
  // also scrolls when the key only opened or closed an item.
  if (self && (selected = Selected())) ScrollRowInView(selected);
}
