#pragma once
// The combo box: a closed box showing its selected item, which opens a list of all its items in a pop-up under
// itself (over itself where the screen ends below). Its items are the list box items given to it as children; they
// live in that list. Closed, the arrow keys, PageUp, PageDown, Home and End move the selection. Open, the list has
// the keys: a click on an item, Return or Space choose, Esc or a click elsewhere bring the selection back to what it
// was. OnChange tells each real change of ItemIndex, from the user or from code, once the list is closed. The string
// combo box makes its items from a list of texts. Each has its HUD look.
#include <memory>
#include <string>

#include "controls/Control.h"
#include "foundation/WideStrings.h"

class TvxListBox;
class TvxListBoxItem;
class TvxPopup;
class TvxComboListBox;

class TvxComboBox : public TvxControl {
  DECLARE_CLASS(TvxComboBox, TvxControl)
  static void DescribeClass(TClassBuilder<TvxComboBox>& c);

 public:
  explicit TvxComboBox(TComponent* AOwner);

  // The list the items live in, and the pop-up that shows it while the box is open.
  TvxListBox* ListBox() const;
  TvxPopup* Popup() const { return FPopup.Get(); }
  int Count() const;
  TvxListBoxItem* ItemByIndex(int Index) const;
  // -1 when nothing is selected; setting an index outside the items changes nothing.
  int ItemIndex() const;
  void SetItemIndex(int Value);
  TvxListBoxItem* Selected() const;
  // The height of every item in the list; 0 leaves each item its own.
  float ItemHeight() const;
  void SetItemHeight(float Value);
  // While the left button holds the box down.
  bool IsPressed() const { return FIsPressed; }
  TNotifyEvent OnChange;

  // Opens the list with the selected item in view; nothing when there are no items or it is open.
  void DropDown();
  // Closes the list; with APick the item selected in it stays the choice, else the choice before it opened comes
  // back.
  void CloseUp(bool APick);
  bool IsDroppedDown() const;

  // Bound controls show the index.
  TVariant GetData() override;
  void SetData(const TVariant& Value) override;

  // List box items go into the list; everything else is the box's own.
  void AddObject(TvxObject* AObject) override;
  void RemoveObject(TvxObject* AObject) override;
  // Streams write the list's items as the box's children.
  void GetChildren(const std::function<void(TComponent*)>& Proc, TComponent* Root) override;
  void MouseDown(TMouseButton Button, TShiftState Shift, float X, float Y) override;
  void MouseUp(TMouseButton Button, TShiftState Shift, float X, float Y) override;
  void Click() override;
  void KeyDown(uint16_t& Key, char16_t& KeyChar, TShiftState Shift) override;
  void Realign() override;
  void Loaded() override;
  // The selected item is drawn in the box, where the style has its content, left of its button.
  void PaintChildren() override;

 protected:
  ~TvxComboBox() override;
  void Teardown() override;
  void ApplyStyle() override;
  void FreeStyle() override;
  // The style of the list.
  virtual std::string ListStyleName() const { return "combolistboxstyle"; }
  // After the items were made anew: the choice stays on AKept while that names an item, without a change;
  // gone with its item, it is a change.
  void ItemsReplaced(int AKept);

 private:
  void SetPressed(bool Value);
  // The list's selection moved: shown at once, told when the list is closed.
  void ListChange(TPersistent* Sender);
  void ListPick(TPersistent* Sender);
  void PopupClosed(TPersistent* Sender);
  // A real change of the choice: OnChange and the bound controls.
  void Changed();
  // The text part shows the text of a selected string item; other items are drawn.
  void UpdateText();
  // Where the selected item is drawn, own coordinates.
  TvxRect FaceRect();

  TWeak<TvxPopup> FPopup;
  TWeak<TvxComboListBox> FList;
  TWeak<TvxVisualObject> FContentPart;
  TWeak<TvxVisualObject> FButtonPart;
  int FLoadedItemIndex = -1;
  // While the list is open: the choice it opened at, and whether the list is being closed with a pick.
  int FDropIndex = -1;
  bool FDropped = false;
  bool FPicking = false;
  bool FIsPressed = false;
};

class TvxHudComboBox : public TvxComboBox {
  DECLARE_CLASS(TvxHudComboBox, TvxComboBox)

 public:
  explicit TvxHudComboBox(TComponent* AOwner) : TvxComboBox(AOwner) {}

 protected:
  ~TvxHudComboBox() override = default;
  std::string ListStyleName() const override { return "hudcombolistboxstyle"; }
};

// A combo box whose items are its Items, one text each, made again whenever the texts change; the selection stays
// on its index while that still names an item. The box shows the chosen text; the items themselves are never
// written: Items is.
class TvxStringComboBox : public TvxComboBox {
  DECLARE_CLASS(TvxStringComboBox, TvxComboBox)
  static void DescribeClass(TClassBuilder<TvxStringComboBox>& c);

 public:
  explicit TvxStringComboBox(TComponent* AOwner);

  // Setting copies the texts.
  TvxWideStrings& Items() const { return *FItems; }
  void SetItems(const TvxWideStrings& Value) { FItems->Assign(&Value); }

 protected:
  ~TvxStringComboBox() override;
  virtual std::string ItemStyleName() const { return "listboxitemstyle"; }

 private:
  void ItemsChanged(TPersistent* Sender);

  std::unique_ptr<TvxWideStrings> FItems;
};

class TvxHudStringComboBox : public TvxStringComboBox {
  DECLARE_CLASS(TvxHudStringComboBox, TvxStringComboBox)

 public:
  explicit TvxHudStringComboBox(TComponent* AOwner);

 protected:
  ~TvxHudStringComboBox() override = default;
  std::string ListStyleName() const override { return "hudcombolistboxstyle"; }
  std::string ItemStyleName() const override { return "hudlistboxitemstyle"; }
};
