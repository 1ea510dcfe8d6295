#pragma once
// Canvases over real pixels for the canvas tests, and readers of what was drawn.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <memory>

#include "foundation/CanvasQuartz.h"

namespace canvastest {

// A bitmap with the canvas class installed and its canvas ready (identity matrix), drawing straight into it.
struct TPaper {
  explicit TPaper(int32_t W, int32_t H) : Bitmap(W, H) {
    InstallQuartzCanvas();
    Canvas = Bitmap.Canvas();
  }
  uint32_t At(int32_t X, int32_t Y) const { return Bitmap.GetScanline(Y)[X]; }
  uint32_t Alpha(int32_t X, int32_t Y) const { return At(X, Y) >> 24; }
  TvxBitmap Bitmap;
  TvxCanvas* Canvas = nullptr;
};

// A buffered host canvas of its own, as the 3D vector layer makes one.
inline std::unique_ptr<TvxCanvas> MakeBufferedCanvas(int32_t W, int32_t H) {
  InstallQuartzCanvas();
  std::unique_ptr<TvxCanvas> c(DefaultCanvasClass()->CreateFromWindow(0, 0));
  c->Buffered = true;
  c->ResizeBuffer(W, H);
  c->SetMatrix(IdentityMatrix);
  return c;
}

inline uint8_t Channel(uint32_t Pixel, int Shift) { return static_cast<uint8_t>((Pixel >> Shift) & 0xFF); }

// Ink: any pixel with some alpha.
struct TInk {
  int32_t Left = INT32_MAX, Top = INT32_MAX, Right = -1, Bottom = -1;  // inclusive pixel edges; Right < 0 when none
  bool Any() const { return Right >= 0; }
};

inline TInk InkOf(const TvxBitmap& B, uint32_t MinAlpha = 1) {
  TInk ink;
  for (int32_t y = 0; y < B.Height(); ++y)
    for (int32_t x = 0; x < B.Width(); ++x)
      if ((B.GetScanline(y)[x] >> 24) >= MinAlpha) {
        ink.Left = std::min(ink.Left, x);
        ink.Top = std::min(ink.Top, y);
        ink.Right = std::max(ink.Right, x);
        ink.Bottom = std::max(ink.Bottom, y);
      }
  return ink;
}

}  // namespace canvastest
