#pragma once
// Small routines many engine parts share: single comparisons, 32-bit pixel fills and moves, the tokeniser of the
// engine's small text formats, and the cubic spline of the path animation.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/Geometry.h"

// On equal values both return B.
float MaxSingle(float A, float B);
float MinSingle(float A, float B);

// Overlapping blocks are handled like memmove.
void MoveLongword(const uint32_t* Source, uint32_t* Dest, size_t Count);
void FillLongword(uint32_t* Dest, size_t Count, uint32_t Value);
// Fills columns X1..X2-1 of rows Y1..Y2-1 of a W x H block, clipped to the block on every side.
void FillLongwordRect(uint32_t* Dest, int32_t W, int32_t H, int32_t X1, int32_t Y1, int32_t X2, int32_t Y2,
                      uint32_t Value);

// Takes one token off the front of S. A Stop character ends the token and stays in S; a separator ends it and is
// consumed. Token and rest are trimmed of bytes up to 32. Works on bytes, so UTF-8 passes through.
std::string GetToken(std::string& S, std::string_view Separators, std::string_view Stop = {});

// A natural cubic spline with unit parameter spacing through the points of a polygon: point k lies at T = k.
class TvxSpline {
 public:
  explicit TvxSpline(std::span<const TvxPoint> Polygon);
  // Outside 0..N-1 the end segments extend; with fewer than two points the result is (0, 0).
  void Evaluate(float T, float& X, float& Y) const;

 private:
  struct TSegment {
    // ((a*t + b)*t + c)*t + d with t = T - k for segment k: expanded in T itself, the terms cancel in single
    // precision once a polygon has some hundred points.
    float a, b, c, d;
  };
  static std::vector<TSegment> BuildTable(const std::vector<float>& Values);
  float EvaluateTable(const std::vector<TSegment>& Table, float T) const;

  int32_t FCount;
  std::vector<TSegment> FX, FY;
};
