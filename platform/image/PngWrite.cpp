// PNG writing: the rows are filtered and deflated in bands on all cores into one zlib stream. Each band starts
// with the previous band's last 32 KB of filtered bytes as its dictionary and ends on a byte boundary (a sync
// flush), so the concatenated bands are exactly one deflate stream, compressed almost as tightly as in one pass.
// Bands are cut by size alone: a picture is the same bytes at any number of CPUs.
// ISA-L's fastest level deflates a photograph 25 times as fast as zlib's level 6, which the reference encoder uses,
// into a file a few percent larger (a decorated card's shadows, which zlib's longer searches find more of in, up to
// an eighth): deflate was most of an export's time.
#include <isa-l/crc.h>
#include <isa-l/igzip_lib.h>
#include <zlib.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <thread>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "classlib/Cpus.h"
#include "image/Image_p.h"

namespace plat::image::detail {

namespace {

constexpr std::size_t Window = 32768;
// Bands of about this much filtered data: small pictures stay on the calling thread.
constexpr std::size_t BandBytes = std::size_t(1) << 20;
// Zero bytes before a row: the filters read a pixel to the left of the first.
constexpr std::size_t RowPad = 16;

void PutBe32(std::vector<std::uint8_t>& Out, std::uint32_t V) {
  const std::uint8_t B[4] = {std::uint8_t(V >> 24), std::uint8_t(V >> 16), std::uint8_t(V >> 8), std::uint8_t(V)};
  Out.insert(Out.end(), B, B + 4);
}

void PutChunk(std::vector<std::uint8_t>& Out, const char* Type, const std::uint8_t* Data, std::size_t Size) {
  PutBe32(Out, std::uint32_t(Size));
  const std::size_t Start = Out.size();
  Out.insert(Out.end(), Type, Type + 4);
  if (Size) Out.insert(Out.end(), Data, Data + Size);
  PutBe32(Out, crc32_gzip_refl(0, Out.data() + Start, Out.size() - Start));
}

// One row's bytes as written: R, G, B(, A), colour unpremultiplied.
void RawRow(const PictureView& Pic, int Y, int Channels, std::uint8_t* Out) {
  const std::uint32_t* Src = Pic.Row(Y);
  if (Channels == 3) {
    for (int X = 0; X < Pic.Width; ++X, Out += 3) {
      const std::uint32_t P = Src[X];
      Out[0] = std::uint8_t(P >> 16);
      Out[1] = std::uint8_t(P >> 8);
      Out[2] = std::uint8_t(P);
    }
    return;
  }
  for (int X = 0; X < Pic.Width; ++X, Out += 4) {
    const std::uint32_t P = UnpremultiplyPixel(Src[X]);
    Out[0] = std::uint8_t(P >> 16);
    Out[1] = std::uint8_t(P >> 8);
    Out[2] = std::uint8_t(P);
    Out[3] = std::uint8_t(P >> 24);
  }
}

inline std::uint8_t PaethOf(std::uint8_t A, std::uint8_t B, std::uint8_t C) {
  const int Pa = std::abs(int(B) - int(C)), Pb = std::abs(int(A) - int(C)), Pc = std::abs(int(A) + int(B) - 2 * int(C));
  if (Pa <= Pb && Pa <= Pc) return A;
  return Pb <= Pc ? B : C;
}

// A filtered byte's cost in the usual heuristic: its absolute value as a signed byte.
inline std::uint32_t CostOf(std::uint8_t D) { return D < 128 ? D : 256u - D; }

// The filtered byte of type Type (1 to 4) at Row[I]; Row and Prev have zeros before their start.
inline std::uint8_t FilteredByte(int Type, const std::uint8_t* Row, const std::uint8_t* Prev, std::size_t I,
                                 std::size_t Unit) {
  const std::uint8_t X = Row[I], A = *(Row + I - Unit), B = Prev[I];
  switch (Type) {
    case 1:
      return std::uint8_t(X - A);
    case 2:
      return std::uint8_t(X - B);
    case 3:
      return std::uint8_t(X - ((A + B) >> 1));
    default:
      return std::uint8_t(X - PaethOf(A, B, *(Prev + I - Unit)));
  }
}

#if defined(__SSE2__)
// Sixteen bytes at a time, the same arithmetic in 16-bit lanes where it needs more than 8 bits.
inline __m128i LoadBytes(const std::uint8_t* P) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(P)); }
inline __m128i AbsOf16(__m128i V) { return _mm_max_epi16(V, _mm_sub_epi16(_mm_setzero_si128(), V)); }
inline __m128i PaethLanes(__m128i A, __m128i B, __m128i C) {
  const __m128i Bc = _mm_sub_epi16(B, C), Ac = _mm_sub_epi16(A, C);
  const __m128i Pa = AbsOf16(Bc), Pb = AbsOf16(Ac), Pc = AbsOf16(_mm_add_epi16(Bc, Ac));
  const __m128i Least = _mm_min_epi16(_mm_min_epi16(Pa, Pb), Pc);
  const __m128i IsA = _mm_cmpeq_epi16(Pa, Least), IsB = _mm_cmpeq_epi16(Pb, Least);
  const __m128i BOrC = _mm_or_si128(_mm_and_si128(IsB, B), _mm_andnot_si128(IsB, C));
  return _mm_or_si128(_mm_and_si128(IsA, A), _mm_andnot_si128(IsA, BOrC));
}
inline __m128i PaethOf16(__m128i A, __m128i B, __m128i C) {
  const __m128i Z = _mm_setzero_si128();
  return _mm_packus_epi16(PaethLanes(_mm_unpacklo_epi8(A, Z), _mm_unpacklo_epi8(B, Z), _mm_unpacklo_epi8(C, Z)),
                          PaethLanes(_mm_unpackhi_epi8(A, Z), _mm_unpackhi_epi8(B, Z), _mm_unpackhi_epi8(C, Z)));
}
// floor((A + B) / 2): the rounding-up average less the bit it rounded.
inline __m128i AverageOf16(__m128i A, __m128i B) {
  return _mm_sub_epi8(_mm_avg_epu8(A, B), _mm_and_si128(_mm_xor_si128(A, B), _mm_set1_epi8(1)));
}
inline __m128i FilteredBytes16(int Type, const std::uint8_t* Row, const std::uint8_t* Prev, std::size_t I,
                               std::size_t Unit) {
  const __m128i X = LoadBytes(Row + I), A = LoadBytes(Row + I - Unit);
  switch (Type) {
    case 1:
      return _mm_sub_epi8(X, A);
    case 2:
      return _mm_sub_epi8(X, LoadBytes(Prev + I));
    case 3:
      return _mm_sub_epi8(X, AverageOf16(A, LoadBytes(Prev + I)));
    default:
      return _mm_sub_epi8(X, PaethOf16(A, LoadBytes(Prev + I), LoadBytes(Prev + I - Unit)));
  }
}
// The costs of sixteen bytes summed into two 64-bit lanes.
inline __m128i CostOf16(__m128i D) {
  const __m128i Z = _mm_setzero_si128();
  return _mm_sad_epu8(_mm_min_epu8(D, _mm_sub_epi8(Z, D)), Z);
}
#endif

