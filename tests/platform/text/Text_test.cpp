#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <ostream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "support/Allocations.h"
#include "support/CpuClock.h"
#include "support/TempDir.h"
#include "text/Text.h"
#include "text/TextCairo.h"
#include "text/Text_p.h"

using namespace plat::text;

namespace {

const char* const Family = "DejaVu Sans";

Font MakeFont(float Size, bool Bold = false, bool Italic = false) { return Font{Family, Size, Bold, Italic}; }

TextBox MakeBox(Rect R, bool WordWrap = false, Align Horz = Align::Near, Align Vert = Align::Near) {
  return TextBox{R, WordWrap, Horz, Vert};
}

struct Ink {
  bool Any = false;
  int Left = 0, Top = 0, Right = -1, Bottom = -1;  // inclusive pixel columns and rows
};

// A transparent ARGB32 image to draw into, read back pixel by pixel.
class Canvas {
 public:
  Canvas(int W, int H) : FSurface(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, W, H)), FCr(cairo_create(FSurface)) {}
  ~Canvas() {
    cairo_destroy(FCr);
    cairo_surface_destroy(FSurface);
  }
  Canvas(const Canvas&) = delete;
  Canvas& operator=(const Canvas&) = delete;

  cairo_t* Cr() const { return FCr; }
  int Width() const { return cairo_image_surface_get_width(FSurface); }
  int Height() const { return cairo_image_surface_get_height(FSurface); }

  std::uint32_t Pixel(int X, int Y) const {
    cairo_surface_flush(FSurface);
    const unsigned char* row = cairo_image_surface_get_data(FSurface) + Y * cairo_image_surface_get_stride(FSurface);
    return reinterpret_cast<const std::uint32_t*>(row)[X];
  }
  int Alpha(int X, int Y) const { return static_cast<int>(Pixel(X, Y) >> 24); }

  void Fill(const TextBox& Box, std::u16string_view Text, const Font& F, std::uint32_t Color = 0xFF000000,
            float Opacity = 1) {
    FillText(AsTarget(FCr), F, Box, Text, Color, Opacity);
  }

  Ink InkIn(int X0, int Y0, int X1, int Y1, int Threshold = 0) const {
    Ink ink;
    for (int y = Y0; y < Y1; ++y)
      for (int x = X0; x < X1; ++x)
        if (Alpha(x, y) > Threshold) {
          if (!ink.Any) ink = Ink{true, x, y, x, y};
          ink.Left = std::min(ink.Left, x), ink.Right = std::max(ink.Right, x);
          ink.Top = std::min(ink.Top, y), ink.Bottom = std::max(ink.Bottom, y);
        }
    return ink;
  }
  Ink AllInk(int Threshold = 0) const { return InkIn(0, 0, Width(), Height(), Threshold); }

  // Runs of rows holding ink: one per drawn line of text.
  std::vector<Ink> LineBands() const {
    std::vector<Ink> bands;
    bool inBand = false;
    for (int y = 0; y < Height(); ++y) {
      const Ink row = InkIn(0, y, Width(), y + 1);
      if (row.Any && !inBand) bands.push_back(InkIn(0, y, Width(), Height()));
      if (row.Any) bands.back().Bottom = y;
      inBand = row.Any;
    }
    for (Ink& b : bands) b = InkIn(0, b.Top, Width(), b.Bottom + 1);
    return bands;
  }

  // Written over white, so the picture reads like a page.
  void Save(const std::string& Name) const {
    cairo_surface_t* page = cairo_image_surface_create(CAIRO_FORMAT_RGB24, Width(), Height());
    cairo_t* cr = cairo_create(page);
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_paint(cr);
    cairo_set_source_surface(cr, FSurface, 0, 0);
    cairo_paint(cr);
    cairo_destroy(cr);
    cairo_surface_write_to_png(page, (testsupport::OutputDir("text") / Name).c_str());
    cairo_surface_destroy(page);
  }

 private:
  cairo_surface_t* FSurface;
  cairo_t* FCr;
};

struct PathBounds {
  float Left, Top, Right, Bottom;
};

PathBounds BoundsOf(const std::vector<PathPoint>& Path) {
  PathBounds b{1e9f, 1e9f, -1e9f, -1e9f};
  for (const PathPoint& p : Path) {
    if (p.Kind == PathPointKind::Close) continue;
    b.Left = std::min(b.Left, p.X), b.Right = std::max(b.Right, p.X);
    b.Top = std::min(b.Top, p.Y), b.Bottom = std::max(b.Bottom, p.Y);
  }
  return b;
}

void FillPathWithCairo(cairo_t* Cr, const std::vector<PathPoint>& Path) {
  for (std::size_t i = 0; i < Path.size(); ++i) {
    const PathPoint& p = Path[i];
    switch (p.Kind) {
      case PathPointKind::MoveTo:
        cairo_move_to(Cr, p.X, p.Y);
        break;
      case PathPointKind::LineTo:
        cairo_line_to(Cr, p.X, p.Y);
        break;
      case PathPointKind::CurveTo:
        cairo_curve_to(Cr, p.X, p.Y, Path[i + 1].X, Path[i + 1].Y, Path[i + 2].X, Path[i + 2].Y);
        i += 2;
        break;
      case PathPointKind::Close:
        cairo_close_path(Cr);
        break;
    }
  }
  cairo_set_source_rgb(Cr, 0, 0, 0);
  cairo_fill(Cr);
}

const std::u16string Paragraph =
    u"Every label, button caption and comment is text laid out here, wrapped to the width of its box.";

}  // namespace

struct BaselineCase {
  Align Vert;
  std::u16string Text;
  float Size;
  Rect Box;
  std::vector<int> LowestInkRows;  // one per line
};

class TextBaselines : public testing::TestWithParam<BaselineCase> {};

TEST_P(TextBaselines, LinesSitOnTheirBaselines) {
  const BaselineCase& c = GetParam();
  Canvas canvas(80, 90);
  canvas.Fill(MakeBox(c.Box, false, Align::Near, c.Vert), c.Text, MakeFont(c.Size));
  const std::vector<Ink> bands = canvas.LineBands();
  ASSERT_EQ(bands.size(), c.LowestInkRows.size());
  for (std::size_t i = 0; i < bands.size(); ++i) EXPECT_EQ(bands[i].Bottom, c.LowestInkRows[i]) << "line " << i;
}

// One line snaps to whole pixels (9.975 -> 9, 16.675 -> 16, 13.325 -> 13); several lines keep fractional
// baselines 1.33 sizes apart (11.97, 27.93, 43.89), and cairo puts each glyph image on the nearest pixel row
// (30.575, 43.875, 57.175 -> 31, 44, 57; 16.675, 29.975 -> 17, 30).
INSTANTIATE_TEST_SUITE_P(Text, TextBaselines,
                         testing::Values(BaselineCase{Align::Near, u"H", 10, {0, 0, 60, 20}, {8}},
                                         BaselineCase{Align::Far, u"H", 10, {0, 0, 60, 20}, {15}},
                                         BaselineCase{Align::Center, u"H", 10, {0, 0, 60, 20}, {12}},
                                         BaselineCase{Align::Near, u"H\nH\nH", 12, {0, 0, 60, 80}, {11, 27, 43}},
                                         BaselineCase{Align::Far, u"H\nH\nH", 10, {0, 0, 60, 60.5f}, {30, 43, 56}},
                                         BaselineCase{Align::Center, u"H\nH", 10, {0, 0, 60, 40}, {16, 29}}));

