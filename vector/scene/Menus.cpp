/*
 * Keeps the tree of menu item components and the platform's menu objects in step: inserting or
 * removing an item changes the item list, the item's back pointer and the platform menu together.
 * An item sits in one place at a time, under a parent item or at the top of a main menu, because
 * both Insert methods detach it first. A choice in the platform menu comes back through the
 * handler set in the item's constructor to Click, which fires OnClick. Teardown unlinks children
 * without freeing them.
 */
#include "scene/Menus.h"

#include <algorithm>

#include "ui/Control.h"
#include "ui/Menu.h"

TShortCut ShortCut(uint16_t Key, TShiftState Shift) {
  // Only the low byte of the key is kept, so it cannot run into the flag bits: key 0x53 with
  // ssCtrl gives 0x4053.
  TShortCut s = TShortCut(Key & 0xFF);
  if (Shift.Contains(ssShift)) s |= scShift;
  if (Shift.Contains(ssCtrl)) s |= scCtrl;
  if (Shift.Contains(ssAlt)) s |= scAlt;
  if (Shift.Contains(ssMeta)) s |= scMeta;
  return s;
}

namespace {

uint32_t PlatformShift(TShortCut Value) {
  uint32_t s = 0;
  if (Value & scShift) s |= plat::ui::ShiftKey;
  if (Value & scCtrl) s |= plat::ui::CtrlKey;
  if (Value & scAlt) s |= plat::ui::AltKey;
  if (Value & scMeta) s |= plat::ui::MetaKey;
  return s;
}

}  // namespace

const TClassInfo& TMenuItem::StaticClassInfo() { return ClassInfoOf<TMenuItem>("TMenuItem"); }
const TClassInfo& TMainMenu::StaticClassInfo() { return ClassInfoOf<TMainMenu>("TMainMenu"); }

void TMenuItem::DescribeClass(TClassBuilder<TMenuItem>& c) {
  using C = TMenuItem;
  c.Property("Caption", &C::Caption, &C::SetCaption);
  c.Property("Enabled", &C::Enabled, &C::SetEnabled).Default(true);
  c.Property("ShortCut", &C::ShortCut, &C::SetShortCut).Default(0);
  c.Property("Visible", &C::Visible, &C::SetVisible).Default(true);
  c.Event("OnClick", &C::OnClick);
}

TMenuItem::TMenuItem(TComponent* AOwner) : TComponent(AOwner), FHandle(std::make_unique<plat::ui::MenuItem>()) {
  FHandle->SetOnClick([this] { Click(); });
}

void TMenuItem::Teardown() {
  while (!FItems.empty()) Remove(FItems.back());
  Detach();
  // The handler holds a bare pointer to this item, so it is cleared before the inherited teardown
  // runs.
  FHandle->SetOnClick(nullptr);
  inherited::Teardown();
}

// At most one of FParent and FMenu is set; the Remove called here also clears that pointer.
void TMenuItem::Detach() {
  if (FParent) FParent->Remove(this);
  if (FMenu) FMenu->Remove(this);
}

void TMenuItem::SetCaption(const std::string& Value) {
  FCaption = Value;
  FHandle->SetCaption(Value);
}

void TMenuItem::SetEnabled(bool Value) {
  FEnabled = Value;
  FHandle->SetEnabled(Value);
}

void TMenuItem::SetVisible(bool Value) {
  FVisible = Value;
  FHandle->SetVisible(Value);
}

void TMenuItem::SetShortCut(TShortCut Value) {
  FShortCut = Value;
  // Splits the value again: 0x4053 goes to the platform as key 0x53 with CtrlKey.
  FHandle->SetShortCut(uint16_t(Value & 0xFF), PlatformShift(Value));
}

TMenuItem* TMenuItem::Items(int Index) const {
  return Index >= 0 && Index < Count() ? FItems[size_t(Index)] : nullptr;
}

void TMenuItem::Add(TMenuItem* Item) { Insert(Count(), Item); }

