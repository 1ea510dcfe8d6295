#include "model/Routines.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <limits>
#include <numbers>
#include <numeric>
#include <string>
#include <vector>

namespace {

TEST(MinMaxSingle, ReturnTheSecondArgumentOnEquality) {
  EXPECT_TRUE(std::signbit(MaxSingle(0.0f, -0.0f)));
  EXPECT_FALSE(std::signbit(MaxSingle(-0.0f, 0.0f)));
  EXPECT_TRUE(std::signbit(MinSingle(0.0f, -0.0f)));
  EXPECT_FALSE(std::signbit(MinSingle(-0.0f, 0.0f)));
  EXPECT_EQ(MaxSingle(2, 3), 3);
  EXPECT_EQ(MaxSingle(3, 2), 3);
  EXPECT_EQ(MinSingle(2, 3), 2);
  EXPECT_EQ(MinSingle(3, 2), 2);
}

// A buffer with guard words on both sides, so a write outside the block shows.
class PixelBlock {
 public:
  static constexpr uint32_t Guard = 0xDEADBEEF;
  static constexpr size_t Margin = 64;
  explicit PixelBlock(size_t Words) : FWords(Words + 2 * Margin, Guard) {
    std::fill(FWords.begin() + Margin, FWords.end() - Margin, 0u);
  }
  uint32_t* Data() { return FWords.data() + Margin; }
  uint32_t At(size_t I) const { return FWords[Margin + I]; }
  bool GuardsIntact() const {
    for (size_t i = 0; i < Margin; ++i)
      if (FWords[i] != Guard || FWords[FWords.size() - 1 - i] != Guard) return false;
    return true;
  }

