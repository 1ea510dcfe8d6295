// Pictures decoded to memory and exported, beside vips (in this process, where the build linked it) and ImageMagick
// (its command, less the same command without the work) in the same run: a 6000 x 4000 camera JPEG and a 4000 x 3000
// PNG decoded whole, a 4000 x 3000 photo exported as PNG and JPEG (quality 90). Each peer is skipped with a line
// saying so where it is missing or cannot be measured. A plasma-fractal picture of the same size, made by
// ImageMagick on first use, is exported as PNG too: its noise is where deflate settings show. The camera JPEG is
// also decoded as a phone stores a portrait, tagged to be turned a quarter clockwise: read upright by us, by
// ImageMagick's auto-orient and by vips' autorot. GIF, the slowest type to write, is saved from a 2048 x 2048 and from the 4000 x 3000 photo, beside ImageMagick and
// vips saving the same pictures and beside the palette library reducing the same pixels at its default speed,
// dithered fully as ours are (its own default is no dithering): quantise and remap only, in process, the step a GIF
// save spends nearly all its time in.
// The PNG read is timed beside vips' in alternating rounds too, min / median / max on each side and of the rounds'
// ratios: the figure the reader is held to, on the CPUs the bench is given (taskset -c 0,1 for two).
// At the end a table prints each ratio (below 1: we are faster) and the PNG sizes beside ImageMagick's (zlib level 6
// with adaptive filters, the reference encoder's defaults; ours deflates at ISA-L's fastest level).
#include <benchmark/benchmark.h>
#include <libimagequant.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "BenchPhoto.h"
#include "VipsPeer.h"
#include "foundation/Bitmap.h"
#include "foundation/FilterQuartz.h"
#include "image/Image.h"
#include "support/ExifBlock.h"

