// expect: compiles
// Private DescribeClass and constructor are reached all the same.
#include "classlib/classlib.h"

class TGood : public TComponent {
  DECLARE_CLASS(TGood, TComponent)

 private:
  static void DescribeClass(TClassBuilder<TGood>& c) { c.Property("Tally", &TGood::Tally, &TGood::SetTally); }
  explicit TGood(TComponent* AOwner) : TComponent(AOwner) {}

 public:
  int Tally() const { return FTally; }
  void SetTally(int V) { FTally = V; }

 private:
  int FTally = 0;
};

const TClassInfo& TGood::StaticClassInfo() { return ClassInfoOf<TGood>("TGood"); }
