/*
 * Draws a table of small scenes, each over an opaque checkerboard, and writes them as PNG files to
 * the test output folder. For each scene the loop makes a fresh canvas, lays the checkerboard,
 * runs the scene's function and checks one chosen pixel. It then saves the canvas through cairo,
 * loads the file again and compares the two channel by channel. No canvas state passes from one
 * scene to the next.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>

#include "PixelCanvas.h"
#include "draw/Cairo.h"
#include "support/TempDir.h"

using namespace plat::draw;
using namespace drawtest;

namespace {

constexpr int W = 160, H = 100;

// The cell at (50, 50) gives 100 / 10 = 10, even, so 0xFFF4F4F4; its neighbour at (60, 50) gives
// 11, so 0xFFCCCCCC. Scenes whose checked pixel must stay unpainted expect these values.
void Checkerboard(PixelCanvas& C) {
  for (int y = 0; y < H; y += 10)
    for (int x = 0; x < W; x += 10)
      C.Target.StorePixels(x, y, x + 10, y + 10, ((x + y) / 10) % 2 ? 0xFFCCCCCC : 0xFFF4F4F4);
}

// Only builds the path; the caller fills or strokes it. Radius may be at most half the shorter
// side, or the straight edges would run backwards.
void RoundedRect(Context& C, const Rect& R, double Radius) {
  // A cubic curve comes close to a quarter circle with its control points about 0.5523 of the
  // radius from its ends, so 0.4477 of it from the corner: about 11.2 for a radius of 25.
  const double k = 0.4477152502 * Radius;
  const double l = R.Left, t = R.Top, r = R.Right, b = R.Bottom;
  C.NewPath();
  C.MoveTo(l, t + Radius);
  C.CurveTo(l, t + k, l + k, t, l + Radius, t);
  C.LineTo(r - Radius, t);
  C.CurveTo(r - k, t, r, t + k, r, t + Radius);
  C.LineTo(r, b - Radius);
  C.CurveTo(r, b - k, r - k, b, r - Radius, b);
  C.LineTo(l + Radius, b);
  C.CurveTo(l + k, b, l, b - k, l, b - Radius);
  C.ClosePath();
}

struct Scene {
  // Also the PNG's file name, so two scenes of one name would overwrite each other's picture.
  std::string Name;
  std::function<void(PixelCanvas&)> Draw;
  // Must lie within W x H, as the canvas reads it without a bounds check.
  int X, Y;
  uint32_t Expected;  // one pixel the scene must show
};

std::vector<uint32_t> GalleryImage = {0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0xFFFFFFFF};

const Scene Scenes[] = {
    {"rectangle",
     [](PixelCanvas& c) {
       c.Ctx.SetFillColor(Red_);
       c.FillRect({10, 10, 50, 90});
       c.Ctx.SetFillColor(Green_);
       c.FillRect({60, 10, 100, 90});
       c.Ctx.SetFillColor(Blue_);
       c.FillRect({110.5, 10.5, 150.5, 90.5});
     },
     30, 50, 0xFFFF0000},
    {"rounded",
     [](PixelCanvas& c) {
       c.Ctx.SetFillColor({0.2, 0.4, 0.9, 1});
       // The checked pixel's centre (12.5, 12.5) is about 31.8 from the corner's centre (35, 35),
       // beyond the radius 25 plus half the outline's 3, so the checkerboard must still show
       // there.
       RoundedRect(c.Ctx, {10, 10, 150, 90}, 25);
       c.Ctx.Fill();
       c.Ctx.SetStrokeColor({0, 0, 0, 1});
       c.Ctx.SetLineWidth(3);
       RoundedRect(c.Ctx, {10, 10, 150, 90}, 25);
       c.Ctx.Stroke();
     },
     12, 12, 0xFFF4F4F4},
    {"ellipse",
     [](PixelCanvas& c) {
       c.Ctx.SetFillColor({1, 0.6, 0, 1});
       c.Ctx.AddEllipse({10, 10, 150, 90});
       c.Ctx.Fill();
       c.Ctx.SetFillColor({0, 0, 0.5, 0.5});
       c.Ctx.AddEllipse({60, 30, 100, 70});
       c.Ctx.Fill();
     },
     80, 20, 0xFFFF9900},
    {"strokes",
     [](PixelCanvas& c) {
       c.Ctx.SetStrokeColor({0.1, 0.1, 0.1, 1});
       c.Ctx.SetLineWidth(6);
       struct {
         LineCap Cap;
         std::vector<double> Dash;
         double Y;
       } lines[] = {{LineCap::Butt, {}, 15},
                    {LineCap::Round, {}, 30},
                    {LineCap::Butt, {18, 6}, 45},
                    {LineCap::Round, {12, 12}, 60},
                    {LineCap::Round, {0, 12}, 75}};
       for (const auto& l : lines) {
         c.Ctx.SetLineCap(l.Cap);
         c.Ctx.SetDash(l.Dash, 0);
         c.Ctx.MoveTo(20, l.Y);
         c.Ctx.LineTo(140, l.Y);
         c.Ctx.Stroke();
       }
       // Back to a solid line; the last dash of the loop would otherwise break up the joined line
       // below.
       c.Ctx.SetDash({}, 0);
       c.Ctx.SetStrokeColor({0.8, 0, 0, 1});
       c.Ctx.SetLineWidth(4);
       c.Ctx.SetLineJoin(LineJoin::Round);
       c.Ctx.MoveTo(20, 95);
       c.Ctx.LineTo(80, 84);
       c.Ctx.LineTo(140, 95);
       c.Ctx.Stroke();
     },
     30, 15, 0xFF191919},
    {"gradient",
     [](PixelCanvas& c) {
       // The ends are the centres of the first and last pixel columns filled, so column 10 gets
       // exactly t = 0, pure red, and column 149 t = 1, pure blue; both branches meet in green at
       // 0.5.
       c.Ctx.SetFillGradient({10.5, 0}, {149.5, 0}, [](double t) {
         return t < 0.5 ? Rgba{1 - 2 * t, 2 * t, 0, 1} : Rgba{0, 2 - 2 * t, 2 * t - 1, 1};
       });
       c.FillRect({10, 10, 150, 50});
       c.Ctx.SetFillGradient({0, 55}, {0, 90}, [](double t) { return Rgba{0, 0, 0, 1 - t}; });
       c.FillRect({10, 55, 150, 90});
     },
     10, 30, 0xFFFF0000},
    {"clipped",
     [](PixelCanvas& c) {
       const Rect bars[] = {{10, 10, 40, 90}, {60, 10, 90, 90}, {110, 10, 140, 90}};
       c.Ctx.ClipRects(bars);
       // Narrows the bars to rows 30 to 69. The checked pixel (50, 50) is inside this band and the
       // ellipse, so only the gap between the bars keeps it unpainted.
       c.Ctx.ClipRect({0, 30, W, 70});
       c.Ctx.SetFillColor({0.5, 0, 0.5, 1});
       c.Ctx.AddEllipse({0, 0, W, H});
       c.Ctx.Fill();
     },
     50, 50, 0xFFF4F4F4},
    {"image",
     [](PixelCanvas& c) {
       Surface img(GalleryImage.data(), 2, 2);
       c.Ctx.DrawImage(img, {0, 0, 2, 2}, {10, 10, 70, 90}, 1, ImageQuality::Nearest);
       c.Ctx.DrawImage(img, {0, 0, 2, 2}, {90, 10, 150, 90}, 0.5, ImageQuality::Smooth);
     },
     11, 11, 0xFFFF0000},
};

}  // namespace

TEST(Gallery, Scenes_AreWrittenAsPngsThatReadBackUnchanged) {
  const auto dir = testsupport::OutputDir("draw");
  for (const Scene& s : Scenes) {
    PixelCanvas c(W, H);
    Checkerboard(c);
    s.Draw(c);
    EXPECT_EQ(c.At(s.X, s.Y), s.Expected) << s.Name;
    const std::string file = (dir / (s.Name + ".png")).string();
    c.Target.Flush();
    ASSERT_EQ(cairo_surface_write_to_png(NativeSurface(c.Target), file.c_str()), CAIRO_STATUS_SUCCESS) << file;
    cairo_surface_t* back = cairo_image_surface_create_from_png(file.c_str());
    ASSERT_EQ(cairo_surface_status(back), CAIRO_STATUS_SUCCESS) << file;
    ASSERT_EQ(cairo_image_surface_get_width(back), W);
    ASSERT_EQ(cairo_image_surface_get_height(back), H);
    const unsigned char* data = cairo_image_surface_get_data(back);
    // In bytes, and a row may be padded, so rows are stepped by it and not by W * 4.
    const int stride = cairo_image_surface_get_stride(back);
    int worst = 0;
    for (int y = 0; y < H; ++y)
      for (int x = 0; x < W; ++x) {
        uint32_t p;
        std::memcpy(&p, data + y * stride + x * 4, 4);
        const uint32_t q = c.At(x, y);
        for (int shift = 0; shift < 32; shift += 8)
          worst = std::max(worst, std::abs(int((p >> shift) & 0xFF) - int((q >> shift) & 0xFF)));
      }
    EXPECT_LE(worst, 1) << s.Name;  // un- and re-premultiplying translucent pixels may round by one
    cairo_surface_destroy(back);
  }
}
