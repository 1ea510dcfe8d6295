// The stack blur of a 4000 x 3000 photo with alpha at radius 10 and 50, beside ImageMagick's -blur and vips'
// gaussblur of the same picture in the same run; each peer is skipped with a line saying so where it is missing or
// cannot be measured. The peers get the Gaussian of the same spread: one pass of the triangle of radius r has
// variance r (r + 2) / 6, so sigma = sqrt(r (r + 2) / 6) (4.47 for 10, 20.8 for 50), narrower than r / 2 and so no
// handicap to them. vips runs in this process, its blur into memory less its copy of the same pixels into memory;
// ImageMagick's time is its whole command less the same command reading the input into nothing. So every side
// counts the blur alone. At the end a table prints ns per pixel and each ratio (below 1: we are faster), and the
// glow-sized blurs on one thread and on two.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "BenchPhoto.h"
#include "VipsPeer.h"
#include "foundation/Bitmap.h"
#include "visual/Blur.h"

namespace {

constexpr int Width = 4000, Height = 3000;
constexpr double PixelCount = double(Width) * Height;

std::filesystem::path Dir() { return benchphoto::DataDir("blur"); }

// The photo with a soft alpha ramp across it, premultiplied, so that all four bytes carry something.
const std::vector<uint32_t>& ThePixels() {
  static const std::vector<uint32_t> P = [] {
    const plat::image::Picture Photo = benchphoto::Photo(Width, Height, 5);
    std::vector<uint32_t> Out(Photo.Pixels.size());
    for (int Y = 0; Y < Height; ++Y)
      for (int X = 0; X < Width; ++X) {
        const uint32_t S = Photo.At(X, Y), A = 128 + uint32_t(X * 127 / Width);
        auto Mul = [&](int Shift) { return ((S >> Shift & 255) * A / 255) << Shift; };
        Out[size_t(Y) * Width + X] = A << 24 | Mul(16) | Mul(8) | Mul(0);
      }
    return Out;
  }();
  return P;
}

double Sigma(int Radius) { return std::sqrt(Radius * (Radius + 2) / 6.0); }

// The same picture, unpremultiplied as the peers expect, as PAM (ImageMagick) and vips' own format.
void MakeInputs() {
  static bool Made = false;
  if (Made) return;
  Made = true;
  std::filesystem::create_directories(Dir());
  const auto Pam = Dir() / "photo.pam";
  if (!std::filesystem::exists(Pam)) {
    std::FILE* F = std::fopen(Pam.c_str(), "wb");
    std::fprintf(F, "P7\nWIDTH %d\nHEIGHT %d\nDEPTH 4\nMAXVAL 255\nTUPLTYPE RGB_ALPHA\nENDHDR\n", Width, Height);
    std::vector<unsigned char> Row(size_t(Width) * 4);
    for (int Y = 0; Y < Height; ++Y) {
      for (int X = 0; X < Width; ++X) {
        const uint32_t P = ThePixels()[size_t(Y) * Width + X], A = P >> 24;
        for (int C = 0; C < 3; ++C) Row[size_t(X) * 4 + C] = (unsigned char)(((P >> (16 - 8 * C)) & 255) * 255 / A);
        Row[size_t(X) * 4 + 3] = (unsigned char)A;
      }
      std::fwrite(Row.data(), 1, Row.size(), F);
    }
    std::fclose(F);
  }
}

// The picture as unpremultiplied R, G, B, A bytes, as vips takes it.
const std::vector<uint8_t>& TheRgba() {
  static const std::vector<uint8_t> Out = [] {
    std::vector<uint8_t> Bytes(ThePixels().size() * 4);
    for (size_t I = 0; I < ThePixels().size(); ++I) {
      const uint32_t P = ThePixels()[I], A = P >> 24;
      for (int C = 0; C < 3; ++C) Bytes[I * 4 + size_t(C)] = uint8_t(((P >> (16 - 8 * C)) & 255) * 255 / A);
      Bytes[I * 4 + 3] = uint8_t(A);
    }
    return Bytes;
  }();
  return Out;
}

std::map<std::string, double> Seconds;  // best time of each benchmark, by name

// A peer's best time under Key.
void Peer(benchmark::State& State, const std::string& Tool, const std::string& Key, const std::string& Command,
          const std::string& Baseline = {}) {
  MakeInputs();
  if (const double B = benchphoto::PeerBest(State, Tool, Key, Command, Baseline); B >= 0) Seconds[Key] = B;
}

std::string Q(const std::filesystem::path& P) { return benchphoto::Quoted(P); }

void BM_OursStackBlur(benchmark::State& State) {
  const int R = int(State.range(0));
  TvxBitmap B(Width, Height);
  double Best = 1e30;
  for (auto _ : State) {
    std::memcpy(B.Bits(), ThePixels().data(), ThePixels().size() * 4);
    const auto Start = std::chrono::steady_clock::now();
    StackBlur(B, R);
    const double T = std::chrono::duration<double>(std::chrono::steady_clock::now() - Start).count();
    benchmark::DoNotOptimize(B.Bits());
    State.SetIterationTime(T);
    Best = std::min(Best, T);
  }
  Seconds["ours/" + std::to_string(R)] = Best;
}
void BM_ImageMagickBlur(benchmark::State& State) {
  const int R = int(State.range(0));
  char S[32];
  std::snprintf(S, sizeof S, "%.2f", Sigma(R));
  Peer(
      State, "convert", "imagemagick/" + std::to_string(R),
      "convert " + Q(Dir() / "photo.pam") + " -blur 0x" + S + " null:", "convert " + Q(Dir() / "photo.pam") + " null:");
}
void BM_VipsGaussBlur(benchmark::State& State) {
  const int R = int(State.range(0));
  if (!vipspeer::Available()) {
    State.SkipWithError(vipspeer::Missing());
    return;
  }
  const uint8_t* In = TheRgba().data();
  double BestWhole = 1e30, BestCopy = 1e30;
  for (auto _ : State) {
    const double Whole = vipspeer::GaussBlur(In, Width, Height, 4, Sigma(R));
    const double Copy = vipspeer::CopyToMemory(In, Width, Height, 4);
    if (Whole < 0 || Copy < 0) {
      State.SkipWithError("vips failed");
      return;
    }
    State.SetIterationTime(std::max(0.0, Whole - Copy));
    BestWhole = std::min(BestWhole, Whole);
    BestCopy = std::min(BestCopy, Copy);
  }
  if (BestWhole - BestCopy < benchphoto::LeastShareLeft * BestWhole) {
    State.SkipWithError("vips' blur cannot be told from its copy: no ratio");
    return;
  }
  Seconds["vips/" + std::to_string(R)] = BestWhole - BestCopy;
}

// A glow's blur: a square cut from the photo at radius 55; range(0) is the side, range(1) the threads.
// s_per_px prints with its unit prefix: 3.7n is 3.7 ns a pixel.
void BM_OursGlowBlur(benchmark::State& State) {
  const int Side = int(State.range(0));
  const unsigned Threads = unsigned(State.range(1));
  TvxBitmap Source(Side, Side), B(Side, Side);
  for (int Y = 0; Y < Side; ++Y)
    std::memcpy(Source.Bits() + size_t(Y) * Side, ThePixels().data() + size_t(Y) * Width, size_t(Side) * 4);
  double Best = 1e30;
  for (auto _ : State) {
    std::memcpy(B.Bits(), Source.Bits(), size_t(Side) * Side * 4);
    const auto Start = std::chrono::steady_clock::now();
    StackBlur(B, 55, Threads);
    const double T = std::chrono::duration<double>(std::chrono::steady_clock::now() - Start).count();
    benchmark::DoNotOptimize(B.Bits());
    State.SetIterationTime(T);
    Best = std::min(Best, T);
  }
  Seconds["glow/" + std::to_string(Side) + "/" + std::to_string(Threads)] = Best;
  State.counters["s_per_px"] = benchmark::Counter(
      double(Side) * Side, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_OursGlowBlur)
    ->Args({336, 1})
    ->Args({336, 2})
    ->Args({900, 1})
    ->Args({900, 2})
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);

#define LUMI_BLUR_BENCH(Name) \
  BENCHMARK(Name)->Arg(10)->Arg(50)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5)
