#include "text/Text.h"

#include <hb-ot.h>
#include <pango/pangocairo.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <cmath>
#include <functional>
#include <list>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "text/TextCairo.h"
#include "text/Text_p.h"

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

// Texts up to this many bytes are laid out in one piece. Longer ones are laid out in windows starting at line
// starts, because the engine's breaking of a word between characters costs time in the square of the word's length
// and its line coordinates overflow past about two million pixels.
constexpr std::size_t WholeTextBytes = 2048;
// The window a long text is laid out in at first, in bytes, and then as many lines as were last seen, but no less.
constexpr std::size_t FirstWindowBytes = 512;
constexpr std::size_t WindowLines = 4;
constexpr std::size_t MinWindowBytes = 128;
// Words of at least this many bytes are measured to see whether they need breaking between characters.
constexpr std::size_t LongWordBytes = 128;
// Lines ending this close to a window's cut are laid out again from their start: breaks there can depend on text
// beyond the cut.
constexpr std::size_t CutMargin = 64;
// Lines are never wider than this, nor windows more than this wide, so that a window's coordinates stay in range.
constexpr double MaxLineWidth = 1 << 19;
// No character advances further than this many font sizes (a tab to its stop included).
constexpr double MaxAdvanceInSizes = 8;
// The shaper places each mark by looking back over its whole cluster; beyond this many marks in a row the rest are
// dropped, as they pile up out of any box anyway.
constexpr int MaxMarksInARow = 64;

// The text as laid out: UTF-8, marks beyond MaxMarksInARow in a row left out.
std::string LayoutText(std::u16string_view AText) {
  std::string utf8 = Utf16ToUtf8(AText);
  std::string out;
  out.reserve(utf8.size());
  int marks = 0;
  const char* p = utf8.data();
  const char* end = p + utf8.size();
  while (p < end) {
    const char* next = g_utf8_next_char(p);
    marks = g_unichar_ismark(g_utf8_get_char(p)) ? marks + 1 : 0;
    if (marks <= MaxMarksInARow) out.append(p, next);
    p = next;
  }
  return out;
}

// The text laid out in a box: pango breaks the lines, the lines are then placed at our own baselines and step. With
// AMaxLines only that many lines are laid out, from the start: a text with more is placed as if it ended there, from
// the top of the box, whatever its alignment. AAnswer, when given, runs between the windows a long text is laid out
// in; what is laid out does not depend on it.
class LaidText {
 public:
  LaidText(const Font& AFont, const TextBox& ABox, std::u16string_view AText, std::size_t AMaxLines = SIZE_MAX,
           const std::function<void()>* AAnswer = nullptr);
  ~LaidText() { Release(); }
  LaidText(const LaidText&) = delete;
  LaidText& operator=(const LaidText&) = delete;

  const std::vector<LaidLine>& Lines() const { return FLines; }
  double Step() const { return FStep; }
  // The bytes of text the kept layouts hold.
  std::size_t LaidBytes() const;
  // The UTF-16 units of the text's start it was laid out from.
  std::size_t Units() const { return FUnits; }
  double FirstBaseline(double Top, double Bottom) const;

 private:
  // A layout of AText kept for drawing, or with AMeasure one on a single unbounded line, owned by the caller.
  PangoLayout* NewLayout(std::string_view AText, bool AMeasure = false);
  // Breaks the over-long word at the front of AWord between characters, as the engine would, but from one shaping
  // of the word; returns the bytes laid out, leaving a tail that fits on a line. AAttrs are the word's break
  // opportunities.
  std::size_t BreakLongWord(std::string_view AWord, const PangoLogAttr* AAttrs);
  // Each character's byte offset in AText (and its end) and its advance, shaped on one unbounded line; false when
  // the engine does not keep it on one line.
  bool Measure(std::string_view AText, std::vector<std::size_t>& AOffsets, std::vector<double>& AAdvances);
  // Where a line from AText's start ends, measured AChunk bytes at a time (AAttrs: its break opportunities): after
  // its last word that fits, after a line break, or between characters where no word fits.
  std::size_t LineEnd(std::string_view AText, const PangoLogAttr* AAttrs, std::size_t AChunk);
  double LineWidth() const;
  // Lays out AText (layout text, see LayoutText) into FLines, or as many lines of it as FMaxLines and two more;
  // false when it stopped there.
  bool Lay(std::string_view AText);
  // Takes ALayout's lines, laid out from a line start: all of them when it holds the rest of the text, or else
  // those ending by AKeepEnd save the last. Returns the byte offset of the first line not taken.
  std::size_t TakeLines(PangoLayout* ALayout, std::size_t AKeepEnd, bool AWhole);
  void Answer() const {
    if (FAnswer && *FAnswer) (*FAnswer)();
  }
  void Release() {
    for (PangoLayout* layout : FLayouts) g_object_unref(layout);
    FLayouts.clear();
    FLines.clear();
  }

  Font FFont;
  TextBox FBox;
  double FSize = 0;
  double FBoxWidth = 0;
  std::vector<PangoLayout*> FLayouts;
  std::vector<LaidLine> FLines;
  double FStep = 0;
  std::size_t FMaxLines = SIZE_MAX;
  // More lines would follow than were laid out.
  bool FCut = false;
  std::size_t FUnits = 0;
  const std::function<void()>* FAnswer = nullptr;
};

double ClampedSize(float Size) {
  if (!(Size > 0)) return 0;
  return std::min(static_cast<double>(Size), MaxFontSize);
}

