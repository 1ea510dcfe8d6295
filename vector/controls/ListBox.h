#pragma once
// The list box: items one after another, each ItemHeight high (ItemWidth wide in a horizontal list), one of them
// selected. Items are the TvxListBoxItem children of its scroll content, in child order; only those in view paint.
// The string list box makes its items from a list of texts.
#include <functional>
#include <memory>
#include <string>

#include "controls/ScrollBox.h"
#include "foundation/WideStrings.h"

enum TvxListStyle { vgListVertical, vgListHorizontal };
template <>
const TEnumNames& EnumNames<TvxListStyle>();

class TvxListBox;

class TvxListBoxItem : public TvxControl {
  DECLARE_CLASS(TvxListBoxItem, TvxControl)
  static void DescribeClass(TClassBuilder<TvxListBoxItem>& c);

 public:
  explicit TvxListBoxItem(TComponent* AOwner);

  bool IsSelected() const { return FIsSelected; }
  // Selecting through the list keeps one item selected; this only shows the state.
  void SetIsSelected(bool Value);
  TvxListBox* ListBox() const;
  // A press focuses the item's list and selects the item; so does a move over it with the left button held, in a
  // list that tracks the mouse.
  void MouseDown(TMouseButton Button, TShiftState Shift, float X, float Y) override;
  void MouseMove(TShiftState Shift, float X, float Y, float Dx, float Dy) override;
  // After its own click handler, the list hears of the click.
  void Click() override;
  // Shows or hides the style's "selection" part as the list's HideSelectionUnfocused asks.
  void UpdateSelectionShown();

 protected:
  ~TvxListBoxItem() override = default;
  // A copy made after the item was selected shows the selection at once.
  void ApplyStyle() override;

 private:
  bool FIsSelected = false;
};

class TvxListBox : public TvxScrollBox {
  DECLARE_CLASS(TvxListBox, TvxScrollBox)
  static void DescribeClass(TClassBuilder<TvxListBox>& c);

 public:
  explicit TvxListBox(TComponent* AOwner);

  int Count() const;
  // Nil outside 0 .. Count - 1.
  TvxListBoxItem* ItemByIndex(int Index) const;
  int IndexOf(const TvxListBoxItem* AItem) const;
  // -1 when nothing is selected. Setting selects that item (nothing outside the range) and fires OnChange when
  // the selection changed.
  int ItemIndex() const;
  void SetItemIndex(int Value);
  TvxListBoxItem* Selected() const { return FSelected; }
  float ItemHeight() const { return FItemHeight; }
  virtual void SetItemHeight(float Value);
  float ItemWidth() const { return FItemWidth; }
  void SetItemWidth(float Value);
  TvxListStyle ListStyle() const { return FListStyle; }
  void SetListStyle(TvxListStyle Value);
  // More than one: the items form a grid of that many columns in reading order, whatever the list style; the
  // grid grows downward. A vertical list without ItemWidth shares its width among the columns.
  int Columns() const { return FColumns; }
  void SetColumns(int Value);
  // On: moving over the items with the left button held selects the one under the pointer.
  bool MouseTracking() const { return FMouseTracking; }
  void SetMouseTracking(bool Value) { FMouseTracking = Value; }
  // On: the selected item hides its selection while the list does not have the focus.
  bool HideSelectionUnfocused() const { return FHideSelectionUnfocused; }
  void SetHideSelectionUnfocused(bool Value);
  TNotifyEvent OnChange;

  // Frees every item.
  virtual void Clear();
  // An item of the list was clicked; nothing here.
  virtual void ItemClick(TvxListBoxItem*) {}
  // Up/Down (Left/Right when horizontal), Home, End, and PageUp/PageDown by a viewport move the selection and
  // scroll it into view; in a grid Left/Right move by one item and Up/Down by a row.
  void KeyDown(uint16_t& Key, char16_t& KeyChar, TShiftState Shift) override;
  // Selects the item a layout's ItemIndex names, read before the items themselves (without a change event).
  void Loaded() override;
  void EnterFocus() override;
  void KillFocus() override;

