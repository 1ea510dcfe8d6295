extern "C" {
#include <icns.h>
}

#include <cstdlib>
#include <mutex>

#include "image/Image_p.h"

namespace plat::image::detail {

namespace {

constexpr std::uint32_t FourCc(const char (&T)[5]) {
  return (std::uint32_t(std::uint8_t(T[0])) << 24) | (std::uint32_t(std::uint8_t(T[1])) << 16) |
         (std::uint32_t(std::uint8_t(T[2])) << 8) | std::uint32_t(std::uint8_t(T[3]));
}

// The older run-length entries libicns expands, with their side; each needs its 8-bit mask entry.
struct Legacy {
  std::uint32_t Type;
  std::uint32_t Mask;
  int Side;
};
constexpr Legacy LegacyTypes[] = {{FourCc("is32"), FourCc("s8mk"), 16},
                                  {FourCc("il32"), FourCc("l8mk"), 32},
                                  {FourCc("ih32"), FourCc("h8mk"), 48},
                                  {FourCc("it32"), FourCc("t8mk"), 128}};

struct Entry {
  enum Kind { None, Png, Jp2, Rle } What = None;
  ByteSpan Data;
  std::uint32_t Type = 0;
  Size Dim;
};

// The largest picture among the entries: embedded PNG or JPEG 2000 data, or a legacy entry with its mask.
bool Choose(ByteSpan Bytes, Entry& Best) {
  if (Bytes.size() < 8 || Be32(Bytes.data()) != FourCc("icns")) return false;
  const std::size_t Total = Be32(Bytes.data() + 4);
  if (Total < 8 || Total > Bytes.size()) return false;
  std::vector<std::uint32_t> Types;
  std::vector<Entry> Found;
  for (std::size_t Pos = 8; Pos + 8 <= Total;) {
    const std::uint32_t Type = Be32(&Bytes[Pos]);
    const std::size_t Length = Be32(&Bytes[Pos + 4]);
    if (Length < 8 || Length > Total - Pos) return false;
    Entry E;
    E.Type = Type;
    E.Data = Bytes.subspan(Pos + 8, Length - 8);
    Types.push_back(Type);
    const Format Inner = Sniff(E.Data);
    if (Inner == Format::Png && PngSize(E.Data, E.Dim))
      E.What = Entry::Png;
    else if (Inner == Format::Jpeg2000 && Jp2Size(E.Data, E.Dim))
      E.What = Entry::Jp2;
    for (const Legacy& L : LegacyTypes)
      if (Type == L.Type) {
        E.What = Entry::Rle;
        E.Dim = {L.Side, L.Side};
      }
    if (E.What != Entry::None) Found.push_back(E);
    Pos += Length;
  }
  bool Any = false;
  for (const Entry& E : Found) {
    if (E.What == Entry::Rle) {
      bool HasMask = false;
      for (const Legacy& L : LegacyTypes)
        if (L.Type == E.Type)
          for (std::uint32_t T : Types) HasMask = HasMask || T == L.Mask;
      if (!HasMask) continue;
    }
    if (!Any || std::int64_t(E.Dim.Width) * E.Dim.Height > std::int64_t(Best.Dim.Width) * Best.Dim.Height) {
      Best = E;
      Any = true;
    }
  }
  return Any;
}

bool DecodeLegacy(ByteSpan Bytes, std::uint32_t Type, Picture& Out, std::string* Reason) {
  static std::once_flag Quiet;
  std::call_once(Quiet, [] { icns_set_print_errors(0); });
  std::vector<icns_byte_t> Copy(Bytes.begin(), Bytes.begin() + std::ptrdiff_t(Be32(Bytes.data() + 4)));
  icns_family_t* Family = nullptr;
  if (icns_import_family_data(icns_size_t(Copy.size()), Copy.data(), &Family) != ICNS_STATUS_OK || !Family)
    return Fail(Reason, "the icon data is damaged");
  icns_image_t Image{};
  const int Status = icns_get_image32_with_mask_from_family(Family, icns_type_t(Type), &Image);
  std::free(Family);
  if (Status != ICNS_STATUS_OK || !Image.imageData || Image.imageChannels != 4 || Image.imagePixelDepth != 8) {
    icns_free_image(&Image);
    return Fail(Reason, "the icon data is damaged");
  }
  bool Ok = Allocate(Out, Image.imageWidth, Image.imageHeight, Reason) &&
            Image.imageDataSize >= std::uint64_t(Image.imageWidth) * Image.imageHeight * 4;
  if (Ok) {
    const icns_byte_t* P = Image.imageData;
    for (std::uint32_t& Pixel : Out.Pixels) {
      Pixel = PackStraight(P[0], P[1], P[2], P[3]);
      P += 4;
    }
  }
  icns_free_image(&Image);
  return Ok || Fail(Reason, "the icon data is damaged");
}

}  // namespace

bool IcnsSize(ByteSpan Bytes, Size& Out) {
  Entry Best;
  if (!Choose(Bytes, Best)) return false;
  Out = Best.Dim;
  return true;
}

bool IcnsDecode(ByteSpan Bytes, Picture& Out, std::string* Reason) {
  Entry Best;
  if (!Choose(Bytes, Best)) return Fail(Reason, "no usable icon picture");
  switch (Best.What) {
    case Entry::Png: return PngDecode(Best.Data, Out, Reason);
    case Entry::Jp2: return Jp2Decode(Best.Data, Out, Reason);
    case Entry::Rle: return DecodeLegacy(Bytes, Best.Type, Out, Reason);
    case Entry::None: break;
  }
  return Fail(Reason, "no usable icon picture");
}

}  // namespace plat::image::detail
