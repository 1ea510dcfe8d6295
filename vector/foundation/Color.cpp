/*
 * Handles colours packed into 32 bits as alpha, red, green and blue, from the top byte down. It
 * packs and reorders channels, converts between straight and premultiplied alpha, shifts colours
 * through HSL, and turns them into text and back. Reading text tries the name table first,
 * rewrites names and '#' forms to a '$' hexadecimal form, and leaves the parsing to one integer
 * reader. The only shared data is the constant table.
 */
#include "Color.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "NumberText.h"

// StringToColor scans this from the top and takes the first match. Each value must keep its
// one-character prefix and alpha-first digits, since the lookup drops the first character and
// reads the rest as hexadecimal. Too many rows for ColorIdentCount will not compile, but too few
// would leave blank entries at the end.
const std::array<TvxColorIdent, ColorIdentCount> ColorIdentTable = {{
    {"Aliceblue", "#FFF0F8FF"},
    {"Antiquewhite", "#FFFAEBD7"},
    {"Aqua", "#FF00FFFF"},
    {"Aquamarine", "#FF7FFFD4"},
    {"Azure", "#FFF0FFFF"},
    {"Beige", "#FFF5F5DC"},
    {"Bisque", "#FFFFE4C4"},
    {"Black", "#FF000000"},
    {"Blanchedalmond", "#FFFFEBCD"},
    {"Blue", "#FF0000FF"},
    {"Blueviolet", "#FF8A2BE2"},
    {"Brown", "#FFA52A2A"},
    {"Burlywood", "#FFDEB887"},
    {"Cadetblue", "#FF5F9EA0"},
    {"Chartreuse", "#FF7FFF00"},
    {"Chocolate", "#FFD2691E"},
    {"Coral", "#FFFF7F50"},
    {"Cornflowerblue", "#FF6495ED"},
    {"Cornsilk", "#FFFFF8DC"},
    {"Crimson", "#FFDC143C"},
    {"Cyan", "#FF00FFFF"},
    {"Darkblue", "#FF00008B"},
    {"Darkcyan", "#FF008B8B"},
    {"Darkgoldenrod", "#FFB8860B"},
    {"Darkgray", "#FFA9A9A9"},
    {"Darkgreen", "#FF006400"},
    {"Darkgrey", "#FFA9A9A9"},
    {"Darkkhaki", "#FFBDB76B"},
    {"Darkmagenta", "#FF8B008B"},
    {"Darkolivegreen", "#FF556B2F"},
    {"Darkorange", "#FFFF8C00"},
    {"Darkorchid", "#FF9932CC"},
    {"Darkred", "#FF8B0000"},
    {"Darksalmon", "#FFE9967A"},
    {"Darkseagreen", "#FF8FBC8F"},
    {"Darkslateblue", "#FF483D8B"},
    {"Darkslategray", "#FF2F4F4F"},
    {"Darkslategrey", "#FF2F4F4F"},
    {"Darkturquoise", "#FF00CED1"},
    {"Darkviolet", "#FF9400D3"},
    {"Deeppink", "#FFFF1493"},
    {"Deepskyblue", "#FF00BFFF"},
    {"Dimgray", "#FF696969"},
    {"Dimgrey", "#FF696969"},
    {"Dodgerblue", "#FF1E90FF"},
    {"Firebrick", "#FFB22222"},
    {"Floralwhite", "#FFFFFAF0"},
    {"Forestgreen", "#FF228B22"},
    {"Fuchsia", "#FFFF00FF"},
    {"Gainsboro", "#FFDCDCDC"},
    {"Ghostwhite", "#FFF8F8FF"},
    {"Gold", "#FFFFD700"},
    {"Goldenrod", "#FFDAA520"},
    {"Gray", "#FF808080"},
    {"Green", "#FF008000"},
    {"Greenyellow", "#FFADFF2F"},
    {"Grey", "#FF808080"},
    {"Honeydew", "#FFF0FFF0"},
    {"Hotpink", "#FFFF69B4"},
    {"Indianred", "#FFCD5C5C"},
    {"Indigo", "#FF4B0082"},
    {"Ivory", "#FFFFFFF0"},
    {"Khaki", "#FFF0E68C"},
    {"Lavender", "#FFE6E6FA"},
    {"Lavenderblush", "#FFFFF0F5"},
    {"Lawngreen", "#FF7CFC00"},
    {"Lemonchiffon", "#FFFFFACD"},
    {"Lightblue", "#FFADD8E6"},
    {"Lightcoral", "#FFF08080"},
    {"Lightcyan", "#FFE0FFFF"},
    {"Lightgoldenrodyellow", "#FFFAFAD2"},
    {"Lightgray", "#FFD3D3D3"},
    {"Lightgreen", "#FF90EE90"},
    {"Lightgrey", "#FFD3D3D3"},
    {"Lightpink", "#FFFFB6C1"},
    {"Lightsalmon", "#FFFFA07A"},
    {"Lightseagreen", "#FF20B2AA"},
    {"Lightskyblue", "#FF87CEFA"},
    {"Lightslategray", "#FF778899"},
    {"Lightslategrey", "#FF778899"},
    {"Lightsteelblue", "#FFB0C4DE"},
    {"Lightyellow", "#FFFFFFE0"},
    {"Lime", "#FF00FF00"},
    {"Limegreen", "#FF32CD32"},
    {"Linen", "#FFFAF0E6"},
    {"Magenta", "#FFFF00FF"},
    {"Maroon", "#FF800000"},
    {"Mediumaquamarine", "#FF66CDAA"},
    {"Mediumblue", "#FF0000CD"},
    {"Mediumorchid", "#FFBA55D3"},
    {"Mediumpurple", "#FF9370DB"},
    {"Mediumseagreen", "#FF3CB371"},
    {"Mediumslateblue", "#FF7B68EE"},
    {"Mediumspringgreen", "#FF00FA9A"},
    {"Mediumturquoise", "#FF48D1CC"},
    {"Mediumvioletred", "#FFC71585"},
    {"Midnightblue", "#FF191970"},
    {"Mintcream", "#FFF5FFFA"},
    {"Mistyrose", "#FFFFE4E1"},
    {"Moccasin", "#FFFFE4B5"},
    {"Navajowhite", "#FFFFDEAD"},
    {"Navy", "#FF000080"},
    {"Oldlace", "#FFFDF5E6"},
    {"Olive", "#FF808000"},
    {"Olivedrab", "#FF6B8E23"},
    {"Orange", "#FFFFA500"},
    {"Orangered", "#FFFF4500"},
    {"Orchid", "#FFDA70D6"},
    {"Palegoldenrod", "#FFEEE8AA"},
    {"Palegreen", "#FF98FB98"},
    {"Paleturquoise", "#FFAFEEEE"},
    {"Palevioletred", "#FFDB7093"},
    {"Papayawhip", "#FFFFEFD5"},
    {"Peachpuff", "#FFFFDAB9"},
    {"Peru", "#FFCD853F"},
    {"Pink", "#FFFFC0CB"},
    {"Plum", "#FFDDA0DD"},
    {"Powderblue", "#FFB0E0E6"},
    {"Purple", "#FF800080"},
    {"Red", "#FFFF0000"},
    {"Rosybrown", "#FFBC8F8F"},
    {"Royalblue", "#FF4169E1"},
    {"Saddlebrown", "#FF8B4513"},
    {"Salmon", "#FFFA8072"},
    {"Sandybrown", "#FFF4A460"},
    {"Seagreen", "#FF2E8B57"},
    {"Seashell", "#FFFFF5EE"},
    {"Sienna", "#FFA0522D"},
    {"Silver", "#FFC0C0C0"},
    {"Skyblue", "#FF87CEEB"},
    {"Slateblue", "#FF6A5ACD"},
    {"Slategray", "#FF708090"},
    {"Slategrey", "#FF708090"},
    {"Snow", "#FFFFFAFA"},
    {"Springgreen", "#FF00FF7F"},
    {"Steelblue", "#FF4682B4"},
    {"Tan", "#FFD2B48C"},
    {"Teal", "#FF008080"},
    {"Thistle", "#FFD8BFD8"},
    {"Tomato", "#FFFF6347"},
    {"Turquoise", "#FF40E0D0"},
    {"Violet", "#FFEE82EE"},
    {"Wheat", "#FFF5DEB3"},
    {"White", "#FFFFFFFF"},
    {"Whitesmoke", "#FFF5F5F5"},
    {"Yellow", "#FFFFFF00"},
    {"Yellowgreen", "#FF9ACD32"},
}};

