#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <limits>
#include <random>

#include "classlib/Extended.h"

using namespace plat::classlib;

namespace {

Extended80 Ext(std::initializer_list<int> B) {
  Extended80 e{};
  size_t i = 0;
  for (int b : B) e[i++] = uint8_t(b);
  return e;
}

Extended80 Make(bool Negative, int Field, uint64_t Significand) {
  Extended80 e{};
  for (int i = 0; i < 8; ++i) e[size_t(i)] = uint8_t(Significand >> (8 * i));
  const unsigned top = unsigned(Field) | (Negative ? 0x8000u : 0u);
  e[8] = uint8_t(top);
  e[9] = uint8_t(top >> 8);
  return e;
}

}  // namespace

TEST(Extended, DoubleToExtended_MatchesTheKnownBytes) {
  struct Case {
    double Value;
    Extended80 Bytes;
  } cases[] = {
      {0.5, Ext({0, 0, 0, 0, 0, 0, 0, 0x80, 0xFE, 0x3F})},
      {1.5, Ext({0, 0, 0, 0, 0, 0, 0, 0xC0, 0xFF, 0x3F})},
      {300, Ext({0, 0, 0, 0, 0, 0, 0, 0x96, 0x07, 0x40})},
      {-0.25, Ext({0, 0, 0, 0, 0, 0, 0, 0x80, 0xFD, 0xBF})},
      {double(0.1f), Ext({0, 0, 0, 0, 0, 0xCD, 0xCC, 0xCC, 0xFB, 0x3F})},
      {0.0, Ext({0, 0, 0, 0, 0, 0, 0, 0, 0, 0})},
      {-0.0, Ext({0, 0, 0, 0, 0, 0, 0, 0, 0, 0x80})},
      // The smallest subnormal double, 2^-1074, normalised.
      {std::numeric_limits<double>::denorm_min(), Make(false, 16383 - 1074, uint64_t(1) << 63)},
      {std::numeric_limits<double>::infinity(), Make(false, 0x7FFF, uint64_t(1) << 63)},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(DoubleToExtended(c.Value), c.Bytes) << c.Value;
    EXPECT_EQ(std::bit_cast<uint64_t>(ExtendedToDouble(c.Bytes)), std::bit_cast<uint64_t>(c.Value)) << c.Value;
  }
}

TEST(Extended, ExtendedToDouble_RoundsToNearestEven) {
  const uint64_t one = uint64_t(1) << 63;
  // Dropped bits: exactly half with an even kept part stays; with an odd kept part goes up; above half goes up.
  EXPECT_EQ(ExtendedToDouble(Make(false, 0x3FFF, one | 0x400)), 1.0);
  EXPECT_EQ(ExtendedToDouble(Make(false, 0x3FFF, one | 0xC00)), 1.0 + 2 * std::ldexp(1.0, -52));
  EXPECT_EQ(ExtendedToDouble(Make(false, 0x3FFF, one | 0x401)), 1.0 + std::ldexp(1.0, -52));
  // All ones rounds up into the next binade.
  EXPECT_EQ(ExtendedToDouble(Make(false, 0x3FFF, ~uint64_t(0))), 2.0);
  // Out of range gives infinity, not zero; far below gives a signed zero.
  EXPECT_EQ(ExtendedToDouble(Make(false, 0x7FFE, one)), std::numeric_limits<double>::infinity());
  EXPECT_EQ(ExtendedToDouble(Make(true, 0x7FFE, one)), -std::numeric_limits<double>::infinity());
  EXPECT_EQ(std::bit_cast<uint64_t>(ExtendedToDouble(Make(true, 1, one))), std::bit_cast<uint64_t>(-0.0));
  // Into the subnormal range: 2^-1074 * 1.5 is a tie between 1 and 2 units: even gives 2.
  EXPECT_EQ(ExtendedToDouble(Make(false, 16383 - 1074, one | (one >> 1))), 2 * std::numeric_limits<double>::denorm_min());
  // Just under half the smallest subnormal gives zero, just over gives the smallest.
  EXPECT_EQ(ExtendedToDouble(Make(false, 16383 - 1075, one)), 0.0);
  EXPECT_EQ(ExtendedToDouble(Make(false, 16383 - 1075, one | 1)), std::numeric_limits<double>::denorm_min());
  EXPECT_TRUE(std::isnan(ExtendedToDouble(Make(false, 0x7FFF, one | 1))));
}