// A layout in AFont at ASize pixels whose alignment means left, centre and right whatever the script's direction,
// as unwrapped lines are placed.
PangoLayout* NewFontLayout(const Font& AFont, double ASize) {
  PangoLayout* layout = pango_layout_new(CurrentContext());
  PangoFontDescription* desc = pango_font_description_new();
  if (!AFont.Family.empty()) pango_font_description_set_family(desc, AFont.Family.c_str());
  pango_font_description_set_absolute_size(desc, ASize * PANGO_SCALE);
  pango_font_description_set_weight(desc, AFont.Bold ? PANGO_WEIGHT_BOLD : PANGO_WEIGHT_NORMAL);
  pango_font_description_set_style(desc, AFont.Italic ? PANGO_STYLE_ITALIC : PANGO_STYLE_NORMAL);
  pango_layout_set_font_description(layout, desc);
  pango_font_description_free(desc);
  pango_layout_set_auto_dir(layout, FALSE);
  return layout;
}

thread_local std::uint64_t BytesShapedHere = 0;

PangoLayout* LaidText::NewLayout(std::string_view AText, bool AMeasure) {
  BytesShapedHere += AText.size();
  PangoLayout* layout = NewFontLayout(FFont, FSize);
  if (!AMeasure) FLayouts.push_back(layout);

  pango_layout_set_wrap(layout, PANGO_WRAP_WORD_CHAR);
  if (FBox.WordWrap) {
    // A zero or inverted width still lays out: one character per line at worst.
    pango_layout_set_width(layout, SaturatingInt(LineWidth() * PANGO_SCALE));
    PangoAlignment flush = PANGO_ALIGN_LEFT;
    if (FBox.HorzAlign == Align::Center) flush = PANGO_ALIGN_CENTER;
    if (FBox.HorzAlign == Align::Far) flush = PANGO_ALIGN_RIGHT;
    pango_layout_set_alignment(layout, flush);
  } else {
    pango_layout_set_width(layout, SaturatingInt(NoWrapWidth * PANGO_SCALE));
    pango_layout_set_alignment(layout, PANGO_ALIGN_LEFT);
  }

  // A word broken between characters shows exactly its characters: no hyphen is added at the break.
  PangoAttrList* attrs = pango_attr_list_new();
  pango_attr_list_insert(attrs, pango_attr_insert_hyphens_new(FALSE));
  pango_layout_set_attributes(layout, attrs);
  pango_attr_list_unref(attrs);

  if (AMeasure) pango_layout_set_width(layout, -1);
  pango_layout_set_text(layout, AText.data(), SaturatingInt(static_cast<double>(AText.size())));
  return layout;
}

double LaidText::LineWidth() const {
  if (!FBox.WordWrap) return NoWrapWidth;
  // A zero or inverted width still lays out: one character per line at worst.
  return std::max(1.0, static_cast<double>(SaturatingInt(std::min(FBoxWidth, MaxLineWidth) * PANGO_SCALE))) / PANGO_SCALE;
}

bool LaidText::Measure(std::string_view AText, std::vector<std::size_t>& AOffsets, std::vector<double>& AAdvances) {
  // Runs come in visual order.
  AOffsets.clear();
  for (const char* p = AText.data(); p < AText.data() + AText.size(); p = g_utf8_next_char(p))
    AOffsets.push_back(static_cast<std::size_t>(p - AText.data()));
  const std::size_t n = AOffsets.size();
  AOffsets.push_back(AText.size());
  AAdvances.assign(n, 0);
  PangoLayout* measure = NewLayout(AText, true);
  bool complete = pango_layout_get_line_count(measure) == 1;
  for (GSList* r = pango_layout_get_line_readonly(measure, 0)->runs; complete && r != nullptr; r = r->next) {
    auto* run = static_cast<PangoGlyphItem*>(r->data);
    const auto first = std::lower_bound(AOffsets.begin(), AOffsets.end(), static_cast<std::size_t>(run->item->offset));
    const std::size_t start = static_cast<std::size_t>(first - AOffsets.begin());
    const std::size_t count = static_cast<std::size_t>(run->item->num_chars);
    complete = start + count <= n;
    if (!complete) break;
    std::vector<int> widths(count);
    pango_glyph_item_get_logical_widths(run, pango_layout_get_text(measure), widths.data());
    for (std::size_t i = 0; i < count; ++i) AAdvances[start + i] = FromPango(widths[i]);
  }
  g_object_unref(measure);
  return complete;
}

std::size_t LaidText::LineEnd(std::string_view AText, const PangoLogAttr* AAttrs, std::size_t AChunk) {
  const double width = LineWidth();
  // The advance so far, and up to the end of the last character that is not white space.
  double x = 0, inked = 0;
  // The last word break and the last break between characters that fit.
  std::size_t fits = 0, charFits = 0;
  std::size_t chunkStart = 0, chunkChar = 0;
  std::vector<std::size_t> offsets;
  std::vector<double> advances;
  while (chunkStart < AText.size()) {
    // A chunk ends at a line break, where the line does too.
    std::size_t chunkEnd = chunkStart, chars = 0;
    bool breaks = false;
    while (chunkEnd < AText.size() && chunkEnd - chunkStart < AChunk) {
      if (chunkEnd > 0 && AAttrs[chunkChar + chars].is_mandatory_break) {
        breaks = true;
        break;
      }
      chunkEnd = static_cast<std::size_t>(g_utf8_next_char(AText.data() + chunkEnd) - AText.data());
      ++chars;
    }
    if (chunkEnd == chunkStart) return chunkStart;
    // Measured otherwise by the engine: the chunk is laid out as it is, no wider than a window may be.
    if (!Measure(AText.substr(chunkStart, chunkEnd - chunkStart), offsets, advances))
      return std::max(fits, chunkEnd);
    for (std::size_t k = 0; k + 1 < offsets.size(); ++k) {
      const std::size_t at = chunkStart + offsets[k];
      const PangoLogAttr& a = AAttrs[chunkChar + k];
      if (at > 0) {
        if (a.is_line_break && inked <= width) fits = at;
        if (a.is_char_break && inked <= width && x <= MaxLineWidth) charFits = at;
      }
      x += advances[k];
      if (!a.is_white) inked = x;
      // White space hangs past the line, but no further than the engine's coordinates reach.
      if (inked > width || x > 2 * MaxLineWidth) {
        if (fits > 0) return fits;
        if (charFits > 0) return charFits;
        return chunkStart + offsets[k + 1];
      }
    }
    if (breaks) return chunkEnd;
    chunkChar += chars;
    chunkStart = chunkEnd;
  }
  return AText.size();
}

