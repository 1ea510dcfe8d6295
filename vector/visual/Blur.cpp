#include "visual/Blur.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <functional>
#include <type_traits>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "classlib/Cpus.h"
#include "foundation/Bitmap.h"
#include "foundation/Crew.h"

namespace {

// Lines blurred side by side: four pixels, sixteen independent byte lanes, held in registers.
constexpr int32_t Lines = 4;
constexpr int32_t LaneBytes = Lines * 4;
// Columns gathered together: one cache line of each row.
constexpr int32_t ColumnLines = 16;

// Up to this radius every sum stays below 2^30, so 32-bit sums and a multiply-shift quotient do.
constexpr int32_t SmallRadius = 2047;

// Pixels a thread's share of a blur must have to pay for waking it.
constexpr int64_t PixelsPerThread = int64_t(1) << 15;

// n div D for every n up to 255 D, exact: with 2^S > 255 D² the rounding error of M = 2^S / D, rounded up, stays
// below 1 / D. S is at least 32 and M below 2^32, so the quotient is the high half of one 32 x 32-bit product.
struct TSmallDivide {
  explicit TSmallDivide(uint64_t D) {
    uint32_t S = 32;
    while ((uint64_t(1) << S) <= 255 * D * D) ++S;
    M = uint32_t(((uint64_t(1) << S) + D - 1) / D);
    T = S - 32;
  }
  uint32_t operator()(uint32_t N) const { return uint32_t((uint64_t(N) * M) >> 32) >> T; }
  uint32_t M = 0;
  uint32_t T = 0;
};

// n div D for n up to 255 D < 2^40 without a division: (n + 1/2) / D lies at least 1 / (2 D) >= 2^-33 inside
// the interval of its quotient, and the double product errs by under 2^-44.
struct TLargeDivide {
  explicit TLargeDivide(uint64_t D) : Inverse(1.0 / double(D)) {}
  uint32_t operator()(uint64_t N) const { return uint32_t((double(N) + 0.5) * Inverse); }
  double Inverse;
};

#if defined(__SSE2__)
// The 32-bit lanes in registers: each byte widened to its own lane, four vectors of four lanes for the sixteen.
struct TWide {
  __m128i V[4];
};

inline TWide Widen(const uint8_t* P) {
  const __m128i Zero = _mm_setzero_si128();
  const __m128i Bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(P));
  const __m128i Lo = _mm_unpacklo_epi8(Bytes, Zero), Hi = _mm_unpackhi_epi8(Bytes, Zero);
  return {{_mm_unpacklo_epi16(Lo, Zero), _mm_unpackhi_epi16(Lo, Zero), _mm_unpacklo_epi16(Hi, Zero),
           _mm_unpackhi_epi16(Hi, Zero)}};
}

// The low 32 bits of each lane times W.
inline __m128i MulLow(__m128i A, uint32_t W) {
  const __m128i Factor = _mm_set1_epi32(int32_t(W));
  const __m128i Even = _mm_mul_epu32(A, Factor), Odd = _mm_mul_epu32(_mm_srli_epi64(A, 32), Factor);
  return _mm_unpacklo_epi32(_mm_shuffle_epi32(Even, _MM_SHUFFLE(0, 0, 2, 0)),
                            _mm_shuffle_epi32(Odd, _MM_SHUFFLE(0, 0, 2, 0)));
}

