/*
 * Two buttons, one built on the push button and one on the speed button, each own a path and copy
 * it into their style through one shared helper. The copy runs on two occasions: when the path
 * reports a change and after a style has been applied. Neither class draws the icon itself.
 */
#include "controls/PathButton.h"

#include "visual/Path.h"

void ShowPathInStyle(TvxControl& AControl, const TvxPathData& APath) {
  TvxObject* style = AControl.StyleObject();
  auto* part = style ? dynamic_cast<TvxPath*>(style->FindResource("path")) : nullptr;
  // A path that has only a resource name still counts as given, though its data is empty.
  if (!part || (APath.IsEmpty() && APath.ResourceName().empty())) return;
  part->SetData(APath);
}

// Path button

const TClassInfo& TvxPathButton::StaticClassInfo() { return ClassInfoOf<TvxPathButton>("TvxPathButton"); }

void TvxPathButton::DescribeClass(TClassBuilder<TvxPathButton>& c) {
  c.Property("Path", &TvxPathButton::Path, &TvxPathButton::SetPath);
}

TvxPathButton::TvxPathButton(TComponent* AOwner) : TvxButton(AOwner), FPath(std::make_unique<TvxPathData>()) {
  // Editing Path() in place also reaches the style, since the path itself reports the change.
  FPath->OnChanged.Bind(this, &TvxPathButton::PathChanged);
}

TvxPathButton::~TvxPathButton() = default;

void TvxPathButton::PathChanged(TPersistent*) { ShowPathInStyle(*this, *FPath); }

void TvxPathButton::ApplyStyle() {
  const TWeak<TvxPathButton> self(this);
  inherited::ApplyStyle();
  // A newly applied style comes with its own icon, so the path is set again after the inherited
  // call, provided the button outlived it.
  if (self) ShowPathInStyle(*this, *FPath);
}

// Tool path button

const TClassInfo& TvxToolPathButton::StaticClassInfo() {
  return ClassInfoOf<TvxToolPathButton>("TvxToolPathButton");
}

void TvxToolPathButton::DescribeClass(TClassBuilder<TvxToolPathButton>& c) {
  c.Property("Path", &TvxToolPathButton::Path, &TvxToolPathButton::SetPath);
}

TvxToolPathButton::TvxToolPathButton(TComponent* AOwner)
    : TvxSpeedButton(AOwner), FPath(std::make_unique<TvxPathData>()) {
  FPath->OnChanged.Bind(this, &TvxToolPathButton::PathChanged);
}

TvxToolPathButton::~TvxToolPathButton() = default;

void TvxToolPathButton::PathChanged(TPersistent*) { ShowPathInStyle(*this, *FPath); }

void TvxToolPathButton::ApplyStyle() {
  const TWeak<TvxToolPathButton> self(this);
  inherited::ApplyStyle();
  if (self) ShowPathInStyle(*this, *FPath);
}
