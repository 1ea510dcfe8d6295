// A 4000 x 3000 photo decoded and exported as PNG and JPEG (quality 90), beside ImageMagick and vips doing the same
// in the same run; each peer is skipped with a line saying so where it is not installed. A peer's time for an export
// is its whole command less the same command reading the input alone (vips reads its own format by mapping it, so
// its command is the export alone), so both sides count only the export.
// At the end a table prints each ratio (below 1: we are faster) and the PNG sizes.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "BenchPhoto.h"
#include "foundation/Bitmap.h"
#include "foundation/FilterQuartz.h"
#include "image/Image.h"

namespace {

using plat::image::Format;
constexpr int Width = 4000, Height = 3000;

std::filesystem::path Dir() { return benchphoto::DataDir("pictures"); }

const plat::image::Picture& ThePhoto() {
  static const plat::image::Picture P = benchphoto::Photo(Width, Height, 3);
  return P;
}

// The inputs each side reads: a camera JPEG, and the raw picture as PPM (ImageMagick) and as vips' own format.
void MakeInputs() {
  static bool Made = false;
  if (Made) return;
  Made = true;
  std::filesystem::create_directories(Dir());
  const auto Jpeg = Dir() / "photo.jpg";
  if (!std::filesystem::exists(Jpeg)) plat::image::EncodeFile(ThePhoto(), Format::Jpeg, 0.9, Jpeg.string());
  const auto Ppm = Dir() / "photo.ppm";
  if (!std::filesystem::exists(Ppm)) {
    std::FILE* F = std::fopen(Ppm.c_str(), "wb");
    std::fprintf(F, "P6\n%d %d\n255\n", Width, Height);
    std::vector<unsigned char> Row(std::size_t(Width) * 3);
    for (int Y = 0; Y < Height; ++Y) {
      for (int X = 0; X < Width; ++X) {
        const std::uint32_t P = ThePhoto().At(X, Y);
        Row[std::size_t(X) * 3] = (P >> 16) & 255;
        Row[std::size_t(X) * 3 + 1] = (P >> 8) & 255;
        Row[std::size_t(X) * 3 + 2] = P & 255;
      }
      std::fwrite(Row.data(), 1, Row.size(), F);
    }
    std::fclose(F);
  }
  if (benchphoto::HaveCommand("vips") && !std::filesystem::exists(Dir() / "photo.v"))
    std::system(("vips copy '" + Ppm.string() + "' '" + (Dir() / "photo.v").string() + "'").c_str());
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

void BM_OursDecodeJpeg(benchmark::State& State) {
  MakeInputs();
  const std::string Path = (Dir() / "photo.jpg").string();
  Seconds["decode/ours"] = Best(State, [&] {
    plat::image::Picture P;
    if (!plat::image::DecodeFile(Path, P)) std::abort();
    benchmark::DoNotOptimize(P.Pixels.data());
  });
}
// The same file into a bitmap through the engine's codec: the decoded pixels become the bitmap's own.
void BM_OursLoadBitmap(benchmark::State& State) {
  MakeInputs();
  InstallQuartzFilter();
  const std::string Path = (Dir() / "photo.jpg").string();
  Seconds["load/ours"] = Best(State, [&] {
    TvxBitmap B;
    B.LoadFromFile(Path);
    if (B.Width() != Width) std::abort();
    benchmark::DoNotOptimize(B.Bits());
  });
}

void BM_ImageMagickDecodeJpeg(benchmark::State& State) {
  Peer(State, "convert", "decode/imagemagick", "convert " + Q(Dir() / "photo.jpg") + " null:");
}
void BM_VipsDecodeJpeg(benchmark::State& State) {
  Peer(State, "vips", "decode/vips", "vips avg " + Q(Dir() / "photo.jpg") + " >/dev/null");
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
  Peer(State, "vips", "png/vips", "vips pngsave " + Q(Dir() / "photo.v") + " " + Q(Dir() / "vips.png"));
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
  Peer(State, "vips", "jpeg/vips", "vips jpegsave " + Q(Dir() / "photo.v") + " " + Q(Dir() / "vips.jpg") + " --Q 90");
}

#define LUMI_PICTURE_BENCH(Name) BENCHMARK(Name)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3)
LUMI_PICTURE_BENCH(BM_OursDecodeJpeg);
LUMI_PICTURE_BENCH(BM_OursLoadBitmap);
LUMI_PICTURE_BENCH(BM_ImageMagickDecodeJpeg);
LUMI_PICTURE_BENCH(BM_VipsDecodeJpeg);
LUMI_PICTURE_BENCH(BM_OursExportPng);
LUMI_PICTURE_BENCH(BM_ImageMagickExportPng);
LUMI_PICTURE_BENCH(BM_VipsExportPng);
LUMI_PICTURE_BENCH(BM_OursExportJpeg);
LUMI_PICTURE_BENCH(BM_ImageMagickExportJpeg);
LUMI_PICTURE_BENCH(BM_VipsExportJpeg);

void PrintRatios() {
  if (Seconds.count("load/ours") && Seconds.count("decode/ours"))
    std::printf("\nload into a bitmap / plain decode: %.2f\n", Seconds["load/ours"] / Seconds["decode/ours"]);
  std::printf("\n%-8s %12s %12s %12s %16s %10s\n", "work", "ours ms", "peer", "peer ms", "ratio ours/peer", "");
  for (const char* Work : {"decode", "png", "jpeg"}) {
    const auto Ours = Seconds.find(std::string(Work) + "/ours");
    if (Ours == Seconds.end()) continue;
    for (const char* PeerName : {"imagemagick", "vips"}) {
      const auto P = Seconds.find(std::string(Work) + "/" + PeerName);
      if (P == Seconds.end()) {
        std::printf("%-8s %12.1f %12s %12s %16s\n", Work, Ours->second * 1e3, PeerName, "-", "not installed");
        continue;
      }
      std::printf("%-8s %12.1f %12s %12.1f %16.2f\n", Work, Ours->second * 1e3, PeerName, P->second * 1e3,
                  Ours->second / P->second);
    }
  }
  for (const char* File : {"ours.png", "im.png", "vips.png"}) {
    std::error_code E;
    const auto Size = std::filesystem::file_size(Dir() / File, E);
    if (!E) std::printf("%-10s %10.2f MB\n", File, double(Size) / 1e6);
  }
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  PrintRatios();
  return 0;
}