namespace {

using plat::image::Format;
constexpr int Width = 4000, Height = 3000;
constexpr int BigWidth = 6000, BigHeight = 4000;
constexpr int GifSide = 2048;

std::filesystem::path Dir() { return benchphoto::DataDir("pictures"); }

const plat::image::Picture& ThePhoto() {
  static const plat::image::Picture P = benchphoto::Photo(Width, Height, 3);
  return P;
}

const plat::image::Picture& TheSquarePhoto() {
  static const plat::image::Picture P = benchphoto::Photo(GifSide, GifSide, 5);
  return P;
}

// An 8-bit binary PPM as an opaque picture; empty when the file is not one of Width x Height.
plat::image::Picture ReadPpm(const std::filesystem::path& Path) {
  plat::image::Picture P;
  std::FILE* F = std::fopen(Path.c_str(), "rb");
  if (!F) return P;
  int W = 0, H = 0, Max = 0;
  if (std::fscanf(F, "P6 %d %d %d", &W, &H, &Max) == 3 && W == Width && H == Height && Max == 255 &&
      std::fgetc(F) != EOF) {
    std::vector<unsigned char> Row(std::size_t(W) * 3);
    P.Width = W;
    P.Height = H;
    P.Pixels.resize(std::size_t(W) * std::size_t(H));
    for (int Y = 0; Y < H; ++Y) {
      if (std::fread(Row.data(), 1, Row.size(), F) != Row.size()) {
        P = {};
        break;
      }
      for (int X = 0; X < W; ++X)
        P.At(X, Y) = 0xFF000000u | std::uint32_t(Row[std::size_t(X) * 3]) << 16 |
                     std::uint32_t(Row[std::size_t(X) * 3 + 1]) << 8 | Row[std::size_t(X) * 3 + 2];
    }
  }
  std::fclose(F);
  return P;
}

// ImageMagick's plasma, made once into the bench data; empty without ImageMagick.
const plat::image::Picture& ThePlasma() {
  static const plat::image::Picture P = [] {
    const auto Ppm = Dir() / "plasma.ppm";
    std::filesystem::create_directories(Dir());
    if (!std::filesystem::exists(Ppm) && benchphoto::HaveCommand("convert"))
      std::system(("convert -size " + std::to_string(Width) + "x" + std::to_string(Height) +
                   " -seed 7 plasma:fractal -depth 8 " + benchphoto::Quoted(Ppm))
                      .c_str());
    return ReadPpm(Ppm);
  }();
  return P;
}

// An opaque picture as an 8-bit binary PPM (Name.ppm), as ImageMagick reads it.
void WriteRaw(const plat::image::Picture& Picture, const std::string& Name) {
  const auto Ppm = Dir() / (Name + ".ppm");
  if (!std::filesystem::exists(Ppm)) {
    std::FILE* F = std::fopen(Ppm.c_str(), "wb");
    std::fprintf(F, "P6\n%d %d\n255\n", Picture.Width, Picture.Height);
    std::vector<unsigned char> Row(std::size_t(Picture.Width) * 3);
    for (int Y = 0; Y < Picture.Height; ++Y) {
      for (int X = 0; X < Picture.Width; ++X) {
        const std::uint32_t P = Picture.At(X, Y);
        Row[std::size_t(X) * 3] = (P >> 16) & 255;
        Row[std::size_t(X) * 3 + 1] = (P >> 8) & 255;
        Row[std::size_t(X) * 3 + 2] = P & 255;
      }
      std::fwrite(Row.data(), 1, Row.size(), F);
    }
    std::fclose(F);
  }
}

// A picture's colour as R, G, B bytes: what vips writes from.
std::vector<std::uint8_t> Rgb(const plat::image::Picture& P) {
  std::vector<std::uint8_t> Out;
  Out.reserve(P.Pixels.size() * 3);
  for (const std::uint32_t Pixel : P.Pixels) {
    Out.push_back(std::uint8_t(Pixel >> 16));
    Out.push_back(std::uint8_t(Pixel >> 8));
    Out.push_back(std::uint8_t(Pixel));
  }
  return Out;
}

// The inputs each side reads: camera JPEGs, a PNG, and the raw pictures as PPM.
void MakeInputs() {
  static bool Made = false;
  if (Made) return;
  Made = true;
  std::filesystem::create_directories(Dir());
  // Data left by an older build may hold other sizes: what does not match is made again.
  const auto Stale = [](const std::filesystem::path& File, int W, int H) {
    return plat::image::DecodeFileSize(File.string()) != plat::image::Size{W, H};
  };
  const auto Jpeg = Dir() / "photo.jpg";
  if (Stale(Jpeg, Width, Height)) plat::image::EncodeFile(ThePhoto(), Format::Jpeg, 0.9, Jpeg.string());
  const auto Big = Dir() / "big.jpg";
  if (Stale(Big, BigWidth, BigHeight))
    plat::image::EncodeFile(benchphoto::Photo(BigWidth, BigHeight, 4), Format::Jpeg, 0.9, Big.string());
  const auto Png = Dir() / "photo.png";
  if (Stale(Png, Width, Height)) plat::image::EncodeFile(ThePhoto(), Format::Png, std::nullopt, Png.string());
  WriteRaw(ThePhoto(), "photo");
  WriteRaw(TheSquarePhoto(), "square");
}

std::map<std::string, double> Seconds;  // best time of each benchmark, by name

double Best(benchmark::State& State, const std::function<void()>& Run) {
  double B = 1e30;
  for (auto _ : State) {
    const auto Start = std::chrono::steady_clock::now();
    Run();
    const double T = std::chrono::duration<double>(std::chrono::steady_clock::now() - Start).count();
    State.SetIterationTime(T);
    B = std::min(B, T);
  }
  return B;
}

// A peer's best time under Key.
void Peer(benchmark::State& State, const std::string& Tool, const std::string& Key, const std::string& Command,
          const std::string& Baseline = {}) {
  MakeInputs();
  if (const double B = benchphoto::PeerBest(State, Tool, Key, Command, Baseline); B >= 0) Seconds[Key] = B;
}

std::string Q(const std::filesystem::path& P) { return benchphoto::Quoted(P); }

void OursDecode(benchmark::State& State, const char* Key, const char* File, int W) {
  MakeInputs();
  const std::string Path = (Dir() / File).string();
  Seconds[Key] = Best(State, [&] {
    plat::image::Picture P;
    if (!plat::image::DecodeFile(Path, P) || P.Width != W) std::abort();
    benchmark::DoNotOptimize(P.Pixels.data());
  });
}
void BM_OursDecodeJpeg(benchmark::State& State) { OursDecode(State, "decode jpeg/ours", "big.jpg", BigWidth); }
void BM_OursDecodePng(benchmark::State& State) { OursDecode(State, "decode png/ours", "photo.png", Width); }
// The camera JPEG into a bitmap through the engine's codec: the decoded pixels become the bitmap's own.
void BM_OursLoadBitmap(benchmark::State& State) {
  MakeInputs();
  InstallQuartzFilter();
  const std::string Path = (Dir() / "big.jpg").string();
  Seconds["load/ours"] = Best(State, [&] {
    TvxBitmap B;
    B.LoadFromFile(Path);
    if (B.Width() != BigWidth) std::abort();
    benchmark::DoNotOptimize(B.Bits());
  });
}

// vips' best time for Run (seconds, -1 on failure) under Key.
void Vips(benchmark::State& State, const std::string& Key, const std::function<double()>& Run) {
  if (!vipspeer::Available()) {
    State.SkipWithError(vipspeer::Missing());
    return;
  }
  MakeInputs();
  double B = 1e30;
  for (auto _ : State) {
    const double T = Run();
    if (T < 0) {
      State.SkipWithError("vips failed");
      return;
    }
    State.SetIterationTime(T);
    B = std::min(B, T);
  }
  Seconds[Key] = B;
}
void BM_VipsDecodeJpeg(benchmark::State& State) {
  Vips(State, "decode jpeg/vips", [] { return vipspeer::DecodeFile((Dir() / "big.jpg").string()); });
}
void BM_VipsDecodePng(benchmark::State& State) {
  Vips(State, "decode png/vips", [] { return vipspeer::DecodeFile((Dir() / "photo.png").string()); });
}
// Our PNG read and vips' in turns: the figure the PNG reader is held to.
benchphoto::Alternated PngRead;
void BM_PngReadBesideVips(benchmark::State& State) {
  if (!vipspeer::Available()) {
    State.SkipWithError(vipspeer::Missing());
    return;
  }
  MakeInputs();
  const std::string Path = (Dir() / "photo.png").string();
  for (auto _ : State) {
    plat::image::Picture P;
    const auto Start = std::chrono::steady_clock::now();
    if (!plat::image::DecodeFile(Path, P) || P.Width != Width) std::abort();
    const double Ours = benchphoto::Since(Start);
    P = {};
    const double Theirs = vipspeer::DecodeFile(Path);
    if (Theirs < 0) {
      State.SkipWithError("vips failed");
      return;
    }
    PngRead.Add(Ours, Theirs);
    State.SetIterationTime(Ours);
  }
}
// ImageMagick's start-up is the same command on a one-pixel picture.
void BM_ImageMagickDecodeJpeg(benchmark::State& State) {
  Peer(State, "convert", "decode jpeg/imagemagick", "convert " + Q(Dir() / "big.jpg") + " null:",
       "convert -size 1x1 xc:white null:");
}
void BM_ImageMagickDecodePng(benchmark::State& State) {
  Peer(State, "convert", "decode png/imagemagick", "convert " + Q(Dir() / "photo.png") + " null:",
       "convert -size 1x1 xc:white null:");
}

// The camera JPEG as a phone stores a portrait: the same data, with the tag that turns it.
void MakeTurned() {
  MakeInputs();
  // Made anew each run from this run's big.jpg, so it never outlives the picture it turns.
  static bool Made = false;
  if (Made) return;
  Made = true;
  const auto Turned = Dir() / "turned.jpg";
  std::ifstream In(Dir() / "big.jpg", std::ios::binary);
  const std::vector<std::uint8_t> Jpeg{std::istreambuf_iterator<char>(In), {}};
  const std::vector<std::uint8_t> Tagged = testsupport::WithExifOrientation(Jpeg, 6, false);
  std::ofstream(Turned, std::ios::binary).write(reinterpret_cast<const char*>(Tagged.data()),
                                                std::streamsize(Tagged.size()));
}

void BM_OursDecodeTurnedJpeg(benchmark::State& State) {
  MakeTurned();
  const std::string Path = (Dir() / "turned.jpg").string();
  Seconds["decode turned/ours"] = Best(State, [&] {
    plat::image::Picture P;
    if (!plat::image::DecodeFile(Path, P) || P.Width != BigHeight) std::abort();
    benchmark::DoNotOptimize(P.Pixels.data());
  });
}
void BM_ImageMagickDecodeTurnedJpeg(benchmark::State& State) {
  MakeTurned();
  Peer(State, "convert", "decode turned/imagemagick", "convert " + Q(Dir() / "turned.jpg") + " -auto-orient null:",
       "convert -size 1x1 xc:white null:");
}
void BM_VipsDecodeTurnedJpeg(benchmark::State& State) {
  MakeTurned();
  Vips(State, "decode turned/vips", [] { return vipspeer::DecodeFileUpright((Dir() / "turned.jpg").string()); });
}

void BM_OursExportPng(benchmark::State& State) {
  MakeInputs();
  const std::string Path = (Dir() / "ours.png").string();
  Seconds["png/ours"] = Best(State, [&] {
    if (!plat::image::EncodeFile(ThePhoto(), Format::Png, std::nullopt, Path)) std::abort();
  });
}
// ImageMagick's "-quality 65": zlib level 6 with adaptive filters, as ours.
void BM_ImageMagickExportPng(benchmark::State& State) {
  Peer(State, "convert", "png/imagemagick", "convert " + Q(Dir() / "photo.ppm") + " -quality 65 " + Q(Dir() / "im.png"),
       "convert " + Q(Dir() / "photo.ppm") + " null:");
}
void BM_VipsExportPng(benchmark::State& State) {
  static const std::vector<std::uint8_t> Pixels = Rgb(ThePhoto());
  const std::string Path = (Dir() / "vips.png").string();
  Vips(State, "png/vips", [&] { return vipspeer::SaveFile(Pixels.data(), Width, Height, 3, Path, 0); });
}

void BM_OursExportPngPlasma(benchmark::State& State) {
  if (ThePlasma().Pixels.empty()) {
    State.SkipWithError("no plasma picture: ImageMagick is not installed");
    return;
  }
  const std::string Path = (Dir() / "ours-plasma.png").string();
  Seconds["png plasma/ours"] = Best(State, [&] {
    if (!plat::image::EncodeFile(ThePlasma(), Format::Png, std::nullopt, Path)) std::abort();
  });
}
void BM_ImageMagickExportPngPlasma(benchmark::State& State) {
  ThePlasma();
  Peer(State, "convert", "png plasma/imagemagick",
       "convert " + Q(Dir() / "plasma.ppm") + " -quality 65 " + Q(Dir() / "im-plasma.png"),
       "convert " + Q(Dir() / "plasma.ppm") + " null:");
}
void BM_VipsExportPngPlasma(benchmark::State& State) {
  if (ThePlasma().Pixels.empty()) {
    State.SkipWithError("no plasma picture: ImageMagick is not installed");
    return;
  }
  static const std::vector<std::uint8_t> Pixels = Rgb(ThePlasma());
  const std::string Path = (Dir() / "vips-plasma.png").string();
  Vips(State, "png plasma/vips", [&] { return vipspeer::SaveFile(Pixels.data(), Width, Height, 3, Path, 0); });
}

void BM_OursExportJpeg(benchmark::State& State) {
  MakeInputs();
  const std::string Path = (Dir() / "ours.jpg").string();
  Seconds["jpeg/ours"] = Best(State, [&] {
    if (!plat::image::EncodeFile(ThePhoto(), Format::Jpeg, 0.9, Path)) std::abort();
  });
}
void BM_ImageMagickExportJpeg(benchmark::State& State) {
  Peer(State, "convert", "jpeg/imagemagick",
       "convert " + Q(Dir() / "photo.ppm") + " -quality 90 " + Q(Dir() / "im.jpg"),
       "convert " + Q(Dir() / "photo.ppm") + " null:");
}
void BM_VipsExportJpeg(benchmark::State& State) {
  static const std::vector<std::uint8_t> Pixels = Rgb(ThePhoto());
  const std::string Path = (Dir() / "vips.jpg").string();
  Vips(State, "jpeg/vips", [&] { return vipspeer::SaveFile(Pixels.data(), Width, Height, 3, Path, 90); });
}

// GIF: Name is "photo" (4000 x 3000) or "square" (2048 x 2048).
const plat::image::Picture& GifSource(const std::string& Name) {
  return Name == "photo" ? ThePhoto() : TheSquarePhoto();
}

void OursExportGif(benchmark::State& State, const std::string& Name) {
  MakeInputs();
  const std::string Path = (Dir() / ("ours-" + Name + ".gif")).string();
  Seconds["gif " + Name + "/ours"] = Best(State, [&] {
    if (!plat::image::EncodeFile(GifSource(Name), Format::Gif, std::nullopt, Path)) std::abort();
  });
}
void ImageMagickExportGif(benchmark::State& State, const std::string& Name) {
  Peer(State, "convert", "gif " + Name + "/imagemagick",
       "convert " + Q(Dir() / (Name + ".ppm")) + " " + Q(Dir() / ("im-" + Name + ".gif")),
       "convert " + Q(Dir() / (Name + ".ppm")) + " null:");
}
void VipsExportGif(benchmark::State& State, const std::string& Name) {
  const plat::image::Picture& Source = GifSource(Name);
  const std::vector<std::uint8_t> Pixels = Rgb(Source);
  const std::string Path = (Dir() / ("vips-" + Name + ".gif")).string();
  Vips(State, "gif " + Name + "/vips",
       [&] { return vipspeer::SaveFile(Pixels.data(), Source.Width, Source.Height, 3, Path, 0); });
}
// The palette library at its default speed, dithering as ours does, reducing the same pixels: quantise and remap
// alone.
void LibraryDefaultSpeedReduce(benchmark::State& State, const std::string& Name) {
  const plat::image::Picture& Source = GifSource(Name);
  std::vector<std::uint8_t> Rgba(Source.Pixels.size() * 4), Indices(Source.Pixels.size());
  for (std::size_t I = 0; I < Source.Pixels.size(); ++I) {
    const std::uint32_t P = Source.Pixels[I];
    Rgba[I * 4] = std::uint8_t(P >> 16);
    Rgba[I * 4 + 1] = std::uint8_t(P >> 8);
    Rgba[I * 4 + 2] = std::uint8_t(P);
    Rgba[I * 4 + 3] = std::uint8_t(P >> 24);
  }
  Seconds["gif " + Name + "/library default speed"] = Best(State, [&] {
    liq_attr* Attr = liq_attr_create();
    liq_image* Image = liq_image_create_rgba(Attr, Rgba.data(), Source.Width, Source.Height, 0);
    liq_result* Result = nullptr;
    if (!Image || liq_image_quantize(Image, Attr, &Result) != LIQ_OK ||
        liq_set_dithering_level(Result, 1.0f) != LIQ_OK ||
        liq_write_remapped_image(Result, Image, Indices.data(), Indices.size()) != LIQ_OK)
      std::abort();
    liq_result_destroy(Result);
    liq_image_destroy(Image);
    liq_attr_destroy(Attr);
  });
}
void BM_OursExportGifSquare(benchmark::State& State) { OursExportGif(State, "square"); }
void BM_ImageMagickExportGifSquare(benchmark::State& State) { ImageMagickExportGif(State, "square"); }
void BM_VipsExportGifSquare(benchmark::State& State) { VipsExportGif(State, "square"); }
void BM_LibraryDefaultSpeedGifReduceSquare(benchmark::State& State) { LibraryDefaultSpeedReduce(State, "square"); }
void BM_OursExportGifPhoto(benchmark::State& State) { OursExportGif(State, "photo"); }
void BM_ImageMagickExportGifPhoto(benchmark::State& State) { ImageMagickExportGif(State, "photo"); }
void BM_VipsExportGifPhoto(benchmark::State& State) { VipsExportGif(State, "photo"); }
void BM_LibraryDefaultSpeedGifReducePhoto(benchmark::State& State) { LibraryDefaultSpeedReduce(State, "photo"); }

#define LUMI_PICTURE_BENCH(Name) BENCHMARK(Name)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3)
LUMI_PICTURE_BENCH(BM_OursDecodeJpeg);
LUMI_PICTURE_BENCH(BM_VipsDecodeJpeg);
LUMI_PICTURE_BENCH(BM_ImageMagickDecodeJpeg);
LUMI_PICTURE_BENCH(BM_OursLoadBitmap);
LUMI_PICTURE_BENCH(BM_OursDecodePng);
LUMI_PICTURE_BENCH(BM_VipsDecodePng);
LUMI_PICTURE_BENCH(BM_ImageMagickDecodePng);
BENCHMARK(BM_PngReadBesideVips)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(9);
LUMI_PICTURE_BENCH(BM_OursDecodeTurnedJpeg);
LUMI_PICTURE_BENCH(BM_ImageMagickDecodeTurnedJpeg);
LUMI_PICTURE_BENCH(BM_VipsDecodeTurnedJpeg);
LUMI_PICTURE_BENCH(BM_OursExportPng);
LUMI_PICTURE_BENCH(BM_ImageMagickExportPng);
LUMI_PICTURE_BENCH(BM_VipsExportPng);
LUMI_PICTURE_BENCH(BM_OursExportPngPlasma);
LUMI_PICTURE_BENCH(BM_ImageMagickExportPngPlasma);
LUMI_PICTURE_BENCH(BM_VipsExportPngPlasma);
LUMI_PICTURE_BENCH(BM_OursExportJpeg);
LUMI_PICTURE_BENCH(BM_ImageMagickExportJpeg);
LUMI_PICTURE_BENCH(BM_VipsExportJpeg);
LUMI_PICTURE_BENCH(BM_OursExportGifSquare);
LUMI_PICTURE_BENCH(BM_ImageMagickExportGifSquare);
LUMI_PICTURE_BENCH(BM_VipsExportGifSquare);
LUMI_PICTURE_BENCH(BM_LibraryDefaultSpeedGifReduceSquare);
LUMI_PICTURE_BENCH(BM_OursExportGifPhoto);
LUMI_PICTURE_BENCH(BM_ImageMagickExportGifPhoto);
LUMI_PICTURE_BENCH(BM_VipsExportGifPhoto);
LUMI_PICTURE_BENCH(BM_LibraryDefaultSpeedGifReducePhoto);

void PrintRatios() {
  if (Seconds.count("load/ours") && Seconds.count("decode jpeg/ours"))
    std::printf("\nload into a bitmap / plain decode: %.2f\n", Seconds["load/ours"] / Seconds["decode jpeg/ours"]);
  if (Seconds.count("decode turned/ours") && Seconds.count("decode jpeg/ours"))
    std::printf("turned photo / plain photo, decoded upright: %.2f\n",
                Seconds["decode turned/ours"] / Seconds["decode jpeg/ours"]);
  std::printf("\n%-14s %12s %21s %12s %16s\n", "work", "ours ms", "peer", "peer ms", "ratio ours/peer");
  for (const char* Work :
       {"decode jpeg", "decode png", "decode turned", "png", "png plasma", "jpeg", "gif square", "gif photo"}) {
    const auto Ours = Seconds.find(std::string(Work) + "/ours");
    if (Ours == Seconds.end()) continue;
    for (const char* PeerName : {"imagemagick", "vips", "library default speed"}) {
      if (std::string(PeerName) == "library default speed" && !std::string(Work).starts_with("gif")) continue;
      const auto P = Seconds.find(std::string(Work) + "/" + PeerName);
      if (P == Seconds.end()) {
        std::printf("%-14s %12.1f %21s %12s %16s\n", Work, Ours->second * 1e3, PeerName, "-", "not measured");
        continue;
      }
      std::printf("%-14s %12.1f %21s %12.1f %16.2f\n", Work, Ours->second * 1e3, PeerName, P->second * 1e3,
                  Ours->second / P->second);
    }
  }
  std::printf("\n");
  PngRead.Print("4000x3000 PNG read", "vips");
  // PNG sizes, each beside ImageMagick's file of the same picture (1.00: as small as the reference encoder).
  std::printf("\n%-8s %10s %10s %10s %14s %14s\n", "picture", "ours MB", "im MB", "vips MB", "ours/im size",
              "vips/im size");
  for (const char* Picture : {"photo", "plasma"}) {
    const std::string Suffix = std::string(Picture) == "photo" ? "" : "-plasma";
    std::map<std::string, double> Mb;
    for (const char* Who : {"ours", "im", "vips"}) {
      std::error_code E;
      const auto Size = std::filesystem::file_size(Dir() / std::string(Who).append(Suffix).append(".png"), E);
      if (!E) Mb[Who] = double(Size) / 1e6;
    }
    auto Column = [&](const char* Who) { return Mb.count(Who) ? Mb[Who] : 0.0; };
    auto Ratio = [&](const char* Who) { return Mb.count(Who) && Mb.count("im") ? Mb[Who] / Mb["im"] : 0.0; };
    std::printf("%-8s %10.2f %10.2f %10.2f %14.3f %14.3f\n", Picture, Column("ours"), Column("im"), Column("vips"),
                Ratio("ours"), Ratio("vips"));
  }
}

}  // namespace

int main(int argc, char** argv) { return benchphoto::RunThenPrint(argc, argv, PrintRatios); }
