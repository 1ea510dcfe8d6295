/*
 * Checks the conversions between floating-point numbers, integers and text. Out-of-range numbers
 * saturate on the way to integers and infinities are written as the largest finite single, whereas
 * text that is malformed or too large raises an error. The last part repeats text conversions
 * under a locale with a decimal comma, because stored text must read the same whatever the process
 * locale is.
 */
#include "foundation/NumberText.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <string>

#include "classlib/Errors.h"
#include "foundation/Color.h"
#include "foundation/Geometry.h"

namespace {

constexpr float Inf = std::numeric_limits<float>::infinity();
constexpr float NaN = std::numeric_limits<float>::quiet_NaN();

// Casting an out-of-range floating-point value to an integer is undefined in C++, so the limits
// have to be tested before the cast. Values such as 2147483647.9 and -2147483648.9 lie beyond the
// limits but truncate onto them; NaN becomes 0.
TEST(SaturatingConversion, TruncatesTowardZeroAndSaturates) {
  EXPECT_EQ(SaturatingTrunc<int32_t>(2.9), 2);
  EXPECT_EQ(SaturatingTrunc<int32_t>(-2.9), -2);
  EXPECT_EQ(SaturatingTrunc<int32_t>(NaN), 0);
  EXPECT_EQ(SaturatingTrunc<int32_t>(Inf), INT32_MAX);
  EXPECT_EQ(SaturatingTrunc<int32_t>(-Inf), INT32_MIN);
  EXPECT_EQ(SaturatingTrunc<int32_t>(2147483648.0), INT32_MAX);
  EXPECT_EQ(SaturatingTrunc<int32_t>(2147483647.9), INT32_MAX);
  EXPECT_EQ(SaturatingTrunc<int32_t>(-2147483648.9), INT32_MIN);
  EXPECT_EQ(SaturatingTrunc<int32_t>(-2147483649.0), INT32_MIN);
  EXPECT_EQ(SaturatingTrunc<int64_t>(1e30f), INT64_MAX);
  EXPECT_EQ(SaturatingTrunc<int64_t>(-9223372036854775808.0), INT64_MIN);
  EXPECT_EQ(SaturatingTrunc<uint8_t>(300.0f), 255);
  EXPECT_EQ(SaturatingTrunc<uint8_t>(-0.5f), 0);
  EXPECT_EQ(SaturatingTrunc<uint8_t>(-7.0f), 0);
}

TEST(SaturatingConversion, RoundsHalvesToEven) {
  EXPECT_EQ(SaturatingRound<int32_t>(2.5f), 2);
  EXPECT_EQ(SaturatingRound<int32_t>(3.5f), 4);
  EXPECT_EQ(SaturatingRound<int32_t>(-2.5f), -2);
  EXPECT_EQ(SaturatingRound<int32_t>(-3.5), -4);
  // This literal is the next single above 2.5, so it is no longer a tie and rounds up.
  EXPECT_EQ(SaturatingRound<int32_t>(2.5000002f), 3);
  EXPECT_EQ(SaturatingRound<int32_t>(NaN), 0);
  EXPECT_EQ(SaturatingRound<int32_t>(1e10), INT32_MAX);
  EXPECT_EQ(SaturatingRound<int32_t>(-1e10), INT32_MIN);
  EXPECT_EQ(SaturatingRound<int32_t>(2147483647.4), INT32_MAX);
}

// Serves both directions: the writing test goes from Value to Text, the reading test from Text to
// Value.
struct FloatTextCase {
  float Value;
  const char* Text;
};

// The form depends on the value before rounding: 0.00001 is not whole and gives "0.000", while 0
// gives "0". A negative value that rounds to zero loses its minus sign.
TEST(FloatToText, WritesIntegersPlainAndFractionsWithThreeDecimals) {
  const FloatTextCase cases[] = {
      {2, "2"},
      {-15, "-15"},
      {0, "0"},
      {-0.0f, "0"},
      {3, "3"},
      {16777216, "16777216"},
      {1e10f, "10000000000"},
      {0.5f, "0.500"},
      {-1.25f, "-1.250"},
      {3.1f, "3.100"},
      {-0.25f, "-0.250"},
      {0.00001f, "0.000"},
      {123456.789f, "123456.789"},
      {98.7654f, "98.765"},
      {2.9995f, "3.000"},  // the single lies just above the half
      {1.0005f, "1.000"},  // and this one just below
      {0.0625f, "0.062"},  // an exact half rounds to even
      {-0.0001f, "0.000"},
      {NaN, "0"},
      {Inf, "340282346638528859811704183484516925440"},
      {-Inf, "-340282346638528859811704183484516925440"},
  };
  for (const auto& c : cases) EXPECT_EQ(FloatToText(c.Value), c.Text) << "value " << c.Value;
}

// Surrounding blanks, tabs and line breaks are skipped. Underflow quietly gives zero, even for
// 1e-400, which is below the range of double as well. 16777217 lies halfway between two singles
// and goes to the even one.
TEST(TextToFloat, ReadsDecimalTextWithPointAndExponent) {
  const FloatTextCase cases[] = {
      {1.5f, "1.5"},
      {-2.25f, "  -2.25\t"},
      {3, "+3"},
      {7, "\n7\r"},
      {1000, "1e3"},
      {0.01f, "1E-2"},
      {250, "2.5e+2"},
      {0.5f, ".5"},
      {5, "5."},
      {0.1f, "0.1"},
      {123456.789f, "123456.789"},
      {16777216, "16777217"},  // rounded to single
      {0, "1e-50"},            // underflows to zero
      {0, "1e-400"},
      {0, "0.000000000000000000000000000000000000000000000000001"},
      {1e-40f, "1e-40"},
  };
  for (const auto& c : cases) EXPECT_EQ(TextToFloat(c.Text), c.Value) << "text \"" << c.Text << '"';
  // Negative zero equals zero, so the table's comparison could not show that the sign survives.
  EXPECT_TRUE(std::signbit(TextToFloat("-0")));
}

// Several of these, such as "nan", "inf" and "0x10", are accepted by the C library's strtod, and
// "1.5x" has a valid beginning; the whole text must be a plain decimal number. 1e50 fits a double
// but not a single, so the range check must be made for single.
TEST(TextToFloat, RaisesTheConversionErrorOnAnythingElse) {
  const char* bad[] = {"",     "   ", "1,5",   "abc",       "1.5x",
                       "nan",  "NaN", "inf",   "-infinity", "0x10",
                       "1e",   "e5",  "+",     "-",         ".",
                       "1 2",  "--1", "+-1",   "1.2.3",     "1e5.5",
                       "1e50", "$10", "1_000", "1e400",     "1000000000000000000000000000000000000000000"};
  for (const char* text : bad) EXPECT_THROW(TextToFloat(text), EConvertError) << "text \"" << text << '"';
}

TEST(FloatText, RoundTripsTheValuesItWrites) {
  for (float v : {0.5f, -1.25f, 1e6f, 3.0f, -123.456f, 0.001f, 65535.0f, 1e-3f})
    EXPECT_EQ(FloatToText(TextToFloat(FloatToText(v))), FloatToText(v));
}

// Restores the process locale however the test ends.
class CommaLocale : public ::testing::Test {
 protected:
  void SetUp() override {
    // The returned string may be overwritten by the next setlocale call, so it is copied first.
    // Saving before the possible skip also gives TearDown a valid name to restore.
    FSaved = std::setlocale(LC_ALL, nullptr);
    if (std::setlocale(LC_ALL, "de_DE.UTF-8") == nullptr) GTEST_SKIP() << "de_DE.UTF-8 is not installed";
  }
  void TearDown() override { std::setlocale(LC_ALL, FSaved.c_str()); }
  std::string FSaved;
};

TEST_F(CommaLocale, NumberTextStaysWithThePoint) {
  // Formatting through the C library shows that the comma locale is in force; otherwise the checks
  // below would pass without proving anything.
  char probe[16];
  std::snprintf(probe, sizeof probe, "%.1f", 0.5);
  ASSERT_STREQ(probe, "0,5") << "the locale must really use a comma for this test to mean anything";

  EXPECT_EQ(FloatToText(0.5f), "0.500");
  EXPECT_EQ(FloatToText(-1234.5f), "-1234.500");
  EXPECT_EQ(TextToFloat("1.5"), 1.5f);
  EXPECT_EQ(TextToFloat("2.5e1"), 25.0f);
  EXPECT_THROW(TextToFloat("1,5"), EConvertError);
  EXPECT_EQ(RectToString(MakeRect(0.5f, 1, 2.25f, 3)), "(0.500,1,2.250,3)");
  EXPECT_EQ(StringToRect("(0.500,1,2.250,3)"), MakeRect(0.5f, 1, 2.25f, 3));
  // The comma still separates items, which leaves "5;2" as the second; it is not a number, so the
  // point falls back to zeros.
  EXPECT_EQ(StringToPoint("(1,5;2)"), MakePoint(0, 0));
  EXPECT_EQ(StringToColor("255"), 0x000000FFu);
}

}  // namespace
