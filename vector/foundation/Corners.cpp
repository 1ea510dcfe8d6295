/*
 * Holds the value names of the corner, corner-type and side enums; each list follows its enum's
 * declaration order and is built once, on first use.
 */
#include "Corners.h"

template <>
const TEnumNames& EnumNames<TvxCorner>() {
  static const TEnumNames names{"vgCornerTopLeft", "vgCornerTopRight", "vgCornerBottomLeft", "vgCornerBottomRight"};
  return names;
}

template <>
const TEnumNames& EnumNames<TvxCornerType>() {
  static const TEnumNames names{"vgCornerRound", "vgCornerBevel", "vgCornerInnerRound", "vgCornerInnerLine"};
  return names;
}

template <>
const TEnumNames& EnumNames<TvxSide>() {
  static const TEnumNames names{"vgSideTop", "vgSideLeft", "vgSideBottom", "vgSideRight"};
  return names;
}
