/*
 * Turns elapsed time into an eased value, one function per curve, with Interpolate picking the
 * curve by its kind. The curves work on progress: u = t / d runs 0..1 over the whole run, and v =
 * t / (d / 2) runs 0..2 so that an in-and-out curve can treat v < 1 as its first half. In starts
 * slowly, Out is its mirror image, and any other animation type takes the in-and-out branch. No
 * state is kept between calls, and d is a divisor, so it has to be non-zero.
 */
#include "foundation/Easing.h"

#include <cmath>
#include <numbers>

template <>
const TEnumNames& EnumNames<TvxInterpolationType>() {
  static const TEnumNames names{"vgInterpolationLinear",      "vgInterpolationQuadratic", "vgInterpolationCubic",
                                "vgInterpolationQuartic",     "vgInterpolationQuintic",   "vgInterpolationSinusoidal",
                                "vgInterpolationExponential", "vgInterpolationCircular",  "vgInterpolationElastic",
                                "vgInterpolationBack",        "vgInterpolationBounce"};
  return names;
}

template <>
const TEnumNames& EnumNames<TvxAnimationType>() {
  static const TEnumNames names{"vgAnimationIn", "vgAnimationOut", "vgAnimationInOut"};
  return names;
}

namespace {
constexpr double Pi = std::numbers::pi;
}

double InterpolateLinear(double t, double b, double c, double d) { return c * t / d + b; }

// With b = 0, c = 100 and d = 10, t = 5 gives 25 for In, 75 for Out and 50 for in and out, where
// both halves meet at c / 2.
double InterpolateQuadratic(double t, double b, double c, double d, TvxAnimationType AType) {
  const double u = t / d, v = t / (d / 2);
  switch (AType) {
    case vgAnimationIn: return c * u * u + b;
    case vgAnimationOut: return -c * u * (u - 2) + b;
    default: {
      if (v < 1) return c / 2 * v * v + b;
      const double w = v - 1;
      return -c / 2 * (w * (w - 2) - 1) + b;
    }
  }
}

double InterpolateCubic(double t, double b, double c, double d, TvxAnimationType AType) {
  const double u = t / d, v = t / (d / 2);
  switch (AType) {
    case vgAnimationIn: return c * u * u * u + b;
    case vgAnimationOut: return c * (std::pow(u - 1, 3) + 1) + b;
    default: {
      if (v < 1) return c / 2 * v * v * v + b;
      // Measured back from the end, w runs from -1 to 0, so the bracket grows from 1 to 2 and the
      // value from c / 2 to c.
      const double w = v - 2;
      return c / 2 * (w * w * w + 2) + b;
    }
  }
}

double InterpolateQuartic(double t, double b, double c, double d, TvxAnimationType AType) {
  const double u = t / d, v = t / (d / 2);
  switch (AType) {
    case vgAnimationIn: return c * std::pow(u, 4) + b;
    // An even power loses the sign of u - 1, so the leading minus turns the curve over; the odd
    // powers of the cubic and quintic curves keep the sign and need none.
    case vgAnimationOut: return -c * (std::pow(u - 1, 4) - 1) + b;
    default: {
      if (v < 1) return c / 2 * std::pow(v, 4) + b;
      return -c / 2 * (std::pow(v - 2, 4) - 2) + b;
    }
  }
}

double InterpolateQuintic(double t, double b, double c, double d, TvxAnimationType AType) {
  const double u = t / d, v = t / (d / 2);
  switch (AType) {
    case vgAnimationIn: return c * std::pow(u, 5) + b;
    case vgAnimationOut: return c * (std::pow(u - 1, 5) + 1) + b;
    default: {
      if (v < 1) return c / 2 * std::pow(v, 5) + b;
      return c / 2 * (std::pow(v - 2, 5) + 2) + b;
    }
  }
}

double InterpolateSinusoidal(double t, double b, double c, double d, TvxAnimationType AType) {
  const double u = t / d;
  switch (AType) {
    case vgAnimationIn: return -c * std::cos(u * Pi / 2) + c + b;
    case vgAnimationOut: return c * std::sin(u * Pi / 2) + b;
    // One half wave of the cosine covers the whole run, so this branch needs no split at the
    // middle.
    default: return -c / 2 * (std::cos(Pi * u) - 1) + b;
  }
}

double InterpolateExponential(double t, double b, double c, double d, TvxAnimationType AType) {
  const double u = t / d, v = t / (d / 2);
  switch (AType) {
    // The power of two never reaches 0: at t = 0 it is still 2^-10, which would start the curve c
    // / 1024 away from b. The exact tests on t here and below make the ends land on b and b + c.
    case vgAnimationIn: return t == 0 ? b : c * std::exp2(10 * (u - 1)) + b;
    case vgAnimationOut: return t == d ? b + c : c * (1 - std::exp2(-10 * u)) + b;
    default:
      if (t == 0) return b;
      if (t == d) return b + c;
      if (v < 1) return c / 2 * std::exp2(10 * (v - 1)) + b;
      return c / 2 * (2 - std::exp2(-10 * (v - 1))) + b;
  }
}

// Within 0..d the square roots get arguments from 0 to 1; a t past d makes 1 - u * u negative and
// the In result NaN.
double InterpolateCircular(double t, double b, double c, double d, TvxAnimationType AType) {
  const double u = t / d, v = t / (d / 2);
  switch (AType) {
    case vgAnimationIn: return -c * (std::sqrt(1 - u * u) - 1) + b;
    case vgAnimationOut: return c * std::sqrt(1 - (u - 1) * (u - 1)) + b;
    default: {
      if (v < 1) return -c / 2 * (std::sqrt(1 - v * v) - 1) + b;
      const double w = v - 2;
      return c / 2 * (std::sqrt(1 - w * w) + 1) + b;
    }
  }
}

