#pragma once
// The text form of component streams ("object Name: TClass ... end") and the conversions to and from binary.
#include <span>
#include <string>
#include <string_view>

#include "Errors.h"
#include "StreamTree.h"

// Malformed component text; Line() is the 1-based line where reading stopped.
class EParserError : public EReadError {
 public:
  EParserError(const std::string& Msg, int ALine);
  int Line() const { return FLine; }

 private:
  int FLine;
};

namespace plat::classlib {

// Text -> tree. Accepts a UTF-8 byte-order mark, LF or CR LF line ends, every float form ("1.", "1e3",
// " 5.0000000000000000E-0001", suffixes s/d/c), '+' joined strings and "item [n]" in collections (the index is
// dropped). Refuses a child position "[n]" without a component name, a NUL inside quotes and a dotted name broken
// over lines. Text after the root's final "end" is not read. Throws EParserError (an EReadError) with the line on
// malformed text.
StreamNode TextToTree(std::string_view Text);

// Tree -> text exactly as the platform's writer lays it out: two blanks per level, LF line ends, floats as
// sign-or-blank, 17 or 21 significant digits (FormatExtended) and a four-digit exponent. Throws EWriteError for
// what would not read back: infinities, NaN and other floats FormatExtended refuses, names that are not
// identifiers or are too long, and a child position of an unnamed component.
std::string TreeToText(const StreamNode& Root);

// The two conversions of whole streams. Binary -> text -> binary gives the same bytes for streams in the forms
// the text produces (smallest integer widths, String/LString by length, WString only with a unit above 127, no
// prefix byte without flags, no collection item orders); other forms come back as their equivalents.
std::string ObjectBinaryToText(std::span<const uint8_t> Binary);
Bytes ObjectTextToBinary(std::string_view Text);

}  // namespace plat::classlib
