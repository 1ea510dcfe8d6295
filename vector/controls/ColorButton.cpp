#include "controls/ColorButton.h"

#include "visual/Shape.h"

const TClassInfo& TvxColorButton::StaticClassInfo() { return ClassInfoOf<TvxColorButton>("TvxColorButton"); }

void TvxColorButton::DescribeClass(TClassBuilder<TvxColorButton>& c) {
  c.Property("Color", &TvxColorButton::Color, &TvxColorButton::SetColor).NoDefault();
  c.Event("OnChange", &TvxColorButton::OnChange);
}

TvxColorButton::TvxColorButton(TComponent* AOwner) : TvxButton(AOwner) {}

void TvxColorButton::SetColorValue(TvxColor Value) {
  if (FColor == Value) return;
  FColor = Value;
  UpdateFill();
  OnChange(this);
}

void TvxColorButton::UpdateFill() {
  auto* fill = StyleObject() ? dynamic_cast<TvxShape*>(StyleObject()->FindResource("fill")) : nullptr;
  if (!fill) return;
  fill->Fill().SetStyle(vgBrushSolid);
  fill->Fill().SetColorValue(FColor);
}

void TvxColorButton::ApplyStyle() {
  const TWeak<TvxColorButton> self(this);
  inherited::ApplyStyle();
  if (self) UpdateFill();
}

void TvxColorButton::Click() {
  const TWeak<TvxColorButton> self(this);
  inherited::Click();
}
