// expect: ClassNameDiffersFromTheClass
#include "classlib/classlib.h"

class TGood : public TComponent {
  DECLARE_CLASS(TGood, TComponent)

 public:
  using TComponent::TComponent;
};

// "TGod" lacks one letter of TGood; this mismatch alone triggers the expected error.
const TClassInfo& TGood::StaticClassInfo() { return ClassInfoOf<TGood>("TGod"); }
