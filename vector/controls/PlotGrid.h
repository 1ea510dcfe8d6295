#pragma once
// The plot grid: the squared paper of a plot, its lines Frequency apart counted from its centre, every line on a
// multiple of Marks drawn stronger (the axes through the centre among them), all with LineFill.
#include <memory>
#include <utility>
#include <vector>

#include "foundation/Brush.h"
#include "visual/VisualObject.h"

class TvxPlotGrid : public TvxVisualObject {
  DECLARE_CLASS(TvxPlotGrid, TvxVisualObject)
  static void DescribeClass(TClassBuilder<TvxPlotGrid>& c);

 public:
  explicit TvxPlotGrid(TComponent* AOwner);

  // Pixels between two lines; below 1 (or not finite) it changes nothing.
  float Frequency() const { return FFrequency; }
  void SetFrequency(float Value);
  // Pixels between two stronger lines; 0 for none. Below 0 (or not finite) it changes nothing.
  float Marks() const { return FMarks; }
  void SetMarks(float Value);
  TvxBrush& LineFill() const { return *FLineFill; }
  void SetLineFill(const TvxBrush& Value) { FLineFill->Assign(&Value); }

  // The offsets of the lines from the left (or top) edge across ALength, and whether each is a mark; at most
  // 4096 lines each way from the centre.
  void Lines(float ALength, std::vector<std::pair<float, bool>>& AList) const;

  void Paint() override;

 protected:
  ~TvxPlotGrid() override;

 private:
  void LineFillChanged(TPersistent* Sender);

  float FFrequency = 10;
  float FMarks = 50;
  std::unique_ptr<TvxBrush> FLineFill;
};
