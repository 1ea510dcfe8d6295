/*
 * Draws with a Context onto small PixelCanvas bitmaps and reads pixels back, so that geometry,
 * colour and state are pinned down by exact values or narrow tolerances. The early tests cover
 * fills, clips, saved states, strokes, gradients and images; the Poisons table then feeds in
 * values that could put cairo into its lasting error state. The last tests share large drawings
 * out in bands through a runner and compare whole buffers. Pixels are premultiplied ARGB words:
 * code that writes them directly calls MarkDirty afterwards, and the band tests call Flush before
 * comparing buffers.
 */
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "PixelCanvas.h"
#include "draw/Cairo.h"
#include "support/PixelCompare.h"

using namespace plat::draw;
using namespace drawtest;

namespace {

constexpr double NaN = std::numeric_limits<double>::quiet_NaN();
constexpr double Inf = std::numeric_limits<double>::infinity();

Matrix Translation(double X, double Y) { return {1, 0, 0, 1, X, Y}; }
Matrix Scaling(double S) { return {S, 0, 0, S, 0, 0}; }

// A cairo error status is sticky: once set, the context ignores all further drawing. Asking for it
// at the end of a test therefore covers every call made before.
bool Healthy(const Context& C) { return cairo_status(NativeContext(C)) == CAIRO_STATUS_SUCCESS; }

// Mixes each channel linearly without premultiplying; T 0 gives A and T 1 gives B.
Rgba Mix(const Rgba& A, const Rgba& B, double T) {
  return {A.R + (B.R - A.R) * T, A.G + (B.G - A.G) * T, A.B + (B.B - A.B) * T, A.A + (B.A - A.A) * T};
}

// Four quadrants red, green / blue, white.
std::vector<uint32_t> Quadrants() { return {0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0xFFFFFFFF}; }

}  // namespace

TEST(Context, FillRect_PushesPureColoursThroughAtExactPixels) {
  struct Case {
    Rgba C;
    uint32_t Pixel;
  } cases[] = {{Red_, 0xFFFF0000}, {Green_, 0xFF00FF00}, {Blue_, 0xFF0000FF}, {{1, 1, 1, 1}, 0xFFFFFFFF}};
  for (const Case& k : cases) {
    PixelCanvas c(40, 30);
    c.Ctx.SetFillColor(k.C);
    c.FillRect({10, 10, 30, 20});
    EXPECT_EQ(c.At(10, 10), k.Pixel);
    EXPECT_EQ(c.At(29, 19), k.Pixel);
    // The rectangle ends at x 30 and y 20, which are exclusive: pixels 29 and 19 are the last ones
    // filled, and the neighbours just past each edge must stay untouched, without any
    // antialiasing.
    for (auto [x, y] : {std::pair{9, 10}, {30, 19}, {10, 9}, {29, 20}}) EXPECT_EQ(c.At(x, y), 0u) << x << "," << y;
  }
}

TEST(Context, TranslucentColour_IsStoredPremultiplied) {
  PixelCanvas c(4, 4);
  // Alpha 64/255 is stored as 64, and full red is multiplied by it, so red is stored as 64 too and
  // not as 255.
  c.Ctx.SetFillColor({1, 0, 0, 64.0 / 255});
  c.FillRect({0, 0, 4, 4});
  const uint32_t p = c.At(1, 1);
  EXPECT_NEAR(Alpha(p), 64, 1);
  EXPECT_NEAR(Red(p), 64, 1);
  EXPECT_EQ(Green(p), 0);
  EXPECT_EQ(Blue(p), 0);
}

TEST(Context, FractionalEdge_IsAntiAliasedByCoverage) {
  PixelCanvas c(30, 10);
  c.Ctx.SetFillColor(Blue_);
  // The left edge at 10.5 covers half of pixel 10, about 128 of 255, and the right edge at 20.25
  // covers a quarter of pixel 20, about 64.
  c.FillRect({10.5, 0, 20.25, 10});
  EXPECT_EQ(c.At(9, 5), 0u);
  EXPECT_NEAR(Alpha(c.At(10, 5)), 128, 3);
  EXPECT_EQ(c.At(11, 5), 0xFF0000FFu);
  EXPECT_NEAR(Alpha(c.At(20, 5)), 64, 3);
  EXPECT_EQ(c.At(21, 5), 0u);
}

TEST(Context, MultiplyMatrix_AppliesItsMatrixFirst) {
  PixelCanvas c(200, 100);
  c.Ctx.SetMatrix(Translation(100, 50));
  c.Ctx.MultiplyMatrix(Scaling(2));
  c.Ctx.SetFillColor(Red_);
  // Scaling first takes (1, 1)-(1.5, 1.5) to (2, 2)-(3, 3), and the offset then to (102, 52)-(103,
  // 53), exactly one pixel. In the other order the square would begin at (202, 102), off the
  // canvas.
  c.FillRect({1, 1, 1.5, 1.5});
  EXPECT_EQ(c.At(102, 52), 0xFFFF0000u);
  EXPECT_EQ(c.At(101, 52), 0u);
  EXPECT_EQ(c.At(103, 52), 0u);
  EXPECT_EQ(c.At(102, 53), 0u);
  EXPECT_DOUBLE_EQ(c.Ctx.CurrentMatrix().M31, 100);
  EXPECT_DOUBLE_EQ(c.Ctx.CurrentMatrix().M11, 2);
}

TEST(Context, CornerPaths_CutTheRightPixels) {
  // A 100×50 rectangle whose top-left corner is shaped with radius 10; the round corner's controls are pulled
  // toward the corner point, so the curve passes (2.93, 2.93).
  const double k = 4.477152502;
  // Empty and Filled are pixels on either side of the cut. The bevel runs along x + y = 10: pixel
  // (2, 2) reaches a sum of 6 at most and stays empty, while pixel (6, 6) starts at 12 and is
  // full. For the round corner, pixel (1, 1) ends at (2, 2), short of the curve, and (4, 4) starts
  // beyond it.
  struct Case {
    const char* Name;
    std::function<void(Context&)> Corner;
    std::pair<int, int> Empty, Filled;
  } cases[] = {
      {"round", [&](Context& x) { x.CurveTo(0, k, k, 0, 10, 0); }, {1, 1}, {4, 4}},
      {"bevel", [](Context& x) { x.LineTo(10, 0); }, {2, 2}, {6, 6}},
  };
  for (const Case& k2 : cases) {
    PixelCanvas c(100, 50);
    c.Ctx.SetFillColor(Green_);
    c.Ctx.NewPath();
    c.Ctx.MoveTo(0, 10);
    k2.Corner(c.Ctx);
    c.Ctx.LineTo(100, 0);
    c.Ctx.LineTo(100, 50);
    c.Ctx.LineTo(0, 50);
    c.Ctx.ClosePath();
    c.Ctx.Fill();
    EXPECT_EQ(Alpha(c.At(k2.Empty.first, k2.Empty.second)), 0) << k2.Name;
    EXPECT_EQ(c.At(k2.Filled.first, k2.Filled.second), 0xFF00FF00u) << k2.Name;
    EXPECT_EQ(c.At(99, 0), 0xFF00FF00u) << k2.Name;
  }
}