TEST(Text, Alignment_MovesSingleLineInkByTheFreeWidth) {
  const Font font = MakeFont(20);
  const Rect box{10.5f, 0, 210.5f, 40};
  const float width = TextWidth(font, u"Hi");
  ASSERT_GT(width, 10);
  Canvas nearCanvas(240, 40);
  nearCanvas.Fill(MakeBox(box, false, Align::Near), u"Hi", font);
  const Ink nearInk = nearCanvas.AllInk();
  ASSERT_TRUE(nearInk.Any);
  for (Align a : {Align::Center, Align::Far}) {
    Canvas canvas(240, 40);
    canvas.Fill(MakeBox(box, false, a), u"Hi", font);
    const Ink ink = canvas.AllInk();
    const double free = (box.Right - box.Left) - width;
    const double shift = std::trunc(box.Left + (a == Align::Center ? free / 2 : free)) - std::trunc(box.Left);
    EXPECT_NEAR(ink.Left - nearInk.Left, shift, 1) << static_cast<int>(a);
    EXPECT_NEAR(ink.Right - nearInk.Right, shift, 1) << static_cast<int>(a);
  }
}

TEST(Text, Alignment_PlacesEachUnwrappedLineByItsOwnWidth) {
  Canvas canvas(220, 80);
  const Rect box{10, 0, 210, 80};
  canvas.Fill(MakeBox(box, false, Align::Far), u"HHHHHH\nHH", MakeFont(16));
  std::vector<Ink> bands = canvas.LineBands();
  ASSERT_EQ(bands.size(), 2u);
  EXPECT_NEAR(bands[0].Right, bands[1].Right, 1);
  EXPECT_GT(bands[0].Right, 200);
  EXPECT_LT(bands[1].Left - bands[0].Left, 80);
  EXPECT_GT(bands[1].Left - bands[0].Left, 30);

  Canvas centred(220, 80);
  centred.Fill(MakeBox(box, false, Align::Center), u"HHHHHH\nHH", MakeFont(16));
  bands = centred.LineBands();
  ASSERT_EQ(bands.size(), 2u);
  EXPECT_NEAR(bands[0].Left + bands[0].Right, bands[1].Left + bands[1].Right, 2);
  EXPECT_NEAR(bands[0].Left + bands[0].Right, 220, 3);
  canvas.Save("unwrapped_right_aligned_lines.png");
}

class WrappedText : public testing::TestWithParam<Align> {};

TEST_P(WrappedText, StaysInsideItsRectangle) {
  const Rect box{20, 20, 220, 300};
  Canvas canvas(300, 340);
  canvas.Fill(MakeBox(box, true, GetParam()), Paragraph, MakeFont(16));
  const Ink ink = canvas.AllInk();
  ASSERT_TRUE(ink.Any);
  EXPECT_GE(ink.Left, 20);
  EXPECT_LT(ink.Right, 220);  // the clip would let overflow reach column 220
  EXPECT_GE(ink.Top, 20);
  const std::vector<Ink> bands = canvas.LineBands();
  EXPECT_GE(bands.size(), 3u);
  for (const Ink& b : bands) {
    if (GetParam() == Align::Near) {
      EXPECT_LE(b.Left, 22);
    } else if (GetParam() == Align::Far) {
      EXPECT_GE(b.Right, 216);
    } else {
      EXPECT_NEAR(b.Left + b.Right, 240, 4);
    }
  }
  const Rect measured = MeasureText(MakeFont(16), MakeBox(box, true, GetParam()), Paragraph);
  EXPECT_LE(measured.Right - measured.Left, 200);
  EXPECT_NEAR(measured.Bottom - measured.Top, bands.size() * 1.33 * 16, 0.01);
  canvas.Save("wrapped_" + std::to_string(static_cast<int>(GetParam())) + ".png");
}

INSTANTIATE_TEST_SUITE_P(Text, WrappedText, testing::Values(Align::Near, Align::Center, Align::Far));

struct LongWordCase {
  float Width;
  std::u16string Text;
  std::size_t Lines;
};

class LongWord : public testing::TestWithParam<LongWordCase> {};

// A word longer than the line breaks between characters rather than running out of the box; a box without width
// still lays out, one character a line.
TEST_P(LongWord, BreaksBetweenCharacters) {
  const LongWordCase& c = GetParam();
  const Font font = MakeFont(20);
  const TextBox box = MakeBox({30, 0, 30 + c.Width, 400}, true);
  const Rect measured = MeasureText(font, box, c.Text);
  EXPECT_NEAR(measured.Bottom - measured.Top, c.Lines * 1.33 * 20, 0.01);
  Canvas canvas(200, 420);
  canvas.Fill(box, c.Text, font);
  if (c.Width > 0) {
    EXPECT_EQ(canvas.LineBands().size(), c.Lines);
  }

  std::vector<PathPoint> path;
  ASSERT_TRUE(TextToPath(font, box, c.Text, path));
  const PathBounds b = BoundsOf(path);
  if (c.Width > 0) {
    EXPECT_LE(measured.Right - measured.Left, c.Width);
    EXPECT_GE(b.Left, 30);
    EXPECT_LE(b.Right, 30 + c.Width);
  }
  // The broken word keeps exactly its glyphs: no hyphen joins the break.
  std::vector<PathPoint> oneLine;
  ASSERT_TRUE(TextToPath(font, MakeBox({0, 0, 1000, 40}), c.Text, oneLine));
  auto contours = [](const std::vector<PathPoint>& P) {
    return std::count_if(P.begin(), P.end(), [](const PathPoint& p) { return p.Kind == PathPointKind::MoveTo; });
  };
  EXPECT_EQ(contours(path), contours(oneLine));
  if (c.Width > 0) canvas.Save("long_word.png");
}

INSTANTIATE_TEST_SUITE_P(Text, LongWord,
                         testing::Values(LongWordCase{100, u"Supercalifragilisticexpialidocious", 4},
                                         LongWordCase{0, u"abc", 3}, LongWordCase{-20, u"abc", 3}));

TEST(Text, MeasuredWidth_MatchesDrawnInk) {
  const Font font = MakeFont(24);
  const float w4 = TextWidth(font, u"HHHH");
  const float w8 = TextWidth(font, u"HHHHHHHH");
  ASSERT_GT(w4, 0);
  EXPECT_NEAR(w8, 2 * w4, 0.01);
  Canvas four(300, 40), eight(300, 40);
  four.Fill(MakeBox({0, 0, 300, 40}), u"HHHH", font);
  eight.Fill(MakeBox({0, 0, 300, 40}), u"HHHHHHHH", font);
  const Ink ink4 = four.AllInk(), ink8 = eight.AllInk();
  EXPECT_EQ(ink4.Left, ink8.Left);
  EXPECT_NEAR(ink8.Right - ink4.Right, w8 - w4, 1);
  // The ink lies within the measured advance, less the glyphs' side bearings.
  EXPECT_LE(ink4.Right + 1, w4);
  EXPECT_GT(ink4.Right + 1, w4 - 6);
}

