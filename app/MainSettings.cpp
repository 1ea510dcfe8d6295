// The settings panel's handlers: each turns its control's value into properties of the card, its glow, its
// reflection, the 3D layer, the light rig or the background, so every setting has one way in.
#include <cmath>

#include "ControlValues.h"
#include "MainForm.h"
#include "PreviewObjects.h"
#include "classlib/Properties.h"
#include "foundation/NumberText.h"
#include "objects/VisualObject.h"
#include "scene/Scene3D.h"
#include "values/Text3D.h"
#include "visual/Effects.h"

namespace {

// The controls are read and set through their published properties, whichever kind of control holds them.
float ValueOf(TComponent& Control) { return float(GetPropValue(Control, "Value").AsFloat()); }
void SetValueOf(TComponent& Control, float Value) { SetPropValue(Control, "Value", Value); }

constexpr uint32_t TransparentBackground = 0x00909090;
constexpr const char* CornerBoxes[] = {"CheckBox1", "CheckBox2", "CheckBox3", "CheckBox4"};
constexpr TvxCorner BoxCorners[] = {vgCornerTopLeft, vgCornerTopRight, vgCornerBottomLeft, vgCornerBottomRight};

}  // namespace

void TfrmMain::RepaintPreview() { Need<TvxVisualObject>("PreviewRoot").Repaint(); }

TvxGlowRect& TfrmMain::NeedGlowRect() const {
  if (!FGlowRect) MissingComponent("FGlowRect");
  return *FGlowRect.Get();
}

TvxGlowEffect& TfrmMain::NeedGlowEffect() const {
  if (!FGlowEffect) MissingComponent("FGlowEffect");
  return *FGlowEffect.Get();
}

void TfrmMain::backTransparentChange(TPersistent*) {
  auto& scene = Need<Tdx3DScene>("dx3DScene1");
  auto& layer = Need<TdxVisualObject>("PreviewLayer");
  auto& back = Need<TdxVisualObject>("ImageBack");
  if (CheckedOf(Need<TComponent>("backTransparent"))) {
    scene.SetFillColorText(ColorToString3D(TransparentBackground));
    SetPropValue(layer, "Fill.Color", scene.FillColorText());
    SetPropValue(back, "WrapMode", "vgImageTile");
    back.SetVisible(true);
  }
  if (CheckedOf(Need<TComponent>("backColor"))) {
    scene.SetFillColorText(ColorOf(Need<TComponent>("backColorButton")));
    SetPropValue(layer, "Fill.Color", scene.FillColorText());
    back.SetVisible(false);
  }
}

void TfrmMain::Button1Click(TPersistent* Sender) {
  // Choosing a colour always means the solid background.
  SetCheckedOf(Need<TComponent>("backColor"), true);
  backTransparentChange(Sender);
}

void TfrmMain::check3DChange(TPersistent*) {
  if (CheckedOf(Need<TComponent>("check3D"))) return;
  // Each slider that changes resets the layer through its own handler.
  SetValueOf(Need<TComponent>("trackCurving"), 0);
  SetValueOf(Need<TComponent>("trackRotate"), 0);
  SetValueOf(Need<TComponent>("trackScaleX"), 100);
}

void TfrmMain::trackRotateChange(TPersistent*) {
  Need<TdxVisualObject>("PreviewLayer").RotateAngle().SetZ(ValueOf(Need<TComponent>("trackRotate")));
}

void TfrmMain::invertRotateClick(TPersistent*) {
  auto& rotate = Need<TComponent>("trackRotate");
  SetValueOf(rotate, -ValueOf(rotate));
}

void TfrmMain::trackCurvingChange(TPersistent*) {
  const float v = ValueOf(Need<TComponent>("trackCurving"));
  // The mesh's arch is scaled by Scale.Y; a flat card still keeps a trace of it.
  float scaleY = v == 0 ? 0.1f : -20 * v;
  if (std::fabs(scaleY) < 0.01f) scaleY = 0.1f;
  Need<TdxVisualObject>("PreviewLayer").Scale().SetY(scaleY);
}

void TfrmMain::trackScaleX1Change(TPersistent*) {
  Need<TdxVisualObject>("PreviewLayer").Scale().SetX(ValueOf(Need<TComponent>("trackScaleX")) / 100);
}

void TfrmMain::checkStrokeChange(TPersistent*) {
  auto& preview = Need<TvxRectangle>("Preview");
  preview.Stroke().SetStyle(CheckedOf(Need<TComponent>("checkStroke")) ? vgBrushSolid : vgBrushNone);
  preview.UpdateEffects();
  RepaintPreview();
}

void TfrmMain::StrokeWidthTrackChange(TPersistent*) {
  const float v = ValueOf(Need<TComponent>("StrokeWidthTrack"));
  auto& preview = Need<TvxRectangle>("Preview");
  auto& glow = NeedGlowRect();
  // The glow follows the width even while the card's own stroke is off.
  preview.SetStrokeThickness(v);
  glow.SetStrokeThickness(v);
  glow.UpdateEffects();
  preview.UpdateEffects();
}

