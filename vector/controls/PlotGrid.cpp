/*
 * Computes where the lines of a centred grid fall and strokes them, first the vertical ones, then
 * the horizontal ones. Lines does the arithmetic and Paint turns each offset into a stroke,
 * reusing one list for both directions. The setters turn away unusable values, so Lines can divide
 * by the frequency unchecked, and each accepted change asks for a repaint.
 */
#include "controls/PlotGrid.h"

#include <algorithm>
#include <cmath>

#include "foundation/Canvas.h"

namespace {

// Ordinary lines are drawn this much fainter than the marks.
constexpr float LineOpacity = 0.35f;
// Lines further from the centre lie beyond any screen; the count stays bounded whatever the size.
constexpr long long MaxLinesEachWay = 4096;

}  // namespace

const TClassInfo& TvxPlotGrid::StaticClassInfo() { return ClassInfoOf<TvxPlotGrid>("TvxPlotGrid"); }

void TvxPlotGrid::DescribeClass(TClassBuilder<TvxPlotGrid>& c) {
  // The defaults here repeat the initial values of FFrequency and FMarks; change them together.
  c.Property("Frequency", &TvxPlotGrid::Frequency, &TvxPlotGrid::SetFrequency).Default(10.0f);
  c.Property("Marks", &TvxPlotGrid::Marks, &TvxPlotGrid::SetMarks).Default(50.0f);
  c.Property("LineFill", &TvxPlotGrid::LineFill, &TvxPlotGrid::SetLineFill);
}

TvxPlotGrid::TvxPlotGrid(TComponent* AOwner)
    : TvxVisualObject(AOwner), FLineFill(std::make_unique<TvxBrush>(vgBrushSolid, 0xFF808080)) {
  FLineFill->OnChanged.Bind(this, &TvxPlotGrid::LineFillChanged);
  SetBounds(0, 0, 200, 200);
}

TvxPlotGrid::~TvxPlotGrid() = default;

void TvxPlotGrid::SetFrequency(float Value) {
  if (!std::isfinite(Value) || Value < 1 || Value == FFrequency) return;
  FFrequency = Value;
  Repaint();
}

void TvxPlotGrid::SetMarks(float Value) {
  if (!std::isfinite(Value) || Value < 0 || Value == FMarks) return;
  FMarks = Value;
  Repaint();
}

void TvxPlotGrid::LineFillChanged(TPersistent*) { Repaint(); }

void TvxPlotGrid::Lines(float ALength, std::vector<std::pair<float, bool>>& AList) const {
  AList.clear();
  // Written as a negation so that NaN is turned away along with zero and negative lengths.
  if (!(ALength > 0) || !std::isfinite(ALength)) return;
  const double centre = ALength / 2.0, f = FFrequency;
  // Counting outward keeps a line at the centre whatever the length: 205 at frequency 10 has its
  // centre at 102.5 and ten lines each way, so 21 offsets from 2.5 to 202.5.
  const long long half = std::min(static_cast<long long>(std::floor(centre / f)), MaxLinesEachWay);
  for (long long i = -half; i <= half; ++i) {
    const double along = double(i) * f;
    bool mark = false;
    if (FMarks > 0) {
      const double k = along / FMarks;
      // Only a line of the grid can be a mark: frequency 12 with marks 50 strengthens every 25th
      // line, 300 pixels apart. The tolerance absorbs rounding in the division.
      mark = std::abs(k - std::round(k)) < 1e-4;
    }
    AList.emplace_back(float(centre + along), mark);
  }
}

void TvxPlotGrid::Paint() {
  TvxCanvas* canvas = GetCanvas();
  if (!canvas) return;
  const float opacity = GetAbsoluteOpacity();
  canvas->Stroke().Assign(FLineFill.get());
  canvas->StrokeThickness = 1;
  canvas->SetStrokeDash(vgDashSolid);
  std::vector<std::pair<float, bool>> lines;
  // Lines on the pixel centres, so each is one pixel wide.
  auto crisp = [](float At) { return std::floor(At) + 0.5f; };
  Lines(Width(), lines);
  for (const auto& [x, mark] : lines)
    canvas->DrawLine({crisp(x), 0}, {crisp(x), Height()}, mark ? opacity : opacity * LineOpacity);
  Lines(Height(), lines);
  for (const auto& [y, mark] : lines)
    canvas->DrawLine({0, crisp(y)}, {Width(), crisp(y)}, mark ? opacity : opacity * LineOpacity);
}