TEST(Context, Ellipse_MatchesItsExactCoverage) {
  PixelCanvas c(80, 50);
  c.Ctx.SetFillColor(Red_);
  c.Ctx.AddEllipse({10, 5, 70, 45});
  c.Ctx.Fill();
  int worst = 0;
  for (int y = 0; y < 50; ++y)
    for (int x = 0; x < 80; ++x) {
      // Counts which of 16 x 16 sample points in the pixel lie within the ellipse of centre (40,
      // 25) and radii 30 and 20. The count over 256, scaled to 255, is the alpha that exact
      // coverage would give.
      int inside = 0;
      for (int sy = 0; sy < 16; ++sy)
        for (int sx = 0; sx < 16; ++sx) {
          const double px = x + (sx + 0.5) / 16, py = y + (sy + 0.5) / 16;
          const double u = (px - 40) / 30, v = (py - 25) / 20;
          inside += u * u + v * v <= 1;
        }
      worst = std::max(worst, std::abs(Alpha(c.At(x, y)) - inside * 255 / 256));
    }
  EXPECT_LE(worst, 16);
  EXPECT_EQ(c.At(40, 25), 0xFFFF0000u);
  // This pixel and the one at (68, 43) lie in opposite corners of the bounding box but outside the
  // curve, so a filled rectangle would be noticed.
  EXPECT_EQ(c.At(11, 6), 0u);
  EXPECT_EQ(c.At(68, 43), 0u);
}

TEST(Context, Clip_IntersectsAndUnites) {
  PixelCanvas c(100, 100);
  c.Ctx.ClipRect({10, 0, 90, 100});
  // The four rectangles around (40, 40, 60, 60): what excluding that square looks like.
  const Rect around[] = {{0, 0, 40, 100}, {60, 0, 100, 100}, {40, 0, 60, 40}, {40, 60, 60, 100}};
  // The rectangles of one call are united with each other, and the union is then intersected with
  // the clip already set.
  c.Ctx.ClipRects(around);
  c.Ctx.SetFillColor(Blue_);
  c.FillRect({0, 0, 100, 100});
  // The first three points lie in the hole; (5, 5) and (95, 50) lie within the united rectangles
  // but outside the earlier clip from x 10 to 90.
  for (auto [x, y] : {std::pair{40, 40}, {59, 59}, {50, 50}, {5, 5}, {95, 50}})
    EXPECT_EQ(c.At(x, y), 0u) << x << "," << y;
  for (auto [x, y] : {std::pair{39, 50}, {60, 50}, {50, 39}, {50, 60}, {10, 0}, {89, 99}})
    EXPECT_EQ(c.At(x, y), 0xFF0000FFu) << x << "," << y;
}

TEST(Context, ClipRects_WithReversedRectanglesStillUnite) {
  PixelCanvas c(40, 10);
  const Rect rects[] = {{0, 0, 20, 10}, {30, 10, 10, 0}};  // the second given right-to-left, bottom-to-top
  c.Ctx.ClipRects(rects);
  c.Ctx.SetFillColor(Red_);
  c.FillRect({0, 0, 40, 10});
  // x 15 lies where both rectangles overlap, from 10 to 20, and must not cancel out; x 25 is
  // covered by the reversed one alone.
  EXPECT_EQ(c.At(15, 5), 0xFFFF0000u);
  EXPECT_EQ(c.At(25, 5), 0xFFFF0000u);
  EXPECT_EQ(c.At(35, 5), 0u);
}

TEST(Context, SaveRestore_BringsBackClipMatrixAndSources) {
  PixelCanvas c(40, 10);
  c.Ctx.SetFillColor(Red_);
  c.Ctx.Save();
  c.Ctx.ClipRect({0, 0, 10, 10});
  c.Ctx.SetMatrix(Translation(5, 0));
  c.Ctx.SetFillColor(Green_);
  // The offset moves the fill to start at x 5 and the clip ends it at x 10, so green covers pixels
  // 5 to 9.
  c.FillRect({0, 0, 40, 10});
  EXPECT_TRUE(c.Ctx.Restore());
  EXPECT_EQ(c.At(7, 5), 0xFF00FF00u);
  EXPECT_EQ(c.At(12, 5), 0u);
  // One red column at x 20 proves three things at once: with the saved clip still on, nothing
  // would show, with the old matrix it would land at x 25, and with the old source it would be
  // green.
  c.FillRect({20, 0, 21, 10});
  EXPECT_EQ(c.At(20, 5), 0xFFFF0000u);
  EXPECT_EQ(c.At(21, 5), 0u);
  EXPECT_EQ(c.Ctx.SaveDepth(), 0);
}

TEST(Context, FillAndStrokeSources_AreKeptApart) {
  PixelCanvas c(40, 40);
  c.Ctx.SetFillColor(Red_);
  c.Ctx.SetStrokeColor(Blue_);
  c.Ctx.SetLineWidth(4);
  c.FillRect({10, 10, 30, 30});
  c.Ctx.AddRect({10, 10, 30, 30});
  c.Ctx.Stroke();
  // The stroke of width 4 about x 10 covers x 8 to 12. This later fill shows that stroking in blue
  // has not replaced the red fill source.
  c.FillRect({0, 0, 2, 2});
  EXPECT_EQ(c.At(20, 20), 0xFFFF0000u);
  EXPECT_EQ(c.At(9, 20), 0xFF0000FFu);
  EXPECT_EQ(c.At(11, 20), 0xFF0000FFu);
  EXPECT_EQ(c.At(12, 20), 0xFFFF0000u);
  EXPECT_EQ(c.At(1, 1), 0xFFFF0000u);
}

TEST(Context, NoneSources_DrawNothing) {
  PixelCanvas c(10, 10, 0xFF00FF00);
  c.Ctx.SetFillNone();
  c.Ctx.SetStrokeNone();
  c.Ctx.SetLineWidth(3);
  c.FillRect({0, 0, 10, 10});
  c.Ctx.AddRect({2, 2, 8, 8});
  c.Ctx.Stroke();
  EXPECT_EQ(c.At(2, 2), 0xFF00FF00u);
  EXPECT_EQ(c.At(5, 5), 0xFF00FF00u);
}

namespace {

// Alpha along row 9 of a horizontal line from x 10 to 90 at y 10, 2 wide.
std::vector<int> DashedRow(LineCap Cap, std::vector<double> Dashes) {
  // Row 9 is the upper half of a line covering y 9 to 11, so a dash covers its pixels fully there
  // and a gap leaves them at 0.
  PixelCanvas c(100, 20);
  c.Ctx.SetStrokeColor(Red_);
  c.Ctx.SetLineWidth(2);
  c.Ctx.SetLineCap(Cap);
  c.Ctx.SetDash(Dashes, 0);
  c.Ctx.MoveTo(10, 10);
  c.Ctx.LineTo(90, 10);
  c.Ctx.Stroke();
  std::vector<int> row;
  for (int x = 0; x < 100; ++x) row.push_back(Alpha(c.At(x, 9)));
  return row;
}

}  // namespace

TEST(Context, DashedButtStroke_IsOnAndOffAtWholePixels) {
  const auto row = DashedRow(LineCap::Butt, {6, 2});
  EXPECT_EQ(row[9], 0);
  // The pattern repeats after 8 pixels: 10 to 15 are on, 16 and 17 off, 18 on again. The line is
  // 80 long, ten whole repeats.
  for (int x = 10; x < 90; ++x) EXPECT_EQ(row[x], (x - 10) % 8 < 6 ? 255 : 0) << x;
  EXPECT_EQ(row[90], 0);
}

TEST(Context, DashedRoundStroke_CapsFillTheShortenedDashes) {
  // Dashes shortened by one width and gaps lengthened by one: round caps make them about 6 on, 2 off again.
  const auto row = DashedRow(LineCap::Round, {4, 4});
  EXPECT_GT(row[9], 128);  // the first cap reaches before the line's start
  EXPECT_LT(row[9], 255);
  // The first dash runs from 10 to 14, and caps of radius 1 stretch it to 9 to 15, so the period
  // is counted from 9. The loop stops short of x 89, which would belong to the cap of a dash
  // starting at 90, just where the line ends.
  for (int x = 9; x < 89; ++x) EXPECT_EQ(row[x] >= 128, (x - 9) % 8 < 6) << x;
}

