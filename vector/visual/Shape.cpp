/*
 * Keeps a shape's brushes and stroke settings and turns a change of any of them into a repaint and
 * a stale effect cache. The brushes report through their change events, the other settings through
 * StrokeSettingChanged once the new value is seen to differ. At paint time BeforePaint copies
 * everything into the canvas, so drawing code needs no setup of its own.
 */
#include "visual/Shape.h"

#include "foundation/Canvas.h"
#include "foundation/Values_p.h"

const TClassInfo& TvxShape::StaticClassInfo() { return ClassInfoOf<TvxShape>("TvxShape"); }

TvxShape::TvxShape(TComponent* AOwner)
    : TvxVisualObject(AOwner),
      FFill(std::make_unique<TvxBrush>(vgBrushSolid, 0xFFE0E0E0)),
      FStroke(std::make_unique<TvxBrush>(vgBrushSolid, 0xFF000000)) {
  FStroke->SetColorValue(0xFF000000);
  // Bound after the stroke colour is set, so that call does not reach StrokeChanged during
  // construction.
  FFill->OnChanged.Bind(this, &TvxShape::FillChanged);
  FStroke->OnChanged.Bind(this, &TvxShape::StrokeChanged);
}

TvxShape::~TvxShape() = default;

void TvxShape::FillChanged(TPersistent* /*Sender*/) {
  Repaint();
  SetEffectsDirty();
}

void TvxShape::StrokeChanged(TPersistent* /*Sender*/) {
  Repaint();
  SetEffectsDirty();
}

void TvxShape::StrokeSettingChanged() {
  SetEffectsDirty();
  Repaint();
}

void TvxShape::SetStrokeThickness(float Value) {
  if (SameSingle(FStrokeThickness, Value)) return;
  FStrokeThickness = Value;
  StrokeSettingChanged();
}

void TvxShape::SetStrokeCap(TvxStrokeCap Value) {
  if (Value == FStrokeCap) return;
  FStrokeCap = Value;
  StrokeSettingChanged();
}

void TvxShape::SetStrokeJoin(TvxStrokeJoin Value) {
  if (Value == FStrokeJoin) return;
  FStrokeJoin = Value;
  StrokeSettingChanged();
}

void TvxShape::SetStrokeDash(TvxStrokeDash Value) {
  if (Value == FStrokeDash) return;
  FStrokeDash = Value;
  StrokeSettingChanged();
}

TvxRect TvxShape::ShapeRect() {
  TvxRect r = GetLocalRect();
  // Half of a stroke centred on the outline would fall outside it. A thickness of 3 in a 50 x 20
  // object gives 1.5, 1.5 to 48.5, 18.5.
  if (FStroke->Style() != vgBrushNone) InflateRect(r, -FStrokeThickness / 2, -FStrokeThickness / 2);
  return r;
}

void TvxShape::BeforePaint() {
  inherited::BeforePaint();
  TvxCanvas* canvas = GetCanvas();
  if (!canvas) return;
  canvas->Fill().Assign(FFill.get());
  canvas->Stroke().Assign(FStroke.get());
  canvas->StrokeThickness = FStrokeThickness;
  canvas->StrokeCap = FStrokeCap;
  canvas->StrokeJoin = FStrokeJoin;
  canvas->SetStrokeDash(FStrokeDash);
}

void TvxShape::AfterPaint() {
  inherited::AfterPaint();
  TvxCanvas* canvas = GetCanvas();
  if (!canvas) return;
  canvas->SetStrokeDash(vgDashSolid);
  canvas->StrokeThickness = 1;
}
