#pragma once
// The tab control: its tab items side by side in a row along its top, each as wide as its caption, and the page of
// the selected one (TabIndex) shown where the style has its content. A press on a tab selects it; with the focus,
// Left, Right, Home and End select the tab beside, the first and the last. A tab item's own children are its page.
// Each has its HUD look.
#include <vector>

#include "controls/TextControl.h"

class TvxTabControl;

class TvxTabItem : public TvxTextControl {
  DECLARE_CLASS(TvxTabItem, TvxTextControl)
  static void DescribeClass(TClassBuilder<TvxTabItem>& c);

 public:
  explicit TvxTabItem(TComponent* AOwner);

  TvxTabControl* TabControl() const;
  // Where the item's own children live; shown while the item is selected.
  TvxContent* Page() const { return FPage.Get(); }
  // Selecting through the tab control keeps one item selected; this only shows the state.
  bool IsSelected() const { return FIsSelected; }
  void SetIsSelected(bool Value);

  // The style copy, effects and animations belong to the tab; everything else goes on its page.
  void AddObject(TvxObject* AObject) override;
  void RemoveObject(TvxObject* AObject) override;
  // A press selects the tab and gives the tab control the keys.
  void MouseDown(TMouseButton Button, TShiftState Shift, float X, float Y) override;

 protected:
  ~TvxTabItem() override = default;
  void ApplyStyle() override;
  // A new caption makes the tab wider or narrower.
  void TextChanged() override;

 private:
  TWeak<TvxContent> FPage;
  bool FIsSelected = false;
};

class TvxTabControl : public TvxControl {
  DECLARE_CLASS(TvxTabControl, TvxControl)
  static void DescribeClass(TClassBuilder<TvxTabControl>& c);

 public:
  explicit TvxTabControl(TComponent* AOwner);

  // Its tab items, in child order.
  int Count() const;
  TvxTabItem* ItemByIndex(int Index) const;
  int IndexOf(const TvxTabItem* AItem) const;
  // The selected tab: -1 only without tabs. A new tab control's first tab is selected when it comes; an index
  // outside the tabs changes nothing. OnChange tells each real change.
  int TabIndex() const { return FTabIndex; }
  void SetTabIndex(int Value);
  TvxTabItem* Selected() const { return ItemByIndex(FTabIndex); }
  TNotifyEvent OnChange;

  void AddObject(TvxObject* AObject) override;
  void RemoveObject(TvxObject* AObject) override;
  void KeyDown(uint16_t& Key, char16_t& KeyChar, TShiftState Shift) override;
  void Realign() override;
  void Loaded() override;

 protected:
  ~TvxTabControl() override = default;
  void ApplyStyle() override;

 private:
  // The tab items among the children, in one walk.
  std::vector<TvxTabItem*> Items() const;
  // The tabs follow TabIndex: the selected one shows its page.
  void UpdateTabs();

  int FTabIndex = -1;
  bool FRealigning = false;
};

class TvxHudTabControl : public TvxTabControl {
  DECLARE_CLASS(TvxHudTabControl, TvxTabControl)

 public:
  explicit TvxHudTabControl(TComponent* AOwner) : TvxTabControl(AOwner) {}

 protected:
  ~TvxHudTabControl() override = default;
};

class TvxHudTabItem : public TvxTabItem {
  DECLARE_CLASS(TvxHudTabItem, TvxTabItem)

 public:
  explicit TvxHudTabItem(TComponent* AOwner) : TvxTabItem(AOwner) {}

 protected:
  ~TvxHudTabItem() override = default;
};