TEST(Context, StrokeJoins_ShapeTheCornerAndMiterLimitBevels) {
  // The two legs meet at (30, 10) at an angle whose miter is about 1.8 times the line width. A
  // limit of 10 lets the tip rise to about y 4.6, while 1.5 turns it into a bevel with its edge
  // near y 8.3. The round join lies between them and peaks at y 7.
  struct Case {
    LineJoin Join;
    double Limit;
    bool Tip, High;  // pixels (30, 6) and (30, 7) mostly filled
  } cases[] = {{LineJoin::Miter, 10, true, true},
               {LineJoin::Round, 10, false, true},
               {LineJoin::Bevel, 10, false, false},
               {LineJoin::Miter, 1.5, false, false}};
  for (const Case& k : cases) {
    PixelCanvas c(60, 50);
    c.Ctx.SetStrokeColor(Green_);
    c.Ctx.SetLineWidth(6);
    c.Ctx.SetLineJoin(k.Join);
    c.Ctx.SetMiterLimit(k.Limit);
    c.Ctx.MoveTo(10, 40);
    c.Ctx.LineTo(30, 10);
    c.Ctx.LineTo(50, 40);
    c.Ctx.Stroke();
    const int name = static_cast<int>(k.Join);
    EXPECT_EQ(Alpha(c.At(30, 6)) > 128, k.Tip) << name << " limit " << k.Limit;
    EXPECT_EQ(Alpha(c.At(30, 7)) > 128, k.High) << name << " limit " << k.Limit;
    // All four shapes cover this pixel, so an empty stroke can't pass for a bevel.
    EXPECT_EQ(Alpha(c.At(30, 9)), 255);
  }
}

TEST(Context, VerticalGradient_RunsAlongItsAxisAndPadsBeyond) {
  const Rgba black{0, 0, 0, 1}, white{1, 1, 1, 1};
  auto ramp = [&](double t) { return Mix(black, white, t); };
  {
    PixelCanvas c(100, 50);
    c.Ctx.SetFillGradient({0, 0}, {0, 50}, ramp);
    c.FillRect({0, 0, 100, 50});
    // Colour is taken at the pixel's centre: row 25 has t = 25.5 / 50 = 0.51, and 0.51 of 255 is
    // about 130, or 0x82.
    EXPECT_NEAR(Red(c.At(0, 25)), 0x82, 3);
    for (int y : {0, 25, 49})
      for (int x : {1, 50, 99}) EXPECT_EQ(c.At(x, y), c.At(0, y));
    EXPECT_EQ(Alpha(c.At(50, 25)), 255);
  }
  {
    PixelCanvas c(100, 50);
    c.Ctx.SetFillGradient({0, 12.5}, {0, 37.5}, ramp);
    c.FillRect({0, 0, 100, 50});
    // Rows 0 to 11 end before the axis begins at 12.5, and rows from 38 start after it ends at
    // 37.5, so they hold the pure end colours. The rows between are left out because their colours
    // are mixed.
    for (int y = 0; y < 12; ++y) EXPECT_EQ(c.At(30, y), 0xFF000000u) << y;
    for (int y = 38; y < 50; ++y) EXPECT_EQ(c.At(30, y), 0xFFFFFFFFu) << y;
  }
}

TEST(Context, HorizontalGradient_CarriesPureRedToPureBlue) {
  PixelCanvas c(120, 80);
  c.Ctx.SetFillGradient({10, 20}, {110, 20}, [](double t) { return Mix(Red_, Blue_, t); });
  c.FillRect({10, 20, 110, 70});
  EXPECT_EQ(c.At(9, 40), 0u);
  // The centre of pixel 10 lies half a pixel into an axis of 100, at t = 0.005, which takes a
  // little over one level off pure red; hence the tolerance of 3.
  EXPECT_NEAR(Red(c.At(10, 40)), 255, 3);
  EXPECT_NEAR(Blue(c.At(10, 40)), 0, 3);
  EXPECT_NEAR(Blue(c.At(109, 40)), 255, 3);
  EXPECT_NEAR(Red(c.At(109, 40)), 0, 3);
  EXPECT_EQ(Green(c.At(60, 40)), 0);
  EXPECT_EQ(c.At(60, 20), c.At(60, 69));
}

TEST(Context, Gradient_IsSampledFinelyEnoughForTheDeviceLength) {
  // Ten user units scaled to 500 pixels: neighbouring pixels must not step by more than a level or two.
  PixelCanvas c(520, 4);
  c.Ctx.SetMatrix(Scaling(50));
  // Each device pixel moves t by 1/500, about half a level of 255, so a step above 2 would mean
  // visible bands.
  c.Ctx.SetFillGradient({0, 0}, {10, 0}, [](double t) { return Rgba{t, t, t, 1}; });
  c.FillRect({0, 0, 10, 1});
  int steepest = 0;
  for (int x = 1; x < 500; ++x) steepest = std::max(steepest, std::abs(Red(c.At(x, 1)) - Red(c.At(x - 1, 1))));
  EXPECT_LE(steepest, 2);
}

TEST(Context, GradientWithoutAxis_FillsWithItsEndColour) {
  PixelCanvas c(10, 10);
  // The function gives red for anything below 1, so a blue result shows that the colour is the one
  // at t = 1 and not a mix or the start.
  c.Ctx.SetFillGradient({5, 5}, {5, 5}, [](double t) { return t < 1 ? Red_ : Blue_; });
  c.FillRect({0, 0, 10, 10});
  EXPECT_EQ(c.At(0, 0), 0xFF0000FFu);
  EXPECT_EQ(c.At(9, 9), 0xFF0000FFu);
}

TEST(Context, GradientWithATinyAxis_MeetsAtASharpEdge) {
  // Even 1e-14 is more than the spacing of doubles near 5, so the two ends stay different numbers
  // and this isn't the case of a gradient without an axis.
  for (double length : {1e-3, 1e-9, 1e-14}) {
    PixelCanvas c(10, 10);
    c.Ctx.SetFillGradient({5, 0}, {5 + length, 0}, [](double t) { return Mix(Red_, Blue_, t); });
    c.FillRect({0, 0, 10, 10});
    EXPECT_EQ(c.At(0, 3), 0xFFFF0000u) << length;
    EXPECT_EQ(c.At(4, 3), 0xFFFF0000u) << length;
    // The edge falls on the boundary between pixels 4 and 5, so no pixel may hold a mixed colour.
    EXPECT_EQ(c.At(5, 3), 0xFF0000FFu) << length;
    EXPECT_EQ(c.At(9, 3), 0xFF0000FFu) << length;
  }
}

TEST(Context, TranslucentGradient_IsPremultiplied) {
  PixelCanvas c(10, 10);
  c.Ctx.SetFillGradient({0, 0}, {10, 0}, [](double) { return Rgba{0, 1, 0, 0.5}; });
  c.FillRect({0, 0, 10, 10});
  EXPECT_NEAR(Alpha(c.At(5, 5)), 128, 1);
  EXPECT_NEAR(Green(c.At(5, 5)), 128, 1);
}

TEST(Context, GradientStroke_UsesItsOwnSource) {
  PixelCanvas c(100, 10);
  c.Ctx.SetFillColor(Green_);
  c.Ctx.SetStrokeGradient({0, 0}, {100, 0}, [](double t) { return Mix(Red_, Blue_, t); });
  c.Ctx.SetLineWidth(2);
  c.Ctx.MoveTo(0, 5);
  c.Ctx.LineTo(100, 5);
  c.Ctx.Stroke();
  // The line covers rows 4 and 5. At x 2 the gradient is at t = 0.025, still about 249 of red; at
  // x 97 it has nearly reached blue.
  EXPECT_GT(Red(c.At(2, 4)), 240);
  EXPECT_GT(Blue(c.At(97, 4)), 240);
  c.FillRect({0, 0, 1, 1});
  EXPECT_EQ(c.At(0, 0), 0xFF00FF00u);
}

