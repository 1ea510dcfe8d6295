/*
 * Reads and writes JPEG 2000 pictures, as JP2 files or bare codestreams, through openjpeg over a
 * MemoryFile. Reading goes through OpenHeader, which tests the tile claims in the raw bytes before
 * openjpeg sees them, then fills a Reader; Jp2Size stops there, while Jp2Decode checks the claimed
 * size against the data, decodes, and turns the samples into premultiplied pixels. Writing
 * unpremultiplies the pixels into component planes and compresses them into a local buffer, handed
 * to the caller only on success. The stream holds a bare pointer to its MemoryFile, so that object
 * must stay in place and outlive it.
 */
#include <openjpeg.h>

#include <algorithm>
#include <cmath>
#include <memory>

#include "image/Image_p.h"

namespace plat::image::detail {

namespace {

// openjpeg takes -1 as the end of the data, whereas MemoryFile::Read gives 0 there, so the end is
// tested first.
OPJ_SIZE_T ReadFn(void* Buf, OPJ_SIZE_T Count, void* User) {
  auto* S = static_cast<MemoryFile*>(User);
  if (S->Pos >= S->Size) return OPJ_SIZE_T(-1);
  return S->Read(Buf, Count);
}

OPJ_SIZE_T WriteFn(void* Buf, OPJ_SIZE_T Count, void* User) {
  return static_cast<MemoryFile*>(User)->Write(Buf, Count) ? Count : OPJ_SIZE_T(-1);
}

// A skip is relative and may go backwards, but not before the start. The unsigned sum wraps to the
// right place: at Pos 100 a Count of -30 gives 70.
OPJ_OFF_T SkipFn(OPJ_OFF_T Count, void* User) {
  auto* S = static_cast<MemoryFile*>(User);
  if (Count < 0 && std::size_t(-Count) > S->Pos) return -1;
  return S->SeekTo(S->Pos + std::uint64_t(Count)) ? Count : -1;
}

OPJ_BOOL SeekFn(OPJ_OFF_T To, void* User) {
  return To >= 0 && static_cast<MemoryFile*>(User)->SeekTo(std::uint64_t(To)) ? OPJ_TRUE : OPJ_FALSE;
}

// Swallows openjpeg's messages; callers learn of a failure through Reason.
void Quiet(const char*, void*) {}

struct StreamDeleter {
  void operator()(opj_stream_t* S) const { opj_stream_destroy(S); }
};
struct CodecDeleter {
  void operator()(opj_codec_t* C) const { opj_destroy_codec(C); }
};
struct ImageDeleter {
  void operator()(opj_image_t* I) const { opj_image_destroy(I); }
};
using StreamHandle = std::unique_ptr<opj_stream_t, StreamDeleter>;
using CodecHandle = std::unique_ptr<opj_codec_t, CodecDeleter>;
using ImageHandle = std::unique_ptr<opj_image_t, ImageDeleter>;

StreamHandle MakeStream(MemoryFile& S, bool Input) {
  StreamHandle Stream(opj_stream_create(1 << 16, Input ? OPJ_TRUE : OPJ_FALSE));
  if (!Stream) return nullptr;
  // No free function is given, so the MemoryFile stays the caller's.
  opj_stream_set_user_data(Stream.get(), &S, nullptr);
  if (Input) {
    // S.Size must already be set here, as openjpeg is told the length once.
    opj_stream_set_user_data_length(Stream.get(), S.Size);
    opj_stream_set_read_function(Stream.get(), ReadFn);
  } else {
    opj_stream_set_write_function(Stream.get(), WriteFn);
  }
  opj_stream_set_skip_function(Stream.get(), SkipFn);
  opj_stream_set_seek_function(Stream.get(), SeekFn);
  return Stream;
}

void Silence(opj_codec_t* Codec) {
  opj_set_error_handler(Codec, Quiet, nullptr);
  opj_set_warning_handler(Codec, Quiet, nullptr);
  opj_set_info_handler(Codec, Quiet, nullptr);
}

// The order of the members matters: they are destroyed from the last up, so the stream goes before
// the Source it points to. Moving a Reader would leave its stream pointing at the old Source.
struct Reader {
  MemoryFile Source;
  StreamHandle Stream;
  CodecHandle Codec;
  ImageHandle Image;
};

// The codestream's SIZ marker segment, found before openjpeg reads the header: null when there is none.
const std::uint8_t* FindSiz(ByteSpan Bytes) {
  std::size_t Pos = 0;
  if (Bytes.size() >= 4 && Bytes[0] == 0 && Bytes[1] == 0 && Bytes[2] == 0 && Bytes[3] == 0x0C) {
    // A JP2 file: the codestream is the content of the top-level jp2c box.
    for (;;) {
      if (Pos + 8 > Bytes.size()) return nullptr;
      std::uint64_t Length = Be32(&Bytes[Pos]);
      std::size_t Header = 8;
      // A length of 1 means the real one follows the type as 64 bits, which makes the box header
      // 16 bytes.
      if (Length == 1) {
        if (Pos + 16 > Bytes.size()) return nullptr;
        Length = (std::uint64_t(Be32(&Bytes[Pos + 8])) << 32) | Be32(&Bytes[Pos + 12]);
        Header = 16;
      }
      // Tested before the length is judged, because a last box may give length 0, meaning up to
      // the end of the file, which the check below refuses.
      if (std::memcmp(&Bytes[Pos + 4], "jp2c", 4) == 0) {
        Pos += Header;
        break;
      }
      // A length shorter than its own header could keep the walk from advancing. Comparing with
      // what is left, rather than adding to Pos, cannot overflow.
      if (Length < Header || Length > Bytes.size() - Pos) return nullptr;
      Pos += std::size_t(Length);
    }
  }
  // Two bytes of SOC, then the 40 bytes of SIZ that PlausibleTiles reads, up to and including the
  // component count. The pointer returned is at the SIZ marker itself, so offsets count from
  // there.
  if (Pos + 2 + 40 > Bytes.size() || Be16(&Bytes[Pos]) != 0xFF4F || Be16(&Bytes[Pos + 2]) != 0xFF51) return nullptr;
  return &Bytes[Pos + 2];
}

// openjpeg takes about a kilobyte for each component of each tile the header claims before it reads any. Each tile
// needs at least its SOT and SOD markers (14 bytes) and a packet, at least a byte, for each component.
bool PlausibleTiles(ByteSpan Bytes) {
  const std::uint8_t* Siz = FindSiz(Bytes);
  if (!Siz) return false;
  const std::uint64_t X1 = Be32(Siz + 6), Y1 = Be32(Siz + 10), X0 = Be32(Siz + 14), Y0 = Be32(Siz + 18);
  const std::uint64_t TileW = Be32(Siz + 22), TileH = Be32(Siz + 26), TileX0 = Be32(Siz + 30),
                      TileY0 = Be32(Siz + 34);
  // Also keeps the subtractions below from wrapping and the divisions from dividing by zero.
  if (X1 <= X0 || Y1 <= Y0 || TileW == 0 || TileH == 0 || TileX0 > X0 || TileY0 > Y0) return false;
  // Tiles across times tiles down, each rounded up: 1000 columns in tiles of 256 make (1000 + 255)
  // / 256 = 4.
  const std::uint64_t Tiles = ((X1 - TileX0 + TileW - 1) / TileW) * ((Y1 - TileY0 + TileH - 1) / TileH);
  const std::uint64_t Components = Be16(Siz + 38);
  // A 1400-byte file may claim up to 100 tiles; with 3 components that is 300, which passes, with
  // 15 it is 1500, which does not. The first test bounds Tiles, so the product cannot overflow.
  return Tiles <= std::max<std::uint64_t>(1, Bytes.size() / 14) && Tiles * Components <= Bytes.size();
}

bool OpenHeader(ByteSpan Bytes, Reader& R) {
  if (!PlausibleTiles(Bytes)) return false;
  R.Source = MemoryFile{Bytes.data(), nullptr, Bytes.size(), 0};
  const bool Jp2 = Bytes.size() >= 4 && Bytes[0] == 0 && Bytes[1] == 0 && Bytes[2] == 0 && Bytes[3] == 0x0C;
  R.Stream = MakeStream(R.Source, true);
  R.Codec.reset(opj_create_decompress(Jp2 ? OPJ_CODEC_JP2 : OPJ_CODEC_J2K));
  if (!R.Stream || !R.Codec) return false;
  Silence(R.Codec.get());
  opj_dparameters_t Params;
  opj_set_default_decoder_parameters(&Params);
  if (!opj_setup_decoder(R.Codec.get(), &Params)) return false;
  // In strict mode a codestream cut short is an error rather than a partly filled picture.
  opj_decoder_set_strict_mode(R.Codec.get(), OPJ_TRUE);
  opj_image_t* Raw = nullptr;
  const bool Ok = opj_read_header(R.Stream.get(), R.Codec.get(), &Raw);
  // Taken over before Ok is looked at, so an image made by a failed read is released too.
  R.Image.reset(Raw);
  return Ok && Raw && Raw->x1 > Raw->x0 && Raw->y1 > Raw->y0 && Raw->numcomps > 0;
}

// One component sample at picture pixel (X, Y) as 0..255, nearest for subsampled components.
inline int Sample(const opj_image_t& Image, const opj_image_comp_t& C, std::uint32_t X, std::uint32_t Y) {
  const std::uint32_t Dx = std::max<std::uint32_t>(C.dx, 1), Dy = std::max<std::uint32_t>(C.dy, 1);
  // Goes from the picture's grid to the component's: with dx 2 and both origins 0, X = 5 reads
  // column 2. The clamp keeps edge pixels inside the component's data.
  const std::int64_t Cx = std::clamp<std::int64_t>(std::int64_t((Image.x0 + X) / Dx) - C.x0, 0, C.w - 1);
  const std::int64_t Cy = std::clamp<std::int64_t>(std::int64_t((Image.y0 + Y) / Dy) - C.y0, 0, C.h - 1);
  std::int64_t V = C.data[std::size_t(Cy) * C.w + std::size_t(Cx)];
  const unsigned Prec = std::clamp<unsigned>(C.prec, 1, 31);
  // Signed samples are centred on zero; half the range is added, so 8-bit -128 becomes 0.
  if (C.sgnd) V += std::int64_t(1) << (Prec - 1);
  V = std::clamp<std::int64_t>(V, 0, (std::int64_t(1) << Prec) - 1);
  // Deep samples lose their low bits, 12-bit 4095 >> 4 = 255; shallow ones are stretched, so a
  // 1-bit 1 becomes 255 rather than 1.
  if (Prec > 8) return int(V >> (Prec - 8));
  if (Prec < 8) return int(V * 255 / ((std::int64_t(1) << Prec) - 1));
  return int(V);
}

inline unsigned Clamp8(double V) { return unsigned(std::clamp(std::lround(V), 0L, 255L)); }

}  // namespace

bool Jp2Size(ByteSpan Bytes, Size& Out) {
  Reader R;
  if (!OpenHeader(Bytes, R)) return false;
  const std::uint32_t W = R.Image->x1 - R.Image->x0, H = R.Image->y1 - R.Image->y0;
  if (W > std::uint32_t(MaxSide) || H > std::uint32_t(MaxSide)) return false;
  Out = {int(W), int(H)};
  return true;
}

bool Jp2Decode(ByteSpan Bytes, Picture& Out, std::string* Reason) {
  Reader R;
  if (!OpenHeader(Bytes, R)) return Fail(Reason, "no JPEG 2000 picture");
  const std::uint32_t W = R.Image->x1 - R.Image->x0, H = R.Image->y1 - R.Image->y0;
  if (!SizeAllowed(W, H)) return Fail(Reason, "the picture is too large");
  // openjpeg holds every component in full, however many the header claims: no more samples than RGBA.
  std::uint64_t Samples = 0;
  for (std::uint32_t I = 0; I < R.Image->numcomps; ++I)
    Samples += std::uint64_t(R.Image->comps[I].w) * R.Image->comps[I].h;
  // Subsampled components count at their own, smaller size.
  if (Samples > 4 * std::uint64_t(W) * H) return Fail(Reason, "the JPEG 2000 picture has too many components");
  // A packet of nothing costs one bit, so the format has no useful bound of its own; real pictures, even flat ones,
  // take more than a byte per 16384 samples, and openjpeg holds four bytes for each sample.
  if (!DataCanHold(std::int64_t(W) * H, double(Samples) / 16384.0, Bytes.size()))
    return Fail(Reason, "the JPEG 2000 data is too short for the picture it claims");
  if (!opj_decode(R.Codec.get(), R.Stream.get(), R.Image.get()) ||
      !opj_end_decompress(R.Codec.get(), R.Stream.get()))
    return Fail(Reason, "the JPEG 2000 data is damaged or truncated");
  const opj_image_t& Img = *R.Image;
  // Sample indexes the data unchecked and clamps to w - 1 and h - 1, so each component must have
  // data and a size.
  for (std::uint32_t I = 0; I < Img.numcomps; ++I)
    if (!Img.comps[I].data || Img.comps[I].w == 0 || Img.comps[I].h == 0)
      return Fail(Reason, "the JPEG 2000 data is incomplete");
  if (!Allocate(Out, W, H, Reason)) return false;
  const std::uint32_t N = Img.numcomps;
  const bool Colour = N >= 3;
  const bool Ycc = Colour && Img.color_space == OPJ_CLRSPC_SYCC;
  const bool Cmyk = N >= 4 && Img.color_space == OPJ_CLRSPC_CMYK;
  int AlphaComp = -1;
  for (std::uint32_t I = 0; I < N; ++I)
    if (Img.comps[I].alpha) AlphaComp = int(I);
  // With no component marked as alpha, the last of two (grey) or four (RGB) is taken for it; in
  // CMYK the fourth is black.
  if (AlphaComp < 0 && !Cmyk && (N == 2 || N == 4)) AlphaComp = int(N) - 1;
  for (std::uint32_t Y = 0; Y < H; ++Y) {
    std::uint32_t* Row = Out.Pixels.data() + std::size_t(Y) * W;
    for (std::uint32_t X = 0; X < W; ++X) {
      unsigned Rc, Gc, Bc;
      const unsigned A = AlphaComp >= 0 ? unsigned(Sample(Img, Img.comps[AlphaComp], X, Y)) : 255;
      if (Cmyk) {
        // Ink is turned into light and scaled by what black leaves: cyan 55 with black 51 gives
        // red 200 * 204 / 255 = 160.
        const int K = 255 - Sample(Img, Img.comps[3], X, Y);
        Rc = unsigned((255 - Sample(Img, Img.comps[0], X, Y)) * K / 255);
        Gc = unsigned((255 - Sample(Img, Img.comps[1], X, Y)) * K / 255);
        Bc = unsigned((255 - Sample(Img, Img.comps[2], X, Y)) * K / 255);
      } else if (Colour) {
        const int C0 = Sample(Img, Img.comps[0], X, Y), C1 = Sample(Img, Img.comps[1], X, Y),
                  C2 = Sample(Img, Img.comps[2], X, Y);
        if (Ycc) {
          // The chroma samples are centred on 128, and the sums can leave 0..255, which Clamp8
          // catches: 255 + 1.402 * 127 is about 433 and becomes 255.
          Rc = Clamp8(C0 + 1.402 * (C2 - 128));
          Gc = Clamp8(C0 - 0.344136 * (C1 - 128) - 0.714136 * (C2 - 128));
          Bc = Clamp8(C0 + 1.772 * (C1 - 128));
        } else {
          Rc = unsigned(C0), Gc = unsigned(C1), Bc = unsigned(C2);
        }
      } else {
        Rc = Gc = Bc = unsigned(Sample(Img, Img.comps[0], X, Y));
      }
      Row[X] = PackStraight(Rc, Gc, Bc, A);
    }
  }
  return true;
}

bool Jp2Encode(const Picture& Pic, std::optional<double> Quality, std::vector<std::uint8_t>& Out,
               std::string* Reason) {
  // An opaque picture is written with three components, leaving out a constant fourth.
  const bool Alpha = !IsOpaque(Pic);
  const std::uint32_t N = Alpha ? 4 : 3;
  const std::uint32_t W = std::uint32_t(Pic.Width), H = std::uint32_t(Pic.Height);
  opj_image_cmptparm_t Parts[4] = {};
  for (std::uint32_t I = 0; I < N; ++I) {
    Parts[I].dx = Parts[I].dy = 1;
    Parts[I].w = W;
    Parts[I].h = H;
    Parts[I].prec = 8;
    Parts[I].sgnd = 0;
  }
  ImageHandle Image(opj_image_create(N, Parts, OPJ_CLRSPC_SRGB));
  if (!Image) return Fail(Reason, "out of memory");
  Image->x0 = Image->y0 = 0;
  Image->x1 = W;
  Image->y1 = H;
  if (Alpha) Image->comps[3].alpha = 1;
  for (std::size_t I = 0; I < Pic.Pixels.size(); ++I) {
    // The file holds straight colour, the reverse of PackStraight in Jp2Decode.
    const std::uint32_t P = UnpremultiplyPixel(Pic.Pixels[I]);
    Image->comps[0].data[I] = OPJ_INT32((P >> 16) & 255);
    Image->comps[1].data[I] = OPJ_INT32((P >> 8) & 255);
    Image->comps[2].data[I] = OPJ_INT32(P & 255);
    if (Alpha) Image->comps[3].data[I] = OPJ_INT32(P >> 24);
  }

  opj_cparameters_t Params;
  opj_set_default_encoder_parameters(&Params);
  Params.tcp_numlayers = 1;
  Params.cp_disto_alloc = 1;
  const double Q = Quality.value_or(0.85);
  if (Q >= 1.0) {
    Params.irreversible = 0;
    Params.tcp_rates[0] = 0;  // lossless
  } else {
    // A compression ratio from about 2:1 near the best quality to 256:1 at the worst.
    Params.irreversible = 1;
    // The default 0.85 gives 2^2.05, about 4:1.
    Params.tcp_rates[0] = float(std::exp2(1.0 + (1.0 - Q) * 7.0));
  }
  // Each further resolution halves the picture, so the count stops where the short side would fall
  // below one sample: a short side of 16 gives 5, 32 or more gives 6.
  int Resolutions = 1;
  while (Resolutions < 6 && (1u << Resolutions) <= std::min(W, H)) ++Resolutions;
  Params.numresolution = Resolutions;
  // The colour transform works on the first three components, which are there with or without
  // alpha.
  Params.tcp_mct = 1;

  CodecHandle Codec(opj_create_compress(OPJ_CODEC_JP2));
  if (!Codec) return Fail(Reason, "out of memory");
  Silence(Codec.get());
  if (!opj_setup_encoder(Codec.get(), &Params, Image.get())) return Fail(Reason, "cannot set up the JPEG 2000 writer");
  std::vector<std::uint8_t> Data;
  MemoryFile Target{nullptr, &Data, 0, 0};
  StreamHandle Stream = MakeStream(Target, false);
  if (!Stream) return Fail(Reason, "out of memory");
  if (!opj_start_compress(Codec.get(), Image.get(), Stream.get()) || !opj_encode(Codec.get(), Stream.get()) ||
      !opj_end_compress(Codec.get(), Stream.get()))
    return Fail(Reason, "cannot write the JPEG 2000 data");
  // The stream goes first, while the Target and Data it writes to are still intact.
  Stream.reset();
  Data.resize(Target.Size);
  Out = std::move(Data);
  return true;
}

}  // namespace plat::image::detail