LUMI_BLUR_BENCH(BM_OursStackBlur);
LUMI_BLUR_BENCH(BM_ImageMagickBlur);
LUMI_BLUR_BENCH(BM_VipsGaussBlur);

void PrintRatios() {
  std::printf("\n%-7s %6s %10s %10s %12s %10s %10s %16s\n", "radius", "sigma", "ours ms", "ours ns/px", "peer",
              "peer ms", "peer ns/px", "ratio ours/peer");
  for (int R : {10, 50}) {
    const auto Ours = Seconds.find("ours/" + std::to_string(R));
    if (Ours == Seconds.end()) continue;
    for (const char* PeerName : {"imagemagick", "vips"}) {
      const auto P = Seconds.find(std::string(PeerName) + "/" + std::to_string(R));
      if (P == Seconds.end()) {
        std::printf("%-7d %6.2f %10.1f %10.2f %12s %10s %10s %16s\n", R, Sigma(R), Ours->second * 1e3,
                    Ours->second * 1e9 / PixelCount, PeerName, "-", "-", "not measured");
        continue;
      }
      std::printf("%-7d %6.2f %10.1f %10.2f %12s %10.1f %10.2f %16.2f\n", R, Sigma(R), Ours->second * 1e3,
                  Ours->second * 1e9 / PixelCount, PeerName, P->second * 1e3, P->second * 1e9 / PixelCount,
                  Ours->second / P->second);
    }
  }
  // More threads must never be slower than one: the ratio two threads / one stays at most about 1.
  std::printf("\n%-10s %14s %14s %18s\n", "glow blur", "1 thread us", "2 threads us", "ratio 2 / 1 thread");
  for (int Side : {336, 900}) {
    const auto One = Seconds.find("glow/" + std::to_string(Side) + "/1");
    const auto Two = Seconds.find("glow/" + std::to_string(Side) + "/2");
    if (One == Seconds.end() || Two == Seconds.end()) continue;
    std::printf("%4d x %-4d %14.1f %14.1f %18.2f\n", Side, Side, One->second * 1e6, Two->second * 1e6,
                Two->second / One->second);
  }
}

}  // namespace

int main(int argc, char** argv) { return benchphoto::RunThenPrint(argc, argv, PrintRatios); }
