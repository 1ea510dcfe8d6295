// expect: DescribeClass must be declared as static
#include "classlib/classlib.h"

class TGood : public TComponent {
  DECLARE_CLASS(TGood, TComponent)
  void DescribeClass(TClassBuilder<TGood>& c);

 public:
  using TComponent::TComponent;
};

const TClassInfo& TGood::StaticClassInfo() { return ClassInfoOf<TGood>("TGood"); }
