/*
 * Opens a list in a pop-up under a box and turns clicks and keys in that list into one pick event.
 * OpenDropDown sizes and shows the pop-up; from then on the list reports through OnPick.
 */
#include "controls/DropDown.h"

#include <algorithm>

#include "controls/Popup.h"
#include "ui/Keys.h"

namespace {

namespace keys = plat::ui::keys;

// The list's frame around the items, top and bottom together.
constexpr float ListFrame = 2;

}  // namespace

const TClassInfo& TvxComboListBox::StaticClassInfo() { return ClassInfoOf<TvxComboListBox>("TvxComboListBox"); }

TvxComboListBox::TvxComboListBox(TComponent* AOwner) : TvxListBox(AOwner) {
  SetAlign(vaClient);
  SetMouseTracking(true);
}

void TvxComboListBox::ItemClick(TvxListBoxItem*) { OnPick(this); }

void TvxComboListBox::KeyDown(uint16_t& Key, char16_t& KeyChar, TShiftState Shift) {
  if (Key != keys::Return && Key != keys::Space) {
    inherited::KeyDown(Key, KeyChar, Shift);
    return;
  }
  // Cleared before the event, so the key counts as used whatever the handler does to the list.
  Key = 0;
  OnPick(this);
}

bool IsDropDownKey(uint16_t Key, TShiftState Shift) {
  return (Key == keys::Down && Shift.Contains(ssAlt)) || Key == keys::F4;
}

bool OpenDropDown(TvxControl* ABox, TvxPopup* APopup, TvxComboListBox* AList) {
  // With 30 items, each 20 high, the height is 2 + 12 * 20 = 242.
  float height = ListFrame;
  for (int i = 0; i < std::min(AList->Count(), DropDownItems); ++i)
    height += AList->ItemHeight() > 0 ? AList->ItemHeight() : AList->ItemByIndex(i)->Height();
  APopup->SetWidth(ABox->Width());
  APopup->SetHeight(height);
  APopup->SetPlacementTarget(ABox);
  // Opening may run code that frees these objects, so only the weak references are read after it.
  const TWeak<TvxControl> box(ABox);
  const TWeak<TvxPopup> popup(APopup);
  const TWeak<TvxComboListBox> list(AList);
  APopup->Popup();
  if (!box || !popup || !popup->IsOpen()) return false;
  if (list)
    if (TvxListBoxItem* selected = list->Selected()) list->ScrollInView(selected);
  return true;
}
