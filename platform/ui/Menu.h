#pragma once
// A menu bar above a window's content and the items in it. Captions mark their mnemonic with '&' ("&File";
// "&&" is a plain '&'), a caption "-" makes a separator, and a shortcut is a design key code with Shift flags
// (Control.h). Main thread only.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace plat::ui {

class MenuItem {
 public:
  MenuItem();
  MenuItem(const MenuItem&) = delete;
  MenuItem& operator=(const MenuItem&) = delete;
  // Leaves its menu first.
  ~MenuItem();

  void SetCaption(const std::string& Caption);
  const std::string& Caption() const;
  bool IsSeparator() const;
  void SetEnabled(bool Value);
  bool Enabled() const;
  void SetVisible(bool Value);
  bool Visible() const;
  // Key 0 removes the shortcut. The window runs an item's shortcut whatever control has the keyboard.
  void SetShortCut(uint16_t Key, uint32_t ShiftState);
  uint16_t ShortCutKey() const;
  uint32_t ShortCutShift() const;
  // Runs when the item is chosen (also for an item that opens sub-items).
  void SetOnClick(std::function<void()> Handler);

  // Sub-items, at Index (clamped); an item is in one menu at a time.
  void Insert(int Index, MenuItem* Item);
  void Remove(MenuItem* Item);
  // The enabled, visible sub-item (at any depth) whose shortcut is Key with exactly these Ctrl, Shift, Alt and
  // Meta flags; null for none.
  MenuItem* FindShortCut(uint16_t Key, uint32_t ShiftState) const;
  // Chooses the item as a click would, when it is enabled and visible; answers whether it ran.
  bool Click();

  struct Impl;

 private:
  friend class MenuBar;
  std::unique_ptr<Impl> FImpl;
};

class MenuBar {
 public:
  MenuBar();
  MenuBar(const MenuBar&) = delete;
  MenuBar& operator=(const MenuBar&) = delete;
  ~MenuBar();

  void Insert(int Index, MenuItem* Item);
  void Remove(MenuItem* Item);
  // As MenuItem::FindShortCut, over the whole bar.
  MenuItem* FindShortCut(uint16_t Key, uint32_t ShiftState) const;

  struct Impl;

 private:
  friend struct MenuAccess;
  std::unique_ptr<Impl> FImpl;
};

}  // namespace plat::ui
