// expect: DescribeClass must be declared as static
#include "classlib/classlib.h"

class TGood : public TComponent {
  DECLARE_CLASS(TGood, TComponent)
  static void DescribeClass(TClassBuilder<TComponent>& c);

 public:
  using TComponent::TComponent;
};

const TClassInfo& TGood::StaticClassInfo() { return ClassInfoOf<TGood>("TGood"); }
