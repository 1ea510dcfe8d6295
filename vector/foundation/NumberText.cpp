#include "NumberText.h"

#include <algorithm>
#include <cfloat>
#include <charconv>
#include <system_error>

#include "classlib/Errors.h"

namespace {

bool IsTrimmed(char C) { return static_cast<unsigned char>(C) <= 32; }

std::string_view TrimControls(std::string_view Text) {
  while (!Text.empty() && IsTrimmed(Text.front())) Text.remove_prefix(1);
  while (!Text.empty() && IsTrimmed(Text.back())) Text.remove_suffix(1);
  return Text;
}

bool IsDigit(char C) { return C >= '0' && C <= '9'; }

[[noreturn]] void RaiseNotAFloat(std::string_view Text) {
  throw EConvertError(FormatMessage("'%s' is not a valid floating point value", {std::string(Text)}));
}

// The decimal order of magnitude of a number that passed the grammar check: enough to tell overflow from
// underflow when a single cannot hold it.
long OrderOfMagnitude(std::string_view Text) {
  size_t i = 0;
  if (Text[i] == '+' || Text[i] == '-') ++i;
  long integerDigits = 0, index = 0, leading = -1;
  bool seenPoint = false;
  for (; i < Text.size() && (IsDigit(Text[i]) || Text[i] == '.'); ++i) {
    if (Text[i] == '.') {
      seenPoint = true;
      continue;
    }
    if (!seenPoint) ++integerDigits;
    if (leading < 0 && Text[i] != '0') leading = index;
    ++index;
  }
  long exponent = 0;
  if (i < Text.size()) {
    ++i;  // 'e' or 'E'
    bool negative = false;
    if (Text[i] == '+' || Text[i] == '-') negative = Text[i++] == '-';
    for (; i < Text.size(); ++i) exponent = std::min(exponent * 10 + (Text[i] - '0'), 100000L);
    if (negative) exponent = -exponent;
  }
  return integerDigits - leading - 1 + exponent;
}

}  // namespace

std::string FloatToText(float Value) {
  // Written text must always read back: NaN becomes 0 and infinities the largest finite single.
  if (std::isnan(Value)) return "0";
  if (std::isinf(Value)) Value = std::copysign(FLT_MAX, Value);
  char buffer[64];
  std::to_chars_result result;
  if (Value - std::trunc(Value) == 0) {
    if (Value == 0) return "0";  // also for -0
    result = std::to_chars(buffer, buffer + sizeof buffer, Value, std::chars_format::fixed, 0);
  } else {
    result = std::to_chars(buffer, buffer + sizeof buffer, Value, std::chars_format::fixed, 3);
  }
  std::string text(buffer, result.ptr);
  if (text == "-0.000") return "0.000";
  return text;
}

float TextToFloat(std::string_view Text) {
  std::string_view number = TrimControls(Text);
  size_t i = 0;
  if (i < number.size() && (number[i] == '+' || number[i] == '-')) ++i;
  size_t mantissaDigits = 0;
  while (i < number.size() && IsDigit(number[i])) ++i, ++mantissaDigits;
  if (i < number.size() && number[i] == '.') {
    ++i;
    while (i < number.size() && IsDigit(number[i])) ++i, ++mantissaDigits;
  }
  if (mantissaDigits == 0) RaiseNotAFloat(Text);
  if (i < number.size() && (number[i] == 'e' || number[i] == 'E')) {
    ++i;
    if (i < number.size() && (number[i] == '+' || number[i] == '-')) ++i;
    size_t exponentDigits = 0;
    while (i < number.size() && IsDigit(number[i])) ++i, ++exponentDigits;
    if (exponentDigits == 0) RaiseNotAFloat(Text);
  }
  if (i != number.size()) RaiseNotAFloat(Text);

  // from_chars takes no '+'; the grammar above already kept out "inf", "nan" and hex forms it would accept.
  std::string_view digits = number;
  if (digits.front() == '+') digits.remove_prefix(1);
  float value = 0;
  auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value, std::chars_format::general);
  if (ec == std::errc::result_out_of_range) {
    if (OrderOfMagnitude(number) > 0) RaiseNotAFloat(Text);  // too large for a single
    return number.front() == '-' ? -0.0f : 0.0f;             // too small: underflows to zero
  }
  if (ec != std::errc() || end != digits.data() + digits.size()) RaiseNotAFloat(Text);
  return value;
}
