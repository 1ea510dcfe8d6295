#pragma once
// A transparent pixel buffer with a surface and a context over it, and readers for single pixels.
#include <cstdint>
#include <vector>

#include "draw/Context.h"
#include "draw/Surface.h"

namespace drawtest {

inline int Alpha(uint32_t P) { return P >> 24; }
inline int Red(uint32_t P) { return (P >> 16) & 0xFF; }
inline int Green(uint32_t P) { return (P >> 8) & 0xFF; }
inline int Blue(uint32_t P) { return P & 0xFF; }

struct PixelCanvas {
  int W, H;
  std::vector<uint32_t> Pixels;
  plat::draw::Surface Target;
  plat::draw::Context Ctx;

  PixelCanvas(int AW, int AH, uint32_t Fill = 0)
      : W(AW), H(AH), Pixels(static_cast<size_t>(AW) * AH, Fill), Target(Pixels.data(), AW, AH), Ctx(Target) {}

  uint32_t At(int X, int Y) const {
    Target.Flush();
    return Pixels[static_cast<size_t>(Y) * W + X];
  }
  // A whole fill of a rectangle in the current fill source.
  void FillRect(const plat::draw::Rect& R) {
    Ctx.NewPath();
    Ctx.AddRect(R);
    Ctx.Fill();
  }
};

constexpr plat::draw::Rgba Red_{1, 0, 0, 1};
constexpr plat::draw::Rgba Green_{0, 1, 0, 1};
constexpr plat::draw::Rgba Blue_{0, 0, 1, 1};

}  // namespace drawtest
