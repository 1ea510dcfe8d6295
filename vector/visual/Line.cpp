/*
 * Draws one stroked line from the top left corner of the shape rectangle, with LineType choosing
 * where it ends. A changed type marks the effects dirty and repaints.
 */
#include "visual/Line.h"

#include "foundation/Canvas.h"

template <>
const TEnumNames& EnumNames<TvxLineType>() {
  static const TEnumNames names{"vgLineNormal", "vgLineHorizontal", "vgLineVertical"};
  return names;
}

const TClassInfo& TvxLine::StaticClassInfo() { return ClassInfoOf<TvxLine>("TvxLine"); }

void TvxLine::DescribeClass(TClassBuilder<TvxLine>& c) {
  DescribeStroke(c);
  c.Property("LineType", &TvxLine::LineType, &TvxLine::SetLineType).Default(vgLineNormal);
}

TvxLine::TvxLine(TComponent* AOwner) : TvxShape(AOwner) {}

void TvxLine::SetLineType(TvxLineType Value) {
  if (Value == FLineType) return;
  FLineType = Value;
  // An effect drawn from the old line would otherwise keep showing it.
  SetEffectsDirty();
  Repaint();
}

void TvxLine::Paint() {
  TvxCanvas* canvas = GetCanvas();
  if (!canvas) return;
  const TvxRect r = ShapeRect();
  // In a rectangle from (0, 0) to (100, 40) the line ends at (100, 40), or at (100, 0) when
  // horizontal and (0, 40) when vertical.
  TvxPoint p2{r.Right, r.Bottom};
  if (FLineType == vgLineHorizontal)
    p2 = {r.Right, r.Top};
  else if (FLineType == vgLineVertical)
    p2 = {r.Left, r.Bottom};
  canvas->DrawLine({r.Left, r.Top}, p2, GetAbsoluteOpacity());
}