TEST(Text, ZoomAndRotation_KeepLinesAndWidths) {
  const Font font = MakeFont(12);
  const TextBox box = MakeBox({0, 0, 150, 200}, true);
  Canvas plain(150, 200), zoomed(450, 600), turned(200, 150);
  plain.Fill(box, Paragraph, font);
  cairo_scale(zoomed.Cr(), 3, 3);
  zoomed.Fill(box, Paragraph, font);
  cairo_translate(turned.Cr(), 200, 0);
  cairo_rotate(turned.Cr(), M_PI / 2);
  turned.Fill(box, Paragraph, font);

  const std::vector<Ink> lines = plain.LineBands(), zoomedLines = zoomed.LineBands();
  ASSERT_EQ(lines.size(), zoomedLines.size());
  for (std::size_t i = 0; i < lines.size(); ++i) {
    EXPECT_NEAR(zoomedLines[i].Left / 3.0, lines[i].Left, 1);
    EXPECT_NEAR((zoomedLines[i].Right + 1) / 3.0, lines[i].Right + 1, 1);
  }
  const Ink ink = plain.AllInk(), turnedInk = turned.AllInk();
  EXPECT_NEAR(turnedInk.Top, ink.Left, 1);
  EXPECT_NEAR(turnedInk.Bottom, ink.Right, 1);
  EXPECT_NEAR(200 - 1 - turnedInk.Left, ink.Bottom, 1);
  zoomed.Save("zoomed_3x.png");
}

TEST(Text, Colour_ComesThroughInPixelOrderWithOpacity) {
  struct Case {
    std::uint32_t Color;
    float Opacity;
    std::uint32_t Expected;
  };
  for (const Case& c :
       {Case{0xFFFF0000, 1, 0xFFFF0000}, Case{0xFF00FF00, 1, 0xFF00FF00}, Case{0xFF0000FF, 1, 0xFF0000FF},
        Case{0xFFFF0000, 0.5f, 0x80800000}, Case{0x80FFFFFF, 1, 0x80808080}}) {
    Canvas canvas(60, 60);
    canvas.Fill(MakeBox({0, 0, 60, 60}), u"\u2588", MakeFont(40, true), c.Color, c.Opacity);
    std::uint32_t strongest = 0;
    for (int y = 0; y < 60; ++y)
      for (int x = 0; x < 60; ++x)
        if (canvas.Pixel(x, y) >> 24 > strongest >> 24) strongest = canvas.Pixel(x, y);
    for (int shift : {24, 16, 8, 0})
      EXPECT_NEAR(static_cast<int>((strongest >> shift) & 0xFF), static_cast<int>((c.Expected >> shift) & 0xFF), 1)
          << std::hex << c.Color << " byte " << shift;
  }
}

TEST(Text, Clip_KeepsUnwrappedOverflowToTheGrownBox) {
  Canvas canvas(200, 60);
  canvas.Fill(MakeBox({20, 10, 60, 30}), u"HHHHHHHHHHHH", MakeFont(16));
  const Ink ink = canvas.AllInk();
  EXPECT_EQ(ink.Right, 60);  // pixel 60 lies inside the clip's right edge at 61
  EXPECT_GE(ink.Left, 19);
}

struct MeasureCase {
  std::u16string Text;
  Rect Box;
  Align Horz, Vert;
  int Lines;
};

class Measure : public testing::TestWithParam<MeasureCase> {};

TEST_P(Measure, PlacesTheLineBoxesInTheRectangle) {
  const MeasureCase& c = GetParam();
  const Font font = MakeFont(12);
  const Rect r = MeasureText(font, MakeBox(c.Box, false, c.Horz, c.Vert), c.Text);
  double widest = 0;
  std::size_t start = 0;
  while (start <= c.Text.size()) {
    std::size_t end = c.Text.find(u'\n', start);
    if (end == std::u16string::npos) end = c.Text.size();
    widest = std::max<double>(widest, TextWidth(font, std::u16string_view(c.Text).substr(start, end - start)));
    start = end + 1;
  }
  const double height = c.Lines * 1.33 * 12;
  EXPECT_NEAR(r.Right - r.Left, widest, 0.01);
  EXPECT_NEAR(r.Bottom - r.Top, height, 0.01);
  const double w = c.Box.Right - c.Box.Left, h = c.Box.Bottom - c.Box.Top;
  const double left = c.Horz == Align::Near     ? c.Box.Left
                      : c.Horz == Align::Center ? c.Box.Left + std::trunc((w - widest) / 2)
                                                : c.Box.Left + std::trunc(w - widest);
  const double top = c.Vert == Align::Near     ? c.Box.Top
                     : c.Vert == Align::Center ? c.Box.Top + std::trunc((h - height) / 2)
                                               : c.Box.Top + std::trunc(h - height);
  EXPECT_NEAR(r.Left, left, 0.01);
  EXPECT_NEAR(r.Top, top, 0.01);
}

INSTANTIATE_TEST_SUITE_P(Text, Measure,
                         testing::Values(MeasureCase{u"Hello", {0, 0, 101, 20}, Align::Center, Align::Near, 1},
                                         MeasureCase{u"Hello", {5, 7, 106, 107}, Align::Far, Align::Far, 1},
                                         MeasureCase{
                                             u"Hello\nWide world", {5, 7, 206, 107}, Align::Center, Align::Center, 2},
                                         MeasureCase{u"One\ntwo\n", {0, 0, 100, 100}, Align::Near, Align::Far, 2}));

TEST(Text, Measure_EmptyTextHasNoWidth) {
  const Rect r = MeasureText(MakeFont(12), MakeBox({3, 4, 50, 60}, true, Align::Far, Align::Far), u"");
  EXPECT_EQ(r.Left, 3);
  EXPECT_EQ(r.Right, 3);
  EXPECT_EQ(r.Top, 4);
  EXPECT_EQ(r.Bottom, 60);
  EXPECT_EQ(TextWidth(MakeFont(12), u""), 0);
}

// A text measured and drawn again and again (a label at every repaint) keeps its layout between calls: each call
// still gets the layout of its own font, box width, wrapping and alignments, wherever the box stands.
TEST(Text, Measure_TheSameTextAgainFollowsEachCallsFontAndBox) {
  const std::u16string text = u"Hello wide world";
  const double plain = TextWidth(MakeFont(12), text);
  struct TCase {
    const char* Name;
    Font F;
    TextBox Box;
    double Left, Width, Lines;
  };
  const TCase cases[] = {
      {"near", MakeFont(12), MakeBox({0, 0, 300, 100}), 0, plain, 1},
      {"centred", MakeFont(12), MakeBox({0, 0, 300, 100}, false, Align::Center), std::trunc((300 - plain) / 2), plain,
       1},
      {"centred, narrower", MakeFont(12), MakeBox({0, 0, 200, 100}, false, Align::Center),
       std::trunc((200 - plain) / 2), plain, 1},
      {"centred, moved", MakeFont(12), MakeBox({50, 0, 250, 100}, false, Align::Center),
       50 + std::trunc((200 - plain) / 2), plain, 1},
      {"bold", MakeFont(12, true), MakeBox({0, 0, 300, 100}), 0, TextWidth(MakeFont(12, true), text), 1},
      {"larger", MakeFont(24), MakeBox({0, 0, 300, 100}), 0, TextWidth(MakeFont(24), text), 1},
      {"wrapped", MakeFont(12), MakeBox({0, 0, 60, 100}, true), 0, -1, 3},
      {"near again", MakeFont(12), MakeBox({0, 0, 300, 100}), 0, plain, 1},
  };
  // Where the ink of the first case starts, from the left of its box.
  double bearing = -1;
  for (int round = 0; round < 2; ++round)
    for (const TCase& c : cases) {
      SCOPED_TRACE(c.Name);
      const Rect r = MeasureText(c.F, c.Box, text);
      EXPECT_NEAR(r.Left, c.Left, 0.01);
      if (c.Width >= 0) {
        EXPECT_NEAR(r.Right - r.Left, c.Width, 0.01);
      }
      EXPECT_NEAR(r.Bottom - r.Top, c.Lines * 1.33 * c.F.Size, 0.01);
      Canvas canvas(320, 100);
      canvas.Fill(c.Box, text, c.F);
      const Ink ink = canvas.AllInk();
      ASSERT_TRUE(ink.Any);
      if (bearing < 0) bearing = ink.Left;
      if (c.Width >= 0) {
        EXPECT_NEAR(ink.Left - c.Left, bearing, 1.5);
      }
    }
}