// The same sums as BlurLanes with uint32_t sums and TSmallDivide, sixteen lanes at a time. The window's weighted sum
// is built without multiplies: adding the running total of the bytes so far once per position weighs each byte by
// the positions left to Direct, and the rest of its weight, R - Direct for every byte, comes as one product at the end.
template <class TStore>
void BlurWideLanes(const uint8_t* Src, size_t Stride, int32_t Len, int32_t R, const TSmallDivide& Divide,
                   const TStore& Store) {
  const uint8_t* Last = Src + size_t(Len - 1) * Stride;
  const int32_t Direct = std::min(R, Len - 1);
  const uint32_t FirstWeight = uint32_t(R + 1) * uint32_t(R + 2) / 2;
  const uint32_t Tail = uint32_t(R - Direct);
  const uint32_t TailWeight = Tail * (Tail + 1) / 2;
  const TWide First = Widen(Src), End = Widen(Last);
  __m128i Sum[4], Diff[4], Acc[4];
  for (int B = 0; B < 4; ++B) {
    Acc[B] = _mm_setzero_si128();
    Sum[B] = _mm_setzero_si128();
  }
  for (int32_t I = 1; I <= Direct; ++I) {
    const TWide P = Widen(Src + size_t(I) * Stride);
    for (int B = 0; B < 4; ++B) {
      Acc[B] = _mm_add_epi32(Acc[B], P.V[B]);
      Sum[B] = _mm_add_epi32(Sum[B], Acc[B]);
    }
  }
  for (int B = 0; B < 4; ++B) {
    Sum[B] = _mm_add_epi32(_mm_add_epi32(Sum[B], MulLow(Acc[B], Tail)),
                           _mm_add_epi32(MulLow(First.V[B], FirstWeight), MulLow(End.V[B], TailWeight)));
    // In - Out, the only part of them the loop needs.
    Diff[B] = _mm_sub_epi32(_mm_add_epi32(Acc[B], MulLow(End.V[B], Tail)), MulLow(First.V[B], uint32_t(R + 1)));
  }
  const __m128i Multiplier = _mm_set1_epi32(int32_t(Divide.M));
  const __m128i HighShift = _mm_cvtsi32_si128(int32_t(32 + Divide.T)), LowShift = _mm_cvtsi32_si128(int32_t(Divide.T));
  const __m128i HighHalves = _mm_set_epi32(-1, 0, -1, 0);
  for (int32_t X = 0; X < Len; ++X) {
    // The quotient of each lane: the even lanes' products shifted down into place, the odd lanes' shifted by T only
    // and masked, which leaves their quotients in the high halves where they belong.
    __m128i Q[4];
    for (int B = 0; B < 4; ++B) {
      const __m128i Even = _mm_mul_epu32(Sum[B], Multiplier);
      const __m128i Odd = _mm_mul_epu32(_mm_srli_epi64(Sum[B], 32), Multiplier);
      Q[B] = _mm_or_si128(_mm_srl_epi64(Even, HighShift), _mm_and_si128(_mm_srl_epi64(Odd, LowShift), HighHalves));
    }
    // Every quotient is below 256, so the saturating packs keep them as they are.
    alignas(16) uint8_t Result[LaneBytes];
    _mm_store_si128(reinterpret_cast<__m128i*>(Result),
                    _mm_packus_epi16(_mm_packs_epi32(Q[0], Q[1]), _mm_packs_epi32(Q[2], Q[3])));
    Store(X, Result);
    // Sum gains In - Out + New; In - Out itself gains New + Old - 2 Mid, which fits 16 bits with its sign.
    const __m128i Zero = _mm_setzero_si128();
    const __m128i Old = _mm_loadu_si128(reinterpret_cast<const __m128i*>(Src + size_t(std::max(X - R, 0)) * Stride));
    const __m128i New =
        _mm_loadu_si128(reinterpret_cast<const __m128i*>(Src + size_t(std::min(X + R + 1, Len - 1)) * Stride));
    const __m128i Mid =
        _mm_loadu_si128(reinterpret_cast<const __m128i*>(Src + size_t(std::min(X + 1, Len - 1)) * Stride));
    const __m128i NewHalves[2] = {_mm_unpacklo_epi8(New, Zero), _mm_unpackhi_epi8(New, Zero)};
    const __m128i OldHalves[2] = {_mm_unpacklo_epi8(Old, Zero), _mm_unpackhi_epi8(Old, Zero)};
    const __m128i MidHalves[2] = {_mm_unpacklo_epi8(Mid, Zero), _mm_unpackhi_epi8(Mid, Zero)};
    for (int H = 0; H < 2; ++H) {
      const __m128i Step =
          _mm_sub_epi16(_mm_add_epi16(NewHalves[H], OldHalves[H]), _mm_add_epi16(MidHalves[H], MidHalves[H]));
      const __m128i NewLo = _mm_unpacklo_epi16(NewHalves[H], Zero), NewHi = _mm_unpackhi_epi16(NewHalves[H], Zero);
      Sum[2 * H] = _mm_add_epi32(Sum[2 * H], _mm_add_epi32(Diff[2 * H], NewLo));
      Sum[2 * H + 1] = _mm_add_epi32(Sum[2 * H + 1], _mm_add_epi32(Diff[2 * H + 1], NewHi));
      Diff[2 * H] = _mm_add_epi32(Diff[2 * H], _mm_srai_epi32(_mm_unpacklo_epi16(Step, Step), 16));
      Diff[2 * H + 1] = _mm_add_epi32(Diff[2 * H + 1], _mm_srai_epi32(_mm_unpackhi_epi16(Step, Step), 16));
    }
  }
}
#endif