namespace {

uint32_t Byte(TvxColor C, int Shift) { return (C >> Shift) & 0xFF; }

// The unpremultiply rule's results depend on the x87 80-bit format; elsewhere they would silently change.
static_assert(std::numeric_limits<long double>::digits == 64, "UnpremultiplyAlpha needs 80-bit long double");

// A must not be zero; UnpremultiplyAlpha returns before that case. The quotient is cut, not
// rounded: 64 at alpha 128 gives 127.5 and so 127. A component larger than its alpha, such as 200
// at alpha 100, is capped at 255.
uint32_t Unpremultiply(uint32_t C, uint32_t A) {
  long double scale = static_cast<long double>(A) / 255.0L;
  long double quotient = static_cast<long double>(C) / scale;
  return quotient >= 255.0L ? 255u : static_cast<uint32_t>(quotient);
}

uint32_t HueToRGB(float M1, float M2, float H) {
  // Wraps the hue into one turn, since the caller's shift by a third can leave it: -1/3 becomes
  // 2/3.
  H = H - std::floor(H);
  float v;
  if (6 * H < 1)
    v = M1 + (M2 - M1) * H * 6;
  else if (2 * H < 1)
    v = M2;
  else if (3 * H < 2)
    v = M1 + (M2 - M1) * (2.0f / 3.0f - H) * 6;
  else
    v = M1;
  // The mask wraps rather than caps, so saturation and lightness should arrive within 0 to 1, as
  // ChangeHSL ensures by clamping.
  return static_cast<uint32_t>(SaturatingRound<int>(v * 255)) & 0xFF;
}

// Folds only A to Z, so the result does not depend on the locale and other bytes must match
// exactly.
bool SameIgnoringAsciiCase(std::string_view A, std::string_view B) {
  if (A.size() != B.size()) return false;
  for (size_t i = 0; i < A.size(); ++i) {
    char a = A[i], b = B[i];
    if (a >= 'A' && a <= 'Z') a = static_cast<char>(a - 'A' + 'a');
    if (b >= 'A' && b <= 'Z') b = static_cast<char>(b - 'A' + 'a');
    if (a != b) return false;
  }
  return true;
}

int DigitValue(char C) {
  if (C >= '0' && C <= '9') return C - '0';
  if (C >= 'a' && C <= 'z') return C - 'a' + 10;
  if (C >= 'A' && C <= 'Z') return C - 'A' + 10;
  // Larger than every base in use, so the reader's digit test rejects the character. Letters past
  // F give 16 or more and fail the same test.
  return 99;
}

// The integer syntax of colour text; false when it does not convert.
bool ReadColorInteger(std::string_view Text, uint32_t& Value) {
  size_t i = 0;
  while (i < Text.size() && (Text[i] == ' ' || Text[i] == '\t')) ++i;
  bool negative = false;
  // The sign comes before the base prefix, so "-$1" is accepted and "$-1" is not.
  if (i < Text.size() && (Text[i] == '+' || Text[i] == '-')) negative = Text[i++] == '-';
  int base = 10;
  std::string_view rest = Text.substr(i);
  if (rest.starts_with('$') || rest.starts_with('x') || rest.starts_with('X'))
    base = 16, i += 1;
  else if (rest.starts_with("0x") || rest.starts_with("0X"))
    base = 16, i += 2;
  else if (rest.starts_with('%'))
    base = 2, i += 1;
  else if (rest.starts_with('&'))
    base = 8, i += 1;
  // Blank text, a lone sign or a lone prefix ends here, as there are no digits to read.
  if (i == Text.size()) return false;
  // Decimal text must fit a signed 32-bit integer, while the other bases may use all 32 bits:
  // "$FFFFFFFF" converts but "4294967295" does not.
  const uint64_t limit = base == 10 ? (negative ? 0x80000000ull : 0x7FFFFFFFull) : 0xFFFFFFFFull;
  uint64_t magnitude = 0;
  for (; i < Text.size(); ++i) {
    int digit = DigitValue(Text[i]);
    if (digit >= base) return false;
    magnitude = magnitude * base + digit;
    // Testing after each digit keeps the magnitude within 32 bits before the next multiplication,
    // so the 64-bit product cannot overflow however long the text is.
    if (magnitude > limit) return false;
  }
  // Negative numbers become their two's complement bits: "-1" gives 0xFFFFFFFF.
  Value = static_cast<uint32_t>(negative ? 0 - magnitude : magnitude);
  return true;
}

}  // namespace