std::size_t LaidText::BreakLongWord(std::string_view AWord, const PangoLogAttr* AAttrs) {
  // Each character's byte offset in the word, and its advance.
  std::vector<std::size_t> offsets;
  std::vector<double> advances;
  if (!Measure(AWord, offsets, advances)) return 0;
  const std::size_t n = advances.size();

  // What is left of the word from each character on, without the spaces that close it and may overhang the line.
  std::vector<double> rest(n + 1, 0);
  std::size_t inked = n;
  while (inked > 0 && AAttrs[inked - 1].is_white) --inked;
  for (std::size_t i = inked; i-- > 0;) rest[i] = rest[i + 1] + advances[i];

  const double width = LineWidth();
  std::size_t c = 0;
  while (c < inked && rest[c] > width) {
    // The most whole characters that fit, and never none.
    std::size_t end = 0;
    double sum = 0;
    for (std::size_t i = c; i < n; ++i) {
      sum += advances[i];
      if (sum > width) break;
      if (AAttrs[i + 1].is_char_break) end = i + 1;
    }
    if (end == 0) {
      end = c + 1;
      while (end < n && !AAttrs[end].is_char_break) ++end;
    }
    Answer();
    // The piece is laid out on its own; where the engine measures it wider than the line, its own break stands.
    const std::string_view piece = AWord.substr(offsets[c], offsets[end] - offsets[c]);
    PangoLayout* layout = NewLayout(piece);
    if (pango_layout_get_line_count(layout) == 1) {
      TakeLines(layout, piece.size(), true);
      c = end;
    } else {
      const std::size_t taken = TakeLines(layout, piece.size(), false);
      if (taken == 0) break;
      c += static_cast<std::size_t>(g_utf8_strlen(piece.data(), static_cast<gssize>(taken)));
    }
  }
  return offsets[c];
}

std::size_t LaidText::TakeLines(PangoLayout* ALayout, std::size_t AKeepEnd, bool AWhole) {
  std::size_t next = 0;
  PangoLayoutIter* iter = pango_layout_get_iter(ALayout);
  do {
    PangoLayoutLine* line = pango_layout_iter_get_line_readonly(iter);
    const std::size_t start = static_cast<std::size_t>(line->start_index);
    if (!AWhole && (pango_layout_iter_at_last_line(iter) || start + static_cast<std::size_t>(line->length) > AKeepEnd)) {
      next = start;
      break;
    }
    PangoRectangle lineRect;
    PangoRectangle placedRect;
    pango_layout_line_get_extents(line, nullptr, &lineRect);
    pango_layout_iter_get_line_extents(iter, nullptr, &placedRect);
    LaidLine laid{line, 0, FromPango(lineRect.x), FromPango(lineRect.x + lineRect.width),
                  FromPango(lineRect.y + lineRect.height)};
    if (FBox.WordWrap) {
      laid.X = FromPango(placedRect.x - lineRect.x);
    } else {
      const double width = laid.After - laid.Before;
      if (FBox.HorzAlign == Align::Center) laid.X = (FBoxWidth - width) / 2;
      if (FBox.HorzAlign == Align::Far) laid.X = FBoxWidth - width;
    }
    FLines.push_back(laid);
  } while (pango_layout_iter_next_line(iter));
  pango_layout_iter_free(iter);
  return next;
}

thread_local std::uint64_t LayoutsMadeHere = 0;

LaidText::LaidText(const Font& AFont, const TextBox& ABox, std::u16string_view AText, std::size_t AMaxLines,
                   const std::function<void()>* AAnswer)
    : FFont(AFont), FBox(ABox), FSize(ClampedSize(AFont.Size)),
      FBoxWidth(static_cast<double>(ABox.Bounds.Right) - ABox.Bounds.Left), FMaxLines(std::max<std::size_t>(AMaxLines, 1)),
      FAnswer(AAnswer) {
  ++LayoutsMadeHere;
  // What the answer throws leaves no layout behind.
  struct TReleaseUnlessMade {
    LaidText& Text;
    bool Made = false;
    ~TReleaseUnlessMade() {
      if (!Made) Text.Release();
    }
  } release{*this};
  FStep = LineStepFactor * FSize;
  // With a bound on the lines only the start of the text is taken, as many characters as would fill those lines if
  // each were a fifth of the font's size wide, and four times more each time it falls short. The last two lines of
  // a start may break otherwise in the whole text: they are never kept.
  std::size_t units = AText.size();
  if (FMaxLines != SIZE_MAX) {
    const double perLine = FSize > 0 ? LineWidth() / (0.2 * FSize) + 1 : double(AText.size());
    const double wanted = std::min(double(AText.size()), double(FMaxLines + 2) * perLine);
    units = std::min(units, std::max<std::size_t>(256, static_cast<std::size_t>(wanted)));
  }
  for (;;) {
    // Not inside a surrogate pair.
    if (units < AText.size() && AText[units - 1] >= 0xD800 && AText[units - 1] <= 0xDBFF) --units;
    const bool start = units < AText.size();
    FUnits = units;
    const bool ended = Lay(LayoutText(AText.substr(0, units)));
    // A closing line break ends the last line; it does not open an empty one.
    if (ended && !start && FLines.size() > 1 && FLines.back().Line->length == 0) FLines.pop_back();
    if (FLines.size() > FMaxLines && (!start || FLines.size() - 1 > FMaxLines)) {
      FLines.resize(FMaxLines);
      FCut = true;
      release.Made = true;
      return;
    }
    if (!start) {
      release.Made = true;
      return;
    }
    Release();
    units = std::min(AText.size(), units * 4);
  }
}

