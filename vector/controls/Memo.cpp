/*
 * Shows editable lines in a scrolling box by joining the box to an editing object that holds the
 * lines, the caret and the view. Mouse, key and focus events reach both. When the text or font
 * changes, the view is first sized to the text, then the caret is scrolled into view, and OnChange
 * comes last. Calls on the way can run handlers that free the memo, so a weak reference is tested
 * before the memo is used again. The compound control pairs a caption with such a memo and passes
 * on its data and changes.
 */
#include "controls/Memo.h"

#include <algorithm>
#include <cmath>

#include "classlib/StrUtils.h"
#include "controls/Labels.h"
#include "model/Registry.h"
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

TvxMemo::TvxMemo(TComponent* AOwner) : TvxScrollBox(AOwner), FEditing(*this, *this, true) {
  // The view scrolls with the content.
  SizeView();
}

TvxMemo::~TvxMemo() = default;

void TvxMemo::SetText(const std::u16string& Value) {
  FEditing.Lines().ReplaceLines(0, FEditing.Lines().Count(), SplitLines(Value, true));
}

void TvxMemo::LinesReplaced() {
  const TWeak<TvxMemo> self(this);
  SizeView();
  if (!self) return;
  Follow();
  if (self) Changed();
}

void TvxMemo::Changed() {
  // The handler runs before the bound controls are updated, and they are skipped when it freed the
  // memo.
  const TWeak<TvxMemo> self(this);
  OnChange(this);
  if (self) UpdateBoundControls();
}

void TvxMemo::FontChanged() {
  const TWeak<TvxMemo> self(this);
  SizeView();
  if (self) Follow();
}

void TvxMemo::SizeView() {
  TvxTextView* view = FEditing.View();
  if (!view || IsDestroying()) return;
  TvxTextEditor& editor = FEditing.Editor();
  // A pixel more than the widest line, for the caret standing after it.
  const float w = editor.MaxLineWidth() + 1, h = float(editor.LineCount()) * editor.LineHeight();
  if (view->Width() == w && view->Height() == h) return;
  view->SetBounds(0, 0, w, h);
  // A view placed by hand does not realign the box on its own: the range and the bars follow it here.
  Realign();
}

void TvxMemo::Follow() {
  TvxTextView* view = FEditing.View();
  if (!view || IsDestroying()) return;
  TvxTextEditor& editor = FEditing.Editor();
  const TvxPoint p = editor.PointOf(editor.Caret());
  const TWeak<TvxMemo> self(this);
  // The caret counts as a rectangle one pixel wide and one line high, which is why the view is a
  // pixel wider than its text.
  ScrollRectInView({p.X, p.Y, p.X + 1, p.Y + editor.LineHeight()});
  if (!self) return;
  view->UpdateCaret(IsFocused());
  view->Repaint();
}

void TvxMemo::Edited(bool AChanged) {
  const TWeak<TvxMemo> self(this);
  // A mere caret move changes neither the size nor the text. After an edit the view grows first,
  // because the caret may stand on a new line beyond the old scroll range.
  if (AChanged) SizeView();
  if (self) Follow();
  if (self && AChanged) Changed();
}

float TvxMemo::LineStep(bool AVertical) const { return AVertical ? FEditing.Editor().LineHeight() : 16; }

int TvxMemo::PageLines() {
  // A viewport 100 high with lines of 16 holds 6 whole lines, so a page is 5. A viewport lower
  // than two lines still moves by 1.
  return std::max(1, int(std::floor(RectHeight(ViewportRect()) / FEditing.Editor().LineHeight())) - 1);
}

void TvxMemo::ApplyStyle() {
  const TWeak<TvxMemo> self(this);
  inherited::ApplyStyle();
  if (!self) return;
  // The style's text part, shown or not, gives the colour of the text.
  if (auto* part = dynamic_cast<TvxText*>(FindResource("text"))) FEditing.TakeTextColor(*part);
  Follow();
}

void TvxMemo::SetSelection(TvxTextPos AFrom, TvxTextPos ATo) {
  // The first call drops the old selection and sets the fixed end; the second extends from there,
  // so their order matters.
  FEditing.Editor().SetCaret(AFrom, false);
  FEditing.Editor().SetCaret(ATo, true);
  Follow();
}

TvxPoint TvxMemo::ToText(float X, float Y) {
  const TvxRect viewport = ViewportRect();
  const TvxPoint at = ViewportPosition();
  const TvxTextView* view = FEditing.View();
  const TvxPoint origin = view ? view->Origin() : TvxPoint{0, 0};
  // Takes off the viewport's corner, adds the scrolled distance and takes off the view's text
  // origin. With the viewport at 2, scrolled by 30 and an origin of 0, an X of 10 becomes 38.
  return {X - viewport.Left + at.X - origin.X, Y - viewport.Top + at.Y - origin.Y};
}

void TvxMemo::MouseDown(TMouseButton Button, TShiftState Shift, float X, float Y) {
  const TWeak<TvxMemo> self(this);
  inherited::MouseDown(Button, Shift, X, Y);
  if (self) FEditing.MouseDown(Button, Shift, X, Y);
}

void TvxMemo::MouseMove(TShiftState Shift, float X, float Y, float Dx, float Dy) {
  const TWeak<TvxMemo> self(this);
  inherited::MouseMove(Shift, X, Y, Dx, Dy);
  if (self) FEditing.MouseMove(X, Y);
}

void TvxMemo::MouseUp(TMouseButton Button, TShiftState Shift, float X, float Y) {
  // Editing ends its part of the press first here, so nothing of the memo is touched after the
  // inherited call.
  FEditing.MouseUp(Button);
  inherited::MouseUp(Button, Shift, X, Y);
}

void TvxMemo::KeyDown(uint16_t& Key, char16_t& KeyChar, TShiftState Shift) {
  const TWeak<TvxMemo> self(this);
  inherited::KeyDown(Key, KeyChar, Shift);
  if (self) FEditing.KeyDown(Key, KeyChar, Shift);
}

void TvxMemo::EnterFocus() {
  const TWeak<TvxMemo> self(this);
  inherited::EnterFocus();
  if (self) Follow();
}

void TvxMemo::KillFocus() {
  const TWeak<TvxMemo> self(this);
  inherited::KillFocus();
  if (self) FEditing.KillFocus();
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
  // The parts are owned as components by this control; the weak references only watch them and
  // read as null once a part is gone.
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
  // The result is a reference, so the empty text returned without a label must outlive the call.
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
