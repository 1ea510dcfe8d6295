/*
 * Carries the canvas's text operations over to the platform's text layer. The engine's font,
 * rectangle and alignment are first turned into that layer's own types by three small helpers.
 * Drawing, measuring and outline extraction then pass the same kind of font and box, so equal
 * arguments describe the same layout to all three. The free functions at the end ask about a font
 * and text without needing a canvas.
 */
#include "foundation/CanvasQuartz.h"

#include <algorithm>
#include <vector>

#include "text/Text.h"
#include "text/TextDraw.h"

namespace {

plat::text::Font TextFont(const TvxFont& AFont) {
  // Underline and strike-out draw plain text.
  const TvxFontStyle s = AFont.Style();
  // Bold italic is one style value of its own, so it has to switch on both flags.
  return {AFont.Family(), AFont.Size(), s == vgFontBold || s == vgFontBoldItalic,
          s == vgFontItalic || s == vgFontBoldItalic};
}

plat::text::Align TextAlign(TvxTextAlign A) {
  switch (A) {
    case vgTextAlignNear:
      return plat::text::Align::Near;
    case vgTextAlignFar:
      return plat::text::Align::Far;
    default:
      return plat::text::Align::Center;
  }
}

plat::text::TextBox TextBox(const TvxRect& ARect, bool WordWrap, TvxTextAlign HorzAlign, TvxTextAlign VertAlign) {
  return {{ARect.Left, ARect.Top, ARect.Right, ARect.Bottom}, WordWrap, TextAlign(HorzAlign), TextAlign(VertAlign)};
}

}  // namespace

void TvxCanvasQuartz::FillText(const TvxRect& ARect, const TvxRect& /*AClipRect*/, std::u16string_view AText,
                               bool WordWrap, float Opacity, TvxTextAlign HorzAlign, TvxTextAlign VertAlign) {
  // These exits come before Save, so they leave no saved state behind.
  if (!FContext || FFill->Style() == vgBrushNone || AText.empty()) return;
  FContext->Save();
  // Any fill the set-up makes colours the glyphs: solid, gradient or bitmap.
  if (ApplyFill(ARect, Opacity))
    plat::text::FillText(*FContext, TextFont(*FFont), TextBox(ARect, WordWrap, HorzAlign, VertAlign), AText);
  // Runs even when the fill set-up answers false, which keeps the Save above paired.
  FContext->Restore();
}

void TvxCanvasQuartz::MeasureText(TvxRect& ARect, const TvxRect& /*AClipRect*/, std::u16string_view AText,
                                  bool WordWrap, TvxTextAlign HorzAlign, TvxTextAlign VertAlign) {
  // Empty text gets zero width but keeps its height: Left 10, Right 110 becomes Right 10, with Top
  // and Bottom untouched.
  if (AText.empty()) {
    ARect.Right = ARect.Left;
    return;
  }
  const plat::text::Rect r =
      plat::text::MeasureText(TextFont(*FFont), TextBox(ARect, WordWrap, HorzAlign, VertAlign), AText);
  // ARect is both the layout box and the answer, so a caller that measures again must set the box
  // anew.
  ARect = MakeRect(r.Left, r.Top, r.Right, r.Bottom);
}

bool TvxCanvasQuartz::TextToPath(TvxPathData& APath, const TvxRect& ARect, std::u16string_view AText, bool WordWrap,
                                 TvxTextAlign HorzAlign, TvxTextAlign VertAlign) {
  // APath keeps its old points on this exit.
  if (AText.empty()) return false;
  std::vector<plat::text::PathPoint> outline;
  plat::text::TextToPath(TextFont(*FFont), TextBox(ARect, WordWrap, HorzAlign, VertAlign), AText, outline);
  auto& points = APath.Points();
  points.clear();
  points.reserve(outline.size());
  // The cast relies on both point kind enums having the same numeric values; reordering either one
  // would corrupt outlines without a compile error.
  for (const plat::text::PathPoint& p : outline) points.push_back({static_cast<TvxPathPointKind>(p.Kind), {p.X, p.Y}});
  // The points were edited directly through the reference, so the change is announced by hand,
  // once the list is complete.
  APath.OnChanged(&APath);
  return true;
}

void GetLineCaretStops(const TvxFont& AFont, std::u16string_view AText, std::vector<TvxCaretStop>& AStops) {
  std::vector<plat::text::CaretStop> stops;
  plat::text::LineCaretStops(TextFont(AFont), AText, stops);
  AStops.resize(stops.size());
  for (size_t i = 0; i < stops.size(); ++i)
    AStops[i] = TvxCaretStop{stops[i].X, stops[i].Cursor, stops[i].WordStart, stops[i].WordEnd};
}

float GetLineWidth(const TvxFont& AFont, std::u16string_view AText) {
  return plat::text::LineWidth(TextFont(AFont), AText);
}

bool LayOutText(const TvxFont& AFont, const TvxRect& ARect, std::u16string_view AText, bool WordWrap,
                TvxTextAlign HorzAlign, TvxTextAlign VertAlign, const std::function<void()>& AAnswer) {
  return plat::text::LayOut(TextFont(AFont), TextBox(ARect, WordWrap, HorzAlign, VertAlign), AText, AAnswer);
}

float LineStep(const TvxFont& AFont) {
  // As the layout clamps sizes: nothing below zero (NaN included), nothing beyond pango's range.
  const double size = AFont.Size() > 0 ? std::min(double(AFont.Size()), 16384.0) : 0.0;
  // Only the size counts here; family and style do not alter the step.
  return float(plat::text::LineStepFactor * size);
}
