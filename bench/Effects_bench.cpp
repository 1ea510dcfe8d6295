// Each raster effect filtering the picture of a 4000 x 3000 card (a photo with rounded corners inside a transparent
// margin, as the effect cache hands it over), beside ImageMagick's -shadow of the same picture in the same run; the
// peer is skipped with a line saying so where it is not installed. The shadow's blur of radius 8 has the spread of a
// Gaussian of sigma sqrt(8 x 10 / 6) = 3.65, which the peer gets, at our opacity 0.6 and distance (2, 2). The peer's
// time is its whole command less the same command without the shadow (reading the input into nothing).
// At the end a table prints ns per pixel for every effect and the shadow's ratio (below 1: we are faster).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "BenchPhoto.h"
#include "foundation/Bitmap.h"
#include "visual/Effects.h"

namespace {

constexpr int Width = 4000, Height = 3000, Margin = 30, Radius = 120;
constexpr double PixelCount = double(Width) * Height;

std::filesystem::path Dir() { return benchphoto::DataDir("effects"); }

bool InsideCard(int X, int Y) {
  const int L = Margin, T = Margin, R = Width - Margin, B = Height - Margin;
  if (X < L || X >= R || Y < T || Y >= B) return false;
  const int CX = std::clamp(X, L + Radius, R - Radius - 1), CY = std::clamp(Y, T + Radius, B - Radius - 1);
  const int DX = X - CX, DY = Y - CY;
  return DX * DX + DY * DY <= Radius * Radius;
}

const std::vector<uint32_t>& ThePixels() {
  static const std::vector<uint32_t> P = [] {
    const plat::image::Picture Photo = benchphoto::Photo(Width, Height, 7);
    std::vector<uint32_t> Out(Photo.Pixels.size(), 0);
    for (int Y = 0; Y < Height; ++Y)
      for (int X = 0; X < Width; ++X)
        if (InsideCard(X, Y)) Out[size_t(Y) * Width + X] = Photo.At(X, Y);
    return Out;
  }();
  return P;
}

// The same picture as PAM with alpha for the peer.
void MakeInput() {
  static bool Made = false;
  if (Made) return;
  Made = true;
  std::filesystem::create_directories(Dir());
  const auto Pam = Dir() / "card.pam";
  if (std::filesystem::exists(Pam)) return;
  std::FILE* F = std::fopen(Pam.c_str(), "wb");
  std::fprintf(F, "P7\nWIDTH %d\nHEIGHT %d\nDEPTH 4\nMAXVAL 255\nTUPLTYPE RGB_ALPHA\nENDHDR\n", Width, Height);
  std::vector<unsigned char> Row(size_t(Width) * 4);
  for (int Y = 0; Y < Height; ++Y) {
    for (int X = 0; X < Width; ++X) {
      const uint32_t P = ThePixels()[size_t(Y) * Width + X];
      for (int C = 0; C < 4; ++C) Row[size_t(X) * 4 + C] = (unsigned char)(P >> (C < 3 ? 16 - 8 * C : 24));
    }
    std::fwrite(Row.data(), 1, Row.size(), F);
  }
  std::fclose(F);
}

std::map<std::string, double> Seconds;  // best time of each benchmark, by name

const std::vector<std::pair<std::string, std::function<TvxEffect*()>>>& Effects() {
  static const std::vector<std::pair<std::string, std::function<TvxEffect*()>>> List = {
      {"shadow", [] { return new TvxShadowEffect(nullptr); }},
      {"blur", [] { return new TvxBlurEffect(nullptr); }},
      {"glow", [] { return new TvxGlowEffect(nullptr); }},
      {"inner glow", [] { return new TvxInnerGlowEffect(nullptr); }},
      {"bevel", [] { return new TvxBevelEffect(nullptr); }},
      {"reflection", [] { return new TvxReflectionEffect(nullptr); }},
  };
  return List;
}

void BM_OursEffect(benchmark::State& State) {
  const auto& [Name, Make] = Effects()[size_t(State.range(0))];
  State.SetLabel(Name);
  TvxEffect* E = Make();
  TvxBitmap B(Width, Height);
  double Best = 1e30;
  for (auto _ : State) {
    std::memcpy(B.Bits(), ThePixels().data(), ThePixels().size() * 4);
    const auto Start = std::chrono::steady_clock::now();
    E->ProcessEffect(nullptr, B, 1);
    const double T = std::chrono::duration<double>(std::chrono::steady_clock::now() - Start).count();
    benchmark::DoNotOptimize(B.Bits());
    State.SetIterationTime(T);
    Best = std::min(Best, T);
  }
  E->Free();
  Seconds["ours/" + Name] = Best;
}
BENCHMARK(BM_OursEffect)->DenseRange(0, 5)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_ImageMagickShadow(benchmark::State& State) {
  MakeInput();
  const std::string In = benchphoto::Quoted(Dir() / "card.pam");
  const double B = benchphoto::PeerBest(
      State, "convert", "imagemagick shadow",
      "convert " + In + " -background black -shadow 60x3.65+2+2 null:", "convert " + In + " null:");
  if (B >= 0) Seconds["imagemagick/shadow"] = B;
}
BENCHMARK(BM_ImageMagickShadow)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

void PrintTable() {
  std::printf("\n%-12s %10s %10s %12s %10s %16s\n", "effect", "ours ms", "ours ns/px", "peer", "peer ms",
              "ratio ours/peer");
  for (const auto& [Name, Make] : Effects()) {
    const auto Ours = Seconds.find("ours/" + Name);
    if (Ours == Seconds.end()) continue;
    const auto Peer = Seconds.find("imagemagick/" + Name);
    if (Name == "shadow" && Peer == Seconds.end()) {
      std::printf("%-12s %10.1f %10.2f %12s %10s %16s\n", Name.c_str(), Ours->second * 1e3,
                  Ours->second * 1e9 / PixelCount, "imagemagick", "-", "not run");
    } else if (Peer != Seconds.end()) {
      std::printf("%-12s %10.1f %10.2f %12s %10.1f %16.2f\n", Name.c_str(), Ours->second * 1e3,
                  Ours->second * 1e9 / PixelCount, "imagemagick", Peer->second * 1e3, Ours->second / Peer->second);
    } else {
      std::printf("%-12s %10.1f %10.2f %12s %10s %16s\n", Name.c_str(), Ours->second * 1e3,
                  Ours->second * 1e9 / PixelCount, "-", "-", "-");
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  PrintTable();
  return 0;
}
