#pragma once
// The pop-up box: a button that shows the chosen one of its Items and, when clicked, lists them all in a pop-up
// under itself; a click on an entry or Return there chooses it, Esc or a click elsewhere leaves the choice as it
// was. Closed, the arrow keys, Home and End choose from the keyboard. OnChange tells each real change of
// ItemIndex, from the user or from code.
#include <memory>
#include <string>

#include "controls/Buttons.h"
#include "foundation/WideStrings.h"

class TvxComboListBox;
class TvxListBox;
class TvxPopup;

class TvxPopupBox : public TvxButton {
  DECLARE_CLASS(TvxPopupBox, TvxButton)
  static void DescribeClass(TClassBuilder<TvxPopupBox>& c);

 public:
  explicit TvxPopupBox(TComponent* AOwner);

  // Setting copies the texts. A change of the list keeps ItemIndex where it still names an item.
  TvxWideStrings& Items() const { return *FItems; }
  void SetItems(const TvxWideStrings& Value) { FItems->Assign(&Value); }
  // -1 when nothing is chosen; a value outside -1 .. Count - 1 changes nothing. Text shows the chosen item.
  int ItemIndex() const { return FItemIndex; }
  void SetItemIndex(int Value);
  TNotifyEvent OnChange;

  // Bound controls show the index.
  TVariant GetData() override { return TVariant(static_cast<long long>(FItemIndex)); }
  void SetData(const TVariant& Value) override;

  // Opens the pop-up with the items, the chosen one selected; nothing when there are none or it is open.
  void DropDown();
  // Closes the pop-up; with APick the entry selected in it becomes the choice.
  void CloseUp(bool APick);
  // The pop-up while it exists (made by the first DropDown), and its list.
  TvxPopup* Popup() const { return FPopup.Get(); }
  TvxListBox* PopupList() const;
  bool IsDroppedDown() const;

  void Click() override;
  void KeyDown(uint16_t& Key, char16_t& KeyChar, TShiftState Shift) override;
  void Loaded() override;

 protected:
  ~TvxPopupBox() override;
  void Teardown() override;
  bool IsTextStored() const override { return false; }
  // The styles of the pop-up's list and of its entries.
  virtual std::string ListStyleName() const { return "combolistboxstyle"; }
  virtual std::string ItemStyleName() const { return "listboxitemstyle"; }

 private:
  void ItemsChanged(TPersistent* Sender);
  void UpdateText();
  void BuildList();
  void ListPick(TPersistent* Sender);

  std::unique_ptr<TvxWideStrings> FItems;
  int FItemIndex = -1;
  TWeak<TvxPopup> FPopup;
  TWeak<TvxComboListBox> FList;
};

// The same choice shown as a button with a drop arrow: it lists its Items in a pop-up under itself, shows the one
// chosen and tells OnChange of it.
class TvxPopupButton : public TvxPopupBox {
  DECLARE_CLASS(TvxPopupButton, TvxPopupBox)

 public:
  explicit TvxPopupButton(TComponent* AOwner) : TvxPopupBox(AOwner) {}

 protected:
  ~TvxPopupButton() override = default;
};

class TvxHudPopupBox : public TvxPopupBox {
  DECLARE_CLASS(TvxHudPopupBox, TvxPopupBox)

 public:
  explicit TvxHudPopupBox(TComponent* AOwner) : TvxPopupBox(AOwner) {}

 protected:
  ~TvxHudPopupBox() override = default;
  std::string ListStyleName() const override { return "hudcombolistboxstyle"; }
  std::string ItemStyleName() const override { return "hudlistboxitemstyle"; }
};