std::size_t LaidText::LaidBytes() const {
  std::size_t bytes = 0;
  for (PangoLayout* layout : FLayouts) bytes += std::strlen(pango_layout_get_text(layout));
  return bytes;
}

bool LaidText::Lay(std::string_view all) {
  bool ended = true;
  if (all.size() <= WholeTextBytes) {
    TakeLines(NewLayout(all), all.size(), true);
  } else {
    // A window holds at most this many characters, and so bytes, that could all stand on one line.
    const std::size_t budget = static_cast<std::size_t>(
        std::max(16.0, MaxLineWidth / std::max(1.0, FSize * MaxAdvanceInSizes)));
    // Break opportunities of the whole text, by character.
    const std::size_t chars = static_cast<std::size_t>(g_utf8_strlen(all.data(), static_cast<gssize>(all.size())));
    std::vector<PangoLogAttr> attrs(chars + 1);
    pango_get_log_attrs(all.data(), SaturatingInt(static_cast<double>(all.size())), 0,
                        pango_context_get_language(CurrentContext()), attrs.data(), static_cast<int>(chars + 1));
    std::size_t window = std::min(FirstWindowBytes, budget);
    std::size_t pos = 0;
    std::size_t posChar = 0;
    std::size_t fittingWord = SIZE_MAX;
    auto advance = [&](std::size_t Bytes) {
      posChar += static_cast<std::size_t>(g_utf8_strlen(all.data() + pos, static_cast<gssize>(Bytes)));
      pos += Bytes;
    };
    while (pos < all.size()) {
      if (FMaxLines != SIZE_MAX && FLines.size() > FMaxLines + 1) {
        ended = false;
        break;
      }
      if (pos > 0) Answer();
      // A word too long for a line is broken here rather than by the engine, which measures every way to break it.
      std::size_t wordEnd = pos;
      std::size_t wordChars = 0;
      do {
        wordEnd = static_cast<std::size_t>(g_utf8_next_char(all.data() + wordEnd) - all.data());
        ++wordChars;
      } while (wordEnd < all.size() && !attrs[posChar + wordChars].is_line_break);
      if (wordEnd - pos >= LongWordBytes && pos != fittingWord) {
        const std::size_t broken = BreakLongWord(all.substr(pos, wordEnd - pos), attrs.data() + posChar);
        if (broken > 0) {
          advance(broken);
          continue;
        }
        // It fits: it is measured once, not again with each larger window tried.
        fittingWord = pos;
      }

      std::size_t cut = std::min(all.size(), pos + window);
      while (cut < all.size() && cut > pos + 1 && (static_cast<unsigned char>(all[cut]) & 0xC0) == 0x80) --cut;
      const bool whole = cut == all.size();
      const std::size_t length = cut - pos;
      const std::size_t linesBefore = FLines.size();
      PangoLayout* layout = NewLayout(all.substr(pos, length));
      const std::size_t taken = TakeLines(layout, length - std::min(CutMargin, length / 4), whole);
      if (whole) break;
      if (taken == 0) {
        g_object_unref(layout);
        FLayouts.pop_back();
        // The line goes on past the cut: lay it out again in a larger window, up to the largest a window may be.
        if (window < budget) {
          window = std::min(2 * window, budget);
          continue;
        }
        // Past that (a box wider than a window, characters of no width) where it ends is measured, and the line is
        // laid out alone: growing the window again and again costs time in the square of the line's length.
        const std::size_t end = LineEnd(all.substr(pos), attrs.data() + posChar, budget);
        PangoLayout* line = NewLayout(all.substr(pos, end));
        // Where the engine breaks it (a line break at its end leaves an empty line, a measure a little short a word)
        // the rest is laid out again with what follows.
        if (pos + end == all.size() || pango_layout_get_line_count(line) == 1) {
          TakeLines(line, end, true);
          advance(end);
        } else {
          advance(TakeLines(line, end, false));
        }
        continue;
      }
      advance(taken);
      // Windows of a few lines: the engine's breaking of a long word costs time in the square of its window.
      const std::size_t lineBytes = taken / std::max<std::size_t>(1, FLines.size() - linesBefore);
      window = std::clamp(WindowLines * lineBytes + CutMargin, MinWindowBytes, std::max(MinWindowBytes, budget));
    }
  }

  return ended;
}

double LaidText::FirstBaseline(double Top, double Bottom) const {
  if (FCut) return Top + 0.75 * FStep;
  const double n = static_cast<double>(FLines.size() - 1);
  switch (FBox.VertAlign) {
    case Align::Center:
      return (Top + Bottom) / 2 + (0.5 - n) * FStep / 2;
    case Align::Far:
      return Bottom - (n + 0.25) * FStep;
    case Align::Near:
      break;
  }
  return Top + 0.75 * FStep;
}

// Texts laid out lately, kept while their text, font and box stay: a label is drawn again at every repaint and
// measured as often, and a long render paints each text once for every band it crosses. What is kept is bounded by
// the memory its layouts take, about this many bytes for each byte laid out, and by a count; the least recently used
// goes first.
constexpr std::size_t LayoutBytesPerByte = 80;
constexpr std::size_t KeptLayoutBytes = std::size_t(128) << 20;
constexpr std::size_t KeptLayouts = 65536;
// The bound in force on this thread: its own tests lower it.
thread_local std::size_t KeptLayoutBytesHere = KeptLayoutBytes;

