#include "controls/TextBox.h"

#include <algorithm>
#include <cmath>

#include "classlib/StrUtils.h"
#include "controls/Labels.h"
#include "foundation/NumberText.h"
#include "model/Registry.h"
#include "ui/Keys.h"
#include "visual/Text.h"

namespace {

namespace keys = plat::ui::keys;

constexpr float CaptionWidth = 55;
// The delta of one wheel notch, so a turn of 240 makes two steps.
constexpr float WheelNotch = 120;
// A press on a number box becomes a drag once the pointer has moved this far; then every so many pixels step.
constexpr float DragStart = 3;
constexpr float DragPixels = 4;

}  // namespace

template <>
const TEnumNames& EnumNames<TvxValueType>() {
  static const TEnumNames names{"vgValueInteger", "vgValueFloat"};
  return names;
}

// Text box

const TClassInfo& TvxTextBox::StaticClassInfo() { return ClassInfoOf<TvxTextBox>("TvxTextBox"); }

void TvxTextBox::DescribeClass(TClassBuilder<TvxTextBox>& c) {
  c.Property("Font", &TvxTextBox::Font, &TvxTextBox::SetFont);
  c.Property("Text", &TvxTextBox::Text, &TvxTextBox::SetText).Stored(&TvxTextBox::IsTextStored);
  c.Event("OnChange", &TvxTextBox::OnChange);
}

TvxTextBox::TvxTextBox(TComponent* AOwner) : TvxControl(AOwner), FEditing(*this, *this, false) {}

TvxTextBox::~TvxTextBox() = default;

const std::u16string& TvxTextBox::Text() const { return FEditing.Editor().Line(0); }

void TvxTextBox::SetText(const std::u16string& Value) {
  // Compared after normalising, so a value that differs only in what normalising takes away
  // changes nothing and tells nobody.
  const std::u16string text = Editor().Normalised(Value);
  if (text == Text()) return;
  TvxWideStringList& lines = FEditing.Lines();
  if (lines.Count() == 0)
    lines.Add(text);
  else
    lines.SetStrings(0, text);
}

void TvxTextBox::LinesReplaced() {
  const TWeak<TvxTextBox> self(this);
  Follow();
  if (self) TextChanged();
}

// The one place where a text change is told, and the hook TvxNumberBox overrides to keep its text
// changes silent. The handler runs first and may free the box, hence the test before the bound
// controls are updated.
void TvxTextBox::TextChanged() {
  const TWeak<TvxTextBox> self(this);
  OnChange(this);
  if (self) UpdateBoundControls();
}

// The first call drops the caret at the start, the second extends the selection to the end, so the
// caret ends up behind the selected text. A negative length counts as 0 and selects nothing.
void TvxTextBox::SetSelection(int AStart, int ALength) {
  Editor().SetCaret({0, AStart}, false);
  Editor().SetCaret({0, AStart + std::max(0, ALength)}, true);
  Follow();
}

// With AChanged false, as when only the caret moved, the view still follows but no change is told.
void TvxTextBox::Edited(bool AChanged) {
  const TWeak<TvxTextBox> self(this);
  Follow();
  if (self && AChanged) TextChanged();
}

void TvxTextBox::ApplyStyle() {
  const TWeak<TvxTextBox> self(this);
  inherited::ApplyStyle();
  if (!self) return;
  // The style's text part gives the place, colour and alignment of the text; the view draws it.
  auto* part = dynamic_cast<TvxText*>(FindResource("text"));
  FTextPart.Reset(part);
  if (part) {
    // Emptied because the view draws the text; left filled, the part would draw its own text as
    // well.
    part->SetText(u"");
    FAlign = part->HorzTextAlign();
    FEditing.TakeTextColor(*part);
  }
  PlaceView();
}

// The part belongs to the style, so it is let go before the style is freed; from then on PlaceView
// falls back to its margin of 2.
void TvxTextBox::FreeStyle() {
  FTextPart.Reset(nullptr);
  inherited::FreeStyle();
}

