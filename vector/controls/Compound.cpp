/*
 * Builds one-line controls out of smaller ones: a title label on the left and, beside it, a track
 * bar, an angle button, a colour button or a pop-up box. The compounds keep no copy of the value,
 * colour or index: setters pass it to the inner part and getters read it back, with a fixed
 * fallback once the part is gone. A change travels the other way, from the part's OnChange to a
 * handler here that raises the compound's own OnChange. The two bars then update their bound
 * controls as well, and show their number in a label bound directly to the inner part.
 */
#include "controls/Compound.h"


namespace {

constexpr float TitleWidth = 55;
// The starting width of the number's label in both bars. It lasts only in the track bar, where the
// label is aligned right; in the angle bar the label is the client part and takes what room is
// left.
constexpr float ValueLabelWidth = 40;
constexpr float ColorButtonWidth = 48;
// Room between the parts, so they do not touch.
constexpr float Gap = 4;

}  // namespace

// Compound base

const TClassInfo& TvxCompoundControl::StaticClassInfo() {
  return ClassInfoOf<TvxCompoundControl>("TvxCompoundControl");
}

void TvxCompoundControl::DescribeClass(TClassBuilder<TvxCompoundControl>& c) {
  c.Property("Text", &TvxCompoundControl::Text, &TvxCompoundControl::SetText);
}

// Runs before any derived constructor, so the title is the first left-aligned part and the height
// is already 22 when a derived class sizes its own parts by it.
TvxCompoundControl::TvxCompoundControl(TComponent* AOwner) : TvxControl(AOwner) {
  SetHeight(22);
  FLabel.Reset(MakePart<TvxLabel>(vaLeft, TitleWidth));
}

std::u16string TvxCompoundControl::Text() const { return FLabel ? FLabel->Text() : std::u16string(); }

void TvxCompoundControl::SetText(const std::u16string& Value) {
  if (TvxLabel* l = FLabel.Get()) l->SetText(Value);
}

// Compound track bar

const TClassInfo& TvxCompoundTrackBar::StaticClassInfo() {
  return ClassInfoOf<TvxCompoundTrackBar>("TvxCompoundTrackBar");
}

void TvxCompoundTrackBar::DescribeClass(TClassBuilder<TvxCompoundTrackBar>& c) {
  using T = TvxCompoundTrackBar;
  c.Property("Min", &T::Min, &T::SetMin).Default(0.0f);
  c.Property("Max", &T::Max, &T::SetMax).Default(100.0f);
  c.Property("Value", &T::Value, &T::SetValue).Default(0.0f);
  c.Property("Frequency", &T::Frequency, &T::SetFrequency).Default(0.0f);
  c.Property("Tracking", &T::Tracking, &T::SetTracking).Default(false);
  c.Property("DecimalDigits", &T::DecimalDigits, &T::SetDecimalDigits).Default(2);
  c.Property("Suffix", &T::Suffix, &T::SetSuffix);
  c.Event("OnChange", &T::OnChange);
}

// The number stands on the right and the track takes the room between it and the title, so the 100
// given for the track is only a starting width.
TvxCompoundTrackBar::TvxCompoundTrackBar(TComponent* AOwner) : TvxCompoundControl(AOwner) {
  auto* value = MakePart<TvxValueLabel>(vaRight, ValueLabelWidth);
  // Room on the left side only, 4 units, which keeps the number off the end of the track.
  value->SetPadding(TvxBounds(MakeRect(Gap, 0, 0, 0)));
  FValueLabel.Reset(value);
  auto* track = MakePart<TvxTrackBar>(vaClient, 100);
  track->OnChange.Bind(this, &TvxCompoundTrackBar::TrackBarChange);
  FTrackBar.Reset(track);
  // The label follows the track through this binding, which is why TrackBarChange never touches
  // it. Both parts must exist by now.
  value->SetBindingSource(track);
}

