/*
 * Checks that a seed fixes the sequence of draws and that draws keep within their range; the seed
 * is shared state, so each test sets it first.
 */
#include "classlib/Random.h"

#include <gtest/gtest.h>

#include <set>
#include <vector>

namespace {

std::vector<uint32_t> Draw(uint32_t Range, int Count) {
  std::vector<uint32_t> out;
  for (int i = 0; i < Count; ++i) out.push_back(Random(Range));
  return out;
}

TEST(Random, ASeedRepeatsTheSequenceAndAnotherSeedChangesIt) {
  RandSeed(42);
  const auto first = Draw(0xFFFFFF, 50);
  RandSeed(42);
  EXPECT_EQ(Draw(0xFFFFFF, 50), first);
  RandSeed(43);
  EXPECT_NE(Draw(0xFFFFFF, 50), first);
}

TEST(Random, StaysBelowItsRangeAndReachesAcrossIt) {
  // With the seed fixed, the outcome cannot vary between runs.
  RandSeed(7);
  std::set<uint32_t> seen;
  for (uint32_t v : Draw(6, 600)) {
    ASSERT_LT(v, 6u);
    seen.insert(v);
  }
  EXPECT_EQ(seen.size(), 6u);
  EXPECT_EQ(Draw(1, 20), std::vector<uint32_t>(20, 0));
  // No value lies below 0, yet the call still answers 0.
  EXPECT_EQ(Draw(0, 20), std::vector<uint32_t>(20, 0));
  // The widest range still spreads over its top half.
  uint32_t top = 0;
  for (uint32_t v : Draw(0xFFFFFFFF, 200)) top = std::max(top, v);
  EXPECT_GT(top, 0x80000000u);
}

}  // namespace