TEST(Text, Path_OfOIsTwoClosedCubicContoursCoveringTheInk) {
  const Font font = MakeFont(40);
  const TextBox box = MakeBox({0, 0, 80, 60});
  std::vector<PathPoint> path;
  path.push_back(PathPoint{PathPointKind::LineTo, 1, 1});  // replaced, not appended to
  ASSERT_TRUE(TextToPath(font, box, u"O", path));

  int contours = 0;
  bool open = false;
  for (const PathPoint& p : path) {
    if (p.Kind == PathPointKind::MoveTo) {
      EXPECT_FALSE(open);
      open = true;
      ++contours;
    } else if (p.Kind == PathPointKind::Close) {
      EXPECT_TRUE(open);
      open = false;
    } else {
      EXPECT_EQ(p.Kind, PathPointKind::CurveTo);
    }
  }
  EXPECT_FALSE(open);
  EXPECT_EQ(contours, 2);

  // FillText snaps a single line to whole pixels; the outline keeps the exact baseline.
  const double baseline = 0.75 * 1.33 * 40;
  const double snap = std::trunc(baseline) - baseline;
  Canvas drawn(80, 60), filled(80, 60);
  drawn.Fill(box, u"O", font);
  cairo_translate(filled.Cr(), 0, snap);
  FillPathWithCairo(filled.Cr(), path);
  const Ink a = drawn.AllInk(8), b = filled.AllInk(8);
  EXPECT_NEAR(a.Left, b.Left, 1);
  EXPECT_NEAR(a.Right, b.Right, 1);
  EXPECT_NEAR(a.Top, b.Top, 1);
  EXPECT_NEAR(a.Bottom, b.Bottom, 1);
  const PathBounds pb = BoundsOf(path);
  EXPECT_NEAR(pb.Left, a.Left, 1);
  EXPECT_NEAR(pb.Right, a.Right + 1, 1);
  EXPECT_NEAR(pb.Top + snap, a.Top, 1);
  EXPECT_NEAR(pb.Bottom + snap, a.Bottom + 1, 1);
  filled.Save("path_O.png");
}

TEST(Text, Path_OfSeveralLinesLiesWhereTheyAreDrawn) {
  const Font font = MakeFont(20);
  for (bool wrap : {false, true}) {
    const TextBox box = MakeBox({0, 0, 120, 120}, wrap, Align::Center, Align::Far);
    const std::u16string text = u"Outlines\nof text";
    std::vector<PathPoint> path;
    ASSERT_TRUE(TextToPath(font, box, text, path));
    Canvas drawn(120, 120), filled(120, 120);
    drawn.Fill(box, text, font);
    FillPathWithCairo(filled.Cr(), path);
    const std::vector<Ink> a = drawn.LineBands(), b = filled.LineBands();
    ASSERT_EQ(a.size(), 2u);
    ASSERT_EQ(b.size(), 2u);
    for (std::size_t i = 0; i < 2; ++i) {
      EXPECT_NEAR(a[i].Left, b[i].Left, 1) << wrap;
      EXPECT_NEAR(a[i].Right, b[i].Right, 1) << wrap;
      EXPECT_NEAR(a[i].Bottom, b[i].Bottom, 1) << wrap;
    }
    if (wrap) filled.Save("path_two_lines.png");
  }
}

TEST(Text, Path_KeepsGlyphsFarFromTheOrigin) {
  const Font font = MakeFont(20);
  const std::u16string text = u"Far away";
  std::vector<PathPoint> near, far;
  ASSERT_TRUE(TextToPath(font, MakeBox({0, 0, 200, 40}, false, Align::Near, Align::Far), text, near));
  ASSERT_TRUE(TextToPath(font, MakeBox({-5000, 0, -4800, 4040}, false, Align::Near, Align::Far), text, far));
  ASSERT_EQ(far.size(), near.size());
  for (std::size_t i = 0; i < near.size(); ++i) {
    if (near[i].Kind == PathPointKind::Close) continue;
    EXPECT_NEAR(far[i].X, near[i].X - 5000, 0.01);
    EXPECT_NEAR(far[i].Y, near[i].Y + 4000, 0.01);
  }
}

TEST(Text, Path_EmptyTextLeavesThePath) {
  std::vector<PathPoint> path{{PathPointKind::MoveTo, 1, 2}};
  EXPECT_FALSE(TextToPath(MakeFont(12), MakeBox({0, 0, 50, 50}), u"", path));
  ASSERT_EQ(path.size(), 1u);
  EXPECT_EQ(path[0].X, 1);
}

class NonLatin : public testing::TestWithParam<std::u16string> {};

TEST_P(NonLatin, DrawsInkAndMeasuresWidth) {
  const Font font = MakeFont(24);
  EXPECT_GT(TextWidth(font, GetParam()), 5);
  Canvas canvas(200, 40);
  canvas.Fill(MakeBox({0, 0, 200, 40}), GetParam(), font);
  EXPECT_TRUE(canvas.AllInk().Any);
  std::vector<PathPoint> path;
  EXPECT_TRUE(TextToPath(font, MakeBox({0, 0, 200, 40}), GetParam(), path));
  EXPECT_FALSE(path.empty());
}

INSTANTIATE_TEST_SUITE_P(Text, NonLatin,
                         testing::Values(u"\u00e9t\u00e9", u"\u041f\u0440\u0438\u0432\u0435\u0442",
                                         u"\u0645\u0631\u062d\u0628\u0627", u"e\u0301"));

TEST(Text, NonLatin_Rendering) {
  Canvas canvas(320, 120);
  canvas.Fill(MakeBox({4, 4, 316, 116}, true),
              u"\u00c9t\u00e9 \u2014 \u041f\u0440\u0438\u0432\u0435\u0442 \u043c\u0438\u0440 \u2014 "
              u"\u0645\u0631\u062d\u0628\u0627 \u0628\u0627\u0644\u0639\u0627\u0644\u0645",
              MakeFont(22));
  EXPECT_GE(canvas.LineBands().size(), 2u);
  canvas.Save("non_latin.png");
}

TEST(Text, UnknownFamily_FallsBackToTheDefaultFont) {
  const Font unknown{"No Such Family Anywhere", 20, false, false};
  const Font none{"", 20, false, false};
  const float width = TextWidth(unknown, u"Fallback");
  EXPECT_GT(width, 20);
  EXPECT_FLOAT_EQ(width, TextWidth(none, u"Fallback"));
  Canvas canvas(200, 40);
  canvas.Fill(MakeBox({0, 0, 200, 40}), u"Fallback", unknown);
  EXPECT_TRUE(canvas.AllInk().Any);
}

