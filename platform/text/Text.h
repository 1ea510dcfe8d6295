#pragma once
// Text layout, drawing, measuring and glyph outlines for the vector canvas. Text arrives as UTF-16, as the engines
// hold it; every operation lays the text out the same way, independent of any drawing matrix, so what is measured is
// what is drawn at any zoom or rotation.
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace plat::text {

// Family names are UTF-8; an empty or unknown family falls back to the system's default font.
// Underline and strike-out are not part of a style: they draw plain text.
struct Font {
  std::string Family;
  float Size = 11;  // pixels
  bool Bold = false;
  bool Italic = false;
};

struct Rect {
  float Left = 0;
  float Top = 0;
  float Right = 0;
  float Bottom = 0;
};

enum class Align { Near, Center, Far };

// The rectangle a text is laid out in and how it sits there.
struct TextBox {
  Rect Bounds;
  bool WordWrap = false;
  Align HorzAlign = Align::Near;
  Align VertAlign = Align::Near;
};

// Same numbering as the engine's path point kinds, so outlines copy over unchanged.
enum class PathPointKind : std::int32_t { MoveTo = 0, LineTo = 1, CurveTo = 2, Close = 3 };

struct PathPoint {
  PathPointKind Kind;
  float X;
  float Y;
};

// A drawing surface of the draw layer, handed over opaquely; text never owns it.
struct Target;

// Lines are this many font sizes apart.
inline constexpr double LineStepFactor = 1.33;
// How far past its box a text's glyphs are drawn, in the box's units: each way, and below.
inline constexpr float InkBeyondBox = 1;
inline constexpr float InkBelowBox = 3;

// Draws the text in AColor (0xAARRGGBB, not premultiplied) with its alpha scaled by Opacity, clipped to the box
// grown by InkBeyondBox (InkBelowBox below). The target's matrix applies; the layout does not depend on it. A text that a
// LayOut below is laying out meanwhile (the loop its answer runs drawing) is not drawn: its caller draws once it ends.
void FillText(Target* ATarget, const Font& AFont, const TextBox& ABox, std::u16string_view AText, std::uint32_t AColor,
              float Opacity);

// Lays AText out as FillText draws it in ABox, at any matrix, and keeps the layout for this thread's next FillText of
// it: a caller showing many texts at once lays them out in steps of its own, its window answering between, rather
// than all in the frame that draws them. False, laying nothing out, once what was laid out so and not yet drawn takes
// three quarters of the memory kept for layouts: more would push it out before its draw. AAnswer, when given, runs
// between the steps of a few lines each that a long text is laid out in, so that a window answers while a text of a
// megabyte is laid out; the layout is the one made without it.
bool LayOut(const Font& AFont, const TextBox& ABox, std::u16string_view AText,
            const std::function<void()>& AAnswer = {});

// The box the text occupies, placed in ABox.Bounds by the alignments. Empty text gives Bounds with Right = Left.
Rect MeasureText(const Font& AFont, const TextBox& ABox, std::u16string_view AText);

// The width of AText on one line.
float TextWidth(const Font& AFont, std::u16string_view AText);

// Replaces APath with the glyph outlines (lines and cubic curves, each contour closed), laid out as FillText lays
// them out in a box of ABox.Bounds' size whose top is at y = 0 and whose left is at ABox.Bounds.Left; a single line
// keeps its exact position rather than FillText's whole pixels. Empty text returns false and leaves APath unchanged.
bool TextToPath(const Font& AFont, const TextBox& ABox, std::u16string_view AText, std::vector<PathPoint>& APath);

// Where a caret may stand in a text laid out on one unbroken line, as FillText draws an unwrapped single line.
struct CaretStop {
  float X = 0;          // the caret's distance from the line's start
  bool Cursor = false;  // false inside a surrogate pair and between a character and its combining marks
  bool WordStart = false;
  bool WordEnd = false;
};

// Fills AStops with one entry for every UTF-16 index of AText from 0 to its length (the end included).
void LineCaretStops(const Font& AFont, std::u16string_view AText, std::vector<CaretStop>& AStops);
// The advance of AText on one unbroken line: the X of its end stop.
float LineWidth(const Font& AFont, std::u16string_view AText);

// UTF-16 to UTF-8; unpaired surrogates and NUL become U+FFFD.
std::string Utf16ToUtf8(std::u16string_view AText);

}  // namespace plat::text