// What a layout is kept by. A layout depends on the text it laid out and on whether more followed, not on what
// followed: a layout is kept with that start of its text, and found again for a text of the same length that begins
// so. Texts are hashed by their first HashedUnits only, so that finding a long text's layout costs no more.
constexpr std::size_t HashedUnits = 4096;

struct LayoutParams {
  Font KeyFont;
  bool WordWrap;
  Align HorzAlign, VertAlign;
  double Width;
  std::size_t MaxLines;
  bool operator==(const LayoutParams& O) const {
    return KeyFont.Size == O.KeyFont.Size && KeyFont.Bold == O.KeyFont.Bold && KeyFont.Italic == O.KeyFont.Italic &&
           WordWrap == O.WordWrap && HorzAlign == O.HorzAlign && VertAlign == O.VertAlign && Width == O.Width &&
           MaxLines == O.MaxLines && KeyFont.Family == O.KeyFont.Family;
  }
};
struct LayoutAsked {
  const LayoutParams& Params;
  std::u16string_view Text;
  std::size_t TextHash;
};
struct LayoutKey {
  LayoutParams Params;
  std::size_t Length;
  std::u16string Start;
  std::size_t TextHash;
};

struct LayoutKeyHash {
  using is_transparent = void;
  static std::size_t Of(const LayoutParams& P, std::size_t TextHash) {
    std::size_t h = TextHash;
    const auto mix = [&h](std::size_t V) { h ^= V + 0x9e3779b97f4a7c15ULL + (h << 6) + (h >> 2); };
    mix(std::hash<std::string>()(P.KeyFont.Family));
    mix(std::hash<float>()(P.KeyFont.Size));
    mix(std::hash<double>()(P.Width));
    mix(P.MaxLines);
    mix(std::size_t(P.KeyFont.Bold) | std::size_t(P.KeyFont.Italic) << 1 | std::size_t(P.WordWrap) << 2 |
        std::size_t(P.HorzAlign) << 3 | std::size_t(P.VertAlign) << 5);
    return h;
  }
  std::size_t operator()(const LayoutAsked& A) const { return Of(A.Params, A.TextHash); }
  std::size_t operator()(const LayoutKey& K) const { return Of(K.Params, K.TextHash); }
};

struct LayoutKeyEqual {
  using is_transparent = void;
  bool operator()(const LayoutAsked& A, const LayoutKey& K) const {
    return A.TextHash == K.TextHash && A.Text.size() == K.Length && A.Params == K.Params &&
           A.Text.substr(0, K.Start.size()) == K.Start;
  }
  bool operator()(const LayoutKey& K, const LayoutAsked& A) const { return (*this)(A, K); }
  bool operator()(const LayoutKey& A, const LayoutKey& B) const {
    return A.TextHash == B.TextHash && A.Length == B.Length && A.Params == B.Params && A.Start == B.Start;
  }
};

class KeptLayoutList {
 public:
  // A layout found for a draw is no longer one laid out ahead of it.
  std::shared_ptr<const LaidText> Find(const LayoutAsked& AKey, bool AAhead) {
    const auto at = FIndex.find(AKey);
    if (at == FIndex.end()) return nullptr;
    FOrder.splice(FOrder.begin(), FOrder, at->second);
    if (!AAhead) Drawn(*at->second);
    return at->second->Layout;
  }
  void Keep(LayoutKey AKey, std::shared_ptr<const LaidText> ALayout, bool AAhead) {
    const std::size_t cost = ALayout->LaidBytes() * LayoutBytesPerByte + AKey.Start.size() * sizeof(char16_t);
    if (cost > KeptLayoutBytesHere) return;
    while (!FOrder.empty() && (FBytes + cost > KeptLayoutBytesHere || FOrder.size() >= KeptLayouts)) {
      Drawn(FOrder.back());
      FBytes -= FOrder.back().Cost;
      FIndex.erase(FIndex.find(*FOrder.back().Key));
      FOrder.pop_back();
    }
    const auto placed = FIndex.emplace(std::move(AKey), FOrder.end());
    if (!placed.second) return;
    FOrder.push_front(TEntry{&placed.first->first, std::move(ALayout), cost, AAhead});
    placed.first->second = FOrder.begin();
    FBytes += cost;
    if (AAhead) FAheadBytes += cost;
  }
  // The memory taken by layouts laid out ahead of a draw that has not come yet.
  std::size_t AheadBytes() const { return FAheadBytes; }

  // A layout being made while its caller's loop answers, as long as AText (which the maker owns) lives: what that loop
  // runs meanwhile must not lay the same text out again.
  class TUnderWay {
   public:
    TUnderWay(KeptLayoutList& AList, const LayoutAsked& AAsked) : FList(AList), FAsked(AAsked) {
      FList.FUnderWay.push_back(&FAsked);
    }
    ~TUnderWay() { std::erase(FList.FUnderWay, &FAsked); }
    TUnderWay(const TUnderWay&) = delete;
    TUnderWay& operator=(const TUnderWay&) = delete;

   private:
    KeptLayoutList& FList;
    const LayoutAsked& FAsked;
  };
  bool UnderWay(const LayoutAsked& AKey) const {
    return std::any_of(FUnderWay.begin(), FUnderWay.end(), [&AKey](const LayoutAsked* A) {
      return A->TextHash == AKey.TextHash && A->Text.size() == AKey.Text.size() && A->Params == AKey.Params &&
             A->Text == AKey.Text;
    });
  }

