#include "support/LargePng.h"

#include <zlib.h>

#include <functional>
#include <stdexcept>
#include <string>

namespace testsupport {

namespace {

void PutBe32(std::vector<std::uint8_t>& D, std::uint32_t V) {
  for (int S = 24; S >= 0; S -= 8) D.push_back(std::uint8_t(V >> S));
}

void Chunk(std::vector<std::uint8_t>& D, const char* Type, const std::vector<std::uint8_t>& Data) {
  PutBe32(D, std::uint32_t(Data.size()));
  const std::size_t Start = D.size();
  D.insert(D.end(), Type, Type + 4);
  D.insert(D.end(), Data.begin(), Data.end());
  PutBe32(D, std::uint32_t(crc32(0, D.data() + Start, uInt(D.size() - Start))));
}

// A packed row of Count pixels at columns First, First + Step, ...: bit set where the pixel is B.
std::vector<std::uint8_t> Row(int Width, int First, int Step, int Count, bool Lower) {
  std::vector<std::uint8_t> R(1 + (std::size_t(Count) + 7) / 8, 0);
  for (int I = 0; I < Count; ++I)
    if ((First + I * Step >= Width / 2) != Lower) R[1 + std::size_t(I) / 8] |= std::uint8_t(0x80 >> (I % 8));
  return R;
}

// Deflates Size bytes at In onto the end of Out with the flush given.
void Deflate(z_stream& Z, const std::uint8_t* In, std::size_t Size, int Flush, std::vector<std::uint8_t>& Out) {
  thread_local std::vector<std::uint8_t> Scratch(1 << 16);
  Z.next_in = const_cast<Bytef*>(In);
  Z.avail_in = uInt(Size);
  int Result = Z_OK;
  do {
    Z.next_out = Scratch.data();
    Z.avail_out = uInt(Scratch.size());
    Result = deflate(&Z, Flush);
    Out.insert(Out.end(), Scratch.data(), Scratch.data() + (Scratch.size() - Z.avail_out));
  } while (Z.avail_out == 0 || (Flush == Z_FINISH && Result != Z_STREAM_END));
}

}  // namespace

std::vector<std::uint8_t> QuarteredPng(int Width, int Height, std::uint32_t A, std::uint32_t B, bool Interlaced) {
  std::vector<std::uint8_t> D{0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
  std::vector<std::uint8_t> Header;
  PutBe32(Header, std::uint32_t(Width));
  PutBe32(Header, std::uint32_t(Height));
  Header.insert(Header.end(), {1, 3, 0, 0, std::uint8_t(Interlaced ? 1 : 0)});  // 1 bit, palette
  Chunk(D, "IHDR", Header);
  std::vector<std::uint8_t> Palette;
  for (std::uint32_t C : {A, B})
    Palette.insert(Palette.end(), {std::uint8_t(C >> 16), std::uint8_t(C >> 8), std::uint8_t(C)});
  Chunk(D, "PLTE", Palette);

  z_stream Z{};
  if (deflateInit(&Z, 9) != Z_OK) throw std::runtime_error("deflateInit");
  std::vector<std::uint8_t> Compressed;
  const auto Feed = [&](const std::vector<std::uint8_t>& In, int Flush) {
    Deflate(Z, In.data(), In.size(), Flush, Compressed);
  };
  // Adam7: each pass's start and step across, then down; one pass of all pixels without interlacing.
  static const int Passes[7][4] = {{0, 8, 0, 8}, {4, 8, 0, 8}, {0, 4, 4, 8}, {2, 4, 0, 4},
                                   {0, 2, 2, 4}, {1, 2, 0, 2}, {0, 1, 1, 2}};
  static const int Whole[1][4] = {{0, 1, 0, 1}};
  const auto& List = Interlaced ? Passes : Whole;
  const int Count = Interlaced ? 7 : 1;
  for (int P = 0; P < Count; ++P) {
    const int Cols = Width > List[P][0] ? (Width - List[P][0] + List[P][1] - 1) / List[P][1] : 0;
    const int Rows = Height > List[P][2] ? (Height - List[P][2] + List[P][3] - 1) / List[P][3] : 0;
    if (Cols == 0 || Rows == 0) continue;
    const std::vector<std::uint8_t> Upper = Row(Width, List[P][0], List[P][1], Cols, false);
    const std::vector<std::uint8_t> Lower = Row(Width, List[P][0], List[P][1], Cols, true);
    for (int R = 0; R < Rows; ++R) Feed(List[P][2] + R * List[P][3] < Height / 2 ? Upper : Lower, Z_NO_FLUSH);
  }
  Feed({}, Z_FINISH);
  deflateEnd(&Z);
  Chunk(D, "IDAT", Compressed);
  Chunk(D, "IEND", {});
  return D;
}

// A PNG of Width x Height whose rows Row gives (filter byte first), of the bit depth and colour type given, its
// deflated data followed by ExtraZeros zero bytes more than the rows hold (deflated in repeated blocks, so that a
// gigabyte costs a megabyte).
std::vector<std::uint8_t> RowsPng(std::uint32_t Width, std::uint32_t Height, std::uint8_t Depth, std::uint8_t ColorType,
                                  const std::function<void(std::uint32_t, std::vector<std::uint8_t>&)>& Row,
                                  std::uint64_t ExtraZeros) {
  std::vector<std::uint8_t> d{0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
  std::vector<std::uint8_t> header;
  PutBe32(header, Width);
  PutBe32(header, Height);
  header.insert(header.end(), {Depth, ColorType, 0, 0, 0});
  Chunk(d, "IHDR", header);
  z_stream z{};
  deflateInit(&z, 6);
  std::vector<std::uint8_t> compressed;
  const auto feed = [&](const std::uint8_t* In, std::size_t Size, int Flush) {
    Deflate(z, In, Size, Flush, compressed);
  };
  std::vector<std::uint8_t> row;
  for (std::uint32_t y = 0; y < Height; ++y) {
    row.clear();
    Row(y, row);
    feed(row.data(), row.size(), Z_NO_FLUSH);
  }
  uLong adler = z.adler;
  if (ExtraZeros > 0) {
    // One block of zeros after a full flush deflates the same each time: it is repeated, and the checksum of the
    // zeros worked out (the first sum stays, the second grows by it for each zero).
    feed(nullptr, 0, Z_FULL_FLUSH);
    const std::size_t blockZeros = std::size_t(64) << 20;
    const std::vector<std::uint8_t> zeros(blockZeros, 0);
    const std::size_t before = compressed.size();
    feed(zeros.data(), zeros.size(), Z_FULL_FLUSH);
    const std::vector<std::uint8_t> block(compressed.begin() + std::ptrdiff_t(before), compressed.end());
    const std::uint64_t blocks = ExtraZeros / blockZeros;
    for (std::uint64_t i = 1; i < blocks; ++i) compressed.insert(compressed.end(), block.begin(), block.end());
    const std::uint64_t s1 = adler & 0xFFFF, s2 = (adler >> 16) & 0xFFFF;
    adler = uLong(((s2 + (blocks * blockZeros % 65521) * s1) % 65521) << 16 | s1);
    // The stream ends with an empty final block and the checksum of all it held.
    compressed.insert(compressed.end(), {0x03, 0x00});
    for (int s = 24; s >= 0; s -= 8) compressed.push_back(std::uint8_t(adler >> s));
    deflateEnd(&z);
  } else {
    feed(nullptr, 0, Z_FINISH);
    deflateEnd(&z);
  }
  Chunk(d, "IDAT", compressed);
  Chunk(d, "IEND", {});
  return d;
}

std::vector<std::uint8_t> StoredPng(int Width, int Height, std::uint32_t Seed) {
  std::vector<std::uint8_t> D{0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
  std::vector<std::uint8_t> Header;
  PutBe32(Header, std::uint32_t(Width));
  PutBe32(Header, std::uint32_t(Height));
  Header.insert(Header.end(), {8, 6, 0, 0, 0});  // 8 bits, RGBA
  Chunk(D, "IHDR", Header);
  std::vector<std::uint8_t> Raw;
  Raw.reserve(std::size_t(Height) * (1 + 4 * std::size_t(Width)));
  std::uint32_t Noise = Seed * 2654435761u + 1;
  for (int Y = 0; Y < Height; ++Y) {
    Raw.push_back(0);
    for (int X = 0; X < 4 * Width; ++X) {
      Noise = Noise * 1664525u + 1013904223u;
      Raw.push_back(std::uint8_t(X % 4 == 3 ? 0x80 | (Noise >> 25) : Noise >> 24));
    }
  }
  uLongf Size = compressBound(uLong(Raw.size()));
  std::vector<std::uint8_t> Stored(Size);
  if (compress2(Stored.data(), &Size, Raw.data(), uLong(Raw.size()), 0) != Z_OK) throw std::runtime_error("compress2");
  Stored.resize(Size);
  Chunk(D, "IDAT", Stored);
  Chunk(D, "IEND", {});
  return D;
}

std::vector<std::uint8_t> GreyJpeg(int Width, int Height, bool Progressive) {
  // Room for every byte at once: g++ otherwise takes a growing vector's first size for its bound and warns.
  const std::size_t Blocks = std::size_t((Width + 7) / 8) * std::size_t((Height + 7) / 8);
  std::vector<std::uint8_t> D;
  D.reserve(200 + Blocks / 4);
  D.insert(D.end(), {0xFF, 0xD8, 0xFF, 0xDB, 0, 67, 0});
  D.insert(D.end(), 64, 1);
  const std::uint8_t Frame[] = {0xFF, std::uint8_t(Progressive ? 0xC2 : 0xC0), 0, 11, 8,
                                std::uint8_t(Height >> 8), std::uint8_t(Height), std::uint8_t(Width >> 8),
                                std::uint8_t(Width), 1, 1, 0x11, 0};
  D.insert(D.end(), std::begin(Frame), std::end(Frame));
  // A DC and an AC table, each of one 1-bit code for symbol 0: no change of DC, and at once the end of the block.
  for (std::uint8_t Class : {0x00, 0x10}) {
    D.insert(D.end(), {0xFF, 0xC4, 0, 20, Class, 1});
    D.insert(D.end(), 16, 0);
  }
  D.insert(D.end(), {0xFF, 0xDA, 0, 8, 1, 1, 0, 0, std::uint8_t(Progressive ? 0 : 63), 0});
  // Every block's bits are 0: one per block for the DC scan, two with the AC codes of a baseline one.
  D.insert(D.end(), (Blocks * (Progressive ? 1 : 2) + 7) / 8, 0);
  D.insert(D.end(), {0xFF, 0xD9});
  return D;
}

}  // namespace testsupport