 private:
  std::vector<uint32_t> FWords;
};

TEST(FillLongword, WritesExactlyCountWords) {
  for (size_t count : {0u, 1u, 3u, 4u, 5u, 17u}) {
    PixelBlock block(32);
    FillLongword(block.Data(), count, 0xFF00FF00);
    for (size_t i = 0; i < 32; ++i) EXPECT_EQ(block.At(i), i < count ? 0xFF00FF00u : 0u) << count << " at " << i;
    EXPECT_TRUE(block.GuardsIntact());
  }
}

struct FillRectCase {
  const char* Kind;
  int32_t X1, Y1, X2, Y2;
  int32_t FillX1, FillY1, FillX2, FillY2;  // what is filled after clipping
};

TEST(FillLongwordRect, FillsTheHalfOpenRectangleClippedToTheBlock) {
  const FillRectCase cases[] = {
      {"corner beyond the far edges", 8, 8, 20, 20, 8, 8, 10, 10},
      {"inverted", 5, 0, 3, 10, 0, 0, 0, 0},
      {"negative start", -3, -3, 2, 2, 0, 0, 2, 2},
      {"whole block", 0, 0, 10, 10, 0, 0, 10, 10},
      {"one row inside", 2, 3, 5, 4, 2, 3, 5, 4},
      {"entirely before", -5, -5, -1, -1, 0, 0, 0, 0},
      {"entirely after", 12, 0, 15, 10, 0, 0, 0, 0},
      {"full rows", 0, 2, 10, 5, 0, 2, 10, 5},
      {"extreme coordinates", INT_MIN, INT_MIN, INT_MAX, INT_MAX, 0, 0, 10, 10},
  };
  for (const auto& c : cases) {
    PixelBlock block(100);
    FillLongwordRect(block.Data(), 10, 10, c.X1, c.Y1, c.X2, c.Y2, 0x80FF0000);
    int filled = 0;
    for (int y = 0; y < 10; ++y)
      for (int x = 0; x < 10; ++x) {
        const bool inside = x >= c.FillX1 && x < c.FillX2 && y >= c.FillY1 && y < c.FillY2;
        EXPECT_EQ(block.At(y * 10 + x), inside ? 0x80FF0000u : 0u) << c.Kind << " at " << x << "," << y;
        filled += block.At(y * 10 + x) != 0;
      }
    EXPECT_EQ(filled, (c.FillX2 - c.FillX1) * (c.FillY2 - c.FillY1)) << c.Kind;
    EXPECT_TRUE(block.GuardsIntact()) << c.Kind;
  }
}

TEST(FillLongwordRect, AnEmptyBlockIsNeverWritten) {
  PixelBlock block(4);
  FillLongwordRect(block.Data(), 0, 10, 0, 0, 5, 5, 1);
  FillLongwordRect(block.Data(), -2, -2, -5, -5, 5, 5, 1);
  EXPECT_EQ(block.At(0), 0u);
  EXPECT_TRUE(block.GuardsIntact());
}

TEST(MoveLongword, CopiesOverlappingBlocksLikeAMemoryMove) {
  std::vector<uint32_t> words(10);
  std::iota(words.begin(), words.end(), 0u);
  MoveLongword(words.data(), words.data() + 2, 6);  // forward overlap
  EXPECT_EQ(words, (std::vector<uint32_t>{0, 1, 0, 1, 2, 3, 4, 5, 8, 9}));
  std::iota(words.begin(), words.end(), 0u);
  MoveLongword(words.data() + 3, words.data() + 1, 6);  // backward overlap
  EXPECT_EQ(words, (std::vector<uint32_t>{0, 3, 4, 5, 6, 7, 8, 7, 8, 9}));
  MoveLongword(nullptr, nullptr, 0);
}

struct TokenCase {
  std::string S;
  const char* Separators;
  const char* Stop;
  const char* Token;
  const char* Rest;
};

TEST(GetToken, TakesOneTrimmedTokenOffTheFront) {
  const TokenCase cases[] = {
      {" a ;b", ";", "", "a", "b"},
      {"abc", ";", "", "abc", ""},
      {"95,298)", ",", "", "95", "298)"},
      {"IsMouseOver=true", "", "=", "IsMouseOver", "=true"},
      {"", ",", "", "", ""},
      {"a=b", "=", "=", "a", "=b"},  // Stop is tested before Separators
      {"(1,2)", ",()", "", "", "1,2)"},
      {"  \t x y \n", ",", "", "x y", ""},
      {"a,,b", ",", "", "a", ",b"},
      {"\xC3\xA9,\xC3\xBC ", ",", "", "\xC3\xA9", "\xC3\xBC"},  // UTF-8 bytes are never trimmed
      {"Fill.Color", ".", "", "Fill", "Color"},
      {" = x", "", "=", "", "= x"},
  };
  for (const auto& c : cases) {
    std::string s = c.S;
    EXPECT_EQ(GetToken(s, c.Separators, c.Stop), c.Token) << '"' << c.S << '"';
    EXPECT_EQ(s, c.Rest) << '"' << c.S << '"';
  }
}

TvxPoint At(const TvxSpline& Spline, float T) {
  TvxPoint p;
  Spline.Evaluate(T, p.X, p.Y);
  return p;
}

TEST(Spline, TwoPointsMakeAStraightSegment) {
  const TvxPoint points[] = {{0, 0}, {10, 0}};
  const TvxSpline spline(points);
  EXPECT_NEAR(At(spline, 0.5f).X, 5, 1e-5);
  EXPECT_EQ(At(spline, 0.5f).Y, 0);
  EXPECT_EQ(At(spline, 1).X, 10);
  EXPECT_EQ(At(spline, 1).Y, 0);
  EXPECT_EQ(At(spline, 0).X, 0);
}

TEST(Spline, IsNaturalAndPassesThroughEveryPoint) {
  const TvxPoint points[] = {{0, 0}, {1, 1}, {2, 0}, {5, 3}, {4, -2}};
  const TvxSpline spline(points);
  for (int k = 0; k < 5; ++k) {
    EXPECT_NEAR(At(spline, k).X, points[k].X, 1e-4) << k;
    EXPECT_NEAR(At(spline, k).Y, points[k].Y, 1e-4) << k;
  }
  // Through (0,0), (1,1), (2,0) the slopes are 1.5, 0, -1.5, so halfway to the top it reaches 0.6875.
  const TvxPoint three[] = {{0, 0}, {1, 1}, {2, 0}};
  EXPECT_NEAR(At(TvxSpline(three), 0.5f).Y, 0.6875, 1e-6);
}

// A path animation runs along flattened outlines of hundreds or thousands of points; the spline must still meet
// every point and stay on the outline between them.
TEST(Spline, FollowsACircleOfManyPoints) {
  constexpr double Radius = 500, CX = 600, CY = 400;
  for (int count : {877, 2000}) {
    std::vector<TvxPoint> circle;
    for (int k = 0; k < count; ++k) {
      const double a = 2 * std::numbers::pi * k / (count - 1);
      circle.push_back({static_cast<float>(CX + Radius * std::cos(a)), static_cast<float>(CY + Radius * std::sin(a))});
    }
    const TvxSpline spline(circle);
    double worstKnot = 0, worstBetween = 0;
    for (int k = 0; k < count; ++k) {
      const TvxPoint p = At(spline, static_cast<float>(k));
      worstKnot = std::max(worstKnot, std::hypot(double(p.X) - circle[k].X, double(p.Y) - circle[k].Y));
      if (k + 1 == count) break;
      const TvxPoint m = At(spline, static_cast<float>(k) + 0.5f);
      worstBetween = std::max(worstBetween, std::fabs(std::hypot(m.X - CX, m.Y - CY) - Radius));
    }
    EXPECT_LT(worstKnot, 1e-3) << count << " points";
    EXPECT_LT(worstBetween, 0.01) << count << " points";
  }
}

TEST(Spline, ExtendsTheEndSegmentsBeyondThePolygon) {
  const TvxPoint points[] = {{0, 0}, {10, 0}, {20, 0}};
  const TvxSpline spline(points);
  EXPECT_NEAR(At(spline, 2.5f).X, 25, 1e-4);
  EXPECT_NEAR(At(spline, -1).X, -10, 1e-4);
}

TEST(Spline, FewerThanTwoPointsGiveTheOrigin) {
  const TvxPoint one[] = {{4, 5}};
  for (const TvxSpline& spline : {TvxSpline(one), TvxSpline(std::span<const TvxPoint>())}) {
    for (float t : {-1.0f, 0.0f, 0.5f, 3.0f}) EXPECT_EQ(At(spline, t), MakePoint(0, 0)) << t;
  }
}

TEST(Spline, ANaNParameterReadsAsTheStart) {
  const TvxPoint points[] = {{3, 4}, {10, 0}, {20, 5}};
  const TvxSpline spline(points);
  const TvxPoint p = At(spline, std::numeric_limits<float>::quiet_NaN());
  EXPECT_NEAR(p.X, 3, 1e-5);
  EXPECT_NEAR(p.Y, 4, 1e-5);
  At(spline, std::numeric_limits<float>::infinity());  // must not index outside the table
}

}  // namespace