// Picks the filtering of Row (Prev is the row above, all zero for the first row; both have RowPad zeros before them)
// whose bytes have the smallest sum of costs, and writes the filter byte and the filtered row to Out.
void FilterRow(const std::uint8_t* Row, const std::uint8_t* Prev, std::size_t Len, std::size_t Unit,
               std::uint8_t* Out) {
  std::uint64_t Sum[5] = {0, 0, 0, 0, 0};
  std::size_t I = 0;
#if defined(__SSE2__)
  __m128i Sums[5] = {_mm_setzero_si128(), _mm_setzero_si128(), _mm_setzero_si128(), _mm_setzero_si128(),
                     _mm_setzero_si128()};
  for (; I + 16 <= Len; I += 16) {
    Sums[0] = _mm_add_epi64(Sums[0], CostOf16(LoadBytes(Row + I)));
    for (int T = 1; T < 5; ++T) Sums[T] = _mm_add_epi64(Sums[T], CostOf16(FilteredBytes16(T, Row, Prev, I, Unit)));
  }
  for (int T = 0; T < 5; ++T)
    Sum[T] = std::uint64_t(_mm_cvtsi128_si64(Sums[T])) +
             std::uint64_t(_mm_cvtsi128_si64(_mm_unpackhi_epi64(Sums[T], Sums[T])));
#endif
  for (std::size_t J = I; J < Len; ++J) {
    Sum[0] += CostOf(Row[J]);
    for (int T = 1; T < 5; ++T) Sum[T] += CostOf(FilteredByte(T, Row, Prev, J, Unit));
  }
  int Type = 0;
  for (int T = 1; T < 5; ++T)
    if (Sum[T] < Sum[Type]) Type = T;
  Out[0] = std::uint8_t(Type);
  std::uint8_t* F = Out + 1;
  if (Type == 0) {
    std::memcpy(F, Row, Len);
    return;
  }
  I = 0;
#if defined(__SSE2__)
  for (; I + 16 <= Len; I += 16)
    _mm_storeu_si128(reinterpret_cast<__m128i*>(F + I), FilteredBytes16(Type, Row, Prev, I, Unit));
#endif
  for (; I < Len; ++I) F[I] = FilteredByte(Type, Row, Prev, I, Unit);
}

