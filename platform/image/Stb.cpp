#include <stb_image.h>

#include <climits>
#include <memory>

#include "image/Image_p.h"

namespace plat::image::detail {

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
