// The eleven easings in their three directions against their formulas at sample points, and the edge values.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "foundation/Easing.h"

namespace {

constexpr double Pi = std::numbers::pi;

struct EaseCase {
  TvxInterpolationType Kind;
  TvxAnimationType Type;
  double T;         // with b = 0, c = 1, d = 1 (InOut samples on both halves)
  double Expected;  // worked out by hand from the formula
};

// Back's default overshoot and its in-and-out form.
constexpr double S = 1.70158, S2 = 1.70158 * 1.525;

const EaseCase Cases[] = {
    {vgInterpolationLinear, vgAnimationOut, 0.3, 0.3},
    {vgInterpolationQuadratic, vgAnimationIn, 0.5, 0.25},
    {vgInterpolationQuadratic, vgAnimationOut, 0.5, 0.75},
    {vgInterpolationQuadratic, vgAnimationInOut, 0.25, 0.125},
    {vgInterpolationQuadratic, vgAnimationInOut, 0.75, 0.875},
    {vgInterpolationCubic, vgAnimationIn, 0.5, 0.125},
    {vgInterpolationCubic, vgAnimationOut, 0.5, 0.875},
    {vgInterpolationCubic, vgAnimationInOut, 0.75, 0.9375},
    {vgInterpolationQuartic, vgAnimationIn, 0.5, 0.0625},
    {vgInterpolationQuartic, vgAnimationOut, 0.5, 0.9375},
    {vgInterpolationQuartic, vgAnimationInOut, 0.25, 0.03125},
    {vgInterpolationQuintic, vgAnimationIn, 0.5, 0.03125},
    {vgInterpolationQuintic, vgAnimationOut, 0.5, 0.96875},
    {vgInterpolationQuintic, vgAnimationInOut, 0.75, 0.984375},
    {vgInterpolationSinusoidal, vgAnimationIn, 0.5, 1 - std::cos(Pi / 4)},
    {vgInterpolationSinusoidal, vgAnimationOut, 0.5, std::sin(Pi / 4)},
    {vgInterpolationSinusoidal, vgAnimationInOut, 0.25, -0.5 * (std::cos(Pi / 4) - 1)},
    {vgInterpolationExponential, vgAnimationIn, 0.0, 0.0},
    {vgInterpolationExponential, vgAnimationIn, 0.5, std::exp2(-5)},
    {vgInterpolationExponential, vgAnimationOut, 1.0, 1.0},
    {vgInterpolationExponential, vgAnimationOut, 0.5, 1 - std::exp2(-5)},
    {vgInterpolationExponential, vgAnimationInOut, 0.25, 0.5 * std::exp2(-5)},
    {vgInterpolationExponential, vgAnimationInOut, 0.75, 0.5 * (2 - std::exp2(-5))},
    {vgInterpolationCircular, vgAnimationIn, 0.5, 1 - std::sqrt(0.75)},
    {vgInterpolationCircular, vgAnimationOut, 0.5, std::sqrt(0.75)},
    {vgInterpolationCircular, vgAnimationInOut, 0.75, 0.5 * (std::sqrt(0.75) + 1)},
    // Elastic: a = c = 1 and s = p / 4 with p = 0.3 (0.45 in and out).
    {vgInterpolationElastic, vgAnimationIn, 0.5, -(std::exp2(-5) * std::sin((-0.5 - 0.075) * 2 * Pi / 0.3))},
    {vgInterpolationElastic, vgAnimationOut, 0.5, std::exp2(-5) * std::sin((0.5 - 0.075) * 2 * Pi / 0.3) + 1},
    {vgInterpolationElastic, vgAnimationInOut, 0.25,
     -0.5 * std::exp2(-5) * std::sin((-0.5 - 0.1125) * 2 * Pi / 0.45)},
    {vgInterpolationElastic, vgAnimationInOut, 0.75,
     0.5 * std::exp2(-5) * std::sin((0.5 - 0.1125) * 2 * Pi / 0.45) + 1},
    {vgInterpolationElastic, vgAnimationOut, 1.0, 1.0},
    {vgInterpolationBack, vgAnimationIn, 0.5, 0.25 * ((S + 1) * 0.5 - S)},
    {vgInterpolationBack, vgAnimationOut, 0.5, 0.25 * ((S + 1) * -0.5 + S) + 1},
    {vgInterpolationBack, vgAnimationInOut, 0.25, 0.5 * 0.25 * ((S2 + 1) * 0.5 - S2)},
    {vgInterpolationBack, vgAnimationInOut, 0.75, 0.5 * (0.25 * ((S2 + 1) * -0.5 + S2) + 2)},
    {vgInterpolationBounce, vgAnimationOut, 0.2, 7.5625 * 0.04},
    {vgInterpolationBounce, vgAnimationOut, 0.5, 7.5625 * std::pow(0.5 - 1.5 / 2.75, 2) + 0.75},
    {vgInterpolationBounce, vgAnimationOut, 0.8, 7.5625 * std::pow(0.8 - 2.25 / 2.75, 2) + 0.9375},
    {vgInterpolationBounce, vgAnimationOut, 0.95, 7.5625 * std::pow(0.95 - 2.625 / 2.75, 2) + 0.984375},
    {vgInterpolationBounce, vgAnimationIn, 0.8, 1 - 7.5625 * 0.04},
    {vgInterpolationBounce, vgAnimationInOut, 0.1, (1 - 7.5625 * std::pow(0.8 - 2.25 / 2.75, 2) - 0.9375) * 0.5},
    {vgInterpolationBounce, vgAnimationInOut, 0.6, 7.5625 * 0.04 * 0.5 + 0.5},
};

}  // namespace

