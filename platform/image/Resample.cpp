#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <new>
#include <numbers>
#include <system_error>
#include <thread>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "classlib/Cpus.h"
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

namespace {

// A banded reduction holds about this much of the source in each of its two bands.
constexpr std::size_t ShrinkBandBytes = std::size_t(2) << 20;

// One result row's sums and the source row reduced across, for one thread.
struct ShrinkLines {
  std::vector<float> Line;
  // The sums of the two result rows a source row can reach, by the row's parity.
  std::vector<float> Sums[2];
  explicit ShrinkLines(int TargetWidth) {
    Line.resize(std::size_t(TargetWidth) * 4);
    for (auto& Row : Sums) Row.assign(std::size_t(TargetWidth) * 4, 0.0f);
  }
};

// Src reduced across into Line, four floats a pixel in the pixel's byte order.
void Across(const AreaWeights& Wx, int TargetWidth, const std::uint32_t* Src, float* Line) {
#if defined(__SSE2__)
  const __m128i Zero = _mm_setzero_si128();
  for (int X = 0; X < TargetWidth; ++X) {
    const float* W = &Wx.Weights[Wx.Offset[std::size_t(X)]];
    const std::uint32_t* P = Src + Wx.First[std::size_t(X)];
    __m128 Sum = _mm_setzero_ps();
    for (int K = 0; K < Wx.Count[std::size_t(X)]; ++K) {
      const __m128i Bytes = _mm_cvtsi32_si128(int(P[K]));
      const __m128 Px = _mm_cvtepi32_ps(_mm_unpacklo_epi16(_mm_unpacklo_epi8(Bytes, Zero), Zero));
      Sum = _mm_add_ps(Sum, _mm_mul_ps(_mm_set1_ps(W[K]), Px));
    }
    _mm_storeu_ps(Line + std::size_t(X) * 4, Sum);
  }
#else
  for (int X = 0; X < TargetWidth; ++X) {
    float Sum[4] = {0, 0, 0, 0};
    const float* W = &Wx.Weights[Wx.Offset[std::size_t(X)]];
    const std::uint32_t* P = Src + Wx.First[std::size_t(X)];
    for (int K = 0; K < Wx.Count[std::size_t(X)]; ++K)
      for (int C = 0; C < 4; ++C) Sum[C] += W[K] * float((P[K] >> (8 * C)) & 255);
    for (int C = 0; C < 4; ++C) Line[std::size_t(X) * 4 + std::size_t(C)] = Sum[C];
  }
#endif
}

// Sums (as Across lays them out) rounded into Width premultiplied pixels.
void Emit(const float* Sum, int Width, std::uint32_t* Dst) {
#if defined(__SSE2__)
  const __m128 Half = _mm_set1_ps(0.5f), Least = _mm_setzero_ps(), Most = _mm_set1_ps(255.0f);
  for (int X = 0; X < Width; ++X) {
    const __m128 V = _mm_loadu_ps(Sum + std::size_t(X) * 4);
    const __m128i Channels = _mm_cvttps_epi32(_mm_min_ps(_mm_max_ps(_mm_add_ps(V, Half), Least), Most));
    // A premultiplied colour never exceeds its alpha.
    const __m128i Alpha = _mm_shuffle_epi32(Channels, _MM_SHUFFLE(3, 3, 3, 3));
    const __m128i Words = _mm_min_epi16(_mm_packs_epi32(Channels, Channels), _mm_packs_epi32(Alpha, Alpha));
    Dst[X] = std::uint32_t(_mm_cvtsi128_si32(_mm_packus_epi16(Words, Words)));
  }
#else
  const auto Channel = [](float V) { return std::uint32_t(std::clamp(V + 0.5f, 0.0f, 255.0f)); };
  for (int X = 0; X < Width; ++X) {
    const float* V = Sum + std::size_t(X) * 4;
    const std::uint32_t A = Channel(V[3]);
    Dst[X] = (A << 24) | (std::min(A, Channel(V[2])) << 16) | (std::min(A, Channel(V[1])) << 8) |
             std::min(A, Channel(V[0]));
  }
#endif
}

}  // namespace

struct RowShrinker::State {
  Size Source, Target;
  AreaWeights Wx, Wy;
  // The calling thread's first, then one for each thread a band is shared with.
  std::vector<ShrinkLines> Lines;
  int NextRow = 0, NextOut = 0;
  Picture Out;
  // Banded: source rows are gathered BandRows at a time into one band while the other band's result rows are made
  // on other threads; 0 when each row is taken as it comes.
  int BandRows = 0;
  std::unique_ptr<std::uint32_t[]> Bands[2];
  int Filling = 0;
  // The source row the filling band starts at, and how many it holds.
  int BandFirst = 0, BandCount = 0;
  std::vector<std::thread> Threads;

  ~State() { Join(); }
  void Join() {
    for (std::thread& T : Threads) T.join();
    Threads.clear();
  }
  int LastRowOf(int Y) const { return Wy.First[std::size_t(Y)] + Wy.Count[std::size_t(Y)] - 1; }

