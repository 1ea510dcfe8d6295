#pragma once
// A line of text drawn at its position through the 3D canvas's own text, centred on the origin and sized by its
// font alone; Width, Height and Depth only make its pick box.
#include <memory>
#include <string>

#include "objects/Shape.h"

class TdxText : public TdxShape {
  DECLARE_CLASS(TdxText, TdxShape)
  static void DescribeClass(TClassBuilder<TdxText>& c);

 public:
  // Height 0.1, unlit, not writing depth.
  explicit TdxText(TComponent* AOwner);

  TdxFont& Font() const { return *FFont; }
  void SetFont(const TdxFont& Value) { FFont->Assign(&Value); }
  const std::u16string& Text() const { return FText; }
  void SetText(const std::u16string& Value);

  void Render() override;
  bool RayCastIntersect(const TdxVector& RayPos, const TdxVector& RayDir, TdxVector& Intersection) override;

 private:
  std::unique_ptr<TdxFont> FFont;
  std::u16string FText;
};