TvxColor MakeColor(uint8_t R, uint8_t G, uint8_t B, uint8_t A) {
  // Each byte is widened before shifting; as a plain int, an alpha of 128 or more would be shifted
  // into the sign bit.
  return (static_cast<uint32_t>(A) << 24) | (static_cast<uint32_t>(R) << 16) | (static_cast<uint32_t>(G) << 8) | B;
}

// Alpha and green stay in place, and a second call undoes the first: 0xFF112233 becomes
// 0xFF332211.
TvxColor SwapRedBlue(TvxColor AColor) { return (AColor & 0xFF00FF00u) | (Byte(AColor, 16)) | (Byte(AColor, 0) << 16); }

TvxColor PremultiplyAlpha(TvxColor AColor) {
  uint32_t a = Byte(AColor, 24);
  if (a == 0) return 0;
  if (a == 255) return AColor;
  // Integer division drops the fraction: 200 at alpha 128 gives 25600 / 255, so 100. Going back
  // yields 199, so a round trip may lose a step.
  return MakeColor(Byte(AColor, 16) * a / 255, Byte(AColor, 8) * a / 255, Byte(AColor, 0) * a / 255, a);
}

TvxColor UnpremultiplyAlpha(TvxColor AColor) {
  uint32_t a = Byte(AColor, 24);
  // Avoids dividing by a zero scale; a fully transparent colour has no components left to recover.
  if (a == 0) return 0;
  if (a == 255) return AColor;
  return MakeColor(Unpremultiply(Byte(AColor, 16), a), Unpremultiply(Byte(AColor, 8), a),
                   Unpremultiply(Byte(AColor, 0), a), a);
}

