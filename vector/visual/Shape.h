#pragma once
// The base of the shapes drawn with a fill and a stroke: it owns both brushes and the stroke settings, loads them
// into the canvas before each paint, and gives the rectangle most shapes draw in so their stroke stays inside.
#include <memory>

#include "foundation/Brush.h"
#include "foundation/CanvasTypes.h"
#include "visual/VisualObject.h"

class TvxShape : public TvxVisualObject {
  DECLARE_CLASS(TvxShape, TvxVisualObject)

 public:
  explicit TvxShape(TComponent* AOwner);

  // Setting a brush copies it; any change of the owned brush reaches FillChanged or StrokeChanged.
  TvxBrush& Fill() const { return *FFill; }
  void SetFill(const TvxBrush& Value) { FFill->Assign(&Value); }
  TvxBrush& Stroke() const { return *FStroke; }
  void SetStroke(const TvxBrush& Value) { FStroke->Assign(&Value); }
  float StrokeThickness() const { return FStrokeThickness; }
  void SetStrokeThickness(float Value);
  TvxStrokeCap StrokeCap() const { return FStrokeCap; }
  void SetStrokeCap(TvxStrokeCap Value);
  TvxStrokeJoin StrokeJoin() const { return FStrokeJoin; }
  void SetStrokeJoin(TvxStrokeJoin Value);
  TvxStrokeDash StrokeDash() const { return FStrokeDash; }
  void SetStrokeDash(TvxStrokeDash Value);

  // The local rectangle, inset by half the stroke when the stroke is visible.
  TvxRect ShapeRect();

  // Repaint and mark this object's own effect cache stale; ancestors are not told.
  virtual void FillChanged(TPersistent* Sender);
  virtual void StrokeChanged(TPersistent* Sender);

  void BeforePaint() override;
  // Leaves the canvas solid and one unit thick for whatever paints next.
  void AfterPaint() override;

 protected:
  ~TvxShape() override;

  // The published shape properties, for descendants to list in their own order.
  template <class C>
  static void DescribeFill(TClassBuilder<C>& c) {
    c.Property("Fill", &TvxShape::Fill, &TvxShape::SetFill);
  }
  template <class C>
  static void DescribeStroke(TClassBuilder<C>& c) {
    c.Property("Stroke", &TvxShape::Stroke, &TvxShape::SetStroke);
    c.Property("StrokeCap", &TvxShape::StrokeCap, &TvxShape::SetStrokeCap).Default(vgCapFlat);
    c.Property("StrokeDash", &TvxShape::StrokeDash, &TvxShape::SetStrokeDash).Default(vgDashSolid);
    c.Property("StrokeJoin", &TvxShape::StrokeJoin, &TvxShape::SetStrokeJoin).Default(vgJoinMiter);
    c.Property("StrokeThickness", &TvxShape::StrokeThickness, &TvxShape::SetStrokeThickness).Default(1.0f);
  }

  // What a change of a stroke setting does: effect cache stale, then repaint.
  virtual void StrokeSettingChanged();

 private:
  // Declared before the stroke so that the stroke is freed first.
  std::unique_ptr<TvxBrush> FFill;
  float FStrokeThickness = 1;
  std::unique_ptr<TvxBrush> FStroke;
  TvxStrokeCap FStrokeCap = vgCapFlat;
  TvxStrokeJoin FStrokeJoin = vgJoinMiter;
  TvxStrokeDash FStrokeDash = vgDashSolid;
};
