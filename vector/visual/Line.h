#pragma once
// A stroked line across the shape rectangle: its diagonal, its top edge or its left edge. It never fills.
#include "visual/Shape.h"

enum TvxLineType { vgLineNormal, vgLineHorizontal, vgLineVertical };
template <>
const TEnumNames& EnumNames<TvxLineType>();

class TvxLine : public TvxShape {
  DECLARE_CLASS(TvxLine, TvxShape)
  static void DescribeClass(TClassBuilder<TvxLine>& c);

 public:
  explicit TvxLine(TComponent* AOwner);

  TvxLineType LineType() const { return FLineType; }
  void SetLineType(TvxLineType Value);

  void Paint() override;

 protected:
  ~TvxLine() override = default;

 private:
  TvxLineType FLineType = vgLineNormal;
};