TvxColor ColorWithOpacity(TvxColor AColor, float Opacity) {
  if (!(Opacity < 1)) return AColor;  // NaN included: callers pass 0..1
  uint32_t alpha = SaturatingTrunc<uint8_t>(Byte(AColor, 24) * Opacity);
  // Only alpha is scaled, so this suits straight colours; in a premultiplied one the components
  // would no longer match their alpha.
  return (AColor & 0x00FFFFFFu) | (alpha << 24);
}

TvxColor HSLToRGB(float H, float S, float L) {
  if (S == 0) {
    uint8_t v = static_cast<uint8_t>(SaturatingRound<int>(L * 255) & 0xFF);
    return MakeColor(v, v, v, 255);
  }
  // m2 is the highest channel value and m1 the lowest: L 0.25 with S 1 gives 0.5 and 0.
  float m2 = L <= 0.5f ? L * (1 + S) : L + S - L * S;
  float m1 = 2 * L - m2;
  // The shifted hues are rounded to single before the channel is computed.
  float hueR = static_cast<float>(static_cast<long double>(H) + 1.0L / 3.0L);
  float hueB = static_cast<float>(static_cast<long double>(H) - 1.0L / 3.0L);
  return MakeColor(HueToRGB(m1, m2, hueR), HueToRGB(m1, m2, H), HueToRGB(m1, m2, hueB), 255);
}

void RGBToHSL(TvxColor AColor, float& H, float& S, float& L) {
  float r = Byte(AColor, 16) / 255.0f;
  float g = Byte(AColor, 8) / 255.0f;
  float b = Byte(AColor, 0) / 255.0f;
  float max = std::max(r, std::max(g, b));
  float min = std::min(r, std::min(g, b));
  L = (max + min) / 2;
  // Greys have no hue, and leaving here keeps the divisions by d below from dividing by zero.
  if (max == min) {
    H = 0;
    S = 0;
    return;
  }
  float d = max - min;
  S = L < 0.5f ? d / (max + min) : d / (2 - max - min);
  // The exact comparisons work because max is a copy of one of the three. The offsets 0, 2 and 4
  // count sixths of a turn: pure blue gives 4, then 4 / 6.
  if (max == r)
    H = (g - b) / d;
  else if (max == g)
    H = (b - r) / d + 2;
  else
    H = (r - g) / d + 4;
  H = H / 6;
  // Happens when red is largest and blue exceeds green: 0xFFFF00FF gives -1/6, which becomes 5/6.
  if (H < 0) H = H + 1;
}

TvxColor ChangeHSL(TvxColor AColor, float dH, float dS, float dL) {
  float h, s, l;
  RGBToHSL(AColor, h, s, l);
  // Hue stops at the ends instead of wrapping: 0.9 shifted by 0.2 gives 1, not 0.1.
  h = std::clamp(h + dH, 0.0f, 1.0f);
  s = std::clamp(s + dS, 0.0f, 1.0f);
  l = std::clamp(l + dL, 0.0f, 1.0f);
  // HSLToRGB returns an opaque colour, so the source's alpha is put back.
  return (HSLToRGB(h, s, l) & 0x00FFFFFFu) | (AColor & 0xFF000000u);
}

std::string ColorToString(TvxColor AColor) {
  static constexpr char Digits[] = "0123456789ABCDEF";
  std::string text = "#";
  // Goes from the top four bits down and writes leading zeros, so the result has eight digits in
  // the form StringToColor reads.
  for (int shift = 28; shift >= 0; shift -= 4) text += Digits[(AColor >> shift) & 0xF];
  return text;
}

TvxColor StringToColor(std::string_view Text) {
  std::string text(Text);
  if (text.size() == 1 && text[0] == '\0') {
    text = "$0";
  } else if (text.starts_with('#')) {
    // No alpha is supplied for shorter text: "#FF0000" reads as 0x00FF0000, whose alpha is 0.
    text[0] = '$';
  } else {
    for (const TvxColorIdent& ident : ColorIdentTable) {
      if (SameIgnoringAsciiCase(text, ident.Name)) {
        // "red" becomes "$FFFF0000". Text that matches no name goes on unchanged, so plain numbers
        // still reach the reader.
        text.assign(1, '$').append(ident.Value.substr(1));
        break;
      }
    }
  }
  uint32_t value = 0;
  // Unreadable text gives the same 0 as a valid "0", so callers cannot tell them apart.
  if (!ReadColorInteger(text, value)) return 0;
  return value;
}