TEST(Extended, ExtendedToSingle_RoundsOnceFromTheFullSignificand) {
  const uint64_t one = uint64_t(1) << 63;
  // 1 + 2^-24 + 2^-60: a hair above the single tie. Going through double first would land on the tie and round
  // to even (1.0); rounding once gives the next single up.
  const Extended80 e = Make(false, 0x3FFF, one | (uint64_t(1) << 39) | (uint64_t(1) << 3));
  EXPECT_EQ(ExtendedToSingle(e), 1.0f + std::ldexp(1.0f, -23));
  EXPECT_EQ(float(ExtendedToDouble(e)), 1.0f);
  EXPECT_EQ(ExtendedToSingle(DoubleToExtended(1e39)), std::numeric_limits<float>::infinity());
  EXPECT_EQ(ExtendedToSingle(SingleToExtended(std::numeric_limits<float>::denorm_min())),
            std::numeric_limits<float>::denorm_min());
  EXPECT_EQ(ExtendedToSingle(SingleToExtended(-0.1f)), -0.1f);
}

TEST(Extended, FormatExtended_WritesSeventeenDigitsOrTwentyOneWhenSeventeenDoNotReadBack) {
  struct Case {
    Extended80 Value;
    const char* Text;
  } cases[] = {
      {DoubleToExtended(0.5), " 5.0000000000000000E-0001"},
      {DoubleToExtended(-1.5), "-1.5000000000000000E+0000"},
      {DoubleToExtended(0.0), " 0.0000000000000000E+0000"},
      {DoubleToExtended(-0.0), "-0.0000000000000000E+0000"},
      {Ext({0xCD, 0xCC, 0xCC, 0xCC, 0xCC, 0xCC, 0xCC, 0xCC, 0xFB, 0x3F}), " 1.0000000000000000E-0001"},
      // Widened binary fractions sit between the 17-digit decimals' nearest extended values.
      {SingleToExtended(0.1f), " 1.00000001490116119385E-0001"},
      {DoubleToExtended(0.1), " 1.00000000000000005551E-0001"},
      {DoubleToExtended(1e300), " 1.00000000000000005250E+0300"},
      // Rounding up carries into a new leading digit.
      {Make(false, 0x3FFE, ~uint64_t(0)), " 9.99999999999999999946E-0001"},
      {Make(false, 0x3FFF, uint64_t(1) << 63), " 1.0000000000000000E+0000"},
      // The largest value: 17 digits round past it, out of range.
      {Make(false, 0x7FFE, ~uint64_t(0)), " 1.18973149535723176502E+4932"},
      {Make(true, 0x7FFE, ~uint64_t(0)), "-1.18973149535723176502E+4932"},
      {Make(false, 0, 1), " 3.6451995318824746E-4951"},
  };
  for (const auto& c : cases) EXPECT_EQ(FormatExtended(c.Value), c.Text);
  EXPECT_EQ(FormatCurrency(123456), " 1.2345600000000000E+0001");
  EXPECT_EQ(FormatCurrency(-75000), "-7.5000000000000000E+0000");
  // Printed as the extended nearest to -922337203685477.5808, which 17 digits do not give back.
  EXPECT_EQ(FormatCurrency(std::numeric_limits<int64_t>::min()), "-9.22337203685477580811E+0014");
}

// Text written for a float reads back to the very same ten bytes, or is not written at all.
TEST(Extended, FloatText_ReadsBackToTheSameTenBytes) {
  const uint64_t one = uint64_t(1) << 63;
  const Extended80 patterns[] = {
      Make(false, 0x7FFE, ~uint64_t(0)),  // largest
      Make(true, 0x7FFE, ~uint64_t(0)),
      Make(false, 0x7FFE, one),
      Make(false, 1, one),  // smallest normal
      Make(true, 1, one | 1),
      Make(false, 0, one - 1),  // largest denormal
      Make(false, 0, 1),        // smallest denormal
      Make(true, 0, 0x123456789ABCull),
      Make(false, 0, uint64_t(1) << 40),
      Make(false, 0x3FFF, one | 1),                // 1 + one unit: needs 21 digits
      Make(false, 0x3FFE, 0xAAAAAAAAAAAAAAABull),  // 2/3
      Make(false, 0x4000, 0xC90FDAA22168C235ull),  // pi
      Make(false, 0x403E, ~uint64_t(0)),           // 2^64 - 1
      Ext({0xCE, 0xCC, 0xCC, 0xCC, 0xCC, 0xCC, 0xCC, 0xCC, 0xFB, 0x3F}),
      DoubleToExtended(0.1),
      DoubleToExtended(std::numeric_limits<double>::max()),
      DoubleToExtended(std::numeric_limits<double>::denorm_min()),
      SingleToExtended(0.1f),
      DoubleToExtended(300),
      DoubleToExtended(-0.0),
  };
  auto readBack = [](const Extended80& V) {
    const std::string text = FormatExtended(V);
    EXPECT_TRUE(text.size() == 25 || text.size() == 29) << text;
    auto back = ParseExtended(std::string_view(text).substr(text[0] == ' ' ? 1 : 0));
    EXPECT_TRUE(back) << text;
    return back;
  };
  for (const auto& p : patterns) EXPECT_EQ(readBack(p), p) << FormatExtended(p);
  std::mt19937_64 rng(777);
  for (int i = 0; i < 3000; ++i) {
    const int field = int(rng() % 0x7FFF);
    uint64_t sig = rng();
    sig = field == 0 ? sig & (one - 1) : sig | one;
    const Extended80 v = Make(rng() & 1, field, sig);
    ASSERT_EQ(readBack(v), v) << FormatExtended(v);
  }
  // No text gives back an infinity, a NaN or an integer bit that disagrees with the exponent.
  for (const auto& p : {Make(false, 0x7FFF, one), Make(false, 0x7FFF, one | 1), Make(false, 0x4005, one >> 1),
                        Make(false, 0, one), Make(false, 0x3FFF, 0), Make(false, 0x7FFF, 0)}) {
    EXPECT_EQ(FormatExtended(p), "");
  }
}

