#pragma once
// A camera-size picture for the picture benchmarks: smooth gradients with grain, so its files are as large as a
// camera's.
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>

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

}  // namespace benchphoto
