#pragma once
// The 80-bit extended float of component streams, converted by its bits so that no host's long double is assumed.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace plat::classlib {

// Ten bytes as stored: a 64-bit significand with explicit integer bit (LE), then sign and 15-bit exponent (LE).
using Extended80 = std::array<uint8_t, 10>;

// Exact widenings. Infinities and NaNs keep their class (exponent 0x7FFF, integer bit set).
Extended80 DoubleToExtended(double Value);
Extended80 SingleToExtended(float Value);

// Rounded to nearest, ties to even, straight from the 64-bit significand; out of range gives an infinity.
double ExtendedToDouble(const Extended80& Value);
float ExtendedToSingle(const Extended80& Value);

bool ExtendedIsFinite(const Extended80& Value);

// The stream text form of a float: sign or blank, one digit, '.', 16 or 20 digits, 'E', sign, four exponent digits
// (" 5.0000000000000000E-0001"), correctly rounded to 17 significant digits, or to 21 when 17 do not read back to
// the same ten bytes. Empty when no text reads back to them: an infinity, a NaN, or an integer bit that disagrees
// with the exponent (unnormals, pseudo-denormals).
std::string FormatExtended(const Extended80& Value);
// The same form for a currency value given as its integer count of ten-thousandths, reading back to the extended
// nearest to it.
std::string FormatCurrency(int64_t Raw);

// Decimal text (digits, optional '.', optional exponent, optional leading '-') rounded correctly to an extended.
// Nothing when the text is not such a number or the value is beyond the extended range.
std::optional<Extended80> ParseExtended(std::string_view Text);

}  // namespace plat::classlib
