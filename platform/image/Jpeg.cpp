#include <cstdio>
#include <csetjmp>
// jpeglib.h needs FILE and size_t declared first.
#include <jerror.h>
#include <jpeglib.h>

#include <algorithm>
#include <cmath>

#include "image/Image_p.h"

namespace plat::image::detail {

namespace {

// libjpeg's default error_exit ends the process; ours jumps back to the call. Messages are dropped.
struct ErrorManager {
  jpeg_error_mgr Base;
  std::jmp_buf Jump;
  bool Truncated;
};

// A progressive file may declare thousands of tiny scans, each costing a pass over the picture; real files have
// a dozen or so.
constexpr int MaxScans = 256;

void Progress(j_common_ptr Info) {
  if (Info->is_decompressor && reinterpret_cast<j_decompress_ptr>(Info)->input_scan_number > MaxScans)
    std::longjmp(reinterpret_cast<ErrorManager*>(Info->err)->Jump, 1);
}

void ErrorExit(j_common_ptr Info) { std::longjmp(reinterpret_cast<ErrorManager*>(Info->err)->Jump, 1); }
void OutputMessage(j_common_ptr) {}
void EmitMessage(j_common_ptr Info, int Level) {
  auto* E = reinterpret_cast<ErrorManager*>(Info->err);
  if (Level < 0) {
    // Data ending early, or a marker where scan data should be: the rest would be filler.
    if (E->Base.msg_code == JWRN_JPEG_EOF || E->Base.msg_code == JWRN_HIT_MARKER) E->Truncated = true;
    E->Base.num_warnings++;
  }
}

ErrorManager* InitErrors(ErrorManager& E) {
  jpeg_std_error(&E.Base);
  E.Base.error_exit = ErrorExit;
  E.Base.output_message = OutputMessage;
  E.Base.emit_message = EmitMessage;
  E.Truncated = false;
  return &E;
}

struct DecodeState {
  Picture* Out = nullptr;
  std::string* Reason = nullptr;
  int MinLongSide = 0;
  bool HeaderOnly = false;
  Size HeaderSize;
  // Read with the header: a sequential file whose first scan holds every component.
  bool OneScanSequential = false;
  std::vector<std::uint8_t> Cmyk;
  // A transposing EXIF orientation (5 to 8) the rows are placed by as they come; 0 for none.
  int Turn = 0;
  std::vector<std::uint32_t> Band;
  // A size the rows are reduced to as they come (not with Turn); {} for none.
  Size ShrinkTo{};
  std::vector<std::uint32_t> Row;
  RowShrinker Shrinker;
  PageFeeder Feeder;
};

// Rows decoded at a time before they are placed turned: each placed column then fills whole cache lines.
constexpr std::size_t TurnBand = 16;

// Places Rows stored rows, the first of them FirstRow, of a W x H picture where the transposing orientation Turn
// shows them in the upright H x W picture Out.
void PlaceTurned(const std::uint32_t* Band, std::size_t FirstRow, std::size_t Rows, std::size_t W, std::size_t H,
                 int Turn, std::uint32_t* Out) {
  const bool LeftToRight = Turn == 5 || Turn == 8;  // stored rows become columns from the left
  const bool TopDown = Turn == 5 || Turn == 6;      // stored columns become rows from the top
  for (std::size_t X = 0; X < W; ++X) {
    std::uint32_t* Row = Out + (TopDown ? X : W - 1 - X) * H;
    for (std::size_t K = 0; K < Rows; ++K) {
      const std::size_t R = FirstRow + K;
      Row[LeftToRight ? R : H - 1 - R] = Band[K * W + X];
    }
  }
}

// Adobe writes CMYK inverted; others plain.
inline std::uint32_t CmykToPixel(const std::uint8_t* P, bool Inverted) {
  unsigned C = P[0], M = P[1], Y = P[2], K = P[3];
  if (!Inverted) {
    C = 255 - C;
    M = 255 - M;
    Y = 255 - Y;
    K = 255 - K;
  }
  const unsigned R = (C * K + 127) / 255, G = (M * K + 127) / 255, B = (Y * K + 127) / 255;
  return 0xFF000000u | (R << 16) | (G << 8) | B;
}

bool Run(ByteSpan Bytes, DecodeState& S) {
  jpeg_decompress_struct Info;
  ErrorManager Errors;
  jpeg_progress_mgr Monitor{};
  Monitor.progress_monitor = Progress;
  Info.err = &InitErrors(Errors)->Base;
  if (setjmp(Errors.Jump)) {
    jpeg_destroy_decompress(&Info);
    return Fail(S.Reason, "the JPEG data is damaged");
  }
  jpeg_create_decompress(&Info);
  Info.progress = &Monitor;
  jpeg_mem_src(&Info, Bytes.data(), static_cast<unsigned long>(Bytes.size()));
  if (jpeg_read_header(&Info, TRUE) != JPEG_HEADER_OK) {
    jpeg_destroy_decompress(&Info);
    return Fail(S.Reason, "no JPEG picture");
  }
  if (S.HeaderOnly) {
    S.HeaderSize = {int(Info.image_width), int(Info.image_height)};
    S.OneScanSequential = !Info.progressive_mode && !jpeg_has_multiple_scans(&Info);
    jpeg_destroy_decompress(&Info);
    return true;
  }
  if (!SizeAllowed(Info.image_width, Info.image_height)) {
    jpeg_destroy_decompress(&Info);
    return Fail(S.Reason, "the picture is too large");
  }
  // Every block of every component costs at least one bit of scan data; progressive and multi-scan files keep
  // coefficients for all blocks at once, so the blocks claimed must fit the file.
  std::uint64_t FewestBlocks = ~std::uint64_t(0);
  for (int I = 0; I < Info.num_components; ++I)
    FewestBlocks = std::min(FewestBlocks, std::uint64_t(Info.comp_info[I].width_in_blocks) *
                                              Info.comp_info[I].height_in_blocks);
  if (!DataCanHold(std::int64_t(Info.image_width) * Info.image_height, double(FewestBlocks) / 8.0, Bytes.size())) {
    jpeg_destroy_decompress(&Info);
    return Fail(S.Reason, "the JPEG data is too short for the picture it claims");
  }
  const bool Cmyk = Info.jpeg_color_space == JCS_CMYK || Info.jpeg_color_space == JCS_YCCK;
  Info.out_color_space = Cmyk ? JCS_CMYK : JCS_EXT_BGRA;
  if (S.MinLongSide > 0) {
    const unsigned Long = std::max(Info.image_width, Info.image_height);
    unsigned Denom = 1;
    while (Denom < 8 && (Long + Denom * 2 - 1) / (Denom * 2) >= unsigned(S.MinLongSide)) Denom *= 2;
    Info.scale_num = 1;
    Info.scale_denom = Denom;
    // The area filter that follows smooths far more than plain chroma upsampling loses.
    if (Denom > 1) Info.do_fancy_upsampling = FALSE;
  }
  jpeg_start_decompress(&Info);
  const std::size_t W = Info.output_width, H = Info.output_height;
  // A turned picture is written in place as it is decoded, so no second copy of it is ever made.
  const bool Turned = S.Turn >= 5 && S.Turn <= 8;
  const Size Output{int(W), int(H)};
  const Size Target{std::min(S.ShrinkTo.Width, Output.Width), std::min(S.ShrinkTo.Height, Output.Height)};
  // Reduced further as the rows come: only a row and the result are held.
  const bool Reduce = !Turned && S.ShrinkTo.Width > 0 && S.ShrinkTo.Height > 0 && Target != Output;
  bool Ready = false;
  if (Reduce) {
    try {
      S.Row.resize(W);
      Ready = S.Shrinker.Start(Output, Target, S.Reason);
    } catch (const std::bad_alloc&) {
      Ready = Fail(S.Reason, "out of memory");
    }
  } else {
    Ready = Turned ? Allocate(*S.Out, H, W, S.Reason) : Reserve(*S.Out, W, H, S.Reason);
  }
  if (!Ready) {
    jpeg_destroy_decompress(&Info);
    return false;
  }
  bool Buffered = true;
  try {
    if (Cmyk) S.Cmyk.resize(W * 4);
    if (Turned) S.Band.resize(W * TurnBand);
  } catch (...) {
    Buffered = false;
  }
  if (!Buffered) {
    jpeg_destroy_decompress(&Info);
    return Fail(S.Reason, "out of memory");
  }
  const bool Inverted = Info.saw_Adobe_marker;
  // A turned picture's block is cleared whole before its columns are placed, and a reduced one is small: nothing is
  // left to fault in beside the decoder.
  if (!Turned && !Reduce) S.Feeder.Start(*S.Out);
  // Rows past the end of the data would only be filler: stop at the first sign of it.
  while (Info.output_scanline < H && !Errors.Truncated) {
    const std::size_t Y = Info.output_scanline;
    std::uint32_t* Row;
    if (Turned) {
      Row = S.Band.data() + (Y % TurnBand) * W;
    } else if (Reduce) {
      Row = S.Shrinker.RowRoom(S.Row.data());
    } else {
      S.Out->Pixels.resize((Y + 1) * W);
      Row = S.Out->Pixels.data() + Y * W;
    }
    JSAMPROW Sample = Cmyk ? S.Cmyk.data() : reinterpret_cast<JSAMPROW>(Row);
    if (jpeg_read_scanlines(&Info, &Sample, 1) != 1) break;
    if (Cmyk)
      for (std::size_t X = 0; X < W; ++X) Row[X] = CmykToPixel(&S.Cmyk[X * 4], Inverted);
    if (Turned && ((Y + 1) % TurnBand == 0 || Y + 1 == H))
      PlaceTurned(S.Band.data(), Y / TurnBand * TurnBand, Y % TurnBand + 1, W, H, S.Turn, S.Out->Pixels.data());
    if (Reduce) S.Shrinker.AddRow(Row);
    else if (!Turned) S.Feeder.Reached(S.Out->Pixels.size() * sizeof(std::uint32_t));
  }
  const bool Truncated = Errors.Truncated || Info.output_scanline < Info.output_height;
  if (!Truncated) jpeg_finish_decompress(&Info);
  jpeg_destroy_decompress(&Info);
  if (Truncated) return Fail(S.Reason, "the JPEG data is truncated");
  if (Reduce) *S.Out = std::move(S.Shrinker.Result());
  return true;
}

struct CompressState {
  std::string* Reason;
  unsigned char* Buffer;
  unsigned long Size;
};

bool Compress(const PictureView& Pic, int Quality, CompressState& S) {
  jpeg_compress_struct Info;
  ErrorManager Errors;
  Info.err = &InitErrors(Errors)->Base;
  if (setjmp(Errors.Jump)) {
    jpeg_destroy_compress(&Info);
    return Fail(S.Reason, "cannot write the JPEG data");
  }
  jpeg_create_compress(&Info);
  jpeg_mem_dest(&Info, &S.Buffer, &S.Size);
  Info.image_width = JDIMENSION(Pic.Width);
  Info.image_height = JDIMENSION(Pic.Height);
  Info.input_components = 4;
  // Alpha is ignored: premultiplied colour is the picture over black.
  Info.in_color_space = JCS_EXT_BGRX;
  jpeg_set_defaults(&Info);
  jpeg_set_quality(&Info, Quality, TRUE);
  if (Quality >= 90) {
    Info.comp_info[0].h_samp_factor = 1;
    Info.comp_info[0].v_samp_factor = 1;
  }
  // Standard Huffman tables: optimised ones save about 4% of the file but need a second pass over the picture.
  Info.optimize_coding = FALSE;
  jpeg_start_compress(&Info, TRUE);
  while (Info.next_scanline < Info.image_height) {
    // libjpeg takes rows as non-const even though it only reads them.
    JSAMPROW Row = reinterpret_cast<JSAMPROW>(
        const_cast<std::uint32_t*>(Pic.Pixels + std::size_t(Info.next_scanline) * std::size_t(Pic.Width)));
    jpeg_write_scanlines(&Info, &Row, 1);
  }
  jpeg_finish_compress(&Info);
  jpeg_destroy_compress(&Info);
  return true;
}

}  // namespace

bool JpegSize(ByteSpan Bytes, Size& Out) {
  DecodeState S;
  S.HeaderOnly = true;
  if (!Run(Bytes, S)) return false;
  Out = S.HeaderSize;
  return true;
}

bool JpegIsOneScanSequential(ByteSpan Bytes) {
  DecodeState S;
  S.HeaderOnly = true;
  return Run(Bytes, S) && S.OneScanSequential;
}

bool JpegDecode(ByteSpan Bytes, Picture& Out, std::string* Reason, int MinLongSide, int Turn, Size ShrinkTo) {
  DecodeState S;
  S.Out = &Out;
  S.Reason = Reason;
  S.MinLongSide = MinLongSide;
  S.Turn = Turn;
  S.ShrinkTo = ShrinkTo;
  return Run(Bytes, S);
}

bool JpegEncode(const PictureView& Pic, double Quality, std::vector<std::uint8_t>& Out, std::string* Reason) {
  CompressState S{Reason, nullptr, 0};
  const int Q = std::clamp(int(std::lround(Quality * 100.0)), 1, 100);
  const bool Ok = Compress(Pic, Q, S);
  if (Ok) {
    try {
      Out.assign(S.Buffer, S.Buffer + S.Size);
    } catch (...) {
      std::free(S.Buffer);
      throw;
    }
  }
  std::free(S.Buffer);
  return Ok;
}

int JpegOrientation(ByteSpan Bytes) {
  // Walk the markers up to the first scan, looking for an EXIF APP1 with the orientation tag in IFD0.
  std::size_t Pos = 2;
  while (Pos + 4 <= Bytes.size()) {
    if (Bytes[Pos] != 0xFF) return 1;
    const std::uint8_t Marker = Bytes[Pos + 1];
    if (Marker == 0xFF) {
      ++Pos;
      continue;
    }
    if (Marker == 0xDA || Marker == 0xD9) return 1;
    const std::size_t Length = Be16(&Bytes[Pos + 2]);
    if (Length < 2 || Pos + 2 + Length > Bytes.size()) return 1;
    const std::uint8_t* Seg = &Bytes[Pos + 4];
    const std::size_t SegLen = Length - 2;
    if (Marker == 0xE1 && SegLen >= 14 && std::memcmp(Seg, "Exif\0\0", 6) == 0) {
      const std::uint8_t* T = Seg + 6;
      const std::size_t TLen = SegLen - 6;
      const bool Little = T[0] == 'I' && T[1] == 'I';
      if (!Little && !(T[0] == 'M' && T[1] == 'M')) return 1;
      auto U16 = [&](std::size_t At) { return Little ? Le16(T + At) : Be16(T + At); };
      auto U32 = [&](std::size_t At) { return Little ? Le32(T + At) : Be32(T + At); };
      const std::size_t Ifd = U32(4);
      if (Ifd + 2 > TLen) return 1;
      const unsigned Count = U16(Ifd);
      for (unsigned I = 0; I < Count; ++I) {
        const std::size_t E = Ifd + 2 + std::size_t(I) * 12;
        if (E + 12 > TLen) return 1;
        if (U16(E) == 0x0112 && U16(E + 2) == 3) {
          const unsigned V = U16(E + 8);
          return V >= 1 && V <= 8 ? int(V) : 1;
        }
      }
      return 1;
    }
    Pos += 2 + Length;
  }
  return 1;
}

}  // namespace plat::image::detail