TEST(Text, Style_BoldWidensAndItalicSlants) {
  EXPECT_GT(TextWidth(MakeFont(20, true), u"Weight"), TextWidth(MakeFont(20), u"Weight") + 2);
  Canvas upright(60, 60), italic(60, 60);
  upright.Fill(MakeBox({10, 0, 60, 60}), u"l", MakeFont(40));
  italic.Fill(MakeBox({10, 0, 60, 60}), u"l", MakeFont(40, false, true));
  const Ink u = upright.AllInk(), i = italic.AllInk();
  const Ink uTop = upright.InkIn(0, u.Top, 60, u.Top + 1), uBottom = upright.InkIn(0, u.Bottom, 60, u.Bottom + 1);
  const Ink iTop = italic.InkIn(0, i.Top, 60, i.Top + 1), iBottom = italic.InkIn(0, i.Bottom, 60, i.Bottom + 1);
  EXPECT_NEAR(uTop.Left, uBottom.Left, 1);
  EXPECT_GT(iTop.Left, iBottom.Left + 3);
}

TEST(Text, TrailingLineBreak_AddsNoLine) {
  const Font font = MakeFont(12);
  const TextBox box = MakeBox({0, 0, 100, 100});
  const Rect one = MeasureText(font, box, u"Line");
  const Rect withBreak = MeasureText(font, box, u"Line\n");
  EXPECT_FLOAT_EQ(withBreak.Bottom - withBreak.Top, one.Bottom - one.Top);
  const Rect two = MeasureText(font, box, u"Line\n\n");
  EXPECT_NEAR(two.Bottom - two.Top, 2 * 1.33 * 12, 0.01);
}

TEST(Text, ManyLines_AreAllLaidOut) {
  const Font font = MakeFont(6);
  std::u16string text;
  for (int i = 0; i < 150; ++i) text += i == 0 ? u"x" : u"\nx";
  const Rect r = MeasureText(font, MakeBox({0, 0, 20, 1300}), text);
  EXPECT_NEAR(r.Bottom - r.Top, 150 * 1.33 * 6, 0.05);
  Canvas canvas(20, 1220);
  canvas.Fill(MakeBox({0, 0, 20, 1210}), text, font);
  const std::vector<Ink> bands = canvas.LineBands();
  ASSERT_EQ(bands.size(), 150u);
  EXPECT_NEAR(bands.back().Bottom + 1, 0.75 * 1.33 * 6 + 149 * 1.33 * 6, 1);
}

TEST(Text, DegenerateSizesAndBoxes_DrawNothingHarmful) {
  Canvas canvas(40, 40);
  for (float size : {0.0f, -5.0f, NAN, INFINITY}) {
    const Font font = MakeFont(size);
    EXPECT_GE(TextWidth(font, u"abc"), 0) << size;
    canvas.Fill(MakeBox({0, 0, 40, 40}), u"abc", font);
    std::vector<PathPoint> path;
    EXPECT_TRUE(TextToPath(font, MakeBox({0, 0, 40, 40}), u"abc", path));
  }
  canvas.Fill(MakeBox({NAN, 0, 40, 40}), u"abc", MakeFont(12));
  EXPECT_EQ(cairo_status(canvas.Cr()), CAIRO_STATUS_SUCCESS);
}

TEST(Text, Threads_LayOutIndependently) {
  const float here = TextWidth(MakeFont(14), Paragraph);
  std::vector<float> there(4);
  std::vector<std::thread> threads;
  for (std::size_t i = 0; i < there.size(); ++i)
    threads.emplace_back([&there, i] { there[i] = TextWidth(MakeFont(14), Paragraph); });
  for (std::thread& t : threads) t.join();
  for (float w : there) EXPECT_EQ(w, here);
}

TEST(Text, Utf16ToUtf8_ReplacesUnpairedSurrogates) {
  struct Case {
    std::u16string In;
    std::string Out;
  };
  for (const Case& c :
       {Case{u"a\u00e9\u20ac", "a\xC3\xA9\xE2\x82\xAC"}, Case{u"\U0001F600", "\xF0\x9F\x98\x80"},
        Case{std::u16string(1, u'\xD83D') + u"x", "\xEF\xBF\xBDx"}, Case{std::u16string(1, u'\xDE00'), "\xEF\xBF\xBD"},
        Case{std::u16string(u"a\0b", 3),
             "a\xEF\xBF\xBD"
             "b"}})
    EXPECT_EQ(Utf16ToUtf8(c.In), c.Out);
}

namespace {

// What a layout comes to, compactly: its line count, measured size, and where each line's ink ends, weighted by the
// line's number so that a word moving to another line changes the sum.
struct LayoutPrint {
  int Lines;
  float Width;
  float Height;
  double LineEnds;
};

LayoutPrint PrintOf(const Font& F, const TextBox& Box, const std::u16string& Text) {
  const Rect r = MeasureText(F, Box, Text);
  const double step = 1.33 * F.Size;
  const int lines = static_cast<int>(std::lround((r.Bottom - r.Top) / step));
  std::vector<PathPoint> path;
  TextToPath(F, Box, Text, path);
  std::vector<double> ends(std::max(lines, 1), 0);
  for (const PathPoint& p : path) {
    if (p.Kind == PathPointKind::Close) continue;
    const int band = std::clamp(static_cast<int>(std::floor(p.Y / step)), 0, std::max(lines, 1) - 1);
    ends[band] = std::max(ends[band], static_cast<double>(p.X));
  }
  double sum = 0;
  for (std::size_t i = 0; i < ends.size(); ++i) sum += static_cast<double>(i + 1) * ends[i];
  return LayoutPrint{lines, r.Right - r.Left, r.Bottom - r.Top, sum};
}

std::u16string Repeated(std::u16string_view Unit, std::size_t Length) {
  std::u16string text;
  while (text.size() < Length) text += Unit;
  text.resize(Length);
  return text;
}

std::u16string Letters(std::size_t Length) {
  std::u16string word;
  for (std::size_t i = 0; i < Length; ++i) word += static_cast<char16_t>(u'a' + i % 26);
  return word;
}

}  // namespace

struct KnownLayout {
  const char* Name;
  std::u16string Text;
  float Size;
  float Width;
  bool WordWrap;
  Align Horz;
  LayoutPrint Expected;
};

void PrintTo(const KnownLayout& K, std::ostream* Out) { *Out << K.Name; }

class KnownLayouts : public testing::TestWithParam<KnownLayout> {};

// Line breaks and widths of everyday and long texts stay as they were when lines were broken in one piece.
TEST_P(KnownLayouts, KeepTheirLinesAndWidths) {
  const KnownLayout& c = GetParam();
  const LayoutPrint got = PrintOf(MakeFont(c.Size), MakeBox({0, 0, c.Width, 100}, c.WordWrap, c.Horz), c.Text);
  EXPECT_EQ(got.Lines, c.Expected.Lines);
  EXPECT_NEAR(got.Width, c.Expected.Width, 0.01);
  EXPECT_NEAR(got.Height, c.Expected.Height, 0.01);
  EXPECT_NEAR(got.LineEnds, c.Expected.LineEnds, 0.05 * got.Lines);
}

const std::u16string Mixed =
    u"\u00c9t\u00e9 \u2014 \u041f\u0440\u0438\u0432\u0435\u0442 \u043c\u0438\u0440 \u2014 "
    u"\u0645\u0631\u062d\u0628\u0627 \u0628\u0627\u0644\u0639\u0627\u0644\u0645 and back to Latin text. ";

