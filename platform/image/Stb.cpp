#include <stb_image.h>

#include <climits>
#include <memory>

#include "image/Image_p.h"

namespace plat::image::detail {

namespace {

// stb_image reads a short TGA as if the missing bytes were zeros (or leaves them unset); a truncated file must fail.
bool TgaComplete(ByteSpan B) {
  if (B.size() < 18) return false;
  const unsigned IdLength = B[0], MapType = B[1], Type = B[2], MapDepth = B[7], Depth = B[16];
  const std::uint64_t BytesPerPixel = (Depth + 7) / 8;
  const std::uint64_t Pixels = std::uint64_t(Le16(&B[12])) * Le16(&B[14]);
  std::uint64_t Pos = 18 + IdLength + (MapType ? std::uint64_t(Le16(&B[5])) * ((MapDepth + 7) / 8) : 0);
  if (Type < 9) return Pos + Pixels * BytesPerPixel <= B.size();
  // Run-length packets: a header byte, then one pixel repeated or Count pixels as they are.
  for (std::uint64_t Done = 0; Done < Pixels;) {
    if (Pos >= B.size()) return false;
    const unsigned Head = B[Pos++], Count = (Head & 127) + 1;
    const std::uint64_t Need = (Head & 128) ? BytesPerPixel : Count * BytesPerPixel;
    if (Need > B.size() - Pos) return false;
    Pos += Need;
    Done += Count;
  }
  return true;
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
  // Photoshop files come here checked by their own reader; TGA is checked here.
  if (Sniff(Bytes) != Format::Psd && !TgaComplete(Bytes)) return Fail(Reason, "the picture data is truncated");
  return StbLoad(Bytes, Out, Reason);
}

bool StbLoad(ByteSpan Bytes, Picture& Out, std::string* Reason) {
  if (Bytes.size() > std::size_t(INT_MAX)) return Fail(Reason, "the picture data is too large");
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
