#pragma once
// Settings that hosts hand to the canvases made for their trees, and the stroke and text settings of a canvas.
#include "classlib/classlib.h"

enum TvxTextRendering { vgAntiAlias, vgLowQuality, vgClearType };

enum TvxStrokeCap { vgCapFlat, vgCapRound };
enum TvxStrokeJoin { vgJoinMiter, vgJoinRound, vgJoinBevel };
enum TvxStrokeDash { vgDashSolid, vgDashDash, vgDashDot, vgDashDashDot, vgDashDashDotDot, vgDashCustom };
enum TvxTextAlign { vgTextAlignCenter, vgTextAlignNear, vgTextAlignFar };

template <>
const TEnumNames& EnumNames<TvxTextRendering>();
template <>
const TEnumNames& EnumNames<TvxStrokeCap>();
template <>
const TEnumNames& EnumNames<TvxStrokeJoin>();
template <>
const TEnumNames& EnumNames<TvxStrokeDash>();
template <>
const TEnumNames& EnumNames<TvxTextAlign>();