 private:
  struct TEntry {
    const LayoutKey* Key;
    std::shared_ptr<const LaidText> Layout;
    std::size_t Cost;
    bool Ahead;
  };
  void Drawn(TEntry& AEntry) {
    if (AEntry.Ahead) FAheadBytes -= AEntry.Cost;
    AEntry.Ahead = false;
  }
  std::list<TEntry> FOrder;
  std::unordered_map<LayoutKey, std::list<TEntry>::iterator, LayoutKeyHash, LayoutKeyEqual> FIndex;
  std::size_t FBytes = 0;
  std::size_t FAheadBytes = 0;
  std::vector<const LayoutAsked*> FUnderWay;
};

// Per thread, as the context the layouts belong to.
KeptLayoutList& Kept() {
  thread_local KeptLayoutList kept;
  return kept;
}

// What a layout is asked for: a draw finds what was laid out ahead of it, and a measure is no draw to wait for.
enum class Use { Measure, Draw, Ahead };

// With AAnswer (see LayOut) the layout is made from a copy of the text, and nothing is returned to a draw or a lay-out
// ahead that the answer's loop asks for while the same layout is being made.
std::shared_ptr<const LaidText> Laid(const Font& AFont, const TextBox& ABox, std::u16string_view AText,
                                     std::size_t AMaxLines = SIZE_MAX, Use AUse = Use::Measure,
                                     const std::function<void()>* AAnswer = nullptr) {
  // Where the box stands does not change its layout: its width does, and its alignments.
  KeptLayoutList& kept = Kept();
  LayoutParams params{AFont,          ABox.WordWrap,
                      ABox.HorzAlign, ABox.VertAlign,
                      static_cast<double>(ABox.Bounds.Right) - ABox.Bounds.Left, AMaxLines};
  // Not a number equals nothing, not even itself: such a layout could never be found again.
  if (std::isnan(params.Width) || std::isnan(params.KeyFont.Size))
    return std::make_shared<const LaidText>(AFont, ABox, AText, AMaxLines);
  const bool ahead = AUse == Use::Ahead;
  const LayoutAsked asked{params, AText, std::hash<std::u16string_view>()(AText.substr(0, HashedUnits))};
  if (std::shared_ptr<const LaidText> found = kept.Find(asked, ahead)) return found;
  if (AUse != Use::Measure && kept.UnderWay(asked)) return nullptr;
  // The loop may change or free the caller's text meanwhile.
  std::u16string own;
  if (AAnswer) own.assign(AText);
  const std::u16string_view text = AAnswer ? std::u16string_view(own) : AText;
  std::shared_ptr<const LaidText> layout;
  {
    const LayoutAsked making{params, text, asked.TextHash};
    const KeptLayoutList::TUnderWay underWay(kept, making);
    layout = std::make_shared<const LaidText>(AFont, ABox, text, AMaxLines, AAnswer);
  }
  kept.Keep(
      LayoutKey{std::move(params), text.size(), std::u16string(text.substr(0, layout->Units())), asked.TextHash},
      layout, ahead);
  return layout;
}

// The most lines a box shows of a text placed from its top, one more or less: what is drawn, grown by its clip, and
// glyphs rising two line steps above their baseline.
std::size_t LinesShown(const Font& AFont, const Rect& ABox) {
  const double step = LineStepFactor * ClampedSize(AFont.Size);
  const double height = std::max(0.0, static_cast<double>(ABox.Bottom) - ABox.Top) + 4;
  if (!(step > 0) || height / step > 1e9) return SIZE_MAX;
  return static_cast<std::size_t>(height / step) + 3;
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

// One line of text as the caret walks it: its layout text (UTF-8, marks beyond MaxMarksInARow in a row left out, as
// LayoutText leaves them) and which character of it starts at each UTF-16 index.
struct CaretLine {
  std::string Utf8;
  std::vector<int> CharAt;            // per UTF-16 index and the end: the character starting there, or -1
  std::vector<std::size_t> ByteOf;    // per character and the end: its byte offset in Utf8
};

CaretLine MakeCaretLine(std::u16string_view AText) {
  CaretLine line;
  line.CharAt.assign(AText.size() + 1, -1);
  line.Utf8.reserve(AText.size());
  int chars = 0;
  int marks = 0;
  for (std::size_t i = 0; i < AText.size();) {
    char32_t c = AText[i];
    std::size_t units = 1;
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < AText.size() && AText[i + 1] >= 0xDC00 && AText[i + 1] <= 0xDFFF) {
      c = 0x10000 + ((c - 0xD800) << 10) + (AText[i + 1] - 0xDC00);
      units = 2;
    } else if ((c >= 0xD800 && c <= 0xDFFF) || c == 0) {
      c = 0xFFFD;
    }
    marks = g_unichar_ismark(c) ? marks + 1 : 0;
    if (marks <= MaxMarksInARow) {
      line.CharAt[i] = chars++;
      line.ByteOf.push_back(line.Utf8.size());
      char buf[8];
      line.Utf8.append(buf, static_cast<std::size_t>(g_unichar_to_utf8(c, buf)));
    }
    i += units;
  }
  line.CharAt[AText.size()] = chars;
  line.ByteOf.push_back(line.Utf8.size());
  return line;
}

// The part of the target a text is drawn into, in its own coordinates, with the device pixels of the font's size and
// how far beyond a glyph's box its ink may reach.
struct Shown {
  double Left = 0, Top = 0, Right = 0, Bottom = 0;
  double Em = 0;
  double Reach = 0;
};

// Glyphs larger than this on the device are filled as outlines: the glyph cache would hold each as a mask of its
// whole size (at a size of 10,000 twenty letters took seven seconds and a gigabyte), where an outline is filled only
// where the target shows it. Colour glyphs have no outline and are drawn as ever.
constexpr double OutlineGlyphsFrom = 512;