 protected:
  ~TvxListBox() override = default;
  // Vertical items take the viewport's width, horizontal ones its height.
  void ArrangeContent(const TvxPoint& ASize) override;
  std::optional<TvxRect> ArrangedBounds(const TvxPoint& ASize) override;
  // One item per step.
  float LineStep(bool AVertical) const override;
  float WheelStep(bool AVertical) const override { return LineStep(AVertical); }
  // A selected item that leaves takes the selection with it, without a change event: the list is not whole now.
  void ContentRemoving(TvxObject* AObject) override;
  // Selects AItem (nil changes nothing) without a change event: a start state, or the same index kept.
  void SelectSilently(TvxListBoxItem* AItem);

 private:
  // Hands each item to Place with the rectangle the list gives it for a viewport of ASize, in the list's order.
  void LayOut(const TvxPoint& ASize, const std::function<void(TvxListBoxItem*, const TvxRect&)>& Place);

  TvxListBoxItem* FSelected = nullptr;
  int FLoadedItemIndex = -1;
  float FItemHeight = 0;
  float FItemWidth = 0;
  TvxListStyle FListStyle = vgListVertical;
  int FColumns = 1;
  bool FMouseTracking = false;
  bool FHideSelectionUnfocused = false;
};

// The list laid out sideways.
class TvxHorzListBox : public TvxListBox {
  DECLARE_CLASS(TvxHorzListBox, TvxListBox)

 public:
  explicit TvxHorzListBox(TComponent* AOwner);

 protected:
  ~TvxHorzListBox() override = default;
};

class TvxHudListBox : public TvxListBox {
  DECLARE_CLASS(TvxHudListBox, TvxListBox)

 public:
  explicit TvxHudListBox(TComponent* AOwner);

 protected:
  ~TvxHudListBox() override = default;
};

class TvxHudHorzListBox : public TvxHudListBox {
  DECLARE_CLASS(TvxHudHorzListBox, TvxHudListBox)

 public:
  explicit TvxHudHorzListBox(TComponent* AOwner);

 protected:
  ~TvxHudHorzListBox() override = default;
};

// An item that shows a text in its style's "text" part: the items of string lists and of pop-up lists.
class TvxStringListBoxItem : public TvxListBoxItem {
  DECLARE_CLASS(TvxStringListBoxItem, TvxListBoxItem)

 public:
  explicit TvxStringListBoxItem(TComponent* AOwner) : TvxListBoxItem(AOwner) {}

  const std::u16string& Text() const { return FText; }
  void SetText(const std::u16string& Value);

 protected:
  ~TvxStringListBoxItem() override = default;
  void ApplyStyle() override;

 private:
  std::u16string FText;
};

// A list box whose items are its Items, one text each, made again whenever the texts change; the selection stays
// on its index while that still names an item. The items themselves are never written: Items is.
class TvxStringListBox : public TvxListBox {
  DECLARE_CLASS(TvxStringListBox, TvxListBox)
  static void DescribeClass(TClassBuilder<TvxStringListBox>& c);

 public:
  explicit TvxStringListBox(TComponent* AOwner);

  // Setting copies the texts.
  TvxWideStrings& Items() const { return *FItems; }
  void SetItems(const TvxWideStrings& Value) { FItems->Assign(&Value); }

 protected:
  ~TvxStringListBox() override;
  // The style of the items it makes.
  virtual std::string ItemStyleName() const { return "listboxitemstyle"; }

 private:
  void ItemsChanged(TPersistent* Sender);

  std::unique_ptr<TvxWideStrings> FItems;
};

class TvxHudStringListBox : public TvxStringListBox {
  DECLARE_CLASS(TvxHudStringListBox, TvxStringListBox)

 public:
  explicit TvxHudStringListBox(TComponent* AOwner);

 protected:
  ~TvxHudStringListBox() override = default;
  std::string ItemStyleName() const override { return "hudlistboxitemstyle"; }
};

// Where a closed chooser's choice (AIndex of ACount, -1 for none) moves for a key: Up and Left back by one, Down
// and Right on by one, Home and End to the ends, PageUp and PageDown by APage when it is above 0. -2 for any other
// key, and when there is nothing to choose.
int ChoiceForKey(uint16_t Key, int AIndex, int ACount, int APage = 0);
