#include "text/Text.h"

#include <pango/pangocairo.h>

#include <algorithm>
#include <climits>
#include <cmath>

#include "text/TextCairo.h"

namespace plat::text {

namespace {

// Unwrapped text still gets a line width: lines longer than this break.
constexpr double NoWrapWidth = 5000;
// Beyond this, pango's integer units (1/1024 pixel) overflow within a line.
constexpr double MaxFontSize = 16384;

int SaturatingInt(double V) {
  if (std::isnan(V)) return 0;
  if (V >= static_cast<double>(INT_MAX)) return INT_MAX;
  if (V <= static_cast<double>(INT_MIN)) return INT_MIN;
  return static_cast<int>(V);
}

double FromPango(int V) { return static_cast<double>(V) / PANGO_SCALE; }

// One font map and context per thread: pango objects must not be shared between threads, and a context of our own
// keeps its unhinted metrics whatever a toolkit does to the default one.
class ThreadContext {
 public:
  ThreadContext() {
    FFontMap = pango_cairo_font_map_new();
    FContext = pango_font_map_create_context(FFontMap);
    cairo_font_options_t* options = cairo_font_options_create();
    // Hinted metrics and positions depend on the device scale; measuring and drawing must agree at any matrix.
    cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
    cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_NONE);
    pango_cairo_context_set_font_options(FContext, options);
    cairo_font_options_destroy(options);
    pango_context_set_round_glyph_positions(FContext, FALSE);
    // A style without a family gets what an unknown family gets, not pango's serif default.
    PangoFontDescription* fallback = pango_font_description_from_string("sans-serif");
    pango_context_set_font_description(FContext, fallback);
    pango_font_description_free(fallback);
  }
  ~ThreadContext() {
    g_object_unref(FContext);
    g_object_unref(FFontMap);
  }
  ThreadContext(const ThreadContext&) = delete;
  ThreadContext& operator=(const ThreadContext&) = delete;
  PangoContext* Context() const { return FContext; }

 private:
  PangoFontMap* FFontMap;
  PangoContext* FContext;
};

PangoContext* CurrentContext() {
  thread_local ThreadContext context;
  return context.Context();
}

struct LaidLine {
  PangoLayoutLine* Line;
  double X;  // the line's origin from the box's left edge
  double Before;
  double After;
  double Descent;
};

// The text laid out in a box: pango breaks the lines, the lines are then placed at our own baselines and step.
class LaidText {
 public:
  LaidText(const Font& AFont, const TextBox& ABox, std::u16string_view AText);
  ~LaidText() { g_object_unref(FLayout); }
  LaidText(const LaidText&) = delete;
  LaidText& operator=(const LaidText&) = delete;

  const std::vector<LaidLine>& Lines() const { return FLines; }
  double Step() const { return FStep; }
  double FirstBaseline(double Top, double Bottom) const;

