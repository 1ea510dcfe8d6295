#include <png.h>

#include <algorithm>
#include <cmath>
#include <csetjmp>
#include <cstdlib>
#include <new>

#include "image/Image_p.h"

namespace plat::image::detail {

namespace {

// libpng reports through longjmp: no C++ object may live in the frames it unwinds.
void ReadFn(png_structp Png, png_bytep Out, png_size_t Count) {
  auto* R = static_cast<MemoryFile*>(png_get_io_ptr(Png));
  if (Count > R->Size - R->Pos) png_error(Png, "truncated");
  R->Read(Out, Count);
}

// A block libpng asks for never needs to be larger than a few rows or a chunk of the file; a chunk length
// beyond that is a claim the data cannot back.
png_voidp MallocFn(png_structp Png, png_alloc_size_t Size) {
  const std::size_t Limit = *static_cast<const std::size_t*>(png_get_mem_ptr(Png));
  return Size <= Limit ? std::malloc(Size) : nullptr;
}
void FreeFn(png_structp, png_voidp P) { std::free(P); }

void ErrorFn(png_structp Png, png_const_charp) { png_longjmp(Png, 1); }
void WarningFn(png_structp, png_const_charp) {}

struct ReadGuard {
  png_structp Png = nullptr;
  png_infop Info = nullptr;
  ~ReadGuard() { png_destroy_read_struct(&Png, Info ? &Info : nullptr, nullptr); }
};

// The state that lives across setjmp: reached through a pointer, never a modified local.
struct DecodeState {
  Picture* Out = nullptr;
  std::string* Reason = nullptr;
  std::vector<png_bytep> Rows;
  std::vector<png_byte> Rgb;
  bool HeaderOnly = false;
  Size HeaderSize;
  // A reduced decode: the longest side at most Fit (0 decodes whole), made as the rows come.
  int Fit = 0;
  std::vector<std::uint32_t> Row;
  RowShrinker Shrinker;
  Picture Grid;
  PageFeeder Feeder;
};

// An interlaced picture's first passes hold every 8th, 4th or 2nd pixel of every 8th, 4th or 2nd row: the coarsest
// of those grids that still covers Target, as the number of passes that make it and its step; 0 passes for none.
int PassesFor(Size Source, Size Target, int& Step) {
  for (const auto& [Passes, S] : {std::pair{1, 8}, std::pair{3, 4}, std::pair{5, 2}}) {
    Step = S;
    if ((Source.Width + S - 1) / S >= Target.Width && (Source.Height + S - 1) / S >= Target.Height) return Passes;
  }
  Step = 1;
  return 0;
}

// The rows of the first Passes passes, as they come without libpng's deinterlacing, each pixel put on the grid of
// that step.
void ReadPasses(png_structp Png, png_uint_32 W, png_uint_32 H, int Passes, int Step, DecodeState& S) {
  for (int Pass = 0; Pass < Passes; ++Pass) {
    const png_uint_32 Cols = PNG_PASS_COLS(W, Pass), Rows = PNG_PASS_ROWS(H, Pass);
    if (Cols == 0 || Rows == 0) continue;  // libpng skips an empty pass itself
    for (png_uint_32 R = 0; R < Rows; ++R) {
      png_read_row(Png, reinterpret_cast<png_bytep>(S.Row.data()), nullptr);
      const png_uint_32 Y = PNG_PASS_START_ROW(Pass) + (R << PNG_PASS_ROW_SHIFT(Pass));
      for (png_uint_32 I = 0; I < Cols; ++I) {
        const png_uint_32 X = PNG_PASS_START_COL(Pass) + (I << PNG_PASS_COL_SHIFT(Pass));
        S.Grid.At(int(X) / Step, int(Y) / Step) = PremultiplyPixel(S.Row[I]);
      }
    }
  }
}

bool Run(ByteSpan Bytes, DecodeState& S) {
  MemoryFile Reader{Bytes.data(), nullptr, Bytes.size(), 0};
  const std::size_t BlockLimit = std::max<std::size_t>(Bytes.size() + 1, 4u << 20);
  ReadGuard G;
  G.Png = png_create_read_struct_2(PNG_LIBPNG_VER_STRING, nullptr, ErrorFn, WarningFn,
                                   const_cast<std::size_t*>(&BlockLimit), MallocFn, FreeFn);
  if (!G.Png) return Fail(S.Reason, "out of memory");
  G.Info = png_create_info_struct(G.Png);
  if (!G.Info) return Fail(S.Reason, "out of memory");
  if (setjmp(png_jmpbuf(G.Png))) return Fail(S.Reason, "the PNG data is damaged or truncated");
  png_set_read_fn(G.Png, &Reader, ReadFn);
  png_set_user_limits(G.Png, MaxSide, MaxSide);
  png_set_chunk_malloc_max(G.Png, 64u << 20);
  // Every chunk's CRC already guards the image data; checking zlib's own sum as well costs a twentieth of a decode.
  png_set_option(G.Png, PNG_IGNORE_ADLER32, PNG_OPTION_ON);
  png_read_info(G.Png, G.Info);
  png_uint_32 W = 0, H = 0;
  int Depth = 0, ColorType = 0, Interlace = 0;
  png_get_IHDR(G.Png, G.Info, &W, &H, &Depth, &ColorType, &Interlace, nullptr, nullptr);
  if (S.HeaderOnly) {
    S.HeaderSize = {int(W), int(H)};
    return true;
  }
  if (!SizeAllowed(W, H)) return Fail(S.Reason, "the picture is too large");
  // Deflate packs at most 1032 bytes into one; each row also carries a filter byte.
  const double RawBytes = double(H) * (std::ceil(double(W) * Depth * png_get_channels(G.Png, G.Info) / 8.0) + 1.0);
  if (!DataCanHold(std::int64_t(W) * H, RawBytes / 1032.0, Bytes.size()))
    return Fail(S.Reason, "the PNG data is too short for the picture it claims");

  const Size Target = S.Fit > 0 ? ThumbnailSize({int(W), int(H)}, S.Fit) : Size{int(W), int(H)};
  const bool Reduce = Target != Size{int(W), int(H)};
  int Step = 1;
  const int Passes = Reduce && Interlace != PNG_INTERLACE_NONE ? PassesFor({int(W), int(H)}, Target, Step) : 0;
  // Without an alpha channel or a transparent colour every pixel comes out opaque: premultiplying changes nothing.
  const bool Alpha = (ColorType & PNG_COLOR_MASK_ALPHA) || png_get_valid(G.Png, G.Info, PNG_INFO_tRNS);
  // The common kinds, 8-bit RGB and RGBA in rows, come as they are stored and become pixels in one pass of ours
  // over a row still in the cache: libpng's own reordering and filling are byte loops of a pass each.
  const bool Plain = !Reduce && Interlace == PNG_INTERLACE_NONE && Depth == 8;
  const bool Rgb = Plain && ColorType == PNG_COLOR_TYPE_RGB && !Alpha;
  const bool Rgba = Plain && ColorType == PNG_COLOR_TYPE_RGB_ALPHA;
  if (!Rgb && !Rgba) {
    png_set_expand(G.Png);
    png_set_scale_16(G.Png);
    png_set_gray_to_rgb(G.Png);
    // Bytes B, G, R, A in memory: one little-endian 0xAARRGGBB word per pixel.
    png_set_bgr(G.Png);
    png_set_filler(G.Png, 0xFF, PNG_FILLER_AFTER);
    // Without libpng's deinterlacing the passes come one after the other, each as a small picture of its own.
    if (Passes == 0) png_set_interlace_handling(G.Png);
  }
  png_read_update_info(G.Png, G.Info);
  if (png_get_rowbytes(G.Png, G.Info) != std::size_t(W) * (Rgb ? 3 : 4))
    return Fail(S.Reason, "unexpected PNG layout");
  if (Rgb) {
    bool Sized = true;
    try {
      S.Rgb.resize(std::size_t(W) * 3);
    } catch (const std::bad_alloc&) {
      Sized = false;
    }
    if (!Sized) return Fail(S.Reason, "out of memory");
  }

  if (Reduce && (Interlace == PNG_INTERLACE_NONE || Passes > 0)) {
    // Only a row, the sums and the result (or the coarse grid of the first passes) are held.
    try {
      S.Row.resize(W);
    } catch (const std::bad_alloc&) {
      return Fail(S.Reason, "out of memory");
    }
    if (Passes > 0) {
      if (!Allocate(S.Grid, (W + Step - 1) / Step, (H + Step - 1) / Step, S.Reason)) return false;
      ReadPasses(G.Png, W, H, Passes, Step, S);
      // The passes left are not read: nothing of them is needed.
      return Shrink(S.Grid, Target, *S.Out) || Fail(S.Reason, "cannot scale the picture");
    }
    if (!S.Shrinker.Start({int(W), int(H)}, Target, S.Reason)) return false;
    for (png_uint_32 Y = 0; Y < H; ++Y) {
      png_read_row(G.Png, reinterpret_cast<png_bytep>(S.Row.data()), nullptr);
      for (std::uint32_t& P : S.Row) P = PremultiplyPixel(P);
      S.Shrinker.AddRow(S.Row.data());
    }
    png_read_end(G.Png, nullptr);
    *S.Out = std::move(S.Shrinker.Result());
    return true;
  }

  if (Interlace == PNG_INTERLACE_NONE) {
    if (!Reserve(*S.Out, W, H, S.Reason)) return false;
    S.Feeder.Start(*S.Out);
    for (png_uint_32 Y = 0; Y < H; ++Y) {
      S.Out->Pixels.resize(std::size_t(Y + 1) * W);
      std::uint32_t* Row = S.Out->Pixels.data() + std::size_t(Y) * W;
      if (Rgb) {
        png_read_row(G.Png, S.Rgb.data(), nullptr);
        const png_byte* C = S.Rgb.data();
        for (png_uint_32 X = 0; X < W; ++X, C += 3)
          Row[X] = 0xFF000000u | std::uint32_t(C[0]) << 16 | std::uint32_t(C[1]) << 8 | C[2];
      } else if (Rgba) {
        png_read_row(G.Png, reinterpret_cast<png_bytep>(Row), nullptr);
        for (std::uint32_t& P : std::span(Row, W)) {
          // Bytes R, G, B, A: the little-endian word 0xAABBGGRR.
          const std::uint32_t Straight = (P & 0xFF00FF00u) | (P & 0xFFu) << 16 | (P >> 16 & 0xFFu);
          P = PremultiplyPixel(Straight);
        }
      } else {
        png_read_row(G.Png, reinterpret_cast<png_bytep>(Row), nullptr);
        // While the row is still in the cache.
        if (Alpha)
          for (std::uint32_t& P : std::span(Row, W)) P = PremultiplyPixel(P);
      }
      S.Feeder.Reached(S.Out->Pixels.size() * sizeof(std::uint32_t));
    }
  } else {
    // Interlaced passes visit every row many times: the whole picture is needed at once.
    if (!Allocate(*S.Out, W, H, S.Reason)) return false;
    S.Rows.resize(H);
    for (png_uint_32 Y = 0; Y < H; ++Y)
      S.Rows[Y] = reinterpret_cast<png_bytep>(S.Out->Pixels.data() + std::size_t(Y) * W);
    png_read_image(G.Png, S.Rows.data());
    if (Alpha)
      for (std::uint32_t& P : S.Out->Pixels) P = PremultiplyPixel(P);
  }
  png_read_end(G.Png, nullptr);
  return true;
}

}  // namespace

bool PngSize(ByteSpan Bytes, Size& Out) {
  DecodeState S;
  S.HeaderOnly = true;
  if (!Run(Bytes, S)) return false;
  Out = S.HeaderSize;
  return true;
}

bool PngDecode(ByteSpan Bytes, Picture& Out, std::string* Reason, int Fit) {
  DecodeState S;
  S.Out = &Out;
  S.Reason = Reason;
  S.Fit = Fit;
  return Run(Bytes, S);
}

}  // namespace plat::image::detail
