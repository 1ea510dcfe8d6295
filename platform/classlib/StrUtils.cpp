/*
 * Compares text with ASCII case folding, reads booleans and identifiers, and converts between
 * UTF-8 and UTF-16. ToUtf16 and FromUtf16 do the work for each direction, with a flag that picks
 * plain text or lossless file names. DecodeUtf8 decides what a valid sequence is for both ToUtf16
 * and IsValidUtf8; it leaves the position alone on failure, so a caller that goes on must step
 * forward itself. TextHash folds case as SameText does, so names that compare equal hash alike.
 */
#include "StrUtils.h"

#include "Errors.h"
#include "Variant.h"

static inline char LowerAscii(char c) { return (c >= 'A' && c <= 'Z') ? char(c + 32) : c; }
static inline char UpperAscii(char c) { return (c >= 'a' && c <= 'z') ? char(c - 32) : c; }

bool SameText(std::string_view A, std::string_view B) {
  if (A.size() != B.size()) return false;
  for (size_t i = 0; i < A.size(); ++i)
    if (LowerAscii(A[i]) != LowerAscii(B[i])) return false;
  return true;
}

int CompareText(std::string_view A, std::string_view B) {
  size_t n = A.size() < B.size() ? A.size() : B.size();
  for (size_t i = 0; i < n; ++i) {
    // Compared as unsigned, so bytes from 0x80 up sort after ASCII even where char is signed.
    unsigned char a = static_cast<unsigned char>(LowerAscii(A[i]));
    unsigned char b = static_cast<unsigned char>(LowerAscii(B[i]));
    if (a != b) return a < b ? -1 : 1;
  }
  return A.size() == B.size() ? 0 : (A.size() < B.size() ? -1 : 1);
}

std::string LowerCase(std::string_view S) {
  std::string r(S);
  for (auto& c : r) c = LowerAscii(c);
  return r;
}

std::string UpperCase(std::string_view S) {
  std::string r(S);
  for (auto& c : r) c = UpperAscii(c);
  return r;
}

bool StrToBool(std::string_view S) {
  double number;
  // Numbers are tried first, so the "-1" and "0" of BoolToStr read back as true and false.
  if (TryStrToFloat(S, number)) return number != 0;
  std::string_view t = S;
  while (!t.empty() && (t.front() == ' ' || t.front() == '\t')) t.remove_prefix(1);
  while (!t.empty() && (t.back() == ' ' || t.back() == '\t')) t.remove_suffix(1);
  if (SameText(t, "TRUE")) return true;
  if (SameText(t, "FALSE")) return false;
  throw EConvertError(FormatMessage("\"%s\" is not a valid boolean value", {std::string(S)}));
}

std::string BoolToStr(bool B, bool UseBoolStrs) {
  if (UseBoolStrs) return B ? "True" : "False";
  return B ? "-1" : "0";
}

