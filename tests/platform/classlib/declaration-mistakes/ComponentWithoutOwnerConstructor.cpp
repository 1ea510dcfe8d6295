// expect: a component class needs a constructor taking its owner
#include "classlib/classlib.h"

class TGood : public TComponent {
  DECLARE_CLASS(TGood, TComponent)

 public:
  TGood() : TComponent(nullptr) {}
};

const TClassInfo& TGood::StaticClassInfo() { return ClassInfoOf<TGood>("TGood"); }
