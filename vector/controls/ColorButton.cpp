#include "controls/ColorButton.h"

#include "model/SceneIntf.h"
#include "scene/Form.h"
#include "ui/Dialogs.h"
#include "ui/Window.h"
#include "visual/Shape.h"

namespace {

// The window the chooser is shown over: the shown form holding the button's scene, when there is one.
plat::ui::Window* HostWindow(TvxVisualObject* AObject) {
  IvxScene* scene = AObject->Scene();
  for (TComponent* c = scene ? scene->GetComponent() : nullptr; c; c = c->Owner())
    if (auto* form = dynamic_cast<TCustomForm*>(c)) return form->Visible() ? &form->Window() : nullptr;
  return nullptr;
}

}  // namespace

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
  if (!self || !plat::ui::OpenDisplay()) return;
  uint32_t chosen = FColor;
  // The chooser runs the event loop: the button may be gone when it returns.
  if (plat::ui::RunColorDialog(HostWindow(this), "Select Color", true, chosen) && self) SetColorValue(chosen);
}