TEST(Extended, ParseExtended_RoundsCorrectlyToTheSignificand) {
  struct Case {
    const char* Text;
    Extended80 Value;
  } cases[] = {
      {"0.1", Ext({0xCD, 0xCC, 0xCC, 0xCC, 0xCC, 0xCC, 0xCC, 0xCC, 0xFB, 0x3F})},
      {"0.5", DoubleToExtended(0.5)},
      {"1.", DoubleToExtended(1.0)},
      {"1e3", DoubleToExtended(1000.0)},
      {"-2.5E-2", Ext({0xCD, 0xCC, 0xCC, 0xCC, 0xCC, 0xCC, 0xCC, 0xCC, 0xF9, 0xBF})},
      {"5.0000000000000000E-0001", DoubleToExtended(0.5)},
      {"5.00000000000000E-001", DoubleToExtended(0.5)},
      {"1.0000000149011612E-0001", Ext({0x5B, 0, 0, 0, 0, 0xCD, 0xCC, 0xCC, 0xFB, 0x3F})},
      {"0000.000", DoubleToExtended(0.0)},
      {"-0.0", DoubleToExtended(-0.0)},
      {"1E-5000", DoubleToExtended(0.0)},
      {"3.6451995318824746E-4951", Make(false, 0, 1)},
      // A tie between two extended values (2^64 + 1) rounds to even.
      {"18446744073709551617", Make(false, 0x3FFF + 64, uint64_t(1) << 63)},
      {"18446744073709551619", Make(false, 0x3FFF + 64, (uint64_t(1) << 63) | 2)},
  };
  for (const auto& c : cases) {
    auto v = ParseExtended(c.Text);
    ASSERT_TRUE(v) << c.Text;
    EXPECT_EQ(*v, c.Value) << c.Text;
  }
  for (const char* bad : {"", "-", ".5", "+5", "1e", "1e+", "1.2.3", "1x", "1E5000", "abc"}) {
    EXPECT_FALSE(ParseExtended(bad)) << bad;
  }
}

TEST(Extended, FloatText_GivesEveryDoubleAndSingleBack) {
  std::mt19937_64 rng(12345);
  for (int i = 0; i < 20000; ++i) {
    double d = std::bit_cast<double>(rng());
    if (!std::isfinite(d)) continue;
    std::string text = FormatExtended(DoubleToExtended(d));
    auto back = ParseExtended(text.substr(text[0] == ' ' ? 1 : 0));
    ASSERT_TRUE(back) << text;
    ASSERT_EQ(std::bit_cast<uint64_t>(ExtendedToDouble(*back)), std::bit_cast<uint64_t>(d)) << text;
    ASSERT_EQ(*back, DoubleToExtended(d)) << text;
    const float f = std::bit_cast<float>(uint32_t(rng()));
    if (!std::isfinite(f)) continue;
    text = FormatExtended(SingleToExtended(f));
    back = ParseExtended(text.substr(text[0] == ' ' ? 1 : 0));
    ASSERT_TRUE(back) << text;
    ASSERT_EQ(std::bit_cast<uint32_t>(ExtendedToSingle(*back)), std::bit_cast<uint32_t>(f)) << text;
  }
}