 private:
  PangoLayout* FLayout;
  std::vector<LaidLine> FLines;
  double FStep = 0;
  Align FVertAlign;
};

double ClampedSize(float Size) {
  if (!(Size > 0)) return 0;
  return std::min(static_cast<double>(Size), MaxFontSize);
}

LaidText::LaidText(const Font& AFont, const TextBox& ABox, std::u16string_view AText)
    : FLayout(pango_layout_new(CurrentContext())), FVertAlign(ABox.VertAlign) {
  const double size = ClampedSize(AFont.Size);
  FStep = LineStepFactor * size;

  PangoFontDescription* desc = pango_font_description_new();
  if (!AFont.Family.empty()) pango_font_description_set_family(desc, AFont.Family.c_str());
  pango_font_description_set_absolute_size(desc, size * PANGO_SCALE);
  pango_font_description_set_weight(desc, AFont.Bold ? PANGO_WEIGHT_BOLD : PANGO_WEIGHT_NORMAL);
  pango_font_description_set_style(desc, AFont.Italic ? PANGO_STYLE_ITALIC : PANGO_STYLE_NORMAL);
  pango_layout_set_font_description(FLayout, desc);
  pango_font_description_free(desc);

  const double boxWidth = static_cast<double>(ABox.Bounds.Right) - ABox.Bounds.Left;
  // Alignment means left, centre and right whatever the script's direction, as unwrapped lines are placed.
  pango_layout_set_auto_dir(FLayout, FALSE);
  pango_layout_set_wrap(FLayout, PANGO_WRAP_WORD_CHAR);
  if (ABox.WordWrap) {
    // A zero or inverted width still lays out: one character per line at worst.
    pango_layout_set_width(FLayout, std::max(1, SaturatingInt(boxWidth * PANGO_SCALE)));
    PangoAlignment flush = PANGO_ALIGN_LEFT;
    if (ABox.HorzAlign == Align::Center) flush = PANGO_ALIGN_CENTER;
    if (ABox.HorzAlign == Align::Far) flush = PANGO_ALIGN_RIGHT;
    pango_layout_set_alignment(FLayout, flush);
  } else {
    pango_layout_set_width(FLayout, SaturatingInt(NoWrapWidth * PANGO_SCALE));
    pango_layout_set_alignment(FLayout, PANGO_ALIGN_LEFT);
  }

  // A word broken between characters shows exactly its characters: no hyphen is added at the break.
  PangoAttrList* attrs = pango_attr_list_new();
  pango_attr_list_insert(attrs, pango_attr_insert_hyphens_new(FALSE));
  pango_layout_set_attributes(FLayout, attrs);
  pango_attr_list_unref(attrs);

  const std::string utf8 = Utf16ToUtf8(AText);
  pango_layout_set_text(FLayout, utf8.data(), SaturatingInt(static_cast<double>(utf8.size())));

  PangoLayoutIter* iter = pango_layout_get_iter(FLayout);
  do {
    PangoLayoutLine* line = pango_layout_iter_get_line_readonly(iter);
    PangoRectangle lineRect;
    PangoRectangle placedRect;
    pango_layout_line_get_extents(line, nullptr, &lineRect);
    pango_layout_iter_get_line_extents(iter, nullptr, &placedRect);
    LaidLine laid{line, 0, FromPango(lineRect.x), FromPango(lineRect.x + lineRect.width),
                  FromPango(lineRect.y + lineRect.height)};
    if (ABox.WordWrap) {
      laid.X = FromPango(placedRect.x - lineRect.x);
    } else {
      const double width = laid.After - laid.Before;
      if (ABox.HorzAlign == Align::Center) laid.X = (boxWidth - width) / 2;
      if (ABox.HorzAlign == Align::Far) laid.X = boxWidth - width;
    }
    FLines.push_back(laid);
  } while (pango_layout_iter_next_line(iter));
  pango_layout_iter_free(iter);

  // A closing line break ends the last line; it does not open an empty one.
  if (FLines.size() > 1 && FLines.back().Line->length == 0) FLines.pop_back();
}

double LaidText::FirstBaseline(double Top, double Bottom) const {
  const double n = static_cast<double>(FLines.size() - 1);
  switch (FVertAlign) {
    case Align::Center:
      return (Top + Bottom) / 2 + (0.5 - n) * FStep / 2;
    case Align::Far:
      return Bottom - (n + 0.25) * FStep;
    case Align::Near:
      break;
  }
  return Top + 0.75 * FStep;
}

bool IsFinite(const Rect& R) {
  return std::isfinite(R.Left) && std::isfinite(R.Top) && std::isfinite(R.Right) && std::isfinite(R.Bottom);
}

void AppendPath(const cairo_path_t* Path, std::vector<PathPoint>& APath) {
  auto point = [](const cairo_path_data_t& D, PathPointKind Kind) {
    return PathPoint{Kind, static_cast<float>(D.point.x), static_cast<float>(D.point.y)};
  };
  for (int i = 0; i < Path->num_data; i += Path->data[i].header.length) {
    const cairo_path_data_t* d = &Path->data[i];
    switch (d->header.type) {
      case CAIRO_PATH_MOVE_TO: {
        // A move that starts no figure: cairo's move after a close, or a line origin with no glyph ink.
        const int next = i + d->header.length;
        if (next >= Path->num_data || Path->data[next].header.type == CAIRO_PATH_MOVE_TO) break;
        APath.push_back(point(d[1], PathPointKind::MoveTo));
        break;
      }
      case CAIRO_PATH_LINE_TO:
        APath.push_back(point(d[1], PathPointKind::LineTo));
        break;
      case CAIRO_PATH_CURVE_TO:
        APath.push_back(point(d[1], PathPointKind::CurveTo));
        APath.push_back(point(d[2], PathPointKind::CurveTo));
        APath.push_back(point(d[3], PathPointKind::CurveTo));
        break;
      case CAIRO_PATH_CLOSE_PATH:
        APath.push_back(PathPoint{PathPointKind::Close, 0, 0});
        break;
    }
  }
}

}  // namespace