namespace {

// Puts the pixel's own position in its colour, x in red and y in green, so a misplaced copy shows
// where it was read. Coordinates must stay below 16: 15 * 16 = 240 still fits its byte.
uint32_t Coded(int X, int Y) { return 0xFF000000u | uint32_t(X * 16) << 16 | uint32_t(Y * 16) << 8 | 0x40; }

struct CodedImage {
  std::vector<uint32_t> Pixels;
  Surface Image;
  CodedImage(int W, int H) : Pixels(size_t(W) * H) {
    for (int y = 0; y < H; ++y)
      for (int x = 0; x < W; ++x) Pixels[size_t(y) * W + x] = Coded(x, y);
    Image = Surface(Pixels.data(), W, H);
  }
};

}  // namespace

TEST(Context, TiledImageFill_RepeatsFromTheAreasCorner) {
  CodedImage img(16, 16);
  PixelCanvas c(40, 30);
  c.Ctx.SetFillImage(img.Image, ImageFill::Tile, {0, 0, 30, 20});
  c.FillRect({0, 0, 30, 20});
  // The second tile starts at 16, so (17, 17) shows image pixel (1, 1).
  EXPECT_EQ(c.At(17, 17), Coded(1, 1));
  for (int y = 0; y < 20; ++y)
    for (int x = 0; x < 30; ++x) ASSERT_EQ(c.At(x, y), Coded(x % 16, y % 16)) << x << "," << y;
  EXPECT_EQ(c.At(30, 0), 0u);
  EXPECT_EQ(c.At(0, 20), 0u);
}

TEST(Context, OriginalImageFill_IsPlacedOnceAtTheAreasCorner) {
  CodedImage img(16, 16);
  PixelCanvas c(40, 30);
  // The area is 100 x 50 but the image only 16 x 16: it takes pixels 4 to 19 each way, and the
  // rest of the area stays empty rather than being tiled or stretched.
  c.Ctx.SetFillImage(img.Image, ImageFill::Original, {4, 4, 104, 54});
  c.FillRect({0, 0, 40, 30});
  EXPECT_EQ(c.At(4, 4), Coded(0, 0));
  EXPECT_EQ(c.At(19, 19), Coded(15, 15));
  EXPECT_EQ(c.At(3, 4), 0u);
  EXPECT_EQ(c.At(20, 4), 0u);
  EXPECT_EQ(c.At(4, 20), 0u);
}

TEST(Context, StretchedImageFill_CoversTheAreaWithCrispEdges) {
  for (ImageQuality q : {ImageQuality::Nearest, ImageQuality::Smooth}) {
    std::vector<uint32_t> quad = Quadrants();
    Surface img(quad.data(), 2, 2);
    PixelCanvas c(110, 60);
    c.Ctx.SetFillImage(img, ImageFill::Stretch, {4, 4, 104, 54}, q);
    c.FillRect({0, 0, 110, 60});
    // Even under smoothing the corner pixels must hold a pure colour: mixing in the transparent
    // surroundings would lower their alpha, and mixing in a neighbouring quadrant would change
    // their hue.
    EXPECT_EQ(c.At(4, 4), 0xFFFF0000u);
    EXPECT_EQ(c.At(103, 4), 0xFF00FF00u);
    EXPECT_EQ(c.At(4, 53), 0xFF0000FFu);
    EXPECT_EQ(c.At(103, 53), 0xFFFFFFFFu);
    EXPECT_EQ(c.At(3, 4), 0u);
    EXPECT_EQ(c.At(104, 53), 0u);
  }
}

namespace {

// Rows 0-9 red, rows 10-19 blue: a picture that shifting down over itself would smear if read while written.
PixelCanvas& HalfRedHalfBlue(PixelCanvas& C) {
  C.Ctx.SetFillColor(Red_);
  C.FillRect({0, 0, 10, 10});
  C.Ctx.SetFillColor(Blue_);
  C.FillRect({0, 10, 10, 20});
  return C;
}

void ExpectShiftedDownByFive(const PixelCanvas& C) {
  // Rows 0 to 4 are not drawn over and keep their red, rows 5 to 14 receive the ten red rows, and
  // 15 to 19 the first five blue ones. A copy that read its own output would carry red on further
  // down.
  for (int y = 0; y < 20; ++y) EXPECT_EQ(C.At(3, y), y < 15 ? 0xFFFF0000u : 0xFF0000FFu) << y;
}

}  // namespace

TEST(Context, ImageFillOfItsOwnTarget_ReadsThePixelsAsTheyWere) {
  PixelCanvas c(10, 20);
  HalfRedHalfBlue(c);
  c.Ctx.SetFillImage(c.Target, ImageFill::Tile, {0, 5, 10, 25});
  c.FillRect({0, 5, 10, 20});
  ExpectShiftedDownByFive(c);
}

TEST(Context, PathContains_AgreesWithFilledCoverage) {
  PixelCanvas c(40, 40);
  auto build = [&] {
    c.Ctx.NewPath();
    c.Ctx.MoveTo(5, 5);
    c.Ctx.LineTo(35, 10);
    c.Ctx.CurveTo(30, 30, 20, 40, 8, 30);
    c.Ctx.ClosePath();
  };
  // PathContains also counts the outline at the line width, so a width of 0 leaves the filled
  // inside alone to be compared.
  c.Ctx.SetLineWidth(0);
  c.Ctx.SetMatrix({1, 0, 0, 1, 0, 0});
  build();
  std::vector<bool> inside;
  for (int y = 0; y < 40; ++y)
    for (int x = 0; x < 40; ++x) inside.push_back(c.Ctx.PathContains(x + 0.5, y + 0.5));
  c.Ctx.SetFillColor(Red_);
  c.Ctx.Fill();
  int checked = 0;
  for (int y = 0; y < 40; ++y)
    for (int x = 0; x < 40; ++x) {
      const int a = Alpha(c.At(x, y));
      // Pixels cut by the edge are passed over: their centre may lie on either side while their
      // alpha is somewhere between.
      if (a == 0 || a == 255) {
        ++checked;
        EXPECT_EQ(inside[size_t(y) * 40 + x], a == 255) << x << "," << y;
      }
    }
  // Of 1600 pixels more than 1400 must have been compared, or the agreement would say little.
  EXPECT_GT(checked, 1400);
}

TEST(Context, PathContains_CountsTheOutlineAtTheLineWidth) {
  PixelCanvas c(40, 40);
  c.Ctx.AddRect({10, 10, 30, 30});
  c.Ctx.SetLineWidth(0);
  EXPECT_TRUE(c.Ctx.PathContains(20, 20));
  EXPECT_FALSE(c.Ctx.PathContains(31.5, 20));
  // A width of 4 reaches 2 beyond the edge at x 30, to 32: 31.5 is now inside and 32.5 still
  // outside.
  c.Ctx.SetLineWidth(4);
  EXPECT_TRUE(c.Ctx.PathContains(31.5, 20));
  EXPECT_FALSE(c.Ctx.PathContains(32.5, 20));
  EXPECT_FALSE(c.Ctx.PathContains(NaN, 20));
}

TEST(Context, ClearRect_MakesTheAreaTransparentWithinTheClip) {
  PixelCanvas c(20, 20, 0xFFFF0000);
  c.Ctx.ClipRect({0, 0, 8, 20});
  // The clip ends at x 8, so of the columns 5 to 9 only 5 to 7 are cleared, and pixel (8, 5) keeps
  // its red.
  c.Ctx.ClearRect({5, 5, 10, 10});
  EXPECT_EQ(c.At(5, 5), 0u);
  EXPECT_EQ(c.At(7, 9), 0u);
  EXPECT_EQ(c.At(8, 5), 0xFFFF0000u);
  EXPECT_EQ(c.At(4, 5), 0xFFFF0000u);
  EXPECT_EQ(c.At(5, 10), 0xFFFF0000u);
}

