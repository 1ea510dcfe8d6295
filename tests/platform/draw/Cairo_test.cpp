/*
 * Checks the seam between Context and raw cairo: wrapping a cairo_t made elsewhere, handing the
 * native objects out, and surviving what is done to them directly. ForeignCairo plays the outside
 * owner with an offset, line width and source of its own, which a wrapping Context may change
 * while it lives but must give back when it ends.
 */
#include <gtest/gtest.h>

#include "PixelCanvas.h"
#include "draw/Cairo.h"

using namespace plat::draw;
using namespace drawtest;

namespace {

// A cairo context as a window's paint hands it over: offset to the widget, with state of its own.
struct ForeignCairo {
  // Members are built in this order: the surface needs the buffer and the context needs the
  // surface. The stride of 200 is 50 pixels of 4 bytes.
  std::vector<uint32_t> Pixels = std::vector<uint32_t>(50 * 50, 0);
  cairo_surface_t* Target = cairo_image_surface_create_for_data(reinterpret_cast<unsigned char*>(Pixels.data()),
                                                                CAIRO_FORMAT_ARGB32, 50, 50, 200);
  cairo_t* Cr = cairo_create(Target);
  ForeignCairo() {
    cairo_translate(Cr, 5, 7);
    cairo_set_line_width(Cr, 7);
    cairo_set_source_rgb(Cr, 0, 1, 0);
  }
  ~ForeignCairo() {
    cairo_destroy(Cr);
    cairo_surface_destroy(Target);
  }
  uint32_t At(int X, int Y) {
    cairo_surface_flush(Target);
    return Pixels[size_t(Y) * 50 + X];
  }
};

}  // namespace

TEST(Cairo, ContextOverCairo_BuildsOnTheOffsetItFinds) {
  ForeignCairo f;
  Context ctx = ContextOverCairo(f.Cr);
  ASSERT_TRUE(ctx.Valid());
  ctx.SetMatrix({2, 0, 0, 2, 1, 0});
  ctx.SetFillColor(Red_);
  ctx.AddRect({0, 0, 1, 1});
  ctx.Fill();
  // The unit square becomes (1, 0)-(3, 2) under the matrix, then (6, 7)-(8, 9) with the offset of
  // (5, 7) found on the cairo context.
  EXPECT_EQ(f.At(6, 7), 0xFFFF0000u);
  EXPECT_EQ(f.At(7, 8), 0xFFFF0000u);
  EXPECT_EQ(f.At(5, 7), 0u);
  EXPECT_EQ(f.At(8, 7), 0u);
  ctx.Reset();
  ctx.AddRect({0, 0, 1, 1});
  ctx.Fill();
  EXPECT_EQ(f.At(5, 7), 0xFF000000u);  // reset keeps the offset, not the matrix
}

TEST(Cairo, ContextOverCairo_LeavesTheCairoContextAsFound) {
  ForeignCairo f;
  {
    Context ctx = ContextOverCairo(f.Cr);
    // An unusable matrix comes first, so leaving the context as found is also tested after a
    // rejected value.
    ctx.SetMatrix({0, 0, 0, 0, 0, 0});
    ctx.SetMatrix({3, 0, 0, 3, 0, 0});
    ctx.SetLineWidth(1);
    ctx.ClipRect({0, 0, 1, 1});
    // Both saves stay open on purpose; the end of the scope has to unwind them.
    ctx.Save();
    ctx.Save();
    ctx.SetStrokeColor(Blue_);
    ctx.AddRect({0, 0, 1, 1});
    ctx.Stroke();
  }
  EXPECT_EQ(cairo_status(f.Cr), CAIRO_STATUS_SUCCESS);
  cairo_matrix_t m;
  cairo_get_matrix(f.Cr, &m);
  EXPECT_EQ(m.xx, 1);
  EXPECT_EQ(m.x0, 5);
  EXPECT_EQ(m.y0, 7);
  EXPECT_EQ(cairo_get_line_width(f.Cr), 7);
  cairo_paint(f.Cr);  // unclipped and still green
  EXPECT_EQ(f.At(40, 40), 0xFF00FF00u);
}

TEST(Cairo, UseFillSource_PreparesDrawingDoneStraightOnCairo) {
  PixelCanvas c(20, 20);
  c.Ctx.SetFillColor(Blue_);
  cairo_t* cr = NativeContext(c.Ctx);
  cairo_save(cr);
  ASSERT_TRUE(UseFillSource(c.Ctx));
  cairo_rectangle(cr, 2, 2, 3, 3);
  cairo_fill(cr);
  cairo_restore(cr);
  EXPECT_EQ(c.At(3, 3), 0xFF0000FFu);
  c.Ctx.SetMatrix({0, 0, 0, 0, 0, 0});
  EXPECT_FALSE(UseFillSource(c.Ctx));
  c.Ctx.SetMatrix(Matrix::Identity());
  c.Ctx.SetFillNone();
  EXPECT_FALSE(UseFillSource(c.Ctx));
}

TEST(Cairo, ContextBrokenBehindItsBack_IsRemadeOverItsSurface) {
  PixelCanvas c(20, 20);
  cairo_t* cr = NativeContext(c.Ctx);
  cairo_restore(cr);
  cairo_restore(cr);  // one more restore than saves: cairo's error state, for good
  ASSERT_NE(cairo_status(cr), CAIRO_STATUS_SUCCESS);
  c.Ctx.SetFillColor(Red_);
  c.FillRect({0, 0, 1, 1});
  c.FillRect({10, 10, 11, 11});
  EXPECT_EQ(c.At(10, 10), 0xFFFF0000u);
  EXPECT_EQ(cairo_status(NativeContext(c.Ctx)), CAIRO_STATUS_SUCCESS);
}

TEST(Cairo, NativeObjects_AreNullWhenInvalid) {
  EXPECT_EQ(NativeSurface(Surface()), nullptr);
  EXPECT_EQ(NativeContext(Context(Surface())), nullptr);
  Context none = ContextOverCairo(nullptr);
  EXPECT_FALSE(none.Valid());
  // Drawing on an invalid context must simply return.
  none.Fill();
}