// Blurs Lines lines at once. Src holds Len positions Stride bytes apart, LaneBytes of them the lines' original bytes;
// the result for each position goes to Store. The running sums are those of the stack, read from Src instead: the
// outgoing byte lies R positions back, the incoming one R + 1 ahead, both clamped to the line.
template <class TSum, class TDivide, class TStore>
void BlurLanes(const uint8_t* Src, size_t Stride, int32_t Len, int32_t R, const TDivide& Divide, const TStore& Store) {
#if defined(__SSE2__)
  if constexpr (std::is_same_v<TDivide, TSmallDivide>) {
    BlurWideLanes(Src, Stride, Len, R, Divide, Store);
    return;
  }
#endif
  TSum Sum[LaneBytes], In[LaneBytes], Out[LaneBytes];
  const uint8_t* First = Src;
  const uint8_t* Last = Src + size_t(Len - 1) * Stride;
  // The window around position 0: R + 1 copies of the first byte, then positions 1 .. R with those past the end
  // repeating the last byte; summed in closed form so that a huge radius costs no more than the line.
  const int32_t Direct = std::min(R, Len - 1);
  const TSum FirstWeight = TSum(R + 1) * TSum(R + 2) / 2;
  const TSum Tail = TSum(R - Direct);
  const TSum TailWeight = Tail * (Tail + 1) / 2;
  for (int32_t B = 0; B < LaneBytes; ++B) {
    Sum[B] = First[B] * FirstWeight + Last[B] * TailWeight;
    Out[B] = First[B] * TSum(R + 1);
    In[B] = Last[B] * Tail;
  }
  for (int32_t I = 1; I <= Direct; ++I) {
    const uint8_t* P = Src + size_t(I) * Stride;
    const TSum W = TSum(R + 1 - I);
    for (int32_t B = 0; B < LaneBytes; ++B) {
      Sum[B] += P[B] * W;
      In[B] += P[B];
    }
  }
  for (int32_t X = 0; X < Len; ++X) {
    uint8_t Result[LaneBytes];
    for (int32_t B = 0; B < LaneBytes; ++B) Result[B] = uint8_t(Divide(Sum[B]));
    Store(X, Result);
    const uint8_t* Old = Src + size_t(std::max(X - R, 0)) * Stride;
    const uint8_t* New = Src + size_t(std::min(X + R + 1, Len - 1)) * Stride;
    const uint8_t* Mid = Src + size_t(std::min(X + 1, Len - 1)) * Stride;
    // Unsigned wrap-around in the middle is harmless: every sum comes back to its true, non-negative value.
    for (int32_t B = 0; B < LaneBytes; ++B) {
      Sum[B] += In[B] + New[B] - Out[B];
      Out[B] += TSum(Mid[B]) - TSum(Old[B]);
      In[B] += TSum(New[B]) - TSum(Mid[B]);
    }
  }
}

struct TJob {
  uint32_t* Bits;
  int32_t W, H, R;
};

// Rows Y .. Y + Lines - 1 (those that exist): gathered side by side, blurred, written back.
template <class TSum, class TDivide>
void BlurRows(const TJob& J, const TDivide& Divide, int32_t Y, std::vector<uint32_t>& Buffer) {
  const int32_t N = std::min(Lines, J.H - Y);
  uint32_t* Row[Lines];
  for (int32_t L = 0; L < Lines; ++L) Row[L] = J.Bits + size_t(Y + std::min(L, N - 1)) * J.W;
  uint32_t* Buf = Buffer.data();
  for (int32_t X = 0; X < J.W; ++X)
    for (int32_t L = 0; L < Lines; ++L) Buf[size_t(X) * Lines + L] = Row[L][X];
  BlurLanes<TSum>(reinterpret_cast<const uint8_t*>(Buf), LaneBytes, J.W, J.R, Divide,
                  [&](int32_t X, const uint8_t* Result) {
                    for (int32_t L = 0; L < N; ++L) std::memcpy(Row[L] + X, Result + L * 4, 4);
                  });
}