TEST(Context, DrawImage_ScalesUprightAndAppliesOpacity) {
  std::vector<uint32_t> quad = Quadrants();
  Surface img(quad.data(), 2, 2);
  struct Case {
    double Opacity;
    int Level;
  } cases[] = {{1, 255}, {0.5, 128}};
  for (const Case& k : cases) {
    PixelCanvas c(30, 30);
    c.Ctx.DrawImage(img, {0, 0, 2, 2}, {0, 0, 20, 20}, k.Opacity, ImageQuality::Nearest);
    struct Probe {
      // The colours are 0 or 1 and are multiplied by the level, since opacity scales the
      // premultiplied channels along with alpha. Each image pixel becomes 10 x 10, so (9, 9) is
      // the last one of the red quadrant.
      int X, Y, R, G, B;
    } probes[] = {{0, 0, 1, 0, 0}, {19, 0, 0, 1, 0}, {0, 19, 0, 0, 1}, {19, 19, 1, 1, 1}, {9, 9, 1, 0, 0}};
    for (const Probe& p : probes) {
      const uint32_t px = c.At(p.X, p.Y);
      EXPECT_NEAR(Alpha(px), k.Level, 1) << p.X << "," << p.Y;
      EXPECT_NEAR(Red(px), p.R * k.Level, 1);
      EXPECT_NEAR(Green(px), p.G * k.Level, 1);
      EXPECT_NEAR(Blue(px), p.B * k.Level, 1);
    }
    EXPECT_EQ(c.At(20, 5), 0u);
    EXPECT_EQ(c.At(5, 20), 0u);
  }
}

TEST(Context, SmoothDrawImage_KeepsItsEdgesCrisp) {
  std::vector<uint32_t> quad = Quadrants();
  Surface img(quad.data(), 2, 2);
  PixelCanvas c(40, 40);
  c.Ctx.DrawImage(img, {0, 0, 2, 2}, {10, 10, 30, 30}, 1, ImageQuality::Smooth);
  EXPECT_EQ(c.At(10, 10), 0xFFFF0000u);
  EXPECT_EQ(c.At(29, 10), 0xFF00FF00u);
  EXPECT_EQ(c.At(10, 29), 0xFF0000FFu);
  EXPECT_EQ(c.At(29, 29), 0xFFFFFFFFu);
  EXPECT_EQ(c.At(9, 10), 0u);
  EXPECT_EQ(c.At(30, 29), 0u);
  const uint32_t middle = c.At(19, 19);  // blended where the quadrants meet
  EXPECT_GT(Red(middle), 40);
  EXPECT_GT(Blue(middle), 40);
}

namespace {

// Black and white pixels in turn, 16 x 16: its finest detail, which any resampling greys.
struct Checker {
  std::vector<uint32_t> Pixels;
  Surface Image;
  Checker() : Pixels(16 * 16) {
    for (int y = 0; y < 16; ++y)
      for (int x = 0; x < 16; ++x) Pixels[size_t(y) * 16 + x] = (x + y) % 2 ? 0xFFFFFFFFu : 0xFF000000u;
    Image = Surface(Pixels.data(), 16, 16);
  }
};

}  // namespace

// A picture shown at its own size, even half a pixel off, is taken pixel for pixel; a larger one is still smoothed.
TEST(Context, SmoothImageAtItsOwnSize_IsTakenPixelForPixelAtAnyOffset_AndSmoothedWhenScaled) {
  // Pure says whether only black and white may appear inside the picture; a single grey pixel then
  // means that it was resampled.
  struct Case {
    const char* Name;
    std::function<void(PixelCanvas&, const Surface&)> Draw;
    bool Pure;
  };
  const Case cases[] = {
      {"drawn half a pixel right",
       [](PixelCanvas& C, const Surface& I) {
         C.Ctx.DrawImage(I, {0, 0, 16, 16}, {10.5, 10, 26.5, 26}, 1, ImageQuality::Smooth);
       },
       true},
      {"drawn a pixel wider over its width",
       [](PixelCanvas& C, const Surface& I) {
         // 17 pixels across for a picture 16 wide: a difference of one pixel still counts as its
         // own size and must not bring in smoothing.
         C.Ctx.DrawImage(I, {0, 0, 16, 16}, {10.5, 10.5, 27.5, 26.5}, 1, ImageQuality::Smooth);
       },
       true},
      {"drawn through a matrix moving it by half a pixel",
       [](PixelCanvas& C, const Surface& I) {
         // The half pixel comes from the matrix here and not from the rectangle, so the decision
         // has to look at device positions.
         C.Ctx.SetMatrix(Translation(0.5, 0.5));
         C.Ctx.DrawImage(I, {0, 0, 16, 16}, {10, 10, 26, 26}, 1, ImageQuality::Smooth);
       },
       true},
      {"a fill stretched over its own size, half a pixel down",
       [](PixelCanvas& C, const Surface& I) {
         C.Ctx.SetFillImage(I, ImageFill::Stretch, {10, 10.5, 26, 26.5}, ImageQuality::Smooth);
         C.FillRect({10, 10.5, 26, 26.5});
       },
       true},
      {"drawn one and a half times its size",
       [](PixelCanvas& C, const Surface& I) {
         // 24 pixels for 16, a real enlargement, which must be smoothed.
         C.Ctx.DrawImage(I, {0, 0, 16, 16}, {10.5, 10, 34.5, 34}, 1, ImageQuality::Smooth);
       },
       false},
      {"a fill stretched to one and a half times its size",
       [](PixelCanvas& C, const Surface& I) {
         C.Ctx.SetFillImage(I, ImageFill::Stretch, {10, 10.5, 34, 34.5}, ImageQuality::Smooth);
         C.FillRect({10, 10.5, 34, 34.5});
       },
       false},
  };
  for (const Case& k : cases) {
    Checker checker;
    PixelCanvas c(40, 40);
    k.Draw(c, checker.Image);
    // The pixels wholly inside the picture, away from its antialiased edges.
    int grey = 0;
    for (int y = 12; y < 25; ++y)
      for (int x = 12; x < 25; ++x) grey += c.At(x, y) != 0xFF000000u && c.At(x, y) != 0xFFFFFFFFu;
    if (k.Pure)
      EXPECT_EQ(grey, 0) << k.Name;
    else
      EXPECT_GT(grey, 13 * 13 / 2) << k.Name;
  }
}

TEST(Context, DrawImagePart_StretchesOnlyThatPartWithoutBleeding) {
  CodedImage img(4, 8);
  for (ImageQuality q : {ImageQuality::Nearest, ImageQuality::Smooth}) {
    PixelCanvas c(8, 16);
    // Takes the upper half of the image, 4 x 4 pixels, and stretches it to twice the width and
    // four times the height. The last row drawn must be image row 3 unmixed, although row 4 exists
    // in the image just below the part.
    c.Ctx.DrawImage(img.Image, {0, 0, 4, 4}, {0, 0, 8, 16}, 1, q);
    EXPECT_EQ(c.At(0, 0), Coded(0, 0)) << int(q);
    EXPECT_EQ(c.At(7, 15), Coded(3, 3)) << int(q);
    EXPECT_EQ(c.At(0, 15), Coded(0, 3)) << int(q);
  }
}

