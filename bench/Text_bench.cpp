// Text layout against a bare pango layout of the same text, font and width: an 8,000-letter word wrapped in 600
// pixels, a letter under 100,000 combining marks, and a million characters of words. The bare layouts of the two
// long texts take tens of seconds, so each side runs a fixed few times.
#include <benchmark/benchmark.h>
#include <pango/pangocairo.h>

#include <array>
#include <chrono>
#include <string>

#include "text/Text.h"

namespace {

constexpr float Size = 20;
constexpr float Width = 600;
const char* const Family = "DejaVu Sans";

// The value of each entry is the benchmark argument and also the index into WorkNames and
// OursSeconds, so WorkCount has to stay last.
enum Work { LongWord, Marks, Words, WorkCount };
const char* const WorkNames[WorkCount] = {"8000_letter_word", "100000_marks", "1000000_chars_of_words"};

// Both benchmarks build their input here, so they lay out the same text for the same W. A value
// other than LongWord or Marks gives the words.
std::u16string Text(int W) {
  std::u16string text;
  if (W == LongWord) {
    // The letters cycle from a to z without a space, so the line breaks have to fall inside the
    // word.
    for (int i = 0; i < 8000; ++i) text += static_cast<char16_t>(u'a' + i % 26);
  } else if (W == Marks) {
    // One base letter and its marks make 100,001 code units that form a single cluster.
    text = u"a" + std::u16string(100000, u'\u0301');
  } else {
    // The unit is 56 characters long, so 17,858 copies give 1,000,048 and the resize cuts the last
    // 48.
    const std::u16string unit = u"lorem ipsum dolor sit amet, consectetur adipiscing elit ";
    while (text.size() < 1000000) text += unit;
    text.resize(1000000);
  }
  return text;
}

// Mean seconds per layout, left by BM_TextLayout for BM_PangoLayout to divide by. Zero means our
// side has not run, for instance because a filter excluded it, and then no ratio is reported.
std::array<double, WorkCount> OursSeconds{};

double Since(std::chrono::steady_clock::time_point Start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - Start).count();
}

void BM_TextLayout(benchmark::State& State) {
  const int w = static_cast<int>(State.range(0));
  State.SetLabel(WorkNames[w]);
  const std::u16string text = Text(w);
  const plat::text::Font font{Family, Size, false, false};
  const plat::text::TextBox box{{0, 0, Width, 100}, true, plat::text::Align::Near, plat::text::Align::Near};
  // A short text first, so that first-use costs such as loading the font fall outside the timed
  // loop.
  plat::text::MeasureText(font, box, u"warm");
  double total = 0;
  for (auto _ : State) {
    const auto start = std::chrono::steady_clock::now();
    const plat::text::Rect r = plat::text::MeasureText(font, box, text);
    benchmark::DoNotOptimize(r);
    const double t = Since(start);
    State.SetIterationTime(t);
    total += t;
    State.counters["height_px"] = r.Bottom - r.Top;
  }
  OursSeconds[w] = total / static_cast<double>(State.iterations());
}

// The engine's own calls, set up as the text layer sets them up, with nothing of ours in between.
void BM_PangoLayout(benchmark::State& State) {
  const int w = static_cast<int>(State.range(0));
  State.SetLabel(WorkNames[w]);
  const std::u16string text16 = Text(w);
  // Converted before the loop, so the peer's time does not include the change of encoding.
  const std::string text = plat::text::Utf16ToUtf8(text16);
  PangoFontMap* map = pango_cairo_font_map_new();
  PangoContext* context = pango_font_map_create_context(map);
  PangoFontDescription* desc = pango_font_description_from_string(Family);
  // An absolute size is in device units rather than points, so the resolution does not scale it:
  // 20 pixels become 20 * 1024 = 20480 Pango units.
  pango_font_description_set_absolute_size(desc, Size * PANGO_SCALE);
  PangoAttrList* attrs = pango_attr_list_new();
  pango_attr_list_insert(attrs, pango_attr_insert_hyphens_new(FALSE));
  // Each call makes a new layout, so no result is carried over from the pass before, while the
  // context and its fonts are shared and stay warm.
  auto layOut = [&](const std::string& T) {
    PangoLayout* layout = pango_layout_new(context);
    pango_layout_set_font_description(layout, desc);
    pango_layout_set_wrap(layout, PANGO_WRAP_WORD_CHAR);
    pango_layout_set_width(layout, static_cast<int>(Width * PANGO_SCALE));
    pango_layout_set_attributes(layout, attrs);
    pango_layout_set_text(layout, T.data(), static_cast<int>(T.size()));
    PangoRectangle logical;
    // Pango lays out lazily, so asking for the extents is what makes the work happen within the
    // timed call.
    pango_layout_get_extents(layout, nullptr, &logical);
    const int lines = pango_layout_get_line_count(layout);
    g_object_unref(layout);
    return lines;
  };
  layOut("warm");
  double total = 0;
  for (auto _ : State) {
    const auto start = std::chrono::steady_clock::now();
    const int lines = layOut(text);
    benchmark::DoNotOptimize(lines);
    const double t = Since(start);
    State.SetIterationTime(t);
    total += t;
    // Computed from the line count with the text layer's own line step, not from Pango's extents,
    // so that the two heights differ only when the line counts do.
    State.counters["height_px"] = lines * plat::text::LineStepFactor * Size;
  }
  // Below 1 means ours is faster.
  if (OursSeconds[w] > 0) State.counters["ours_ratio"] = OursSeconds[w] / (total / static_cast<double>(State.iterations()));
  pango_attr_list_unref(attrs);
  pango_font_description_free(desc);
  g_object_unref(context);
  g_object_unref(map);
}

void Register() {
  // Benchmarks run in the order they are registered, so ours has to come first for each text or
  // the ratio has nothing to read.
  for (int w = 0; w < WorkCount; ++w) {
    const int runs = w == LongWord ? 20 : 2;
    benchmark::RegisterBenchmark("BM_TextLayout", BM_TextLayout)
        ->Arg(w)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(runs);
    benchmark::RegisterBenchmark("BM_PangoLayout", BM_PangoLayout)
        ->Arg(w)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(w == LongWord ? runs : 1);
  }
}

}  // namespace

int main(int argc, char** argv) {
  Register();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
