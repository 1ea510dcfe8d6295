#include "model/Routines.h"

#include <gtest/gtest.h>
#include <pthread.h>
#include <sched.h>
#include <sys/mman.h>
#include <sys/resource.h>

#include <climits>
#include <cmath>
#include <limits>
#include <numbers>
#include <numeric>
#include <string>
#include <thread>
#include <vector>

#include "foundation/Crew.h"
#include "support/OnCpus.h"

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
  size_t Words() const { return FWords.size() - 2 * Margin; }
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

// Index of the first word two blocks of one size differ in; -1 when none does.
int64_t FirstDifference(const PixelBlock& A, const PixelBlock& B) {
  for (size_t i = 0; i < A.Words(); ++i)
    if (A.At(i) != B.At(i)) return int64_t(i);
  return -1;
}

// Shared out in bands, a large fill writes what one thread writes: the bands' edges fall on odd rows of an odd width,
// in rectangles that start anywhere.
TEST(FillLongwordRect, InBandsWritesWhatOneThreadWrites) {
  constexpr int32_t W = 1531, H = 1103;  // 1.69 million pixels: enough to be shared out
  const FillRectCase cases[] = {
      {"whole block", 0, 0, W, H, 0, 0, W, H},
      {"full rows from an odd row", 0, 7, W, H - 3, 0, 7, W, H - 3},
      {"odd edges inside", 13, 5, W - 17, H - 1, 13, 5, W - 17, H - 1},
      {"beyond every edge", -40, -9, W + 40, H + 9, 0, 0, W, H},
      {"one column", 3, 0, 4, H, 3, 0, 4, H},
  };
  const auto filled = [&](const FillRectCase& c, int Cpus) {
    PixelBlock block(size_t(W) * H);
    // Each pixel its own before: a band written a row off or a column short shows.
    for (size_t i = 0; i < block.Words(); ++i) block.Data()[i] = uint32_t(i * 2654435761u);
    testsupport::OnCpus(Cpus, [&] { FillLongwordRect(block.Data(), W, H, c.X1, c.Y1, c.X2, c.Y2, 0x80FF0000); });
    EXPECT_TRUE(block.GuardsIntact()) << c.Kind << " on " << Cpus << " CPUs";
    return block;
  };
  for (const FillRectCase& c : cases) {
    const PixelBlock one = filled(c, 1);
    int64_t wrong = -1;
    for (int32_t y = 0; y < H && wrong < 0; ++y)
      for (int32_t x = 0; x < W && wrong < 0; ++x) {
        const size_t i = size_t(y) * W + size_t(x);
        const bool inside = x >= c.FillX1 && x < c.FillX2 && y >= c.FillY1 && y < c.FillY2;
        if (one.At(i) != (inside ? 0x80FF0000u : uint32_t(i * 2654435761u))) wrong = int64_t(i);
      }
    EXPECT_EQ(wrong, -1) << c.Kind << ": first wrong pixel on one CPU";
    for (const int cpus : {3, 4}) EXPECT_EQ(FirstDifference(filled(c, cpus), one), -1) << c.Kind << " on " << cpus;
  }
}

// The kernel clears a fresh page when it is first written: a large fill of fresh memory has that done on the CPUs
// it is given, not all on the caller. Seen in the caller's own page faults.
TEST(FillLongwordRect, FreshMemoryIsClearedOnSeveralThreads) {
  constexpr int32_t W = 2048, H = 4096;
  constexpr size_t Bytes = size_t(W) * H * sizeof(uint32_t), PageBytes = 4096;
  // The kept threads start here, at the usual priority.
  testsupport::OnCpus(4, [] { ForEachBand(4096, 4096, [](int32_t, int32_t) {}); });
  const auto callerFaults = [&](int Cpus) {
    void* p = mmap(nullptr, Bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (p == MAP_FAILED) return long(-1);
    // A fault for each small page, whoever writes it.
    madvise(p, Bytes, MADV_NOHUGEPAGE);
    auto* pixels = static_cast<uint32_t*>(p);
    long faults = -1;
    std::thread caller([&] {
      // The caller at the least priority: under load the kept threads get the CPUs first, so the bands they take
      // never rest on the machine's load.
      const sched_param idle{};
      pthread_setschedparam(pthread_self(), SCHED_IDLE, &idle);
      rusage before{}, after{};
      getrusage(RUSAGE_THREAD, &before);
      testsupport::OnCpus(Cpus, [&] { FillLongwordRect(pixels, W, H, 0, 0, W, H, 0xFF102030); });
      getrusage(RUSAGE_THREAD, &after);
      faults = after.ru_minflt - before.ru_minflt;
    });
    caller.join();
    for (size_t i = 0; i < Bytes / 4; i += PageBytes / 4) EXPECT_EQ(pixels[i], 0xFF102030u) << "word " << i;
    munmap(p, Bytes);
    return faults;
  };
  const long pages = long(Bytes / PageBytes);
  const long alone = callerFaults(1), shared = callerFaults(4);
  EXPECT_GE(alone, pages);
  EXPECT_LE(shared, alone / 2) << "of " << pages << " pages";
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
