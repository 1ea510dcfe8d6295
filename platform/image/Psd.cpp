#include <algorithm>

#include "image/Image_p.h"

namespace plat::image::detail {

namespace {

constexpr unsigned ModeGrey = 1, ModeRgb = 3, ModeCmyk = 4;

struct PsdHeader {
  bool Large = false;  // the PSB variant: wider length fields
  unsigned Channels = 0, Depth = 0, Mode = 0;
  std::uint32_t Width = 0, Height = 0;
};

bool ReadHeader(ByteSpan B, PsdHeader& H) {
  if (B.size() < 26 || std::memcmp(B.data(), "8BPS", 4) != 0) return false;
  const unsigned Version = Be16(&B[4]);
  if (Version != 1 && Version != 2) return false;
  H.Large = Version == 2;
  H.Channels = Be16(&B[12]);
  H.Height = Be32(&B[14]);
  H.Width = Be32(&B[18]);
  H.Depth = Be16(&B[22]);
  H.Mode = Be16(&B[24]);
  return H.Channels >= 1 && H.Channels <= 56 && H.Width > 0 && H.Height > 0;
}

// Skips a section that starts with its length (4 bytes, 8 for the layer section of PSB files).
bool SkipSection(ByteSpan B, std::size_t& Pos, bool Wide) {
  const std::size_t Field = Wide ? 8 : 4;
  if (Pos + Field > B.size()) return false;
  std::uint64_t Length = Be32(&B[Pos]);
  if (Wide) Length = (Length << 32) | Be32(&B[Pos + 4]);
  Pos += Field;
  if (Length > B.size() - Pos) return false;
  Pos += std::size_t(Length);
  return true;
}

// Unpacks one PackBits row into exactly Count bytes; false when the data runs short or overruns the row.
bool UnpackPackBits(ByteSpan Src, std::uint8_t* Dst, std::size_t Count) {
  std::size_t In = 0, Out = 0;
  while (Out < Count) {
    if (In >= Src.size()) return false;
    const int N = std::int8_t(Src[In++]);
    if (N >= 0) {
      const std::size_t Len = std::size_t(N) + 1;
      if (In + Len > Src.size() || Out + Len > Count) return false;
      std::memcpy(Dst + Out, &Src[In], Len);
      In += Len;
      Out += Len;
    } else if (N != -128) {
      const std::size_t Len = std::size_t(1 - N);
      if (In >= Src.size() || Out + Len > Count) return false;
      std::memset(Dst + Out, Src[In++], Len);
      Out += Len;
    }
  }
  return true;
}

}  // namespace

bool PsdSize(ByteSpan Bytes, Size& Out) {
  PsdHeader H;
  if (!ReadHeader(Bytes, H) || H.Width > std::uint32_t(MaxSide) || H.Height > std::uint32_t(MaxSide)) return false;
  Out = {int(H.Width), int(H.Height)};
  return true;
}

// stb_image reads RGB files; greyscale and CMYK merged images are read here. Photoshop mats partially transparent
// merged pixels with white, which is taken off again, as stb_image does for RGB.
bool PsdDecode(ByteSpan Bytes, Picture& Out, std::string* Reason) {
  PsdHeader H;
  if (!ReadHeader(Bytes, H)) return Fail(Reason, "no Photoshop picture");
  if (H.Mode != ModeGrey && H.Mode != ModeCmyk && H.Mode != ModeRgb)
    return Fail(Reason, "this Photoshop colour mode cannot be read");
  if (H.Depth != 8 && H.Depth != 16) return Fail(Reason, "this Photoshop sample depth cannot be read");
  const unsigned Colour = H.Mode == ModeGrey ? 1 : H.Mode == ModeRgb ? 3 : 4;
  if (H.Channels < Colour) return Fail(Reason, "the Photoshop file lacks colour channels");
  const bool HasAlpha = H.Channels > Colour;
  const unsigned Used = Colour + (HasAlpha ? 1 : 0);
  if (!SizeAllowed(H.Width, H.Height)) return Fail(Reason, "the picture is too large");

  std::size_t Pos = 26;
  if (!SkipSection(Bytes, Pos, false) || !SkipSection(Bytes, Pos, false) || !SkipSection(Bytes, Pos, H.Large) ||
      Pos + 2 > Bytes.size())
    return Fail(Reason, "the Photoshop data is truncated");
  const unsigned Compression = Be16(&Bytes[Pos]);
  Pos += 2;
  const std::size_t SampleBytes = H.Depth / 8;
  const std::size_t RowBytes = std::size_t(H.Width) * SampleBytes;
  const std::size_t PlaneBytes = RowBytes * H.Height;
  const std::size_t UsedRows = std::size_t(H.Height) * Used;
  const std::size_t CountBytes = H.Large ? 4 : 2;
  // The data must be in the file before the planes are taken: a small file may claim a huge picture.
  if (Compression == 0) {
    if (PlaneBytes * Used > Bytes.size() - Pos) return Fail(Reason, "the Photoshop data is truncated");
  } else if (Compression == 1) {
    // A table of packed row lengths for every row of every channel, then the rows; a packed row takes at least
    // two bytes for every 128 it unpacks to.
    const std::size_t Rows = std::size_t(H.Height) * H.Channels;
    if (Rows * CountBytes > Bytes.size() - Pos) return Fail(Reason, "the Photoshop data is truncated");
    const std::size_t MinRowLen = (RowBytes + 127) / 128 * 2;
    std::size_t Packed = 0;
    for (std::size_t R = 0; R < UsedRows; ++R) {
      const std::size_t Len = H.Large ? Be32(&Bytes[Pos + R * 4]) : Be16(&Bytes[Pos + R * 2]);
      if (Len < MinRowLen) return Fail(Reason, "the Photoshop data is damaged");
      Packed += Len;
    }
    if (Packed > Bytes.size() - Pos - Rows * CountBytes) return Fail(Reason, "the Photoshop data is truncated");
  } else {
    return Fail(Reason, "this Photoshop compression cannot be read");
  }
  // stb_image reads past the end of raw data as zeros, so it only sees files that passed the checks above.
  if (H.Mode == ModeRgb && !H.Large) return StbDecode(Bytes, Out, Reason);

  std::vector<std::uint8_t> Planes(PlaneBytes * Used);
  if (Compression == 0) {
    std::memcpy(Planes.data(), &Bytes[Pos], PlaneBytes * Used);
  } else {
    std::size_t Data = Pos + std::size_t(H.Height) * H.Channels * CountBytes;
    for (std::size_t R = 0; R < UsedRows; ++R) {
      const std::size_t Len = H.Large ? Be32(&Bytes[Pos + R * 4]) : Be16(&Bytes[Pos + R * 2]);
      if (!UnpackPackBits(Bytes.subspan(Data, Len), &Planes[R * RowBytes], RowBytes))
        return Fail(Reason, "the Photoshop data is damaged");
      Data += Len;
    }
  }

  if (!Allocate(Out, H.Width, H.Height, Reason)) return false;
  const std::size_t N = std::size_t(H.Width) * H.Height;
  // Samples as 8 bits: 16-bit ones keep their high byte.
  auto At = [&](unsigned Channel, std::size_t I) { return unsigned(Planes[Channel * PlaneBytes + I * SampleBytes]); };
  for (std::size_t I = 0; I < N; ++I) {
    unsigned R, G, B;
    if (H.Mode == ModeGrey) {
      R = G = B = At(0, I);
    } else if (H.Mode == ModeRgb) {
      R = At(0, I), G = At(1, I), B = At(2, I);
    } else {
      // Stored as 255 minus the ink.
      const unsigned K = At(3, I);
      R = At(0, I) * K / 255, G = At(1, I) * K / 255, B = At(2, I) * K / 255;
    }
    const unsigned A = HasAlpha ? At(Colour, I) : 255;
    if (A == 0) {
      Out.Pixels[I] = 0;
    } else if (A == 255) {
      Out.Pixels[I] = 0xFF000000u | (R << 16) | (G << 8) | B;
    } else {
      // Matted with white: C = c * a + 255 * (1 - a), so the premultiplied c * a is C - (255 - a).
      const auto Unmat = [&](unsigned C) { return std::min(A, C > 255 - A ? C - (255 - A) : 0u); };
      Out.Pixels[I] = (A << 24) | (Unmat(R) << 16) | (Unmat(G) << 8) | Unmat(B);
    }
  }
  return true;
}

}  // namespace plat::image::detail
