/*
 * Renders short strings into small bitmaps and checks where the ink falls, what colour it has and
 * how it agrees with the measured width and with the text's outline. Most tests make a TPaper, set
 * its font with UseFont, draw with Draw and compare the ink box that comes back with numbers or
 * with a second drawing. The box's Right and Bottom name the last inked column and row, so 1 is
 * added where they are compared with an edge or a width. Where the result hangs on glyph shapes,
 * the checks are relative or carry a tolerance of a few pixels.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "CanvasTestUtil.h"

namespace {

using canvastest::Channel;
using canvastest::InkOf;
using canvastest::TInk;
using canvastest::TPaper;

void UseFont(TvxCanvas& C, float Size, TvxFontStyle Style = vgFontRegular) {
  C.Font().SetFamily("DejaVu Sans");
  C.Font().SetSize(Size);
  C.Font().SetStyle(Style);
}

// The box is taken from the whole bitmap, so ink left by an earlier call on the same paper counts
// too; tests that compare two drawings use a paper for each. R serves as both rectangles of
// FillText, at opacity 1.
TInk Draw(TPaper& P, const TvxRect& R, std::u16string_view Text, bool Wrap = false, TvxTextAlign H = vgTextAlignNear,
          TvxTextAlign V = vgTextAlignNear) {
  P.Canvas->FillText(R, R, Text, Wrap, 1, H, V);
  return InkOf(P.Bitmap);
}

TEST(CanvasText, FontStylesMapToBoldAndItalicAndUnderlineDrawsPlain) {
  TPaper regular(300, 40), bold(300, 40), italic(300, 40), underline(300, 40), strike(300, 40);
  const std::pair<TPaper*, TvxFontStyle> papers[] = {{&regular, vgFontRegular},
                                                     {&bold, vgFontBold},
                                                     {&italic, vgFontItalic},
                                                     {&underline, vgFontUnderline},
                                                     {&strike, vgFontStrikeout}};
  for (auto [paper, style] : papers) {
    UseFont(*paper->Canvas, 20, style);
    Draw(*paper, MakeRect(0, 0, 300, 40), u"Hill");
  }
  // Bold shows in the advance width, while italic is told apart by its pixels. The comparisons
  // below span the whole bitmap: 300 * 40 pixels of 4 bytes.
  EXPECT_GT(bold.Canvas->TextWidth(u"Hill"), regular.Canvas->TextWidth(u"Hill"));
  EXPECT_NE(0, std::memcmp(regular.Bitmap.Bits(), italic.Bitmap.Bits(), 300 * 40 * 4));
  // Underline and strikeout must give the very bytes of the regular style: the canvas accepts
  // these styles but draws no line for them.
  EXPECT_EQ(0, std::memcmp(regular.Bitmap.Bits(), underline.Bitmap.Bits(), 300 * 40 * 4));
  EXPECT_EQ(0, std::memcmp(regular.Bitmap.Bits(), strike.Bitmap.Bits(), 300 * 40 * 4));
}

TEST(CanvasText, TextTakesTheFillColourOpacityAndGradient) {
  TPaper solid(200, 40);
  UseFont(*solid.Canvas, 30);
  solid.Canvas->Fill().SetColorValue(0xFF0000FF);
  solid.Canvas->FillText(MakeRect(0, 0, 200, 40), MakeRect(0, 0, 200, 40), u"HH", false, 0.5f, vgTextAlignNear,
                         vgTextAlignNear);
  uint32_t maxAlpha = 0;
  for (int y = 0; y < 40; ++y)
    for (int x = 0; x < 200; ++x) {
      const uint32_t p = solid.At(x, y);
      // Glyph edges are partly covered and have lower alpha, so the highest alpha found stands for
      // a fully covered pixel. Opaque blue at opacity 0.5 gives 255 * 0.5 = 127.5, hence 127 with
      // one level to spare.
      maxAlpha = std::max(maxAlpha, p >> 24);
      EXPECT_EQ(p & 0x00FFFF00u, 0u);  // blue only
      EXPECT_EQ(p & 0xFF, p >> 24);    // premultiplied opaque blue
    }
  EXPECT_NEAR(static_cast<int>(maxAlpha), 127, 1);

  TPaper gradient(200, 40);
  UseFont(*gradient.Canvas, 30);
  TvxBrush& fill = gradient.Canvas->Fill();
  fill.SetStyle(vgBrushGradient);
  // Moving the stop to (1, 0) turns the axis from top-to-bottom into left-to-right, so the colour
  // changes along the line of text.
  fill.Gradient().StopPosition().SetX(1);
  fill.Gradient().StopPosition().SetY(0);
  const TInk ink = Draw(gradient, MakeRect(0, 0, 200, 40), u"HHHHHHHH");
  ASSERT_TRUE(ink.Any());
  // Black glyph stems on the left, light ones on the right.
  auto brightest = [&](int X0, int X1) {
    int best = 0;
    // Edge pixels hold premultiplied colour, darkened by their coverage, so they say nothing about
    // the gradient. Reading one channel is enough because the gradient runs through greys.
    for (int y = 0; y < 40; ++y)
      for (int x = X0; x < X1; ++x)
        if (gradient.Alpha(x, y) == 255) best = std::max(best, static_cast<int>(Channel(gradient.At(x, y), 16)));
    return best;
  };
  EXPECT_LT(brightest(ink.Left, ink.Left + 10), 40);
  EXPECT_GT(brightest(ink.Right - 10, ink.Right + 1), 150);

  TPaper none(200, 40);
  UseFont(*none.Canvas, 30);
  none.Canvas->Fill().SetStyle(vgBrushNone);
  EXPECT_FALSE(Draw(none, MakeRect(0, 0, 200, 40), u"HH").Any());
}

TEST(CanvasText, TheMatrixMovesAndScalesTextButNotItsLayout) {
  TPaper plain(300, 120), moved(300, 120), scaled(300, 120);
  for (TPaper* p : {&plain, &moved, &scaled}) UseFont(*p->Canvas, 16);
  const TvxRect r = MakeRect(0, 0, 100, 30);
  const TInk a = Draw(plain, r, u"Hello");
  // The offset sits in the matrix's third row: 30 across, 20 down. Whole pixels leave the glyphs'
  // anti-aliasing as it was, so the box must move exactly.
  moved.Canvas->SetMatrix(TvxMatrix{1, 0, 0, 0, 1, 0, 30, 20, 1});
  const TInk b = Draw(moved, r, u"Hello");
  EXPECT_EQ(b.Left, a.Left + 30);
  EXPECT_EQ(b.Top, a.Top + 20);
  EXPECT_EQ(b.Right, a.Right + 30);
  EXPECT_EQ(b.Bottom, a.Bottom + 20);

  scaled.Canvas->SetMatrix(TvxMatrix{2, 0, 0, 0, 2, 0, 0, 0, 1});
  const TInk c = Draw(scaled, r, u"Hello");
  // Doubling also changes how glyph edges fall on pixels, hence the tolerance. The width below
  // must not change at all, since text is measured in the canvas's own units, before the matrix.
  EXPECT_NEAR(c.Right - c.Left, 2 * (a.Right - a.Left), 3);
  EXPECT_EQ(scaled.Canvas->TextWidth(u"Hello"), plain.Canvas->TextWidth(u"Hello"));
}

TEST(CanvasText, OneLineSitsOnItsTruncatedBaseline) {
  // Size 10 in a 20-high rectangle: baselines 9.975, 13.325 and 16.675, drawn at 9, 13 and 16.
  struct TCase {
    TvxTextAlign V;
    int32_t LowestInkRow;
  } cases[] = {{vgTextAlignNear, 8}, {vgTextAlignCenter, 12}, {vgTextAlignFar, 15}};
  // H has no descender, so its lowest ink lies in the row just above the drawn baseline: 9, 13 and
  // 16 give rows 8, 12 and 15. Rounding the baselines instead of truncating them would give 9, 12
  // and 16.
  for (const TCase& k : cases) {
    TPaper paper(60, 30);
    UseFont(*paper.Canvas, 10);
    const TInk ink = Draw(paper, MakeRect(0, 0, 60, 20), u"H", false, vgTextAlignNear, k.V);
    EXPECT_EQ(ink.Bottom, k.LowestInkRow) << k.V;
  }
}

TEST(CanvasText, WrappedTextStaysInsideItsRectangle) {
  TPaper paper(200, 200);
  UseFont(*paper.Canvas, 14);
  const TvxRect r = MakeRect(20, 10, 120, 190);
  const TInk ink =
      Draw(paper, r, u"The quick brown fox jumps over the lazy dog and keeps on running", true, vgTextAlignNear);
  ASSERT_TRUE(ink.Any());
  EXPECT_GE(ink.Left, 19);  // the clip is grown by a pixel for overhanging glyphs
  EXPECT_LE(ink.Right, 120);
  EXPECT_GT(ink.Bottom - ink.Top, 4 * 14);  // several lines
}

TEST(CanvasText, AlignmentMovesTheInk) {
  struct TCase {
    TvxTextAlign H;
    float Center;  // of the ink, in a 200-wide rectangle at x 50
  } cases[] = {{vgTextAlignNear, -1}, {vgTextAlignCenter, 150}, {vgTextAlignFar, -1}};
  std::vector<TInk> inks;
  for (const TCase& k : cases) {
    TPaper paper(300, 30);
    UseFont(*paper.Canvas, 16);
    inks.push_back(Draw(paper, MakeRect(50, 0, 250, 30), u"Align", false, k.H));
  }
  EXPECT_NEAR(inks[0].Left, 50, 2);
  // The last inked column plus 1 is the ink's right edge, so this is the midpoint between two
  // edges. The rectangle's own middle is (50 + 250) / 2 = 150.
  EXPECT_NEAR((inks[1].Left + inks[1].Right + 1) / 2.0, 150, 2);
  EXPECT_NEAR(inks[2].Right + 1, 250, 2);
  // Alignment may shift the line but not alter its glyphs, so the three boxes must be equally wide
  // to the pixel.
  EXPECT_EQ(inks[1].Right - inks[1].Left, inks[0].Right - inks[0].Left);
  EXPECT_EQ(inks[2].Right - inks[2].Left, inks[0].Right - inks[0].Left);
}

TEST(CanvasText, MeasuredWidthMatchesTheDrawnInk) {
  TPaper paper(400, 40);
  UseFont(*paper.Canvas, 24);
  const float w = paper.Canvas->TextWidth(u"HHHHHH");
  const TInk ink = Draw(paper, MakeRect(0, 0, 400, 40), u"HHHHHH");
  TvxRect m = MakeRect(0, 0, 400, 40);
  // The rectangle is both the layout area and the result: it comes back shrunk to the text's
  // width.
  paper.Canvas->MeasureText(m, m, u"HHHHHH", false, vgTextAlignNear, vgTextAlignNear);
  EXPECT_FLOAT_EQ(RectWidth(m), w);
  // The ink is the advance less the side bearings of the first and last H (under 2 px each at this size).
  EXPECT_GE(ink.Left, 0);
  EXPECT_LE(ink.Left, 3);
  EXPECT_LE(ink.Right + 1, w + 1);
  EXPECT_GE(ink.Right + 1, w - 3);

  TvxRect empty = MakeRect(5, 6, 50, 30);
  // With no text the right edge falls back to the left one, 5, while top and bottom keep 6 and 30.
  paper.Canvas->MeasureText(empty, empty, u"", false);
  EXPECT_EQ(empty, MakeRect(5, 6, 5, 30));
  EXPECT_EQ(paper.Canvas->TextWidth(u""), 0.0f);

  TvxRect centred = MakeRect(0, 0, 101, 20);
  paper.Canvas->MeasureText(centred, centred, u"HHHHHH", false, vgTextAlignCenter, vgTextAlignNear);
  // The left edge is cut toward zero, also when the text is wider than the rectangle: a width of
  // 108 would give (101 - 108) / 2 = -3.5 and so -3, where rounding down would give -4.
  EXPECT_EQ(centred.Left, std::trunc((101 - w) / 2));
}

TEST(CanvasText, ALongWordBreaksBetweenCharactersWhenWrapped) {
  TPaper wrapped(300, 200), single(300, 200);
  UseFont(*wrapped.Canvas, 16);
  UseFont(*single.Canvas, 16);
  const std::u16string word = u"Supercalifragilisticexpialidocious";
  const TInk a = Draw(wrapped, MakeRect(10, 0, 90, 200), word, true);
  // Same word and same 80-wide rectangle as the wrapped drawing; the Wrap flag alone makes the
  // difference.
  const TInk b = Draw(single, MakeRect(10, 0, 90, 200), word, false);
  EXPECT_LE(a.Right, 90);
  EXPECT_GT(a.Bottom - a.Top, 2 * 16);
  EXPECT_LE(b.Right, 91);  // unwrapped: one line, cut by the clip grown one pixel
  EXPECT_LT(b.Bottom - b.Top, 20);
}

TEST(CanvasText, NonLatinTextDrawsInkAndHasWidth) {
  for (const char16_t* text : {u"é", u"Привет", u"مرحبا"}) {
    // A fresh paper for each string, so that ink from the one before cannot pass for its own.
    TPaper paper(200, 40);
    UseFont(*paper.Canvas, 20);
    EXPECT_GT(paper.Canvas->TextWidth(text), 5.0f);
    EXPECT_TRUE(Draw(paper, MakeRect(0, 0, 200, 40), text).Any());
  }
}

TEST(CanvasText, TextToPathGivesClosedContoursThatCoverTheInk) {
  TPaper paper(100, 80);
  UseFont(*paper.Canvas, 50);
  TvxPathData path;
  path.MoveTo({1, 1});  // replaced
  int changes = 0;
  path.OnChanged = [&](TPersistent*) { ++changes; };
  const TvxRect r = MakeRect(0, 0, 100, 80);
  ASSERT_TRUE(paper.Canvas->TextToPath(path, r, u"O", false, vgTextAlignNear, vgTextAlignNear));
  EXPECT_GE(changes, 1);

  int contours = 0;
  bool open = false;
  // A move opens a contour and a close ends it, so a second move before a close fails. Nothing but
  // curves may lie between them for this letter, and its two contours are the outer edge and the
  // hole.
  for (const TvxPathPoint& p : path.Points()) {
    if (p.Kind == vgPathPointMoveTo) {
      EXPECT_FALSE(open);
      open = true;
      ++contours;
    } else if (p.Kind == vgPathPointClose) {
      open = false;
    } else {
      EXPECT_EQ(p.Kind, vgPathPointCurveTo);
    }
  }
  EXPECT_FALSE(open);
  EXPECT_EQ(contours, 2);

  // The outline filled where it lies covers the ink of the drawn text (the drawn line snaps to whole pixels).
  const TInk drawn = Draw(paper, r, u"O");
  TPaper outline(100, 80);
  // Giving the path its own bounds as the target keeps it at its place and size, so its ink can be
  // compared with that of the drawn text.
  outline.Canvas->FillPath(path, path.GetBounds(), 1);
  const TInk filled = InkOf(outline.Bitmap);
  EXPECT_NEAR(filled.Left, drawn.Left, 1);
  EXPECT_NEAR(filled.Right, drawn.Right, 1);
  EXPECT_NEAR(filled.Top, drawn.Top, 1);
  EXPECT_NEAR(filled.Bottom, drawn.Bottom, 1);
  const TvxRect b = path.GetBounds();
  EXPECT_NEAR(b.Left, drawn.Left, 1);
  EXPECT_NEAR(b.Right, drawn.Right + 1, 1);
  // The hole of the O stays empty.
  EXPECT_EQ(outline.Alpha((drawn.Left + drawn.Right) / 2, (drawn.Top + drawn.Bottom) / 2), 0u);

  TvxPathData kept;
  kept.MoveTo({3, 4});
  // Empty text reports failure and leaves the path as it was, with its one point, whereas the
  // successful call above replaced the old contents.
  EXPECT_FALSE(paper.Canvas->TextToPath(kept, r, u"", false));
  EXPECT_EQ(kept.Count(), 1);
}

}  // namespace