void TfrmMain::strokeColorChange(TPersistent*) {
  Need<TvxRectangle>("Preview").Stroke().SetColor(ColorOf(Need<TComponent>("strokeColor")));
}

void TfrmMain::checkCornersChange(TPersistent*) {
  auto& preview = Need<TvxRectangle>("Preview");
  const bool on = CheckedOf(Need<TComponent>("checkCorners"));
  preview.SetCorners(on ? AllCorners : TvxCorners{});
  for (const char* box : CornerBoxes) SetCheckedOf(Need<TComponent>(box), on);
  RepaintPreview();
}

void TfrmMain::trackRadiusChange(TPersistent*) {
  const float v = ValueOf(Need<TComponent>("trackRadius"));
  auto& preview = Need<TvxRectangle>("Preview");
  auto& glow = NeedGlowRect();
  preview.SetxRadius(v);
  preview.SetyRadius(v);
  // The glow's outline runs outside the card's, so its rounding is a little wider.
  const float grow = preview.xRadius() > 0 ? 3.0f : 0.0f;
  glow.SetxRadius(preview.xRadius() + grow);
  glow.SetyRadius(preview.yRadius() + grow);
}

void TfrmMain::cornerListChange(TPersistent*) {
  const auto type = TvxCornerType(GetPropValue(Need<TComponent>("cornerList"), "ItemIndex").AsInteger());
  Need<TvxRectangle>("Preview").SetCornerType(type);
  NeedGlowRect().SetCornerType(type);
}

void TfrmMain::CheckBox1Change(TPersistent*) {
  auto& preview = Need<TvxRectangle>("Preview");
  auto& glow = NeedGlowRect();
  preview.SetCorners({});
  for (size_t i = 0; i < std::size(CornerBoxes); ++i)
    if (CheckedOf(Need<TComponent>(CornerBoxes[i]))) {
      TvxCorners corners = preview.Corners();
      corners.Include(BoxCorners[i]);
      preview.SetCorners(corners);
    }
  glow.SetCorners(preview.Corners());
  glow.UpdateEffects();
  preview.UpdateEffects();
}

void TfrmMain::checkShadowChange(TPersistent*) {
  NeedGlowRect().SetVisible(CheckedOf(Need<TComponent>("checkGlow")));
  RepaintPreview();
}

void TfrmMain::glowTrackChange(TPersistent*) {
  NeedGlowEffect().SetSoftness(ValueOf(Need<TComponent>("glowTrack")));
  RepaintPreview();
}

void TfrmMain::glowColorBtnChange(TPersistent*) {
  NeedGlowEffect().SetGlowColor(ColorOf(Need<TComponent>("glowColorBtn")));
  RepaintPreview();
}

void TfrmMain::checkReflectionChange(TPersistent*) {
  const bool on = CheckedOf(Need<TComponent>("checkReflection"));
  // Without a reflection the card moves down into the space it took.
  Need<TvxVisualObject>("PreviewLayout").Padding().SetTop(on ? 50 : 200);
  Need<TvxReflectionEffect>("PreviewReflection").SetEnabled(on);
  RepaintPreview();
}

void TfrmMain::trackReflectionLengthChange(TPersistent*) {
  Need<TvxReflectionEffect>("PreviewReflection").SetLength(ValueOf(Need<TComponent>("trackReflectionLength")) / 100);
  RepaintPreview();
}

void TfrmMain::trackReflectionOpacityChange(TPersistent*) {
  Need<TvxReflectionEffect>("PreviewReflection").SetOpacity(ValueOf(Need<TComponent>("trackReflectionOpacity")) / 100);
  RepaintPreview();
}

void TfrmMain::trackReflectionOffsetChange(TPersistent*) {
  const float v = ValueOf(Need<TComponent>("trackReflectionOffset"));
  Need<TvxReflectionEffect>("PreviewReflection").SetOffset(SaturatingRound<int32_t>(v));
  RepaintPreview();
}

void TfrmMain::shadowRotateChange(TPersistent*) {
  Need<TdxVisualObject>("lightz").RotateAngle().SetZ(ValueOf(Need<TComponent>("shadowRotate")));
}

// The shadow's values are read when it is drawn: the scene only has to draw again.
void TfrmMain::shadowOpacityChange(TPersistent*) { Need<TdxVisualObject>("PreviewLayer").Repaint(); }
void TfrmMain::shadowBlurChange(TPersistent*) { Need<TdxVisualObject>("PreviewLayer").Repaint(); }
void TfrmMain::shadowColorChange(TPersistent*) { Need<TdxVisualObject>("PreviewLayer").Repaint(); }
