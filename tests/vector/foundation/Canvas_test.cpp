/*
 * Checks how canvases keep drawing state, clear, fill, stroke and pass their pixels on, by drawing
 * small shapes and reading single pixels back. MakeBufferedCanvas gives a canvas that owns its
 * pixels, TPaper one that draws straight into a bitmap, and DefaultCanvasClass() one in the state
 * it has right after creation. Both helpers set or supply the identity matrix; a window canvas
 * made directly starts with a matrix of zeros, so tests that draw on one set it first. Buffer
 * pixels are 0xAARRGGBB words at index y * width + x.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "CanvasTestUtil.h"

namespace {

using canvastest::MakeBufferedCanvas;
using canvastest::TPaper;

TEST(Canvas, StartsWithTheDefaultDrawingState) {
  // This also installs the canvas class, which the DefaultCanvasClass() call below depends on.
  auto c = MakeBufferedCanvas(4, 4);
  std::unique_ptr<TvxCanvas> fresh(DefaultCanvasClass()->CreateFromWindow(3, 2));
  EXPECT_EQ(fresh->Matrix(), TvxMatrix{});  // all zeros until set
  EXPECT_EQ(fresh->Fill().Style(), vgBrushSolid);
  EXPECT_EQ(fresh->Fill().ColorValue(), 0xFFFFFFFFu);
  EXPECT_EQ(fresh->Stroke().ColorValue(), 0xFF000000u);
  EXPECT_EQ(fresh->StrokeThickness, 0.0f);
  EXPECT_EQ(fresh->StrokeDash(), vgDashSolid);
  EXPECT_EQ(fresh->Width(), 3);
  EXPECT_EQ(fresh->Height(), 2);
  EXPECT_NE(fresh->Buffer(), nullptr);  // the placeholder: not buffered at its resize
  EXPECT_EQ(fresh->Context(), nullptr);
}

TEST(Canvas, ResizeKeepsTheSameSizeAndMakesEmptySizesOnePixel) {
  auto c = MakeBufferedCanvas(8, 4);
  c->Fill().SetColorValue(0xFF00FF00);
  c->FillRect(MakeRect(0, 0, 8, 4), 0, 0, AllCorners, 1);
  // An equal size must keep both the allocation and what was drawn: the pointer stays the same,
  // and index 31 (3 * 8 + 7, the last pixel) is still green.
  const uint32_t* before = c->Buffer();
  c->ResizeBuffer(8, 4);
  EXPECT_EQ(c->Buffer(), before);
  EXPECT_EQ(c->Buffer()[31], 0xFF00FF00u);

  // Zero and negative sizes each become 1, so there is still one pixel to draw into. The fill
  // colour set before the resize still applies, and the oversized rectangle is cut to that pixel.
  c->ResizeBuffer(0, -3);
  EXPECT_EQ(c->Width(), 1);
  EXPECT_EQ(c->Height(), 1);
  c->SetMatrix(IdentityMatrix);
  c->FillRect(MakeRect(0, 0, 5, 5), 0, 0, AllCorners, 1);
  EXPECT_EQ(c->Buffer()[0], 0xFF00FF00u);
}

TEST(Canvas, ClearRectTruncatesLeftTopRoundsRightBottomAndClamps) {
  auto c = MakeBufferedCanvas(8, 6);
  // Left -5.5 truncates to -5 and is clamped to 0, top 2.4 truncates to 2, right 10.5 ends up
  // clamped to 8, and bottom 3.6 rounds to 4. The bottom edge is exclusive, so rows 2 and 3 are
  // cleared across the full width.
  c->ClearRect(MakeRect(-5.5f, 2.4f, 10.5f, 3.6f), 0xFF0000FF);
  for (int y = 0; y < 6; ++y)
    for (int x = 0; x < 8; ++x)
      EXPECT_EQ(c->Buffer()[y * 8 + x], (y == 2 || y == 3) ? 0xFF0000FFu : 0u) << x << "," << y;
}

TEST(Canvas, ClearRectStoresValidPremultipliedPixels) {
  // The hosts pass their fill colour with alpha cleared; a pixel of alpha 0 with colour would show as fringes.
  struct TCase {
    TvxColor Color;
    uint32_t Stored;
  } cases[] = {{0x00FF0000, 0}, {0x00123456, 0}, {0x80FF0000, 0x80800000}, {0xFF00FF00, 0xFF00FF00}};
  // Half-transparent red is stored as 0x80800000 because its red becomes 255 * 128 / 255 = 128.
  // Opaque colours are stored unchanged. Index 3 is the last pixel of the 2 x 2 buffer.
  for (const TCase& k : cases) {
    auto c = MakeBufferedCanvas(2, 2);
    c->ClearRect(MakeRect(0, 0, 2, 2), k.Color);
    EXPECT_EQ(c->Buffer()[3], k.Stored) << std::hex << k.Color;
  }
}

TEST(Canvas, ClearRectSurvivesNonFiniteEdgesAndLeavesBitmapsAlone) {
  auto c = MakeBufferedCanvas(4, 4);
  const float inf = std::numeric_limits<float>::infinity(), nan = std::numeric_limits<float>::quiet_NaN();
  // This call only has to return; its pixels are not checked, as the next one clears the whole
  // buffer. Infinite edges there clamp to the buffer, so the last pixel, index 15, gets the
  // colour.
  c->ClearRect(MakeRect(nan, -inf, inf, nan), 0xFFFFFFFF);
  c->ClearRect(MakeRect(-inf, -inf, inf, inf), 0xFF102030);
  EXPECT_EQ(c->Buffer()[15], 0xFF102030u);

  TPaper paper(4, 4);
  paper.Bitmap.Clear(0xFF112233);
  // On a bitmap's canvas ClearRect does nothing: a clear to 0 would otherwise have wiped the
  // colour that Bitmap.Clear stored.
  paper.Canvas->ClearRect(MakeRect(0, 0, 4, 4), 0);
  EXPECT_EQ(paper.At(2, 2), 0xFF112233u);
}

TEST(Canvas, CopyBufferToGivesCairoPixelsInMemoryOrder) {
  auto c = MakeBufferedCanvas(10, 10);
  c->Fill().SetColorValue(0xFFFF0000);
  c->FillRect(MakeRect(0, 0, 5, 5), 0, 0, AllCorners, 1);
  // The filler makes unwritten words visible. Pixel (7, 7) lies outside the red square and must
  // still change to 0, so the copy includes transparent pixels too.
  std::vector<uint32_t> out(100, 0xDEADBEEF);
  c->CopyBufferTo(out.data());
  EXPECT_EQ(out[2 * 10 + 2], 0xFFFF0000u);
  EXPECT_EQ(out[7 * 10 + 7], 0u);
  // 0xAARRGGBB as one word: blue, green, red, alpha in little-endian memory.
  uint8_t bytes[4];
  // Index 22 is pixel (2, 2), inside the red square.
  std::memcpy(bytes, &out[22], 4);
  EXPECT_EQ(bytes[0], 0x00);
  EXPECT_EQ(bytes[2], 0xFF);
  EXPECT_EQ(bytes[3], 0xFF);
}

TEST(Canvas, BufferedAfterTheLastResizeCopiesNothingAndDrawsNothing) {
  InstallQuartzCanvas();
  std::unique_ptr<TvxCanvas> c(DefaultCanvasClass()->CreateFromWindow(16, 16));
  c->Buffered = true;  // only the next resize that changes the size makes the buffer
  c->SetMatrix(IdentityMatrix);
  c->FillRect(MakeRect(0, 0, 16, 16), 0, 0, AllCorners, 1);
  c->ClearRect(MakeRect(0, 0, 16, 16), 0xFFFFFFFF);
  // The filler 7 must survive, since there is no real buffer to copy from.
  std::vector<uint32_t> out(256, 7);
  c->CopyBufferTo(out.data());
  EXPECT_EQ(out[255], 7u);
  TvxBitmap b(1, 1);
  b.Assign(c.get());  // would read 16 rows out of the 4-byte placeholder
  // The bitmap still takes the canvas size, but its pixels stay transparent.
  EXPECT_EQ(b.Width(), 16);
  EXPECT_EQ(b.GetScanline(15)[15], 0u);
}

TEST(Canvas, AssignToCopiesTheBufferIntoABitmapAndRefusesOtherTargets) {
  auto c = MakeBufferedCanvas(6, 3);
  c->Fill().SetColorValue(0xFF0000FF);
  // Only the bottom row is filled, so a copy that flipped the rows or shifted them by one would
  // fail the two pixel checks.
  c->FillRect(MakeRect(0, 2, 6, 3), 0, 0, AllCorners, 1);
  TvxBitmap b(1, 1);
  b.Assign(c.get());
  ASSERT_EQ(b.Width(), 6);
  ASSERT_EQ(b.Height(), 3);
  EXPECT_EQ(b.GetScanline(2)[5], 0xFF0000FFu);
  EXPECT_EQ(b.GetScanline(1)[5], 0u);

  TvxFont f;
  // FAIL() catches the case where Assign returns normally. The message has to name both the source
  // and the target class.
  try {
    f.Assign(c.get());
    FAIL() << "assigning a canvas to a font must raise";
  } catch (const EConvertError& e) {
    EXPECT_STREQ(e.what(), "Cannot assign a TvxCanvasQuartz to a TvxFont.");
  }
}

TEST(Canvas, FreeBufferLeavesNoContextBehind) {
  auto c = MakeBufferedCanvas(8, 8);
  ASSERT_NE(c->Context(), nullptr);
  c->Buffered = false;
  // The size has to differ from 8 x 8, because a resize to the current size keeps the existing
  // buffer.
  c->ResizeBuffer(9, 9);  // frees the buffer and its context; no new buffer while unbuffered
  EXPECT_EQ(c->Context(), nullptr);
  c->SetMatrix(IdentityMatrix);
  c->FillRect(MakeRect(0, 0, 9, 9), 0, 0, AllCorners, 1);  // nothing to draw into, and no freed memory touched
  c->FreeBuffer();
  EXPECT_EQ(c->Buffer(), nullptr);
}

TEST(Canvas, StrokeDashPresets) {
  auto c = MakeBufferedCanvas(2, 2);
  struct TCase {
    TvxStrokeDash Dash;
    std::vector<float> Array;
  } cases[] = {{vgDashDash, {3, 1}},
               {vgDashDot, {1, 1}},
               {vgDashDashDot, {3, 1, 1, 1}},
               {vgDashDashDotDot, {3, 1, 1, 1, 1, 1}},
               {vgDashSolid, {}}};
  for (const TCase& k : cases) {
    // A nonzero offset beforehand shows that choosing a preset resets it to 0. Each preset differs
    // from the style before it; that matters because choosing solid on a canvas that is already
    // solid clears nothing.
    c->DashOffset = 2;
    c->SetStrokeDash(k.Dash);
    EXPECT_EQ(c->DashArray, k.Array);
    EXPECT_EQ(c->DashOffset, 0.0f);
  }
  c->SetStrokeDash(vgDashCustom);
  c->DashArray = {5, 2};
  c->DashOffset = 1;
  // Choosing custom again must keep the caller's own array and offset, unlike the presets above.
  c->SetStrokeDash(vgDashCustom);
  EXPECT_EQ(c->DashArray, (std::vector<float>{5, 2}));
  EXPECT_EQ(c->DashOffset, 1.0f);
}

TEST(Canvas, SaveStatesAreReusedAndRestoreTheDrawingState) {
  TPaper paper(4, 4);
  TvxCanvas& c = *paper.Canvas;
  // Thickness and dash are changed before the saves, so the values checked after the restore can
  // only come from the saved entry and not from the defaults.
  c.StrokeThickness = 3;
  c.SetStrokeDash(vgDashDot);
  const int32_t first = c.SaveState();
  const int32_t second = c.SaveState();
  EXPECT_EQ(first, 0);
  EXPECT_EQ(second, 1);
  c.Fill().SetColorValue(0xFF123456);
  c.StrokeThickness = 9;
  c.SetStrokeDash(vgDashSolid);
  c.Font().SetSize(40);
  c.SetMatrix(TvxMatrix{2, 0, 0, 0, 2, 0, 0, 0, 1});
  // Restoring brings back the state and also frees entry 1. The next SaveState therefore returns 1
  // again, and the list stays at two entries instead of growing.
  c.RestoreState(second);
  EXPECT_EQ(c.Fill().ColorValue(), 0xFFFFFFFFu);
  EXPECT_EQ(c.StrokeThickness, 3.0f);
  EXPECT_EQ(c.StrokeDash(), vgDashDot);
  EXPECT_EQ(c.DashArray, (std::vector<float>{1, 1}));
  EXPECT_EQ(c.Font().Size(), 11.0f);
  EXPECT_EQ(c.Matrix(), IdentityMatrix);
  EXPECT_EQ(c.SaveState(), second);  // the freed entry is reused
  EXPECT_EQ(c.SaveStates().size(), 2u);
  // Index 5 is beyond the two entries and must be ignored.
  c.RestoreState(5);
  c.RestoreState(second);
  c.RestoreState(second);  // already free: nothing happens
  c.RestoreState(first);
  // An Index of -1 marks an entry as free.
  EXPECT_EQ(c.SaveStates()[0].Index, -1);
}

TEST(Canvas, RestoringASolidStateStrokesSolidAgain) {
  // Otherwise the dash set after the save outlives the restore, and SetStrokeDash(vgDashSolid) cannot clear it
  // because the canvas already counts as solid.
  TPaper paper(40, 10);
  TvxCanvas& c = *paper.Canvas;
  c.StrokeThickness = 2;
  const int32_t s = c.SaveState();
  c.SetStrokeDash(vgDashDash);
  c.RestoreState(s);
  EXPECT_EQ(c.StrokeDash(), vgDashSolid);
  EXPECT_TRUE(c.DashArray.empty());
  c.SetStrokeDash(vgDashSolid);
  // A line at y = 5 with thickness 2 covers rows 4 and 5. Any dash left over would show as a gap
  // in row 4; the two end pixels are left out of the check.
  c.DrawPolygon({{0, 5}, {40, 5}}, 1);
  for (int x = 1; x < 39; ++x) EXPECT_EQ(paper.Alpha(x, 4), 255u) << x;
}

TEST(Canvas, DrawPolygonClosesAtTheMarkerAndStartsANewFigure) {
  TPaper paper(40, 30);
  TvxCanvas& c = *paper.Canvas;
  c.StrokeThickness = 2;
  // The marker closes the triangle along the diagonal from (20, 20) to (2, 2), which passes
  // through (11, 11). Pixel (22, 23) lies midway between (20, 20) and (24, 26), exactly where a
  // line joining the two figures would run.
  c.DrawPolygon({{2, 2}, {20, 2}, {20, 20}, ClosePolygonPoint, {24, 26}, {38, 26}}, 1);
  EXPECT_EQ(paper.Alpha(10, 2), 255u);   // first side
  EXPECT_GT(paper.Alpha(11, 11), 100u);  // closing side back to (2, 2)
  EXPECT_EQ(paper.Alpha(16, 8), 0u);     // inside the triangle: stroked only
  EXPECT_EQ(paper.Alpha(30, 26), 255u);  // the open segment
  EXPECT_EQ(paper.Alpha(22, 23), 0u);    // nothing joins the two figures

  TPaper square(12, 12);
  // Without the fourth point the shape would be the triangle above the diagonal, and pixel (1, 8)
  // would stay empty. Pixel (10, 10) starts where the square ends, so it gets nothing.
  square.Canvas->FillPolygon({{0, 0}, {10, 0}, {10, 10}, {0, 10}}, 1);
  EXPECT_EQ(square.Alpha(1, 8), 255u);  // the last point is a vertex like the others
  EXPECT_EQ(square.Alpha(10, 10), 0u);
}

TEST(Canvas, DrawRectSidesDrawsOnlyTheChosenSides) {
  struct TCase {
    TvxSides Sides;
    TvxCorners Corners;
    bool Top, Left, Bottom, Right;
  } cases[] = {{TvxSides{}, TvxCorners{}, false, false, false, false},
               {AllSides, TvxCorners{}, true, true, true, true},
               {TvxSides{vgSideTop, vgSideBottom}, TvxCorners{}, true, false, true, false},
               {TvxSides{vgSideLeft}, TvxCorners{}, false, true, false, false}};
  for (const TCase& k : cases) {
    // A stroke of thickness 2 reaches one pixel to each side of its edge, so the edges at 10 cover
    // pixels 9 and 10, and those at 30 cover 29 and 30. Samples at 20 sit mid-side, clear of the
    // corners.
    TPaper paper(40, 40);
    paper.Canvas->StrokeThickness = 2;
    paper.Canvas->DrawRectSides(MakeRect(10, 10, 30, 30), 4, 4, k.Corners, 1, k.Sides);
    EXPECT_EQ(paper.Alpha(20, 10) > 0, k.Top);
    EXPECT_EQ(paper.Alpha(10, 20) > 0, k.Left);
    EXPECT_EQ(paper.Alpha(20, 29) > 0, k.Bottom);
    EXPECT_EQ(paper.Alpha(29, 20) > 0, k.Right);
  }
  // Shaped corners are drawn even where their sides are not.
  TPaper paper(40, 40);
  paper.Canvas->StrokeThickness = 2;
  // The bevel runs from (10, 18) to (18, 10) and so crosses (14, 14). Pixel (20, 10) is on the top
  // side past the end of the bevel and stays empty because no side was chosen.
  paper.Canvas->DrawRectSides(MakeRect(10, 10, 30, 30), 8, 8, TvxCorners{vgCornerTopLeft}, 1, TvxSides{},
                              vgCornerBevel);
  EXPECT_GT(paper.Alpha(14, 14), 0u);
  EXPECT_EQ(paper.Alpha(20, 10), 0u);
}

TEST(Canvas, WindowCanvasDrawsIntoTheHostsContextAndFlushesBuffersIntoTheParent) {
  std::vector<uint32_t> window(20 * 20, 0xFF0000FF);
  plat::draw::Surface surface(window.data(), 20, 20);
  plat::draw::Context host(surface);
  InstallQuartzCanvas();
  std::unique_ptr<TvxCanvas> c(DefaultCanvasClass()->CreateFromWindow(20, 20));
  c->SetContext(&host);  // one paint
  c->SetMatrix(IdentityMatrix);
  c->ClearRect(MakeRect(2, 2, 6, 6), 0x00FFFFFF);  // a window clear ignores the colour
  EXPECT_EQ(window[3 * 20 + 3], 0u);
  EXPECT_EQ(window[8 * 20 + 8], 0xFF0000FFu);
  c->SetContext(nullptr);

  auto buffered = MakeBufferedCanvas(10, 10);
  buffered->Fill().SetColorValue(0xFFFF0000);
  buffered->FillRect(MakeRect(0, 0, 10, 10), 0, 0, AllCorners, 1);
  buffered->SetParentContext(&host);
  // The cut piece lands on columns 10 to 13 and rows 5 to 6 of the window. The pixels just past
  // it, (10, 7) and (14, 5), keep the window's blue.
  buffered->FlushBufferRect(10, 5, MakeRect(-3, 0, 4, 2));  // cut to the buffer: (0, 0, 4, 2)
  EXPECT_EQ(window[5 * 20 + 10], 0xFFFF0000u);
  EXPECT_EQ(window[6 * 20 + 13], 0xFFFF0000u);
  EXPECT_EQ(window[7 * 20 + 10], 0xFF0000FFu);
  EXPECT_EQ(window[5 * 20 + 14], 0xFF0000FFu);
  // The whole 10 x 10 buffer goes to columns 0 to 9 and rows 10 to 19, so (9, 19) is its last
  // pixel.
  buffered->FlushBuffer(0, 10);
  EXPECT_EQ(window[19 * 20 + 9], 0xFFFF0000u);
  surface.Detach();
}

TEST(Canvas, DefaultClassMakesEveryKindOfCanvas) {
  InstallQuartzCanvas();
  const TvxCanvasClass* cls = DefaultCanvasClass();
  ASSERT_NE(cls, nullptr);
  TvxBitmap b(5, 7);
  TvxCanvas* bc = b.Canvas();
  ASSERT_NE(bc, nullptr);
  EXPECT_EQ(bc->Matrix(), IdentityMatrix);
  EXPECT_EQ(bc->Bitmap(), &b);
  EXPECT_EQ(bc->Width(), 5);
  // Rows lie one after another without padding: row 6 of a bitmap 5 wide starts at pixel 6 * 5 =
  // 30. Row 7 is past the last row and gives null.
  EXPECT_EQ(cls->GetBitmapScanline(b, 6), b.Bits() + 30);
  EXPECT_EQ(cls->GetBitmapScanline(b, 7), nullptr);
  // The address of tag merely serves as a handle. The canvas takes its size from the arguments but
  // has no buffer or context, and SaveState answers -1, which is no entry index.
  int tag = 0;
  std::unique_ptr<TvxCanvas> hc(cls->CreateFromHandle(&tag, 30, 20));
  EXPECT_EQ(hc->Width(), 30);
  EXPECT_EQ(hc->Buffer(), nullptr);
  EXPECT_EQ(hc->Context(), nullptr);
  EXPECT_EQ(hc->SaveState(), -1);
}

}  // namespace
