#pragma once
// How much fine detail (grain) a picture holds, for tests that a picture keeps its photo's detail.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <functional>
#include <vector>

namespace testsupport {

// Gives a picture's 0xAARRGGBB pixel at X, Y.
using PixelAt = std::function<std::uint32_t(int, int)>;

// What a picture holds finer than a few pixels, in a square of Side at (CX, CY): the mean absolute difference between
// each pixel's grey and its grey blurred by a Gaussian of 1.5 pixels. At must answer within 5 pixels of the square.
inline double FineDetail(const PixelAt& At, int CX, int CY, int Side) {
  constexpr int Reach = 5;
  constexpr double Sigma = 1.5;
  std::array<double, 2 * Reach + 1> kernel{};
  double total = 0;
  for (int i = -Reach; i <= Reach; ++i) total += kernel[size_t(i + Reach)] = std::exp(-i * i / (2 * Sigma * Sigma));
  for (double& k : kernel) k /= total;
  const int side = Side + 2 * Reach, left = CX - Side / 2 - Reach, top = CY - Side / 2 - Reach;
  std::vector<double> grey(size_t(side) * size_t(side)), across(grey.size());
  const auto at = [side](std::vector<double>& V, int X, int Y) -> double& {
    return V[size_t(Y) * size_t(side) + size_t(X)];
  };
  for (int y = 0; y < side; ++y)
    for (int x = 0; x < side; ++x) {
      const std::uint32_t p = At(left + x, top + y);
      at(grey, x, y) = (double((p >> 16) & 0xFF) + double((p >> 8) & 0xFF) + double(p & 0xFF)) / 3;
    }
  for (int y = 0; y < side; ++y)
    for (int x = Reach; x < side - Reach; ++x) {
      double sum = 0;
      for (int i = -Reach; i <= Reach; ++i) sum += kernel[size_t(i + Reach)] * at(grey, x + i, y);
      at(across, x, y) = sum;
    }
  double sum = 0;
  for (int y = Reach; y < side - Reach; ++y)
    for (int x = Reach; x < side - Reach; ++x) {
      double blurred = 0;
      for (int i = -Reach; i <= Reach; ++i) blurred += kernel[size_t(i + Reach)] * at(across, x, y + i);
      sum += std::abs(at(grey, x, y) - blurred);
    }
  return Side > 0 ? sum / (double(Side) * double(Side)) : 0;
}

// The energy of what a picture holds finer than a few pixels, in a square of Side at (CX, CY): the mean square of
// each pixel's grey less the mean grey of the 5 x 5 pixels around it. Squared, the finest detail weighs more than in
// FineDetail: a smooth resampling keeps markedly less of it.
inline double FineEnergy(const PixelAt& At, int CX, int CY, int Side) {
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

// A picture of Width x Height pixels at Scale times its size: each pixel the mean of the picture over the area it
// covers, those it covers in part weighed by how much: what a picture of that size is measured against. Enlarged a
// little, a smooth resampling of the picture keeps about 0.96 of its FineDetail.
inline PixelAt AtScale(PixelAt At, int Width, int Height, double Scale) {
  return [At = std::move(At), Width, Height, k = 1 / Scale](int X, int Y) {
    std::array<double, 3> sum{};
    double weight = 0;
    for (int y = std::max(0, int(Y * k)); y < std::min(Height, int(std::ceil((Y + 1) * k))); ++y) {
      const double wy = std::min(double(y + 1), (Y + 1) * k) - std::max(double(y), Y * k);
      for (int x = std::max(0, int(X * k)); x < std::min(Width, int(std::ceil((X + 1) * k))); ++x) {
        const double w = wy * (std::min(double(x + 1), (X + 1) * k) - std::max(double(x), X * k));
        const std::uint32_t p = At(x, y);
        for (size_t c = 0; c < 3; ++c) sum[c] += w * double((p >> (16 - 8 * c)) & 0xFF);
        weight += w;
      }
    }
    std::uint32_t pixel = 0xFF000000u;
    for (size_t c = 0; c < 3; ++c) pixel |= std::uint32_t(std::lround(sum[c] / std::max(weight, 1e-9))) << (16 - 8 * c);
    return pixel;
  };
}

}  // namespace testsupport
