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
// " 5.0000000000000000E-0001", suffixes s/d/c), '+' joined strings and "item [n]" in collections. Text after the
// root's final "end" is not read. Throws EParserError (an EReadError) with the line on malformed text.
StreamNode TextToTree(std::string_view Text);

// Tree -> text exactly as the platform's writer lays it out: two blanks per level, LF line ends, floats as
// sign-or-blank, 17 significant digits and a four-digit exponent. Throws EWriteError for what text cannot hold:
// infinities and NaN, and names that are not identifiers (they would not read back).
std::string TreeToText(const StreamNode& Root);

// The two conversions of whole streams. Binary -> text -> binary gives the same bytes for streams in the forms
// the text produces (smallest integer widths, String/LString by length, WString only with a unit above 127,
// Extended floats that came from decimal text); other forms come back as their equivalents.
std::string ObjectBinaryToText(std::span<const uint8_t> Binary);
Bytes ObjectTextToBinary(std::string_view Text);

}  // namespace plat::classlib