  // Source row J reduced across and added to the result rows [Next, End) it is part of; a row finished there is
  // written and Next moves past it.
  void Step(ShrinkLines& L, int J, const std::uint32_t* Src, int& Next, int End) {
    Across(Wx, Target.Width, Src, L.Line.data());
    // A source row is part of at most two result rows, each finished at its last source row.
    for (int Y = Next; Y < End && Wy.First[std::size_t(Y)] <= J; ++Y) {
      const float W = Wy.Weights[Wy.Offset[std::size_t(Y)] + std::size_t(J - Wy.First[std::size_t(Y)])];
      float* Sum = L.Sums[Y & 1].data();
      const float* Line = L.Line.data();
      const std::size_t Count = std::size_t(Target.Width) * 4;
      for (std::size_t I = 0; I < Count; ++I) Sum[I] += W * Line[I];
      if (J < LastRowOf(Y)) continue;
      Emit(Sum, Target.Width, Out.Pixels.data() + std::size_t(Y) * std::size_t(Target.Width));
      std::fill(Sum, Sum + Count, 0.0f);
      Next = Y + 1;
    }
  }
  // The result rows [Y0, Y1) from Band, whose first row is source row First: the same sums in the same order as
  // rows taken as they come.
  void MakeRows(ShrinkLines& L, int Y0, int Y1, const std::uint32_t* Band, int First) {
    const std::size_t Width = std::size_t(Source.Width);
    int Next = Y0;
    for (int J = Wy.First[std::size_t(Y0)]; Next < Y1; ++J)
      Step(L, J, Band + std::size_t(J - First) * Width, Next, Y1);
  }
  // The filling band's finished result rows made on other threads (on this one too when Last, which waits for
  // them); the rows later result rows need go to the front of the other band, which fills next.
  void Flush(bool Last) {
    Join();
    const int End = BandFirst + BandCount;
    int Finished = NextOut;
    while (Finished < Target.Height && LastRowOf(Finished) < End) ++Finished;
    const std::uint32_t* Band = Bands[Filling].get();
    const int Helpers = int(Lines.size()) - 1, Parts = Last ? Helpers + 1 : Helpers;
    const int Rows = Finished - NextOut, First = BandFirst;
    for (int P = 0; P < Parts && Rows > 0; ++P) {
      const int Y0 = NextOut + int(std::int64_t(Rows) * P / Parts);
      const int Y1 = NextOut + int(std::int64_t(Rows) * (P + 1) / Parts);
      // This thread's part when it waits anyway, made below.
      if (Y0 == Y1 || (Last && P == 0)) continue;
      ShrinkLines& L = Lines[std::size_t(Last ? P : P + 1)];
      try {
        Threads.emplace_back([this, &L, Y0, Y1, Band, First] { MakeRows(L, Y0, Y1, Band, First); });
      } catch (const std::system_error&) {
        MakeRows(L, Y0, Y1, Band, First);
      }
    }
    if (Last) {
      if (Rows / Parts > 0) MakeRows(Lines[0], NextOut, NextOut + Rows / Parts, Band, First);
      Join();
    }
    NextOut = Finished;
    Filling = 1 - Filling;
    BandCount = 0;
    if (Finished >= Target.Height) return;
    BandFirst = Wy.First[std::size_t(Finished)];
    BandCount = End - BandFirst;
    const std::size_t Width = std::size_t(Source.Width);
    std::memcpy(Bands[Filling].get(), Band + std::size_t(BandFirst - First) * Width,
                std::size_t(BandCount) * Width * sizeof(std::uint32_t));
  }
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
    New->Lines.emplace_back(Target.Width);
    // A large picture is reduced in bands on the CPUs there are while its next rows are decoded, unless the rows
    // one result row takes would make the bands large.
    const std::size_t RowBytes = std::size_t(Source.Width) * sizeof(std::uint32_t);
    const int MostRows = *std::max_element(New->Wy.Count.begin(), New->Wy.Count.end());
    const int BandRows =
        std::max(2 * MostRows, int(std::min<std::size_t>(ShrinkBandBytes / RowBytes, std::size_t(Source.Height))));
    const int Cpus = UsableCpuCount();
    if (Cpus > 1 && std::int64_t(Source.Width) * Source.Height > CheapPixels &&
        std::size_t(BandRows) * RowBytes <= 2 * ShrinkBandBytes) {
      New->BandRows = BandRows;
      for (auto& Band : New->Bands) Band.reset(new std::uint32_t[std::size_t(BandRows) * std::size_t(Source.Width)]);
      for (int I = 1; I < Cpus; ++I) New->Lines.emplace_back(Target.Width);
      New->Threads.reserve(std::size_t(Cpus));
    }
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
  if (T.BandRows == 0) {
    T.Step(T.Lines[0], J, Src, T.NextOut, T.Target.Height);
    return;
  }
  const std::size_t Width = std::size_t(T.Source.Width);
  std::uint32_t* Room = T.Bands[T.Filling].get() + std::size_t(T.BandCount) * Width;
  if (Src != Room) std::memcpy(Room, Src, Width * sizeof(std::uint32_t));
  ++T.BandCount;
  if (T.NextRow == T.Source.Height)
    T.Flush(true);
  else if (T.BandCount == T.BandRows)
    T.Flush(false);
}

std::uint32_t* RowShrinker::RowRoom(std::uint32_t* Own) {
  const State& T = *S;
  if (T.BandRows == 0 || T.NextRow >= T.Source.Height) return Own;
  return T.Bands[T.Filling].get() + std::size_t(T.BandCount) * std::size_t(T.Source.Width);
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
