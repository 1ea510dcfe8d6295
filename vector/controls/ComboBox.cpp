#include "controls/ComboBox.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "controls/DropDown.h"
#include "controls/ListBox.h"
#include "controls/Popup.h"
#include "foundation/Canvas.h"
#include "ui/Keys.h"
#include "visual/Text.h"

namespace {

namespace keys = plat::ui::keys;

// An item without a height of its own, in the list's look.
constexpr float StringItemHeight = 20;

}  // namespace

// Combo box

const TClassInfo& TvxComboBox::StaticClassInfo() { return ClassInfoOf<TvxComboBox>("TvxComboBox"); }

void TvxComboBox::DescribeClass(TClassBuilder<TvxComboBox>& c) {
  using T = TvxComboBox;
  PublishFocusProperties(c);
  c.Property("IsPressed", &T::IsPressed);
  c.Property("ItemHeight", &T::ItemHeight, &T::SetItemHeight).Default(0.0f);
  c.Property("ItemIndex", &T::ItemIndex, &T::SetItemIndex).Default(-1);
  c.Event("OnChange", &T::OnChange);
}

TvxComboBox::TvxComboBox(TComponent* AOwner) : TvxControl(AOwner) {
  SetCanFocused(true);
  SetAutoCapture(true);
  // Parts of the box, never written with it: the pop-up holds the list, and shows nothing while it is closed.
  auto* popup = new TvxPopup(this);
  popup->SetStored(false);
  popup->OnClosePopup.Bind(this, &TvxComboBox::PopupClosed);
  TvxControl::AddObject(popup);
  FPopup.Reset(popup);
  auto* list = new TvxComboListBox(this);
  list->SetStored(false);
  list->OnChange.Bind(this, &TvxComboBox::ListChange);
  list->OnPick.Bind(this, &TvxComboBox::ListPick);
  list->SetParent(popup);
  FList.Reset(list);
}

TvxComboBox::~TvxComboBox() = default;

void TvxComboBox::Teardown() {
  if (TvxPopup* popup = FPopup.Get()) popup->ClosePopup();
  inherited::Teardown();
}

TvxListBox* TvxComboBox::ListBox() const { return FList.Get(); }

int TvxComboBox::Count() const { return FList ? FList->Count() : 0; }

TvxListBoxItem* TvxComboBox::ItemByIndex(int Index) const { return FList ? FList->ItemByIndex(Index) : nullptr; }

int TvxComboBox::ItemIndex() const {
  if (IsLoading()) return FLoadedItemIndex;
  return FList ? FList->ItemIndex() : -1;
}

TvxListBoxItem* TvxComboBox::Selected() const { return FList ? FList->Selected() : nullptr; }

void TvxComboBox::SetItemIndex(int Value) {
  // While loading the items may come later; Loaded selects.
  if (IsLoading()) {
    FLoadedItemIndex = Value;
    return;
  }
  if (FList && ItemByIndex(Value)) FList->SetItemIndex(Value);
}

float TvxComboBox::ItemHeight() const { return FList ? FList->ItemHeight() : 0; }

void TvxComboBox::SetItemHeight(float Value) {
  if (FList) FList->SetItemHeight(Value);
}

void TvxComboBox::Loaded() {
  const TWeak<TvxComboBox> self(this);
  inherited::Loaded();
  if (!self) return;
  const int index = std::exchange(FLoadedItemIndex, -1);
  // A layout's choice is its start state, not a change.
  if (TvxComboListBox* list = FList.Get(); list && index >= 0) list->SelectSilently(list->ItemByIndex(index));
  if (self) UpdateText();
}

TVariant TvxComboBox::GetData() { return TVariant(static_cast<long long>(ItemIndex())); }

void TvxComboBox::SetData(const TVariant& Value) {
  long long index = 0;
  try {
    index = Value.AsInteger();
  } catch (const EConvertError&) {
    return;
  }
  if (index >= 0 && index < Count()) SetItemIndex(int(index));
}

void TvxComboBox::AddObject(TvxObject* AObject) {
  if (auto* item = dynamic_cast<TvxListBoxItem*>(AObject); item && FList) {
    FList->AddObject(item);
    return;
  }
  inherited::AddObject(AObject);
}

void TvxComboBox::RemoveObject(TvxObject* AObject) {
  if (auto* item = dynamic_cast<TvxListBoxItem*>(AObject); item && FList && item->ListBox() == FList.Get()) {
    FList->RemoveObject(item);
    return;
  }
  inherited::RemoveObject(AObject);
}

void TvxComboBox::GetChildren(const std::function<void(TComponent*)>& Proc, TComponent* Root) {
  inherited::GetChildren(Proc, Root);
  for (int i = 0; i < Count(); ++i)
    if (TvxListBoxItem* item = ItemByIndex(i); item && item->Stored()) Proc(item);
}

void TvxComboBox::ListChange(TPersistent*) {
  const TWeak<TvxComboBox> self(this);
  UpdateText();
  if (!self) return;
  Repaint();
  if (!FDropped) Changed();
}

