#include "controls/TabControl.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "foundation/Canvas.h"
#include "ui/Keys.h"
#include "visual/Animation.h"
#include "visual/Effect.h"
#include "visual/Text.h"

namespace {

namespace keys = plat::ui::keys;

// The tab row's height where the style does not tell it, as the built-in tabs are drawn.
constexpr float RowHeightWithoutStyle = 24;

void PlaceAt(TvxVisualObject* AObject, float X, float Y, float W, float H) {
  W = std::max(0.0f, W);
  H = std::max(0.0f, H);
  if (AObject->Position().X() != X || AObject->Position().Y() != Y || AObject->Width() != W || AObject->Height() != H)
    AObject->SetBounds(X, Y, W, H);
}

}  // namespace

// A tab's page. Hidden, it shows nothing, so it widens no area: its tab's update rect is the tab's own, and a tab
// far outside the view is neither painted nor styled, nor repainted whole, for a hidden page lying over the control.
class TvxTabPage : public TvxContent {
  DECLARE_CLASS(TvxTabPage, TvxContent)

 public:
  explicit TvxTabPage(TComponent* AOwner) : TvxContent(AOwner) {}

  TvxRect GetUpdateRect() override {
    TvxVisualObject* tab = Parent() ? Parent()->GetVisual() : nullptr;
    if (Visible() || !tab) return inherited::GetUpdateRect();
    const TvxRect at = tab->GetAbsoluteRect();
    return {at.Left, at.Top, at.Left, at.Top};
  }

 protected:
  ~TvxTabPage() override = default;
};

const TClassInfo& TvxTabPage::StaticClassInfo() { return ClassInfoOf<TvxTabPage>("TvxTabPage"); }

// Tab item

const TClassInfo& TvxTabItem::StaticClassInfo() { return ClassInfoOf<TvxTabItem>("TvxTabItem"); }

void TvxTabItem::DescribeClass(TClassBuilder<TvxTabItem>& c) { c.Property("IsSelected", &TvxTabItem::IsSelected); }

TvxTabItem::TvxTabItem(TComponent* AOwner) : TvxTextControl(AOwner) {
  // Made before any child can arrive, so every later child goes on the page. Never written: its children are
  // written as the tab's.
  auto* page = new TvxTabPage(this);
  page->SetStored(false);
  page->SetHitTest(false);
  page->SetVisible(false);
  TvxTextControl::AddObject(page);
  FPage.Reset(page);
}

TvxTabControl* TvxTabItem::TabControl() const { return dynamic_cast<TvxTabControl*>(Parent()); }

void TvxTabItem::SetIsSelected(bool Value) {
  if (FIsSelected == Value) return;
  FIsSelected = Value;
  const TWeak<TvxTabItem> self(this);
  if (TvxContent* page = FPage.Get()) page->SetVisible(Value);
  if (!self) return;
  // The page now counts in the tab's area, or no longer does.
  InvalidateUpdateRect();
  StartTriggerAnimation(this, "IsSelected");
  if (self) ApplyTriggerEffect(this, "IsSelected");
}

void TvxTabItem::ApplyStyle() {
  const TWeak<TvxTabItem> self(this);
  inherited::ApplyStyle();
  if (!self || !FIsSelected) return;
  StartTriggerAnimation(this, "IsSelected");
  if (self) ApplyTriggerEffect(this, "IsSelected");
}

void TvxTabItem::TextChanged() {
  if (TvxTabControl* tabs = TabControl(); tabs && !IsLoading()) tabs->Realign();
}

void TvxTabItem::AddObject(TvxObject* AObject) {
  TvxContent* page = FPage.Get();
  if (page && AObject && AObject != page && !IsInstallingStyle(AObject) && !dynamic_cast<TvxEffect*>(AObject) &&
      !dynamic_cast<TvxAnimation*>(AObject)) {
    page->AddObject(AObject);
    return;
  }
  inherited::AddObject(AObject);
}

