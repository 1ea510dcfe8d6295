#pragma once
// The 3D engine's text forms of numbers, points and colours, and its tokenisers. Always '.' as the decimal
// separator, whatever the locale; they differ from the vector engine's forms in the number of digits written.
#include <cstdint>
#include <string>
#include <string_view>

#include "values/Math3D.h"

// An integral value as an integer, any other with six significant digits (exponent form below 0.00001 or beyond
// six integral digits): "2", "0.33333", "1.5E-6", "1.23457E6". NaN writes 0, infinities the largest single.
std::string FloatToText3D(float Value);
// Raises EConvertError ("\"<text>\" is an invalid float") on anything but a plain decimal number.
float TextToFloat3D(std::string_view Text);
// "(x,y,z)", without blanks.
std::string Point3DToString(const TdxPoint& P);
// (0, 0, 0) when any of the three numbers does not read.
TdxPoint StringToPoint3D(std::string_view Text);
// "#AARRGGBB", upper case.
std::string ColorToString3D(uint32_t Color);
// "#" or "$" hexadecimal, or decimal integer text; 0 when it does not read. No colour names.
uint32_t StringToColor3D(std::string_view Text);

// Takes one token off the front of S: a Stop character ends it and stays, a Separators character ends it and is
// removed; token and rest are trimmed of blanks and control characters.
std::string GetToken3D(std::string& S, std::string_view Separators, std::string_view Stop);
// Reads the token at the 1-based Position without changing S and moves Position past the separators that follow
// (not past Stop characters: a caller looping with a Stop set must step over them itself).
std::string GetTokenAt3D(int& Position, std::string_view S, std::string_view Separators, std::string_view Stop);