TEST(Context, DrawImagePart_IsWidenedToWholePixelsAndCut) {
  CodedImage img(4, 4);
  // Fractional edges are moved outwards to whole pixels, then the part is cut to the image. (-3,
  // -3)-(1, 1) leaves one pixel, which is spread over the whole destination, so both probes are
  // filled. A part starting at the right edge, an empty one and one with NaN leave nothing to
  // draw.
  struct Case {
    Rect Src;
    bool Draws;
    uint32_t TopLeft;
  } cases[] = {{{1.5, 1.25, 2.5, 2.75}, true, Coded(1, 1)},
               {{-3, -3, 1, 1}, true, Coded(0, 0)},
               {{4, 0, 9, 4}, false, 0},
               {{2, 2, 2, 2}, false, 0},
               {{NaN, 0, 2, 2}, false, 0}};
  for (const Case& k : cases) {
    PixelCanvas c(10, 10);
    c.Ctx.DrawImage(img.Image, k.Src, {0, 0, 8, 8}, 1, ImageQuality::Nearest);
    EXPECT_EQ(c.At(0, 0), k.TopLeft) << k.Src.Left;
    EXPECT_EQ(c.At(7, 7) != 0, k.Draws) << k.Src.Left;
    EXPECT_TRUE(Healthy(c.Ctx));
  }
  PixelCanvas c(10, 10);
  c.Ctx.DrawImage(img.Image, {1.5, 1.25, 2.5, 2.75}, {0, 0, 8, 8}, 1, ImageQuality::Nearest);
  // The widened part is 2 x 2 pixels over 8 x 8, so the far corner shows its last pixel.
  EXPECT_EQ(c.At(7, 7), Coded(2, 2));  // (1.5, 1.25)-(2.5, 2.75) widens to (1, 1)-(3, 3)
}

TEST(Context, DrawImageOfItsOwnTarget_ReadsThePixelsAsTheyWere) {
  PixelCanvas c(10, 20);
  HalfRedHalfBlue(c);
  // The picture is the canvas itself, moved down by 5; the five rows that would fall below the
  // canvas are cut off.
  c.Ctx.DrawImage(c.Target, {0, 0, 10, 20}, {0, 5, 10, 25}, 1, ImageQuality::Nearest);
  ExpectShiftedDownByFive(c);
}

TEST(Context, Reset_DropsClipMatrixAndSavedStates) {
  PixelCanvas c(20, 20);
  c.Ctx.Save();
  c.Ctx.ClipRect({0, 0, 1, 1});
  // The second save is made under this unusable matrix, so Reset has to get out of nested states,
  // a tiny clip and a blocked matrix together.
  c.Ctx.SetMatrix(Scaling(0));
  c.Ctx.Save();
  c.Ctx.Reset();
  EXPECT_EQ(c.Ctx.SaveDepth(), 0);
  EXPECT_FALSE(c.Ctx.Restore());
  EXPECT_TRUE(c.Ctx.MatrixUsable());
  c.Ctx.SetFillColor(Green_);
  c.FillRect({10, 10, 11, 11});
  EXPECT_EQ(c.At(10, 10), 0xFF00FF00u);
  EXPECT_TRUE(Healthy(c.Ctx));
}

namespace {

// One misuse of a Context and what is expected right after it. Do runs on a fresh context, and
// nothing it does may stop later drawing for good.
struct Poison {
  std::string Name;
  std::function<void(Context&)> Do;
  bool BlanksWhileHeld;  // drawing stays off until a usable matrix is set
};

const Poison Poisons[] = {
    {"scale 0", [](Context& c) { c.SetMatrix(Scaling(0)); }, true},
    {"NaN matrix",
     [](Context& c) {
       c.SetMatrix({1, 0, 0, NaN, 0, 0});
     },
     true},
    {"infinite offset", [](Context& c) { c.SetMatrix(Translation(Inf, 0)); }, true},
    {"inverse overflows",
     [](Context& c) {
       // The determinant is 1e-310, not zero, but its inverse exceeds the largest double, so a
       // test for zero alone would let this matrix through.
       c.SetMatrix({1e-310, 0, 0, 1, 0, 0});
     },
     true},
    {"rank one",
     [](Context& c) {
       // The determinant is 1 * 4 - 2 * 2 = 0 although no entry is zero: the plane collapses onto
       // a line.
       c.SetMatrix({1, 2, 2, 4, 0, 0});
     },
     true},
    {"multiplied to scale 0",
     [](Context& c) {
       // The argument is harmless looking on its own call path but flattens x, so the product has
       // to be checked as well as a matrix set directly.
       c.MultiplyMatrix({0, 0, 0, 1, 0, 0});
     },
     true},
    {"negative dash",
     [](Context& c) {
       // Cairo answers negative lengths, and dashes that are all zero, with its sticky error, so
       // such a list must not reach it.
       c.SetDash(std::vector<double>{-1, 2}, 0);
     },
     false},
    {"all-zero dash",
     [](Context& c) {
       c.SetDash(std::vector<double>{0, 0}, 0);
     },
     false},
    {"NaN dash",
     [](Context& c) {
       c.SetDash(std::vector<double>{NaN, 2}, NaN);
     },
     false},
    {"restore without save", [](Context& c) { EXPECT_FALSE(c.Restore()); }, false},
    {"NaN path point",
     [](Context& c) {
       c.MoveTo(0, 0);
       c.LineTo(NaN, 4);
       c.LineTo(4, 4);
       c.Fill();
     },
     false},
    {"NaN stroke settings",
     [](Context& c) {
       c.SetLineWidth(NaN);
       c.SetMiterLimit(NaN);
       c.SetStrokeColor({NaN, 2, -1, NaN});
       c.AddRect({0, 0, 3, 3});
       c.Stroke();
     },
     false},
    {"NaN gradient",
     [](Context& c) {
       c.SetFillGradient({NaN, 0}, {1, 1}, [](double) { return Rgba{1, 0, 0, 1}; });
       c.AddRect({0, 0, 3, 3});
       c.Fill();
     },
     false},
    {"empty stretched image",
     [](Context& c) {
       // Static, because the image stays set as the fill source after this function has returned.
       // The area is 0 wide, which leaves no scale to stretch by.
       static uint32_t px = 0xFFFFFFFF;
       c.SetFillImage(Surface(&px, 1, 1), ImageFill::Stretch, {5, 5, 5, 9});
       c.AddRect({0, 0, 3, 3});
       c.Fill();
     },
     false},
};

}  // namespace

TEST(Context, StickyErrorGuards_LeaveTheContextUsable) {
  for (const Poison& p : Poisons) {
    // The canvas is used in three parts of 10 pixels: a fill while the poison still holds, a fill
    // after a usable matrix is set, and a stroke.
    PixelCanvas c(30, 10);
    p.Do(c.Ctx);
    c.Ctx.SetFillColor(Red_);
    c.FillRect({0, 0, 10, 10});
    // Unusable matrices must draw nothing, while the other poisons must not have hindered this
    // fill at all.
    EXPECT_EQ(c.At(5, 5) == 0, p.BlanksWhileHeld) << p.Name;
    c.Ctx.SetMatrix(Matrix::Identity());
    c.Ctx.SetFillColor(Blue_);
    c.FillRect({10, 0, 20, 10});
    EXPECT_EQ(c.At(15, 5), 0xFF0000FFu) << p.Name;
    c.Ctx.SetStrokeColor(Green_);
    c.Ctx.SetLineWidth(2);
    c.Ctx.MoveTo(20, 5);
    c.Ctx.LineTo(30, 5);
    c.Ctx.Stroke();
    EXPECT_EQ(c.At(25, 4), 0xFF00FF00u) << p.Name;  // unusable dashes stroke solid
    EXPECT_EQ(c.At(29, 5), 0xFF00FF00u) << p.Name;
    EXPECT_TRUE(Healthy(c.Ctx)) << p.Name;
  }
}

