#pragma once
// Text helpers of the class library: ASCII case-insensitive compares (names are never compared by locale)
// and UTF-8 <-> UTF-16 conversion for the engines' two string kinds.
#include <string>
#include <string_view>
#include <vector>

bool SameText(std::string_view A, std::string_view B);
int CompareText(std::string_view A, std::string_view B);
std::string LowerCase(std::string_view S);
std::string UpperCase(std::string_view S);

// Text as a boolean: a number (0 is false, any other value true) or TRUE / FALSE in any letter case, blanks
// around allowed; anything else raises EConvertError.
bool StrToBool(std::string_view S);
// "True" / "False" with UseBoolStrs, else "-1" / "0".
std::string BoolToStr(bool B, bool UseBoolStrs = false);

// An identifier: [A-Za-z_][A-Za-z0-9_]*.
bool IsValidIdent(std::string_view S);

// Invalid sequences become U+FFFD; nothing throws.
std::u16string Utf8ToUtf16(std::string_view S);
std::string Utf16ToUtf8(std::u16string_view S);
bool IsValidUtf8(std::string_view S);
// A file name's bytes, which need not be UTF-8, as UTF-16 and back without loss: each byte that is no part of a
// valid sequence becomes the lone surrogate U+DC80 + (byte - 0x80), which Utf16ToUtf8 shows as U+FFFD and
// Utf16ToFileName turns back into the byte. Every other unit converts as in Utf8ToUtf16 and Utf16ToUtf8.
std::u16string FileNameToUtf16(std::string_view Name);
std::string Utf16ToFileName(std::u16string_view Name);
std::vector<std::u16string> FileNamesToUtf16(const std::vector<std::string>& Names);
// One UTF-8 sequence at Pos, moving past it; false, with Pos unchanged, when the bytes there are not a valid one.
bool DecodeUtf8(std::string_view S, size_t& Pos, char32_t& Cp);
// A code point as one UTF-16 unit or a surrogate pair.
void AppendUtf16(std::u16string& W, char32_t Cp);

// Case-insensitive hash/equality for maps keyed by names.
struct TextHash {
  size_t operator()(std::string_view S) const;
};
struct TextEqual {
  bool operator()(std::string_view A, std::string_view B) const { return SameText(A, B); }
};
