// PNG writing: the rows are filtered and deflated in bands on all cores into one zlib stream. Each band starts
// with the previous band's last 32 KB of filtered bytes as its dictionary and ends on a byte boundary (a sync
// flush), so the concatenated bands are exactly one deflate stream, compressed almost as tightly as in one pass.
// Level 6 with the strategy for filtered data, as the reference encoder writes PNG: the faster levels ignore the
// strategy, and on noisy pictures (plasma, grain) take a tenth more room.
#include <zlib.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <mutex>
#include <thread>

#include "classlib/Cpus.h"
#include "image/Image_p.h"

namespace plat::image::detail {

namespace {

constexpr std::size_t Window = 32768;
constexpr int Level = 6;

void PutBe32(std::vector<std::uint8_t>& Out, std::uint32_t V) {
  const std::uint8_t B[4] = {std::uint8_t(V >> 24), std::uint8_t(V >> 16), std::uint8_t(V >> 8), std::uint8_t(V)};
  Out.insert(Out.end(), B, B + 4);
}

void PutChunk(std::vector<std::uint8_t>& Out, const char* Type, const std::uint8_t* Data, std::size_t Size) {
  PutBe32(Out, std::uint32_t(Size));
  const std::size_t Start = Out.size();
  Out.insert(Out.end(), Type, Type + 4);
  if (Size) Out.insert(Out.end(), Data, Data + Size);
  PutBe32(Out, std::uint32_t(crc32(0, Out.data() + Start, uInt(Out.size() - Start))));
}

// One row's bytes as written: R, G, B(, A), colour unpremultiplied.
void RawRow(const PictureView& Pic, int Y, int Channels, std::uint8_t* Out) {
  const std::uint32_t* Src = Pic.Pixels + std::size_t(Y) * std::size_t(Pic.Width);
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

inline std::uint8_t Paeth(int A, int B, int C) {
  const int P = A + B - C, PA = std::abs(P - A), PB = std::abs(P - B), PC = std::abs(P - C);
  if (PA <= PB && PA <= PC) return std::uint8_t(A);
  return std::uint8_t(PB <= PC ? B : C);
}

// Picks the filtering of Row (Prev is the row above, all zero for the first row) whose bytes have the smallest sum
// of absolute signed values, the usual heuristic, and writes the filter byte and the filtered row to Out. The five
// sums are taken in one pass and only the chosen filtering is written.
void FilterRow(const std::uint8_t* Row, const std::uint8_t* Prev, std::size_t Len, std::size_t Bpp, std::uint8_t* Out) {
  auto Cost = [](int D) { return std::uint32_t(std::abs(int(std::int8_t(std::uint8_t(D))))); };
  std::uint64_t Sum[5] = {0, 0, 0, 0, 0};
  for (std::size_t I = 0; I < Bpp; ++I) {
    const int X = Row[I], B = Prev[I];
    Sum[0] += Cost(X);
    Sum[1] += Cost(X);
    Sum[2] += Cost(X - B);
    Sum[3] += Cost(X - (B >> 1));
    Sum[4] += Cost(X - B);
  }
  for (std::size_t I = Bpp; I < Len; ++I) {
    const int X = Row[I], A = Row[I - Bpp], B = Prev[I], C = Prev[I - Bpp];
    Sum[0] += Cost(X);
    Sum[1] += Cost(X - A);
    Sum[2] += Cost(X - B);
    Sum[3] += Cost(X - ((A + B) >> 1));
    Sum[4] += Cost(X - Paeth(A, B, C));
  }
  int Type = 0;
  for (int T = 1; T < 5; ++T)
    if (Sum[T] < Sum[Type]) Type = T;
  Out[0] = std::uint8_t(Type);
  std::uint8_t* F = Out + 1;
  for (std::size_t I = 0; I < Len; ++I) {
    const int X = Row[I], A = I >= Bpp ? Row[I - Bpp] : 0, B = Prev[I], C = I >= Bpp ? Prev[I - Bpp] : 0;
    switch (Type) {
      case 0:
        F[I] = std::uint8_t(X);
        break;
      case 1:
        F[I] = std::uint8_t(X - A);
        break;
      case 2:
        F[I] = std::uint8_t(X - B);
        break;
      case 3:
        F[I] = std::uint8_t(X - ((A + B) >> 1));
        break;
      default:
        F[I] = std::uint8_t(X - Paeth(A, B, C));
        break;
    }
  }
}

struct Band {
  int FirstRow = 0, EndRow = 0;
  std::vector<std::uint8_t> Filtered;  // the band's rows filtered, after the rows that prime its dictionary
  std::vector<std::uint8_t> Deflated;
  uLong Adler = 1;
  uLong Length = 0;  // uncompressed bytes of the band's own rows
  bool Ok = false;
};

// Filters the band's rows (and, for its dictionary, the filtered rows before it that fill the window) and deflates
// them as one piece of the stream.
void DeflateBand(const PictureView& Pic, int Channels, int PrimeRows, bool Last, Band& B) {
  const std::size_t Len = std::size_t(Pic.Width) * std::size_t(Channels);
  const std::size_t Line = Len + 1;
  const int First = std::max(0, B.FirstRow - PrimeRows);
  const std::size_t Rows = std::size_t(B.EndRow - First);
  std::vector<std::uint8_t> Raw[2] = {std::vector<std::uint8_t>(Len),
                                      std::vector<std::uint8_t>(Len)};  // zero above row 0
  std::vector<std::uint8_t>& Filtered = B.Filtered;
  Filtered.resize(Rows * Line);
  if (First > 0) RawRow(Pic, First - 1, Channels, Raw[(First - 1) & 1].data());
  for (int Y = First; Y < B.EndRow; ++Y) {
    std::uint8_t* Cur = Raw[Y & 1].data();
    RawRow(Pic, Y, Channels, Cur);
    FilterRow(Cur, Raw[(Y + 1) & 1].data(), Len, std::size_t(Channels),
              Filtered.data() + std::size_t(Y - First) * Line);
  }
  const std::size_t Own = std::size_t(B.FirstRow - First) * Line;
  const std::uint8_t* Data = Filtered.data() + Own;
  B.Length = uLong(Filtered.size() - Own);
  B.Adler = adler32(1, Data, uInt(B.Length));

  z_stream Z{};
  if (deflateInit2(&Z, Level, Z_DEFLATED, -15, 8, Z_FILTERED) != Z_OK) return;
  if (Own) {
    const std::size_t Dict = std::min(Own, Window);
    deflateSetDictionary(&Z, Filtered.data() + Own - Dict, uInt(Dict));
  }
  B.Deflated.resize(deflateBound(&Z, B.Length) + 16);
  Z.next_in = const_cast<Bytef*>(Data);
  Z.avail_in = uInt(B.Length);
  Z.next_out = B.Deflated.data();
  Z.avail_out = uInt(B.Deflated.size());
  const int Result = deflate(&Z, Last ? Z_FINISH : Z_SYNC_FLUSH);
  B.Ok = Last ? Result == Z_STREAM_END : (Result == Z_OK && Z.avail_in == 0);
  B.Deflated.resize(B.Deflated.size() - Z.avail_out);
  deflateEnd(&Z);
}

// Encodes that follow one another (a batch of exports) take the last one's band buffers: fresh memory costs more to
// touch the first time than to fill. Kept only up to this many bytes, and taken by one encode at a time.
constexpr std::size_t KeptBandBytes = std::size_t(64) << 20;
std::mutex KeptBandsLock;
std::vector<Band>& KeptBands() {
  static std::vector<Band> Kept;
  return Kept;
}

std::vector<Band> TakeBands() {
  std::vector<Band> Bands;
  const std::lock_guard<std::mutex> Lock(KeptBandsLock);
  Bands.swap(KeptBands());
  return Bands;
}

void KeepBands(std::vector<Band>& Bands) {
  std::size_t Bytes = 0;
  for (const Band& B : Bands) Bytes += B.Filtered.capacity() + B.Deflated.capacity();
  if (Bytes > KeptBandBytes) return;
  const std::lock_guard<std::mutex> Lock(KeptBandsLock);
  if (KeptBands().empty()) KeptBands().swap(Bands);
}

}  // namespace

bool PngEncode(const PictureView& Pic, std::vector<std::uint8_t>& Out, std::string* Reason) {
  if (!Pic.Whole()) return Fail(Reason, "there is no picture to write");
  const int Channels = IsOpaque(Pic) ? 3 : 4;
  const std::size_t Line = std::size_t(Pic.Width) * std::size_t(Channels) + 1;
  // Bands of about 1 MB of filtered data: small pictures stay on the calling thread.
  const int RowsPerBand = int(std::max<std::size_t>(1, (std::size_t(1) << 20) / Line));
  const int PrimeRows = int((Window + Line - 1) / Line);
  std::vector<Band> Bands = TakeBands();
  struct TKeep {
    std::vector<Band>& Bands;
    ~TKeep() { KeepBands(Bands); }
  } Keep{Bands};
  Bands.resize(std::size_t((Pic.Height + RowsPerBand - 1) / RowsPerBand));
  for (std::size_t I = 0; I < Bands.size(); ++I) {
    Band& B = Bands[I];
    B.FirstRow = int(I) * RowsPerBand;
    B.EndRow = std::min(Pic.Height, B.FirstRow + RowsPerBand);
    B.Deflated.clear();
    B.Adler = 1;
    B.Length = 0;
    B.Ok = false;
  }

  // Every thread, this one included, takes the next band until none is left; should no thread start, this one
  // does them all.
  std::atomic<std::size_t> Next{0};
  auto Work = [&] {
    for (std::size_t I; (I = Next.fetch_add(1)) < Bands.size();) try {
        DeflateBand(Pic, Channels, PrimeRows, I + 1 == Bands.size(), Bands[I]);
      } catch (...) {
        Bands[I].Ok = false;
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
    Header[8] = 8;                          // bits per sample
    Header[9] = Channels == 3 ? 2 : 6;      // RGB or RGBA
    Header[10] = Header[11] = Header[12] = 0;  // deflate, adaptive filters, not interlaced
    PutChunk(File, "IHDR", Header, sizeof Header);
    // The zlib header (deflate, 32 KB window, default level) opens the first band and the checksum closes the last.
    Bands.front().Deflated.insert(Bands.front().Deflated.begin(), {0x78, 0x9C});
    PutBe32(Bands.back().Deflated, std::uint32_t(Adler));
    for (const Band& B : Bands) PutChunk(File, "IDAT", B.Deflated.data(), B.Deflated.size());
    PutChunk(File, "IEND", nullptr, 0);
    Out = std::move(File);
  } catch (const std::bad_alloc&) {
    return Fail(Reason, "out of memory");
  }
  return true;
}

}  // namespace plat::image::detail
