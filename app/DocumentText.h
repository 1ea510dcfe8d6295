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

// Two upper-case hexadecimal digits per byte, in order.
std::string HexEncode(std::string_view Text);
// One byte per pair of hexadecimal digits (either case); a final unpaired character is ignored, a pair that is
// not hexadecimal raises EConvertError.
std::string HexDecode(std::string_view Text);

// What the component text that hexadecimal Text encodes holds, counted without decoding it: Strings, the characters
// of its string values (a quoted byte, a doubled quote or a #code each count one); Other, every character of the
// rest but the hexadecimal digits and blanks inside its binary data ({...}, where pictures travel). Counting stops
// at the first pair that is not hexadecimal (decoding refuses the text there) and as soon as a count passes its
// limit in Limits, so what it costs is bounded by the limits, binary data apart.
struct TComponentTextSize {
  size_t Strings = 0;
  size_t Other = 0;
};
TComponentTextSize HexComponentTextSize(std::string_view Text, const TComponentTextSize& Limits);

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
  // In ascending order, each N from 0 to Limit - 1 for which a line is named Prefix followed by N in decimal: the
  // numbered lines a claimed count can reach, found among the lines present.
  std::vector<int32_t> Numbered(std::string_view Prefix, int32_t Limit) const;

 private:
  std::unordered_map<std::string_view, std::string_view, TextHash, TextEqual> FIndex;
};
