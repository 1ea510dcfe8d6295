#pragma once

#include <algorithm>
#include <cstdint>

// The pixels of each step of a long paint: from ALeast, each step twice the last, up to AMost. They follow the count
// of steps alone, never how long a step took: an effect's picture made for a band is not always the whole one's at
// the band's edge, and bands cut where the machine's speed said gave the same export other pixels from run to run.
class TPaintSteps {
 public:
  TPaintSteps(int64_t ALeast, int64_t AMost) : FMost(std::max(ALeast, AMost)), FPixels(ALeast) {}
  // Runs AStep(pixels) and answers what it answers: whether work is left.
  template <class TStep>
  bool Run(const TStep& AStep) {
    const bool more = AStep(FPixels);
    FPixels = FPixels > FMost / 2 ? FMost : FPixels * 2;
    return more;
  }

 private:
  int64_t FMost, FPixels;
};