void TMenuItem::Insert(int Index, TMenuItem* Item) {
  if (!Item || Item == this) return;
  // An item cannot hold one of its own parents.
  for (TMenuItem* p = FParent; p; p = p->FParent)
    if (p == Item) return;
  // Detaching comes before the clamp because the item may already be in this list. With three
  // items, adding the first again asks for index 3; once detached, two are left and it goes in at
  // 2, the end.
  Item->Detach();
  Index = std::clamp(Index, 0, Count());
  FItems.insert(FItems.begin() + Index, Item);
  Item->FParent = this;
  FHandle->Insert(Index, Item->FHandle.get());
}

void TMenuItem::Remove(TMenuItem* Item) {
  const auto it = std::find(FItems.begin(), FItems.end(), Item);
  // An item that is not in this list is left alone, so another holder's link is never cleared
  // here.
  if (it == FItems.end()) return;
  FItems.erase(it);
  Item->FParent = nullptr;
  FHandle->Remove(Item->FHandle.get());
}

void TMenuItem::Click() { OnClick(this); }

TComponent* TMenuItem::GetParentComponent() const {
  if (FParent) return FParent;
  return FMenu;
}

void TMenuItem::SetParentComponent(TComponent* Value) {
  // Any component other than a menu item or main menu leaves the item where it is.
  if (auto* item = dynamic_cast<TMenuItem*>(Value)) item->Add(this);
  else if (auto* menu = dynamic_cast<TMainMenu*>(Value)) menu->Add(this);
}

void TMenuItem::GetChildren(const std::function<void(TComponent*)>& Proc, TComponent*) {
  for (TMenuItem* item : FItems) Proc(item);
}

TMainMenu::TMainMenu(TComponent* AOwner) : TComponent(AOwner), FBar(std::make_unique<plat::ui::MenuBar>()) {}

void TMainMenu::Teardown() {
  while (!FItems.empty()) Remove(FItems.back());
  inherited::Teardown();
}

TMenuItem* TMainMenu::Items(int Index) const {
  return Index >= 0 && Index < Count() ? FItems[size_t(Index)] : nullptr;
}

void TMainMenu::Add(TMenuItem* Item) { Insert(Count(), Item); }

void TMainMenu::Insert(int Index, TMenuItem* Item) {
  if (!Item) return;
  Item->Detach();
  Index = std::clamp(Index, 0, Count());
  FItems.insert(FItems.begin() + Index, Item);
  Item->FMenu = this;
  FBar->Insert(Index, &Item->Handle());
}

void TMainMenu::Remove(TMenuItem* Item) {
  const auto it = std::find(FItems.begin(), FItems.end(), Item);
  if (it == FItems.end()) return;
  FItems.erase(it);
  Item->FMenu = nullptr;
  FBar->Remove(&Item->Handle());
}

// Searches depth first, in menu order. A disabled or hidden item is skipped with its whole
// submenu, and 0 matches nothing because it is the value of an item without a shortcut.
TMenuItem* TMainMenu::FindShortCut(TShortCut Value) const {
  std::function<TMenuItem*(const std::vector<TMenuItem*>&)> find = [&](const std::vector<TMenuItem*>& items) {
    for (TMenuItem* item : items) {
      if (!item->Enabled() || !item->Visible()) continue;
      if (item->ShortCut() == Value && Value != 0) return item;
      std::vector<TMenuItem*> sub;
      for (int i = 0; i < item->Count(); ++i) sub.push_back(item->Items(i));
      if (TMenuItem* found = find(sub)) return found;
    }
    // The cast gives this return the same type as the others, which the lambda's deduced return
    // type needs.
    return static_cast<TMenuItem*>(nullptr);
  };
  return find(FItems);
}

void TMainMenu::GetChildren(const std::function<void(TComponent*)>& Proc, TComponent*) {
  for (TMenuItem* item : FItems) Proc(item);
}
