/*
 * A popup that shows a text with an icon for its message type and a row of buttons, and keeps the
 * pressed button's value as its modal result. Text, type and buttons are stored in the popup
 * itself, since the text part exists only while a style is applied; ApplyStyle hands them to each
 * new copy. Changing the type or the buttons goes through UpdateParts, which sets the icon and the
 * room around the text and then realigns.
 */
#include "controls/MessagePopup.h"

#include <algorithm>

#include "controls/Buttons.h"
#include "scene/Form.h"
#include "visual/Layout.h"
#include "visual/Text.h"

namespace {

constexpr float Inset = 12, IconSize = 32, IconGap = 10, RowHeight = 34, ButtonWidth = 72, ButtonGap = 6;

struct TButtonKind {
  TMsgDlgBtn Button;
  const char16_t* Caption;
  int Result;
};
// In the row's order, left to right.
constexpr TButtonKind ButtonKinds[] = {
    {mbYes, u"Yes", mrYes}, {mbNo, u"No", mrNo}, {mbOK, u"OK", mrOk}, {mbCancel, u"Cancel", mrCancel}};

const char* IconName(TMsgDlgType AType) {
  switch (AType) {
    case mtInformation: return "iconinformation";
    case mtWarning: return "iconwarning";
    case mtError: return "iconerror";
    case mtConfirmation: return "iconconfirmation";
    // Any other type has no icon; UpdateParts then hides the icon control and lets the text start
    // further left.
    default: return nullptr;
  }
}

}  // namespace

const TClassInfo& TvxMessagePopup::StaticClassInfo() { return ClassInfoOf<TvxMessagePopup>("TvxMessagePopup"); }

void TvxMessagePopup::DescribeClass(TClassBuilder<TvxMessagePopup>& c) {
  using T = TvxMessagePopup;
  c.Property("Text", &T::Text, &T::SetText);
  c.Property("MessageType", &T::MessageType, &T::SetMessageType).Default(mtInformation);
  c.Property("Buttons", &T::Buttons, &T::SetButtons).Default(TMsgDlgButtons{mbOK});
}

TvxMessagePopup::TvxMessagePopup(TComponent* AOwner) : TvxPopup(AOwner) {
  SetBounds(0, 0, 280, 100);
  auto* icon = new TvxControl(this);
  icon->SetStored(false);
  icon->SetLocked(true);
  icon->SetHitTest(false);
  icon->SetParent(this);
  FIcon.Reset(icon);
  auto* row = new TvxLayout(this);
  row->SetStored(false);
  row->SetAlign(vaBottom);
  row->SetHeight(RowHeight);
  row->SetMargins(TvxBounds(MakeRect(0, ButtonGap, Inset, ButtonGap)));
  row->SetParent(this);
  FButtonRow.Reset(row);
  BuildButtons();
  UpdateParts();
}

void TvxMessagePopup::SetText(const std::u16string& Value) {
  if (FText == Value) return;
  FText = Value;
  // Without a style there is no part to write to, and ApplyStyle fills it in later from FText.
  if (TvxText* t = TextPart()) t->SetText(FText);
}

void TvxMessagePopup::SetMessageType(TMsgDlgType Value) {
  if (FMessageType == Value) return;
  FMessageType = Value;
  UpdateParts();
}

void TvxMessagePopup::SetButtons(TMsgDlgButtons Value) {
  if (FButtons == Value) return;
  FButtons = Value;
  BuildButtons();
}

TvxText* TvxMessagePopup::TextPart() const {
  return StyleObject() ? dynamic_cast<TvxText*>(StyleObject()->FindResource("text")) : nullptr;
}

std::vector<TvxButton*> TvxMessagePopup::ButtonList() const {
  std::vector<TvxButton*> list;
  if (TvxLayout* row = FButtonRow.Get())
    for (int i = 0; i < row->GetChildrenCount(); ++i)
      if (auto* b = dynamic_cast<TvxButton*>(row->GetChild(i))) list.push_back(b);
  // Aligned to the right, the first made stands rightmost.
  std::reverse(list.begin(), list.end());
  // The order is thus left to right as seen, not the child order.
  return list;
}

