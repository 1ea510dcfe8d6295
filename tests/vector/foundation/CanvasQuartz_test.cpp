/*
 * Draws shapes, strokes, gradients, bitmaps and clips on small canvases and checks single pixels,
 * mostly ones whose coverage can be worked out by hand. TPaper draws into a bitmap read with At
 * and Alpha, while a buffered canvas is read from Buffer() at row * width + column; a few tests
 * use both because the two can behave differently. Pixels are premultiplied, with alpha in the top
 * byte, then red, green and blue. Tables of cases make new canvases for each row, so no state
 * carries over. The later tests cover size limits, equal output at different CPU counts, drawing
 * time and canvases whose bitmap changes or goes away.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "CanvasTestUtil.h"
#include "ValueFixtures.h"
#include "support/CpuClock.h"
#include "support/OnCpus.h"
#include "support/PixelCompare.h"
#include "support/TestFilter.h"

namespace {

using canvastest::Channel;
using canvastest::MakeBufferedCanvas;
using canvastest::TPaper;

constexpr float NaN = std::numeric_limits<float>::quiet_NaN();

TEST(CanvasQuartz, IdentityMatrixFillsTheTopRowsInMemory) {
  TPaper paper(100, 50);
  paper.Canvas->Fill().SetColorValue(0xFF0000FF);
  paper.Canvas->FillRect(MakeRect(0, 0, 10, 10), 0, 0, AllCorners, 1);
  EXPECT_EQ(paper.At(5, 0), 0xFF0000FFu);
  EXPECT_EQ(paper.At(9, 9), 0xFF0000FFu);
  EXPECT_EQ(paper.At(5, 10), 0u);
  // Rows 40 to 49 are where the fill would land if y ran upwards, so a blank pixel here shows that
  // row 0 is the top. Row 10 is blank because a rectangle's bottom edge is not part of it.
  EXPECT_EQ(paper.At(5, 45), 0u);
}

TEST(CanvasQuartz, PureColoursComeThroughUnchanged) {
  // Red and blue alone would reveal swapped channels, and a colour conversion on the way would
  // show up as a value slightly off.
  const TvxColor colours[] = {0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0xFFFFFFFF, 0xFF000000};
  for (TvxColor colour : colours) {
    TPaper paper(4, 4);
    paper.Canvas->Fill().SetColorValue(colour);
    paper.Canvas->FillRect(MakeRect(0, 0, 4, 4), 0, 0, AllCorners, 1);
    EXPECT_EQ(paper.At(2, 2), colour) << std::hex << colour;
  }
}

TEST(CanvasQuartz, OpacityScalesTheColoursAlphaByTruncation) {
  const auto c = ColorToCGComponents(0x80FF0000, 0.5f);
  EXPECT_FLOAT_EQ(c[0], 1.0f);
  EXPECT_FLOAT_EQ(c[1], 0.0f);
  // Alpha 0x80 is 128, and half of it is 64. The components keep red at full strength; in the
  // bitmap red is multiplied by alpha, 255 * 64 / 255 = 64, so both bytes below read 0x40.
  EXPECT_FLOAT_EQ(c[3], 64.0f / 255.0f);
  TPaper paper(4, 4);
  paper.Canvas->Fill().SetColorValue(0x80FF0000);
  paper.Canvas->FillRect(MakeRect(0, 0, 4, 4), 0, 0, AllCorners, 0.5f);
  EXPECT_EQ(paper.At(1, 1), 0x40400000u);  // premultiplied
}

TEST(CanvasQuartz, FilledRectangleHasAntiAliasedEdges) {
  TPaper paper(40, 30);
  paper.Canvas->Fill().SetColorValue(0xFF000000);
  // The left edge at 10.5 covers half of column 10, hence an alpha near 128. The other edges lie
  // on whole pixels: columns 11 to 29 are full and column 30 is empty.
  paper.Canvas->FillRect(MakeRect(10.5f, 10, 30, 20), 0, 0, AllCorners, 1);
  EXPECT_EQ(paper.Alpha(9, 15), 0u);
  EXPECT_NEAR(static_cast<int>(paper.Alpha(10, 15)), 128, 3);
  EXPECT_EQ(paper.Alpha(11, 15), 255u);
  EXPECT_EQ(paper.Alpha(29, 19), 255u);
  EXPECT_EQ(paper.Alpha(30, 15), 0u);
  EXPECT_EQ(paper.Alpha(20, 20), 0u);
}

TEST(CanvasQuartz, CornerTypesCutTheRightPixels) {
  // FillRect (0, 0, 100, 50), radius 10, top-left corner only checked.
  struct TCase {
    const char* Name;
    TvxCornerType Type;
    // Corners missing from the set stay square: with the bottom right alone listed, (0, 0) is
    // filled while (98, 48) is cut away.
    TvxCorners Corners;
    int X, Y;
    bool Filled;
  } cases[] = {
      {"round corner pixel", vgCornerRound, AllCorners, 1, 1, false},
      {"round curve inside", vgCornerRound, AllCorners, 4, 4, true},
      {"round near the side", vgCornerRound, AllCorners, 2, 8, true},
      {"bevel cut", vgCornerBevel, AllCorners, 2, 2, false},
      {"bevel inside", vgCornerBevel, AllCorners, 6, 6, true},
      {"inner round hollow", vgCornerInnerRound, AllCorners, 5, 5, false},
      {"inner round hollow near the side", vgCornerInnerRound, AllCorners, 2, 8, false},
      {"inner round beyond", vgCornerInnerRound, AllCorners, 9, 9, true},
      {"inner line cut", vgCornerInnerLine, AllCorners, 6, 6, false},
      {"inner line step", vgCornerInnerLine, AllCorners, 2, 8, false},
      {"inner line beyond", vgCornerInnerLine, AllCorners, 9, 9, true},
      {"unknown type draws round", static_cast<TvxCornerType>(77), AllCorners, 1, 1, false},
      {"unknown type draws round inside", static_cast<TvxCornerType>(77), AllCorners, 2, 8, true},
      {"square without the corner", vgCornerRound, TvxCorners{vgCornerBottomRight}, 0, 0, true},
      {"other corner still shaped", vgCornerRound, TvxCorners{vgCornerBottomRight}, 98, 48, false},
  };
  // The pixels lie clear of the outline, so alpha is exactly 0 or 255. For the round corner,
  // centred on (10, 10), the nearest point of pixel (1, 1) is (2, 2), 11.3 away and outside radius
  // 10; the farthest point of pixel (4, 4) is 8.5 away and inside. The bevel cuts where x + y is
  // below 10: pixel (2, 2) reaches 6 at most, pixel (6, 6) starts at 12. The inner round is
  // measured from the rectangle's corner: pixel (5, 5) ends 8.5 away and is hollow, pixel (9, 9)
  // starts 12.7 away and is filled.
  for (const TCase& k : cases) {
    TPaper paper(100, 50);
    paper.Canvas->Fill().SetColorValue(0xFF000000);
    paper.Canvas->FillRect(MakeRect(0, 0, 100, 50), 10, 10, k.Corners, 1, k.Type);
    if (k.Filled)
      EXPECT_EQ(paper.Alpha(k.X, k.Y), 255u) << k.Name;
    else
      EXPECT_EQ(paper.Alpha(k.X, k.Y), 0u) << k.Name;
  }
}

TEST(CanvasQuartz, LargeRadiiMeetInTheMiddle) {
  TPaper paper(100, 50);
  paper.Canvas->FillRect(MakeRect(0, 0, 100, 50), 80, 80, AllCorners, 1);
  // Both radii become half the sides: an ellipse-like shape touching the middle of each side.
  EXPECT_EQ(paper.Alpha(50, 25), 255u);
  // The outline just touches the top side here, so the pixel may be partly covered and is merely
  // required to have ink.
  EXPECT_GT(paper.Alpha(50, 0), 0u);
  // With radii cut to 50 and 25 the shape is centred on (50, 25). The pixel's nearest point is (9,
  // 5), and (41 / 50)² + (20 / 25)² is about 1.31, above 1 and so outside. Uncut radii of 80 would
  // not describe this shape.
  EXPECT_EQ(paper.Alpha(8, 4), 0u);
}

TEST(CanvasQuartz, EllipseFillsInsideWithAnAntiAliasedRim) {
  TPaper paper(100, 50);
  paper.Canvas->Fill().SetColorValue(0xFF00FF00);
  // The centre is (50.5, 25) and the half axes are 40 and 15. The half-pixel offset puts the
  // leftmost point in the middle of column 10; the rim curves away within the row, which takes a
  // little off the half coverage and explains the wide tolerance.
  paper.Canvas->FillEllipse(MakeRect(10.5f, 10, 90.5f, 40), 1);
  EXPECT_EQ(paper.At(50, 25), 0xFF00FF00u);
  EXPECT_EQ(paper.Alpha(12, 12), 0u);
  EXPECT_EQ(paper.Alpha(9, 25), 0u);
  EXPECT_NEAR(static_cast<int>(paper.Alpha(10, 24)), 128, 30);  // the leftmost point splits pixel 10

  TPaper outline(100, 50);
  outline.Canvas->StrokeThickness = 2;
  outline.Canvas->DrawEllipse(MakeRect(10, 10, 90, 40), 1);
  EXPECT_EQ(outline.Alpha(50, 25), 0u);
  // A stroke lies half on each side of its outline: with thickness 2 the top at y = 10 inks rows 9
  // and 10, while the middle stays empty.
  EXPECT_GT(outline.Alpha(50, 10), 100u);
}

TEST(CanvasQuartz, DashedStrokeScalesThePatternAndAdjustsForRoundCaps) {
  // A horizontal line of thickness 2 along y = 10, dash (3, 1): 6 on, 2 off with flat caps; 4 + 4 with round
  // caps, which add a half thickness at each end, so the ink still shows about 6 on, 2 off.
  struct TCase {
    TvxStrokeCap Cap;
    int X;
    bool Ink;
  } cases[] = {{vgCapFlat, 2, true},  {vgCapFlat, 5, true},   {vgCapFlat, 6, false},  {vgCapFlat, 7, false},
               {vgCapFlat, 9, true},  {vgCapRound, 2, true},  {vgCapRound, 5, false}, {vgCapRound, 6, false},
               {vgCapRound, 9, true}, {vgCapRound, 13, false}};
  for (const TCase& k : cases) {
    TPaper paper(80, 20);
    TvxCanvas& c = *paper.Canvas;
    c.StrokeThickness = 2;
    c.StrokeCap = k.Cap;
    c.SetStrokeDash(vgDashDash);
    c.DrawPolygon({{0, 10}, {80, 10}}, 1);
    // Row 9 is the upper half of the stroke. Flat caps ink 0 to 6 and go on from 8, so columns 6
    // and 7 are bare. With round caps the dashes run 0 to 4 and 8 to 12, and each cap adds 1: ink
    // ends at 5, starts again at 7 and ends at 13, leaving columns 5, 6 and 13 bare.
    EXPECT_EQ(paper.Alpha(k.X, 9) > 0, k.Ink) << "cap " << k.Cap << " x " << k.X;
  }
}

TEST(CanvasQuartz, GradientFillUsesTheGradientsColoursAlongItsAxis) {
  TPaper paper(120, 80);
  TvxCanvas& c = *paper.Canvas;
  c.Fill().SetStyle(vgBrushGradient);  // black at 0 to white at 1, from (0, 0) to (0, 1)
  c.FillRect(MakeRect(0, 0, 100, 50), 0, 0, AllCorners, 1);
  // The centre of row 25 is 25.5 of 50 down the rectangle, about 0.51 of the way from black to
  // white, which gives roughly 130 against the expected 127.
  const uint32_t mid = paper.At(10, 25);
  EXPECT_NEAR(Channel(mid, 16), 0x7F, 3);
  EXPECT_EQ(paper.At(90, 25), mid);  // constant along x
  EXPECT_EQ(Channel(mid, 24), 255u);

  // In the 50-high rectangle the axis now runs from 12.5 to 37.5, so row 5 lies before its start
  // and row 45 beyond its end.
  c.Fill().Gradient().StartPosition().SetY(0.25f);
  c.Fill().Gradient().StopPosition().SetY(0.75f);
  c.FillRect(MakeRect(0, 0, 100, 50), 0, 0, AllCorners, 1);
  EXPECT_EQ(paper.At(50, 5), 0xFF000000u);  // held at the end colours beyond the axis
  EXPECT_EQ(paper.At(50, 45), 0xFFFFFFFFu);

  // The next fill is half transparent and would blend with what the earlier fills left, so the
  // bitmap is emptied first.
  paper.Bitmap.Clear(0);
  c.Fill().Gradient().StartPosition().SetY(0);
  c.Fill().Gradient().StopPosition().SetX(1);
  c.Fill().Gradient().StopPosition().SetY(0);
  // The axis is relative to the rectangle: column 60 is 50.5 of 100 along it, and column 12 is
  // just past the start although the rectangle begins at x = 10.
  c.FillRect(MakeRect(10, 20, 110, 70), 0, 0, AllCorners, 0.5f);
  EXPECT_LT(Channel(paper.At(12, 40), 16), 10);
  EXPECT_NEAR(Channel(paper.At(60, 40), 16), 0x3F, 4);  // half grey at half opacity, premultiplied
  EXPECT_EQ(paper.At(60, 30), paper.At(60, 60));
  EXPECT_NEAR(static_cast<int>(paper.Alpha(60, 40)), 127, 1);
}

TEST(CanvasQuartz, ClippedFillStaysInsideTheClip) {
  TPaper paper(100, 100);
  TvxCanvas& c = *paper.Canvas;
  const int32_t s = c.SaveState();
  c.IntersectClipRect(MakeRect(10, 10, 30, 30));
  c.FillRect(MakeRect(0, 0, 100, 100), 0, 0, AllCorners, 1);
  EXPECT_EQ(paper.Alpha(20, 20), 255u);
  EXPECT_EQ(paper.Alpha(5, 20), 0u);
  // The clip's right edge is exclusive: column 29 is the last one painted.
  EXPECT_EQ(paper.Alpha(30, 20), 0u);
  c.RestoreState(s);

  TPaper excluded(100, 100);
  excluded.Canvas->ExcludeClipRect(MakeRect(10, 10, 20, 20));
  excluded.Canvas->FillRect(MakeRect(0, 0, 100, 100), 0, 0, AllCorners, 1);
  EXPECT_EQ(excluded.Alpha(15, 15), 0u);
  // One point on each side of the hole and one far away, so that an exclusion cutting off a whole
  // strip would be noticed.
  for (auto [x, y] : {std::pair{5, 15}, {25, 15}, {15, 5}, {15, 25}, {90, 90}}) EXPECT_EQ(excluded.Alpha(x, y), 255u);
}

TEST(CanvasQuartz, ClipRectsActOnlyOnBufferedCanvases) {
  auto buffered = MakeBufferedCanvas(40, 20);
  const TvxRect rects[] = {MakeRect(0, 0, 10, 20), MakeRect(30, 0, 40, 20)};
  // The rectangles act as a union, leaving the band from 10 to 30 unpainted. Column 20 is in that
  // band: bare now, painted once the clip is reset.
  buffered->SetClipRects(rects);
  buffered->FillRect(MakeRect(0, 0, 40, 20), 0, 0, AllCorners, 1);
  EXPECT_EQ(buffered->Buffer()[10 * 40 + 5] >> 24, 255u);
  EXPECT_EQ(buffered->Buffer()[10 * 40 + 20], 0u);
  EXPECT_EQ(buffered->Buffer()[10 * 40 + 35] >> 24, 255u);
  buffered->ResetClipRect();
  buffered->SetMatrix(IdentityMatrix);
  buffered->FillRect(MakeRect(0, 0, 40, 20), 0, 0, AllCorners, 1);
  EXPECT_EQ(buffered->Buffer()[10 * 40 + 20] >> 24, 255u);

  TPaper paper(40, 20);  // effect bitmaps are never clipped this way
  paper.Canvas->SetClipRects(rects);
  paper.Canvas->FillRect(MakeRect(0, 0, 40, 20), 0, 0, AllCorners, 1);
  EXPECT_EQ(paper.Alpha(20, 10), 255u);
}

TEST(CanvasQuartz, MultiplyMatrixAppliesItsMatrixFirst) {
  const TvxMatrix translate{1, 0, 0, 0, 1, 0, 100, 50, 1};
  const TvxMatrix scale{2, 0, 0, 0, 2, 0, 0, 0, 1};
  TPaper paper(120, 60);
  auto buffered = MakeBufferedCanvas(120, 60);
  for (TvxCanvas* c : {paper.Canvas, buffered.get()}) {
    c->SetMatrix(translate);
    c->MultiplyMatrix(scale);
    // Points pass through the scale first and then the translation. The small square from 1 to 1.5
    // becomes 2 to 3 and then 102 to 103 across, 52 to 53 down: exactly one pixel. The opposite
    // order would send it to 202 and beyond, off both canvases.
    EXPECT_EQ(c->Matrix(), MatrixMultiply(scale, translate));
    c->FillRect(MakeRect(1, 1, 1.5f, 1.5f), 0, 0, AllCorners, 1);
  }
  EXPECT_EQ(paper.Alpha(102, 52), 255u);
  EXPECT_EQ(paper.Alpha(101, 51), 0u);
  EXPECT_EQ(paper.Alpha(103, 53), 0u);
  EXPECT_EQ(buffered->Buffer()[52 * 120 + 102] >> 24, 255u);
}

TEST(CanvasQuartz, NothingLeavesTheCanvasBlankForGood) {
  // Each of these once put cairo into a sticky error state; the canvas must draw normally afterwards.
  struct TCase {
    const char* Name;
    // The lambdas capture nothing, so they convert to plain function pointers. Each gets a canvas
    // that no other case has used.
    void (*Provoke)(TvxCanvas&);
  } cases[] = {
      {"singular matrix",
       [](TvxCanvas& c) {
         c.SetMatrix(TvxMatrix{0, 0, 0, 0, 0, 0, 0, 0, 1});
       }},
      {"non-finite matrix",
       [](TvxCanvas& c) {
         c.SetMatrix(TvxMatrix{NaN, 0, 0, 0, 1, 0, 0, 0, 1});
       }},
      {"multiply by zero",
       [](TvxCanvas& c) {
         c.MultiplyMatrix(TvxMatrix{0, 0, 0, 0, 0, 0, 0, 0, 1});
       }},
      {"all-zero dash",
       [](TvxCanvas& c) {
         c.SetStrokeDash(vgDashCustom);
         // The entries add up to zero, so stepping along the line by this pattern would never
         // advance.
         c.DashArray = {0, 0};
         c.StrokeThickness = 1;
         c.DrawLine({0, 0}, {5, 5}, 1);
       }},
      {"negative and NaN dash",
       [](TvxCanvas& c) {
         c.SetStrokeDash(vgDashCustom);
         c.DashArray = {-1, NaN};
         c.StrokeThickness = 1;
         c.DrawLine({0, 0}, {5, 5}, 1);
       }},
      {"round-cap dots with thickness 0",
       [](TvxCanvas& c) {
         c.StrokeCap = vgCapRound;
         c.SetStrokeDash(vgDashDot);
         c.DrawLine({0, 0}, {5, 5}, 1);
       }},
      {"restore after reset",
       [](TvxCanvas& c) {
         const int32_t s = c.SaveState();
         // The reset comes between saving and restoring, and the same state is then restored
         // twice. Neither may upset the canvas, even though the second call names a state already
         // used.
         c.ResetClipRect();
         c.RestoreState(s);
         c.RestoreState(s);
       }},
      {"NaN coordinates",
       [](TvxCanvas& c) {
         c.FillRect(MakeRect(NaN, 0, 5, 5), 2, 2, AllCorners, 1);
         c.FillEllipse(MakeRect(0, NaN, 5, 5), 1);
         TvxPathData p;
         p.MoveTo({0, 0});
         p.LineTo({NaN, 3});
         p.CurveTo({1, 1}, {2, 2}, {3, 3});
         c.FillPath(p, MakeRect(0, 0, 4, NaN), 1);
         // The canvas is handed its own bitmap as the source, together with a destination that has
         // no valid right edge.
         c.DrawBitmap(c.Bitmap(), MakeRect(0, 0, NaN, 2), MakeRect(0, 0, 3, 3), 1);
       }},
      {"empty ellipse", [](TvxCanvas& c) { c.FillEllipse(MakeRect(3, 3, 3, 3), 1); }},
  };
  for (const TCase& k : cases) {
    auto buffered = MakeBufferedCanvas(10, 10);
    TPaper paper(10, 10);
    for (TvxCanvas* c : {buffered.get(), paper.Canvas}) {
      k.Provoke(*c);
      // The dash, matrix and fill colour are set afresh because the cases change the first two.
      // Cap and thickness stay as the case left them, which does not matter to a fill. A lasting
      // error in the drawing layer would leave the pixel without its green.
      c->SetStrokeDash(vgDashSolid);
      c->SetMatrix(IdentityMatrix);
      c->Fill().SetColorValue(0xFF00FF00);
      c->FillRect(MakeRect(0, 0, 10, 10), 0, 0, AllCorners, 1);
    }
    // Index 55 is row 5, column 5 of the 10-wide buffer, the same spot as the one read from the
    // paper.
    EXPECT_EQ(buffered->Buffer()[55], 0xFF00FF00u) << k.Name;
    EXPECT_EQ(paper.At(5, 5), 0xFF00FF00u) << k.Name;
  }
}

TEST(CanvasQuartz, BrushesThatSetNoColourPaintNothing) {
  struct TCase {
    const char* Name;
    void (*Set)(TvxBrush&);
  } cases[] = {
      {"none", [](TvxBrush& b) { b.SetStyle(vgBrushNone); }},
      {"unresolved resource",
       [](TvxBrush& b) {
         b.SetStyle(vgBrushResource);
         b.Resource().SetResourceName("NoSuchBrushAnywhere");
       }},
      {"visual", [](TvxBrush& b) { b.SetStyle(vgBrushVisual); }},
  };
  for (const TCase& k : cases) {
    TPaper paper(10, 10);
    TvxCanvas& c = *paper.Canvas;
    c.Fill().SetColorValue(0xFFFF0000);
    c.FillRect(MakeRect(0, 0, 2, 2), 0, 0, AllCorners, 1);  // leaves red as the context's last fill
    k.Set(c.Fill());
    c.FillRect(MakeRect(4, 4, 10, 10), 0, 0, AllCorners, 1);
    c.FillEllipse(MakeRect(4, 4, 10, 10), 1);
    // Both shapes cover this pixel. If such a brush left the previous paint in place, it would
    // come out red.
    EXPECT_EQ(paper.At(7, 7), 0u) << k.Name;
  }
}

TEST(CanvasQuartz, ResourceBrushesTakeOnTheBrushTheyName) {
  TFreeLater<TTestBrushObject> accent(new TTestBrushObject(nullptr));
  // The object carries its name before the canvas's brushes refer to it; what links them is that
  // name, not a pointer.
  accent->SetResourceName("accent");
  accent->Brush.SetColorValue(0xFF0000FF);
  TPaper paper(40, 40);
  TvxCanvas& c = *paper.Canvas;
  for (TvxBrush* b : {&c.Fill(), &c.Stroke()}) {
    b->SetStyle(vgBrushResource);
    b->Resource().SetResourceName("accent");
  }
  c.FillRect(MakeRect(10, 10, 30, 30), 0, 0, AllCorners, 1);
  c.StrokeThickness = 2;
  c.DrawRect(MakeRect(4, 4, 36, 36), 0, 0, AllCorners, 1);
  EXPECT_EQ(paper.At(20, 20), 0xFF0000FFu);
  // The stroke of thickness 2 along y = 4 inks rows 3 and 4, and this column is far from the
  // corners.
  EXPECT_EQ(paper.At(20, 4), 0xFF0000FFu);
  // From then on the canvas's brushes are copies of the named one.
  EXPECT_EQ(c.Fill().Style(), vgBrushSolid);
  EXPECT_EQ(c.Stroke().Style(), vgBrushSolid);
  EXPECT_EQ(c.Stroke().ColorValue(), 0xFF0000FFu);
}

TEST(CanvasQuartz, GradientAndBitmapStrokesPaintWithTheirPattern) {
  TPaper paper(100, 20);
  TvxCanvas& c = *paper.Canvas;
  c.Stroke().SetStyle(vgBrushGradient);  // black at the top to white at the bottom of the rectangle
  c.StrokeThickness = 4;
  c.DrawRect(MakeRect(10, 4, 90, 16), 0, 0, AllCorners, 1);
  EXPECT_EQ(paper.Alpha(50, 4), 255u);
  // With thickness 4 the top stroke covers rows 2 to 5 and the bottom one rows 14 to 17. Row 3 is
  // therefore near the dark end of the gradient and row 16 near the light end.
  EXPECT_LT(Channel(paper.At(50, 3), 16), 60);
  EXPECT_GT(Channel(paper.At(50, 16), 16), 200);

  TvxBitmap one(1, 1);
  one.GetScanline(0)[0] = 0xFF00FF00;
  TPaper tiled(40, 40);
  tiled.Canvas->Stroke().SetStyle(vgBrushBitmap);
  tiled.Canvas->Stroke().Bitmap().SetBitmap(one);
  tiled.Canvas->StrokeThickness = 2;
  tiled.Canvas->DrawEllipse(MakeRect(5, 5, 35, 35), 1);
  // A single green pixel repeated along the outline amounts to a solid colour, so the exact value
  // can be expected on the ring, while the middle stays bare.
  EXPECT_EQ(tiled.At(20, 5), 0xFF00FF00u);
  EXPECT_EQ(tiled.At(20, 20), 0u);
}

TEST(CanvasQuartz, BitmapFillsTileOriginalAndStretch) {
  TvxBitmap tile(16, 16);
  // Green holds column * 16 and blue holds row * 16, so a drawn pixel tells which tile pixel it
  // came from.
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 16; ++x) tile.GetScanline(y)[x] = 0xFF000000u | static_cast<uint32_t>(x * 16 << 8 | y * 16);

  TPaper tiled(40, 30);
  tiled.Canvas->Fill().SetStyle(vgBrushBitmap);
  tiled.Canvas->Fill().Bitmap().SetBitmap(tile);
  tiled.Canvas->FillRect(MakeRect(0, 0, 30, 20), 0, 0, AllCorners, 0.25f);  // no opacity on bitmap fills
  // The default mode repeats the tile: 17 is one past a full 16, so it shows row 1, column 1. In
  // the next check column 29 is 13 into the second tile. The exact values also prove that the
  // opacity of 0.25 had no effect.
  EXPECT_EQ(tiled.At(17, 17), tile.GetScanline(1)[1]);
  EXPECT_EQ(tiled.At(29, 3), tile.GetScanline(3)[13]);
  EXPECT_EQ(tiled.At(31, 3), 0u);  // the last column is cut by the rectangle

  TvxBitmap dot(1, 1);
  dot.GetScanline(0)[0] = 0xFF804020;
  TPaper large(2000, 2000);
  large.Canvas->Fill().SetStyle(vgBrushBitmap);
  large.Canvas->Fill().Bitmap().SetBitmap(dot);
  large.Canvas->FillRect(MakeRect(0, 0, 2000, 2000), 0, 0, AllCorners, 1);
  // The far corner is reached only if the single pixel is repeated across the whole four million.
  EXPECT_EQ(large.At(1999, 1999), 0xFF804020u);

  TPaper original(120, 70);
  original.Canvas->Fill().SetStyle(vgBrushBitmap);
  original.Canvas->Fill().Bitmap().SetBitmap(tile);
  original.Canvas->Fill().Bitmap().SetWrapMode(vgWrapTileOriginal);
  original.Canvas->FillRect(MakeRect(4, 4, 104, 54), 0, 0, AllCorners, 1);
  EXPECT_EQ(original.At(4, 4), tile.GetScanline(0)[0]);
  // This mode draws the tile once, from the rectangle's corner at 4. Its last pixel, 15, lands on
  // 4 + 15 = 19, and from 20 on nothing is painted.
  EXPECT_EQ(original.At(19, 19), tile.GetScanline(15)[15]);
  EXPECT_EQ(original.At(21, 21), 0u);

  TPaper stretched(120, 70);
  stretched.Canvas->Fill().SetStyle(vgBrushBitmap);
  stretched.Canvas->Fill().Bitmap().SetBitmap(tile);
  stretched.Canvas->Fill().Bitmap().SetWrapMode(vgWrapTileStretch);
  stretched.Canvas->FillRect(MakeRect(4, 4, 104, 54), 0, 0, AllCorners, 1);
  EXPECT_EQ(stretched.Alpha(103, 53), 255u);
  EXPECT_EQ(stretched.Alpha(104, 54), 0u);
  // Sixteen columns spread over 100 make each 6.25 wide. Column 100 is 96.5 into the rectangle,
  // and 96.5 / 6.25 is 15.4, so it shows tile column 15 with green 15 * 16 = 240; the tolerance
  // allows for smoothing.
  EXPECT_NEAR(Channel(stretched.At(100, 8), 8), 240, 12);  // the right end shows the tile's last column
  EXPECT_NEAR(Channel(stretched.At(6, 50), 0), 240, 12);
}

TEST(CanvasQuartz, DrawBitmapScalesCutsAndFades) {
  TvxBitmap source(4, 6);
  // Red grows with the column by 60 and blue with the row by 40, so each source pixel has a colour
  // of its own.
  for (int y = 0; y < 6; ++y)
    for (int x = 0; x < 4; ++x) source.GetScanline(y)[x] = 0xFF000000u | static_cast<uint32_t>(x * 60 << 16 | y * 40);

  TPaper whole(40, 60);
  whole.Canvas->DrawBitmap(&source, MakeRect(0, 0, 4, 6), MakeRect(0, 0, 40, 60), 1, true);
  EXPECT_EQ(whole.At(5, 5), source.GetScanline(0)[0]);
  EXPECT_EQ(whole.At(35, 55), source.GetScanline(5)[3]);
  // At ten times the size each source pixel becomes a 10 x 10 block: (15, 25) lies in the middle
  // of the block for column 1, row 2. Exact equality means that no neighbour was blended in.
  EXPECT_EQ(whole.At(15, 25), source.GetScanline(2)[1]);

  TPaper half(40, 60);
  // The top three rows alone fill the 60-high target, 20 pixels each. Row 0 must show source row 0
  // and row 59 source row 2, with nothing from row 3 leaking in at the bottom.
  half.Canvas->DrawBitmap(&source, MakeRect(0, 0, 4, 3), MakeRect(0, 0, 40, 60), 1, true);
  EXPECT_EQ(half.At(25, 0), source.GetScanline(0)[2]);
  EXPECT_EQ(half.At(25, 59), source.GetScanline(2)[2]);

  TPaper faded(40, 60);
  faded.Canvas->DrawBitmap(&source, MakeRect(0, 0, 4, 6), MakeRect(10, 10, 30, 50), 0.5f, false);
  EXPECT_NEAR(static_cast<int>(faded.Alpha(20, 30)), 128, 1);
  EXPECT_EQ(faded.Alpha(9, 30), 0u);
  EXPECT_EQ(faded.Alpha(10, 30), faded.Alpha(20, 30));  // crisp along the destination's edge

  TvxBitmap empty(0, 0);
  TPaper none(4, 4);
  // Neither a missing bitmap nor a source part of zero size may draw anything or raise an error.
  none.Canvas->DrawBitmap(nullptr, MakeRect(0, 0, 1, 1), MakeRect(0, 0, 4, 4), 1);
  none.Canvas->DrawBitmap(&source, MakeRect(2, 2, 2, 2), MakeRect(0, 0, 4, 4), 1);  // an empty part
  EXPECT_EQ(canvastest::InkOf(none.Bitmap).Any(), false);
}

// Wider or taller than the drawing layer takes in one piece: the picture is drawn in pieces, and the pieces must
// meet without a seam wherever their edge lands, on a whole pixel or between two.
TEST(CanvasQuartz, PicturesBeyondTheDrawingLimitDrawScaledWithoutSeams) {
  constexpr int32_t Long = 40000, Short = 3, Bands = 8, Shown = 400;
  // Each band is 40000 / 8 = 5000 pixels long in the picture and 400 / 8 = 50 pixels long once
  // drawn, a reduction of 100 to 1.
  constexpr int32_t Band = Long / Bands, ShownBand = Shown / Bands;
  const uint32_t colours[Bands] = {0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0xFFFFFF00,
                                   0xFF00FFFF, 0xFFFF00FF, 0xFF808080, 0xFF204060};
  struct TCase {
    bool Wide;
    float Shift;  // of the destination along the long side
    bool HighSpeed;
  } cases[] = {{true, 0, false}, {true, 0.5f, false}, {true, 0.3f, true}, {false, 0, false}, {false, 0.5f, true}};
  for (const TCase& k : cases) {
    TvxBitmap picture(k.Wide ? Long : Short, k.Wide ? Short : Long);
    for (int32_t along = 0; along < Long; ++along)
      for (int32_t across = 0; across < Short; ++across) {
        const int32_t x = k.Wide ? along : across, y = k.Wide ? across : along;
        picture.GetScanline(y)[x] = colours[along / Band];
      }
    // The extra pixel along the long side gives room to a destination moved by up to half a pixel.
    TPaper paper(k.Wide ? Shown + 1 : Short, k.Wide ? Short : Shown + 1);
    const TvxRect dst =
        k.Wide ? MakeRect(k.Shift, 0, Shown + k.Shift, Short) : MakeRect(0, k.Shift, Short, Shown + k.Shift);
    paper.Canvas->DrawBitmap(&picture, MakeRect(0, 0, picture.Width(), picture.Height()), dst, 1, k.HighSpeed);
    // Pieces meet at 163.84 and 327.68 (plus the shift), inside the fourth and seventh bands.
    for (int32_t b = 0; b < Bands; ++b)
      for (int32_t along = b * ShownBand + 2; along < (b + 1) * ShownBand - 1; ++along)
        for (int32_t across = 0; across < Short; ++across) {
          // The outermost pixels of each band are skipped because the shift and the smoothing may
          // mix two bands there. The places where pieces meet lie well inside a band, so a seam
          // would show as a wrong colour in a run that should be even.
          const uint32_t got = k.Wide ? paper.At(along, across) : paper.At(across, along);
          ASSERT_EQ(got, colours[b]) << (k.Wide ? "wide" : "tall") << " shift " << k.Shift << " at " << along;
        }
    // A part small enough for one piece still comes from its own place far along the picture.
    const TvxRect lastBands =
        k.Wide ? MakeRect(Long - 2 * Band, 0, Long, Short) : MakeRect(0, Long - 2 * Band, Short, Long);
    paper.Canvas->DrawBitmap(&picture, lastBands, dst, 1, k.HighSpeed);
    // The last two bands, 10000 pixels, now fill the target, with their border at 200. Pixel 198
    // must still show the seventh colour and pixel 398 the eighth; an offset lost along the way
    // would bring up other bands.
    const int32_t nearEnd = Shown - 2, nearMiddle = Shown / 2 - 2;
    EXPECT_EQ(k.Wide ? paper.At(nearEnd, 1) : paper.At(1, nearEnd), colours[Bands - 1]);
    EXPECT_EQ(k.Wide ? paper.At(nearMiddle, 1) : paper.At(1, nearMiddle), colours[Bands - 2]);
  }
}

// A large drawing into a bitmap, or into the pixels a layer keeps, is shared out among as many threads as there are
// CPUs, and cairo rounds from where each band starts: the same drawing must give the same bytes on a machine of any
// size, or one project exported on two machines gives two files, and the same bytes into either. Every count is
// drawn on any machine, the threads sharing the CPUs there are.
TEST(CanvasQuartz, ALargeDrawingGivesTheSameBytesAtEveryCpuCount) {
  constexpr int32_t W = 4000, H = 3000;
  TvxBitmap photo(1531, 1103);
  uint32_t seed = 2024;
  for (int32_t y = 0; y < photo.Height(); ++y)
    for (int32_t x = 0; x < photo.Width(); ++x) {
      // A fixed seed makes the same noise on each run. The unsigned product wraps around at 32
      // bits by definition, so the result is equal on all machines. The top byte of the seed
      // becomes the photo's blue channel.
      seed = seed * 1664525u + 1013904223u;
      photo.GetScanline(y)[x] = 0xFF000000u | uint32_t(x * 3 & 0xFF) << 16 | uint32_t(y * 5 & 0xFF) << 8 | seed >> 24;
    }
  const auto draw = [&](bool IntoPixels) {
    std::vector<uint32_t> pixels;
    std::unique_ptr<TvxCanvas> layer;
    std::unique_ptr<TPaper> paper;
    TvxCanvas* c = nullptr;
    if (IntoPixels) {
      pixels.assign(size_t(W) * H, 0);
      layer = MakeBufferedCanvas(1, 1);
      // The canvas starts as 1 x 1 and is then pointed at the vector's memory. The vector must
      // keep its size from here until the drawing is done, or the canvas would write to memory
      // that has moved.
      layer->DrawInto(pixels.data(), W, H);
      layer->SetMatrix(IdentityMatrix);
      c = layer.get();
    } else {
      paper = std::make_unique<TPaper>(W, H);
      c = paper->Canvas;
    }
    c->Fill().SetStyle(vgBrushGradient);
    TvxGradient& g = c->Fill().Gradient();
    g.Points().GetPoint(0)->SetColorValue(0xFF203040);
    g.Points().GetPoint(1)->SetColorValue(0xFFF0C080);
    g.StopPosition().SetX(1);
    g.StopPosition().SetY(0.7f);
    // Fractional edges, rounded corners, a slanted gradient and opacity, followed by a smoothed
    // enlargement at fractional positions: drawing in which a small difference in rounding changes
    // a byte.
    c->FillRect(MakeRect(10.5f, 7.25f, W - 13.5f, H - 9.75f), 60, 60, AllCorners, 0.9f);
    c->DrawBitmap(&photo, MakeRect(0, 0, photo.Width(), photo.Height()), MakeRect(150.3f, 120.6f, 3810.7f, 2790.2f),
                  0.85f, false);
    if (IntoPixels) return pixels;
    return std::vector<uint32_t>(paper->Bitmap.ConstBits(), paper->Bitmap.ConstBits() + size_t(W) * H);
  };
  std::vector<uint32_t> alone;
  // The reference is drawn into a bitmap on one CPU; each result below is compared with it.
  testsupport::OnOneCpu([&] { alone = draw(false); });
  for (const int cpus : {1, 2, 3, 4, 6})
    for (const bool intoPixels : {false, true}) {
      // Into a layer's pixels: as alone, and on threads.
      if (cpus == 1 ? !intoPixels : intoPixels && cpus != 4) continue;
      std::vector<uint32_t> got;
      testsupport::OnCpus(cpus, [&] { got = draw(intoPixels); });
      ASSERT_EQ(got.size(), alone.size());
      const testsupport::TPixelDifference d = testsupport::Difference(got, alone);
      EXPECT_EQ(d.Pixels, 0u) << "of " << got.size() << " pixels at " << cpus << " CPUs, by up to " << d.Largest
                              << " levels, " << (intoPixels ? "into a layer's pixels" : "into a bitmap");
    }
}

TEST(CanvasQuartz, ACanvasBeyondTheDrawingLimitIsRefusedAtCreation) {
  // Installed before a canvas is asked for, so that the bitmap and DefaultCanvasClass() both use
  // this kind.
  InstallQuartzCanvas();
  TvxBitmap wide(40000, 1);
  try {
    // The bitmap may be this wide; asking for its canvas is what fails. A try block is used
    // instead of EXPECT_THROW because the message is checked too: it has to name the size.
    wide.Canvas();
    ADD_FAILURE() << "a canvas into 40000 x 1 pixels was made";
  } catch (const ECanvasError& e) {
    EXPECT_NE(std::string(e.what()).find("40000 x 1"), std::string::npos) << e.what();
  }
  EXPECT_THROW(DefaultCanvasClass()->CreateFromWindow(2, 40000), ECanvasError);

  auto buffered = MakeBufferedCanvas(20, 10);
  EXPECT_THROW(buffered->ResizeBuffer(40000, 10), ECanvasError);
  // A refused resize must change nothing: the old width is kept, and the fill below still reaches
  // index 199, the last pixel of 20 x 10. The fill is white because no colour was set.
  EXPECT_EQ(buffered->Width(), 20);
  buffered->FillRect(MakeRect(0, 0, 20, 10), 0, 0, AllCorners, 1);
  EXPECT_EQ(buffered->Buffer()[199], 0xFFFFFFFFu) << "the refused resize left the canvas drawing";

  TPaper widest(32767, 1);  // the limit itself draws, to its last pixel
  widest.Canvas->FillRect(MakeRect(0, 0, 32767, 1), 0, 0, AllCorners, 1);
  EXPECT_EQ(widest.At(32766, 0), 0xFFFFFFFFu);
}

TEST(CanvasQuartz, DrawingItsOwnBitmapReadsACopy) {
  TPaper paper(20, 10);
  paper.Canvas->Fill().SetColorValue(0xFFFF0000);
  paper.Canvas->FillRect(MakeRect(0, 0, 10, 10), 0, 0, AllCorners, 1);
  // Source and destination are two halves of the same pixels, so the red on the left must be read
  // correctly while the right half is being written.
  paper.Canvas->DrawBitmap(&paper.Bitmap, MakeRect(0, 0, 10, 10), MakeRect(10, 0, 20, 10), 1, true);
  EXPECT_EQ(paper.At(15, 5), 0xFFFF0000u);
}

TEST(CanvasQuartz, PointInPathAgreesWithFillPath) {
  TvxPathData path;
  path.MoveTo({10, 10});
  path.LineTo({20, 10});
  path.CurveTo({20, 16}, {14, 20}, {10, 20});
  path.ClosePath();
  // Both calls map the path's bounds, (10, 10) to (20, 20), onto this rectangle: three times the
  // width and twice the height. Asking about the unmapped path would disagree with the picture.
  const TvxRect where = MakeRect(5, 5, 35, 25);
  TPaper paper(40, 30);
  paper.Canvas->FillPath(path, where, 1);
  int checked = 0;
  for (int y = 0; y < 30; ++y)
    for (int x = 0; x < 40; ++x) {
      const uint32_t a = paper.Alpha(x, y);
      if (a != 0 && a != 255) continue;  // edge pixels answer either way
      // The question is put for the pixel's centre, half a pixel in from its corner; for a pixel
      // that is fully covered or fully empty, this must match the fill.
      EXPECT_EQ(paper.Canvas->PointInPath({x + 0.5f, y + 0.5f}, where, path), a == 255) << x << "," << y;
      ++checked;
    }
  // Guards against a loop that skips nearly everything: more than 1000 of the 1200 pixels must
  // have had a clear answer.
  EXPECT_GT(checked, 1000);
  EXPECT_FALSE(paper.Canvas->PointInPath({20, 15}, where, TvxPathData()));
}

TEST(CanvasQuartz, PathsMapTheirBoundsOntoTheRectangleAndDropAnIncompleteCurve) {
  TvxPathData path;
  path.MoveTo({10, 10});
  path.LineTo({20, 10});
  path.LineTo({20, 20});
  path.LineTo({10, 20});
  path.ClosePath();
  // The lone record draws nothing but still counts in the bounds, lowering the bottom from 20 to
  // 30. Without it the square would be stretched over the full 100 rows and (25, 55) would be
  // filled.
  path.Points().push_back({vgPathPointCurveTo, {15, 30}});  // a curve without its last two records
  TPaper paper(100, 100);
  paper.Canvas->FillPath(path, MakeRect(0, 0, 50, 100), 1);
  // Bounds (10, 10, 20, 30) onto (0, 0, 50, 100): the square becomes (0, 0, 50, 50).
  EXPECT_EQ(paper.Alpha(25, 25), 255u);
  EXPECT_EQ(paper.Alpha(25, 55), 0u);
  EXPECT_EQ(paper.Alpha(55, 25), 0u);
}

TEST(CanvasQuartz, LineStrokesAClosedFigureWithJoinsAtItsEnds) {
  // Round caps would reach two pixels past each end; the line's ends are joins of the doubled-back figure.
  struct TCase {
    TvxStrokeJoin Join;
    bool PastTheEnds;
  } cases[] = {{vgJoinMiter, false}, {vgJoinBevel, false}, {vgJoinRound, true}};
  for (const TCase& k : cases) {
    TPaper paper(40, 20);
    paper.Canvas->StrokeThickness = 4;
    paper.Canvas->StrokeCap = vgCapRound;
    paper.Canvas->StrokeJoin = k.Join;
    paper.Canvas->DrawLine({10, 10}, {30, 10}, 1);
    EXPECT_EQ(paper.Alpha(20, 9), 255u);
    // Column 8 lies between 1 and 2 pixels before the start, within half the thickness, so a round
    // end inks it and the other joins do not. Column 31 is its counterpart past the end at 30.
    EXPECT_EQ(paper.Alpha(8, 9) > 0, k.PastTheEnds) << k.Join;
    EXPECT_EQ(paper.Alpha(31, 10) > 0, k.PastTheEnds) << k.Join;
  }
}

TEST(CanvasQuartz, DashedLineKeepsItsGaps) {
  // Doubled back, the return pass would lay its dashes over the gaps of the first for most lengths.
  for (float length : {80.0f, 77.0f}) {
    for (TvxStrokeCap cap : {vgCapFlat, vgCapRound}) {
      TPaper paper(100, 10);
      TvxCanvas& c = *paper.Canvas;
      c.StrokeThickness = 2;
      c.StrokeCap = cap;
      c.SetStrokeDash(vgDashDash);
      // The pattern is 6 on, 2 off, so column 70 is 6 into its period, a gap, and column 73 is 1
      // into the next, a dash. With length 80 a return pass would ink 80 to 74 and then 72 to 66,
      // covering the gap at 70.
      c.DrawLine({0, 5}, {length, 5}, 1);
      EXPECT_EQ(paper.Alpha(6, 4), 0u) << length << " cap " << cap;
      EXPECT_EQ(paper.Alpha(70, 4), 0u) << length << " cap " << cap;
      EXPECT_EQ(paper.Alpha(3, 4), 255u) << length << " cap " << cap;
      EXPECT_EQ(paper.Alpha(73, 4), 255u) << length << " cap " << cap;
    }
  }
}

// The thread's own work: a busy machine does not add to it.
double SecondsFor(const std::function<void()>& Work) {
  const auto start = testsupport::ThreadCpuTime();
  Work();
  return std::chrono::duration<double>(testsupport::ThreadCpuTime() - start).count();
}
// What a stroke may take, stated for the program and scaled for the sanitizers' build.
constexpr double QuickSeconds = 0.5 * testsupport::SanitizedSlowdown;

// Strokes far beyond anything visible once ran for minutes or broke the pixels' surface for good; each must
// finish quickly, paint what it stands for, and leave the canvas drawing normally.
TEST(CanvasQuartz, HugeStrokesFinishQuicklyAndTheCanvasDrawsAfterwards) {
  // A short outline text of a hundred segments, each 4 million long, back and forth from the canvas.
  std::string zigzag = "M 0,2 ";
  // Odd steps run out to x = 4000000 and even ones come back to (0, 2), 400 million units in
  // total. At thickness 0.2 the dash pattern repeats every 0.8, so laying out each dash would mean
  // about 500 million of them.
  for (int k = 1; k <= 100; ++k) zigzag += k % 2 ? "L 4000000,8 " : "L 0,2 ";
  struct TCase {
    const char* Name;
    float Thickness;
    TvxStrokeCap Cap;
    TvxStrokeJoin Join;
    TvxStrokeDash Dash;
    bool Zigzag;
  } cases[] = {
      {"thickness 1e13, round", 1e13f, vgCapRound, vgJoinRound, vgDashSolid, false},
      {"thickness 1e14, round", 1e14f, vgCapRound, vgJoinRound, vgDashSolid, false},
      {"thickness 1e14, miter", 1e14f, vgCapFlat, vgJoinMiter, vgDashSolid, false},
      {"thickness 1e30, dashed", 1e30f, vgCapFlat, vgJoinMiter, vgDashDash, false},
      {"thin dashes along a long path", 0.2f, vgCapFlat, vgJoinMiter, vgDashDash, true},
      {"thin round dots along a long path", 0.2f, vgCapRound, vgJoinRound, vgDashDot, true},
  };
  for (const TCase& k : cases) {
    TPaper paper(10, 10);
    TvxCanvas& c = *paper.Canvas;
    c.Stroke().SetColorValue(0xFF0000FF);
    c.StrokeThickness = k.Thickness;
    c.StrokeCap = k.Cap;
    c.StrokeJoin = k.Join;
    c.SetStrokeDash(k.Dash);
    TvxPathData path;
    path.SetData(zigzag);
    const double seconds = SecondsFor([&] {
      if (k.Zigzag)
        c.DrawPath(path, path.GetBounds(), 1);
      else
        c.DrawLine({4, 4}, {6, 6}, 1);
    });
    EXPECT_LT(seconds, QuickSeconds) << k.Name;
    // The dashed path begins on the canvas with a dash, so some ink must be there. The dotted one
    // is held to the time, the hit test and the later fill, but not to visible ink.
    if (k.Zigzag && k.Dash == vgDashDash) {
      EXPECT_TRUE(canvastest::InkOf(paper.Bitmap).Any()) << k.Name << ": the path starts with a dash";
    } else if (!k.Zigzag) {
      // The corner pixel is far from the short diagonal line in the middle, so it is painted only
      // if the enormous width is really honoured.
      EXPECT_EQ(paper.At(0, 9), 0xFF0000FFu) << k.Name << ": a stroke this wide covers the canvas";
    }
    bool hit = false;
    // The zigzag encloses no area and passes y = 2 at this x, 3 units from the point, so a hit can
    // come only from the stroke's width. The huge thicknesses reach the point; 0.2 does not.
    EXPECT_LT(SecondsFor([&] { hit = c.PointInPath({5, 5}, path.GetBounds(), path); }), QuickSeconds) << k.Name;
    EXPECT_EQ(hit, !k.Zigzag) << k.Name << ": hit testing sees the same outline";
    c.SetStrokeDash(vgDashSolid);
    c.Fill().SetColorValue(0xFF00FF00);
    c.FillRect(MakeRect(0, 0, 10, 10), 0, 0, AllCorners, 1);
    EXPECT_EQ(paper.At(5, 5), 0xFF00FF00u) << k.Name;
  }
}

TEST(CanvasQuartz, BitmapCanvasesSurviveTheBitmapsPixelsChanging) {
  InstallQuartzCanvas();
  auto bitmap = std::make_unique<TvxBitmap>(8, 8);
  // A second canvas on the bitmap's pixels, owned by the test and not by the bitmap, so it can
  // outlive both the pixels and the bitmap.
  std::unique_ptr<TvxCanvas> own(DefaultCanvasClass()->CreateFromBitmap(*bitmap));
  own->FillRect(MakeRect(0, 0, 8, 8), 0, 0, AllCorners, 1);
  EXPECT_EQ(bitmap->GetScanline(4)[4], 0xFFFFFFFFu);
  ASSERT_NE(bitmap->Handle(), nullptr);
  bitmap->SetSize(16, 16);  // releases the handle; this canvas turns inert instead of writing freed memory
  EXPECT_EQ(bitmap->Handle(), nullptr);
  own->FillRect(MakeRect(0, 0, 8, 8), 0, 0, AllCorners, 1);
  // The resized bitmap starts out empty, and a zero here shows that the old canvas's fill did not
  // reach the new pixels.
  EXPECT_EQ(bitmap->GetScanline(4)[4], 0u);
  TvxCanvas* fresh = bitmap->Canvas();
  fresh->FillRect(MakeRect(0, 0, 16, 16), 0, 0, AllCorners, 1);
  EXPECT_EQ(bitmap->GetScanline(15)[15], 0xFFFFFFFFu);
  bitmap.reset();  // the bitmap goes first
  // There is nothing left to compare; the call must simply return without touching the released
  // pixels.
  own->FillRect(MakeRect(0, 0, 8, 8), 0, 0, AllCorners, 1);
}

// Callers keep a bitmap's canvas across anything that remakes its pixels, its own canvas's resize included.
TEST(CanvasQuartz, ABitmapsOwnCanvasFollowsItsPixelsForTheBitmapsLife) {
  InstallQuartzCanvas();
  testsupport::TTestFilterScope codec;
  TvxBitmap picture(7, 3);
  TMemoryStream pictureFile;
  picture.SaveToStream(pictureFile);
  const TvxBitmap source(9, 4);
  const std::vector<std::pair<const char*, std::function<void(TvxBitmap&)>>> remakes{
      {"SetSize", [](TvxBitmap& B) { B.SetSize(12, 5); }},
      {"Recreate", [](TvxBitmap& B) { B.Recreate(); }},
      {"Assign of another size", [&](TvxBitmap& B) { B.Assign(&source); }},
      {"LoadFromStream",
       [&](TvxBitmap& B) {
         // Saving leaves the position at the end of the stream, so it is set back before the
         // picture is read.
         pictureFile.SetPosition(0);
         B.LoadFromStream(pictureFile);
       }},
      {"its canvas resized, then assigned",
       [](TvxBitmap& B) {
         // The resize gives the canvas a size the bitmap does not have; assigning the canvas back
         // to its own bitmap brings the two together again.
         B.Canvas()->ResizeBuffer(6, 10);
         B.Assign(B.Canvas());
       }},
  };
  for (const auto& [name, remake] : remakes) {
    TvxBitmap b(4, 4);
    TvxCanvas* c = b.Canvas();
    ASSERT_NE(c, nullptr);
    // The colour is set once, before the pixels are remade, and not again. Finding it in the last
    // pixel below shows that the canvas kept its brush as well as its address.
    c->Fill().SetColorValue(0xFF0000FF);
    remake(b);
    ASSERT_EQ(b.Canvas(), c) << name;
    EXPECT_EQ(c->Width(), b.Width()) << name;
    EXPECT_EQ(c->Height(), b.Height()) << name;
    c->FillRect(MakeRect(0, 0, static_cast<float>(b.Width()), static_cast<float>(b.Height())), 0, 0, AllCorners, 1);
    // The bottom right pixel is painted only if the canvas covers the bitmap's new size and writes
    // to its present pixels.
    EXPECT_EQ(b.GetScanline(b.Height() - 1)[b.Width() - 1], 0xFF0000FFu) << name;
  }
}

}  // namespace