std::string Utf16ToUtf8(std::u16string_view AText) {
  std::string out;
  out.reserve(AText.size());
  for (std::size_t i = 0; i < AText.size(); ++i) {
    char32_t c = AText[i];
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < AText.size() && AText[i + 1] >= 0xDC00 && AText[i + 1] <= 0xDFFF) {
      c = 0x10000 + ((c - 0xD800) << 10) + (AText[i + 1] - 0xDC00);
      ++i;
    } else if ((c >= 0xD800 && c <= 0xDFFF) || c == 0) {
      c = 0xFFFD;
    }
    if (c < 0x80) {
      out += static_cast<char>(c);
    } else if (c < 0x800) {
      out += static_cast<char>(0xC0 | (c >> 6));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
      out += static_cast<char>(0xE0 | (c >> 12));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
      out += static_cast<char>(0xF0 | (c >> 18));
      out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  return out;
}

void FillTextWithSource(cairo_t* Cr, const Font& AFont, const TextBox& ABox, std::u16string_view AText) {
  if (Cr == nullptr || AText.empty() || cairo_status(Cr) != CAIRO_STATUS_SUCCESS || !IsFinite(ABox.Bounds)) return;
  const LaidText laid(AFont, ABox, AText);
  const Rect& r = ABox.Bounds;

  cairo_save(Cr);
  cairo_new_path(Cr);
  cairo_rectangle(Cr, r.Left - 1.0, r.Top - 1.0, (r.Right + 1.0) - (r.Left - 1.0), (r.Bottom + 3.0) - (r.Top - 1.0));
  cairo_clip(Cr);

  const auto& lines = laid.Lines();
  const double y0 = laid.FirstBaseline(r.Top, r.Bottom);
  if (lines.size() == 1) {
    // A single line sits on whole pixels; a wrapped line's flush is added after the snap, as the layout applies it.
    const LaidLine& line = lines[0];
    const double x = ABox.WordWrap ? std::trunc(static_cast<double>(r.Left)) + line.X : std::trunc(r.Left + line.X);
    cairo_move_to(Cr, x, std::trunc(y0));
    pango_cairo_show_layout_line(Cr, line.Line);
  } else {
    for (std::size_t i = 0; i < lines.size(); ++i) {
      cairo_move_to(Cr, r.Left + lines[i].X, y0 + static_cast<double>(i) * laid.Step());
      pango_cairo_show_layout_line(Cr, lines[i].Line);
    }
  }
  cairo_new_path(Cr);
  cairo_restore(Cr);
}

void FillText(Target* ATarget, const Font& AFont, const TextBox& ABox, std::u16string_view AText, std::uint32_t AColor,
              float Opacity) {
  cairo_t* cr = AsCairo(ATarget);
  if (cr == nullptr || AText.empty()) return;
  const double opacity = std::isnan(Opacity) ? 0.0 : std::clamp(static_cast<double>(Opacity), 0.0, 1.0);
  auto channel = [AColor](int Shift) { return static_cast<double>((AColor >> Shift) & 0xFF) / 255.0; };
  cairo_save(cr);
  cairo_set_source_rgba(cr, channel(16), channel(8), channel(0), channel(24) * opacity);
  FillTextWithSource(cr, AFont, ABox, AText);
  cairo_restore(cr);
}

Rect MeasureText(const Font& AFont, const TextBox& ABox, std::u16string_view AText) {
  Rect result = ABox.Bounds;
  if (AText.empty()) {
    result.Right = result.Left;
    return result;
  }
  const LaidText laid(AFont, ABox, AText);
  double left = 0, top = 0, right = 0, bottom = 0;
  const auto& lines = laid.Lines();
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const double down = static_cast<double>(i) * laid.Step();
    const double lineTop = lines[i].Descent + down;
    const double lineBottom = lines[i].Descent + laid.Step() + down;
    if (i == 0) {
      left = lines[i].Before, top = lineTop, right = lines[i].After, bottom = lineBottom;
    } else {
      left = std::min(left, lines[i].Before);
      top = std::min(top, lineTop);
      right = std::max(right, lines[i].After);
      bottom = std::max(bottom, lineBottom);
    }
  }
  const double width = right - left;
  const double height = bottom - top;
  const Rect& r = ABox.Bounds;
  auto place = [](Align A, double Start, double Room, double Size) {
    if (A == Align::Center) return Start + std::trunc((Room - Size) / 2);
    if (A == Align::Far) return Start + std::trunc(Room - Size);
    return Start;
  };
  const double x = place(ABox.HorzAlign, r.Left, static_cast<double>(r.Right) - r.Left, width);
  const double y = place(ABox.VertAlign, r.Top, static_cast<double>(r.Bottom) - r.Top, height);
  result =
      Rect{static_cast<float>(x), static_cast<float>(y), static_cast<float>(x + width), static_cast<float>(y + height)};
  return result;
}

