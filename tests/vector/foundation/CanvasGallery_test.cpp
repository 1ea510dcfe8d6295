/*
 * Paints a set of sample pictures through the canvas and saves each as a PNG for viewing by eye.
 * Every entry pairs a file name with a paint function; the loop gives it a fresh sheet with a
 * known background, counts the pixels that changed, and writes the file. The automatic checks only
 * show that something was drawn and that the file can be read back, so the look of the shapes is
 * left to the viewer.
 */
#include <gtest/gtest.h>

#include <cairo.h>

#include <filesystem>
#include <functional>
#include <string>

#include "CanvasTestUtil.h"
#include "support/TempDir.h"

namespace {

using canvastest::TPaper;

// Writes the bitmap as a PNG a person can look at, and reads the file back to prove it was written.
void SavePng(const TvxBitmap& B, const std::filesystem::path& File) {
  // Cairo uses the bitmap's own pixels without copying them, so the bitmap must outlive the
  // surface. The stride is in bytes: four for each pixel, with no padding between rows.
  cairo_surface_t* s = cairo_image_surface_create_for_data(reinterpret_cast<unsigned char*>(B.Bits()),
                                                           CAIRO_FORMAT_ARGB32, B.Width(), B.Height(), B.Width() * 4);
  ASSERT_EQ(cairo_surface_write_to_png(s, File.c_str()), CAIRO_STATUS_SUCCESS);
  cairo_surface_destroy(s);
  cairo_surface_t* back = cairo_image_surface_create_from_png(File.c_str());
  // On failure Cairo returns a surface in an error state, not a null pointer, so the status has to
  // be asked for.
  EXPECT_EQ(cairo_surface_status(back), CAIRO_STATUS_SUCCESS);
  EXPECT_EQ(cairo_image_surface_get_width(back), B.Width());
  cairo_surface_destroy(back);
}

TEST(CanvasGallery, WritesEachShapeAsAPicture) {
  const std::filesystem::path dir = testsupport::OutputDir("canvas");
  TvxBitmap photo(64, 48);
  // Red grows with x and green with y. The largest values, 63 * 4 = 252 and 47 * 5 = 235, fit in a
  // byte, so neither spills into the next channel.
  for (int y = 0; y < 48; ++y)
    for (int x = 0; x < 64; ++x)
      photo.GetScanline(y)[x] = 0xFF000000u | static_cast<uint32_t>((x * 4) << 16 | (y * 5) << 8 | 0x60);

  const std::pair<const char*, std::function<void(TvxCanvas&)>> pictures[] = {
      {"rectangle",
       [](TvxCanvas& c) {
         c.Fill().SetColorValue(0xFFFF0000);
         c.FillRect(MakeRect(20.5f, 20.5f, 140, 100), 0, 0, AllCorners, 1);
       }},
      {"corners",
       [](TvxCanvas& c) {
         const TvxCornerType types[] = {vgCornerRound, vgCornerBevel, vgCornerInnerRound, vgCornerInnerLine};
         for (int i = 0; i < 4; ++i) {
           c.Fill().SetColorValue(0xFF2060C0);
           const TvxRect r = MakeRect(10.0f + i * 40, 10, 45.0f + i * 40, 110);
           c.FillRect(r, 12, 12, AllCorners, 1, types[i]);
           c.StrokeThickness = 2;
           c.DrawRect(MakeRect(r.Left, 130, r.Right, 150), 8, 8, AllCorners, 1, types[i]);
         }
       }},
      {"ellipse",
       [](TvxCanvas& c) {
         c.Fill().SetColorValue(0xFF00FF00);
         c.FillEllipse(MakeRect(10, 20, 150, 100), 1);
         c.StrokeThickness = 3;
         c.DrawEllipse(MakeRect(10, 20, 150, 100), 1);
       }},
      {"dashes",
       [](TvxCanvas& c) {
         c.StrokeThickness = 4;
         const TvxStrokeDash dashes[] = {vgDashDash, vgDashDot, vgDashDashDot, vgDashDashDotDot};
         // Each dash style is drawn once per cap, 18 units apart; the last line lies at 15 + 7 *
         // 18 = 141, still on the sheet.
         for (int i = 0; i < 4; ++i)
           for (int cap = 0; cap < 2; ++cap) {
             c.StrokeCap = static_cast<TvxStrokeCap>(cap);
             c.SetStrokeDash(dashes[i]);
             const float y = 15.0f + (i * 2 + cap) * 18;
             c.DrawPolygon({{10, y}, {150, y}}, 1);
           }
       }},
      {"gradient",
       [](TvxCanvas& c) {
         c.Fill().SetStyle(vgBrushGradient);
         // The stop position starts at (0,1), so this makes it (1,1) and the gradient runs
         // diagonally.
         c.Fill().Gradient().StopPosition().SetX(1);
         c.FillRect(MakeRect(10, 10, 150, 150), 20, 20, AllCorners, 1);
       }},
      {"clipped",
       [](TvxCanvas& c) {
         // Leaves a square frame 30 units wide. Its outer corners are about 71 units from the
         // centre, inside the circle's radius of 80, so the frame is filled completely.
         c.IntersectClipRect(MakeRect(30, 30, 130, 130));
         c.ExcludeClipRect(MakeRect(60, 60, 100, 100));
         c.Fill().SetColorValue(0xFF0000FF);
         c.FillEllipse(MakeRect(0, 0, 160, 160), 1);
       }},
      {"bitmap",
       [&photo](TvxCanvas& c) {
         c.DrawBitmap(&photo, MakeRect(0, 0, 64, 48), MakeRect(5, 5, 155, 80), 1, false);
         // Takes the top left quarter of the photo, enlarged and at half opacity.
         c.DrawBitmap(&photo, MakeRect(0, 0, 32, 24), MakeRect(5, 85, 155, 155), 0.5f, true);
       }},
      {"text",
       [](TvxCanvas& c) {
         c.Font().SetFamily("DejaVu Sans");
         c.Font().SetSize(14);
         c.Fill().SetColorValue(0xFF000000);
         c.FillText(MakeRect(5, 5, 155, 100), MakeRect(5, 5, 155, 100),
                    u"Wrapped text stays inside its rectangle: é Привет مرحبا", true, 1, vgTextAlignCenter,
                    vgTextAlignNear);
         TvxPathData path;
         c.Font().SetSize(50);
         c.TextToPath(path, MakeRect(0, 0, 150, 60), u"O", false, vgTextAlignNear, vgTextAlignNear);
         c.Fill().SetColorValue(0xFFC02020);
         TvxRect b = path.GetBounds();
         // Moves the outline's own bounds without resizing them, so the letter lands below the
         // text undistorted.
         OffsetRect(b, 10, 95);
         c.FillPath(path, b, 1);
       }},
  };
  for (const auto& [name, paint] : pictures) {
    TPaper paper(160, 160);
    paper.Bitmap.Clear(0xFFF0F0F0);
    paint(*paper.Canvas);
    int changed = 0;
    for (int y = 0; y < 160; ++y)
      for (int x = 0; x < 160; ++x) changed += paper.At(x, y) != 0xFFF0F0F0u;
    // A low bar out of 25600 pixels: it catches a picture that stayed empty, not one that is drawn
    // wrongly.
    EXPECT_GT(changed, 400) << name;
    SavePng(paper.Bitmap, dir / (std::string(name) + ".png"));
  }
}

}  // namespace
