#pragma once
// A form's main menu and its items as components, read from layouts: captions with '&' mnemonics, shortcuts,
// handlers, sub-items and "-" separators.
#include <cstdint>
#include <memory>
#include <vector>

#include "classlib/Input.h"
#include "classlib/classlib.h"

namespace plat::ui {
class MenuBar;
class MenuItem;
}  // namespace plat::ui

// A shortcut: a key code with these flags added (the class library's encoding).
using TShortCut = uint16_t;
constexpr TShortCut scShift = 0x2000;
constexpr TShortCut scCtrl = 0x4000;
constexpr TShortCut scAlt = 0x8000;
constexpr TShortCut scMeta = 0x1000;
TShortCut ShortCut(uint16_t Key, TShiftState Shift);

class TMainMenu;

class TMenuItem : public TComponent {
  DECLARE_CLASS(TMenuItem, TComponent)
  static void DescribeClass(TClassBuilder<TMenuItem>& c);

 public:
  explicit TMenuItem(TComponent* AOwner);

  const std::string& Caption() const { return FCaption; }
  void SetCaption(const std::string& Value);
  bool Enabled() const { return FEnabled; }
  void SetEnabled(bool Value);
  bool Visible() const { return FVisible; }
  void SetVisible(bool Value);
  TShortCut ShortCut() const { return FShortCut; }
  void SetShortCut(TShortCut Value);
  bool IsLine() const { return FCaption == "-"; }

  int Count() const { return int(FItems.size()); }
  TMenuItem* Items(int Index) const;
  // The item's parent item, or null for a top item or one in no menu.
  TMenuItem* Parent() const { return FParent; }
  void Add(TMenuItem* Item);
  void Insert(int Index, TMenuItem* Item);
  void Remove(TMenuItem* Item);
  // Runs OnClick, as choosing the item does.
  virtual void Click();

  TNotifyEvent OnClick;

  plat::ui::MenuItem& Handle() const { return *FHandle; }

  TComponent* GetParentComponent() const override;
  void SetParentComponent(TComponent* Value) override;
  bool HasParent() const override { return true; }
  void GetChildren(const std::function<void(TComponent*)>& Proc, TComponent* Root) override;

 protected:
  void Teardown() override;

 private:
  friend class TMainMenu;
  void Detach();

  std::unique_ptr<plat::ui::MenuItem> FHandle;
  std::string FCaption;
  bool FEnabled = true;
  bool FVisible = true;
  TShortCut FShortCut = 0;
  TMenuItem* FParent = nullptr;
  TMainMenu* FMenu = nullptr;  // the main menu whose top item this is
  std::vector<TMenuItem*> FItems;
};

class TMainMenu : public TComponent {
  DECLARE_CLASS(TMainMenu, TComponent)

 public:
  explicit TMainMenu(TComponent* AOwner);

  // The top items, left to right.
  int Count() const { return int(FItems.size()); }
  TMenuItem* Items(int Index) const;
  void Add(TMenuItem* Item);
  void Insert(int Index, TMenuItem* Item);
  void Remove(TMenuItem* Item);
  // The enabled, visible item with this shortcut, at any depth; null for none.
  TMenuItem* FindShortCut(TShortCut Value) const;

  plat::ui::MenuBar& Bar() const { return *FBar; }

  void GetChildren(const std::function<void(TComponent*)>& Proc, TComponent* Root) override;

 protected:
  void Teardown() override;

 private:
  std::unique_ptr<plat::ui::MenuBar> FBar;
  std::vector<TMenuItem*> FItems;
};
