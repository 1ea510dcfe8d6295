#include "draw/Frame.h"

#include "draw/Cairo.h"
#include "draw/Surface.h"

namespace plat::draw {

void PaintFrame(Context& C, const uint32_t* Pixels, int Width, int Height, FrameRows Rows, bool Opaque) {
  cairo_t* cr = NativeContext(C);
  if (!cr || !C.Valid() || !C.MatrixUsable() || !Pixels || Width < 1 || Height < 1 || Width > MaxTargetSide ||
      Height > MaxTargetSide)
    return;
  // cairo only reads the pixels here; the surface is gone before the call returns. Bottom-up rows are read from the
  // last row with a negative stride: the copy stays a plain one, which a flipping transform would not be.
  const bool bottomUp = Rows == FrameRows::BottomUp;
  auto* data = reinterpret_cast<unsigned char*>(const_cast<uint32_t*>(
      bottomUp ? Pixels + static_cast<size_t>(Height - 1) * static_cast<size_t>(Width) : Pixels));
  cairo_surface_t* image = cairo_image_surface_create_for_data(data, Opaque ? CAIRO_FORMAT_RGB24 : CAIRO_FORMAT_ARGB32,
                                                               Width, Height, bottomUp ? -Width * 4 : Width * 4);
  cairo_pattern_t* pattern = cairo_pattern_create_for_surface(image);
  // Whole pixels map onto whole pixels: nearest keeps every value exact.
  cairo_pattern_set_filter(pattern, CAIRO_FILTER_NEAREST);
  cairo_save(cr);
  cairo_new_path(cr);
  cairo_rectangle(cr, 0, 0, Width, Height);
  cairo_set_source(cr, pattern);
  cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
  cairo_fill(cr);
  cairo_restore(cr);
  cairo_pattern_destroy(pattern);
  cairo_surface_finish(image);
  cairo_surface_destroy(image);
}

}  // namespace plat::draw
