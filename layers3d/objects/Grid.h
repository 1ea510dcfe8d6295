#pragma once
// A grid of lines in the local X-Y plane, every Frequency units, the lines on multiples of Marks stronger.
#include <cstdint>
#include <string>

#include "objects/VisualObject.h"

class TdxGrid : public TdxVisualObject {
  DECLARE_CLASS(TdxGrid, TdxVisualObject)
  static void DescribeClass(TClassBuilder<TdxGrid>& c);

 public:
  explicit TdxGrid(TComponent* AOwner);

  uint32_t LineColor() const { return FLineColor; }
  // Takes effect at the next frame; asks for none.
  void SetLineColor(uint32_t Value) { FLineColor = Value; }
  // The colour as 3D colour text, as streams hold it.
  std::string LineColorText() const;
  void SetLineColorText(const std::string& Value);
  float Frequency() const { return FFrequency; }
  // A value not above 0 becomes 0.01.
  void SetFrequency(float Value);
  float Marks() const { return FMarks; }
  void SetMarks(float Value);

  // Always 0.01.
  void SetDepth(float Value) override;
  void Render() override;
  // The plane z = 0, inside the grid's Width x Height (edges excluded).
  bool RayCastIntersect(const TdxVector& RayPos, const TdxVector& RayDir, TdxVector& Intersection) override;

 private:
  // The colour of the lines at C: LineColor, with alpha A0 on major lines, scaled by Opacity.
  uint32_t ColorAt(float C, float Opacity) const;

  uint32_t FLineColor = 0x50505050;
  float FFrequency = 1;
  float FMarks = 4;
};
