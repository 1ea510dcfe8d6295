#include "DocumentText.h"

#include <algorithm>
#include <charconv>

#include "classlib/Errors.h"
#include "classlib/Variant.h"
#include "values/Text3D.h"

std::string HexEncode(std::string_view Text) {
  static constexpr char Digits[] = "0123456789ABCDEF";
  std::string r;
  r.reserve(Text.size() * 2);
  for (char c : Text) {
    const auto b = static_cast<unsigned char>(c);
    r += Digits[b >> 4];
    r += Digits[b & 15];
  }
  return r;
}

namespace {
int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}
}  // namespace

std::string HexDecode(std::string_view Text) {
  std::string r;
  r.reserve(Text.size() / 2);
  for (size_t i = 0; i + 1 < Text.size(); i += 2) {
    const int high = HexDigit(Text[i]), low = HexDigit(Text[i + 1]);
    if (high < 0 || low < 0)
      throw EConvertError(FormatMessage("\"%s\" is not a valid integer value", {"$" + std::string(Text.substr(i, 2))}));
    r += static_cast<char>(high * 16 + low);
  }
  return r;
}

TComponentTextSize HexComponentTextSize(std::string_view Text, const TComponentTextSize& Limits) {
  // The component text's lexical states, as far as telling strings and binary data from the rest needs.
  enum { Outside, Quoted, QuoteClosed, CharCode, Binary } state = Outside;
  TComponentTextSize size;
  size_t codeDigits = 0;
  for (size_t i = 0; i + 1 < Text.size() && size.Strings <= Limits.Strings && size.Other <= Limits.Other; i += 2) {
    const int high = HexDigit(Text[i]), low = HexDigit(Text[i + 1]);
    if (high < 0 || low < 0) break;
    const char c = static_cast<char>(high * 16 + low);
    // A doubled quote is one quote inside the string; any other character after a quote is outside it.
    if (state == QuoteClosed) {
      if (c == '\'') {
        ++size.Strings;
        state = Quoted;
        continue;
      }
      state = Outside;
    }
    // The digits of a character code belong to its one character; no code needs more than seven.
    if (state == CharCode) {
      if (c >= '0' && c <= '9') {
        if (++codeDigits > 7) ++size.Other;
        continue;
      }
      state = Outside;
    }
    switch (state) {
      case Outside:
        if (c == '\'') {
          state = Quoted;
        } else if (c == '#') {
          ++size.Strings;
          state = CharCode;
          codeDigits = 0;
        } else if (c == '{') {
          state = Binary;
        } else {
          ++size.Other;
        }
        break;
      case Quoted:
        // A string ends at its line's end, where the reader refuses it.
        if (c == '\'') {
          state = QuoteClosed;
        } else if (c == '\n' || c == '\r') {
          state = Outside;
          ++size.Other;
        } else {
          ++size.Strings;
        }
        break;
      case Binary:
        if (c == '}') {
          state = Outside;
        } else if (HexDigit(c) < 0 && c != ' ' && c != '\t' && c != '\n' && c != '\r') {
          ++size.Other;
        }
        break;
      case QuoteClosed:
      case CharCode:
        break;
    }
  }
  return size;
}

TDocumentValues::TDocumentValues(const TStringList& Lines) {
  // One index over the lines, so that reading every item of a long document stays linear.
  for (const std::string& line : Lines.Items()) {
    const size_t eq = line.find('=');
    if (eq == std::string::npos) continue;
    FIndex.emplace(std::string_view(line).substr(0, eq), std::string_view(line).substr(eq + 1));
  }
}

std::string_view TDocumentValues::Value(std::string_view Name) const {
  const auto it = FIndex.find(Name);
  return it == FIndex.end() ? std::string_view() : it->second;
}

namespace {
// A reading whose conversion error names the key it was read for.
template <class F>
auto ForKey(std::string_view Name, F Read) {
  try {
    return Read();
  } catch (const EConvertError& e) {
    throw EConvertError(FormatMessage("%s for \"%s\"", {e.what(), std::string(Name)}));
  }
}
}  // namespace

bool TDocumentValues::Boolean(std::string_view Name) const {
  return ForKey(Name, [&] { return StrToBool(Value(Name)); });
}

float TDocumentValues::Number(std::string_view Name) const {
  return ForKey(Name, [&] { return TextToFloat3D(Value(Name)); });
}

int32_t TDocumentValues::Integer(std::string_view Name) const {
  return ForKey(Name, [&] {
    const std::string_view text = Value(Name);
    int64_t v = 0;
    if (!TryStrToInt64(text, v) || v < INT32_MIN || v > INT32_MAX)
      throw EConvertError(FormatMessage("\"%s\" is not a valid integer value", {std::string(text)}));
    return static_cast<int32_t>(v);
  });
}

std::string TDocumentValues::Decoded(std::string_view Name) const {
  return ForKey(Name, [&] { return HexDecode(Value(Name)); });
}

TdxPoint TDocumentValues::Point(std::string_view Name) const { return StringToPoint3D(Value(Name)); }

std::vector<int32_t> TDocumentValues::Numbered(std::string_view Prefix, int32_t Limit) const {
  std::vector<int32_t> numbers;
  for (const auto& [name, value] : FIndex) {
    if (name.size() <= Prefix.size() || !SameText(name.substr(0, Prefix.size()), Prefix)) continue;
    const std::string_view digits = name.substr(Prefix.size());
    // Only the number as written for N: "item07" and "item-1" name no item.
    if (digits.find_first_not_of("0123456789") != std::string_view::npos || (digits.size() > 1 && digits[0] == '0'))
      continue;
    int32_t n = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), n);
    if (error == std::errc() && end == digits.data() + digits.size() && n < Limit) numbers.push_back(n);
  }
  std::sort(numbers.begin(), numbers.end());
  return numbers;
}
