#include "Routines.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "foundation/Crew.h"
#include "foundation/NumberText.h"

float MaxSingle(float A, float B) { return A > B ? A : B; }
float MinSingle(float A, float B) { return A < B ? A : B; }

void MoveLongword(const uint32_t* Source, uint32_t* Dest, size_t Count) {
  if (Count == 0) return;
  std::memmove(Dest, Source, Count * sizeof(uint32_t));
}

void FillLongword(uint32_t* Dest, size_t Count, uint32_t Value) { std::fill_n(Dest, Count, Value); }

void FillLongwordRect(uint32_t* Dest, int32_t W, int32_t H, int32_t X1, int32_t Y1, int32_t X2, int32_t Y2,
                      uint32_t Value) {
  if (W <= 0 || H <= 0) return;
  // Clipping the near edges too: a negative X1 or Y1 would otherwise write before the block.
  X1 = std::max(X1, 0);
  Y1 = std::max(Y1, 0);
  X2 = std::min(X2, W);
  Y2 = std::min(Y2, H);
  if (X1 >= X2 || Y1 >= Y2) return;
  const size_t stride = static_cast<size_t>(W);
  const size_t width = static_cast<size_t>(X2 - X1);
  // A large fill is often a picture's first touch, where the kernel clears each page as it comes: in bands on every
  // CPU, that clearing is shared too.
  ForEachBand(Y2 - Y1, X2 - X1, [&](int32_t First, int32_t Last) {
    if (X1 == 0 && X2 == W) {
      FillLongword(Dest + static_cast<size_t>(Y1 + First) * stride, stride * static_cast<size_t>(Last - First), Value);
      return;
    }
    for (int32_t y = Y1 + First; y < Y1 + Last; ++y)
      FillLongword(Dest + static_cast<size_t>(y) * stride + X1, width, Value);
  });
}

namespace {
bool IsBlank(char C) { return static_cast<unsigned char>(C) <= 32; }

std::string Trimmed(std::string_view Text) {
  while (!Text.empty() && IsBlank(Text.front())) Text.remove_prefix(1);
  while (!Text.empty() && IsBlank(Text.back())) Text.remove_suffix(1);
  return std::string(Text);
}
}  // namespace

std::string GetToken(std::string& S, std::string_view Separators, std::string_view Stop) {
  size_t end = 0;       // first character not taken into the token
  size_t consumed = 0;  // characters removed from S
  for (; end < S.size(); ++end) {
    const char c = S[end];
    if (Stop.find(c) != std::string_view::npos) break;
    if (Separators.find(c) != std::string_view::npos) {
      consumed = end + 1;
      break;
    }
  }
  if (consumed == 0) consumed = end;
  std::string token = Trimmed(std::string_view(S).substr(0, end));
  S = Trimmed(std::string_view(S).substr(consumed));
  return token;
}

TvxSpline::TvxSpline(std::span<const TvxPoint> Polygon) : FCount(static_cast<int32_t>(Polygon.size())) {
  std::vector<float> xs, ys;
  xs.reserve(Polygon.size());
  ys.reserve(Polygon.size());
  for (const TvxPoint& p : Polygon) {
    xs.push_back(p.X);
    ys.push_back(p.Y);
  }
  FX = BuildTable(xs);
  FY = BuildTable(ys);
}

std::vector<TvxSpline::TSegment> TvxSpline::BuildTable(const std::vector<float>& Y) {
  const int n = static_cast<int>(Y.size());
  if (n < 2) return {};
  std::vector<float> r(n), l(n), s(n), z(n), d(n);
  r[0] = 3 * (Y[1] - Y[0]);
  r[n - 1] = 3 * (Y[n - 1] - Y[n - 2]);
  for (int i = 1; i < n - 1; ++i) r[i] = 3 * (Y[i + 1] - Y[i - 1]);

  // Cholesky factor of the tridiagonal system with 2 at both ends and 4 inside.
  l[0] = 1.4142135f;
  s[0] = 0.7071068f;
  for (int i = 1; i < n - 1; ++i) {
    l[i] = std::sqrt(4 - s[i - 1] * s[i - 1]);
    s[i] = 1 / l[i];
  }
  l[n - 1] = std::sqrt(2 - s[n - 2] * s[n - 2]);
  z[0] = r[0] / l[0];
  for (int i = 1; i < n; ++i) z[i] = (r[i] - s[i - 1] * z[i - 1]) / l[i];
  d[n - 1] = z[n - 1] / l[n - 1];
  for (int i = n - 2; i >= 0; --i) d[i] = (z[i] - s[i] * d[i + 1]) / l[i];

  std::vector<TSegment> table(n - 1);
  for (int i = 0; i < n - 1; ++i) {
    const float c0 = Y[i];
    const float c1 = d[i];
    const float c2 = 3 * (Y[i + 1] - Y[i]) - 2 * d[i] - d[i + 1];
    const float c3 = -2 * (Y[i + 1] - Y[i]) + d[i] + d[i + 1];
    table[i] = {c3, c2, c1, c0};
  }
  return table;
}

float TvxSpline::EvaluateTable(const std::vector<TSegment>& Table, float T) const {
  if (Table.empty()) return 0;
  int32_t index = 0;
  if (T > 0) index = std::min(SaturatingTrunc<int32_t>(T), FCount - 2);
  const TSegment& seg = Table[static_cast<size_t>(index)];
  const float t = T - static_cast<float>(index);
  return ((seg.a * t + seg.b) * t + seg.c) * t + seg.d;
}

void TvxSpline::Evaluate(float T, float& X, float& Y) const {
  // A NaN parameter would index outside the table and move the object to NaN: read it as the start.
  if (std::isnan(T)) T = 0;
  X = EvaluateTable(FX, T);
  Y = EvaluateTable(FY, T);
}