struct Band {
  int FirstRow = 0, EndRow = 0;
  std::vector<std::uint8_t> Deflated;
  std::uint32_t Adler = 1;
  std::size_t Length = 0;  // uncompressed bytes of the band's own rows
  bool Ok = false;
};

// What a thread deflating bands works in: two padded rows, a band's filtered rows and the deflater.
struct Scratch {
  std::vector<std::uint8_t> Rows[2];
  std::vector<std::uint8_t> Filtered;
  std::vector<std::uint8_t> Deflated;
  std::vector<std::uint8_t> LevelBuffer;
  std::unique_ptr<isal_zstream> Stream;

  std::size_t Bytes() const {
    return Rows[0].capacity() + Rows[1].capacity() + Filtered.capacity() + Deflated.capacity() +
           LevelBuffer.capacity() + sizeof(isal_zstream);
  }
};

// Filters the band's rows (and, for its dictionary, the filtered rows before it that fill the window) and deflates
// them as one piece of the stream.
void DeflateBand(const PictureView& Pic, int Channels, int PrimeRows, bool Last, Band& B, Scratch& S) {
  const std::size_t Len = std::size_t(Pic.Width) * std::size_t(Channels);
  const std::size_t Line = Len + 1;
  const int First = std::max(0, B.FirstRow - PrimeRows);
  for (auto& Row : S.Rows) Row.assign(RowPad + Len, 0);  // zero above row 0 and left of every row
  S.Filtered.resize(std::size_t(B.EndRow - First) * Line);
  std::uint8_t* Raw[2] = {S.Rows[0].data() + RowPad, S.Rows[1].data() + RowPad};
  if (First > 0) RawRow(Pic, First - 1, Channels, Raw[(First - 1) & 1]);
  for (int Y = First; Y < B.EndRow; ++Y) {
    RawRow(Pic, Y, Channels, Raw[Y & 1]);
    FilterRow(Raw[Y & 1], Raw[(Y + 1) & 1], Len, std::size_t(Channels),
              S.Filtered.data() + std::size_t(Y - First) * Line);
  }
  const std::size_t Own = std::size_t(B.FirstRow - First) * Line;
  std::uint8_t* Data = S.Filtered.data() + Own;
  B.Length = S.Filtered.size() - Own;
  B.Adler = isal_adler32(1, Data, B.Length);

  if (!S.Stream) S.Stream = std::make_unique<isal_zstream>();
  S.LevelBuffer.resize(ISAL_DEF_LVL1_DEFAULT);
  isal_zstream& Z = *S.Stream;
  isal_deflate_init(&Z);
  Z.level = 1;
  Z.level_buf = S.LevelBuffer.data();
  Z.level_buf_size = std::uint32_t(S.LevelBuffer.size());
  Z.gzip_flag = IGZIP_DEFLATE;
  if (Own) {
    const std::size_t Dict = std::min(Own, Window);
    if (isal_deflate_set_dict(&Z, Data - Dict, std::uint32_t(Dict)) != COMP_OK) return;
  }
  Z.end_of_stream = Last;
  Z.flush = Last ? NO_FLUSH : SYNC_FLUSH;
  Z.next_in = Data;
  Z.avail_in = std::uint32_t(B.Length);
  // Deflate may grow incompressible data by a few bytes in each block; the output grows should it need more.
  S.Deflated.resize(std::max(S.Deflated.size(), B.Length + B.Length / 64 + 1024));
  std::size_t Done = 0;
  if (B.FirstRow == 0) {
    // The zlib header (deflate, 32 KB window, the fastest level) opens the first band.
    S.Deflated[0] = 0x78;
    S.Deflated[1] = 0x01;
    Done = 2;
  }
  for (;;) {
    Z.next_out = S.Deflated.data() + Done;
    Z.avail_out = std::uint32_t(S.Deflated.size() - Done);
    if (isal_deflate(&Z) != COMP_OK) return;
    Done = S.Deflated.size() - Z.avail_out;
    // All input taken and flushed once output room is left over; the last band once its stream has ended.
    if (Z.avail_in == 0 && (Last ? Z.internal_state.state == ZSTATE_END : Z.avail_out > 0)) break;
    if (Z.avail_out == 0) S.Deflated.resize(S.Deflated.size() * 2);
  }
  // Kept at its size, with room for the checksum that closes the last band.
  B.Deflated.reserve(Done + 4);
  B.Deflated.assign(S.Deflated.begin(), S.Deflated.begin() + std::ptrdiff_t(Done));
  B.Ok = true;
}

