#pragma once
// A camera-size picture for the picture benchmarks: smooth gradients with grain, so its files are as large as a
// camera's.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "image/Image.h"

namespace benchphoto {

inline std::filesystem::path DataDir(const char* Sub) {
  const char* Build = std::getenv("LUMI_BINARY_DIR");
  return std::filesystem::path(Build ? Build : std::filesystem::temp_directory_path().string()) / "bench-data" / Sub;
}

inline plat::image::Picture Photo(int Width, int Height, int Seed) {
  plat::image::Picture P;
  P.Width = Width;
  P.Height = Height;
  P.Pixels.resize(std::size_t(Width) * Height);
  std::uint32_t Noise = std::uint32_t(Seed) * 2654435761u + 1;
  for (int Y = 0; Y < Height; ++Y)
    for (int X = 0; X < Width; ++X) {
      Noise = Noise * 1664525u + 1013904223u;
      const std::uint32_t G = (Noise >> 27) & 15;
      const std::uint32_t R = (std::uint32_t(X * 255 / Width + Seed * 5) + G) & 255;
      const std::uint32_t Gr = (std::uint32_t(Y * 255 / Height) + G) & 255;
      const std::uint32_t B = (std::uint32_t((X + Y) / 30) + G) & 255;
      P.Pixels[std::size_t(Y) * Width + std::size_t(X)] = 0xFF000000u | (R << 16) | (Gr << 8) | B;
    }
  return P;
}

// True when a shell command by that name is on the PATH.
inline bool HaveCommand(const std::string& Name) {
  return std::system(("command -v " + Name + " >/dev/null 2>&1").c_str()) == 0;
}

// Seconds a shell command takes; -1 when it fails.
inline double TimeCommand(const std::string& Command) {
  const auto Start = std::chrono::steady_clock::now();
  if (std::system(Command.c_str()) != 0) return -1;
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - Start).count();
}

// The least part of a measured time that may be left once a start-up is taken away: below it, what is left is
// noise, not the work, and no ratio is printed.
inline constexpr double LeastShareLeft = 0.05;

// A peer tool's best time for Command, less its Baseline command's best (the same start-up and input, without the
// work) when one is given; -1 when the tool is not installed, fails, or its work cannot be told from its start-up
// (the benchmark then says so).
inline double PeerBest(benchmark::State& State, const std::string& Tool, const std::string& Key,
                       const std::string& Command, const std::string& Baseline = {}) {
  if (!HaveCommand(Tool)) {
    State.SkipWithError((Tool + " is not installed: no comparison").c_str());
    std::printf("%s: %s is not installed, skipped\n", Key.c_str(), Tool.c_str());
    return -1;
  }
  double BestWhole = 1e30, BestBase = Baseline.empty() ? 0 : 1e30;
  for (auto _ : State) {
    const double Whole = TimeCommand(Command);
    const double Base = Baseline.empty() ? 0 : TimeCommand(Baseline);
    if (Whole < 0 || Base < 0) {
      State.SkipWithError((Tool + " failed").c_str());
      return -1;
    }
    BestWhole = std::min(BestWhole, Whole);
    BestBase = std::min(BestBase, Base);
    State.SetIterationTime(std::max(0.0, Whole - Base));
  }
  const double Work = BestWhole - BestBase;
  if (Work < LeastShareLeft * BestWhole) {
    State.SkipWithError((Tool + "'s work is lost in its start-up: no ratio").c_str());
    std::printf("%s: %.1f ms whole, %.1f ms start-up alone: the work cannot be measured, no ratio\n", Key.c_str(),
                BestWhole * 1e3, BestBase * 1e3);
    return -1;
  }
  return Work;
}

// Seconds since Start.
inline double Since(std::chrono::steady_clock::time_point Start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - Start).count();
}

// Our time and a peer's for the same work, taken round by round one after the other: the machine's load changes
// from round to round, and the ratio within a round holds the least of it.
struct Alternated {
  std::vector<double> Ours, Peer;

  void Add(double OursSeconds, double PeerSeconds) {
    Ours.push_back(OursSeconds);
    Peer.push_back(PeerSeconds);
  }
  // Work's min / median / max on each side in ms and of the rounds' ratios, with the machine's load.
  void Print(const char* Work, const char* PeerName) const {
    if (Ours.empty()) return;
    std::vector<double> Ratios;
    for (std::size_t I = 0; I < Ours.size(); ++I) Ratios.push_back(Ours[I] / Peer[I]);
    const auto Spread = [](std::vector<double> V, double Scale) {
      std::sort(V.begin(), V.end());
      const double Median = V.size() % 2 ? V[V.size() / 2] : (V[V.size() / 2 - 1] + V[V.size() / 2]) / 2;
      char Text[96];
      std::snprintf(Text, sizeof Text, "%.3g / %.3g / %.3g", V.front() * Scale, Median * Scale, V.back() * Scale);
      return std::string(Text);
    };
    double Load = -1;
    if (std::FILE* F = std::fopen("/proc/loadavg", "r")) {
      if (std::fscanf(F, "%lf", &Load) != 1) Load = -1;
      std::fclose(F);
    }
    std::printf("%s over %zu alternating rounds, min / median / max: ours %s ms, %s %s ms; ratio ours/%s %s"
                " (load %.1f)\n",
                Work, Ours.size(), Spread(Ours, 1e3).c_str(), PeerName, Spread(Peer, 1e3).c_str(), PeerName,
                Spread(Ratios, 1).c_str(), Load);
  }
};

// Runs the benchmarks the command line asks for, then Print (the bench's table of ratios).
inline int RunThenPrint(int argc, char** argv, void (*Print)()) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  Print();
  return 0;
}

// Quoted for the shell (appending, as `"'" + s` trips a false -Wrestrict in g++ 12 at -O3).
inline std::string Quoted(const std::filesystem::path& P) {
  std::string S(1, '\'');
  S.append(P.string()).push_back('\'');
  return S;
}

}  // namespace benchphoto
