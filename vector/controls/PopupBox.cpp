/*
 * A button that keeps an index into a list of texts and lets the user choose through a pop-up list
 * or the keyboard. Once loaded, a choice by key, pick, bound data or code goes through
 * SetItemIndex, which updates the text, then calls OnChange, then updates the bound controls.
 * DropDown creates the pop-up and its list when they are missing and refills the list at each
 * opening; a pick returns through ListPick and CloseUp.
 */
#include "controls/PopupBox.h"

#include "controls/DropDown.h"
#include "controls/ListBox.h"
#include "controls/Popup.h"

namespace {

// Each entry as high as its style entry draws it.
constexpr float EntryHeight = 20;

}  // namespace

// Pop-up box

const TClassInfo& TvxPopupBox::StaticClassInfo() { return ClassInfoOf<TvxPopupBox>("TvxPopupBox"); }

void TvxPopupBox::DescribeClass(TClassBuilder<TvxPopupBox>& c) {
  c.Property("TextAlign", &TvxPopupBox::TextAlign, &TvxPopupBox::SetTextAlign).Default(vgTextAlignNear);
  // Read before ItemIndex, which must name one of them.
  c.Property("Items", &TvxPopupBox::Items, &TvxPopupBox::SetItems);
  c.Property("ItemIndex", &TvxPopupBox::ItemIndex, &TvxPopupBox::SetItemIndex).Default(-1);
  c.Event("OnChange", &TvxPopupBox::OnChange);
}

TvxPopupBox::TvxPopupBox(TComponent* AOwner) : TvxButton(AOwner), FItems(std::make_unique<TvxWideStringList>()) {
  // Must agree with the Default given for TextAlign in DescribeClass.
  FTextAlign = vgTextAlignNear;
  FItems->OnChange.Bind(this, &TvxPopupBox::ItemsChanged);
}

TvxPopupBox::~TvxPopupBox() = default;

void TvxPopupBox::Teardown() {
  if (TvxPopup* popup = FPopup.Get()) popup->ClosePopup();
  inherited::Teardown();
}

void TvxPopupBox::SetItemIndex(int Value) {
  // While loading the items may come later; Loaded checks the index.
  if (IsLoading()) {
    FItemIndex = Value;
    return;
  }
  if (Value == FItemIndex || Value < -1 || Value >= FItems->Count()) return;
  FItemIndex = Value;
  UpdateText();
  const TWeak<TvxPopupBox> self(this);
  OnChange(this);
  if (self) UpdateBoundControls();
}

void TvxPopupBox::SetData(const TVariant& Value) {
  long long index = 0;
  try {
    index = Value.AsInteger();
  } catch (const EConvertError&) {
    return;
  }
  // The range is checked before the narrowing: 4294967296 cast to a 32-bit int first would become
  // 0 and choose the first item.
  if (index >= -1 && index < FItems->Count()) SetItemIndex(int(index));
}

void TvxPopupBox::Loaded() {
  inherited::Loaded();
  // A loaded index of 7 with three items becomes -1 here, and OnChange is not called.
  if (FItemIndex < -1 || FItemIndex >= FItems->Count()) FItemIndex = -1;
  UpdateText();
}

void TvxPopupBox::ItemsChanged(TPersistent*) {
  if (IsLoading()) return;
  const TWeak<TvxPopupBox> self(this);
  // An open list would show entries that are gone.
  if (IsDroppedDown()) CloseUp(false);
  if (!self) return;
  // The position is kept, not the text: when an earlier entry is removed, the same index shows
  // whatever text is there now. Index 4 with three items left becomes -1, and OnChange tells of
  // it.
  if (FItemIndex >= FItems->Count())
    SetItemIndex(-1);
  else
    UpdateText();
}

void TvxPopupBox::UpdateText() {
  SetText(FItemIndex >= 0 && FItemIndex < FItems->Count() ? FItems->Strings(FItemIndex) : std::u16string());
}

TvxListBox* TvxPopupBox::PopupList() const { return FList.Get(); }

bool TvxPopupBox::IsDroppedDown() const { return FPopup && FPopup->IsOpen(); }

void TvxPopupBox::Click() {
  const TWeak<TvxPopupBox> self(this);
  inherited::Click();
  if (self) DropDown();
}

void TvxPopupBox::KeyDown(uint16_t& Key, char16_t& KeyChar, TShiftState Shift) {
  const int count = FItems->Count();
  if (IsDropDownKey(Key, Shift)) {
    Key = 0;
    DropDown();
    return;
  }
  const int to = ChoiceForKey(Key, FItemIndex, count);
  // A result of -2 leaves the key to the button; any other result uses the key up, even when the
  // index stays the same.
  if (to == -2) {
    inherited::KeyDown(Key, KeyChar, Shift);
    return;
  }
  Key = 0;
  SetItemIndex(to);
}

void TvxPopupBox::BuildList() {
  TvxListBox* list = FList.Get();
  if (!list) return;
  list->Clear();
  for (int i = 0; i < FItems->Count(); ++i) {
    const std::u16string& text = FItems->Strings(i);
    auto* item = new TvxStringListBoxItem(list);
    item->SetStored(false);
    item->SetResource(ItemStyleName());
    item->SetText(text);
    item->SetHeight(EntryHeight);
    item->SetParent(list);
  }
  // Selected only now, as the index needs the entries to be there.
  list->SetItemIndex(FItemIndex);
}

void TvxPopupBox::DropDown() {
  if (IsDroppedDown() || FItems->Count() == 0 || IsDestroying()) return;
  const TWeak<TvxPopupBox> self(this);
  if (!FPopup) {
    auto* popup = new TvxPopup(this);
    popup->SetStored(false);
    FPopup.Reset(popup);
    // Owned by the box, though its parent is the pop-up.
    auto* list = new TvxComboListBox(this);
    list->SetStored(false);
    list->SetResource(ListStyleName());
    list->SetItemHeight(EntryHeight);
    list->OnPick.Bind(this, &TvxPopupBox::ListPick);
    list->SetParent(popup);
    FList.Reset(list);
  }
  BuildList();
  if (self && FPopup && FList) OpenDropDown(this, FPopup.Get(), FList.Get());
}

void TvxPopupBox::CloseUp(bool APick) {
  TvxPopup* popup = FPopup.Get();
  if (!popup || !popup->IsOpen()) return;
  // Read before closing, since ClosePopup runs handlers that may change the list.
  const int picked = FList ? FList->ItemIndex() : -1;
  const TWeak<TvxPopupBox> self(this);
  popup->ClosePopup();
  if (self && APick && picked >= 0) SetItemIndex(picked);
}

void TvxPopupBox::ListPick(TPersistent*) { CloseUp(true); }

const TClassInfo& TvxPopupButton::StaticClassInfo() { return ClassInfoOf<TvxPopupButton>("TvxPopupButton"); }

const TClassInfo& TvxHudPopupBox::StaticClassInfo() { return ClassInfoOf<TvxHudPopupBox>("TvxHudPopupBox"); }
