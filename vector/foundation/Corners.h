#pragma once
// Which corners and sides of a rectangle are shaped or drawn, and how a shaped corner looks; shared by the path
// builders, the canvases and the rectangle shapes.
#include <cstdint>

#include "classlib/classlib.h"

enum TvxCorner { vgCornerTopLeft, vgCornerTopRight, vgCornerBottomLeft, vgCornerBottomRight };
// Bits 1, 2, 4 and 8 in streams.
using TvxCorners = TSet<TvxCorner>;
inline constexpr TvxCorners AllCorners{vgCornerTopLeft, vgCornerTopRight, vgCornerBottomLeft, vgCornerBottomRight};

// A value outside these is drawn as round (the fixed width keeps such values defined).
enum TvxCornerType : int32_t { vgCornerRound, vgCornerBevel, vgCornerInnerRound, vgCornerInnerLine };

enum TvxSide { vgSideTop, vgSideLeft, vgSideBottom, vgSideRight };
using TvxSides = TSet<TvxSide>;
inline constexpr TvxSides AllSides{vgSideTop, vgSideLeft, vgSideBottom, vgSideRight};

template <>
const TEnumNames& EnumNames<TvxCorner>();
template <>
const TEnumNames& EnumNames<TvxCornerType>();
template <>
const TEnumNames& EnumNames<TvxSide>();
