/*
 * Each setter stores its value on the control before it looks for the style part, so values set
 * while no style is installed are kept. Changes then go to the part one at a time; ApplyStyle
 * hands over the full set, because a newly installed style copy knows none of it.
 */
#include "controls/TextControl.h"

#include "visual/Text.h"

const TClassInfo& TvxTextControl::StaticClassInfo() { return ClassInfoOf<TvxTextControl>("TvxTextControl"); }

void TvxTextControl::DescribeClass(TClassBuilder<TvxTextControl>& c) {
  using T = TvxTextControl;
  c.Property("Font", &T::Font, &T::SetFont);
  c.Property("TextAlign", &T::TextAlign, &T::SetTextAlign).Default(vgTextAlignCenter);
  c.Property("VertTextAlign", &T::VertTextAlign, &T::SetVertTextAlign).Default(vgTextAlignCenter);
  c.Property("Text", &T::Text, &T::SetText).Stored(&T::IsTextStored);
  c.Property("WordWrap", &T::WordWrap, &T::SetWordWrap).Default(false);
}

TvxTextControl::TvxTextControl(TComponent* AOwner) : TvxControl(AOwner), FFont(std::make_unique<TvxFont>()) {
  // Font() hands out the font object itself, so edits made directly on it reach the part through
  // this handler.
  FFont->OnChanged.Bind(this, &TvxTextControl::FontChanged);
}

TvxTextControl::~TvxTextControl() = default;

TvxText* TvxTextControl::TextObject() const {
  // Looked up on each call and not kept, so no pointer outlives a replaced style.
  return StyleObject() ? dynamic_cast<TvxText*>(StyleObject()->FindResource(TextPartName())) : nullptr;
}

void TvxTextControl::SetText(const std::u16string& Value) {
  if (FText == Value) return;
  FText = Value;
  if (TvxText* t = TextObject()) t->SetText(FText);
  TextChanged();
}

void TvxTextControl::SetTextAlign(TvxTextAlign Value) {
  if (FTextAlign == Value) return;
  FTextAlign = Value;
  if (TvxText* t = TextObject()) t->SetHorzTextAlign(Value);
}

void TvxTextControl::SetVertTextAlign(TvxTextAlign Value) {
  if (FVertTextAlign == Value) return;
  FVertTextAlign = Value;
  if (TvxText* t = TextObject()) t->SetVertTextAlign(Value);
}

void TvxTextControl::SetWordWrap(bool Value) {
  if (FWordWrap == Value) return;
  FWordWrap = Value;
  if (TvxText* t = TextObject()) t->SetWordWrap(Value);
}

void TvxTextControl::FontChanged(TPersistent*) {
  if (TvxText* t = TextObject()) t->SetFont(*FFont);
}

void TvxTextControl::UpdateTextObject() {
  TvxText* t = TextObject();
  if (!t) return;
  t->SetFont(*FFont);
  t->SetHorzTextAlign(FTextAlign);
  t->SetVertTextAlign(FVertTextAlign);
  t->SetWordWrap(FWordWrap);
  t->SetText(FText);
}

void TvxTextControl::ApplyStyle() {
  // The inherited call may end with this control destroyed; members are touched afterwards only if
  // the weak reference still holds.
  const TWeak<TvxTextControl> self(this);
  inherited::ApplyStyle();
  if (self) UpdateTextObject();
}
