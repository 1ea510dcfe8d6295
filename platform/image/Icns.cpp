#include <algorithm>

#include "image/Image_p.h"

namespace plat::image::detail {

namespace {

constexpr std::uint32_t FourCc(const char (&T)[5]) {
  return (std::uint32_t(std::uint8_t(T[0])) << 24) | (std::uint32_t(std::uint8_t(T[1])) << 16) |
         (std::uint32_t(std::uint8_t(T[2])) << 8) | std::uint32_t(std::uint8_t(T[3]));
}

// The older run-length colour entries, with the 8-bit mask entry each needs and their side.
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
  ByteSpan Mask;  // run-length entries: their mask, at least Side x Side bytes
  std::uint32_t Type = 0;
  Size Dim;
};

// The largest picture among the entries: embedded PNG or JPEG 2000 data, or a legacy entry with a whole mask.
// A mask shorter than its picture counts as missing, so such an entry is never chosen.
bool Choose(ByteSpan Bytes, Entry& Best) {
  if (Bytes.size() < 8 || Be32(Bytes.data()) != FourCc("icns")) return false;
  const std::size_t Total = Be32(Bytes.data() + 4);
  if (Total < 8 || Total > Bytes.size()) return false;
  std::vector<Entry> Found;
  std::vector<std::pair<std::uint32_t, ByteSpan>> Masks;
  for (std::size_t Pos = 8; Pos + 8 <= Total;) {
    const std::uint32_t Type = Be32(&Bytes[Pos]);
    const std::size_t Length = Be32(&Bytes[Pos + 4]);
    if (Length < 8 || Length > Total - Pos) return false;
    Entry E;
    E.Type = Type;
    E.Data = Bytes.subspan(Pos + 8, Length - 8);
    Masks.emplace_back(Type, E.Data);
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
  for (Entry& E : Found) {
    if (E.What == Entry::Rle) {
      const std::size_t Need = std::size_t(E.Dim.Width) * std::size_t(E.Dim.Height);
      for (const Legacy& L : LegacyTypes)
        if (L.Type == E.Type)
          for (const auto& [Type, Data] : Masks)
            if (Type == L.Mask && Data.size() >= Need) E.Mask = Data;
      if (E.Mask.empty()) continue;
    }
    if (!Any || std::int64_t(E.Dim.Width) * E.Dim.Height > std::int64_t(Best.Dim.Width) * Best.Dim.Height) {
      Best = E;
      Any = true;
    }
  }
  return Any;
}

// Red, green and blue planes one after the other, each Side x Side bytes, in one run-length stream: a control byte
// below 0x80 copies that many plus one bytes, one above repeats the next byte (control - 125) times. Runs past the
// last plane are cut off; a stream that ends before the planes are full is damaged.
bool ExpandPlanes(ByteSpan Rle, std::vector<std::uint8_t>& Planes) {
  std::size_t Pos = 0, Done = 0;
  const std::size_t Want = Planes.size();
  while (Done < Want) {
    if (Pos >= Rle.size()) return false;
    const unsigned Control = Rle[Pos++];
    if (Control < 0x80) {
      const std::size_t Count = Control + 1;
      if (Count > Rle.size() - Pos) return false;
      const std::size_t Take = std::min(Count, Want - Done);
      std::memcpy(&Planes[Done], &Rle[Pos], Take);
      Pos += Count;
      Done += Take;
    } else {
      if (Pos >= Rle.size()) return false;
      const std::size_t Take = std::min<std::size_t>(Control - 125, Want - Done);
      std::memset(&Planes[Done], Rle[Pos++], Take);
      Done += Take;
    }
  }
  return true;
}

bool DecodeLegacy(const Entry& E, Picture& Out, std::string* Reason) {
  ByteSpan Rle = E.Data;
  // The largest entry's data begins with four zero bytes before the run-length stream.
  if (E.Type == FourCc("it32")) {
    if (Rle.size() < 4) return Fail(Reason, "the icon data is damaged");
    Rle = Rle.subspan(4);
  }
  const std::size_t Count = std::size_t(E.Dim.Width) * std::size_t(E.Dim.Height);
  std::vector<std::uint8_t> Planes(Count * 3);
  if (!ExpandPlanes(Rle, Planes)) return Fail(Reason, "the icon data is damaged");
  if (!Allocate(Out, E.Dim.Width, E.Dim.Height, Reason)) return false;
  for (std::size_t I = 0; I < Count; ++I)
    Out.Pixels[I] = PackStraight(Planes[I], Planes[Count + I], Planes[2 * Count + I], E.Mask[I]);
  return true;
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
    case Entry::Rle: return DecodeLegacy(Best, Out, Reason);
    case Entry::None: break;
  }
  return Fail(Reason, "no usable icon picture");
}

}  // namespace plat::image::detail