bool HasColourGlyphs(PangoFont* AFont) {
  hb_font_t* font = AFont ? pango_font_get_hb_font(AFont) : nullptr;
  if (!font) return false;
  hb_face_t* face = hb_font_get_face(font);
  return hb_ot_color_has_png(face) || hb_ot_color_has_layers(face) || hb_ot_color_has_svg(face);
}

// Lines wider than this many times the part of the target shown are drawn a run's visible glyphs at a time: a line
// of a box many screens wide would otherwise hand all its glyphs to the target at every band a render paints.
constexpr double LongLineShare = 4;

// Draws ALine with its origin at X, Y: only the glyphs the target shows when the line is long, as outlines when they
// are large.
void DrawLine(cairo_t* Cr, const LaidLine& ALine, double X, double Y, const Shown& AShown) {
  const double width = ALine.After - ALine.Before;
  bool outlines = AShown.Em > OutlineGlyphsFrom;
  for (GSList* r = ALine.Line->runs; outlines && r != nullptr; r = r->next)
    outlines = !HasColourGlyphs(static_cast<PangoGlyphItem*>(r->data)->item->analysis.font);
  const double shownWidth = AShown.Right - AShown.Left + 2 * AShown.Reach;
  if (!(width > LongLineShare * shownWidth)) {
    cairo_move_to(Cr, X, Y);
    if (!outlines) {
      pango_cairo_show_layout_line(Cr, ALine.Line);
      return;
    }
    pango_cairo_layout_line_path(Cr, ALine.Line);
    cairo_fill(Cr);
    return;
  }
  double runX = X;
  for (GSList* r = ALine.Line->runs; r != nullptr; r = r->next) {
    auto* run = static_cast<PangoGlyphItem*>(r->data);
    const PangoGlyphString* glyphs = run->glyphs;
    const double runWidth = FromPango(pango_glyph_string_get_width(run->glyphs));
    if (runX + runWidth >= AShown.Left - AShown.Reach && runX <= AShown.Right + AShown.Reach) {
      // The glyphs from the first whose advance ends where the target begins to the last that starts in it.
      double x = runX;
      int first = 0;
      while (first < glyphs->num_glyphs &&
             x + FromPango(glyphs->glyphs[first].geometry.width) < AShown.Left - AShown.Reach)
        x += FromPango(glyphs->glyphs[first++].geometry.width);
      const double firstX = x;
      int last = first;
      while (last < glyphs->num_glyphs && x <= AShown.Right + AShown.Reach)
        x += FromPango(glyphs->glyphs[last++].geometry.width);
      if (last > first) {
        PangoGlyphString* part = pango_glyph_string_new();
        pango_glyph_string_set_size(part, last - first);
        std::copy(glyphs->glyphs + first, glyphs->glyphs + last, part->glyphs);
        std::copy(glyphs->log_clusters + first, glyphs->log_clusters + last, part->log_clusters);
        cairo_move_to(Cr, firstX, Y);
        if (outlines) {
          pango_cairo_glyph_string_path(Cr, run->item->analysis.font, part);
          cairo_fill(Cr);
        } else {
          pango_cairo_show_glyph_string(Cr, run->item->analysis.font, part);
        }
        pango_glyph_string_free(part);
      }
    }
    runX += runWidth;
  }
}

// Lines are laid out for the caret in pieces of about this many characters, cut where a caret may stand: shaping
// costs grow faster than the text, and pango's coordinates overflow on lines of millions of pixels.
constexpr int CaretPieceChars = 1024;

}  // namespace

void LineCaretStops(const Font& AFont, std::u16string_view AText, std::vector<CaretStop>& AStops) {
  AStops.assign(AText.size() + 1, CaretStop{});
  const CaretLine line = MakeCaretLine(AText);
  const int chars = static_cast<int>(line.ByteOf.size()) - 1;
  // Breaks of the whole line, so that words and clusters are judged across the pieces.
  std::vector<PangoLogAttr> attrs(static_cast<std::size_t>(chars) + 1);
  pango_get_log_attrs(line.Utf8.data(), SaturatingInt(static_cast<double>(line.Utf8.size())), 0,
                      pango_context_get_language(CurrentContext()), attrs.data(), chars + 1);
  // The leading edge of every character (the end's: where the last one trails), from the line's start.
  std::vector<double> lead(static_cast<std::size_t>(chars) + 1, 0);
  const double size = ClampedSize(AFont.Size);
  double pieceX = 0;
  for (int first = 0; first < chars;) {
    int last = std::min(chars, first + CaretPieceChars);
    while (last < chars && last > first + 1 && !attrs[static_cast<std::size_t>(last)].is_cursor_position) --last;
    const std::size_t from = line.ByteOf[static_cast<std::size_t>(first)];
    const std::size_t to = line.ByteOf[static_cast<std::size_t>(last)];
    PangoLayout* layout = NewFontLayout(AFont, size);
    pango_layout_set_single_paragraph_mode(layout, TRUE);
    pango_layout_set_text(layout, line.Utf8.data() + from, SaturatingInt(static_cast<double>(to - from)));
    const char* text = pango_layout_get_text(layout);
    double x = pieceX;
    double trail = pieceX;
    // Runs come in visual order; within a run the widths come in logical order.
    for (GSList* l = pango_layout_get_lines_readonly(layout); l != nullptr; l = l->next) {
      for (GSList* r = static_cast<PangoLayoutLine*>(l->data)->runs; r != nullptr; r = r->next) {
        auto* run = static_cast<PangoGlyphItem*>(r->data);
        const auto at = std::lower_bound(line.ByteOf.begin(), line.ByteOf.end(),
                                         from + static_cast<std::size_t>(run->item->offset));
        const int start = static_cast<int>(at - line.ByteOf.begin());
        const int count = std::min(run->item->num_chars, last - start);
        if (count <= 0) continue;
        std::vector<int> widths(static_cast<std::size_t>(run->item->num_chars));
        pango_glyph_item_get_logical_widths(run, text, widths.data());
        double runWidth = 0;
        for (int w : widths) runWidth += FromPango(w);
        const bool rtl = (run->item->analysis.level & 1) != 0;
        double along = 0;
        for (int k = 0; k < count; ++k) {
          lead[static_cast<std::size_t>(start + k)] = rtl ? x + runWidth - along : x + along;
          along += FromPango(widths[static_cast<std::size_t>(k)]);
          if (start + k == last - 1) trail = rtl ? x + runWidth - along : x + along;
        }
        x += runWidth;
      }
    }
    g_object_unref(layout);
    pieceX = std::max(x, trail);
    lead[static_cast<std::size_t>(last)] = trail;
    first = last;
  }
  if (chars > 0) lead[static_cast<std::size_t>(chars)] = std::max(lead[static_cast<std::size_t>(chars)], pieceX);
  float x = 0;
  for (std::size_t i = 0; i <= AText.size(); ++i) {
    const int c = line.CharAt[i];
    if (c < 0) {
      // Inside a surrogate pair, or a mark left out of the layout: the caret cannot stand here.
      AStops[i].X = x;
      continue;
    }
    const PangoLogAttr& a = attrs[static_cast<std::size_t>(c)];
    x = static_cast<float>(lead[static_cast<std::size_t>(c)]);
    AStops[i] = CaretStop{x, i == AText.size() || a.is_cursor_position != 0, a.is_word_start != 0, a.is_word_end != 0};
  }
  AStops.front().Cursor = true;
}