TEST(Context, ClipsWithoutArea_TakeEverythingAwayUntilRestored) {
  struct Case {
    const char* Name;
    std::function<void(Context&)> Clip;
  } cases[] = {
      {"under scale 0",
       [](Context& c) {
         // The clip is made while the matrix is unusable and has no area. Setting a usable matrix
         // afterwards must not bring the area back.
         c.SetMatrix(Scaling(0));
         c.ClipRect({0, 0, 10, 10});
         c.SetMatrix(Matrix::Identity());
       }},
      {"NaN rectangle",
       [](Context& c) {
         c.ClipRect({NaN, 0, 10, 10});
       }},
      {"no rectangles", [](Context& c) { c.ClipRects({}); }},
  };
  for (const Case& k : cases) {
    PixelCanvas c(20, 10);
    c.Ctx.SetFillColor(Red_);
    c.Ctx.Save();
    k.Clip(c.Ctx);
    c.FillRect({0, 0, 20, 10});
    EXPECT_EQ(c.At(5, 5), 0u) << k.Name;
    // Restoring is the way back here: a clip can be narrowed but not widened within the same
    // state.
    EXPECT_TRUE(c.Ctx.Restore());
    c.FillRect({0, 0, 20, 10});
    EXPECT_EQ(c.At(5, 5), 0xFFFF0000u) << k.Name;
    EXPECT_TRUE(Healthy(c.Ctx)) << k.Name;
  }
}

TEST(Context, SavedMatrixUsability_ComesBackWithRestore) {
  PixelCanvas c(20, 10);
  c.Ctx.SetFillColor(Red_);
  c.Ctx.SetMatrix(Scaling(0));
  // Saves the state with the unusable matrix, so the Restore below must block drawing again
  // although a usable one was set meanwhile. The second half goes the other way: a usable matrix
  // is saved, NaN is set, and Restore must allow drawing again.
  c.Ctx.Save();
  c.Ctx.SetMatrix(Matrix::Identity());
  c.FillRect({0, 0, 5, 10});
  c.Ctx.Restore();
  EXPECT_FALSE(c.Ctx.MatrixUsable());
  c.FillRect({5, 0, 10, 10});
  c.Ctx.SetMatrix(Matrix::Identity());
  c.Ctx.Save();
  c.Ctx.SetMatrix({NaN, 0, 0, 1, 0, 0});
  c.Ctx.Restore();
  c.FillRect({10, 0, 15, 10});
  EXPECT_EQ(c.At(2, 5), 0xFFFF0000u);
  EXPECT_EQ(c.At(7, 5), 0u);
  EXPECT_EQ(c.At(12, 5), 0xFFFF0000u);
}

namespace {

// Shares bands out in uneven runs, each on a thread of its own at once, and counts the runs.
struct ThreadedBands {
  // Shared, so that a copy of the runner counts into the same number the test reads afterwards.
  std::shared_ptr<std::atomic<int>> Count = std::make_shared<std::atomic<int>>(0);
  void operator()(int Bands, int64_t, const std::function<void(int, int)>& Run) const {
    // For 10 bands the cuts are 0, 1, 3, 4, 5, 8 and 10, giving runs of 1, 2, 1, 1, 3 and 2 bands.
    // Cuts that coincide make an empty run, which is passed over below.
    const int cuts[] = {0, Bands / 7, Bands / 3, Bands / 3 + 1, Bands / 2, Bands * 4 / 5, Bands};
    std::vector<std::thread> threads;
    for (size_t i = 0; i + 1 < std::size(cuts); ++i)
      if (cuts[i] < cuts[i + 1]) {
        ++*Count;
        // first and last are copied because the loop moves on while the thread runs; Run can be
        // taken by reference because the threads are joined before this call returns.
        threads.emplace_back([&Run, first = cuts[i], last = cuts[i + 1]] { Run(first, last); });
      }
    for (std::thread& t : threads) t.join();
  }
};

// Every band in one run on the calling thread, as on a machine of one CPU.
void BandsInOrder(int Bands, int64_t, const std::function<void(int, int)>& Run) { Run(0, Bands); }

// Opaque noise, so that a band drawn over the wrong rows or blended twice shows.
void Noise(PixelCanvas& C) {
  // A fixed start gives each canvas the same noise, without which the buffers couldn't be
  // compared.
  uint32_t s = 12345;
  for (uint32_t& p : C.Pixels) {
    s = s * 1664525u + 1013904223u;
    p = 0xFF000000u | (s >> 8);
  }
  // The pixels were written past cairo, which has to be told before it draws on them.
  C.Target.MarkDirty();
}

}  // namespace

// A large drawing shared out in bands gives the pixels drawn at once (to rounding), whatever the source, matrix and
// clip (each band makes a clip at fractions of a pixel again), and exactly the same pixels however the bands are
// shared out; what cannot be shared out (an operator beyond plain drawing) is drawn at once.
TEST(Context, LargeDrawingsInBands_GiveThePixelsDrawnAtOnce) {
  const int W = 1500, H = 1000;
  // Alpha is 0xC0, 192, and the mask 0xBF keeps each colour at 191 or less, as premultiplied
  // pixels need: no colour above its alpha.
  std::vector<uint32_t> photo(size_t(640) * 480);
  for (int y = 0; y < 480; ++y)
    for (int x = 0; x < 640; ++x)
      photo[size_t(y) * 640 + x] =
          0xC0000000u | uint32_t((x * 7) & 0xBF) << 16 | uint32_t((y * 5) & 0xBF) << 8 | uint32_t((x ^ y) & 0xBF);
  Surface image(photo.data(), 640, 480);
  std::vector<uint32_t> large(size_t(1300) * 900);
  for (size_t i = 0; i < large.size(); ++i) large[i] = 0xFF000000u | uint32_t(i * 2654435761u >> 8);
  Surface largeImage(large.data(), 1300, 900);
  // Banded says whether the runner has to be called at all for this drawing.
  struct Case {
    const char* Name;
    std::function<void(Context&)> Draw;
    bool Banded;
    int Levels = 2;  // of rounding from the drawing made at once
  };
  const Case cases[] = {
      {"a translucent ellipse, scaled and moved, clipped to whole pixels",
       [](Context& C) {
         C.ClipRect({100, 37, 1400, 951});
         C.SetMatrix({1.7, 0, 0, 1.3, 13.25, -7.5});
         C.SetFillColor({0.2, 0.6, 0.9, 0.55});
         C.AddEllipse({10.3, 20.7, 800.1, 700.9});
         C.Fill();
       },
       true},
      {"a gradient over a turned square",
       [](Context& C) {
         // 0.8 and 0.6 make a pure turn, as their squares add up to 1. The square's slanted edges
         // then cross from one band into the next.
         C.SetMatrix({0.8, 0.6, -0.6, 0.8, 700, -200});
         C.SetFillGradient({0, 0}, {900, 900}, [](double T) { return Rgba{T, 1 - T, 0.5, 0.4 + 0.6 * T}; });
         C.AddRect({0, 0, 900, 900});
         C.Fill();
       },
       true},
      {"a photo stretched smaller over a rounded card",
       [&](Context& C) {
         C.SetFillImage(image, ImageFill::Stretch, {50.5, 40.25, 1450.5, 990.75});
         C.AddEllipse({30, 20, 1480, 999});
         C.Fill();
       },
       true},
      {"a photo tiled",
       [&](Context& C) {
         // The area is as large as the photo but starts at (-13, -7), so the canvas needs tiles in
         // three columns and three rows, and their seams fall at no special place within a band.
         C.SetFillImage(image, ImageFill::Tile, {-13, -7, 627, 473}, ImageQuality::Nearest);
         C.AddRect({0, 0, 1500, 1000});
         C.Fill();
       },
       true},
      {"a photo drawn larger at a fraction of a pixel, translucent",
       [&](Context& C) {
         C.DrawImage(image, {3, 2, 600, 470}, {0.5, 10.25, 1499.5, 990.5}, 0.7, ImageQuality::Smooth);
       },
       true},
      {"a photo drawn smaller under a moving matrix",
       [&](Context& C) {
         C.SetMatrix({0.9, 0, 0, 0.9, 20.5, 3.25});
         C.DrawImage(image, {0, 0, 640, 480}, {0, 0, 1300, 1050}, 1, ImageQuality::Smooth);
       },
       true},
      {"a cleared rectangle at fractions of a pixel, turned a little",
       [](Context& C) {
         C.SetMatrix({0.99, 0.05, -0.05, 0.99, 0, 0});
         C.ClearRect({40.5, 30.25, 1450.75, 960.5});
       },
       true},
      {"a small fill",
       [](Context& C) {
         C.SetFillColor({1, 0, 0, 0.5});
         // Under 200 pixels each way, this is to be drawn at once, so the runner must not be
         // called.
         C.AddRect({10.5, 10.5, 200, 200});
         C.Fill();
       },
       false},
      {"a clip at a fraction of a pixel",
       [](Context& C) {
         C.ClipRect({100.5, 37.25, 1400, 951});
         C.SetFillColor({0.2, 0.6, 0.9, 0.55});
         C.AddEllipse({10.3, 20.7, 1400.1, 900.9});
         C.Fill();
       },
       true},
      // As a scaled card's effect pictures are drawn: a picture at its own size within clips that a scale leaves at
      // fractions of a pixel, one of them given up again.
      {"a picture at its own size within scaled clips, one of them restored away",
       [&](Context& C) {
         C.SetMatrix({3.37, 0, 0, 3.37, 0, 0});
         C.ClipRect({10.1, 5.3, 420.7, 290.2});
         C.Save();
         // Scaled, this clip ends near (102, 102). A band that still applied it after the Restore
         // would lose nearly the whole picture.
         C.ClipRect({0, 0, 30.3, 30.3});
         C.Restore();
         C.SetMatrix({1.5, 0.2, -0.2, 1.5, 9.5, 3});
         C.ClipRects(std::vector<Rect>{{40.25, -20, 500, 300.5}, {600, 100.75, 900.5, 620}});
         C.SetMatrix(Matrix::Identity());
         // 1300 x 900 pixels go to a rectangle of the same size at whole positions. Nothing is
         // resampled, so the bands must match the single drawing exactly.
         C.DrawImage(largeImage, {0, 0, 1300, 900}, {101, 53, 1401, 953}, 1, ImageQuality::Smooth);
       },
       true, 0},
      {"a translucent picture at its own size and a cleared rectangle within a clip turned a little",
       [&](Context& C) {
         C.SetMatrix({0.99, 0.05, -0.05, 0.99, 0, 0});
         C.ClipRect({30.5, 20.25, 1460.75, 970.5});
         C.SetMatrix(Matrix::Identity());
         C.DrawImage(largeImage, {0, 0, 1300, 900}, {111, 67, 1411, 967}, 0.7, ImageQuality::Nearest);
         C.ClearRect({700.5, 500.25, 1300, 900});
       },
       true, 0},
  };
  for (const Case& k : cases) {
    // The first canvas gets no runner and is the reference; the others get the same drawing in
    // threads and in a single run.
    PixelCanvas once(W, H), banded(W, H), inOrder(W, H);
    for (PixelCanvas* c : {&once, &banded, &inOrder}) Noise(*c);
    ThreadedBands bands;
    banded.Ctx.SetBandRunner(bands);
    inOrder.Ctx.SetBandRunner(BandsInOrder);
    for (PixelCanvas* c : {&once, &banded, &inOrder}) {
      k.Draw(c->Ctx);
      // Brings pending drawing into the pixel buffers, which are compared directly below.
      c->Target.Flush();
    }
    EXPECT_EQ(*bands.Count > 0, k.Banded) << k.Name;
    // No tolerance here: how the bands are grouped into runs must not change a single pixel, or
    // results would vary with the number of threads.
    EXPECT_EQ(testsupport::FirstDifference(banded.Pixels, inOrder.Pixels), -1) << k.Name;
    // Cairo steps through a source from where each band starts: a level or two of rounding, nothing more; none
    // where nothing is resampled.
    EXPECT_LE(testsupport::Difference(once.Pixels, banded.Pixels).Largest, k.Levels) << k.Name;
    EXPECT_TRUE(Healthy(banded.Ctx)) << k.Name;
  }
}