void TvxTextBox::Realign() {
  if (DisableAlign() || IsDestroying()) return;
  inherited::Realign();
  PlaceView();
}

void TvxTextBox::PlaceView() {
  TvxTextView* view = View();
  if (!view || IsDestroying()) return;
  TvxRect r{2, 2, Width() - 2, Height() - 2};
  if (TvxText* part = FTextPart.Get()) {
    r = part->GetParentedRect();
    // The part's rect is relative to its own parent, so the position of each visual between it and
    // the box is added: a part at 3 inside a panel at 5 puts the view at 8.
    for (TvxObject* p = part->Parent(); p && p != this; p = p->Parent())
      if (TvxVisualObject* v = p->GetVisual()) OffsetRect(r, v->Position().X(), v->Position().Y());
  }
  view->SetBounds(r.Left, r.Top, std::max(0.0f, RectWidth(r)), std::max(0.0f, RectHeight(r)));
  Follow();
}

// Brings the view in line with the text, caret and alignment; needed after each change of any of
// them or of the view's size. FScrollX is how far the text is scrolled to the left, and it is kept
// between calls so the text moves only when the caret would leave the view.
void TvxTextBox::Follow() {
  TvxTextView* view = View();
  if (!view || IsDestroying()) return;
  TvxTextEditor& editor = Editor();
  const float room = view->Width();
  // The caret takes a pixel after the last character.
  const float width = editor.LineWidth(0) + 1;
  float x = 0;
  // Text that fits is never scrolled, only aligned. With room 100 and width 41, centred text
  // starts at 29 and far-aligned text at 59.
  if (width <= room) {
    FScrollX = 0;
    if (FAlign == vgTextAlignCenter) x = std::trunc((room - width) / 2);
    if (FAlign == vgTextAlignFar) x = std::trunc(room - width);
  } else {
    // Scrolls just far enough to show the caret. With room 100, width 151 and the caret at 120,
    // FScrollX goes from 0 to 21 and the text starts at -21. The clamp, here to 0..51, pulls the
    // text back after deletions so no gap is left at its end.
    const float caret = editor.PointOf(editor.Caret()).X;
    if (caret + 1 - FScrollX > room) FScrollX = caret + 1 - room;
    if (caret < FScrollX) FScrollX = caret;
    FScrollX = std::clamp(FScrollX, 0.0f, width - room);
    x = -std::round(FScrollX);
  }
  view->SetOrigin({x, std::trunc((view->Height() - editor.LineHeight()) / 2)});
  view->UpdateCaret(IsFocused());
  view->Repaint();
}

// From the box's coordinates to the text's: with the view at 2 and its origin at -21, a press at
// 50 falls on 69 in the text.
TvxPoint TvxTextBox::ToText(float X, float Y) {
  TvxTextView* view = View();
  if (!view) return {X, Y};
  return {X - view->Position().X() - view->Origin().X, Y - view->Position().Y() - view->Origin().Y};
}

void TvxTextBox::MouseDown(TMouseButton Button, TShiftState Shift, float X, float Y) {
  const TWeak<TvxTextBox> self(this);
  inherited::MouseDown(Button, Shift, X, Y);
  if (self) FEditing.MouseDown(Button, Shift, X, Y);
}

void TvxTextBox::MouseMove(TShiftState Shift, float X, float Y, float Dx, float Dy) {
  const TWeak<TvxTextBox> self(this);
  inherited::MouseMove(Shift, X, Y, Dx, Dy);
  if (self) FEditing.MouseMove(X, Y);
}

// The editing goes first, since the inherited call may free the box and nothing here touches it
// afterwards.
void TvxTextBox::MouseUp(TMouseButton Button, TShiftState Shift, float X, float Y) {
  FEditing.MouseUp(Button);
  inherited::MouseUp(Button, Shift, X, Y);
}

