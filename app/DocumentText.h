#pragma once
// The project document's text layer: its lines as name=value pairs and the typed readings of a value, plus the
// hexadecimal text its comments travel in. A document is outside input: every reading is bounded by the text
// present and a malformed value raises the class library's conversion error.
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "classlib/StrUtils.h"
#include "classlib/StringList.h"
#include "values/Math3D.h"

// Two upper-case hexadecimal digits per byte, in order; the second appends them to Out.
std::string HexEncode(std::string_view Text);
void HexEncode(std::string_view Text, std::string& Out);
// One byte per pair of hexadecimal digits (either case); a final unpaired character is ignored, a pair that is
// not hexadecimal raises EConvertError.
std::string HexDecode(std::string_view Text);

// What the component text that hexadecimal Text encodes holds, counted without decoding it, as the component text
// reader will take it. A string's characters are code points: a UTF-8 sequence between quotes, a #code, or two #codes
// that make one surrogate pair each count one (a byte that is no part of UTF-8 counts one too), so the text the writer
// lays out counts what it was read from. Text: the characters of the strings given to a property named Text.
// LongestString: the most characters given to any other property (LongestStringName). Other: every character of
// the rest, binary data included, but the digits and blanks of the binary data given to Bitmap.PNG (where pictures
// travel). Counting stops at the first pair that is not hexadecimal (decoding refuses the text there) and as soon as a
// count passes its limit, so what it costs is bounded by the limits, a picture's data apart.
struct TComponentTextSize {
  size_t Text = 0;
  size_t LongestString = 0;
  std::string LongestStringName;
  size_t Other = 0;
};
struct TComponentTextLimits {
  size_t Text;
  size_t String;
  size_t Other;
};
TComponentTextSize HexComponentTextSize(std::string_view Text, const TComponentTextLimits& Limits);

// The values of a document's lines by name, looked up ignoring ASCII case; the first line of a name wins. The
// lines must outlive it.
class TDocumentValues {
 public:
  explicit TDocumentValues(const TStringList& Lines);

  bool Has(std::string_view Name) const { return FIndex.count(Name) > 0; }
  // "" for a name no line has.
  std::string_view Value(std::string_view Name) const;
  // The readings below raise EConvertError, naming the key, for text that does not convert; a missing name reads
  // as "".
  bool Boolean(std::string_view Name) const;
  // The 3D engine's number text.
  float Number(std::string_view Name) const;
  int32_t Integer(std::string_view Name) const;
  // HexDecode of the value.
  std::string Decoded(std::string_view Name) const;
  // "(x,y,z)"; text that does not read gives (0, 0, 0) and never raises.
  TdxPoint Point(std::string_view Name) const;
  // In ascending order, each N for which a line is named Prefix followed by N as decimal writes it (no sign, no
  // leading zero); an N past the largest integer reads as that integer.
  std::vector<int64_t> Numbered(std::string_view Prefix) const;
  // The names given to more than one line, each once, in the order of their second line.
  const std::vector<std::string_view>& Repeated() const { return FRepeated; }

 private:
  std::unordered_map<std::string_view, std::string_view, TextHash, TextEqual> FIndex;
  std::vector<std::string_view> FRepeated;
};
