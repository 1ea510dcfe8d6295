#pragma once
// Colour values, their blending and premultiplying, and their text form.
#include <array>
#include <cstdint>
#include <string>
#include <string_view>

// 0xAARRGGBB, not premultiplied (bitmap pixels are).
using TvxColor = uint32_t;

struct TvxColorIdent {
  std::string_view Name;   // "Aliceblue": first letter upper-case
  std::string_view Value;  // "#FFF0F8FF"
};

inline constexpr int ColorIdentCount = 147;
extern const std::array<TvxColorIdent, ColorIdentCount> ColorIdentTable;

TvxColor MakeColor(uint8_t R, uint8_t G, uint8_t B, uint8_t A);
TvxColor SwapRedBlue(TvxColor AColor);

// Every store of a colour into a pixel goes through here. Pixels hold 0xAARRGGBB like TvxColor, so nothing moves.
constexpr TvxColor ColorToPixelOrder(TvxColor AColor) { return AColor; }

TvxColor PremultiplyAlpha(TvxColor AColor);
// Colour bytes above alpha (left by clearing and blending) clamp to 255 rather than wrapping.
TvxColor UnpremultiplyAlpha(TvxColor AColor);
TvxColor ColorWithOpacity(TvxColor AColor, float Opacity);

// H, S, L in 0..1; the hue is clamped, not wrapped, by ChangeHSL.
TvxColor ChangeHSL(TvxColor AColor, float dH, float dS, float dL);
TvxColor HSLToRGB(float H, float S, float L);
void RGBToHSL(TvxColor AColor, float& H, float& S, float& L);

// "#AARRGGBB", upper case.
std::string ColorToString(TvxColor AColor);
// A keyword, "#AARRGGBB" or integer text; never raises: text that does not convert gives 0.
TvxColor StringToColor(std::string_view Text);
