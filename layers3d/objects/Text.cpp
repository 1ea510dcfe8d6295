/*
 * Draws its string through the shared 3D canvas, measuring it anew in each Render, so font and
 * text changes need only a repaint.
 */
#include "objects/Text.h"

#include "canvas/Canvas.h"

const TClassInfo& TdxText::StaticClassInfo() { return ClassInfoOf<TdxText>("TdxText"); }

void TdxText::DescribeClass(TClassBuilder<TdxText>& c) {
  c.Property("Font", &TdxText::Font, &TdxText::SetFont);
  c.Property("Text", &TdxText::Text, &TdxText::SetText);
}

TdxText::TdxText(TComponent* AOwner) : TdxShape(AOwner), FFont(std::make_unique<TdxFont>()) {
  SetHeight(0.1f);
  Material().SetLighting(false);
  SetZWrite(false);
  FFont->OnChange = [this](TPersistent*) { Repaint(); };
}

void TdxText::SetText(const std::u16string& Value) {
  if (FText == Value) return;
  FText = Value;
  Repaint();
}

void TdxText::Render() {
  TdxCanvas* canvas = GetCanvas();
  if (!canvas) return;
  // The font goes to the canvas before measuring, because MeasureText and FillText both work with
  // the canvas's current font.
  canvas->Font().Assign(FFont.get());
  const TdxPoint size = canvas->MeasureText(FText);
  // Half the measured size back from the origin: a text of 40 x 10 starts at (-20, -5).
  canvas->FillText(FText, -size.X / 2, -size.Y / 2, GetAbsoluteOpacity());
}

bool TdxText::RayCastIntersect(const TdxVector& RayPos, const TdxVector& RayDir, TdxVector& Intersection) {
  return RayCastBox(*this, RayPos, RayDir, Vector3D(Width(), Height(), Depth()), Intersection);
}
