#pragma once
// The plain container: an invisible rectangle that holds, places and aligns its children and is not hit itself.
#include "visual/VisualObject.h"

class TvxLayout : public TvxVisualObject {
  DECLARE_CLASS(TvxLayout, TvxVisualObject)
  static void DescribeClass(TClassBuilder<TvxLayout>& c);

 public:
  explicit TvxLayout(TComponent* AOwner);
  // Draws nothing of its own.
  void Paint() override {}

 protected:
  ~TvxLayout() override = default;
};
