#pragma once
// Locale-free number text and the one float-to-integer conversion every engine routine uses.
#include <cmath>
#include <concepts>
#include <limits>
#include <string>
#include <string_view>

namespace numbertext_detail {
template <std::integral T, std::floating_point F>
constexpr T SaturateWhole(F Whole) {
  // Whole is already integral (or infinite); compare in floating point so no cast sees an out-of-range value.
  constexpr F upper = static_cast<F>(std::numeric_limits<T>::max()) + F(1);
  constexpr F lower = static_cast<F>(std::numeric_limits<T>::min());
  if (Whole >= upper) return std::numeric_limits<T>::max();
  if (Whole < lower) return std::numeric_limits<T>::min();
  return static_cast<T>(Whole);
}
}  // namespace numbertext_detail

// Truncates toward zero; NaN gives 0 and values outside T give T's nearest limit (a plain cast is undefined).
template <std::integral T, std::floating_point F>
T SaturatingTrunc(F Value) {
  if (std::isnan(Value)) return 0;
  return numbertext_detail::SaturateWhole<T>(std::trunc(Value));
}

// Rounds to nearest with ties to even (the default rounding mode), saturating like SaturatingTrunc.
template <std::integral T, std::floating_point F>
T SaturatingRound(F Value) {
  if (std::isnan(Value)) return 0;
  return numbertext_detail::SaturateWhole<T>(std::nearbyint(Value));
}

// "2", "-15", "0.500": an integer when integral, else exactly three decimals, always with '.'.
std::string FloatToText(float Value);

// Reads a decimal number with '.' whatever the locale; raises EConvertError on anything else.
float TextToFloat(std::string_view Text);