float LineWidth(const Font& AFont, std::u16string_view AText) {
  std::vector<CaretStop> stops;
  LineCaretStops(AFont, AText, stops);
  return stops.back().X;
}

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
  const Rect& r = ABox.Bounds;
  cairo_save(Cr);
  cairo_new_path(Cr);
  const double left = r.Left - double(InkBeyondBox), top = r.Top - double(InkBeyondBox);
  cairo_rectangle(Cr, left, top, (r.Right + double(InkBeyondBox)) - left, (r.Bottom + double(InkBelowBox)) - top);
  cairo_clip(Cr);
  // What the box shows of the target: a box outside it lays out nothing.
  Shown shown;
  cairo_clip_extents(Cr, &shown.Left, &shown.Top, &shown.Right, &shown.Bottom);
  // Only what the box can show is laid out: a text of a megabyte costs no more than one that fills the box.
  const std::shared_ptr<const LaidText> kept = shown.Right > shown.Left && shown.Bottom > shown.Top
                                                   ? Laid(AFont, ABox, AText, LinesShown(AFont, ABox.Bounds), Use::Draw)
                                                   : nullptr;
  if (kept) {
    const LaidText& laid = *kept;
    double unitX = ClampedSize(AFont.Size), unitY = 0;
    cairo_user_to_device_distance(Cr, &unitX, &unitY);
    double downX = 0, downY = ClampedSize(AFont.Size);
    cairo_user_to_device_distance(Cr, &downX, &downY);
    shown.Em = std::max(std::hypot(unitX, unitY), std::hypot(downX, downY));
    // Ink may reach beyond a glyph's advance and its line: the lines and glyphs this near the target are drawn too.
    shown.Reach = 2 * laid.Step();
    const auto& lines = laid.Lines();
    const double y0 = laid.FirstBaseline(r.Top, r.Bottom);
    if (lines.size() == 1) {
      // A single line sits on whole pixels; a wrapped line's flush is added after the snap, as the layout applies it.
      const LaidLine& line = lines[0];
      const double x = ABox.WordWrap ? std::trunc(static_cast<double>(r.Left)) + line.X : std::trunc(r.Left + line.X);
      DrawLine(Cr, line, x, std::trunc(y0), shown);
    } else {
      // The lines the target shows, from the first whose ink may reach it.
      const double step = laid.Step();
      std::size_t first = 0;
      if (step > 0 && shown.Top - shown.Reach > y0)
        first = static_cast<std::size_t>(std::min((shown.Top - shown.Reach - y0) / step, double(lines.size())));
      for (std::size_t i = first; i < lines.size(); ++i) {
        const double y = y0 + static_cast<double>(i) * step;
        if (y - shown.Reach > shown.Bottom) break;
        DrawLine(Cr, lines[i], r.Left + lines[i].X, y, shown);
      }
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

bool LayOut(const Font& AFont, const TextBox& ABox, std::u16string_view AText, const std::function<void()>& AAnswer) {
  // The rest stays for what is drawn meanwhile: a project's texts within its bounds take about two thirds.
  if (Kept().AheadBytes() >= KeptLayoutBytesHere / 4 * 3) return false;
  // What FillText lays out, and nothing where it draws nothing.
  if (!AText.empty() && IsFinite(ABox.Bounds))
    Laid(AFont, ABox, AText, LinesShown(AFont, ABox.Bounds), Use::Ahead, AAnswer ? &AAnswer : nullptr);
  return true;
}

Rect MeasureText(const Font& AFont, const TextBox& ABox, std::u16string_view AText) {
  Rect result = ABox.Bounds;
  if (AText.empty()) {
    result.Right = result.Left;
    return result;
  }
  const std::shared_ptr<const LaidText> kept = Laid(AFont, ABox, AText);
  const LaidText& laid = *kept;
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
  const std::shared_ptr<const LaidText> kept = Laid(AFont, ABox, AText);
  const LaidText& laid = *kept;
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

namespace detail {
std::uint64_t LayoutsMade() { return LayoutsMadeHere; }
std::uint64_t BytesShaped() { return BytesShapedHere; }
void KeepLayoutBytes(std::size_t ABytes) { KeptLayoutBytesHere = ABytes; }
}  // namespace detail

}  // namespace plat::text