void TvxComboBox::Changed() {
  const TWeak<TvxComboBox> self(this);
  OnChange(this);
  if (self) UpdateBoundControls();
}

bool TvxComboBox::IsDroppedDown() const { return FPopup && FPopup->IsOpen(); }

void TvxComboBox::DropDown() {
  TvxPopup* popup = FPopup.Get();
  TvxComboListBox* list = FList.Get();
  if (!popup || !list || IsDroppedDown() || Count() == 0 || IsDestroying()) return;
  if (list->Resource() != ListStyleName()) list->SetResource(ListStyleName());
  FDropIndex = ItemIndex();
  FDropped = true;
  const TWeak<TvxComboBox> self(this);
  if (!OpenDropDown(this, popup, list) && self) FDropped = false;
}

void TvxComboBox::CloseUp(bool APick) {
  TvxPopup* popup = FPopup.Get();
  if (!popup || !popup->IsOpen()) return;
  FPicking = APick;
  popup->ClosePopup();
}

void TvxComboBox::PopupClosed(TPersistent*) {
  if (!FDropped) return;
  const bool picked = std::exchange(FPicking, false);
  const TWeak<TvxComboBox> self(this);
  // Closed without a pick, the choice comes back without a change: it never changed for the program.
  if (!picked && FList && FList->ItemIndex() != FDropIndex) {
    if (FList->ItemByIndex(FDropIndex))
      FList->SetItemIndex(FDropIndex);
    else
      FList->SetItemIndex(-1);
  }
  if (!self) return;
  FDropped = false;
  // The items are the box's again: they paint into it and repaint through its host.
  if (TvxComboListBox* list = FList.Get(); list && Scene()) list->SetSceneRecursive(Scene());
  UpdateText();
  Repaint();
  if (picked && ItemIndex() != FDropIndex) Changed();
}

void TvxComboBox::ItemsReplaced(int AKept) {
  TvxComboListBox* list = FList.Get();
  if (!list) return;
  const TWeak<TvxComboBox> self(this);
  if (TvxListBoxItem* item = list->ItemByIndex(AKept)) list->SelectSilently(item);
  if (!self) return;
  UpdateText();
  Repaint();
  if (AKept >= 0 && !list->ItemByIndex(AKept)) Changed();
}

void TvxComboBox::ListPick(TPersistent*) { CloseUp(true); }

void TvxComboBox::SetPressed(bool Value) {
  if (FIsPressed == Value) return;
  FIsPressed = Value;
  const TWeak<TvxComboBox> self(this);
  StartTriggerAnimation(this, "IsPressed");
  if (self) ApplyTriggerEffect(this, "IsPressed");
}

void TvxComboBox::MouseDown(TMouseButton Button, TShiftState Shift, float X, float Y) {
  const TWeak<TvxComboBox> self(this);
  inherited::MouseDown(Button, Shift, X, Y);
  if (self && Button == mbLeft) SetPressed(true);
}

void TvxComboBox::MouseUp(TMouseButton Button, TShiftState Shift, float X, float Y) {
  const TWeak<TvxComboBox> self(this);
  if (Button == mbLeft) SetPressed(false);
  if (self) inherited::MouseUp(Button, Shift, X, Y);
}

void TvxComboBox::Click() {
  const TWeak<TvxComboBox> self(this);
  inherited::Click();
  if (self) DropDown();
}

void TvxComboBox::KeyDown(uint16_t& Key, char16_t& KeyChar, TShiftState Shift) {
  if (IsDropDownKey(Key, Shift) || Key == keys::Return || Key == keys::Space) {
    Key = 0;
    KeyChar = 0;
    DropDown();
    return;
  }
  // A page is the open list's less the item kept in view.
  const int to = ChoiceForKey(Key, ItemIndex(), Count(), DropDownItems - 1);
  if (to == -2) {
    inherited::KeyDown(Key, KeyChar, Shift);
    return;
  }
  Key = 0;
  SetItemIndex(to);
}

void TvxComboBox::Realign() {
  if (DisableAlign() || IsDestroying()) return;
  const TWeak<TvxComboBox> self(this);
  inherited::Realign();
  // Closed, the list keeps the box's width, so its items are drawn in the box as they are in the list. A pop-up
  // sized before the box had a host has not laid its list out yet.
  TvxPopup* popup = FPopup.Get();
  if (!self || !popup || popup->IsOpen()) return;
  if (popup->Width() != Width()) popup->SetWidth(Width());
  if (TvxComboListBox* list = FList.Get(); self && list && list->Width() != popup->Width()) popup->Realign();
}

void TvxComboBox::ApplyStyle() {
  const TWeak<TvxComboBox> self(this);
  inherited::ApplyStyle();
  if (!self) return;
  auto part = [this](const char* AName) {
    TvxObject* found = StyleObject() ? StyleObject()->FindResource(AName) : nullptr;
    return found ? found->GetVisual() : nullptr;
  };
  FContentPart.Reset(part("content"));
  FButtonPart.Reset(part("button"));
  if (TvxComboListBox* list = FList.Get(); list && list->Resource() != ListStyleName())
    list->SetResource(ListStyleName());
  if (self) UpdateText();
}