float TvxCompoundTrackBar::Min() const { return FTrackBar ? FTrackBar->Min() : 0; }
void TvxCompoundTrackBar::SetMin(float Value) {
  if (TvxTrackBar* t = FTrackBar.Get()) t->SetMin(Value);
}
float TvxCompoundTrackBar::Max() const { return FTrackBar ? FTrackBar->Max() : 0; }
void TvxCompoundTrackBar::SetMax(float Value) {
  if (TvxTrackBar* t = FTrackBar.Get()) t->SetMax(Value);
}
float TvxCompoundTrackBar::Value() const { return FTrackBar ? FTrackBar->Value() : 0; }
void TvxCompoundTrackBar::SetValue(float Value) {
  if (TvxTrackBar* t = FTrackBar.Get()) t->SetValue(Value);
}
float TvxCompoundTrackBar::Frequency() const { return FTrackBar ? FTrackBar->Frequency() : 0; }
void TvxCompoundTrackBar::SetFrequency(float Value) {
  if (TvxTrackBar* t = FTrackBar.Get()) t->SetFrequency(Value);
}
bool TvxCompoundTrackBar::Tracking() const { return FTrackBar && FTrackBar->Tracking(); }
void TvxCompoundTrackBar::SetTracking(bool Value) {
  if (TvxTrackBar* t = FTrackBar.Get()) t->SetTracking(Value);
}
int TvxCompoundTrackBar::DecimalDigits() const { return FValueLabel ? FValueLabel->DecimalDigits() : 0; }
void TvxCompoundTrackBar::SetDecimalDigits(int Value) {
  if (TvxValueLabel* v = FValueLabel.Get()) v->SetDecimalDigits(Value);
}
std::u16string TvxCompoundTrackBar::Suffix() const { return FValueLabel ? FValueLabel->Suffix() : std::u16string(); }
void TvxCompoundTrackBar::SetSuffix(const std::u16string& Value) {
  if (TvxValueLabel* v = FValueLabel.Get()) v->SetSuffix(Value);
}

TVariant TvxCompoundTrackBar::GetData() { return TVariant(Value()); }

// The variant goes on unconverted: reading it is left to the track bar's own SetData, so text or
// numbers are treated just as they are by a plain track bar.
void TvxCompoundTrackBar::SetData(const TVariant& Value) {
  if (TvxTrackBar* t = FTrackBar.Get()) t->SetData(Value);
}

// The program gets the compound as sender, not the inner track bar. Its handler may free this
// control, so the weak reference is tested before the bound controls are told; without it that
// call could run on a freed object.
void TvxCompoundTrackBar::TrackBarChange(TPersistent*) {
  const TWeak<TvxCompoundTrackBar> self(this);
  OnChange(this);
  if (self) UpdateBoundControls();
}

// Compound angle bar

const TClassInfo& TvxCompoundAngleBar::StaticClassInfo() {
  return ClassInfoOf<TvxCompoundAngleBar>("TvxCompoundAngleBar");
}

void TvxCompoundAngleBar::DescribeClass(TClassBuilder<TvxCompoundAngleBar>& c) {
  using T = TvxCompoundAngleBar;
  c.Property("Frequency", &T::Frequency, &T::SetFrequency).Default(0.0f);
  c.Property("Value", &T::Value, &T::SetValue).Default(0.0f);
  // Must agree with the 0 the constructor gives the label; the track bar's counterpart declares 2.
  c.Property("DecimalDigits", &T::DecimalDigits, &T::SetDecimalDigits).Default(0);
  c.Property("Suffix", &T::Suffix, &T::SetSuffix);
  c.Event("OnChange", &T::OnChange);
}

TvxCompoundAngleBar::TvxCompoundAngleBar(TComponent* AOwner) : TvxCompoundControl(AOwner) {
  // The button starts square: its width is the height the base constructor set, 22. Realign keeps
  // it so afterwards.
  auto* button = MakePart<TvxAngleButton>(vaLeft, Height());
  button->OnChange.Bind(this, &TvxCompoundAngleBar::ButtonChange);
  FAngleButton.Reset(button);
  auto* value = MakePart<TvxValueLabel>(vaClient, ValueLabelWidth);
  value->SetPadding(TvxBounds(MakeRect(Gap, 0, 0, 0)));
  value->SetDecimalDigits(0);
  // The label fills the rest of the line, so near alignment keeps the number next to the button.
  value->SetTextAlign(vgTextAlignNear);
  FValueLabel.Reset(value);
  value->SetBindingSource(button);
}

float TvxCompoundAngleBar::Value() const { return FAngleButton ? FAngleButton->Value() : 0; }
void TvxCompoundAngleBar::SetValue(float Value) {
  if (TvxAngleButton* b = FAngleButton.Get()) b->SetValue(Value);
}
float TvxCompoundAngleBar::Frequency() const { return FAngleButton ? FAngleButton->Frequency() : 0; }
void TvxCompoundAngleBar::SetFrequency(float Value) {
  if (TvxAngleButton* b = FAngleButton.Get()) b->SetFrequency(Value);
}
int TvxCompoundAngleBar::DecimalDigits() const { return FValueLabel ? FValueLabel->DecimalDigits() : 0; }
void TvxCompoundAngleBar::SetDecimalDigits(int Value) {
  if (TvxValueLabel* v = FValueLabel.Get()) v->SetDecimalDigits(Value);
}
std::u16string TvxCompoundAngleBar::Suffix() const { return FValueLabel ? FValueLabel->Suffix() : std::u16string(); }
void TvxCompoundAngleBar::SetSuffix(const std::u16string& Value) {
  if (TvxValueLabel* v = FValueLabel.Get()) v->SetSuffix(Value);
}

