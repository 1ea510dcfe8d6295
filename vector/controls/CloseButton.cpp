#include "controls/CloseButton.h"

#include "scene/Form.h"

const TClassInfo& TvxCloseButton::StaticClassInfo() { return ClassInfoOf<TvxCloseButton>("TvxCloseButton"); }

TvxCloseButton::TvxCloseButton(TComponent* AOwner) : TvxButton(AOwner) {
  // A close button takes no focus away from the window's own controls.
  SetCanFocused(false);
}

void TvxCloseButton::Click() {
  const TWeak<TvxCloseButton> self(this);
  inherited::Click();
  // The handler may have freed the button, its scene or its window.
  if (!self || !Scene()) return;
  if (auto* form = dynamic_cast<TCustomForm*>(Scene()->GetOwner())) form->Hide();
}

const TClassInfo& TvxHudCloseButton::StaticClassInfo() {
  return ClassInfoOf<TvxHudCloseButton>("TvxHudCloseButton");
}