INSTANTIATE_TEST_SUITE_P(
    Text, KnownLayouts,
    testing::Values(
        KnownLayout{"paragraph", Paragraph, 16, 200, true, Align::Near, {5, 193.562f, 106.400f, 2012.05}},
        KnownLayout{"paragraph_centred", Paragraph, 12, 120, true, Align::Center, {6, 114.146f, 95.760f, 2191.65}},
        KnownLayout{"paragraph_far", Paragraph, 12, 150, true, Align::Far, {5, 145.172f, 79.800f, 2238.73}},
        KnownLayout{"word_broken", u"Supercalifragilisticexpialidocious", 20, 100, true, Align::Near, {4, 99.561f, 106.400f, 708.34}},
        KnownLayout{"word_after_words", u"A few words then Supercalifragilisticexpialidocious and more", 20, 150,
                    true, Align::Near, {5, 149.404f, 133.000f, 1892.32}},
        KnownLayout{"paragraphs", u"One\ntwo\r\n\nthree four five\rsix\u2029seven", 14, 300, false, Align::Far,
                    {6, 99.777f, 111.720f, 5385.36}},
        KnownLayout{"mixed_scripts", Repeated(Mixed, 300), 18, 260, true, Align::Near, {11, 256.702f, 263.340f, 15366.91}},
        KnownLayout{"unwrapped_past_the_line_limit", Repeated(Paragraph, 1200), 12, 300, false, Align::Near,
                    {2, 4985.871f, 31.920f, 9398.50}},
        KnownLayout{"long_paragraph", Repeated(Paragraph, 4000), 14, 300, true, Align::Center, {98, 298.970f, 1824.760f, 1404620.29}},
        KnownLayout{"long_paragraphs", Repeated(Paragraph + u"\n", 9000), 11, 420, true, Align::Far, {187, 409.067f, 2735.810f, 7367126.65}},
        KnownLayout{"long_word", Letters(3000), 20, 600, true, Align::Near, {58, 598.535f, 1542.800f, 981921.05}},
        KnownLayout{"long_word_in_words", Repeated(u"word ", 1000) + Letters(2500) + Repeated(u" word", 1000), 16,
                    500, true, Align::Near, {83, 500.000f, 1766.240f, 1682209.80}},
        KnownLayout{"long_cyrillic_word", Repeated(u"\u043f\u0440\u0438\u0432\u0435\u0442", 1500), 18, 333, true,
                    Align::Far, {52, 324.817f, 1244.880f, 457333.24}},
        KnownLayout{"long_accented_word", Repeated(u"e\u0301o\u0308", 1600), 16, 250, true, Align::Center,
                    {32, 245.438f, 680.960f, 130336.19}},
        KnownLayout{"long_arabic_word", u"word " + Repeated(u"\u0645\u0631\u062d\u0628\u0627", 1200) + u" word",
                    16, 300, true, Align::Near, {32, 295.938f, 680.960f, 147108.59}},
        KnownLayout{"long_words_on_lines", Letters(2500) + u"\n" + Letters(2500) + u"\r\nend", 15, 400, true,
                    Align::Center, {109, 399.861f, 2174.550f, 2341134.49}}),
    [](const testing::TestParamInfo<KnownLayout>& I) { return std::string(I.param.Name); });

// Far past the range of the engine's fixed-point line coordinates, lines still fill the box and their count follows
// the text's natural width.
TEST(Text, LongText_MeasuresItsLines) {
  const Font font = MakeFont(20);
  const std::u16string unit = u"lorem ipsum dolor ";
  const std::u16string text = Repeated(unit, 500000);
  const double natural = static_cast<double>(TextWidth(font, unit)) * (500000.0 / unit.size());
  ASSERT_GT(natural, 3e6);

  const Rect wrapped = MeasureText(font, MakeBox({0, 0, 600, 100}, true), text);
  const double wrappedLines = (wrapped.Bottom - wrapped.Top) / (1.33 * 20);
  EXPECT_GT(wrapped.Right - wrapped.Left, 500);
  EXPECT_LE(wrapped.Right - wrapped.Left, 600);
  EXPECT_GE(wrappedLines, natural / 600);
  EXPECT_LE(wrappedLines, natural / 500);

  const float width = TextWidth(font, text);
  EXPECT_GT(width, 4800);
  EXPECT_LE(width, 5000);
}

// A base letter under a hundred thousand accents is still one cluster: one line, the width of the accented letter.
TEST(Text, ManyCombiningMarks_StayOneCluster) {
  const Font font = MakeFont(20);
  const std::u16string text = u"a" + std::u16string(100000, u'\u0301');
  const Rect r = MeasureText(font, MakeBox({0, 0, 600, 100}, true), text);
  EXPECT_NEAR(r.Bottom - r.Top, 1.33 * 20, 0.01);
  EXPECT_NEAR(r.Right - r.Left, TextWidth(font, u"a\u0301"), 0.01);
  std::vector<PathPoint> path;
  ASSERT_TRUE(TextToPath(font, MakeBox({0, 0, 600, 100}), text, path));
  const PathBounds b = BoundsOf(path);
  EXPECT_LT(b.Right, 20);
}

// Long texts go through windows and words broken between characters; each thread's layout is its own.
TEST(Text, Threads_LayOutLongTextsIndependently) {
  const Font font = MakeFont(14);
  const TextBox box = MakeBox({0, 0, 300, 100}, true, Align::Center);
  const std::u16string text = Repeated(Paragraph, 6000) + Letters(3000) + Repeated(u" words", 3000);
  const Rect here = MeasureText(font, box, text);
  std::vector<Rect> there(4);
  std::vector<std::thread> threads;
  for (std::size_t i = 0; i < there.size(); ++i)
    threads.emplace_back([&, i] { there[i] = MeasureText(font, box, text); });
  for (std::thread& t : threads) t.join();
  for (const Rect& r : there) {
    EXPECT_EQ(r.Right - r.Left, here.Right - here.Left);
    EXPECT_EQ(r.Bottom - r.Top, here.Bottom - here.Top);
  }
  EXPECT_GT(here.Bottom - here.Top, 100 * 1.33 * 14);
}

