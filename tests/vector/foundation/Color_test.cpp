/*
 * Checks the conversions of a 0xAARRGGBB colour word to and from text, HSL and premultiplied
 * pixels. The keyword table is checked for form first, then each of its names and values is read
 * back through StringToColor and ColorToString. The arithmetic tests pin exact rounding and
 * clamping, since a difference of one in a channel changes stored pixels. The last test compares
 * the resulting pixels byte for byte with those cairo paints.
 */
#include "foundation/Color.h"

#include <gtest/gtest.h>

#include <cairo.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>

#include "model/Routines.h"

namespace {

std::string Lower(std::string_view S) {
  std::string r(S);
  // The cast matters: tolower is undefined for negative values, which a plain char may hold.
  for (char& c : r) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return r;
}

std::string Upper(std::string_view S) {
  std::string r(S);
  for (char& c : r) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return r;
}

TEST(ColorIdentTable, HoldsTheKeywordsInOrderWithOpaqueUpperCaseValues) {
  ASSERT_EQ(ColorIdentTable.size(), 147u);
  EXPECT_EQ(ColorIdentTable.front().Name, "Aliceblue");
  EXPECT_EQ(ColorIdentTable.back().Name, "Yellowgreen");
  for (size_t i = 0; i < ColorIdentTable.size(); ++i) {
    const TvxColorIdent& ident = ColorIdentTable[i];
    if (i > 0) {
      // Strictly less also rules out duplicate names.
      EXPECT_LT(ColorIdentTable[i - 1].Name, ident.Name) << "order at " << ident.Name;
    }
    EXPECT_TRUE(std::isupper(static_cast<unsigned char>(ident.Name[0]))) << ident.Name;
    // Only the first letter is upper case, even in compound names: "Aliceblue", not "AliceBlue".
    EXPECT_EQ(ident.Name.substr(1), Lower(ident.Name.substr(1))) << ident.Name;
    // A value is '#' and eight digits; the search for other characters below starts at 1 to skip
    // the '#'.
    ASSERT_EQ(ident.Value.size(), 9u) << ident.Name;
    EXPECT_EQ(ident.Value.substr(0, 3), "#FF") << ident.Name;
    EXPECT_EQ(ident.Value.find_first_not_of("0123456789ABCDEF", 1), std::string_view::npos) << ident.Name;
  }
}

TEST(ColorIdentTable, GivesBothGraySpellingsTheSameValue) {
  int pairs = 0;
  for (const TvxColorIdent& gray : ColorIdentTable) {
    // The search is case-sensitive, so "Darkgray" matches the first form and "Gray" the second.
    // Names already spelled with "grey" match neither and are skipped, which counts each pair
    // once.
    const size_t at = gray.Name.find("gray");
    const size_t atStart = gray.Name.find("Gray");
    if (at == std::string_view::npos && atStart == std::string_view::npos) continue;
    std::string grey(gray.Name);
    // Two past the match is the 'a': in "Darkgray" the match is at 4, so index 6 changes and gives
    // "Darkgrey".
    grey[(at != std::string_view::npos ? at : atStart) + 2] = 'e';
    EXPECT_EQ(StringToColor(grey), StringToColor(gray.Name)) << grey;
    // An unknown name reads as 0, so this separates a missing spelling from a wrong value.
    EXPECT_NE(StringToColor(grey), 0u) << grey << " is missing";
    ++pairs;
  }
  EXPECT_EQ(pairs, 7);
}

TEST(StringToColor, ReadsEveryKeywordInAnyCaseAsItsValue) {
  for (const TvxColorIdent& ident : ColorIdentTable) {
    const TvxColor value = StringToColor(ident.Value);
    // Full alpha shows that the value text really converted, as a failure would give 0. Even black
    // is 0xFF000000.
    EXPECT_EQ(value >> 24, 0xFFu) << ident.Name;
    EXPECT_EQ(StringToColor(ident.Name), value) << ident.Name;
    EXPECT_EQ(StringToColor(Lower(ident.Name)), value) << ident.Name;
    EXPECT_EQ(StringToColor(Upper(ident.Name)), value) << ident.Name;
    // The way back gives the hex text and not the name, since two names can share one value.
    EXPECT_EQ(ColorToString(value), ident.Value);
  }
}

TEST(StringToColor, KnowsTheStandardValuesOfSampledKeywords) {
  // These values are written out here instead of being taken from the table, so a wrong table
  // entry shows up.
  const struct {
    const char* Name;
    TvxColor Value;
  } samples[] = {
      {"aliceblue", 0xFFF0F8FF},
      {"Black", 0xFF000000},
      {"darkgoldenrod", 0xFFB8860B},
      {"Gray", 0xFF808080},
      {"green", 0xFF008000},
      {"Lime", 0xFF00FF00},
      {"lightgoldenrodyellow", 0xFFFAFAD2},
      {"maroon", 0xFF800000},
      {"mediumspringgreen", 0xFF00FA9A},
      {"navajowhite", 0xFFFFDEAD},
      {"papayawhip", 0xFFFFEFD5},
      {"purple", 0xFF800080},
      {"rosybrown", 0xFFBC8F8F},
      {"slategrey", 0xFF708090},
      {"yellowgreen", 0xFF9ACD32},
      {"BLUE", 0xFF0000FF},
      {"fuchsia", 0xFFFF00FF},
      {"magenta", 0xFFFF00FF},
  };
  for (const auto& s : samples) EXPECT_EQ(StringToColor(s.Name), s.Value) << s.Name;
}

TEST(StringToColor, ReadsTheIntegerFormsAndGivesZeroForWhatDoesNotConvert) {
  const struct {
    // A std::string can carry the single NUL character of one case, which a plain C string would
    // lose.
    std::string Text;
    TvxColor Value;
  } cases[] = {
      {"#FF0000", 0x00FF0000},  // six digits get alpha 0: there is no short form
      {"#FFF0F8FF", 0xFFF0F8FF},
      {"#ff00ff00", 0xFF00FF00},
      {"$80FF0000", 0x80FF0000},
      {"0x10", 16},
      {"0X1f", 31},
      {"x1F", 31},
      {"X10", 16},
      {"%101", 5},
      {"&17", 15},
      {"255", 0x000000FF},
      {"  \t255", 255},
      {"+7", 7},
      {"-1", 0xFFFFFFFF},
      {"-$1", 0xFFFFFFFF},
      {"2147483647", 0x7FFFFFFF},
      {"-2147483648", 0x80000000},
      {"$FFFFFFFF", 0xFFFFFFFF},
      {"#00000001", 1},
      {std::string(1, '\0'), 0},
      // what does not convert
      {"2147483648", 0},
      {"-2147483649", 0},
      {"$100000000", 0},
      {"%2", 0},
      {"&8", 0},
      {"12a", 0},
      {"255 ", 0},
      {"", 0},
      {"#", 0},
      {"$", 0},
      {"0x", 0},
      {"#GG0000", 0},
      {" red", 0},
      {"rebeccapurple", 0},
      {"garbage", 0},
      {"1.5", 0},
  };
  // Digits after '#', '$', 'x' or '0x' are hexadecimal, after '%' binary and after '&' octal, so
  // "&17" is 8 + 7 = 15. Decimal text must fit a signed 32-bit integer, while hex may use all 32
  // bits. Blanks may lead a number but not follow it, nor lead a name. Failure gives 0, the same
  // as a valid zero, so a caller can't tell the two apart.
  for (const auto& c : cases) EXPECT_EQ(StringToColor(c.Text), c.Value) << '"' << c.Text << '"';
}

TEST(ColorToString, WritesEightUpperCaseDigitsAlphaFirst) {
  const struct {
    TvxColor Value;
    const char* Text;
  } cases[] = {
      {0xFF00FF00, "#FF00FF00"}, {0, "#00000000"},          {0x0000FF00, "#0000FF00"},
      {0x89ABCDEF, "#89ABCDEF"}, {0x01234567, "#01234567"}, {0xFFFFFFFF, "#FFFFFFFF"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ColorToString(c.Value), c.Text);
    EXPECT_EQ(StringToColor(c.Text), c.Value);
  }
}

TEST(ColorBytes, SwapsRedAndBlueAndBuildsFromBytes) {
  EXPECT_EQ(SwapRedBlue(0xFF112233), 0xFF332211u);
  EXPECT_EQ(SwapRedBlue(SwapRedBlue(0x12345678)), 0x12345678u);
  // The arguments come as red, green, blue, alpha, though alpha ends up in the top byte.
  EXPECT_EQ(MakeColor(0x11, 0x22, 0x33, 0x44), 0x44112233u);
  EXPECT_EQ(ColorToPixelOrder(0x80FF8040), 0x80FF8040u);
}

TEST(PremultiplyAlpha, FloorsEachChannelTimesAlpha) {
  // With alpha 128, red 255 gives 128, green 128 gives 64.25 and blue 64 gives 32.1; the fractions
  // are dropped.
  EXPECT_EQ(PremultiplyAlpha(0x80FF8040), 0x80804020u);
  EXPECT_EQ(PremultiplyAlpha(0x00FFFFFF), 0u);
  EXPECT_EQ(PremultiplyAlpha(0xFF123456), 0xFF123456u);
  EXPECT_EQ(PremultiplyAlpha(0x01FFFFFF), 0x01010101u);
  // 1 * 254 / 255 is just below 1, so the floor loses the channel completely.
  EXPECT_EQ(PremultiplyAlpha(0xFE010101), 0xFE000000u);
}

TEST(UnpremultiplyAlpha, FollowsTheExtendedPrecisionRule) {
  // A channel equal to alpha would be 255 in exact arithmetic, yet 254 is expected for some alphas
  // and 255 for others. Replacing the calculation with plain integer division would break these
  // checks.
  EXPECT_EQ(UnpremultiplyAlpha(0x01010101), 0x01FEFEFEu);
  EXPECT_EQ(UnpremultiplyAlpha(0x80808080), 0x80FEFEFEu);
  EXPECT_EQ(UnpremultiplyAlpha(0xC8C8C8C8), 0xC8FFFFFFu);
  EXPECT_EQ(UnpremultiplyAlpha(0x00123456), 0u);
  EXPECT_EQ(UnpremultiplyAlpha(0xFF123456), 0xFF123456u);
  for (uint32_t a : {1u, 2u, 4u, 5u, 8u, 128u}) EXPECT_EQ(UnpremultiplyAlpha(a * 0x01010101u) & 0xFF, 254u) << a;
  for (uint32_t a : {3u, 200u}) EXPECT_EQ(UnpremultiplyAlpha(a * 0x01010101u) & 0xFF, 255u) << a;

  // Compares each valid blue value, from 0 up to alpha, with the integer result 255 * c / a. Alpha
  // 0 is left out because it would divide by zero. The exact count of 244 pins the rounding over
  // the whole range.
  int differing = 0;
  for (uint32_t a = 1; a < 255; ++a)
    for (uint32_t c = 0; c <= a; ++c)
      if ((UnpremultiplyAlpha(a << 24 | c) & 0xFF) != 255 * c / a) ++differing;
  EXPECT_EQ(differing, 244);
}

TEST(UnpremultiplyAlpha, ClampsChannelsAboveAlphaInsteadOfWrapping) {
  EXPECT_EQ(UnpremultiplyAlpha(0x0AF5F5F5), 0x0AFFFFFFu);  // wrapping would give 0x67
  // Each channel clamps by itself: red and blue exceed the alpha of 1 and stop at 255, while green
  // stays 0.
  EXPECT_EQ(UnpremultiplyAlpha(0x01FF0080), 0x01FF00FFu);
  EXPECT_EQ(UnpremultiplyAlpha(0x80FF0000), 0x80FF0000u);
}

TEST(ColorWithOpacity, TruncatesAlphaBelowFullOpacity) {
  const struct {
    TvxColor Color;
    float Opacity;
    TvxColor Result;
  } cases[] = {
      {0x80FFFFFF, 0.5f, 0x40FFFFFF},
      {0xFF123456, 0.999f, 0xFE123456},
      {0xFF123456, 0, 0x00123456},
      {0x80123456, 1, 0x80123456},
      {0x80123456, 2, 0x80123456},
      {0x80123456, -1, 0x00123456},
      {0x80123456, std::numeric_limits<float>::quiet_NaN(), 0x80123456},
  };
  // Only alpha changes; the colour channels are not premultiplied. 255 * 0.999 = 254.7 truncates
  // to 254 (0xFE). Opacity below 0 counts as 0, while 1, anything above it and NaN leave the
  // colour as it is.
  for (const auto& c : cases) EXPECT_EQ(ColorWithOpacity(c.Color, c.Opacity), c.Result) << c.Opacity;
}

TEST(HSL, ConvertsTheCornersOfTheColourWheel) {
  EXPECT_EQ(HSLToRGB(0, 1, 0.5f), 0xFFFF0000u);
  EXPECT_EQ(HSLToRGB(1.0f / 3, 1, 0.5f), 0xFF00FF00u);
  EXPECT_EQ(HSLToRGB(2.0f / 3, 1, 0.5f), 0xFF0000FFu);
  EXPECT_EQ(HSLToRGB(0.5f, 1, 0.25f), 0xFF008080u);  // 127.5 rounds to the even 128
  // With saturation 0 the hue has no effect, and lightness 0.5 gives 127.5, rounded to 128 (0x80).
  for (float h : {0.0f, 0.3f, 0.9f}) EXPECT_EQ(HSLToRGB(h, 0, 0.5f), 0xFF808080u) << h;
  EXPECT_EQ(HSLToRGB(0, 0, 1), 0xFFFFFFFFu);

  float h, s, l;
  // Alpha plays no part here: this red has alpha 0. Hue is a fraction of the full circle, so cyan
  // is 0.5 and magenta 5/6.
  RGBToHSL(0x00FF0000, h, s, l);
  EXPECT_EQ(h, 0);
  EXPECT_EQ(s, 1);
  EXPECT_EQ(l, 0.5f);
  RGBToHSL(0xFF00FFFF, h, s, l);
  EXPECT_EQ(h, 0.5f);
  RGBToHSL(0xFFFF00FF, h, s, l);
  EXPECT_FLOAT_EQ(h, 5.0f / 6);
  RGBToHSL(0xFF808080, h, s, l);
  // A grey has no hue of its own and reports 0.
  EXPECT_EQ(h, 0);
  EXPECT_EQ(s, 0);
  EXPECT_FLOAT_EQ(l, 128.0f / 255);
}

TEST(ChangeHSL, ClampsTheHueInsteadOfWrappingAndKeepsAlpha) {
  EXPECT_EQ(ChangeHSL(0x8000FFFF, 0.9f, 0, 0), 0x80FF0000u);  // hue 0.5 + 0.9 stops at 1: red, not 0.4
  EXPECT_EQ(ChangeHSL(0x40FF0000, 0, 0, 0), 0x40FF0000u);
  // Lightness 0.5 + 1 stops at 1, which is white. In the next case saturation falls to 0 and
  // leaves the middle grey of lightness 0.5.
  EXPECT_EQ(ChangeHSL(0xFFFF0000, 0, 0, 1), 0xFFFFFFFFu);
  EXPECT_EQ(ChangeHSL(0xFFFF0000, 0, -1, 0), 0xFF808080u);
}

// A colour stored as a pixel must be exactly the pixel cairo draws for it.
TEST(ColorPixels, PremultipliedColourMatchesWhatCairoDraws) {
  const struct {
    TvxColor Color;
    // These are the unpremultiplied components cairo expects; it multiplies by alpha itself. Alpha
    // 0x80 is 128 / 255, not 0.5.
    double R, G, B, A;
  } cases[] = {
      {0xFFFF0000, 1, 0, 0, 1},
      {0xFF00FF00, 0, 1, 0, 1},
      {0xFF0000FF, 0, 0, 1, 1},
      {0x80FF0000, 1, 0, 0, 128 / 255.0},
  };
  for (const auto& c : cases) {
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 4, 2);
    cairo_t* cr = cairo_create(surface);
    // SOURCE replaces the pixels, alpha included, instead of blending with what is there.
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    cairo_set_source_rgba(cr, c.R, c.G, c.B, c.A);
    cairo_paint(cr);
    cairo_destroy(cr);
    // Cairo requires a flush before the image data is read directly.
    cairo_surface_flush(surface);

    uint32_t ours[8];
    FillLongword(ours, 8, ColorToPixelOrder(PremultiplyAlpha(c.Color)));
    const auto* theirs = cairo_image_surface_get_data(surface);
    // Four pixels of 4 bytes fill the stride exactly. With padding between the rows, one memcmp
    // over all 8 pixels would compare the wrong bytes.
    ASSERT_EQ(cairo_image_surface_get_stride(surface), 16);
    EXPECT_EQ(std::memcmp(ours, theirs, sizeof ours), 0) << ColorToString(c.Color);
    // The data pointer belongs to the surface, so the surface is destroyed only after the
    // comparison.
    cairo_surface_destroy(surface);
  }
  // On little-endian memory a pixel is B, G, R, A.
  const uint32_t pixel = ColorToPixelOrder(PremultiplyAlpha(0x80FF8040));
  // The premultiplied word is 0x80804020, which puts blue 0x20 first in memory and alpha last.
  unsigned char bytes[4];
  std::memcpy(bytes, &pixel, 4);
  EXPECT_EQ(bytes[0], 0x20);
  EXPECT_EQ(bytes[1], 0x40);
  EXPECT_EQ(bytes[2], 0x80);
  EXPECT_EQ(bytes[3], 0x80);
}

}  // namespace
