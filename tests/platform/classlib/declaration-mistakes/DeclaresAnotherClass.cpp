// expect: DECLARE_CLASS must name the class it is in
#include "classlib/classlib.h"

class TOther : public TComponent {
  DECLARE_CLASS(TOther, TComponent)

 public:
  using TComponent::TComponent;
};

class TGood : public TOther {
  DECLARE_CLASS(TOther, TComponent)

 public:
  using TOther::TOther;
};