void TvxTabItem::RemoveObject(TvxObject* AObject) {
  TvxContent* page = FPage.Get();
  if (page && AObject && AObject->Parent() == page) {
    page->RemoveObject(AObject);
    return;
  }
  inherited::RemoveObject(AObject);
}

void TvxTabItem::MouseDown(TMouseButton Button, TShiftState Shift, float X, float Y) {
  const TWeak<TvxTabItem> self(this);
  if (TvxTabControl* tabs = TabControl(); tabs && !tabs->IsFocused()) tabs->SetFocus();
  if (!self) return;
  if (Button == mbLeft)
    if (TvxTabControl* tabs = TabControl()) tabs->SetTabIndex(tabs->IndexOf(this));
  if (self) inherited::MouseDown(Button, Shift, X, Y);
}

// Tab control

const TClassInfo& TvxTabControl::StaticClassInfo() { return ClassInfoOf<TvxTabControl>("TvxTabControl"); }

void TvxTabControl::DescribeClass(TClassBuilder<TvxTabControl>& c) {
  PublishFocusProperties(c);
  c.Property("TabIndex", &TvxTabControl::TabIndex, &TvxTabControl::SetTabIndex).Default(-1);
  c.Event("OnChange", &TvxTabControl::OnChange);
}

TvxTabControl::TvxTabControl(TComponent* AOwner) : TvxControl(AOwner) { SetCanFocused(true); }

std::vector<TvxTabItem*> TvxTabControl::Items() const {
  std::vector<TvxTabItem*> items;
  for (int i = 0; i < GetChildrenCount(); ++i)
    if (auto* item = dynamic_cast<TvxTabItem*>(GetChild(i))) items.push_back(item);
  return items;
}

int TvxTabControl::Count() const { return int(Items().size()); }

TvxTabItem* TvxTabControl::ItemByIndex(int Index) const {
  if (Index < 0) return nullptr;
  for (int i = 0; i < GetChildrenCount(); ++i)
    if (auto* item = dynamic_cast<TvxTabItem*>(GetChild(i)))
      if (Index-- == 0) return item;
  return nullptr;
}

int TvxTabControl::IndexOf(const TvxTabItem* AItem) const {
  int n = 0;
  for (int i = 0; i < GetChildrenCount(); ++i)
    if (auto* item = dynamic_cast<TvxTabItem*>(GetChild(i))) {
      if (item == AItem) return n;
      ++n;
    }
  return -1;
}

void TvxTabControl::SetTabIndex(int Value) {
  // While loading the tabs may come later; Loaded checks the index.
  if (IsLoading()) {
    FTabIndex = Value;
    return;
  }
  if (Value == FTabIndex || !ItemByIndex(Value)) return;
  FTabIndex = Value;
  const TWeak<TvxTabControl> self(this);
  UpdateTabs();
  if (self) OnChange(this);
}

void TvxTabControl::UpdateTabs() {
  const TWeak<TvxTabControl> self(this);
  // Listed once: a handler told of a change may free tabs, which then leave the list's walk.
  const std::vector<TvxTabItem*> items = Items();
  const std::vector<TWeak<TvxTabItem>> tabs(items.begin(), items.end());
  for (size_t i = 0; i < tabs.size() && self; ++i)
    if (TvxTabItem* item = tabs[i].Get(); item && item->Parent() == this) item->SetIsSelected(int(i) == FTabIndex);
  if (self) Realign();
}

void TvxTabControl::Loaded() {
  const TWeak<TvxTabControl> self(this);
  inherited::Loaded();
  if (!self) return;
  const int count = Count();
  // A layout's tab is its start state, not a change; one that names no tab leaves the first selected.
  FTabIndex = count == 0 ? -1 : (FTabIndex >= 0 && FTabIndex < count ? FTabIndex : 0);
  UpdateTabs();
}

void TvxTabControl::AddObject(TvxObject* AObject) {
  inherited::AddObject(AObject);
  if (!dynamic_cast<TvxTabItem*>(AObject) || AObject->Parent() != this || IsLoading()) return;
  // The first tab to come is selected: a tab control always shows a page while it has one.
  if (FTabIndex < 0) FTabIndex = 0;
  UpdateTabs();
}