void TvxTextBox::KeyDown(uint16_t& Key, char16_t& KeyChar, TShiftState Shift) {
  const TWeak<TvxTextBox> self(this);
  inherited::KeyDown(Key, KeyChar, Shift);
  if (self) FEditing.KeyDown(Key, KeyChar, Shift);
}

void TvxTextBox::EnterFocus() {
  const TWeak<TvxTextBox> self(this);
  inherited::EnterFocus();
  if (!self || !IsFocused()) return;
  // Tabbed into, the whole text is ready to be typed over; a press places the caret afterwards.
  SelectAll();
}

void TvxTextBox::KillFocus() {
  const TWeak<TvxTextBox> self(this);
  inherited::KillFocus();
  if (self) FEditing.KillFocus();
}

// Number box

const TClassInfo& TvxNumberBox::StaticClassInfo() { return ClassInfoOf<TvxNumberBox>("TvxNumberBox"); }

void TvxNumberBox::DescribeClass(TClassBuilder<TvxNumberBox>& c) {
  using T = TvxNumberBox;
  // The range and the kind of number first, so a stored value is kept by them as it is read.
  c.Property("ValueType", &T::ValueType, &T::SetValueType).Default(vgValueFloat);
  c.Property("Min", &T::Min, &T::SetMin).Default(0.0f);
  c.Property("Max", &T::Max, &T::SetMax).Default(100.0f);
  c.Property("Value", &T::Value, &T::SetValue).Default(0.0f);
  c.Property("HorzIncrement", &T::HorzIncrement, &T::SetHorzIncrement).Default(1.0f);
  c.Property("VertIncrement", &T::VertIncrement, &T::SetVertIncrement).Default(5.0f);
}

// Shows the starting value at once; the class's own TextChanged is already in force here, so this
// raises no OnChange.
TvxNumberBox::TvxNumberBox(TComponent* AOwner) : TvxTextBox(AOwner) { ShowValue(); }

// Rounds first, then clamps. It takes a double so that a huge typed number is cut to the range
// before it is narrowed to float. A Max below Min counts as Min, as std::clamp needs ordered
// bounds: with Min 200 read while Max is still 100, each value becomes 200.
float TvxNumberBox::Kept(double AValue) const {
  if (FValueType == vgValueInteger) AValue = std::nearbyint(AValue);
  return float(std::clamp(AValue, double(FMin), double(std::max(FMin, FMax))));
}

// The value and the text are both new before anyone is told, so a handler reads the same number
// from either. Callers pass a value already through Kept.
void TvxNumberBox::ChangeValue(float AValue, bool AShow) {
  FValue = AValue;
  const TWeak<TvxNumberBox> self(this);
  if (AShow) ShowValue();
  if (self) OnChange(this);
  if (self) UpdateBoundControls();
}

void TvxNumberBox::ShowValue() { SetText(Utf8ToUtf16(FloatToText(FValue))); }

void TvxNumberBox::SetValue(float Value) {
  // NaN would pass through the clamp and, being unequal even to itself, count as a change each
  // time.
  if (!std::isfinite(Value)) return;
  const float kept = Kept(Value);
  if (kept != FValue) ChangeValue(kept, true);
}

// The value is kept again under the new bound and told only if it moved: raising Min from 0 to 10
// turns 5 into 10. Lowering Min again does not bring the 5 back.
void TvxNumberBox::SetMin(float Value) {
  if (!std::isfinite(Value) || Value == FMin) return;
  FMin = Value;
  const float kept = Kept(FValue);
  if (kept != FValue) ChangeValue(kept, true);
}

void TvxNumberBox::SetMax(float Value) {
  if (!std::isfinite(Value) || Value == FMax) return;
  FMax = Value;
  const float kept = Kept(FValue);
  if (kept != FValue) ChangeValue(kept, true);
}

