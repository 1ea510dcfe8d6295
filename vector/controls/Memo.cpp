#include "controls/Memo.h"

#include <algorithm>
#include <cmath>

#include "classlib/StrUtils.h"
#include "controls/Labels.h"
#include "model/Registry.h"
#include "ui/Desktop.h"
#include "visual/Text.h"

namespace {

constexpr float CaptionWidth = 55;

}  // namespace

const TClassInfo& TvxMemo::StaticClassInfo() { return ClassInfoOf<TvxMemo>("TvxMemo"); }

void TvxMemo::DescribeClass(TClassBuilder<TvxMemo>& c) {
  c.Property("Font", &TvxMemo::Font, &TvxMemo::SetFont);
  c.Property("Lines", &TvxMemo::Lines, &TvxMemo::SetLines);
  c.Event("OnChange", &TvxMemo::OnChange);
}

TvxMemo::TvxMemo(TComponent* AOwner)
    : TvxScrollBox(AOwner),
      FLines(std::make_unique<TvxWideStringList>()),
      FEditor(*FLines, true),
      FFont(std::make_unique<TvxFont>()) {
  SetCanFocused(true);
  SetAutoCapture(true);
  FLines->OnChange.Bind(this, &TvxMemo::LinesChanged);
  FFont->OnChanged.Bind(this, &TvxMemo::FontChanged);
  FEditor.SetFont(*FFont);
  // Scrolled with the content; never written with the memo.
  auto* view = new TvxTextView(this);
  view->SetEditor(&FEditor);
  view->SetParent(this);
  FView.Reset(view);
  SizeView();
}

TvxMemo::~TvxMemo() = default;

void TvxMemo::SetText(const std::u16string& Value) {
  FLines->ReplaceLines(0, FLines->Count(), SplitLines(Value, true));
}

void TvxMemo::LinesChanged(TPersistent*) {
  // The editor's own edits are told by Edited.
  if (FEditor.Editing()) return;
  FEditor.LinesReplaced();
  FEditor.SetCaret(FEditor.TextEnd(), false);
  const TWeak<TvxMemo> self(this);
  SizeView();
  if (!self) return;
  Follow();
  if (self) Changed();
}

void TvxMemo::Changed() {
  const TWeak<TvxMemo> self(this);
  OnChange(this);
  if (self) UpdateBoundControls();
}

void TvxMemo::FontChanged(TPersistent*) {
  FEditor.SetFont(*FFont);
  const TWeak<TvxMemo> self(this);
  SizeView();
  if (self) Follow();
}

void TvxMemo::SizeView() {
  TvxTextView* view = FView.Get();
  if (!view || IsDestroying()) return;
  // A pixel more than the widest line, for the caret standing after it.
  const float w = FEditor.MaxLineWidth() + 1, h = float(FEditor.LineCount()) * FEditor.LineHeight();
  if (view->Width() == w && view->Height() == h) return;
  view->SetBounds(0, 0, w, h);
  // A view placed by hand does not realign the box on its own: the range and the bars follow it here.
  Realign();
}

void TvxMemo::Follow() {
  TvxTextView* view = FView.Get();
  if (!view || IsDestroying()) return;
  const TvxPoint p = FEditor.PointOf(FEditor.Caret());
  const TWeak<TvxMemo> self(this);
  ScrollRectInView({p.X, p.Y, p.X + 1, p.Y + FEditor.LineHeight()});
  if (!self) return;
  view->UpdateCaret(IsFocused());
  view->Repaint();
}

void TvxMemo::Edited(bool AChanged) {
  const TWeak<TvxMemo> self(this);
  if (AChanged) SizeView();
  if (self) Follow();
  if (self && AChanged) Changed();
}

float TvxMemo::LineStep(bool AVertical) const { return AVertical ? FEditor.LineHeight() : 16; }

void TvxMemo::ApplyStyle() {
  const TWeak<TvxMemo> self(this);
  inherited::ApplyStyle();
  if (!self) return;
  // The style's text part, shown or not, gives the colour of the text.
  if (auto* part = dynamic_cast<TvxText*>(FindResource("text")); part && FView) {
    const TvxBrush& fill = part->Fill();
    FView->SetTextColor(fill.Style() == vgBrushSolid ? fill.ColorValue() : fill.GetColorValue());
  }
  Follow();
}

void TvxMemo::SetSelection(TvxTextPos AFrom, TvxTextPos ATo) {
  FEditor.SetCaret(AFrom, false);
  FEditor.SetCaret(ATo, true);
  Follow();
}

void TvxMemo::SelectAll() {
  FEditor.SelectAll();
  Follow();
}

void TvxMemo::CopyToClipboard() {
  if (FEditor.HasSelection()) plat::ui::SetClipboardText(Utf16ToUtf8(FEditor.SelectedText()));
}

void TvxMemo::CutToClipboard() {
  if (!FEditor.HasSelection()) return;
  CopyToClipboard();
  Edited(FEditor.DeleteSelection());
}

void TvxMemo::PasteFromClipboard() {
  std::string text;
  const TWeak<TvxMemo> self(this);
  const bool got = plat::ui::ClipboardText(text);
  // Anything may have happened while the other program answered.
  if (!self || !got || text.empty()) return;
  Edited(FEditor.Insert(Utf8ToUtf16(text)));
}

bool TvxMemo::Undo() {
  const bool changed = FEditor.Undo();
  Edited(changed);
  return changed;
}