TVariant TvxCompoundAngleBar::GetData() { return TVariant(Value()); }

void TvxCompoundAngleBar::SetData(const TVariant& Value) {
  if (TvxAngleButton* b = FAngleButton.Get()) b->SetData(Value);
}

// Keeps the angle button square. Its width is set before the inherited pass, so the label is laid
// out in the room really left: when the height goes from 22 to 30, the button widens to 30 first
// and the label starts 8 further right. The width is set only when it differs, so a layout pass
// that this sets off finds nothing more to change.
void TvxCompoundAngleBar::Realign() {
  if (DisableAlign()) return;
  if (TvxAngleButton* b = FAngleButton.Get(); b && b->Width() != Height()) b->SetWidth(Height());
  inherited::Realign();
}

void TvxCompoundAngleBar::ButtonChange(TPersistent*) {
  const TWeak<TvxCompoundAngleBar> self(this);
  OnChange(this);
  if (self) UpdateBoundControls();
}

// Compound colour button

const TClassInfo& TvxCompoundColorButton::StaticClassInfo() {
  return ClassInfoOf<TvxCompoundColorButton>("TvxCompoundColorButton");
}

void TvxCompoundColorButton::DescribeClass(TClassBuilder<TvxCompoundColorButton>& c) {
  c.Property("Color", &TvxCompoundColorButton::Color, &TvxCompoundColorButton::SetColor).NoDefault();
  c.Event("OnChange", &TvxCompoundColorButton::OnChange);
}

TvxCompoundColorButton::TvxCompoundColorButton(TComponent* AOwner) : TvxCompoundControl(AOwner) {
  auto* button = MakePart<TvxColorButton>(vaLeft, ColorButtonWidth);
  button->OnChange.Bind(this, &TvxCompoundColorButton::ButtonChange);
  FColorButton.Reset(button);
}

// Without its button the control reads as opaque black, "#FF000000", so callers still get a valid
// colour text.
std::string TvxCompoundColorButton::Color() const {
  return FColorButton ? FColorButton->Color() : ColorToString(0xFF000000);
}

void TvxCompoundColorButton::SetColor(const std::string& Value) {
  if (TvxColorButton* b = FColorButton.Get()) b->SetColor(Value);
}

// Raising OnChange is the last step, so a handler may free this control without a weak reference
// here. Anything added after it would need the test TrackBarChange makes.
void TvxCompoundColorButton::ButtonChange(TPersistent*) { OnChange(this); }

// Compound pop-up box

const TClassInfo& TvxCompoundPopupBox::StaticClassInfo() {
  return ClassInfoOf<TvxCompoundPopupBox>("TvxCompoundPopupBox");
}

void TvxCompoundPopupBox::DescribeClass(TClassBuilder<TvxCompoundPopupBox>& c) {
  c.Property("Items", &TvxCompoundPopupBox::Items, &TvxCompoundPopupBox::SetItems);
  c.Property("ItemIndex", &TvxCompoundPopupBox::ItemIndex, &TvxCompoundPopupBox::SetItemIndex).Default(-1);
  c.Event("OnChange", &TvxCompoundPopupBox::OnChange);
}

// FNoItems is an empty list that lets Items return a reference even when there is no box.
TvxCompoundPopupBox::TvxCompoundPopupBox(TComponent* AOwner)
    : TvxCompoundControl(AOwner), FNoItems(std::make_unique<TvxWideStringList>()) {
  auto* box = MakePart<TvxPopupBox>(vaClient, 100);
  box->OnChange.Bind(this, &TvxCompoundPopupBox::BoxChange);
  FPopupBox.Reset(box);
}

TvxWideStrings& TvxCompoundPopupBox::Items() const { return FPopupBox ? FPopupBox->Items() : *FNoItems; }

void TvxCompoundPopupBox::SetItems(const TvxWideStrings& Value) {
  if (TvxPopupBox* b = FPopupBox.Get()) b->SetItems(Value);
}

int TvxCompoundPopupBox::ItemIndex() const { return FPopupBox ? FPopupBox->ItemIndex() : -1; }

// The index is passed on unchecked; what happens to one outside the items is up to the inner box.
void TvxCompoundPopupBox::SetItemIndex(int Value) {
  if (TvxPopupBox* b = FPopupBox.Get()) b->SetItemIndex(Value);
}

void TvxCompoundPopupBox::BoxChange(TPersistent*) { OnChange(this); }