// Turning to integers rounds the present value, 2.6 to 3, and turning back does not restore the
// fraction.
void TvxNumberBox::SetValueType(TvxValueType Value) {
  if (FValueType == Value) return;
  FValueType = Value;
  const float kept = Kept(FValue);
  if (kept != FValue) ChangeValue(kept, true);
}

// A negative increment counts as 0, so the direction of a step comes from the key, wheel or drag
// alone.
void TvxNumberBox::SetHorzIncrement(float Value) {
  if (std::isfinite(Value)) FHorzIncrement = std::max(Value, 0.0f);
}

void TvxNumberBox::SetVertIncrement(float Value) {
  if (std::isfinite(Value)) FVertIncrement = std::max(Value, 0.0f);
}

void TvxNumberBox::SetData(const TVariant& Value) {
  try {
    SetValue(float(Value.AsFloat()));
  } catch (const EConvertError&) {
    // A value that is no number leaves the box as it is.
  }
}

namespace {

// The number a box's text shows, in the engine's number text; false when it shows none.
bool ReadNumber(const std::u16string& AText, double& AValue) {
  // Trims spaces only: in "  12 " the first and last other characters are at 2 and 3, which gives
  // a length of 2. Text of nothing but spaces shows no number.
  const size_t first = AText.find_first_not_of(u' ');
  if (first == std::u16string::npos) return false;
  const std::string text = Utf16ToUtf8(AText.substr(first, AText.find_last_not_of(u' ') + 1 - first));
  try {
    AValue = TextToFloat(text);
  } catch (const EConvertError&) {
    return false;
  }
  // AValue may have been written even when this returns false, so callers use it only on true.
  return std::isfinite(AValue);
}

}  // namespace

// Takes the typed text as the value, or puts the text back. With the value 50 and Max 100, "250"
// becomes 100 and is told; text that is no number, or "50.0", is just replaced by the way 50 is
// shown.
void TvxNumberBox::Commit() {
  double typed = 0;
  if (ReadNumber(Text(), typed)) {
    const float kept = Kept(typed);
    if (kept != FValue) {
      ChangeValue(kept, true);
      // ChangeValue has already shown the value and its handler may have freed the box, so nothing
      // may follow.
      return;
    }
  }
  ShowValue();
}

// Edited calls this on text changes; the base version would raise OnChange before Commit has read
// the number.
void TvxNumberBox::TextChanged() {
  // The value tells of its own changes; the text only shows it.
}

// Drops characters but does not check their order: "$1,250" becomes "1250", while "1-2" stays as
// it is for Commit to judge.
std::u16string TvxNumberBox::Filtered(std::u16string_view AText) const {
  std::u16string r;
  for (char16_t c : AText)
    if ((c >= u'0' && c <= u'9') || c == u'.' || c == u'-' || c == u'+') r += c;
  return r;
}

// Commits first, so a step counts from what is typed: with "20" typed over 5, a step of 1 gives
// 21. This may tell two changes, 20 and then 21.
void TvxNumberBox::Step(double ADelta) {
  const TWeak<TvxNumberBox> self(this);
  Commit();
  if (self) SetValue(float(double(FValue) + ADelta));
}

void TvxNumberBox::KeyDown(uint16_t& Key, char16_t& KeyChar, TShiftState Shift) {
  double step = 0;
  switch (Key) {
    case keys::Up:
      step = FHorzIncrement;
      break;
    case keys::Down:
      step = -FHorzIncrement;
      break;
    case keys::PageUp:
      step = FVertIncrement;
      break;
    case keys::PageDown:
      step = -FVertIncrement;
      break;
    case keys::Return:
      Key = 0;
      Commit();
      return;
    default:
      inherited::KeyDown(Key, KeyChar, Shift);
      return;
  }
  // Cleared, the key counts as used, even when the value is already at its limit.
  Key = 0;
  Step(step);
}

