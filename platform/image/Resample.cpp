#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <new>
#include <numbers>

#include "image/Image_p.h"

namespace plat::image {

using namespace detail;

namespace {

// For each output sample, the source samples it covers and how much of each (weights sum to 1).
struct AreaWeights {
  std::vector<int> First;
  std::vector<int> Count;
  std::vector<float> Weights;  // Count[i] entries per output i, packed
  std::vector<std::size_t> Offset;
};

AreaWeights MakeWeights(int Source, int Target) {
  AreaWeights W;
  W.First.resize(std::size_t(Target));
  W.Count.resize(std::size_t(Target));
  W.Offset.resize(std::size_t(Target));
  // Each output covers its share of the source and at most one more sample it touches at either end.
  W.Weights.reserve(std::size_t(Source) + 2 * std::size_t(Target));
  const double Scale = double(Source) / Target;
  std::vector<double> Covers;
  for (int I = 0; I < Target; ++I) {
    const double A = I * Scale, B = std::min<double>((I + 1) * Scale, Source);
    const int First = std::clamp(int(std::floor(A)), 0, Source - 1);
    const int Last = std::clamp(int(std::ceil(B)) - 1, First, Source - 1);
    W.First[std::size_t(I)] = First;
    W.Count[std::size_t(I)] = Last - First + 1;
    W.Offset[std::size_t(I)] = W.Weights.size();
    Covers.clear();
    double Sum = 0;
    for (int J = First; J <= Last; ++J) {
      Covers.push_back(std::max(0.0, std::min<double>(B, J + 1) - std::max<double>(A, J)));
      Sum += Covers.back();
    }
    for (const double Cover : Covers) W.Weights.push_back(float(Sum > 0 ? Cover / Sum : 1.0 / (Last - First + 1)));
  }
  return W;
}

inline std::uint32_t Channel(float V) { return std::uint32_t(std::clamp(V + 0.5f, 0.0f, 255.0f)); }

// The pieces a turned picture is made in: their source part, turned back, stays within cairo's 32767 a side.
constexpr int RotateStep = 16384;

// W x H pixels within rows of Stride pixels.
struct CairoImage {
  cairo_surface_t* Surface;
  explicit CairoImage(std::uint32_t* Pixels, int W, int H, int Stride)
      : Surface(cairo_image_surface_create_for_data(reinterpret_cast<unsigned char*>(Pixels), CAIRO_FORMAT_ARGB32, W, H,
                                                    Stride * 4)) {}
  ~CairoImage() { cairo_surface_destroy(Surface); }
  bool Ok() const { return cairo_surface_status(Surface) == CAIRO_STATUS_SUCCESS; }
};

// Angles that are whole quarter turns, as 0 to 3; -1 otherwise.
int QuarterTurns(float AngleDegrees) {
  const double R = std::fmod(double(AngleDegrees), 360.0);
  const double Turned = R < 0 ? R + 360.0 : R;
  for (int Q = 0; Q < 4; ++Q)
    if (Turned == 90.0 * Q) return Q;
  return -1;
}

}  // namespace

namespace detail {

struct RowShrinker::State {
  Size Source, Target;
  AreaWeights Wx, Wy;
  std::vector<float> Line;
  // The sums of the two result rows a source row can reach, by the row's parity.
  std::vector<float> Sums[2];
  int NextRow = 0, NextOut = 0;
  Picture Out;
};

RowShrinker::RowShrinker() = default;
RowShrinker::~RowShrinker() = default;

bool RowShrinker::Start(Size Source, Size Target, std::string* Reason) {
  if (Source.Width < 1 || Source.Height < 1 || Target.Width < 1 || Target.Height < 1 ||
      Target.Width > Source.Width || Target.Height > Source.Height)
    return Fail(Reason, "cannot scale the picture");
  try {
    auto New = std::make_unique<State>();
    New->Source = Source;
    New->Target = Target;
    New->Wx = MakeWeights(Source.Width, Target.Width);
    New->Wy = MakeWeights(Source.Height, Target.Height);
    New->Line.resize(std::size_t(Target.Width) * 4);
    for (auto& Row : New->Sums) Row.assign(std::size_t(Target.Width) * 4, 0.0f);
    if (!Allocate(New->Out, Target.Width, Target.Height, Reason)) return false;
    S = std::move(New);
  } catch (const std::bad_alloc&) {
    return Fail(Reason, "out of memory");
  }
  return true;
}

void RowShrinker::AddRow(const std::uint32_t* Src) {
  State& T = *S;
  if (T.NextRow >= T.Source.Height) return;
  const int J = T.NextRow++;
  // Across first, into floats; premultiplied channels average correctly.
  for (int X = 0; X < T.Target.Width; ++X) {
    float A = 0, R = 0, G = 0, B = 0;
    const float* W = &T.Wx.Weights[T.Wx.Offset[std::size_t(X)]];
    const std::uint32_t* P = Src + T.Wx.First[std::size_t(X)];
    for (int K = 0; K < T.Wx.Count[std::size_t(X)]; ++K) {
      const std::uint32_t Px = P[K];
      A += W[K] * float(Px >> 24);
      R += W[K] * float((Px >> 16) & 255);
      G += W[K] * float((Px >> 8) & 255);
      B += W[K] * float(Px & 255);
    }
    T.Line[std::size_t(X) * 4 + 0] = A;
    T.Line[std::size_t(X) * 4 + 1] = R;
    T.Line[std::size_t(X) * 4 + 2] = G;
    T.Line[std::size_t(X) * 4 + 3] = B;
  }
  // Then down: a source row is part of at most two result rows, each finished at its last source row.
  for (int Y = T.NextOut; Y < T.Target.Height && T.Wy.First[std::size_t(Y)] <= J; ++Y) {
    const int First = T.Wy.First[std::size_t(Y)];
    const float W = T.Wy.Weights[T.Wy.Offset[std::size_t(Y)] + std::size_t(J - First)];
    std::vector<float>& Sum = T.Sums[Y & 1];
    for (std::size_t I = 0; I < Sum.size(); ++I) Sum[I] += W * T.Line[I];
    if (J < First + T.Wy.Count[std::size_t(Y)] - 1) continue;
    std::uint32_t* Dst = T.Out.Pixels.data() + std::size_t(Y) * std::size_t(T.Target.Width);
    for (int X = 0; X < T.Target.Width; ++X) {
      const std::uint32_t A = Channel(Sum[std::size_t(X) * 4]);
      const std::uint32_t R = std::min(A, Channel(Sum[std::size_t(X) * 4 + 1]));
      const std::uint32_t G = std::min(A, Channel(Sum[std::size_t(X) * 4 + 2]));
      const std::uint32_t B = std::min(A, Channel(Sum[std::size_t(X) * 4 + 3]));
      Dst[X] = (A << 24) | (R << 16) | (G << 8) | B;
    }
    std::fill(Sum.begin(), Sum.end(), 0.0f);
    T.NextOut = Y + 1;
  }
}

bool RowShrinker::Done() const { return S && S->NextRow == S->Source.Height && S->NextOut == S->Target.Height; }

Picture& RowShrinker::Result() { return S->Out; }

}  // namespace detail

bool Shrink(PictureView Pic, Size Target, Picture& Out) {
  if (!Pic.Whole()) return false;
  RowShrinker Rows;
  if (!Rows.Start({Pic.Width, Pic.Height}, Target, nullptr)) return false;
  for (int Y = 0; Y < Pic.Height; ++Y) Rows.AddRow(Pic.Pixels + std::size_t(Y) * std::size_t(Pic.Width));
  Out = std::move(Rows.Result());
  return true;
}

Size RotatedSize(Size Source, float AngleDegrees) {
  if (!std::isfinite(AngleDegrees)) return Source;
  const int Q = QuarterTurns(AngleDegrees);
  if (Q >= 0) return Q % 2 ? Size{Source.Height, Source.Width} : Source;
  const double Rad = double(AngleDegrees) * std::numbers::pi / 180.0;
  const double C = std::abs(std::cos(Rad)), S = std::abs(std::sin(Rad));
  const double Bw = Source.Width * C + Source.Height * S, Bh = Source.Width * S + Source.Height * C;
  return {int(std::min(std::trunc(Bw), 1e9)), int(std::min(std::trunc(Bh), 1e9))};
}

namespace {

// The flips 2 to 4 move pixels within the picture's own memory.
void FlipInPlace(Picture& Pic, int Orientation) {
  if (!Whole(Pic)) return;
  const std::size_t W = std::size_t(Pic.Width), H = std::size_t(Pic.Height);
  std::uint32_t* P = Pic.Pixels.data();
  switch (Orientation) {
    case 2:
      for (std::size_t Y = 0; Y < H; ++Y) std::reverse(P + Y * W, P + Y * W + W);
      break;
    case 3: std::reverse(Pic.Pixels.begin(), Pic.Pixels.end()); break;
    case 4:
      for (std::size_t Y = 0; Y < H / 2; ++Y) std::swap_ranges(P + Y * W, P + Y * W + W, P + (H - 1 - Y) * W);
      break;
    default: break;
  }
}

Picture Transposed(const Picture& Pic, int Orientation) {
  const std::ptrdiff_t W = Pic.Width, H = Pic.Height;
  // Output pixel (X, Y) is source pixel Start + X * StepX + Y * StepY.
  std::ptrdiff_t Start = 0, StepX = W, StepY = 1;
  switch (Orientation) {
    case 6: Start = (H - 1) * W, StepX = -W, StepY = 1; break;
    case 7: Start = (H - 1) * W + W - 1, StepX = -W, StepY = -1; break;
    case 8: Start = W - 1, StepX = W, StepY = -1; break;
    default: break;  // 5: the plain transpose
  }
  Picture Out;
  Out.Width = Pic.Height;
  Out.Height = Pic.Width;
  Out.Pixels.resize(Pic.Pixels.size());
  // In square tiles, so that the source's columns are read from cache rather than a row apart in memory.
  constexpr std::ptrdiff_t Tile = 64;
  const std::ptrdiff_t OutW = Out.Width, OutH = Out.Height;
  const std::uint32_t* Src = Pic.Pixels.data();
  std::uint32_t* Dst = Out.Pixels.data();
  for (std::ptrdiff_t Y0 = 0; Y0 < OutH; Y0 += Tile)
    for (std::ptrdiff_t X0 = 0; X0 < OutW; X0 += Tile) {
      const std::ptrdiff_t Y1 = std::min(Y0 + Tile, OutH), X1 = std::min(X0 + Tile, OutW);
      for (std::ptrdiff_t Y = Y0; Y < Y1; ++Y) {
        const std::uint32_t* S = Src + Start + Y * StepY + X0 * StepX;
        std::uint32_t* D = Dst + Y * OutW;
        for (std::ptrdiff_t X = X0; X < X1; ++X, S += StepX) D[X] = *S;
      }
    }
  return Out;
}

}  // namespace

namespace detail {

bool Orient(Picture& Pic, int Orientation) {
  if (Orientation < 2 || Orientation > 8 || !Whole(Pic)) return true;
  if (Orientation <= 4) {
    FlipInPlace(Pic, Orientation);
    return true;
  }
  try {
    Pic = Transposed(Pic, Orientation);
  } catch (const std::bad_alloc&) {
    return false;
  }
  return true;
}

}  // namespace detail

Picture ApplyOrientation(const Picture& Pic, int Orientation) {
  if (Orientation < 2 || Orientation > 8 || !Whole(Pic)) return Pic;
  if (Orientation >= 5) return Transposed(Pic, Orientation);
  Picture Out = Pic;
  FlipInPlace(Out, Orientation);
  return Out;
}

bool Rotate(const Picture& Pic, float AngleDegrees, Picture& Out, std::string* Reason) {
  if (!Whole(Pic)) return Fail(Reason, "the picture has no valid pixels");
  // Quarter turns move pixels exactly; clockwise as seen.
  static constexpr int QuarterOrientation[] = {1, 6, 3, 8};
  const int Q = std::isfinite(AngleDegrees) ? QuarterTurns(AngleDegrees) : 0;
  if (Q >= 0) {
    // Loader threads call this: running out of memory is a failed load, not an exception.
    try {
      Out = ApplyOrientation(Pic, QuarterOrientation[Q]);
    } catch (const std::bad_alloc&) {
      return Fail(Reason, "out of memory");
    }
    return true;
  }
  const Size Target = RotatedSize({Pic.Width, Pic.Height}, AngleDegrees);
  Picture Result;
  if (!Allocate(Result, Target.Width, Target.Height, Reason)) return false;
  const double Rad = double(AngleDegrees) * std::numbers::pi / 180.0;
  const double C = std::abs(std::cos(Rad)), S = std::abs(std::sin(Rad));
  const double Bw = Pic.Width * C + Pic.Height * S, Bh = Pic.Width * S + Pic.Height * C;
  // cairo takes at most 32767 pixels a side, so the result is made in pieces, each from the part of the source it
  // shows (with a pixel around it for the filter): every result pixel sees the same source pixels as in one piece.
  cairo_matrix_t ToSource;  // result pixels to source pixels
  cairo_matrix_init_translate(&ToSource, Pic.Width / 2.0, Pic.Height / 2.0);
  cairo_matrix_rotate(&ToSource, -Rad);
  cairo_matrix_translate(&ToSource, -Bw / 2, -Bh / 2);
  for (int Top = 0; Top < Result.Height; Top += RotateStep)
    for (int Left = 0; Left < Result.Width; Left += RotateStep) {
      const int Right = std::min(Left + RotateStep, Result.Width), Bottom = std::min(Top + RotateStep, Result.Height);
      double MinX = Pic.Width, MinY = Pic.Height, MaxX = 0, MaxY = 0;
      for (auto [X, Y] : {std::pair{Left, Top}, {Right, Top}, {Left, Bottom}, {Right, Bottom}}) {
        double Sx = X, Sy = Y;
        cairo_matrix_transform_point(&ToSource, &Sx, &Sy);
        MinX = std::min(MinX, Sx), MinY = std::min(MinY, Sy), MaxX = std::max(MaxX, Sx), MaxY = std::max(MaxY, Sy);
      }
      const int SrcLeft = std::clamp(int(std::floor(MinX)) - 2, 0, Pic.Width);
      const int SrcTop = std::clamp(int(std::floor(MinY)) - 2, 0, Pic.Height);
      const int SrcRight = std::clamp(int(std::ceil(MaxX)) + 2, 0, Pic.Width);
      const int SrcBottom = std::clamp(int(std::ceil(MaxY)) + 2, 0, Pic.Height);
      if (SrcLeft >= SrcRight || SrcTop >= SrcBottom) continue;  // a corner of the result the picture misses
      // cairo only reads the source surface.
      const std::size_t SrcFirst = std::size_t(SrcTop) * std::size_t(Pic.Width) + std::size_t(SrcLeft);
      CairoImage Source(const_cast<std::uint32_t*>(Pic.Pixels.data() + SrcFirst), SrcRight - SrcLeft,
                        SrcBottom - SrcTop, Pic.Width);
      CairoImage Dest(&Result.At(Left, Top), Right - Left, Bottom - Top, Result.Width);
      if (!Source.Ok() || !Dest.Ok()) return Fail(Reason, "the picture is too large to turn");
      cairo_t* Cr = cairo_create(Dest.Surface);
      cairo_translate(Cr, Bw / 2 - Left, Bh / 2 - Top);
      cairo_rotate(Cr, Rad);
      cairo_translate(Cr, -Pic.Width / 2.0, -Pic.Height / 2.0);
      cairo_set_source_surface(Cr, Source.Surface, SrcLeft, SrcTop);
      cairo_pattern_set_filter(cairo_get_source(Cr), CAIRO_FILTER_BILINEAR);
      cairo_paint(Cr);
      const bool Ok = cairo_status(Cr) == CAIRO_STATUS_SUCCESS;
      cairo_destroy(Cr);
      cairo_surface_flush(Dest.Surface);
      if (!Ok) return Fail(Reason, "cannot turn the picture");
    }
  Out = std::move(Result);
  return true;
}

}  // namespace plat::image