TvxPoint TvxMemo::ToText(float X, float Y) {
  const TvxRect viewport = ViewportRect();
  const TvxPoint at = ViewportPosition();
  const TvxPoint origin = FView ? FView->Origin() : TvxPoint{0, 0};
  return {X - viewport.Left + at.X - origin.X, Y - viewport.Top + at.Y - origin.Y};
}

void TvxMemo::PlaceCaret(float X, float Y, bool AExtend) {
  const TvxPoint p = ToText(X, Y);
  FEditor.ForgetColumn();
  FEditor.SetCaret(FEditor.PosAt(p.X, p.Y), AExtend);
  Follow();
}

void TvxMemo::MouseDown(TMouseButton Button, TShiftState Shift, float X, float Y) {
  const TWeak<TvxMemo> self(this);
  inherited::MouseDown(Button, Shift, X, Y);
  if (!self || Button != mbLeft) return;
  if (Shift.Contains(ssDouble)) {
    FSelecting = false;
    const TvxPoint p = ToText(X, Y);
    FEditor.SelectWordAt(FEditor.PosAt(p.X, p.Y));
    Follow();
    return;
  }
  FSelecting = true;
  PlaceCaret(X, Y, Shift.Contains(ssShift));
}

void TvxMemo::MouseMove(TShiftState Shift, float X, float Y, float Dx, float Dy) {
  const TWeak<TvxMemo> self(this);
  inherited::MouseMove(Shift, X, Y, Dx, Dy);
  if (self && FSelecting) PlaceCaret(X, Y, true);
}

void TvxMemo::MouseUp(TMouseButton Button, TShiftState Shift, float X, float Y) {
  if (Button == mbLeft) FSelecting = false;
  inherited::MouseUp(Button, Shift, X, Y);
}

void TvxMemo::KeyDown(uint16_t& Key, char16_t& KeyChar, TShiftState Shift) {
  const TWeak<TvxMemo> self(this);
  inherited::KeyDown(Key, KeyChar, Shift);
  if (!self || (Key == 0 && KeyChar == 0)) return;
  // A page keeps a line of the last one in view.
  const int page = std::max(1, int(std::floor(RectHeight(ViewportRect()) / FEditor.LineHeight())) - 1);
  std::u16string typed;
  switch (FEditor.HandleKey(Key, KeyChar, Shift, page, typed)) {
    case TvxTextEditor::krNone:
      return;
    case TvxTextEditor::krMoved:
      Follow();
      return;
    case TvxTextEditor::krChanged:
      Edited(true);
      return;
    case TvxTextEditor::krCopy:
      CopyToClipboard();
      return;
    case TvxTextEditor::krCut:
      CutToClipboard();
      return;
    case TvxTextEditor::krPaste:
      PasteFromClipboard();
      return;
    case TvxTextEditor::krTyped:
      Edited(FEditor.Insert(typed, TvxTextEditor::ekTyping));
      return;
  }
}

void TvxMemo::EnterFocus() {
  const TWeak<TvxMemo> self(this);
  inherited::EnterFocus();
  if (self) Follow();
}

void TvxMemo::KillFocus() {
  const TWeak<TvxMemo> self(this);
  inherited::KillFocus();
  if (!self) return;
  FSelecting = false;
  Follow();
}

const TClassInfo& TvxHudMemo::StaticClassInfo() { return ClassInfoOf<TvxHudMemo>("TvxHudMemo"); }

// Compound memo

const TClassInfo& TvxCompoundMemo::StaticClassInfo() { return ClassInfoOf<TvxCompoundMemo>("TvxCompoundMemo"); }

void TvxCompoundMemo::DescribeClass(TClassBuilder<TvxCompoundMemo>& c) {
  c.Property("Text", &TvxCompoundMemo::Text, &TvxCompoundMemo::SetText);
  c.Event("OnChange", &TvxCompoundMemo::OnChange);
}

TvxCompoundMemo::TvxCompoundMemo(TComponent* AOwner) : TvxControl(AOwner) {
  // Parts of this control: never written with it, so a layout read back makes them once.
  auto* label = new TvxLabel(this);
  label->SetAlign(vaLeft);
  label->SetWidth(CaptionWidth);
  label->SetVertTextAlign(vgTextAlignNear);
  label->SetLocked(true);
  label->SetStored(false);
  label->SetParent(this);
  FLabel.Reset(label);
  auto* memo = new TvxMemo(this);
  memo->SetAlign(vaClient);
  memo->SetLocked(true);
  memo->SetStored(false);
  memo->SetParent(this);
  memo->OnChange.Bind(this, &TvxCompoundMemo::MemoChanged);
  FMemo.Reset(memo);
}

const std::u16string& TvxCompoundMemo::Text() const {
  static const std::u16string none;
  return FLabel ? FLabel->Text() : none;
}

void TvxCompoundMemo::SetText(const std::u16string& Value) {
  if (TvxLabel* label = FLabel.Get()) label->SetText(Value);
}

void TvxCompoundMemo::MemoChanged(TPersistent*) {
  const TWeak<TvxCompoundMemo> self(this);
  OnChange(this);
  if (self) UpdateBoundControls();
}

TVariant TvxCompoundMemo::GetData() { return FMemo ? FMemo->GetData() : TVariant(); }

void TvxCompoundMemo::SetData(const TVariant& Value) {
  if (TvxMemo* memo = FMemo.Get()) memo->SetData(Value);
}
