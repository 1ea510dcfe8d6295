#include <algorithm>
#include <climits>

#include "image/Image_p.h"

namespace plat::image::detail {

namespace {

enum Compression : unsigned { BiRgb = 0, BiRle8 = 1, BiRle4 = 2, BiBitFields = 3, BiAlphaBitFields = 6 };

struct Header {
  std::size_t Offset = 0;  // of the pixel data
  std::size_t InfoSize = 0;
  int Width = 0;
  int Height = 0;  // always positive; TopDown says which way the rows run
  bool TopDown = false;
  unsigned Bits = 0;
  unsigned Compression = BiRgb;
  std::uint32_t ColoursUsed = 0;
};

// The header kinds stb_image knows too, so that a size read here is one the pixels can follow.
bool ReadHeader(ByteSpan B, Header& H) {
  if (B.size() < 26 || B[0] != 'B' || B[1] != 'M') return false;
  H.Offset = Le32(&B[10]);
  H.InfoSize = Le32(&B[14]);
  std::int64_t W = 0, Rows = 0;
  if (H.InfoSize == 12) {
    W = Le16(&B[18]);
    Rows = Le16(&B[20]);
    H.Bits = Le16(&B[24]);
  } else if (H.InfoSize == 40 || H.InfoSize == 56 || H.InfoSize == 108 || H.InfoSize == 124) {
    if (B.size() < 14 + 40) return false;
    W = std::int32_t(Le32(&B[18]));
    Rows = std::int32_t(Le32(&B[22]));
    H.Bits = Le16(&B[28]);
    H.Compression = Le32(&B[30]);
    H.ColoursUsed = Le32(&B[46]);
  } else {
    return false;
  }
  // Any other depth claims rows of no bytes, which stb_image would still take memory for at the claimed size.
  if (H.Bits != 1 && H.Bits != 4 && H.Bits != 8 && H.Bits != 16 && H.Bits != 24 && H.Bits != 32) return false;
  // A negative height stores the rows top to bottom.
  H.TopDown = Rows < 0;
  if (Rows < 0) Rows = -Rows;
  if (W <= 0 || Rows <= 0 || W > INT_MAX || Rows > INT_MAX) return false;
  H.Width = int(W);
  H.Height = int(Rows);
  return true;
}

// stb_image fills missing pixel rows with zeros; a truncated file must fail instead.
bool Complete(ByteSpan B, const Header& H) {
  const std::uint64_t RowBytes = (std::uint64_t(H.Width) * H.Bits + 31) / 32 * 4;
  return std::uint64_t(H.Offset) + RowBytes * std::uint64_t(H.Height) <= B.size();
}

// Run-length pixels (8 or 4 bits of palette index each), rows from the bottom unless TopDown. A count byte above
// zero repeats its value byte (RLE4: its two nibbles in turn); a zero count escapes: 0 ends the line, 1 the bitmap,
// 2 moves right and up by the next two bytes, anything larger is that many indexes as they are, padded to 16 bits.
// Pixels the stream never reaches stay transparent; runs past a row's end or the top are cut off.
bool DecodeRle(ByteSpan B, const Header& H, Picture& Out, std::string* Reason) {
  const bool Four = H.Compression == BiRle4;
  if (H.Bits != (Four ? 4u : 8u)) return Fail(Reason, "the picture data is damaged or of an unsupported kind");
  if (H.Offset > B.size()) return Fail(Reason, "the picture data is truncated");
  // Escapes let a few bytes claim a huge picture; allow no more than deflate could expand to, beyond small ones.
  const std::uint64_t Pixels = std::uint64_t(H.Width) * std::uint64_t(H.Height);
  if (Pixels > 65536 && Pixels / 1024 > B.size() - H.Offset) return Fail(Reason, "the picture data is truncated");
  std::uint32_t Palette[256];
  std::fill(std::begin(Palette), std::end(Palette), 0xFF000000u);  // indexes past the palette read as black
  const std::size_t PaletteAt = 14 + H.InfoSize;
  std::size_t Colours = std::min<std::size_t>(H.ColoursUsed ? H.ColoursUsed : 256, std::size_t(1) << H.Bits);
  Colours = std::min(Colours, H.Offset > PaletteAt ? (H.Offset - PaletteAt) / 4 : 0);
  for (std::size_t I = 0; I < Colours; ++I) {
    const std::uint8_t* P = &B[PaletteAt + I * 4];
    Palette[I] = 0xFF000000u | (std::uint32_t(P[2]) << 16) | (std::uint32_t(P[1]) << 8) | P[0];
  }
  if (!Allocate(Out, H.Width, H.Height, Reason)) return false;

  std::size_t Pos = H.Offset;
  int X = 0, Row = 0;
  auto Put = [&](unsigned Index) {
    if (X >= H.Width) return;
    Out.At(X++, H.TopDown ? Row : H.Height - 1 - Row) = Palette[Index];
  };
  while (Row < H.Height) {
    if (B.size() - Pos < 2) return Fail(Reason, "the picture data is truncated");
    const unsigned Count = B[Pos], Value = B[Pos + 1];
    Pos += 2;
    if (Count > 0) {
      for (unsigned I = 0; I < Count && X < H.Width; ++I) Put(Four ? ((I & 1) ? Value & 15 : Value >> 4) : Value);
      continue;
    }
    if (Value == 0) {
      X = 0;
      ++Row;
    } else if (Value == 1) {
      break;
    } else if (Value == 2) {
      if (B.size() - Pos < 2) return Fail(Reason, "the picture data is truncated");
      X = int(std::min<std::int64_t>(std::int64_t(X) + B[Pos], H.Width));
      Row += B[Pos + 1];
      Pos += 2;
    } else {
      const std::size_t Bytes = Four ? (Value + 1) / 2 : Value;
      if (B.size() - Pos < Bytes) return Fail(Reason, "the picture data is truncated");
      for (unsigned I = 0; I < Value; ++I) Put(Four ? ((I & 1) ? B[Pos + I / 2] & 15 : B[Pos + I / 2] >> 4) : B[Pos + I]);
      Pos += std::min(Bytes + (Bytes & 1), B.size() - Pos);
    }
  }
  return true;
}

void Put16(std::vector<std::uint8_t>& D, std::size_t At, std::uint16_t V) {
  D[At] = std::uint8_t(V);
  D[At + 1] = std::uint8_t(V >> 8);
}
void Put32(std::vector<std::uint8_t>& D, std::size_t At, std::uint32_t V) {
  for (int I = 0; I < 4; ++I) D[At + std::size_t(I)] = std::uint8_t(V >> (8 * I));
}

}  // namespace

bool BmpSize(ByteSpan Bytes, Size& Out) {
  Header H;
  if (!ReadHeader(Bytes, H)) return false;
  Out = {H.Width, H.Height};
  return true;
}

bool BmpDecode(ByteSpan Bytes, Picture& Out, std::string* Reason) {
  Header H;
  if (!ReadHeader(Bytes, H)) return Fail(Reason, "the picture data is damaged or of an unsupported kind");
  if (!SizeAllowed(H.Width, H.Height)) return Fail(Reason, "the picture is too large");
  if (H.Compression == BiRle8 || H.Compression == BiRle4) return DecodeRle(Bytes, H, Out, Reason);
  // stb_image reads a coding it does not know as plain rows, after taking memory for the whole claimed size.
  if (H.Compression != BiRgb && H.Compression != BiBitFields && H.Compression != BiAlphaBitFields)
    return Fail(Reason, "the picture data is damaged or of an unsupported kind");
  if (!Complete(Bytes, H)) return Fail(Reason, "the picture data is truncated");
  return StbLoad(Bytes, Out, Reason);
}

// Opaque pictures as 24-bit BI_RGB; others as 32-bit bit fields with straight alpha (a V4 header names the masks).
bool BmpEncode(const PictureView& Pic, std::vector<std::uint8_t>& Out, std::string*) {
  const bool Alpha = !IsOpaque(Pic);
  const std::size_t InfoSize = Alpha ? 108 : 40;
  const std::size_t Offset = 14 + InfoSize;
  const std::size_t RowBytes = Alpha ? std::size_t(Pic.Width) * 4 : (std::size_t(Pic.Width) * 3 + 3) & ~std::size_t(3);
  const std::size_t ImageBytes = RowBytes * std::size_t(Pic.Height);
  std::vector<std::uint8_t> D(Offset + ImageBytes, 0);
  D[0] = 'B';
  D[1] = 'M';
  Put32(D, 2, std::uint32_t(D.size()));
  Put32(D, 10, std::uint32_t(Offset));
  Put32(D, 14, std::uint32_t(InfoSize));
  Put32(D, 18, std::uint32_t(Pic.Width));
  Put32(D, 22, std::uint32_t(Pic.Height));  // positive: rows bottom to top
  Put16(D, 26, 1);
  Put16(D, 28, Alpha ? 32 : 24);
  Put32(D, 30, Alpha ? 3 : 0);  // BI_BITFIELDS or BI_RGB
  Put32(D, 34, std::uint32_t(ImageBytes));
  Put32(D, 38, 2835);  // 72 dpi
  Put32(D, 42, 2835);
  if (Alpha) {
    Put32(D, 54, 0x00FF0000u);
    Put32(D, 58, 0x0000FF00u);
    Put32(D, 62, 0x000000FFu);
    Put32(D, 66, 0xFF000000u);
    Put32(D, 70, 0x73524742u);  // 'sRGB'
  }
  for (int Y = 0; Y < Pic.Height; ++Y) {
    std::uint8_t* Row = D.data() + Offset + std::size_t(Pic.Height - 1 - Y) * RowBytes;
    const std::uint32_t* Src = Pic.Pixels + std::size_t(Y) * std::size_t(Pic.Width);
    for (int X = 0; X < Pic.Width; ++X) {
      const std::uint32_t P = Alpha ? UnpremultiplyPixel(Src[X]) : Src[X];
      *Row++ = std::uint8_t(P);
      *Row++ = std::uint8_t(P >> 8);
      *Row++ = std::uint8_t(P >> 16);
      if (Alpha) *Row++ = std::uint8_t(P >> 24);
    }
  }
  Out = std::move(D);
  return true;
}

}  // namespace plat::image::detail
