/*
 * Converts numbers, points and colours to text and back, and splits text into tokens for those
 * readers and for the mesh and bounds. FloatToText3D picks integer, fixed or exponent form by the
 * size of the value, and Point3DToString builds on it. Bad input is handled in two ways:
 * TextToFloat3D throws, while the point and colour readers return zero. GetToken3D consumes its
 * string; GetTokenAt3D moves a position through an unchanged one.
 */
#include "values/Text3D.h"

#include <cfloat>
#include <charconv>
#include <cmath>

#include "classlib/Errors.h"
#include "foundation/NumberText.h"

namespace {

// The cast matters where char is signed: bytes from 128 up, as in UTF-8 text, would be negative
// and count as blanks.
bool IsBlank(char C) { return static_cast<unsigned char>(C) <= 32; }

// The result points into the caller's text and is valid only as long as that text.
std::string_view Trim(std::string_view S) {
  while (!S.empty() && IsBlank(S.front())) S.remove_prefix(1);
  while (!S.empty() && IsBlank(S.back())) S.remove_suffix(1);
  return S;
}

// Drops trailing zeros after a decimal point, then a bare point.
void DropTrailingZeros(std::string& Digits) {
  // Without a point the zeros are significant: 100000.3 is rounded to "100000" and must stay so.
  // With one, "2.500" becomes "2.5" and "3.000" becomes "3".
  if (Digits.find('.') == std::string::npos) return;
  while (Digits.back() == '0') Digits.pop_back();
  if (Digits.back() == '.') Digits.pop_back();
}

std::string ToChars(double Value, std::chars_format Format, int Precision) {
  char buffer[400];
  auto result = std::to_chars(buffer, buffer + sizeof buffer, Value, Format, Precision);
  return std::string(buffer, result.ptr);
}

}  // namespace

std::string FloatToText3D(float Value) {
  // Written text must always read back (a project document stops loading at a bad number): NaN becomes 0 and
  // infinities the largest finite single, as in the vector engine.
  if (std::isnan(Value)) return "0";
  const double value = std::isinf(Value) ? std::copysign(double(FLT_MAX), Value) : Value;
  // Exactly, also beyond 64-bit integers (every single from 2^24 on is integral).
  if (std::trunc(value) == value) return value == 0 ? "0" : ToChars(value, std::chars_format::fixed, 0);
  const double magnitude = std::fabs(value);
  // The single nearest 0.00001 lies just below it and so takes the exponent form, "1E-5".
  if (magnitude < 0.00001 || magnitude >= 1000000) {
    std::string text = ToChars(value, std::chars_format::scientific, 5);
    const size_t e = text.find('e');
    std::string mantissa = text.substr(0, e);
    DropTrailingZeros(mantissa);
    int exponent = 0;
    // from_chars accepts a minus but no plus, so a plus is stepped over. Parsing also removes the
    // padding: "1.23457e+06" ends as "1.23457E6".
    std::from_chars(text.data() + e + 1 + (text[e + 1] == '+'), text.data() + text.size(), exponent);
    return mantissa + "E" + std::to_string(exponent);
  }
  int integralDigits = 1;
  for (double whole = std::trunc(magnitude); whole >= 10; whole /= 10) ++integralDigits;
  // Integral digits and decimals add up to six, and a leading 0 counts as one: 123.456 gets three
  // decimals, 0.333333 five. The magnitude is below 1000000 here, so the precision cannot become
  // negative.
  std::string text = ToChars(value, std::chars_format::fixed, 6 - integralDigits);
  DropTrailingZeros(text);
  return text;
}

float TextToFloat3D(std::string_view Text) {
  // The grammar and trimming are the vector engine's; only the message differs.
  try {
    return TextToFloat(Text);
  } catch (const EConvertError&) {
    throw EConvertError("\"" + std::string(Text) + "\" is an invalid float");
  }
}

