#pragma once
// How much fine detail (grain) a picture holds, for tests that a picture keeps its photo's detail.
#include <cstdint>
#include <functional>

namespace testsupport {

// What a picture holds finer than a few pixels, in a square of Side at (CX, CY): the mean square of each pixel's
// grey less the mean grey of the 5 x 5 pixels around it. At gives the picture's 0xAARRGGBB pixel at X, Y.
inline double FineEnergy(const std::function<std::uint32_t(int, int)>& At, int CX, int CY, int Side) {
  const auto grey = [&](int X, int Y) {
    const std::uint32_t p = At(X, Y);
    return (double((p >> 16) & 0xFF) + double((p >> 8) & 0xFF) + double(p & 0xFF)) / 3;
  };
  double sum = 0;
  int n = 0;
  for (int y = CY - Side / 2; y < CY + Side / 2; ++y)
    for (int x = CX - Side / 2; x < CX + Side / 2; ++x) {
      double around = 0;
      for (int dy = -2; dy <= 2; ++dy)
        for (int dx = -2; dx <= 2; ++dx) around += grey(x + dx, y + dy);
      const double d = grey(x, y) - around / 25;
      sum += d * d;
      ++n;
    }
  return n ? sum / n : 0;
}

}  // namespace testsupport