void TvxNumberBox::DialogKey(uint16_t& Key, TShiftState Shift) {
  const TWeak<TvxNumberBox> self(this);
  // The key is not cleared here, so the inherited handling still gets it, with Value already up to
  // date.
  if (Key == keys::Return && IsFocused()) Commit();
  if (self) inherited::DialogKey(Key, Shift);
}

void TvxNumberBox::KillFocus() {
  const TWeak<TvxNumberBox> self(this);
  inherited::KillFocus();
  if (self) Commit();
}

void TvxNumberBox::MouseDown(TMouseButton Button, TShiftState Shift, float X, float Y) {
  const TWeak<TvxNumberBox> self(this);
  // The press waits: a drag steps the value, a click places the caret.
  TvxControl::MouseDown(Button, Shift, X, Y);
  if (!self || Button != mbLeft) return;
  // A double press leaves this false, so neither a following move steps the value nor the release
  // places the caret and loses the selection.
  FPressed = false;
  if (Shift.Contains(ssDouble)) {
    SelectAll();
    return;
  }
  FPressed = true;
  FDragging = false;
  FPressAt = FDragLast = {X, Y};
  FDragRest = {0, 0};
}

void TvxNumberBox::MouseMove(TShiftState Shift, float X, float Y, float Dx, float Dy) {
  const TWeak<TvxNumberBox> self(this);
  TvxControl::MouseMove(Shift, X, Y, Dx, Dy);
  if (!self || !FPressed) return;
  if (!FDragging) {
    // The distance counts in any direction: a move by (2, 2) is about 2.8 and still a click, one
    // by (3, 0) starts the drag.
    if (std::hypot(X - FPressAt.X, Y - FPressAt.Y) < DragStart) return;
    FDragging = true;
    // Once for each drag, so the steps count from the number typed so far.
    Commit();
    if (!self) return;
  }
  // Sideways by the small step, up and down by the large one; up counts up.
  FDragRest.X += X - FDragLast.X;
  // Whole steps are taken out and the rest is carried to the next move: 9 pixels make 2 steps and
  // leave 1, so 3 more make another. Truncation works alike in both directions. Pixels spent
  // beyond Min or Max are not saved up, so dragging back steps at once.
  FDragRest.Y += FDragLast.Y - Y;
  FDragLast = {X, Y};
  const float across = std::trunc(FDragRest.X / DragPixels), along = std::trunc(FDragRest.Y / DragPixels);
  FDragRest.X -= across * DragPixels;
  FDragRest.Y -= along * DragPixels;
  if (across != 0 || along != 0)
    SetValue(float(double(FValue) + double(across) * FHorzIncrement + double(along) * FVertIncrement));
}

void TvxNumberBox::MouseUp(TMouseButton Button, TShiftState Shift, float X, float Y) {
  // Read before the flags are cleared. The release of another button leaves the press or drag
  // going on.
  const bool click = Button == mbLeft && FPressed && !FDragging;
  if (Button == mbLeft) FPressed = FDragging = false;
  const TWeak<TvxNumberBox> self(this);
  // At the point of the press, not of the release, which may lie a pixel or two away.
  if (click) PlaceCaret(FPressAt.X, FPressAt.Y, Shift.Contains(ssShift));
  if (self) TvxControl::MouseUp(Button, Shift, X, Y);
}

void TvxNumberBox::MouseWheel(TShiftState Shift, int32_t WheelDelta, bool& Handled) {
  const TWeak<TvxNumberBox> self(this);
  inherited::MouseWheel(Shift, WheelDelta, Handled);
  if (!self || Handled) return;
  // A turn of less than a notch gives 0 and is left unhandled; its delta is not saved for the next
  // one.
  const float notches = std::trunc(float(WheelDelta) / WheelNotch);
  if (notches == 0) return;
  Handled = true;
  Step(double(notches) * FHorzIncrement);
}

