#include "controls/GroupBox.h"

const TClassInfo& TvxGroupBox::StaticClassInfo() { return ClassInfoOf<TvxGroupBox>("TvxGroupBox"); }

void TvxGroupBox::DescribeClass(TClassBuilder<TvxGroupBox>& c) {
  // The title starts at the frame's left, as the style places it.
  c.Property("TextAlign", &TvxGroupBox::TextAlign, &TvxGroupBox::SetTextAlign).Default(vgTextAlignNear);
}

TvxGroupBox::TvxGroupBox(TComponent* AOwner) : TvxTextControl(AOwner) { FTextAlign = vgTextAlignNear; }

const TClassInfo& TvxHudGroupBox::StaticClassInfo() { return ClassInfoOf<TvxHudGroupBox>("TvxHudGroupBox"); }
