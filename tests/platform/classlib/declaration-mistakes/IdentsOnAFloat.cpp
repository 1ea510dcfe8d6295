// expect: only an integer property takes identifiers
#include "classlib/Cursors.h"
#include "classlib/classlib.h"

class TGood : public TComponent {
  DECLARE_CLASS(TGood, TComponent)
  static void DescribeClass(TClassBuilder<TGood>& c) {
    // Idents is chained onto a property whose getter returns float and whose setter takes one, so
    // the registration itself compiles up to this call and stops there.
    c.Property("Width", &TGood::Width, &TGood::SetWidth).Idents(CursorIdents);
  }

 public:
  using TComponent::TComponent;
  float Width() const { return FWidth; }
  void SetWidth(float V) { FWidth = V; }

 private:
  float FWidth = 0;
};

const TClassInfo& TGood::StaticClassInfo() { return ClassInfoOf<TGood>("TGood"); }