const TClassInfo& TvxHudTextBox::StaticClassInfo() { return ClassInfoOf<TvxHudTextBox>("TvxHudTextBox"); }
const TClassInfo& TvxHudNumberBox::StaticClassInfo() { return ClassInfoOf<TvxHudNumberBox>("TvxHudNumberBox"); }
const TClassInfo& TvxRoundTextBox::StaticClassInfo() { return ClassInfoOf<TvxRoundTextBox>("TvxRoundTextBox"); }
const TClassInfo& TvxHudRoundTextBox::StaticClassInfo() {
  return ClassInfoOf<TvxHudRoundTextBox>("TvxHudRoundTextBox");
}

// Compounds

namespace {

// A caption part of a compound control: never written with it, so a layout read back makes it once.
TvxLabel* MakeCaption(TvxControl* AOwner) {
  auto* label = new TvxLabel(AOwner);
  label->SetAlign(vaLeft);
  label->SetWidth(CaptionWidth);
  label->SetLocked(true);
  label->SetStored(false);
  // Comes last, so the label has its place and flags when it joins the control.
  label->SetParent(AOwner);
  return label;
}

// Fills the room the caption leaves, with the same flags and the parent again set last.
template <class T>
T* MakeBox(TvxControl* AOwner) {
  auto* box = new T(AOwner);
  box->SetAlign(vaClient);
  box->SetLocked(true);
  box->SetStored(false);
  box->SetParent(AOwner);
  return box;
}

// Returns a reference, so a caption that is gone needs a lasting empty string to refer to.
const std::u16string& CaptionOf(const TWeak<TvxLabel>& ALabel) {
  static const std::u16string none;
  return ALabel ? ALabel->Text() : none;
}

}  // namespace

const TClassInfo& TvxCompoundTextBox::StaticClassInfo() {
  return ClassInfoOf<TvxCompoundTextBox>("TvxCompoundTextBox");
}

void TvxCompoundTextBox::DescribeClass(TClassBuilder<TvxCompoundTextBox>& c) {
  // Text is the caption here, not what is typed in the box; that goes through GetData and SetData.
  c.Property("Text", &TvxCompoundTextBox::Text, &TvxCompoundTextBox::SetText);
  c.Event("OnChange", &TvxCompoundTextBox::OnChange);
}

TvxCompoundTextBox::TvxCompoundTextBox(TComponent* AOwner) : TvxControl(AOwner) {
  FLabel.Reset(MakeCaption(this));
  auto* box = MakeBox<TvxTextBox>(this);
  box->OnChange.Bind(this, &TvxCompoundTextBox::BoxChanged);
  FTextBox.Reset(box);
}

const std::u16string& TvxCompoundTextBox::Text() const { return CaptionOf(FLabel); }

void TvxCompoundTextBox::SetText(const std::u16string& Value) {
  if (TvxLabel* label = FLabel.Get()) label->SetText(Value);
}

// Raised again with the compound as sender, so handlers never see the inner box. The handler may
// free the compound.
void TvxCompoundTextBox::BoxChanged(TPersistent*) {
  const TWeak<TvxCompoundTextBox> self(this);
  OnChange(this);
  if (self) UpdateBoundControls();
}

TVariant TvxCompoundTextBox::GetData() { return FTextBox ? FTextBox->GetData() : TVariant(); }

void TvxCompoundTextBox::SetData(const TVariant& Value) {
  if (TvxTextBox* box = FTextBox.Get()) box->SetData(Value);
}

const TClassInfo& TvxCompoundNumberBox::StaticClassInfo() {
  return ClassInfoOf<TvxCompoundNumberBox>("TvxCompoundNumberBox");
}