double InterpolateElastic(double t, double b, double c, double d, double a, double p, TvxAnimationType AType) {
  if (t == 0) return b;
  const double u = t / d, v = t / (d / 2);
  const bool InOut = AType != vgAnimationIn && AType != vgAnimationOut;
  // The decaying sine only approaches its ends, so start and finish are returned exactly.
  if (InOut ? v == 2 : u == 1) return b + c;
  if (p == 0) p = InOut ? 0.45 * d : 0.3 * d;
  double s;
  // s shifts the sine so that a * sin(2 * Pi * s / p) equals c, which joins the swing to the ends.
  // An amplitude below |c| cannot do that and is replaced by c, sign included, with a quarter
  // period as shift. The test for 0 also covers c = 0, where c / a would be 0 / 0.
  if (a == 0 || a < std::abs(c)) {
    a = c;
    s = p / 4;
  } else {
    // Here a >= |c|, so asin gets a value in -1..1: c = 100 and a = 200 give asin(0.5) and a shift
    // of p / 12.
    s = p / (2 * Pi) * std::asin(c / a);
  }
  switch (AType) {
    case vgAnimationIn: return -(a * std::exp2(10 * (u - 1)) * std::sin(((u - 1) * d - s) * 2 * Pi / p)) + b;
    case vgAnimationOut: return a * std::exp2(-10 * u) * std::sin((u * d - s) * 2 * Pi / p) + c + b;
    default: {
      const double w = v - 1;
      if (v < 1) return -0.5 * a * std::exp2(10 * w) * std::sin((w * d - s) * 2 * Pi / p) + b;
      return 0.5 * a * std::exp2(-10 * w) * std::sin((w * d - s) * 2 * Pi / p) + c + b;
    }
  }
}

double InterpolateBack(double t, double b, double c, double d, double s, TvxAnimationType AType) {
  if (s == 0) s = 1.70158;
  const double u = t / d, v = t / (d / 2);
  switch (AType) {
    // The bracket is negative until u = s / (s + 1), about 0.63 for the default, so the value
    // first moves away from the target, by about a tenth of c at most.
    case vgAnimationIn: return c * u * u * ((s + 1) * u - s) + b;
    case vgAnimationOut: {
      const double w = u - 1;
      return c * (w * w * ((s + 1) * w + s) + 1) + b;
    }
    default: {
      // Each half covers only c / 2, so s grows to about 2.595 by default, which keeps the
      // overshoot near a tenth of the whole c.
      s *= 1.525;
      if (v < 1) return c / 2 * v * v * ((s + 1) * v - s) + b;
      const double w = v - 2;
      return c / 2 * (w * w * ((s + 1) * w + s) + 2) + b;
    }
  }
}

namespace {

// Four parabolas of the same steepness, 7.5625 = 2.75 * 2.75, meet at the full value c. The second
// is centred at 1.5 / 2.75 with its low point at 0.75 c; at its edges, 0.5 / 2.75 away, it adds
// the missing 0.25 c.
double BounceOut(double t, double b, double c, double d) {
  double u = t / d;
  if (u < 1 / 2.75) return c * 7.5625 * u * u + b;
  if (u < 2 / 2.75) {
    u -= 1.5 / 2.75;
    return c * (7.5625 * u * u + 0.75) + b;
  }
  if (u < 2.5 / 2.75) {
    u -= 2.25 / 2.75;
    return c * (7.5625 * u * u + 0.9375) + b;
  }
  u -= 2.625 / 2.75;
  return c * (7.5625 * u * u + 0.984375) + b;
}

// Mirrors BounceOut in both time and value; b is added last so that it is not mirrored as well.
double BounceIn(double t, double b, double c, double d) { return c - BounceOut(d - t, 0, c, d) + b; }

}  // namespace

double InterpolateBounce(double t, double b, double c, double d, TvxAnimationType AType) {
  switch (AType) {
    case vgAnimationIn: return BounceIn(t, b, c, d);
    case vgAnimationOut: return BounceOut(t, b, c, d);
    default:
      // Each half plays a full bounce at double speed and half height. The inner calls get 0 for
      // b, as the factor 0.5 would otherwise halve b too.
      if (t < d / 2) return BounceIn(2 * t, 0, c, d) * 0.5 + b;
      return BounceOut(2 * t - d, 0, c, d) * 0.5 + c * 0.5 + b;
  }
}

double Interpolate(TvxInterpolationType AKind, double t, double b, double c, double d, TvxAnimationType AType) {
  switch (AKind) {
    case vgInterpolationQuadratic: return InterpolateQuadratic(t, b, c, d, AType);
    case vgInterpolationCubic: return InterpolateCubic(t, b, c, d, AType);
    case vgInterpolationQuartic: return InterpolateQuartic(t, b, c, d, AType);
    case vgInterpolationQuintic: return InterpolateQuintic(t, b, c, d, AType);
    case vgInterpolationSinusoidal: return InterpolateSinusoidal(t, b, c, d, AType);
    case vgInterpolationExponential: return InterpolateExponential(t, b, c, d, AType);
    case vgInterpolationCircular: return InterpolateCircular(t, b, c, d, AType);
    // The zeros ask the elastic and back curves for their default parameters.
    case vgInterpolationElastic: return InterpolateElastic(t, b, c, d, 0, 0, AType);
    case vgInterpolationBack: return InterpolateBack(t, b, c, d, 0, AType);
    case vgInterpolationBounce: return InterpolateBounce(t, b, c, d, AType);
    // A kind outside the list is also treated as linear, and AType has no effect there.
    default: return InterpolateLinear(t, b, c, d);
  }
}