std::string Point3DToString(const TdxPoint& P) {
  // Appended rather than "(" + ...: g++ 12 warns falsely (-Wrestrict) on a literal prepended to a temporary.
  std::string Text = "(";
  Text.append(FloatToText3D(P.X)).append(",").append(FloatToText3D(P.Y)).append(",").append(FloatToText3D(P.Z));
  return Text.append(")");
}

TdxPoint StringToPoint3D(std::string_view Text) {
  std::string s(Text);
  // Takes off the empty token before the opening bracket. In text without that bracket the first
  // number would be lost here.
  GetToken3D(s, ",()", "");
  try {
    const float x = TextToFloat3D(GetToken3D(s, ",()", ""));
    const float y = TextToFloat3D(GetToken3D(s, ",()", ""));
    const float z = TextToFloat3D(GetToken3D(s, ",()", ""));
    return {x, y, z};
  } catch (const EConvertError&) {
    return {};
  }
}

std::string ColorToString3D(uint32_t Color) {
  static const char* hex = "0123456789ABCDEF";
  std::string text = "#";
  for (int shift = 28; shift >= 0; shift -= 4) text += hex[(Color >> shift) & 15];
  return text;
}

uint32_t StringToColor3D(std::string_view Text) {
  if (Text.size() == 1 && Text[0] == '\0') return 0;
  std::string_view s = Trim(Text);
  bool negative = false;
  if (!s.empty() && (s.front() == '+' || s.front() == '-')) {
    negative = s.front() == '-';
    s.remove_prefix(1);
  }
  int base = 10;
  if (!s.empty() && (s.front() == '#' || s.front() == '$')) {
    base = 16;
    s.remove_prefix(1);
  }
  if (s.empty()) return 0;
  // Decimal text must fit a signed 32-bit integer, hexadecimal text an unsigned one: "#FFFFFFFF"
  // reads, "4294967295" gives 0.
  const uint64_t limit = base == 10 ? (negative ? 0x80000000ull : 0x7FFFFFFFull) : 0xFFFFFFFFull;
  uint64_t magnitude = 0;
  for (char c : s) {
    int digit;
    if (c >= '0' && c <= '9')
      digit = c - '0';
    else if (base == 16 && c >= 'a' && c <= 'f')
      digit = c - 'a' + 10;
    else if (base == 16 && c >= 'A' && c <= 'F')
      digit = c - 'A' + 10;
    else
      return 0;
    magnitude = magnitude * base + digit;
    // Checked after each digit, so magnitude cannot overflow 64 bits however long the text is.
    if (magnitude > limit) return 0;
  }
  // Negative values wrap modulo 2^32: "-1" becomes 0xFFFFFFFF.
  return static_cast<uint32_t>(negative ? 0 - magnitude : magnitude);
}

std::string GetToken3D(std::string& S, std::string_view Separators, std::string_view Stop) {
  std::string token;
  size_t i = 0;
  for (; i < S.size(); ++i) {
    // Stop is tested first, so a character in both sets stays in S.
    if (Stop.find(S[i]) != std::string_view::npos) break;
    if (Separators.find(S[i]) != std::string_view::npos) {
      ++i;
      break;
    }
    token += S[i];
  }
  // The trimmed rest is copied to a new string before S is replaced, as the view still points into
  // S.
  S = std::string(Trim(std::string_view(S).substr(i)));
  return std::string(Trim(token));
}

// In "1 2  3" with a blank as separator, Position goes from 1 to 3, 6 and 7, past the end. A
// separator at Position gives an empty token but is still passed, so with an empty Stop a call
// within the text moves forward and callers' loops end. Unlike in GetToken3D, a run of separators
// counts as one and the token is not trimmed.
std::string GetTokenAt3D(int& Position, std::string_view S, std::string_view Separators, std::string_view Stop) {
  const int length = static_cast<int>(S.size());
  if (Position < 1) Position = 1;
  std::string token;
  while (Position <= length) {
    const char c = S[Position - 1];
    if (Stop.find(c) != std::string_view::npos || Separators.find(c) != std::string_view::npos) break;
    token += c;
    ++Position;
  }
  while (Position <= length && Separators.find(S[Position - 1]) != std::string_view::npos) ++Position;
  return token;
}
