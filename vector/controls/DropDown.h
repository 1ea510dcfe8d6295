#pragma once
// What the pop-up box and the combo box share: the list each opens in a pop-up under itself, how it opens, and the
// keys that open it and pick from it. What a pick means stays each box's own.
#include <cstdint>

#include "controls/ListBox.h"

class TvxPopup;

// The open list of a drop-down: a click on an item, Return or Space pick the selected item; Esc or a click elsewhere
// close the pop-up without a pick, by the pop-up's own rules.
class TvxComboListBox : public TvxListBox {
  DECLARE_CLASS(TvxComboListBox, TvxListBox)

 public:
  explicit TvxComboListBox(TComponent* AOwner);

  // The user picked the selected item.
  TNotifyEvent OnPick;
  using TvxListBox::SelectSilently;

  void ItemClick(TvxListBoxItem* AItem) override;
  void KeyDown(uint16_t& Key, char16_t& KeyChar, TShiftState Shift) override;

 protected:
  ~TvxComboListBox() override = default;
};

// The open list shows this many items at most and scrolls the rest.
constexpr int DropDownItems = 12;

// Alt+Down and F4 open a closed drop-down.
bool IsDropDownKey(uint16_t Key, TShiftState Shift);
// Opens APopup under ABox, as wide as the box and as high as AList's first DropDownItems items, the selected item
// scrolled into view. False when it did not open, or the box went while it opened.
bool OpenDropDown(TvxControl* ABox, TvxPopup* APopup, TvxComboListBox* AList);