TEST(Easing, EachKindAndDirectionFollowsItsFormula) {
  for (const EaseCase& C : Cases)
    EXPECT_NEAR(Interpolate(C.Kind, C.T, 0, 1, 1, C.Type), C.Expected, 1e-12)
        << EnumNames<TvxInterpolationType>()[C.Kind] << " " << EnumNames<TvxAnimationType>()[C.Type] << " t=" << C.T;
}

TEST(Easing, StartAndChangeScaleTheCurve) {
  // b and c shift and stretch every curve the same way: 10 + 4 * f(t).
  for (int K = vgInterpolationLinear; K <= vgInterpolationBounce; ++K)
    for (int A = vgAnimationIn; A <= vgAnimationInOut; ++A) {
      const auto Kind = TvxInterpolationType(K);
      const auto Type = TvxAnimationType(A);
      const double Unit = Interpolate(Kind, 0.6, 0, 1, 2, Type);
      EXPECT_NEAR(Interpolate(Kind, 0.6, 10, 4, 2, Type), 10 + 4 * Unit, 1e-9) << K << " " << A;
      // Every curve starts at b and ends at b + c.
      EXPECT_NEAR(Interpolate(Kind, 0, 10, 4, 2, Type), 10, 1e-9) << K << " " << A;
      EXPECT_NEAR(Interpolate(Kind, 2, 10, 4, 2, Type), 14, 1e-9) << K << " " << A;
    }
}

TEST(Easing, ElasticAndBackTakeTheirParameters) {
  // An amplitude above |c| keeps it and shifts the phase by arcsin(c / a).
  const double P = 0.5, A = 2, Shift = P / (2 * Pi) * std::asin(1 / A);
  EXPECT_NEAR(InterpolateElastic(0.4, 0, 1, 1, A, P, vgAnimationOut),
              A * std::exp2(-4) * std::sin((0.4 - Shift) * 2 * Pi / P) + 1, 1e-12);
  EXPECT_NEAR(InterpolateBack(0.5, 0, 1, 1, 3, vgAnimationIn), 0.25 * (4 * 0.5 - 3), 1e-12);
  // Back In with the default overshoot dips about a tenth below the start early on.
  double Lowest = 0;
  for (int I = 0; I <= 100; ++I) Lowest = std::min(Lowest, InterpolateBack(I / 100.0, 0, 1, 1, 0, vgAnimationIn));
  EXPECT_NEAR(Lowest, -0.1, 0.005);
}
