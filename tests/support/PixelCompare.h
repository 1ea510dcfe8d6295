#pragma once
// Pictures that must come out the same two ways compared pixel by pixel: where they first part, and how many pixels
// differ by how much, without printing millions of pixels.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

namespace testsupport {

// The first place two pictures differ, -1 for none.
inline std::int64_t FirstDifference(std::span<const std::uint32_t> A, std::span<const std::uint32_t> B) {
  if (A.size() != B.size()) return std::int64_t(std::min(A.size(), B.size()));
  const auto d = std::mismatch(A.begin(), A.end(), B.begin());
  return d.first == A.end() ? -1 : std::int64_t(d.first - A.begin());
}

struct TPixelDifference {
  std::size_t Pixels = 0;  // that differ in any channel
  int Largest = 0;         // the largest difference of one channel, in levels
};

// Pictures of the same size, channel by channel.
inline TPixelDifference Difference(std::span<const std::uint32_t> A, std::span<const std::uint32_t> B) {
  TPixelDifference d;
  for (std::size_t i = 0; i < std::min(A.size(), B.size()); ++i) {
    if (A[i] == B[i]) continue;
    ++d.Pixels;
    for (int shift = 0; shift < 32; shift += 8)
      d.Largest = std::max(d.Largest, std::abs(int(A[i] >> shift & 0xFF) - int(B[i] >> shift & 0xFF)));
  }
  return d;
}

}  // namespace testsupport
