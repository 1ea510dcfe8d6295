#pragma once
// The list box: items one after another, each ItemHeight high (ItemWidth wide in a horizontal list), one of them
// selected. Items are its TvxListBoxItem children, in child order.
#include <string>

#include "controls/Control.h"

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
  // A press selects the item in its list.
  void MouseDown(TMouseButton Button, TShiftState Shift, float X, float Y) override;

 protected:
  ~TvxListBoxItem() override = default;
  // A copy made after the item was selected shows the selection at once.
  void ApplyStyle() override;

 private:
  bool FIsSelected = false;
};

class TvxListBox : public TvxControl {
  DECLARE_CLASS(TvxListBox, TvxControl)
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
  TNotifyEvent OnChange;

  // Frees every item.
  virtual void Clear();
  void Realign() override;
  // Up/Down (Left/Right when horizontal), Home and End move the selection.
  void KeyDown(uint16_t& Key, char16_t& KeyChar, TShiftState Shift) override;
  void RemoveObject(TvxObject* AObject) override;

 protected:
  ~TvxListBox() override = default;

 private:
  TvxListBoxItem* FSelected = nullptr;
  float FItemHeight = 0;
  float FItemWidth = 0;
  TvxListStyle FListStyle = vgListVertical;
};

// Registers the list box and its item by name and category.
void RegisterListBoxClasses();
