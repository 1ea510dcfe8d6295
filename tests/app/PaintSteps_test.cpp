// The steps a long paint of the card goes in: where its bands fall decides pixels at the edge of an effect's
// picture, so the steps must not follow how long each took.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <thread>
#include <vector>

#include "PaintSteps.h"

namespace {

// The sizes of the steps of a paint of APixels, each step taking ATakes.
std::vector<int64_t> StepsOf(int64_t APixels, std::chrono::milliseconds ATakes) {
  TPaintSteps steps(2, 16);
  std::vector<int64_t> sizes;
  int64_t left = APixels;
  while (steps.Run([&](int64_t AStep) {
    sizes.push_back(AStep);
    std::this_thread::sleep_for(ATakes);
    left -= AStep;
    return left > 0;
  })) {
  }
  return sizes;
}

TEST(PaintSteps, GrowToTheMostTheSameHoweverLongEachStepTakes) {
  const std::vector<int64_t> expected{2, 4, 8, 16, 16, 16};
  EXPECT_EQ(StepsOf(62, std::chrono::milliseconds(0)), expected);
  // Slower than a step's time on any machine: the bands must not shrink for it.
  EXPECT_EQ(StepsOf(62, std::chrono::milliseconds(60)), expected);
}

}  // namespace