// Columns X .. X + ColumnLines - 1 (those that exist), blurred Lines at a time.
template <class TSum, class TDivide>
void BlurColumns(const TJob& J, const TDivide& Divide, int32_t X, std::vector<uint32_t>& Buffer) {
  const int32_t N = std::min(ColumnLines, J.W - X);
  uint32_t* Buf = Buffer.data();
  for (int32_t Y = 0; Y < J.H; ++Y) {
    const uint32_t* P = J.Bits + size_t(Y) * J.W + X;
    uint32_t* B = Buf + size_t(Y) * ColumnLines;
    if (N == ColumnLines)
      std::memcpy(B, P, ColumnLines * 4);
    else
      for (int32_t L = 0; L < ColumnLines; ++L) B[L] = P[std::min(L, N - 1)];
  }
  for (int32_t First = 0; First < N; First += Lines) {
    const int32_t Count = std::min(Lines, N - First);
    BlurLanes<TSum>(reinterpret_cast<const uint8_t*>(Buf + First), ColumnLines * 4, J.H, J.R, Divide,
                    [&](int32_t Y, const uint8_t* Result) {
                      uint32_t* P = J.Bits + size_t(Y) * J.W + X + First;
                      if (Count == Lines)
                        std::memcpy(P, Result, LaneBytes);
                      else
                        for (int32_t L = 0; L < Count; ++L) std::memcpy(P + L, Result + L * 4, 4);
                    });
  }
}

// Runs Task(first, buffer) over groups of Size lines on Workers threads, each with a buffer of its own; the caller's
// thread works too.
template <class TTask>
void RunGroups(int32_t Count, int32_t Size, std::vector<std::vector<uint32_t>>& Buffers, const TTask& Task) {
  const int32_t Groups = (Count + Size - 1) / Size;
  // Blocks of groups keep the shared counter out of the inner loop.
  const int32_t Block = std::max<int32_t>(1, Groups / int32_t(Buffers.size() * 8));
  std::atomic<int32_t> Next{0};
  std::atomic<size_t> Joined{0};
  const std::function<void()> Work = [&] {
    std::vector<uint32_t>& Buffer = Buffers[Joined++];
    for (int32_t G; (G = Next.fetch_add(Block)) < Groups;)
      for (int32_t I = G; I < std::min(Groups, G + Block); ++I) Task(I * Size, Buffer);
  };
  RunOnCrew(unsigned(Buffers.size() - 1), Work);
}

template <class TSum, class TDivide>
void BlurBitmap(const TJob& J, const TDivide& Divide, unsigned Workers) {
  std::vector<std::vector<uint32_t>> Buffers(Workers);
  for (auto& B : Buffers) B.resize(std::max(size_t(J.W) * Lines, size_t(J.H) * ColumnLines));
  RunGroups(J.H, Lines, Buffers,
            [&](int32_t Y, std::vector<uint32_t>& Buffer) { BlurRows<TSum>(J, Divide, Y, Buffer); });
  RunGroups(J.W, ColumnLines, Buffers,
            [&](int32_t X, std::vector<uint32_t>& Buffer) { BlurColumns<TSum>(J, Divide, X, Buffer); });
}

}  // namespace

void StackBlur(TvxBitmap& ABitmap, int32_t ARadius) { StackBlur(ABitmap, ARadius, 0); }

void StackBlur(TvxBitmap& ABitmap, int32_t ARadius, unsigned AThreads) {
  if (ARadius < 1 || !ABitmap.Bits() || ABitmap.Width() < 1 || ABitmap.Height() < 1) return;
  const TJob J{ABitmap.Bits(), ABitmap.Width(), ABitmap.Height(), std::min(ARadius, MaxStackBlurRadius)};
  // A thread pays off once its share outweighs waking it; no more threads than CPUs to run them.
  const int64_t BySize = std::max<int64_t>(1, int64_t(J.W) * J.H / PixelsPerThread);
  unsigned Workers = unsigned(std::min<int64_t>(AThreads ? AThreads : UsableCpuCount(), BySize));
  Workers = std::min(Workers, unsigned((std::max(J.W, J.H) + Lines - 1) / Lines));
  const uint64_t D = uint64_t(J.R + 1) * uint64_t(J.R + 1);
  if (J.R <= SmallRadius)
    BlurBitmap<uint32_t>(J, TSmallDivide(D), Workers);
  else
    BlurBitmap<uint64_t>(J, TLargeDivide(D), Workers);
}
