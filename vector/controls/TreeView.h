#pragma once
// The tree view: items in rows, ItemHeight high, each item's own items under it one step in, shown while it is
// expanded. An item with items has an arrow button that expands and collapses it. One item is selected: by a
// press, or by the keys (Up and Down, PageUp and PageDown, Home and End move along the rows shown; Right expands an
// item, then goes to its first item; Left collapses it, then goes to the item it belongs to). It scrolls as the
// scroll box does, and keeps the selected row in view.
#include <string>
#include <vector>

#include "controls/ScrollBox.h"
#include "controls/TextControl.h"

class TvxExpanderButton;
class TvxTreeView;

class TvxTreeViewItem : public TvxTextControl {
  DECLARE_CLASS(TvxTreeViewItem, TvxTextControl)
  static void DescribeClass(TClassBuilder<TvxTreeViewItem>& c);

 public:
  explicit TvxTreeViewItem(TComponent* AOwner);

  // Its own items, in child order.
  int Count() const;
  TvxTreeViewItem* ItemByIndex(int Index) const;
  // The item it belongs to; nil for an item of the tree itself.
  TvxTreeViewItem* ParentItem() const;
  TvxTreeView* TreeView() const;
  // How many items it lies under.
  int Level() const;

  bool IsExpanded() const { return FIsExpanded; }
  void SetIsExpanded(bool Value);
  // Visible tells whether the item shows in the item it belongs to: never while that one is collapsed. Its own
  // Visible, which code sets and streams keep, is whether it shows once that one is expanded: an item hidden by
  // code stays hidden through a collapse and an expansion of the item it belongs to.
  bool OwnVisible() const { return FOwnVisible; }
  void SetVisible(bool Value) override;
  // Selecting through the tree keeps one item selected; this only shows the state.
  bool IsSelected() const { return FIsSelected; }
  void SetIsSelected(bool Value);
  // The arrow, nil once freed; shown only while the item has items.
  TvxExpanderButton* Button() const;

  // A press selects the item and gives its tree the keys; a double press expands or collapses it.
  void MouseDown(TMouseButton Button, TShiftState Shift, float X, float Y) override;
  void DblClick() override;
  void AddObject(TvxObject* AObject) override;
  void RemoveObject(TvxObject* AObject) override;
  void Realign() override;
  void Loaded() override;

 protected:
  ~TvxTreeViewItem() override = default;
  // Moved under another item, or out of one, it shows as its own Visible and its new place allow.
  void ChangeParent() override;
  // The copy takes the item's row only, not the rows of its items below it.
  void ApplyStyle() override;

 private:
  friend class TvxTreeView;
  // The height of its own row, as the tree gives it.
  void SetRowHeight(float Value);
  // The items show while it is expanded (those hidden by their own Visible excepted), and the arrow while it has
  // any.
  void UpdateItems();
  // Whether the item it belongs to is collapsed; that item's own place hides the rest of the branch.
  bool FoldedAway() const;
  void ButtonChange(TPersistent* Sender);

  TWeak<TvxExpanderButton> FButton;
  float FRowHeight = 20;
  bool FIsExpanded = false;
  bool FIsSelected = false;
  bool FOwnVisible = true;
};

class TvxTreeView : public TvxScrollBox {
  DECLARE_CLASS(TvxTreeView, TvxScrollBox)
  static void DescribeClass(TClassBuilder<TvxTreeView>& c);

 public:
  explicit TvxTreeView(TComponent* AOwner);

  // Its own items, in child order.
  int Count() const;
  TvxTreeViewItem* ItemByIndex(int Index) const;
  // The items whose rows show, top to bottom.
  std::vector<TvxTreeViewItem*> ShownItems() const;
  // Nil when nothing is selected. Selecting an item of another tree, or one under a collapsed item, is refused;
  // OnChange tells each real change.
  TvxTreeViewItem* Selected() const;
  void SetSelected(TvxTreeViewItem* Value);
  // Every row's height; sizes that are no finite number above 0 are refused.
  float ItemHeight() const { return FItemHeight; }
  void SetItemHeight(float Value);
  TNotifyEvent OnChange;

  // The selected item's row, in content coordinates.
  TvxRect RowRect(TvxTreeViewItem* AItem);
  void ScrollRowInView(TvxTreeViewItem* AItem);

  void KeyDown(uint16_t& Key, char16_t& KeyChar, TShiftState Shift) override;

 protected:
  ~TvxTreeView() override = default;
  void ArrangeContent(const TvxPoint& ASize) override;
  float LineStep(bool AVertical) const override { return AVertical ? FItemHeight : 16; }
  float WheelStep(bool AVertical) const override { return 3 * LineStep(AVertical); }

 private:
  friend class TvxTreeViewItem;
  // Places AItem and the items it shows; answers the height of them all.
  float Place(TvxTreeViewItem* AItem, float X, float Y, float AWidth);
  // An item left the tree, or was hidden with its parent: a selection inside it goes.
  void ItemGone(TvxTreeViewItem* AItem);

  TWeak<TvxTreeViewItem> FSelected;
  float FItemHeight = 20;
};