namespace {

// A text of a megabyte in a small box draws what the box shows at about the cost of a text that fills it: its
// beginning, laid out only as far as the box goes, from the top of the box whatever the alignment.
TEST(Text, AMegabyteInASmallBox_DrawsItsBeginningAtTheCostOfWhatTheBoxShows) {
  const Font font = MakeFont(22);
  const struct {
    const char* Name;
    std::u16string Text;
  } texts[] = {{"words", Repeated(Paragraph + u" ", 1000000)}, {"one word", Letters(1000000)}};
  for (const auto& t : texts) {
    const std::u16string beginning = t.Text.substr(0, 2000);
    for (const Align vert : {Align::Near, Align::Center, Align::Far}) {
      SCOPED_TRACE(std::string(t.Name) + " " + std::to_string(int(vert)));
      Canvas whole(220, 110), start(220, 110);
      // The least of a few draws, each laid out anew in a box of another width (a layout is kept while its text,
      // font and box stay): the bound must hold on a busy machine.
      const auto cost = [&](Canvas& C, const std::u16string& T) {
        auto least = std::chrono::nanoseconds::max();
        for (int i = 0; i < 3; ++i) {
          const TextBox box = MakeBox({10, 10, 208 + float(i), 100}, true, Align::Center, vert);
          const auto from = testsupport::ThreadCpuTime();
          C.Fill(box, T, font);
          least = std::min(least, testsupport::ThreadCpuTime() - from);
        }
        return least;
      };
      const auto wholeCost = cost(whole, t.Text), startCost = cost(start, beginning);
      EXPECT_LT(wholeCost, 10 * startCost + std::chrono::milliseconds(5));
      bool same = true;
      for (int y = 0; y < 110; ++y)
        for (int x = 0; x < 220; ++x) same = same && whole.Pixel(x, y) == start.Pixel(x, y);
      EXPECT_TRUE(same);
      EXPECT_TRUE(whole.InkIn(10, 10, 210, 20).Any) << "the first line at the top";
    }
  }
}

// A text drawn again while its text, font and box width stay is not laid out again, wherever the box stands and
// however long the text (a render paints a card's comments once for every band they cross), nor when it differs
// only past what its box shows; another width, font or text is laid out anew, and each draws as a fresh layout
// does. A box outside the target lays nothing out and draws nothing.
TEST(Text, KeptLayouts_DrawAgainWithoutLayingOut_AndABoxOutsideTheTargetLaysNothingOut) {
  const std::u16string text = Repeated(Paragraph + u" ", 20000);
  std::u16string laterEnd = text;
  laterEnd.back() = u'x';
  const struct {
    const char* What;
    Rect Box;
    Font F;
    std::u16string Text;
    bool LaysOut;
  } steps[] = {
      {"first", {10, 10, 290, 190}, MakeFont(14), text, true},
      {"again", {10, 10, 290, 190}, MakeFont(14), text, false},
      {"moved", {0, 4, 280, 184}, MakeFont(14), text, false},
      {"changed past what shows", {10, 10, 290, 190}, MakeFont(14), laterEnd, false},
      {"longer", {10, 10, 290, 190}, MakeFont(14), text + u"x", true},
      {"narrower", {10, 10, 250, 190}, MakeFont(14), text, true},
      {"bold", {10, 10, 290, 190}, MakeFont(14, true), text, true},
      {"outside the target", {5000, 10, 5280, 190}, MakeFont(15), text, false},
  };
  for (const auto& s : steps) {
    SCOPED_TRACE(s.What);
    const TextBox box = MakeBox(s.Box, true, Align::Center, Align::Center);
    Canvas drawn(300, 200);
    const std::uint64_t before = detail::LayoutsMade();
    drawn.Fill(box, s.Text, s.F);
    EXPECT_EQ(detail::LayoutsMade() - before, s.LaysOut ? 1u : 0u);
    // As a layout of its own: the same text of another length past what shows has one.
    Canvas fresh(300, 200);
    fresh.Fill(box, s.Text + u"  ", s.F);
    bool same = true;
    for (int y = 0; y < 200; ++y)
      for (int x = 0; x < 300; ++x) same = same && drawn.Pixel(x, y) == fresh.Pixel(x, y);
    EXPECT_TRUE(same);
    EXPECT_EQ(drawn.AllInk().Any, s.Box.Left < 300);
  }
}

// A text laid out ahead of its draw draws without laying out, in the pixels of a layout of its own (made on a
// thread of its own, where no layout is kept): each kind of box, and more text than the box shows. Nothing is laid
// out for an empty text or a box that is no number.
TEST(Text, LaidOutAhead_DrawsWithoutLayingOut_AsAFreshLayoutDraws) {
  const struct {
    const char* What;
    TextBox Box;
    Font F;
    std::u16string Text;
    bool LaysOut;
  } cases[] = {
      {"wrapped, centred", MakeBox({10, 10, 140, 90}, true, Align::Center, Align::Center), MakeFont(9), Paragraph,
       true},
      {"wrapped, far", MakeBox({20, 5, 200, 120}, true, Align::Far, Align::Far), MakeFont(13, true), Paragraph, true},
      {"one line, near", MakeBox({3, 40, 290, 70}, false, Align::Near, Align::Center), MakeFont(15, false, true),
       u"ahead " + Paragraph, true},
      {"more than the box shows", MakeBox({10, 10, 110, 60}, true, Align::Center, Align::Far), MakeFont(8),
       Repeated(Paragraph + u" ", 20000), true},
      {"empty", MakeBox({10, 10, 110, 60}, true), MakeFont(8), u"", false},
      {"no number", MakeBox({10, NAN, 110, 60}, true), MakeFont(8), Paragraph, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.What);
    const std::u16string text = c.Text.empty() ? c.Text : u"ahead " + c.Text;
    std::uint64_t before = detail::LayoutsMade();
    EXPECT_TRUE(LayOut(c.F, c.Box, text));
    EXPECT_EQ(detail::LayoutsMade() - before, c.LaysOut ? 1u : 0u);
    Canvas ahead(300, 200), fresh(300, 200);
    before = detail::LayoutsMade();
    ahead.Fill(c.Box, text, c.F);
    EXPECT_EQ(detail::LayoutsMade() - before, 0u);
    std::thread([&] { fresh.Fill(c.Box, text, c.F); }).join();
    bool same = true;
    for (int y = 0; y < 200; ++y)
      for (int x = 0; x < 300; ++x) same = same && ahead.Pixel(x, y) == fresh.Pixel(x, y);
    EXPECT_TRUE(same);
    EXPECT_EQ(ahead.AllInk().Any, c.LaysOut);
  }
}

// Laying out ahead stops once what waits for its draw takes three quarters of the memory layouts are kept in, before
// any of it is pushed out: each text laid out so then draws without laying out, and once drawn makes room for more.
TEST(Text, LayingOutAhead_StopsBeforeItPushesOutWhatWaitsForItsDraw) {
  struct TKeptBound {
    TKeptBound() { detail::KeepLayoutBytes(std::size_t(1) << 20); }
    ~TKeptBound() { detail::KeepLayoutBytes(std::size_t(128) << 20); }
  } bound;
  const Font font = MakeFont(10);
  const TextBox box = MakeBox({0, 0, 200, 100}, true, Align::Center, Align::Center);
  const auto text = [](int I) {
    return std::u16string(u"waits ") + char16_t(u'0' + I % 10) + u" " + Paragraph +
           std::u16string(std::size_t(I / 10 + 1), u'x');
  };
  int ahead = 0;
  while (ahead < 1000 && LayOut(font, box, text(ahead))) ++ahead;
  EXPECT_GT(ahead, 10);
  EXPECT_LT(ahead, 1000);
  Canvas target(300, 200);
  const std::uint64_t before = detail::LayoutsMade();
  for (int i = 0; i < ahead; ++i) target.Fill(box, text(i), font);
  EXPECT_EQ(detail::LayoutsMade() - before, 0u);
  EXPECT_TRUE(LayOut(font, box, text(ahead)));
}

// A long text laid out ahead with an answer runs it between its steps, as a window's loop would run: a draw of that
// same text there draws and lays out nothing (it would lay the whole out again, or see it half made) while other texts
// draw as ever, and a change to the caller's text there does not reach the layout. The layout kept draws what one made
// in one go draws; one the answer threw out of is neither kept nor still taken as under way.
TEST(Text, ALongTextLaidOutAhead_AnswersBetweenItsSteps_AndDrawsAsOneMadeInOneGo) {
  const Font font = MakeFont(3);
  const TextBox box = MakeBox({5, 5, 295, 195}, true, Align::Center, Align::Near);
  const std::u16string text = u"long " + Repeated(Paragraph + u" ", 24000);
  std::u16string callers = text;
  int answers = 0;
  std::uint64_t laidInAnswers = 0;
  bool sameDrawn = false, otherDrawn = false;
  const auto answer = [&] {
    if (++answers != 2) return;
    const std::uint64_t before = detail::LayoutsMade();
    Canvas same(300, 200), other(300, 200);
    same.Fill(box, text, font);
    EXPECT_TRUE(LayOut(font, box, text));
    other.Fill(box, u"other", font);
    laidInAnswers = detail::LayoutsMade() - before;
    sameDrawn = same.AllInk().Any;
    otherDrawn = other.AllInk().Any;
    callers[0] = u'L';
  };
  std::uint64_t before = detail::LayoutsMade();
  EXPECT_TRUE(LayOut(font, box, callers, answer));
  EXPECT_EQ(detail::LayoutsMade() - before, 2u) << "the text and \"other\"";
  std::printf("answered %d times\n", answers);
  EXPECT_GE(answers, 8);
  EXPECT_EQ(laidInAnswers, 1u) << "\"other\" alone";
  EXPECT_FALSE(sameDrawn);
  EXPECT_TRUE(otherDrawn);

  Canvas ahead(300, 200), fresh(300, 200);
  before = detail::LayoutsMade();
  ahead.Fill(box, text, font);
  EXPECT_EQ(detail::LayoutsMade() - before, 0u);
  std::thread([&] { fresh.Fill(box, text, font); }).join();
  bool same = true;
  for (int y = 0; y < 200; ++y)
    for (int x = 0; x < 300; ++x) same = same && ahead.Pixel(x, y) == fresh.Pixel(x, y);
  EXPECT_TRUE(same);
  EXPECT_TRUE(ahead.AllInk().Any);

  const std::u16string thrown = u"thrown " + text;
  answers = 0;
  EXPECT_THROW(LayOut(font, box, thrown, [&] {
                 if (++answers == 3) throw std::runtime_error("stopped");
               }),
               std::runtime_error);
  Canvas after(300, 200);
  before = detail::LayoutsMade();
  after.Fill(box, thrown, font);
  EXPECT_EQ(detail::LayoutsMade() - before, 1u);
  EXPECT_TRUE(after.AllInk().Any);
}

// A line far wider than the target is drawn only where the target shows it, and draws there exactly as the whole
// line does: a box of 3,000 pixels seen through a target of 400, at its start, in its middle and at its end, and a
// box of many lines seen through a target a few lines high.
TEST(Text, ALongLine_DrawsWhereTheTargetShowsItAsTheWholeLineDoes) {
  const Font font = MakeFont(16);
  const std::u16string text = Repeated(Paragraph + u" ", 300000);
  const struct {
    const char* What;
    TextBox Box;
    int Width, Height;
    int PartWidth, PartHeight;
    std::vector<std::pair<int, int>> Origins;
  } cases[] = {
      {"wide", MakeBox({0, 0, 3000, 120}, true, Align::Center, Align::Near), 3000, 120, 400, 120,
       {{0, 0}, {1300, 0}, {2600, 0}}},
      {"tall", MakeBox({0, 0, 300, 3000}, true, Align::Near, Align::Center), 300, 3000, 300, 100,
       {{0, 0}, {0, 1450}, {0, 2900}}},
  };
  for (const auto& c : cases) {
    Canvas whole(c.Width, c.Height);
    whole.Fill(c.Box, text, font);
    for (const auto& [left, top] : c.Origins) {
      SCOPED_TRACE(std::string(c.What) + " at " + std::to_string(left) + ", " + std::to_string(top));
      Canvas part(c.PartWidth, c.PartHeight);
      cairo_translate(part.Cr(), -left, -top);
      part.Fill(c.Box, text, font);
      int differ = 0;
      for (int y = 0; y < c.PartHeight; ++y)
        for (int x = 0; x < c.PartWidth; ++x) differ += part.Pixel(x, y) != whole.Pixel(left + x, top + y);
      EXPECT_EQ(differ, 0);
      EXPECT_TRUE(part.AllInk().Any);
    }
  }
}

// Glyphs many times larger than the glyph cache keeps well are filled as outlines where the target shows them: ink
// where a glyph drawn small has ink, none where it has none, and little memory (as masks of their whole size, a few
// letters at a size of 10,000 took seven seconds and a gigabyte).
TEST(Text, HugeGlyphs_AreFilledWhereTheTargetShowsThem_InLittleMemory) {
  const std::u16string text = u"Wo";
  const TextBox box = MakeBox({0, 0, 200, 80}, false, Align::Near, Align::Near);
  Canvas small(200, 80), large(2000, 800);
  small.Fill(box, text, MakeFont(60));
  cairo_scale(large.Cr(), 10, 10);
  large.Fill(box, text, MakeFont(60));
  // Where the small drawing is whole ink or none around a pixel, the large one is too at its middle.
  const auto uniform = [&](int X, int Y, int Alpha) {
    for (int dy = -1; dy <= 1; ++dy)
      for (int dx = -1; dx <= 1; ++dx)
        if (small.Alpha(std::clamp(X + dx, 0, 199), std::clamp(Y + dy, 0, 79)) != Alpha) return false;
    return true;
  };
  int inked = 0, clear = 0;
  for (int y = 0; y < 80; ++y)
    for (int x = 0; x < 200; ++x) {
      const int alpha = large.Alpha(x * 10 + 5, y * 10 + 5);
      if (uniform(x, y, 255)) {
        ++inked;
        EXPECT_EQ(alpha, 255) << x << ", " << y;
      } else if (uniform(x, y, 0)) {
        ++clear;
        EXPECT_EQ(alpha, 0) << x << ", " << y;
      }
    }
  EXPECT_GT(inked, 20);
  EXPECT_GT(clear, 20);
  // A size of 10,000 seen through a small target.
  Canvas through(200, 200);
  const std::int64_t taken = testsupport::BytesAllocatedDuring(
      [&] { through.Fill(MakeBox({-3000, -4000, 20000, 12000}), text, MakeFont(10000)); });
  if (taken >= 0) {
    EXPECT_LT(taken, std::int64_t(16) << 20);
  }
}

// A line longer than a window of text may be (in a box wider than one, or of characters taking no room, which let
// it run on) is measured and laid out once, not laid out again in ever larger windows, which cost time in the
// square of its length: the engine is handed a few times the text, however long the line, and the lines fill the
// box as the engine would fill them.
TEST(Text, LongLines_AreLaidOutInWorkLinearInTheirLength) {
  const Font font = MakeFont(12);
  const struct {
    const char* What;
    std::u16string Unit;
    float Width;
  } cases[] = {
      {"a box of 500,000 pixels", Paragraph + u" ", 500000},
      {"zero-width spaces", u"\u200B", 300},
  };
  for (const auto& c : cases) {
    for (const std::size_t length : {std::size_t(60000), std::size_t(240000)}) {
      SCOPED_TRACE(std::string(c.What) + ", " + std::to_string(length));
      const std::u16string text = u"x" + Repeated(c.Unit, length);
      const TextBox box = MakeBox({0, 0, c.Width, 100}, true);
      const std::uint64_t before = detail::BytesShaped();
      const Rect r = MeasureText(font, box, text);
      const double shaped = double(detail::BytesShaped() - before) / double(Utf16ToUtf8(text).size());
      EXPECT_LT(shaped, 4);
      // As many lines as the text's width fills, or one more where a word does not fit at a line's end.
      const double lines = std::round((r.Bottom - r.Top) / (LineStepFactor * 12));
      const double filled = std::ceil(double(LineWidth(font, text)) / c.Width);
      EXPECT_GE(lines, filled);
      EXPECT_LE(lines, filled + 1);
      EXPECT_LE(r.Right - r.Left, c.Width + TextWidth(font, u" "));
    }
  }
}

}  // namespace