void TvxComboBox::FreeStyle() {
  FContentPart.Reset();
  FButtonPart.Reset();
  inherited::FreeStyle();
}

void TvxComboBox::UpdateText() {
  auto* text = StyleObject() ? dynamic_cast<TvxText*>(StyleObject()->FindResource("text")) : nullptr;
  if (!text) return;
  auto* item = dynamic_cast<TvxStringListBoxItem*>(Selected());
  text->SetText(item ? item->Text() : std::u16string());
}

TvxRect TvxComboBox::FaceRect() {
  TvxRect face{0, 0, Width(), Height()};
  if (TvxVisualObject* content = FContentPart.Get()) face = PartRectIn(content, this);
  if (TvxVisualObject* button = FButtonPart.Get(); button && button->Visible())
    face.Right = std::min(face.Right, PartRectIn(button, this).Left);
  return face;
}

void TvxComboBox::PaintChildren() {
  inherited::PaintChildren();
  TvxListBoxItem* item = Selected();
  TvxCanvas* canvas = GetCanvas();
  if (!item || !canvas || !Scene() || dynamic_cast<TvxStringListBoxItem*>(item) || IsDroppedDown()) return;
  const TvxRect face = FaceRect();
  if (RectWidth(face) <= 0 || RectHeight(face) <= 0 || item->Width() <= 0 || item->Height() <= 0) return;
  if (item->Scene() != Scene()) item->SetSceneRecursive(Scene());
  // The item as it stands in the list, at the face's left and centred on it, without the mark of its selection.
  const float top = std::round(face.Top + (RectHeight(face) - item->Height()) / 2);
  const TvxRect at{face.Left, top, face.Left + item->Width(), top + item->Height()};
  TvxObject* mark = item->StyleObject() ? item->StyleObject()->FindResource("selection") : nullptr;
  TvxVisualObject* selection = mark ? mark->GetVisual() : nullptr;
  const bool shown = selection && selection->Visible();
  const int32_t state = canvas->SaveState();
  const TWeak<TvxVisualObject> kept(selection);
  try {
    canvas->SetMatrix(GetAbsoluteMatrix());
    canvas->IntersectClipRect(face);
    if (shown) selection->SetVisibleSilently(false);
    item->PaintTo(canvas, at, this);
  } catch (...) {
    if (shown && kept) selection->SetVisibleSilently(true);
    canvas->RestoreState(state);
    throw;
  }
  if (shown && kept) selection->SetVisibleSilently(true);
  canvas->RestoreState(state);
}

const TClassInfo& TvxHudComboBox::StaticClassInfo() { return ClassInfoOf<TvxHudComboBox>("TvxHudComboBox"); }

// String combo box

const TClassInfo& TvxStringComboBox::StaticClassInfo() {
  return ClassInfoOf<TvxStringComboBox>("TvxStringComboBox");
}

void TvxStringComboBox::DescribeClass(TClassBuilder<TvxStringComboBox>& c) {
  c.Property("Items", &TvxStringComboBox::Items, &TvxStringComboBox::SetItems);
}

TvxStringComboBox::TvxStringComboBox(TComponent* AOwner)
    : TvxComboBox(AOwner), FItems(std::make_unique<TvxWideStringList>()) {
  // The combo box's look by name, so a host's style container that has one lends it as it does to a combo box.
  InitResource("comboboxstyle");
  FItems->OnChange.Bind(this, &TvxStringComboBox::ItemsChanged);
}

TvxStringComboBox::~TvxStringComboBox() = default;

void TvxStringComboBox::ItemsChanged(TPersistent*) {
  TvxListBox* list = ListBox();
  if (!list) return;
  const TWeak<TvxStringComboBox> self(this);
  // An open list would show items that are gone.
  if (IsDroppedDown()) CloseUp(false);
  if (!self) return;
  const int kept = ItemIndex();
  list->Clear();
  if (!self) return;
  // Laid out once, when all are in, not again at every item.
  const bool wasLocked = list->DisableAlign();
  list->LockRealign();
  for (int i = 0; i < FItems->Count(); ++i) {
    auto* item = new TvxStringListBoxItem(list);
    // Made whole: the list stops telling it of every other item that comes.
    list->SettleListeners();
    item->SetStored(false);
    item->SetLookName(ItemStyleName());
    item->SetText(FItems->Strings(i));
    item->SetHeight(StringItemHeight);
    item->SetParent(list);
  }
  if (!wasLocked) list->UnlockRealign();
  list->Realign();
  if (!IsLoading()) ItemsReplaced(kept);
}

const TClassInfo& TvxHudStringComboBox::StaticClassInfo() {
  return ClassInfoOf<TvxHudStringComboBox>("TvxHudStringComboBox");
}

// No look of its own: the HUD combo box's.
TvxHudStringComboBox::TvxHudStringComboBox(TComponent* AOwner) : TvxStringComboBox(AOwner) {
  InitResource("hudcomboboxstyle");
}
