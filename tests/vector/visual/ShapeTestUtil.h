#pragma once
// A host whose canvas draws into a bitmap, for painting shapes and reading back their pixels.
#include <gtest/gtest.h>

#include <cairo.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "foundation/CanvasQuartz.h"
#include "support/TempDir.h"
#include "support/TestScene.h"
#include "visual/VisualObject.h"

namespace shapetest {

struct TStage {
  TStage(int32_t W, int32_t H) : Bitmap(W, H) {
    InstallQuartzCanvas();
    Scene = new testsupport::TTestScene(nullptr);
    Scene->Canvas = Bitmap.Canvas();
  }
  ~TStage() { Scene->Free(); }
  TStage(const TStage&) = delete;
  TStage& operator=(const TStage&) = delete;

  // A root of the host, owned by it.
  template <class T>
  T* Add(float X, float Y, float W, float H) {
    T* shape = new T(nullptr);
    shape->SetBounds(X, Y, W, H);
    Scene->AddObject(shape);
    return shape;
  }
  TvxCanvas& Canvas() const { return *Scene->Canvas; }
  // As the host paints a root: matrix, then the three hooks.
  void Paint(TvxVisualObject* AObject) {
    Canvas().SetMatrix(AObject->GetAbsoluteMatrix());
    AObject->BeforePaint();
    AObject->Paint();
    AObject->AfterPaint();
  }
  void Clear() { Bitmap.Clear(0); }
  uint32_t At(int32_t X, int32_t Y) const { return Bitmap.GetScanline(Y)[X]; }
  uint32_t Alpha(int32_t X, int32_t Y) const { return At(X, Y) >> 24; }

  TvxBitmap Bitmap;
  testsupport::TTestScene* Scene = nullptr;
};

inline std::string Hex(uint32_t V) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%08X", V);
  return buf;
}

// Writes the bitmap as a PNG a person can look at and reads the file back: the answer is the file's pixels
// (cairo's premultiplied ARGB), empty when the file could not be written or read.
struct TPng {
  int32_t Width = 0, Height = 0;
  std::vector<uint32_t> Pixels;
  uint32_t At(int32_t X, int32_t Y) const { return Pixels[size_t(Y) * size_t(Width) + size_t(X)]; }
  uint32_t Alpha(int32_t X, int32_t Y) const { return At(X, Y) >> 24; }
};

inline TPng SaveAndReadPng(const TvxBitmap& B, const std::filesystem::path& File) {
  TPng png;
  cairo_surface_t* s = cairo_image_surface_create_for_data(reinterpret_cast<unsigned char*>(B.Bits()),
                                                           CAIRO_FORMAT_ARGB32, B.Width(), B.Height(), B.Width() * 4);
  const cairo_status_t written = cairo_surface_write_to_png(s, File.c_str());
  cairo_surface_destroy(s);
  if (written != CAIRO_STATUS_SUCCESS) return png;
  cairo_surface_t* back = cairo_image_surface_create_from_png(File.c_str());
  if (cairo_surface_status(back) == CAIRO_STATUS_SUCCESS &&
      cairo_image_surface_get_format(back) == CAIRO_FORMAT_ARGB32) {
    cairo_surface_flush(back);
    png.Width = cairo_image_surface_get_width(back);
    png.Height = cairo_image_surface_get_height(back);
    const int stride = cairo_image_surface_get_stride(back);
    const unsigned char* data = cairo_image_surface_get_data(back);
    for (int32_t y = 0; y < png.Height; ++y) {
      const auto* row = reinterpret_cast<const uint32_t*>(data + size_t(y) * size_t(stride));
      png.Pixels.insert(png.Pixels.end(), row, row + png.Width);
    }
  }
  cairo_surface_destroy(back);
  return png;
}

}  // namespace shapetest
