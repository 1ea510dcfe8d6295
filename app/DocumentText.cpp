#include "DocumentText.h"

#include <algorithm>
#include <charconv>
#include <cstdint>

#include "classlib/Errors.h"
#include "classlib/Variant.h"
#include "values/Text3D.h"

std::string HexEncode(std::string_view Text) {
  std::string r;
  HexEncode(Text, r);
  return r;
}

void HexEncode(std::string_view Text, std::string& Out) {
  static constexpr char Digits[] = "0123456789ABCDEF";
  const size_t at = Out.size();
  Out.resize(at + Text.size() * 2);
  char* to = Out.data() + at;
  for (char c : Text) {
    const auto b = static_cast<unsigned char>(c);
    *to++ = Digits[b >> 4];
    *to++ = Digits[b & 15];
  }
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

namespace {
bool IsNameCharacter(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '.';
}

// The continuation bytes a UTF-8 lead byte announces; 0 for a byte that leads nothing.
int Utf8Continuations(unsigned char b) {
  if (b >= 0xC2 && b <= 0xDF) return 1;
  if (b >= 0xE0 && b <= 0xEF) return 2;
  if (b >= 0xF0 && b <= 0xF4) return 3;
  return 0;
}
}  // namespace

TComponentTextSize HexComponentTextSize(std::string_view Text, const TComponentTextLimits& Limits) {
  // The component text's lexical states, as far as telling strings and binary data from the rest needs.
  enum { Outside, Quoted, QuoteClosed, CharCode, Binary } state = Outside;
  TComponentTextSize size;
  // The name read last outside strings, and the property a value is being read for: the name before its "=". No
  // property's name is longer than this; a longer one is kept cut, as no name a count goes by.
  constexpr size_t NameLength = 64;
  std::string name;
  bool nameEnded = false;
  std::string property;
  bool isText = false, isPicture = false;
  size_t propertyChars = 0;
  // A #code's value and digits; whether the last piece was a #code of a high surrogate, which a low one completes.
  uint32_t code = 0;
  size_t codeDigits = 0;
  bool afterHigh = false;
  int utf8Left = 0;
  const auto countCharacter = [&] {
    if (isText) {
      ++size.Text;
    } else if (++propertyChars > size.LongestString) {
      size.LongestString = propertyChars;
      size.LongestStringName = property;
    }
  };
  const auto endCode = [&] {
    const bool low = code >= 0xDC00 && code <= 0xDFFF;
    if (!(low && afterHigh)) countCharacter();
    afterHigh = code >= 0xD800 && code <= 0xDBFF;
  };
  for (size_t i = 0; i + 1 < Text.size() && size.Text <= Limits.Text && size.LongestString <= Limits.String &&
                     size.Other <= Limits.Other;
       i += 2) {
    const int high = HexDigit(Text[i]), low = HexDigit(Text[i + 1]);
    if (high < 0 || low < 0) break;
    const char c = static_cast<char>(high * 16 + low);
    // A doubled quote is one quote inside the string; any other character after a quote is outside it.
    if (state == QuoteClosed) {
      if (c == '\'') {
        countCharacter();
        state = Quoted;
        utf8Left = 0;
        continue;
      }
      state = Outside;
    }
    // The digits of a character code belong to its one character; no code needs more than seven.
    if (state == CharCode) {
      if (c >= '0' && c <= '9') {
        if (++codeDigits > 7)
          ++size.Other;
        else
          code = code * 10 + uint32_t(c - '0');
        continue;
      }
      endCode();
      state = Outside;
    }
    switch (state) {
      case Outside:
        if (c == '\'') {
          state = Quoted;
          afterHigh = false;
          utf8Left = 0;
        } else if (c == '#') {
          state = CharCode;
          code = 0;
          codeDigits = 0;
        } else if (c == '{') {
          state = Binary;
        } else {
          ++size.Other;
          if (IsNameCharacter(c)) {
            if (nameEnded) name.clear();
            nameEnded = false;
            if (name.size() < NameLength) name += c;
          } else if (c == '=') {
            property = name;
            isText = TextEqual{}(property, "Text");
            isPicture = TextEqual{}(property, "Bitmap.PNG");
            propertyChars = 0;
            afterHigh = false;
            name.clear();
          } else if (c == ' ' || c == '\t' || c == '\n' || c == '\r') {
            nameEnded = true;
          } else {
            name.clear();
          }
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
          const auto b = static_cast<unsigned char>(c);
          if (utf8Left > 0 && (b & 0xC0) == 0x80) {
            --utf8Left;
          } else {
            countCharacter();
            utf8Left = Utf8Continuations(b);
          }
        }
        break;
      case Binary:
        if (c == '}') {
          state = Outside;
        } else if (c != ' ' && c != '\t' && c != '\n' && c != '\r' && (!isPicture || HexDigit(c) < 0)) {
          ++size.Other;
        }
        break;
      case QuoteClosed:
      case CharCode:
        break;
    }
  }
  // A code the text ends in is a character too; one the counting stopped in is not counted past a limit.
  if (state == CharCode && size.Text <= Limits.Text && size.LongestString <= Limits.String) endCode();
  return size;
}

TDocumentValues::TDocumentValues(const TStringList& Lines) {
  // One index over the lines, so that reading every item of a long document stays linear.
  for (const std::string& line : Lines.Items()) {
    const size_t eq = line.find('=');
    if (eq == std::string::npos) continue;
    const std::string_view name = std::string_view(line).substr(0, eq);
    if (!FIndex.emplace(name, std::string_view(line).substr(eq + 1)).second &&
        std::none_of(FRepeated.begin(), FRepeated.end(), [&](std::string_view R) { return TextEqual{}(R, name); }))
      FRepeated.push_back(name);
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

std::vector<int64_t> TDocumentValues::Numbered(std::string_view Prefix) const {
  std::vector<int64_t> numbers;
  for (const auto& [name, value] : FIndex) {
    if (name.size() <= Prefix.size() || !SameText(name.substr(0, Prefix.size()), Prefix)) continue;
    const std::string_view digits = name.substr(Prefix.size());
    // Only the number as written for N: "item07" and "item-1" name no item.
    if (digits.find_first_not_of("0123456789") != std::string_view::npos || (digits.size() > 1 && digits[0] == '0'))
      continue;
    int64_t n = 0;
    const bool fits = std::from_chars(digits.data(), digits.data() + digits.size(), n).ec == std::errc();
    numbers.push_back(fits ? n : INT64_MAX);
  }
  std::sort(numbers.begin(), numbers.end());
  return numbers;
}