namespace {

// While set, surfaces made over these pixels, past their first row, fail as they do when memory runs out: every
// band of a drawing into them but one starting at the top.
std::atomic<const unsigned char*> GFailFrom{nullptr}, GFailTo{nullptr};
// Atomic, since the surfaces are made on the band threads.
std::atomic<int> GFailed{0};

}  // namespace

// Carries the name of cairo's own function, so calls that the dynamic linker resolves reach this
// one first. It passes them on to the real one, which dlsym finds as the next definition after
// this.
extern "C" cairo_surface_t* cairo_image_surface_create_for_data(unsigned char* Data, cairo_format_t Format, int Width,
                                                                int Height, int Stride) {
  using TCreate = cairo_surface_t* (*)(unsigned char*, cairo_format_t, int, int, int);
  static const auto real = reinterpret_cast<TCreate>(dlsym(RTLD_NEXT, "cairo_image_surface_create_for_data"));
  const unsigned char* from = GFailFrom.load();
  // A surface starting exactly at from is let through; that is the top band or one over the whole
  // canvas. Surfaces over other buffers, such as the pictures or the other canvas, lie outside the
  // range.
  if (from && Data > from && Data < GFailTo.load()) {
    ++GFailed;
    // The size of -1 makes cairo itself return a surface in its error state, not a null pointer,
    // just as callers would meet it in a real failure.
    return real(Data, Format, -1, -1, Stride);
  }
  return real(Data, Format, Width, Height, Stride);
}

// A band whose context cannot be made is not left out: the drawing comes out as if every band drew, whether it
// fills, draws a picture or clears.
TEST(Context, BandsWhoseContextsCannotBeMade_AreDrawnAllTheSame) {
  const int W = 1500, H = 1000;
  std::vector<uint32_t> photo(size_t(640) * 480);
  for (size_t i = 0; i < photo.size(); ++i) photo[i] = 0xFF000000u | uint32_t(i * 2654435761u >> 8);
  const Surface image(photo.data(), 640, 480);
  const std::pair<const char*, std::function<void(Context&)>> cases[] = {
      {"a gradient",
       [](Context& C) {
         C.SetFillGradient({0, 0}, {W, H}, [](double T) { return Rgba{T, 1 - T, 0.5, 0.9}; });
         C.AddRect({10.5, 3.25, W - 7.5, H - 2.5});
         C.Fill();
       }},
      {"a picture",
       [&](Context& C) {
         C.DrawImage(image, {0, 0, 640, 480}, {5.5, 2.25, W - 3.5, H - 1.5}, 0.8, ImageQuality::Smooth);
       }},
      {"a clear",
       [](Context& C) {
         C.ClearRect({20.5, 10.25, W - 30.5, H - 20.75});
       }},
  };
  for (const auto& [name, draw] : cases) {
    PixelCanvas whole(W, H), failing(W, H);
    for (PixelCanvas* c : {&whole, &failing}) {
      Noise(*c);
      // Both canvases are drawn in bands, so the failed surfaces are the only difference between
      // them.
      c->Ctx.SetBandRunner(ThreadedBands{});
    }
    draw(whole.Ctx);
    const auto* pixels = reinterpret_cast<const unsigned char*>(failing.Pixels.data());
    // The end of the range and the count are set before GFailFrom, which switches the failures on;
    // a thread that sees it set also finds a matching end.
    GFailTo = pixels + failing.Pixels.size() * 4;
    GFailed = 0;
    GFailFrom = pixels;
    draw(failing.Ctx);
    // Switched off before the next case makes its canvases, which might be given the same memory.
    GFailFrom = nullptr;
    // Without a failed surface the comparison below would prove nothing.
    EXPECT_GT(GFailed.load(), 0) << name;
    for (PixelCanvas* c : {&whole, &failing}) c->Target.Flush();
    // The rows the failed bands held are drawn by the caller's context, which rounds as the once drawn does.
    EXPECT_LE(testsupport::Difference(whole.Pixels, failing.Pixels).Largest, 2) << name;
    EXPECT_TRUE(Healthy(failing.Ctx)) << name;
  }
}
