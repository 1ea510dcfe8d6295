#include "visual/Layout.h"

const TClassInfo& TvxLayout::StaticClassInfo() { return ClassInfoOf<TvxLayout>("TvxLayout"); }

void TvxLayout::DescribeClass(TClassBuilder<TvxLayout>& c) {
  c.Property("HitTest", &TvxLayout::HitTest, &TvxLayout::SetHitTest).Default(false);
}

TvxLayout::TvxLayout(TComponent* AOwner) : TvxVisualObject(AOwner) { SetHitTest(false); }