void TvxTabControl::RemoveObject(TvxObject* AObject) {
  // Freed or loading, nothing follows: tabs leaving then are never looked for, one by one, among the rest.
  auto* item = IsDestroying() || IsLoading() ? nullptr : dynamic_cast<TvxTabItem*>(AObject);
  const int at = item && item->Parent() == this ? IndexOf(item) : -1;
  inherited::RemoveObject(AObject);
  if (at < 0 || IsDestroying() || IsLoading()) return;
  // The selection stays on its tab while that stays, else goes to the tab that takes its place; no change is told,
  // as when an item leaves a list.
  if (at < FTabIndex) --FTabIndex;
  FTabIndex = std::min(FTabIndex, Count() - 1);
  if (item) item->SetIsSelected(false);
  UpdateTabs();
}

void TvxTabControl::KeyDown(uint16_t& Key, char16_t& KeyChar, TShiftState Shift) {
  const int count = Count();
  int to = -2;
  if (Key == keys::Left)
    to = std::max(FTabIndex - 1, 0);
  else if (Key == keys::Right)
    to = std::min(FTabIndex + 1, count - 1);
  else if (Key == keys::Home)
    to = 0;
  else if (Key == keys::End)
    to = count - 1;
  if (to == -2 || count == 0) {
    inherited::KeyDown(Key, KeyChar, Shift);
    return;
  }
  Key = 0;
  SetTabIndex(to);
}

void TvxTabControl::ApplyStyle() {
  const TWeak<TvxTabControl> self(this);
  inherited::ApplyStyle();
  if (self) Realign();
}

void TvxTabControl::Realign() {
  if (DisableAlign() || IsDestroying() || FRealigning) return;
  const TWeak<TvxTabControl> self(this);
  inherited::Realign();
  if (!self || IsLoading()) return;
  FRealigning = true;
  struct TGuard {
    const TWeak<TvxTabControl>& Self;
    ~TGuard() {
      if (Self) Self->FRealigning = false;
    }
  } guard{self};
  auto part = [this](const char* AName) -> TvxVisualObject* {
    TvxObject* found = StyleObject() ? StyleObject()->FindResource(AName) : nullptr;
    return found ? found->GetVisual() : nullptr;
  };
  // The row ends where the style's background begins; the page lies where its content does.
  float row = RowHeightWithoutStyle;
  if (TvxVisualObject* background = part("background"))
    if (const float top = PartRectIn(background, this).Top; top > 0) row = top;
  TvxRect page{0, row, Width(), Height()};
  if (TvxVisualObject* content = part("content")) page = PartRectIn(content, this);
  float x = 0;
  const std::vector<TvxTabItem*> items = Items();
  const std::vector<TWeak<TvxTabItem>> tabs(items.begin(), items.end());
  for (size_t i = 0; i < tabs.size() && self; ++i) {
    TvxTabItem* item = tabs[i].Get();
    if (!item || item->Parent() != this || !item->Visible()) continue;
    // As wide as its caption and the room its style keeps around it, never narrower than the row is high.
    float around = 12;
    if (TvxText* text = item->TextObject()) around = text->Padding().Left() + text->Padding().Right();
    const float w = std::max(row, std::ceil(GetLineWidth(item->Font(), item->Text()) + around));
    PlaceAt(item, x, 0, w, row);
    if (TvxContent* content = item->Page(); self && content)
      PlaceAt(content, page.Left - x, page.Top, RectWidth(page), RectHeight(page));
    x += w;
  }
}

const TClassInfo& TvxHudTabControl::StaticClassInfo() { return ClassInfoOf<TvxHudTabControl>("TvxHudTabControl"); }

const TClassInfo& TvxHudTabItem::StaticClassInfo() { return ClassInfoOf<TvxHudTabItem>("TvxHudTabItem"); }
