#pragma once
// Easing: elapsed time t of a run of length d turned into a value from b to b + c. Results are not clamped
// (elastic and back overshoot). The 3D animations use these too.
#include "classlib/classlib.h"

enum TvxInterpolationType {
  vgInterpolationLinear,
  vgInterpolationQuadratic,
  vgInterpolationCubic,
  vgInterpolationQuartic,
  vgInterpolationQuintic,
  vgInterpolationSinusoidal,
  vgInterpolationExponential,
  vgInterpolationCircular,
  vgInterpolationElastic,
  vgInterpolationBack,
  vgInterpolationBounce
};
enum TvxAnimationType { vgAnimationIn, vgAnimationOut, vgAnimationInOut };

template <>
const TEnumNames& EnumNames<TvxInterpolationType>();
template <>
const TEnumNames& EnumNames<TvxAnimationType>();

double InterpolateLinear(double t, double b, double c, double d);
double InterpolateQuadratic(double t, double b, double c, double d, TvxAnimationType AType);
double InterpolateCubic(double t, double b, double c, double d, TvxAnimationType AType);
double InterpolateQuartic(double t, double b, double c, double d, TvxAnimationType AType);
double InterpolateQuintic(double t, double b, double c, double d, TvxAnimationType AType);
double InterpolateSinusoidal(double t, double b, double c, double d, TvxAnimationType AType);
double InterpolateExponential(double t, double b, double c, double d, TvxAnimationType AType);
double InterpolateCircular(double t, double b, double c, double d, TvxAnimationType AType);
// Amplitude a and period p; 0 takes the defaults (c, and 0.3 d or, in and out, 0.45 d).
double InterpolateElastic(double t, double b, double c, double d, double a, double p, TvxAnimationType AType);
// Overshoot s; 0 takes the default 1.70158.
double InterpolateBack(double t, double b, double c, double d, double s, TvxAnimationType AType);
double InterpolateBounce(double t, double b, double c, double d, TvxAnimationType AType);

// The easing of AKind with the default elastic and back parameters.
double Interpolate(TvxInterpolationType AKind, double t, double b, double c, double d, TvxAnimationType AType);