// The range stands before Value here too: a stored 150 read ahead of its Max of 200 would be cut
// to 100.
void TvxCompoundNumberBox::DescribeClass(TClassBuilder<TvxCompoundNumberBox>& c) {
  using T = TvxCompoundNumberBox;
  c.Property("Text", &T::Text, &T::SetText);
  c.Property("ValueType", &T::ValueType, &T::SetValueType).Default(vgValueFloat);
  c.Property("Min", &T::Min, &T::SetMin).Default(0.0f);
  c.Property("Max", &T::Max, &T::SetMax).Default(100.0f);
  c.Property("Value", &T::Value, &T::SetValue).Default(0.0f);
  c.Property("HorzIncrement", &T::HorzIncrement, &T::SetHorzIncrement).Default(1.0f);
  c.Property("VertIncrement", &T::VertIncrement, &T::SetVertIncrement).Default(5.0f);
  c.Event("OnChange", &T::OnChange);
}

TvxCompoundNumberBox::TvxCompoundNumberBox(TComponent* AOwner) : TvxControl(AOwner) {
  FLabel.Reset(MakeCaption(this));
  auto* box = MakeBox<TvxNumberBox>(this);
  // Bound once the box is built, so the text it shows at first reaches no handler.
  box->OnChange.Bind(this, &TvxCompoundNumberBox::BoxChanged);
  FNumberBox.Reset(box);
}

const std::u16string& TvxCompoundNumberBox::Text() const { return CaptionOf(FLabel); }

void TvxCompoundNumberBox::SetText(const std::u16string& Value) {
  if (TvxLabel* label = FLabel.Get()) label->SetText(Value);
}

// Without the box, each getter gives the default declared in DescribeClass, and the setters do
// nothing. Checks and rounding are left to the number box.
TvxValueType TvxCompoundNumberBox::ValueType() const { return FNumberBox ? FNumberBox->ValueType() : vgValueFloat; }
void TvxCompoundNumberBox::SetValueType(TvxValueType Value) {
  if (TvxNumberBox* box = FNumberBox.Get()) box->SetValueType(Value);
}
float TvxCompoundNumberBox::Min() const { return FNumberBox ? FNumberBox->Min() : 0; }
void TvxCompoundNumberBox::SetMin(float Value) {
  if (TvxNumberBox* box = FNumberBox.Get()) box->SetMin(Value);
}
float TvxCompoundNumberBox::Max() const { return FNumberBox ? FNumberBox->Max() : 100; }
void TvxCompoundNumberBox::SetMax(float Value) {
  if (TvxNumberBox* box = FNumberBox.Get()) box->SetMax(Value);
}
float TvxCompoundNumberBox::Value() const { return FNumberBox ? FNumberBox->Value() : 0; }
void TvxCompoundNumberBox::SetValue(float Value) {
  if (TvxNumberBox* box = FNumberBox.Get()) box->SetValue(Value);
}
float TvxCompoundNumberBox::HorzIncrement() const { return FNumberBox ? FNumberBox->HorzIncrement() : 1; }
void TvxCompoundNumberBox::SetHorzIncrement(float Value) {
  if (TvxNumberBox* box = FNumberBox.Get()) box->SetHorzIncrement(Value);
}
float TvxCompoundNumberBox::VertIncrement() const { return FNumberBox ? FNumberBox->VertIncrement() : 5; }
void TvxCompoundNumberBox::SetVertIncrement(float Value) {
  if (TvxNumberBox* box = FNumberBox.Get()) box->SetVertIncrement(Value);
}

// Comes from the box's ChangeValue, so it tells of changed values, not of each typed character.
void TvxCompoundNumberBox::BoxChanged(TPersistent*) {
  const TWeak<TvxCompoundNumberBox> self(this);
  OnChange(this);
  if (self) UpdateBoundControls();
}

TVariant TvxCompoundNumberBox::GetData() { return FNumberBox ? FNumberBox->GetData() : TVariant(); }

void TvxCompoundNumberBox::SetData(const TVariant& Value) {
  if (TvxNumberBox* box = FNumberBox.Get()) box->SetData(Value);
}