bool IsValidIdent(std::string_view S) {
  if (S.empty()) return false;
  auto alpha = [](char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_'; };
  if (!alpha(S[0])) return false;
  for (char c : S.substr(1))
    if (!alpha(c) && !(c >= '0' && c <= '9')) return false;
  return true;
}

// Pos must lie inside S, as the lead byte is read before any length check.
bool DecodeUtf8(std::string_view S, size_t& Pos, char32_t& Cp) {
  unsigned char c = static_cast<unsigned char>(S[Pos]);
  // The high bits of the lead byte give the length: 0xE2 >> 4 is 14, so three bytes. A
  // continuation byte, or 0xF8 and above, fits no case and gives 0.
  size_t len = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
  if (len == 0 || Pos + len > S.size()) return false;
  if (len == 1) {
    Cp = c;
    ++Pos;
    return true;
  }
  // The mask strips the length bits: for 0xE2 it is 0x0F, leaving 2, and the loop then adds 0x82
  // and 0xAC to reach 0x20AC.
  char32_t v = c & (0x7F >> len);
  for (size_t k = 1; k < len; ++k) {
    unsigned char d = static_cast<unsigned char>(S[Pos + k]);
    if ((d & 0xC0) != 0x80) return false;
    v = (v << 6) | (d & 0x3F);
  }
  // The least value for each length, indexed by that length. 0xC0 0x80 decodes to 0, below 0x80,
  // and is refused as overlong.
  static const char32_t minFor[5] = {0, 0, 0x80, 0x800, 0x10000};
  if (v < minFor[len] || v > 0x10FFFF || (v >= 0xD800 && v <= 0xDFFF)) return false;
  Cp = v;
  Pos += len;
  return true;
}

void AppendUtf16(std::u16string& W, char32_t Cp) {
  if (Cp >= 0x10000) {
    // For 0x1F600 this leaves 0xF600, whose upper ten bits give 0xD83D and lower ten 0xDE00.
    Cp -= 0x10000;
    W += char16_t(0xD800 + (Cp >> 10));
    W += char16_t(0xDC00 + (Cp & 0x3FF));
  } else {
    W += char16_t(Cp);
  }
}

namespace {

// UTF-8 as UTF-16; a byte that is no part of a valid sequence becomes U+FFFD, or with Escape the lone surrogate
// that stands for it.
std::u16string ToUtf16(std::string_view S, bool Escape) {
  std::u16string r;
  // Enough for any input, since no sequence yields more units than it has bytes.
  r.reserve(S.size());
  size_t i = 0;
  while (i < S.size()) {
    char32_t cp;
    if (DecodeUtf8(S, i, cp)) {
      AppendUtf16(r, cp);
    } else {
      // Only bytes from 0x80 up fail to decode: ASCII never hides behind an escape.
      r += Escape ? char16_t(0xDC00 + static_cast<unsigned char>(S[i])) : char16_t(0xFFFD);
      // Only one byte is skipped, so a valid sequence right after a broken lead byte is still
      // found.
      ++i;
    }
  }
  return r;
}

void AppendUtf8(std::string& R, char32_t Cp) {
  if (Cp < 0x80) {
    R += char(Cp);
  } else if (Cp < 0x800) {
    R += char(0xC0 | (Cp >> 6));
    R += char(0x80 | (Cp & 0x3F));
  } else if (Cp < 0x10000) {
    R += char(0xE0 | (Cp >> 12));
    R += char(0x80 | ((Cp >> 6) & 0x3F));
    R += char(0x80 | (Cp & 0x3F));
  } else {
    R += char(0xF0 | (Cp >> 18));
    R += char(0x80 | ((Cp >> 12) & 0x3F));
    R += char(0x80 | ((Cp >> 6) & 0x3F));
    R += char(0x80 | (Cp & 0x3F));
  }
}

// UTF-16 as UTF-8; a lone surrogate becomes U+FFFD, but with Escapes one that stands for a byte turns back into it.
std::string FromUtf16(std::u16string_view S, bool Escapes) {
  std::string r;
  r.reserve(S.size());
  for (size_t i = 0; i < S.size(); ++i) {
    char32_t u = S[i];
    // Pairs are tested first, so a low surrogate that completes one is not mistaken for an escaped
    // byte.
    if (u >= 0xD800 && u <= 0xDBFF && i + 1 < S.size() && S[i + 1] >= 0xDC00 && S[i + 1] <= 0xDFFF) {
      u = 0x10000 + ((u - 0xD800) << 10) + (S[i + 1] - 0xDC00);
      ++i;
    } else if (Escapes && u >= 0xDC80 && u <= 0xDCFF) {
      // 0xDCE9 turns back into the byte 0xE9, bypassing AppendUtf8, which would encode it as three
      // bytes.
      r += char(u - 0xDC00);
      continue;
    } else if (u >= 0xD800 && u <= 0xDFFF) {
      u = 0xFFFD;
    }
    AppendUtf8(r, u);
  }
  return r;
}

}  // namespace

std::u16string Utf8ToUtf16(std::string_view S) { return ToUtf16(S, false); }
std::string Utf16ToUtf8(std::u16string_view S) { return FromUtf16(S, false); }
std::u16string FileNameToUtf16(std::string_view Name) { return ToUtf16(Name, true); }
std::string Utf16ToFileName(std::u16string_view Name) { return FromUtf16(Name, true); }

std::vector<std::u16string> FileNamesToUtf16(const std::vector<std::string>& Names) {
  std::vector<std::u16string> r;
  r.reserve(Names.size());
  for (const std::string& name : Names) r.push_back(FileNameToUtf16(name));
  return r;
}

bool IsValidUtf8(std::string_view S) {
  size_t i = 0;
  char32_t cp;
  while (i < S.size())
    if (!DecodeUtf8(S, i, cp)) return false;
  return true;
}

size_t TextHash::operator()(std::string_view S) const {
  size_t h = 1469598103934665603ull;
  for (char c : S) {
    h ^= static_cast<unsigned char>(LowerAscii(c));
    // Multiplying after each byte makes the order of letters count; unsigned overflow simply
    // wraps.
    h *= 1099511628211ull;
  }
  return h;
}
