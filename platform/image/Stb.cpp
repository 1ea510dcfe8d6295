#include <stb_image.h>

#include <climits>
#include <memory>

#include "image/Image_p.h"

namespace plat::image::detail {

namespace {

// stb_image fills missing BMP pixel rows with zeros; a truncated file must fail instead.
bool BmpComplete(ByteSpan B) {
  if (B.size() < 26) return false;
  const std::uint64_t Offset = Le32(&B[10]), Info = Le32(&B[14]);
  std::int64_t W = 0, H = 0;
  unsigned Bits = 0, Compression = 0;
  if (Info == 12) {
    W = Le16(&B[18]);
    H = Le16(&B[20]);
    Bits = Le16(&B[24]);
  } else {
    if (B.size() < 34) return false;
    W = std::int32_t(Le32(&B[18]));
    H = std::int32_t(Le32(&B[22]));
    Bits = Le16(&B[28]);
    Compression = Le32(&B[30]);
  }
  if (Compression != 0 && Compression != 3 && Compression != 6) return true;  // run-length: stb checks as it goes
  const std::uint64_t RowBytes = (std::uint64_t(W < 0 ? -W : W) * Bits + 31) / 32 * 4;
  return Offset + RowBytes * std::uint64_t(H < 0 ? -H : H) <= B.size();
}

}  // namespace

bool StbSize(ByteSpan Bytes, Size& Out) {
  if (Bytes.size() > std::size_t(INT_MAX)) return false;
  int W = 0, H = 0, Comp = 0;
  if (!stbi_info_from_memory(Bytes.data(), int(Bytes.size()), &W, &H, &Comp) || W <= 0 || H <= 0) return false;
  Out = {W, H};
  return true;
}

bool StbDecode(ByteSpan Bytes, Picture& Out, std::string* Reason) {
  Size Header;
  if (!StbSize(Bytes, Header)) return Fail(Reason, "the picture data is damaged or of an unsupported kind");
  if (!SizeAllowed(Header.Width, Header.Height)) return Fail(Reason, "the picture is too large");
  if (Sniff(Bytes) == Format::Bmp && !BmpComplete(Bytes)) return Fail(Reason, "the BMP data is truncated");
  int W = 0, H = 0, Comp = 0;
  std::unique_ptr<stbi_uc, void (*)(void*)> Data(
      stbi_load_from_memory(Bytes.data(), int(Bytes.size()), &W, &H, &Comp, 4), stbi_image_free);
  if (!Data) return Fail(Reason, "the picture data is damaged or of an unsupported kind");
  if (!Allocate(Out, W, H, Reason)) return false;
  const stbi_uc* P = Data.get();
  for (std::uint32_t& Pixel : Out.Pixels) {
    Pixel = PackStraight(P[0], P[1], P[2], P[3]);
    P += 4;
  }
  return true;
}

}  // namespace plat::image::detail
