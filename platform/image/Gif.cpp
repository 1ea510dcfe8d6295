/*
 * Reads the size or first frame of a GIF held in memory and writes a picture as a single-frame
 * GIF, with giflib doing the stream work through memory callbacks. Size query and decoder both
 * open the bytes, walk the records as far as they need and take the dimensions from one helper.
 * The decoder then checks limits, allocates and maps rows through a 32-bit palette. The encoder
 * makes alpha all or nothing, tries an exact palette, falls back to libimagequant, and writes the
 * resulting indexes. Giflib works sequentially, so descriptors, extensions and rows have to be
 * handled in file order.
 */
#include <gif_lib.h>
#include <libimagequant.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>

#include "image/Image_p.h"

namespace plat::image::detail {

namespace {

// UserData is the MemoryFile handed to DGifOpen. A negative count is read as zero, and a short
// count tells giflib that the data ran out.
int ReadFn(GifFileType* Gif, GifByteType* Out, int Count) {
  return int(static_cast<MemoryFile*>(Gif->UserData)->Read(Out, std::size_t(std::max(Count, 0))));
}

// Closing frees the colour maps along with the handle, so pointers taken from it must not outlive
// it. The error code has nobody left to act on it.
struct GifCloser {
  void operator()(GifFileType* Gif) const {
    int Error = 0;
    DGifCloseFile(Gif, &Error);
  }
};
using GifHandle = std::unique_ptr<GifFileType, GifCloser>;

// DGifOpen already reads the signature and the logical screen descriptor, so the screen size is
// known on return. The handle keeps a pointer to Reader, which must outlive it; it is null on
// failure.
GifHandle Open(MemoryFile& Reader) {
  int Error = 0;
  return GifHandle(DGifOpen(&Reader, ReadFn, &Error));
}

// Reads up to the first frame's descriptor, noting the transparent index the extensions before it give.
bool ReadToFirstFrame(GifFileType* Gif, int& Transparent, std::string* Reason) {
  Transparent = -1;
  for (;;) {
    GifRecordType Record;
    if (DGifGetRecordType(Gif, &Record) == GIF_ERROR) return Fail(Reason, "the GIF data is damaged");
    if (Record == TERMINATE_RECORD_TYPE) return Fail(Reason, "the GIF file holds no picture");
    if (Record == EXTENSION_RECORD_TYPE) {
      int Code = 0;
      GifByteType* Ext = nullptr;
      if (DGifGetExtension(Gif, &Code, &Ext) == GIF_ERROR) return Fail(Reason, "the GIF data is damaged");
      // Ext[0] is the block's length, Ext[1] its flags and Ext[4] the transparent index. A later
      // control block replaces an earlier one, back to -1 when its flag is clear.
      if (Code == GRAPHICS_EXT_FUNC_CODE && Ext && Ext[0] >= 4) Transparent = (Ext[1] & 1) ? Ext[4] : -1;
      // The remaining sub-blocks must be drained up to the null one, or the next record type would
      // be read from the middle of the extension.
      while (Ext) {
        if (DGifGetExtensionNext(Gif, &Ext) == GIF_ERROR) return Fail(Reason, "the GIF data is damaged");
      }
      continue;
    }
    if (Record != IMAGE_DESC_RECORD_TYPE) continue;
    if (DGifGetImageDesc(Gif) == GIF_ERROR) return Fail(Reason, "the GIF data is damaged");
    return true;
  }
}

// The picture's size: the logical screen, or the first frame's extent when the screen claims none. Size queries and
// decoding both take it from here, so both meet the same limits.
Size Canvas(const GifFileType& Gif) {
  // If either screen side is zero, both sides come from the frame: one at left 10 and 20 wide
  // gives a width of 30.
  if (Gif.SWidth > 0 && Gif.SHeight > 0) return {Gif.SWidth, Gif.SHeight};
  return {Gif.Image.Left + Gif.Image.Width, Gif.Image.Top + Gif.Image.Height};
}

}  // namespace

bool GifSize(ByteSpan Bytes, Size& Out) {
  MemoryFile Reader{Bytes.data(), nullptr, Bytes.size(), 0};
  GifHandle Gif = Open(Reader);
  if (!Gif) return false;
  int Transparent = -1;
  // A usable screen size answers at once; otherwise the frame descriptor has to be read before
  // Canvas can use it.
  if ((Gif->SWidth <= 0 || Gif->SHeight <= 0) && !ReadToFirstFrame(Gif.get(), Transparent, nullptr)) return false;
  Out = Canvas(*Gif);
  return Out.Width > 0 && Out.Height > 0;
}

// The first frame on the logical screen, transparent where the frame does not cover it.
bool GifDecode(ByteSpan Bytes, Picture& Out, std::string* Reason) {
  MemoryFile Reader{Bytes.data(), nullptr, Bytes.size(), 0};
  GifHandle Gif = Open(Reader);
  if (!Gif) return Fail(Reason, "no GIF picture");
  int Transparent = -1;
  if (!ReadToFirstFrame(Gif.get(), Transparent, Reason)) return false;
  const GifImageDesc& Desc = Gif->Image;
  const Size Screen = Canvas(*Gif);
  const int ScreenW = Screen.Width, ScreenH = Screen.Height;
  // The frame's own colour map takes precedence over the global one.
  const ColorMapObject* Map = Desc.ColorMap ? Desc.ColorMap : Gif->SColorMap;
  if (!Map || Desc.Width <= 0 || Desc.Height <= 0) return Fail(Reason, "the GIF picture has no colours");
  if (!SizeAllowed(Desc.Width, Desc.Height) || !SizeAllowed(ScreenW, ScreenH))
    return Fail(Reason, "the picture is too large");
  // An LZW code of w bits stands for at most 2^w pixels: no more than 4096 pixels per 12 bits.
  const std::int64_t FramePixels = std::int64_t(Desc.Width) * Desc.Height;
  // A tiny frame can sit on a huge screen, so the screen's area is tested as well before memory is
  // taken for it.
  const std::int64_t ScreenPixels = std::int64_t(ScreenW) * ScreenH;
  // For example, 4096 x 4096 pixels need at least 16777216 * 1.5 / 4096 = 6144 bytes.
  if (!DataCanHold(FramePixels, double(FramePixels) * 12.0 / 8.0 / 4096.0, Bytes.size()) ||
      !DataCanHold(ScreenPixels, double(ScreenPixels) * 12.0 / 8.0 / 4096.0, Bytes.size()))
    return Fail(Reason, "the GIF data is too short for the picture it claims");
  if (!Allocate(Out, ScreenW, ScreenH, Reason)) return false;
  // Entries beyond the colour map stay zero, so pixels using such indexes come out transparent.
  std::uint32_t Palette[256] = {};
  for (int I = 0; I < std::min(Map->ColorCount, 256); ++I) {
    const GifColorType& C = Map->Colors[I];
    Palette[I] = 0xFF000000u | (std::uint32_t(C.Red) << 16) | (std::uint32_t(C.Green) << 8) | C.Blue;
  }
  // Done after the map is loaded, so that it overrides the colour stored there. The index came
  // from one byte and fits the table.
  if (Transparent >= 0) Palette[Transparent] = 0;
  std::vector<GifPixelType> Line(std::size_t(Desc.Width));
  // Clips the decoded row to the screen. Rows wholly outside are still decoded by the loops below,
  // since the compressed rows follow one another.
  auto PutRow = [&](int Y) {
    const int ScreenY = Desc.Top + Y;
    if (ScreenY < 0 || ScreenY >= ScreenH) return;
    std::uint32_t* Row = Out.Pixels.data() + std::size_t(ScreenY) * std::size_t(ScreenW);
    for (int X = 0; X < Desc.Width; ++X) {
      const int ScreenX = Desc.Left + X;
      if (ScreenX >= 0 && ScreenX < ScreenW) Row[ScreenX] = Palette[Line[std::size_t(X)]];
    }
  };
  if (Desc.Interlace) {
    // Rows arrive in four passes: for a height of 10 they are 0, 8, then 4, then 2, 6, then 1, 3,
    // 5, 7, 9.
    static constexpr int Start[] = {0, 4, 2, 1}, Step[] = {8, 8, 4, 2};
    for (int Pass = 0; Pass < 4; ++Pass)
      for (int Y = Start[Pass]; Y < Desc.Height; Y += Step[Pass]) {
        if (DGifGetLine(Gif.get(), Line.data(), Desc.Width) == GIF_ERROR)
          return Fail(Reason, "the GIF data is truncated");
        PutRow(Y);
      }
  } else {
    for (int Y = 0; Y < Desc.Height; ++Y) {
      if (DGifGetLine(Gif.get(), Line.data(), Desc.Width) == GIF_ERROR)
        return Fail(Reason, "the GIF data is truncated");
      PutRow(Y);
    }
  }
  return true;
}

namespace {

struct LiqDeleter {
  void operator()(liq_attr* P) const { liq_attr_destroy(P); }
  void operator()(liq_image* P) const { liq_image_destroy(P); }
  void operator()(liq_result* P) const { liq_result_destroy(P); }
};

// An exception must not pass through giflib's C code, so a failed insertion is reported as zero
// bytes written, which giflib treats as a write error.
int WriteFn(GifFileType* Gif, const GifByteType* Data, int Count) {
  auto* Out = static_cast<std::vector<std::uint8_t>*>(Gif->UserData);
  try {
    Out->insert(Out->end(), Data, Data + Count);
  } catch (...) {
    return 0;
  }
  return Count;
}

// At most 256 colours need no reduction: their own palette keeps every pixel exact. False as soon as a 257th colour
// shows, which in a photo is within its first rows.
bool OwnPalette(const std::vector<std::uint8_t>& Rgba, std::vector<liq_color>& Palette,
                std::vector<std::uint8_t>& Indices) {
  constexpr std::size_t Slots = 1024;  // open addressing, never more than a quarter full
  std::array<std::uint32_t, Slots> Keys{};
  // Emptiness is marked here and not in Keys, because key 0 is a real colour: the cleared
  // transparent pixel.
  std::array<std::int16_t, Slots> Index;
  Index.fill(-1);
  Palette.clear();
  std::uint32_t Last = 0;
  std::uint8_t LastIndex = 0;
  bool HaveLast = false;
  for (std::size_t I = 0, N = Indices.size(); I < N; ++I) {
    std::uint32_t Key;
    std::memcpy(&Key, &Rgba[I * 4], 4);
    // Runs of one colour skip the table lookup.
    if (HaveLast && Key == Last) {
      Indices[I] = LastIndex;
      continue;
    }
    // The product wraps at 32 bits and its top 10 bits give a slot from 0 to 1023, so the shift
    // must change along with Slots.
    std::size_t Slot = (Key * 2654435761u) >> 22;
    while (Index[Slot] >= 0 && Keys[Slot] != Key) Slot = (Slot + 1) % Slots;
    if (Index[Slot] < 0) {
      // Palette and Indices are left part-filled here; ReducedPalette overwrites both.
      if (Palette.size() == 256) return false;
      Keys[Slot] = Key;
      Index[Slot] = std::int16_t(Palette.size());
      const std::uint8_t* C = &Rgba[I * 4];
      Palette.push_back(liq_color{C[0], C[1], C[2], C[3]});
    }
    Last = Key;
    LastIndex = std::uint8_t(Index[Slot]);
    HaveLast = true;
    Indices[I] = LastIndex;
  }
  return !Palette.empty();
}

// More colours are reduced to 256 with dithering. The speed is the slowest that skips the library's refining passes,
// which took most of a second over a few million pixels to lower the error by some 5%. From this speed on the library
// drops each channel's lowest bit before counting colours, which is why few colours never reach it.
constexpr int ReductionSpeed = 8;

bool ReducedPalette(std::vector<std::uint8_t>& Rgba, int Width, int Height, std::vector<liq_color>& Palette,
                    std::vector<std::uint8_t>& Indices, std::string* Reason) {
  std::unique_ptr<liq_attr, LiqDeleter> Attr(liq_attr_create());
  if (!Attr) return Fail(Reason, "out of memory");
  liq_set_speed(Attr.get(), ReductionSpeed);
  // The image refers to Rgba's memory without copying it, so the buffer must stay alive and in
  // place until the image is destroyed.
  std::unique_ptr<liq_image, LiqDeleter> Image(liq_image_create_rgba(Attr.get(), Rgba.data(), Width, Height, 0));
  if (!Image) return Fail(Reason, "the picture cannot be reduced to a palette");
  liq_result* RawResult = nullptr;
  if (liq_image_quantize(Image.get(), Attr.get(), &RawResult) != LIQ_OK || !RawResult)
    return Fail(Reason, "the picture cannot be reduced to a palette");
  std::unique_ptr<liq_result, LiqDeleter> Result(RawResult);
  liq_set_dithering_level(Result.get(), 1.0f);
  if (liq_write_remapped_image(Result.get(), Image.get(), Indices.data(), Indices.size()) != LIQ_OK)
    return Fail(Reason, "the picture cannot be reduced to a palette");
  // Fetched after remapping, which may still adjust the palette. It belongs to Result, so its
  // entries are copied out.
  const liq_palette* Reduced = liq_get_palette(Result.get());
  if (!Reduced || Reduced->count == 0 || Reduced->count > 256) return Fail(Reason, "no palette");
  Palette.assign(Reduced->entries, Reduced->entries + Reduced->count);
  return true;
}

}  // namespace

// GIF keeps one transparent entry: alpha below half becomes it, the rest is opaque.
bool GifEncode(const PictureView& Pic, std::vector<std::uint8_t>& Out, std::string* Reason) {
  std::vector<std::uint8_t> Rgba(Pic.Count() * 4);
  UnpremultiplyToRgba(Pic, Rgba.data());
  bool HasTransparent = false;
  for (std::size_t I = 0; I < Rgba.size(); I += 4) {
    // Alpha 127 becomes 0 and 128 becomes 255. Clearing the colour too makes all transparent
    // pixels identical, so they take one entry in an exact palette.
    if (Rgba[I + 3] < 128) {
      std::memset(&Rgba[I], 0, 4);
      HasTransparent = true;
    } else {
      Rgba[I + 3] = 255;
    }
  }
  std::vector<liq_color> Palette;
  std::vector<std::uint8_t> Indices(Pic.Count());
  if (!OwnPalette(Rgba, Palette, Indices) && !ReducedPalette(Rgba, Pic.Width, Pic.Height, Palette, Indices, Reason))
    return false;

  int TransparentIndex = -1;
  // A GIF colour map holds a power of two entries: 5 colours take 3 bits and 8 entries, the spare
  // ones filled with black below.
  const int Bits = std::max(1, GifBitSize(int(Palette.size())));
  ColorMapObject* Map = GifMakeMapObject(1 << Bits, nullptr);
  if (!Map) return Fail(Reason, "out of memory");
  std::unique_ptr<ColorMapObject, void (*)(ColorMapObject*)> MapGuard(Map, GifFreeMapObject);
  for (int I = 0; I < Map->ColorCount; ++I) Map->Colors[I] = GifColorType{0, 0, 0};
  for (std::size_t I = 0; I < Palette.size(); ++I) {
    const liq_color& C = Palette[I];
    Map->Colors[I] = GifColorType{C.r, C.g, C.b};
    if (HasTransparent && C.a == 0 && TransparentIndex < 0) TransparentIndex = int(I);
  }

  std::vector<std::uint8_t> Data;
  int Error = 0;
  GifFileType* Gif = EGifOpen(&Data, WriteFn, &Error);
  if (!Gif) return Fail(Reason, "out of memory");
  // The graphics control extension belongs to GIF89a, and the version is written with the screen
  // descriptor, so it is set first.
  EGifSetGifVersion(Gif, true);
  bool Ok = EGifPutScreenDesc(Gif, Pic.Width, Pic.Height, 8, 0, Map) != GIF_ERROR;
  if (Ok && TransparentIndex >= 0) {
    GraphicsControlBlock Gcb{DISPOSAL_UNSPECIFIED, false, 0, TransparentIndex};
    GifByteType Ext[4];
    EGifGCBToExtension(&Gcb, Ext);
    // The extension applies to the image that follows it, so it must precede the image descriptor.
    Ok = EGifPutExtension(Gif, GRAPHICS_EXT_FUNC_CODE, 4, Ext) != GIF_ERROR;
  }
  Ok = Ok && EGifPutImageDesc(Gif, 0, 0, Pic.Width, Pic.Height, false, nullptr) != GIF_ERROR;
  for (int Y = 0; Ok && Y < Pic.Height; ++Y)
    Ok = EGifPutLine(Gif, Indices.data() + std::size_t(Y) * std::size_t(Pic.Width), Pic.Width) != GIF_ERROR;
  // Runs even after a failure, since it frees the handle. On success it also writes the trailer,
  // so Data is complete only afterwards.
  if (EGifCloseFile(Gif, &Error) == GIF_ERROR) Ok = false;
  if (!Ok) return Fail(Reason, "cannot write the GIF data");
  // Out is replaced only here, so a failed encoding leaves its old contents.
  Out = std::move(Data);
  return true;
}

}  // namespace plat::image::detail
