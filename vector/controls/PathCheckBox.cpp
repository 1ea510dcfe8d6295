/*
 * A check box that owns a path and hands it to the style with the helper the path buttons use,
 * both when the path changes and after a style is applied.
 */
#include "controls/PathCheckBox.h"

#include "controls/PathButton.h"

const TClassInfo& TvxPathCheckBox::StaticClassInfo() { return ClassInfoOf<TvxPathCheckBox>("TvxPathCheckBox"); }

void TvxPathCheckBox::DescribeClass(TClassBuilder<TvxPathCheckBox>& c) {
  c.Property("Path", &TvxPathCheckBox::Path, &TvxPathCheckBox::SetPath);
}

TvxPathCheckBox::TvxPathCheckBox(TComponent* AOwner)
    : TvxCheckBox(AOwner), FPath(std::make_unique<TvxPathData>()) {
  FPath->OnChanged.Bind(this, &TvxPathCheckBox::PathChanged);
}

TvxPathCheckBox::~TvxPathCheckBox() = default;

void TvxPathCheckBox::PathChanged(TPersistent*) { UpdatePath(); }

void TvxPathCheckBox::UpdatePath() { ShowPathInStyle(*this, *FPath); }

void TvxPathCheckBox::ApplyStyle() {
  const TWeak<TvxPathCheckBox> self(this);
  inherited::ApplyStyle();
  if (!self) return;
  // A copy made after the box was checked shows it checked at once.
  if (IsChecked()) {
    StartTriggerAnimation(this, "IsChecked");
    // The weak reference is asked again after each call that may have freed the box.
    if (self) ApplyTriggerEffect(this, "IsChecked");
  }
  if (self) UpdatePath();
}
