#include "controls/ListBox.h"

#include <algorithm>

#include "model/Registry.h"

namespace {

constexpr uint16_t EndKey = 35, HomeKey = 36, LeftKey = 37, UpKey = 38, RightKey = 39, DownKey = 40;

}  // namespace

template <>
const TEnumNames& EnumNames<TvxListStyle>() {
  static const TEnumNames names{"vgListVertical", "vgListHorizontal"};
  return names;
}

const TClassInfo& TvxListBoxItem::StaticClassInfo() { return ClassInfoOf<TvxListBoxItem>("TvxListBoxItem"); }

void TvxListBoxItem::DescribeClass(TClassBuilder<TvxListBoxItem>& c) {
  c.Property("IsSelected", &TvxListBoxItem::IsSelected);
}

TvxListBoxItem::TvxListBoxItem(TComponent* AOwner) : TvxControl(AOwner) {}

void TvxListBoxItem::SetIsSelected(bool Value) {
  if (FIsSelected == Value) return;
  FIsSelected = Value;
  const TWeak<TvxListBoxItem> alive(this);
  StartTriggerAnimation(this, "IsSelected");
  if (alive) ApplyTriggerEffect(this, "IsSelected");
}

void TvxListBoxItem::ApplyStyle() {
  const TWeak<TvxListBoxItem> alive(this);
  inherited::ApplyStyle();
  if (!alive || !FIsSelected) return;
  StartTriggerAnimation(this, "IsSelected");
  if (alive) ApplyTriggerEffect(this, "IsSelected");
}

TvxListBox* TvxListBoxItem::ListBox() const { return dynamic_cast<TvxListBox*>(Parent()); }

void TvxListBoxItem::MouseDown(TMouseButton Button, TShiftState Shift, float X, float Y) {
  const TWeak<TvxListBoxItem> self(this);
  if (Button == mbLeft)
    if (TvxListBox* list = ListBox()) list->SetItemIndex(list->IndexOf(this));
  if (self) inherited::MouseDown(Button, Shift, X, Y);
}

const TClassInfo& TvxListBox::StaticClassInfo() { return ClassInfoOf<TvxListBox>("TvxListBox"); }

void TvxListBox::DescribeClass(TClassBuilder<TvxListBox>& c) {
  c.Property("ItemHeight", &TvxListBox::ItemHeight, &TvxListBox::SetItemHeight).Default(0.0f);
  c.Property("ItemWidth", &TvxListBox::ItemWidth, &TvxListBox::SetItemWidth).Default(0.0f);
  c.Property("ItemIndex", &TvxListBox::ItemIndex, &TvxListBox::SetItemIndex).Default(-1);
  c.Property("ListStyle", &TvxListBox::ListStyle, &TvxListBox::SetListStyle).Default(vgListVertical);
  c.Event("OnChange", &TvxListBox::OnChange);
}

TvxListBox::TvxListBox(TComponent* AOwner) : TvxControl(AOwner) { SetCanFocused(true); }

int TvxListBox::Count() const {
  int n = 0;
  for (int i = 0; i < GetChildrenCount(); ++i) n += dynamic_cast<TvxListBoxItem*>(GetChild(i)) != nullptr;
  return n;
}

TvxListBoxItem* TvxListBox::ItemByIndex(int Index) const {
  if (Index < 0) return nullptr;
  for (int i = 0; i < GetChildrenCount(); ++i)
    if (auto* item = dynamic_cast<TvxListBoxItem*>(GetChild(i)))
      if (Index-- == 0) return item;
  return nullptr;
}

int TvxListBox::IndexOf(const TvxListBoxItem* AItem) const {
  int n = 0;
  for (int i = 0; i < GetChildrenCount(); ++i)
    if (auto* item = dynamic_cast<TvxListBoxItem*>(GetChild(i))) {
      if (item == AItem) return n;
      ++n;
    }
  return -1;
}

int TvxListBox::ItemIndex() const { return FSelected ? IndexOf(FSelected) : -1; }

void TvxListBox::SetItemIndex(int Value) {
  TvxListBoxItem* item = ItemByIndex(Value);
  if (item == FSelected) return;
  const TWeak<TvxListBox> self(this);
  TvxListBoxItem* old = FSelected;
  FSelected = item;
  if (old) old->SetIsSelected(false);
  if (self && FSelected) FSelected->SetIsSelected(true);
  if (self) OnChange(this);
}

void TvxListBox::SetItemHeight(float Value) {
  if (FItemHeight == Value) return;
  FItemHeight = Value;
  Realign();
}

void TvxListBox::SetItemWidth(float Value) {
  if (FItemWidth == Value) return;
  FItemWidth = Value;
  Realign();
}

void TvxListBox::SetListStyle(TvxListStyle Value) {
  if (FListStyle == Value) return;
  FListStyle = Value;
  Realign();
}

void TvxListBox::Clear() {
  FSelected = nullptr;
  for (int i = GetChildrenCount() - 1; i >= 0; --i)
    if (auto* item = dynamic_cast<TvxListBoxItem*>(GetChild(i))) item->Free();
  Realign();
}

void TvxListBox::Realign() {
  if (DisableAlign() || IsDestroying()) return;
  inherited::Realign();
  LockRealign();
  float at = 0;
  for (int i = 0; i < GetChildrenCount(); ++i) {
    auto* item = dynamic_cast<TvxListBoxItem*>(GetChild(i));
    if (!item) continue;
    if (FListStyle == vgListHorizontal) {
      const float w = FItemWidth > 0 ? FItemWidth : item->Width();
      item->SetBounds(at, 0, w, Height());
      at += w;
    } else {
      const float h = FItemHeight > 0 ? FItemHeight : item->Height();
      item->SetBounds(0, at, Width(), h);
      at += h;
    }
  }
  UnlockRealign();
}

void TvxListBox::KeyDown(uint16_t& Key, char16_t& KeyChar, TShiftState Shift) {
  const bool horizontal = FListStyle == vgListHorizontal;
  const int count = Count();
  int to = -2;
  if (Key == (horizontal ? LeftKey : UpKey)) to = std::max(ItemIndex() - 1, 0);
  else if (Key == (horizontal ? RightKey : DownKey)) to = std::min(ItemIndex() + 1, count - 1);
  else if (Key == HomeKey) to = 0;
  else if (Key == EndKey) to = count - 1;
  if (to == -2 || count == 0) {
    inherited::KeyDown(Key, KeyChar, Shift);
    return;
  }
  Key = 0;
  SetItemIndex(to);
}

void TvxListBox::RemoveObject(TvxObject* AObject) {
  // A selected item that leaves takes the selection with it, without a change event: the list is not whole now.
  if (AObject && AObject == FSelected) FSelected = nullptr;
  inherited::RemoveObject(AObject);
}

void RegisterListBoxClasses() {
  RegisterObjectClasses("Lists", {&TvxListBox::StaticClassInfo()});
  RegisterObjectClasses("Items", {&TvxListBoxItem::StaticClassInfo()});
}