// Encodes that follow one another (a batch of exports) take the last one's scratch: fresh memory costs more to touch
// the first time than to fill. Kept only up to this many bytes.
constexpr std::size_t KeptScratchBytes = std::size_t(64) << 20;
std::mutex KeptLock;
std::vector<std::unique_ptr<Scratch>>& ScratchStore() {
  static std::vector<std::unique_ptr<Scratch>> K;
  return K;
}

std::unique_ptr<Scratch> TakeScratch() {
  {
    const std::lock_guard<std::mutex> Lock(KeptLock);
    if (!ScratchStore().empty()) {
      std::unique_ptr<Scratch> S = std::move(ScratchStore().back());
      ScratchStore().pop_back();
      return S;
    }
  }
  return std::make_unique<Scratch>();
}

void KeepScratch(std::unique_ptr<Scratch> S) {
  const std::lock_guard<std::mutex> Lock(KeptLock);
  std::size_t Bytes = S->Bytes();
  for (const auto& K : ScratchStore()) Bytes += K->Bytes();
  if (Bytes <= KeptScratchBytes) ScratchStore().push_back(std::move(S));
}

}  // namespace

bool PngEncode(const PictureView& Pic, std::vector<std::uint8_t>& Out, std::string* Reason) {
  if (!Pic.Whole()) return Fail(Reason, "there is no picture to write");
  const int Channels = IsOpaque(Pic) ? 3 : 4;
  const std::size_t Line = std::size_t(Pic.Width) * std::size_t(Channels) + 1;
  const int RowsPerBand = int(std::max<std::size_t>(1, BandBytes / Line));
  const int PrimeRows = int((Window + Line - 1) / Line);
  std::vector<Band> Bands;
  try {
    Bands.resize(std::size_t((Pic.Height + RowsPerBand - 1) / RowsPerBand));
  } catch (const std::bad_alloc&) {
    return Fail(Reason, "out of memory");
  }
  for (std::size_t I = 0; I < Bands.size(); ++I) {
    Bands[I].FirstRow = int(I) * RowsPerBand;
    Bands[I].EndRow = std::min(Pic.Height, Bands[I].FirstRow + RowsPerBand);
  }

  // Every thread, this one included, takes the next band until none is left; should no thread start, this one
  // does them all.
  std::atomic<std::size_t> Next{0};
  auto Work = [&] {
    std::unique_ptr<Scratch> S;
    try {
      S = TakeScratch();
    } catch (...) {
      return;
    }
    for (std::size_t I; (I = Next.fetch_add(1)) < Bands.size();) try {
        DeflateBand(Pic, Channels, PrimeRows, I + 1 == Bands.size(), Bands[I], *S);
      } catch (...) {
        Bands[I].Ok = false;
      }
    try {
      KeepScratch(std::move(S));
    } catch (...) {
    }
  };
  const unsigned Workers = std::min<unsigned>(unsigned(UsableCpuCount()), unsigned(Bands.size()));
  std::vector<std::thread> Threads;
  try {
    for (unsigned I = 1; I < Workers; ++I) Threads.emplace_back(Work);
  } catch (...) {
  }
  Work();
  for (auto& T : Threads) T.join();
  if (!std::all_of(Bands.begin(), Bands.end(), [](const Band& B) { return B.Ok; }))
    return Fail(Reason, "cannot compress the PNG data");

  uLong Adler = 1;
  std::size_t Total = 0;
  for (const Band& B : Bands) {
    Adler = adler32_combine(Adler, B.Adler, z_off_t(B.Length));
    Total += B.Deflated.size();
  }
  try {
    std::vector<std::uint8_t> File;
    File.reserve(Total + 64 + 12 * Bands.size());
    static const std::uint8_t Signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    File.insert(File.end(), Signature, Signature + 8);
    std::uint8_t Header[13];
    for (int I = 0; I < 4; ++I) {
      Header[I] = std::uint8_t(std::uint32_t(Pic.Width) >> (24 - 8 * I));
      Header[4 + I] = std::uint8_t(std::uint32_t(Pic.Height) >> (24 - 8 * I));
    }
    Header[8] = 8;                             // bits per sample
    Header[9] = Channels == 3 ? 2 : 6;         // RGB or RGBA
    Header[10] = Header[11] = Header[12] = 0;  // deflate, adaptive filters, not interlaced
    PutChunk(File, "IHDR", Header, sizeof Header);
    PutBe32(Bands.back().Deflated, std::uint32_t(Adler));
    for (Band& B : Bands) {
      PutChunk(File, "IDAT", B.Deflated.data(), B.Deflated.size());
      std::vector<std::uint8_t>().swap(B.Deflated);
    }
    PutChunk(File, "IEND", nullptr, 0);
    Out = std::move(File);
  } catch (const std::bad_alloc&) {
    return Fail(Reason, "out of memory");
  }
  return true;
}

}  // namespace plat::image::detail