float TextWidth(const Font& AFont, std::u16string_view AText) {
  TextBox box;
  box.Bounds = Rect{0, 0, 10000, 20};
  box.WordWrap = false;
  box.HorzAlign = Align::Near;
  box.VertAlign = Align::Center;
  const Rect r = MeasureText(AFont, box, AText);
  return r.Right - r.Left;
}

bool TextToPath(const Font& AFont, const TextBox& ABox, std::u16string_view AText, std::vector<PathPoint>& APath) {
  if (AText.empty()) return false;
  APath.clear();
  // Non-finite coordinates would reach cairo's fixed-point path as garbage.
  if (!IsFinite(ABox.Bounds)) return true;
  const LaidText laid(AFont, ABox, AText);
  const Rect& r = ABox.Bounds;

  // Outlines come out of a scratch context with the identity matrix: pango emits them in pixels, y down. It is
  // unbounded because pango leaves out glyphs that fall outside the target's clip.
  cairo_surface_t* scratch = cairo_recording_surface_create(CAIRO_CONTENT_ALPHA, nullptr);
  cairo_t* cr = cairo_create(scratch);
  const auto& lines = laid.Lines();
  const double y0 = laid.FirstBaseline(0, static_cast<double>(r.Bottom) - r.Top);
  for (std::size_t i = 0; i < lines.size(); ++i) {
    cairo_move_to(cr, r.Left + lines[i].X, y0 + static_cast<double>(i) * laid.Step());
    pango_cairo_layout_line_path(cr, lines[i].Line);
  }
  cairo_path_t* path = cairo_copy_path(cr);
  if (path->status == CAIRO_STATUS_SUCCESS) AppendPath(path, APath);
  cairo_path_destroy(path);
  cairo_destroy(cr);
  cairo_surface_destroy(scratch);
  return true;
}

}  // namespace plat::text