void TvxMessagePopup::BuildButtons() {
  TvxLayout* row = FButtonRow.Get();
  if (!row) return;
  row->DeleteChildren();
  // Walks the table backwards, because the first button made stands rightmost. For Yes and No it
  // makes No, then Yes; ButtonList turns that round, so Yes gets tab order 0 and No gets 1.
  for (auto k = std::rbegin(ButtonKinds); k != std::rend(ButtonKinds); ++k) {
    if (!FButtons.Contains(k->Button)) continue;
    auto* b = new TvxButton(this);
    b->SetStored(false);
    b->SetText(k->Caption);
    // The tag carries the modal result that ButtonClick reads back, so one handler serves all the
    // buttons.
    b->SetTag(k->Result);
    b->SetWidth(ButtonWidth);
    b->SetPadding(TvxBounds(MakeRect(ButtonGap, 0, 0, 0)));
    b->SetAlign(vaRight);
    b->OnClick.Bind(this, &TvxMessagePopup::ButtonClick);
    b->SetParent(row);
  }
  // The buttons come first in the keys' order, left to right.
  int16_t order = 0;
  for (TvxButton* b : ButtonList()) b->SetTabOrder(order++);
  UpdateParts();
}

void TvxMessagePopup::UpdateParts() {
  // Also reached from the constructor and before a style is applied, hence the tests for the icon
  // and the text part.
  if (IsDestroying()) return;
  const char* name = IconName(FMessageType);
  if (TvxControl* icon = FIcon.Get()) {
    icon->SetVisible(name != nullptr);
    if (name && icon->Resource() != name) icon->SetResource(name);
  }
  if (TvxText* t = TextPart()) {
    const bool row = !FButtons.Empty();
    // With an icon the text starts at 12 + 32 + 10 = 54, without one at 12. Below it 6 stay free,
    // or 6 + 34 = 40 when there are buttons, so the text keeps clear of the row.
    t->SetPadding(
        TvxBounds(MakeRect(name ? Inset + IconSize + IconGap : Inset, Inset / 2, Inset, Inset / 2 + (row ? RowHeight : 0))));
  }
  Realign();
}

void TvxMessagePopup::Realign() {
  if (DisableAlign() || IsDestroying()) return;
  inherited::Realign();
  // The icon beside the text, in the middle of the room above the buttons.
  if (TvxControl* icon = FIcon.Get()) {
    // At a height of 100 with buttons the room is 66, and the icon's top is (66 - 32) / 2 = 17. In
    // a room lower than the icon the top stays at 0.
    const float room = Height() - (FButtons.Empty() ? 0 : RowHeight);
    icon->SetBounds(Inset, std::max((room - IconSize) / 2, 0.0f), IconSize, IconSize);
  }
}

void TvxMessagePopup::ApplyStyle() {
  const TWeak<TvxMessagePopup> self(this);
  inherited::ApplyStyle();
  if (!self) return;
  if (TvxText* t = TextPart()) {
    // A fresh style copy knows nothing of the popup's text, so it is written again here, along
    // with the wrapping and alignment.
    t->SetText(FText);
    t->SetWordWrap(true);
    t->SetHorzTextAlign(vgTextAlignNear);
  }
  UpdateParts();
}

void TvxMessagePopup::Popup() {
  // What a closing by anything but a button leaves.
  FModalResult = mrCancel;
  inherited::Popup();
}

void TvxMessagePopup::ButtonClick(TPersistent* Sender) {
  auto* b = dynamic_cast<TvxButton*>(Sender);
  if (!b || !IsOpen()) return;
  // The result is set before closing, so it already replaces the mrCancel from Popup when the
  // popup closes. Clicks on a popup that is not open are ignored and leave the result alone.
  FModalResult = int(b->Tag());
  ClosePopup();
}
