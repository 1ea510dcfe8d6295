/*
 * Checks the conversions between text and the numbers, points and colors of the 3D classes, and
 * the tokenizer functions. Numbers are strict and raise EConvertError on bad text, while points
 * and colors fall back to zero. One table of numbers serves both the plain test and the one under
 * a comma locale, so that the two must give the same text.
 */
#include "values/Text3D.h"

#include <gtest/gtest.h>

#include <charconv>
#include <clocale>
#include <cstdio>
#include <limits>
#include <string>

#include "classlib/Errors.h"

namespace {

struct TNumberCase {
  float Value;
  const char* Text;
};

// A fraction gets at most six significant digits and five decimals: 12.3456789 gives 12.3457 and
// 1/3 gives 0.33333. Very small or large ones take an exponent, as 0.0000015 and 1234567.5 do,
// whereas whole numbers are written in full.
const TNumberCase NumberCases[] = {
    {2, "2"},
    {-0.5f, "-0.5"},
    {0, "0"},
    {-0.0f, "0"},
    {1.0f / 3, "0.33333"},
    {0.0000015f, "1.5E-6"},
    {1234567.5f, "1.23457E6"},
    {12.3456789f, "12.3457"},
    {-0.25f, "-0.25"},
    {0.000012f, "0.00001"},
    {123456.7f, "123457"},
    {1024, "1024"},
    {-3, "-3"},
    // Rounding carries into the next digit: the forms are chosen before rounding.
    {9.999996e-6f, "1E-5"},
    {999999.6f, "1000000"},
    {-1.5e-7f, "-1.5E-7"},
    // Integral singles beyond 64-bit integers are written exactly.
    {1e20f, "100000002004087734272"},
    {-3.4028235e38f, "-340282346638528859811704183484516925440"},
    // What is not a number still writes text that reads.
    {std::numeric_limits<float>::quiet_NaN(), "0"},
    {-std::numeric_limits<float>::infinity(), "-340282346638528859811704183484516925440"},
};

// The nearest single of a number text, read without the locale.
float NearestSingle(const std::string& Text) {
  // Stays 0 if the text does not parse, since from_chars leaves the value alone on failure.
  float value = 0;
  std::from_chars(Text.data(), Text.data() + Text.size(), value);
  return value;
}

TEST(NumberText3D, WritesSixSignificantDigitsAndReadsBackTheWrittenText) {
  for (const TNumberCase& c : NumberCases) {
    const std::string text = FloatToText3D(c.Value);
    EXPECT_EQ(text, c.Text) << c.Value;
    // What is read is the nearest single of the written text.
    EXPECT_EQ(TextToFloat3D(text), NearestSingle(text)) << text;
  }
}

TEST(NumberText3D, ReadsOnlyPlainDecimalNumbersAndNamesTheBadText) {
  struct TRead {
    const char* Text;
    float Value;
  };
  // Blanks around the number and a leading plus are accepted. A number too small for a single,
  // such as 1e-50, becomes 0 without an error.
  for (TRead c : {TRead{"1.5", 1.5f}, {"+2", 2}, {" \t-0.25\n", -0.25f}, {"1E-3", 0.001f}, {"2.5e1", 25}, {".5", 0.5f},
                  {"1e-50", 0}})
    EXPECT_EQ(TextToFloat3D(c.Text), c.Value) << c.Text;
  // Too large is an error, unlike too small. Infinity, NaN and hexadecimal forms, which strtof
  // would take, are refused as well.
  for (const char* bad : {"", " ", "inf", "nan", "0x1p3", "1e50", "1,5", "1.5x", "e5", "--1", "1e"}) {
    try {
      TextToFloat3D(bad);
      ADD_FAILURE() << "no error for \"" << bad << '"';
    } catch (const EConvertError& e) {
      // The message quotes the text as it was passed in, so the single blank appears untrimmed
      // between the quotes.
      EXPECT_EQ(std::string(e.what()), "\"" + std::string(bad) + "\" is an invalid float");
    }
  }
}

TEST(PointText3D, WritesWithoutBlanksAndReadsOnlyTheWholeForm) {
  EXPECT_EQ(Point3DToString({1, 0.5f, -2}), "(1,0.5,-2)");
  struct TCase {
    const char* Text;
    TdxPoint Point;
  };
  // Blanks around the numbers are allowed and a fourth number is ignored, but if one of the three
  // cannot be read the whole point is zero.
  const TCase cases[] = {
      {"( 1 , 2.5 , -3 )", {1, 2.5f, -3}},
      {"(539.5,329.5,0)", {539.5f, 329.5f, 0}},
      {"(1,2,3,4)", {1, 2, 3}},
      {"(1,2)", {0, 0, 0}},
      // Without the opening parenthesis the first number is taken as the opening token.
      {"1,2,3", {0, 0, 0}},
      {"(1;2;3)", {0, 0, 0}},
      {"", {0, 0, 0}},
      {"(1.5E-6,1.23457E6,-0)", {1.5e-6f, 1.23457e6f, 0}},
  };
  for (const TCase& c : cases) EXPECT_EQ(StringToPoint3D(c.Text), c.Point) << c.Text;
}

TEST(ColorText3D, ReadsHexAndDecimalButNoNames) {
  EXPECT_EQ(ColorToString3D(0xFF303030), "#FF303030");
  EXPECT_EQ(ColorToString3D(0x0000ABCD), "#0000ABCD");
  struct TCase {
    std::string Text;
    uint32_t Color;
  };
  // Eight hex digits fill the 32 bits; a ninth overflows and gives 0 like other unreadable text.
  // The decimal -1 wraps to all bits set. The one-character string is built by count because a
  // literal would end at its zero character.
  const TCase cases[] = {
      {"#FF303030", 0xFF303030}, {"#ff303030", 0xFF303030}, {"$80FFFFFF", 0x80FFFFFF}, {"255", 0x000000FF},
      {"-1", 0xFFFFFFFF},        {std::string(1, '\0'), 0},  {"Red", 0},              {"", 0},
      {"#1FFFFFFFF", 0},         {"#GG000000", 0},
  };
  for (const TCase& c : cases) EXPECT_EQ(StringToColor3D(c.Text), c.Color) << c.Text;
}

TEST(Tokens3D, GetTokenTakesOffTheFrontAndGetTokenAtLeavesTheTextAlone) {
  std::string s = "(1,2)";
  // The opening parenthesis is itself a separator, so the token before it is empty; reading a
  // point has to take this one off first.
  EXPECT_EQ(GetToken3D(s, ",()", ""), "");
  EXPECT_EQ(s, "1,2)");
  EXPECT_EQ(GetToken3D(s, ",()", ""), "1");
  EXPECT_EQ(s, "2)");
  // A Stop character ends the token and stays; both sides are trimmed.
  s = "  ab ;cd";
  EXPECT_EQ(GetToken3D(s, ",", ";"), "ab");
  EXPECT_EQ(s, ";cd");

  const std::string text = "0 0 0  1 0.5 -1  ";
  // Positions count from 1, so the text is used up once the position is its size plus one.
  int position = 1;
  std::string tokens;
  while (position <= static_cast<int>(text.size())) tokens += "[" + GetTokenAt3D(position, text, " ,", "") + "]";
  // Double blanks give no empty tokens, and the trailing ones go with the last token; otherwise
  // the loop would add an empty pair of brackets.
  EXPECT_EQ(tokens, "[0][0][0][1][0.5][-1]");
  EXPECT_EQ(position, static_cast<int>(text.size()) + 1);

  position = 1;
  EXPECT_EQ(GetTokenAt3D(position, "12;34", " ", ";"), "12");
  EXPECT_EQ(position, 3);  // left on the Stop character, not past it
}

// Restores the process locale however the test ends.
class CommaLocale3D : public ::testing::Test {
 protected:
  void SetUp() override {
    // setlocale returns a pointer that a later call may overwrite, so the name is copied into a
    // string before the locale changes. It is saved before the skip, so TearDown has a name to
    // restore in that case too.
    FSaved = std::setlocale(LC_ALL, nullptr);
    if (std::setlocale(LC_ALL, "de_DE.UTF-8") == nullptr) GTEST_SKIP() << "de_DE.UTF-8 is not installed";
  }
  void TearDown() override { std::setlocale(LC_ALL, FSaved.c_str()); }
  std::string FSaved;
};

TEST_F(CommaLocale3D, TextFormsKeepThePointBothWays) {
  char probe[16];
  std::snprintf(probe, sizeof probe, "%.1f", 0.5);
  ASSERT_STREQ(probe, "0,5") << "the locale must really use a comma for this test to mean anything";
  for (const TNumberCase& c : NumberCases) {
    EXPECT_EQ(FloatToText3D(c.Value), c.Text);
    EXPECT_EQ(TextToFloat3D(c.Text), NearestSingle(c.Text));
  }
  // The comma is refused even where the process locale uses it as the decimal point.
  EXPECT_THROW(TextToFloat3D("0,5"), EConvertError);
  EXPECT_EQ(Point3DToString({0.5f, -1.25f, 3}), "(0.5,-1.25,3)");
  EXPECT_EQ(StringToPoint3D("(0.5,-1.25,3)"), (TdxPoint{0.5f, -1.25f, 3}));
}

}  // namespace
