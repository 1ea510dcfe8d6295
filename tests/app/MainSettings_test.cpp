// The settings panel's handlers on the main window read from the program's own layout: each control's value
// reaches the card, its glow, its reflection, the 3D layer, the light or the background as the panel promises,
// driven through the controls' own change events.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "MainForm.h"
#include "MainLayout.h"
#include "PreviewObjects.h"
#include "classlib/Properties.h"
#include "classlib/Stream.h"
#include "controls/Buttons.h"
#include "controls/ColorButton.h"
#include "controls/Compound.h"
#include "controls/Expander.h"
#include "controls/ListBox.h"
#include "controls/GUIImage.h"
#include "foundation/FilterQuartz.h"
#include "lumi_resources.h"
#include "objects/Camera.h"
#include "scene/Scene3D.h"
#include "support/PaintScene.h"
#include "support/TempDir.h"
#include "ui/Window.h"
#include "vglayer/ObjectLayer.h"
#include "visual/Effects.h"
#include "visual/Layout.h"
#include "visual/Rectangle.h"

namespace {

// The main window as the program reads it, FormCreate run. The card's vector tree is painted by a test host of
// the layer's buffer size, which takes it over from the layer.
class MainSettings : public ::testing::Test {
 public:
  void SetUp() override {
    Form = ReadMainForm();
    ASSERT_TRUE(Form);
    Scene = Need<Tdx3DScene>("dx3DScene1");
    ImageBack = Need<TdxGUIImage>("ImageBack");
    Layer = Need<TdxObjectLayer>("PreviewLayer");
    LightZ = Need<TdxDummy>("lightz");
    PreviewRoot = Need<TvxLayout>("PreviewRoot");
    PreviewLayout = Need<TvxLayout>("PreviewLayout");
    Preview = Need<TvxRectangle>("Preview");
    Reflection = Need<TvxReflectionEffect>("PreviewReflection");
    BackTransparent = Need<TvxRadioButton>("backTransparent");
    BackColor = Need<TvxRadioButton>("backColor");
    BackColorButton = Need<TvxColorButton>("backColorButton");
    Glow = Form->GlowRect();
    ASSERT_TRUE(Glow);
  }
  void TearDown() override {
    if (PaintHost) {
      // The window owns the card's tree and frees it.
      PaintHost->RemoveObject(PreviewRoot);
      PaintHost->Free();
    }
    Form->Free();
  }

  template <class T>
  T* Need(const std::string& Name) {
    T* c = Form->Component<T>(Name);
    EXPECT_TRUE(c) << Name;
    return c;
  }
  TvxCompoundTrackBar* Slider(const char* Name) { return Need<TvxCompoundTrackBar>(Name); }
  TvxCompoundColorButton* ColorButton(const char* Name) { return Need<TvxCompoundColorButton>(Name); }
  // An expander's switch or a check box, whichever the name is.
  void SetChecked(const std::string& Name, bool Value) { SetPropValue(*Need<TComponent>(Name), "IsChecked", Value); }
  bool Checked(const std::string& Name) { return GetPropValue(*Need<TComponent>(Name), "IsChecked").AsBoolean(); }
  // Moves the slider to V as a user would; an equal value is left first, so the handler always runs.
  void Slide(const char* Name, float V) {
    TvxCompoundTrackBar* s = Slider(Name);
    if (s->Value() == V) s->SetValue(V == s->Max() ? s->Min() : s->Max());
    s->SetValue(V);
  }
  void Paint(const std::string& Name) {
    if (!PaintHost) {
      PaintHost = new testsupport::TPaintScene(1000, 1400);
      Layer->RemoveObject(PreviewRoot);
      PaintHost->AddObject(PreviewRoot);
    }
    PaintHost->Dirty.clear();
    std::fill(PaintHost->Screen.GetScanline(0), PaintHost->Screen.GetScanline(0) + 1000 * 1400, 0u);
    PaintHost->PaintRoot(*PreviewRoot, {0, 0, 1000, 1400});
    InstallQuartzFilter();
    PaintHost->Screen.SaveToFile((testsupport::OutputDir("app") / (Name + ".png")).string());
  }

  testsupport::TPaintScene* PaintHost = nullptr;
  TfrmMain* Form = nullptr;
  Tdx3DScene* Scene = nullptr;
  TdxGUIImage* ImageBack = nullptr;
  TdxObjectLayer* Layer = nullptr;
  TdxDummy* LightZ = nullptr;
  TvxLayout* PreviewRoot = nullptr;
  TvxLayout* PreviewLayout = nullptr;
  TvxRectangle* Preview = nullptr;
  TvxReflectionEffect* Reflection = nullptr;
  TvxRadioButton* BackTransparent = nullptr;
  TvxRadioButton* BackColor = nullptr;
  TvxColorButton* BackColorButton = nullptr;
  TvxGlowRect* Glow = nullptr;
};

TEST_F(MainSettings, FormCreate_LeavesTheDocumentedStartState) {
  EXPECT_EQ(Slider("trackRotate")->Suffix(), u"\u00B0");
  EXPECT_EQ(Slider("shadowRotate")->Suffix(), u"\u00B0");
  EXPECT_EQ(Slider("trackCurving")->Suffix(), u"%");
  // As the panel shows them: the Rotate sliders' "0°", the corner list on its first item.
  EXPECT_EQ(Slider("trackRotate")->ValueLabel()->Text(), u"0\u00B0");
  EXPECT_EQ(Slider("shadowRotate")->ValueLabel()->Text(), u"0\u00B0");
  EXPECT_EQ(Need<TvxHorzListBox>("cornerList")->ItemIndex(), 0);
  // Transparent background: the scene clears to a see-through grey and the checkerboard shows, tiled.
  EXPECT_EQ(Scene->FillColorText(), "#00909090");
  EXPECT_EQ(Layer->Fill().GetColor(), "#00909090");
  EXPECT_TRUE(ImageBack->Visible());
  EXPECT_EQ(ImageBack->WrapMode(), vgImageTile);
  // The glow rectangle lies behind the card, its copy in size, corners and radii, grey, fit with a 1 pixel margin.
  ASSERT_EQ(PreviewLayout->GetChild(0), Glow);
  EXPECT_EQ(Glow->Owner(), Form);
  EXPECT_EQ(Glow->Corners(), Preview->Corners());
  EXPECT_FLOAT_EQ(Glow->xRadius(), 30);
  EXPECT_FLOAT_EQ(Glow->yRadius(), 30);
  EXPECT_EQ(Glow->Fill().GetColor(), "#FF808080");
  EXPECT_EQ(Glow->Stroke().GetColor(), "#FF808080");
  EXPECT_EQ(Glow->Align(), vaFit);
  EXPECT_EQ(Glow->Padding().GetRect(), (TvxRect{1, 1, 1, 1}));
  // The glow's colour is FormCreate's, and the button shows it, as the stroke's button shows the card's stroke;
  // its softness the Blur slider's.
  TvxGlowEffect* effect = Form->GlowEffect();
  ASSERT_TRUE(effect);
  EXPECT_EQ(effect->Parent(), Glow);
  EXPECT_EQ(effect->GlowColor(), "#FF202020");
  EXPECT_EQ(ColorButton("glowColorBtn")->Color(), "#FF202020");
  EXPECT_EQ(Preview->Stroke().GetColor(), "#FF333333");
  EXPECT_EQ(ColorButton("strokeColor")->Color(), "#FF333333");
  EXPECT_FLOAT_EQ(effect->Softness(), 5);
  EXPECT_FLOAT_EQ(effect->Opacity(), 1);
  // No other handler ran: the stored values stay.
  EXPECT_FLOAT_EQ(Layer->Scale().Y(), 1);
  EXPECT_FLOAT_EQ(PreviewLayout->Padding().Top(), 80);
  // The layer's mesh is the curved grid.
  EXPECT_EQ(Layer->Mesh().Vertices().size(), 1600u);
  EXPECT_EQ(Layer->Mesh().Indices().size(), 9600u);
}

TEST_F(MainSettings, Sliders_MapTheirValuesOntoTheScene) {
  struct {
    const char* Slider;
    float Value;
    const char* What;
    std::function<float(MainSettings&)> Read;
    float Expected;
  } const cases[] = {
      {"trackCurving", 0, "Scale.Y", [](auto& t) { return t.Layer->Scale().Y(); }, 0.1f},
      {"trackCurving", 50, "Scale.Y", [](auto& t) { return t.Layer->Scale().Y(); }, -1000},
      {"trackCurving", -3, "Scale.Y", [](auto& t) { return t.Layer->Scale().Y(); }, 60},
      {"trackCurving", 0.0004f, "Scale.Y", [](auto& t) { return t.Layer->Scale().Y(); }, 0.1f},
      {"trackRotate", -40, "RotateAngle.Z", [](auto& t) { return t.Layer->RotateAngle().Z(); }, -40},
      {"trackScaleX", 150, "Scale.X", [](auto& t) { return t.Layer->Scale().X(); }, 1.5f},
      {"trackRadius", 30, "card radius", [](auto& t) { return t.Preview->xRadius(); }, 30},
      {"trackRadius", 30, "glow radius", [](auto& t) { return t.Glow->yRadius(); }, 33},
      {"trackRadius", 0, "glow radius", [](auto& t) { return t.Glow->xRadius(); }, 0},
      {"trackRadius", 0.5f, "glow radius", [](auto& t) { return t.Glow->xRadius(); }, 3.5f},
      {"StrokeWidthTrack", 20, "card stroke", [](auto& t) { return t.Preview->StrokeThickness(); }, 20},
      {"StrokeWidthTrack", 20, "glow stroke", [](auto& t) { return t.Glow->StrokeThickness(); }, 20},
      {"glowTrack", 12, "softness (kept within 0..9)", [](auto& t) { return t.Form->GlowEffect()->Softness(); }, 9},
      {"glowTrack", 2, "softness", [](auto& t) { return t.Form->GlowEffect()->Softness(); }, 2},
      {"trackReflectionLength", 30, "length", [](auto& t) { return t.Reflection->Length(); }, 0.3f},
      {"trackReflectionLength", 2, "length (kept within 0.1..1)", [](auto& t) { return t.Reflection->Length(); }, 0.1f},
      {"trackReflectionOpacity", 80, "opacity", [](auto& t) { return t.Reflection->Opacity(); }, 0.8f},
      {"trackReflectionOffset", 12.5f, "offset", [](auto& t) { return float(t.Reflection->Offset()); }, 12},
      {"trackReflectionOffset", 13.5f, "offset", [](auto& t) { return float(t.Reflection->Offset()); }, 14},
      {"trackReflectionOffset", -12.5f, "offset", [](auto& t) { return float(t.Reflection->Offset()); }, -12},
      {"trackReflectionOffset", 7.6f, "offset", [](auto& t) { return float(t.Reflection->Offset()); }, 8},
      {"shadowRotate", -20, "light RotateAngle.Z", [](auto& t) { return t.LightZ->RotateAngle().Z(); }, -20},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.Slider << " = " << c.Value << ": " << c.What);
    Slide(c.Slider, c.Value);
    EXPECT_NEAR(c.Read(*this), c.Expected, 1e-4f);
  }
}

TEST_F(MainSettings, TransformationSwitch_OffResetsTheSlidersAndTheLayerOnKeepsThem) {
  Slide("trackRotate", 25);
  Slide("trackCurving", 40);
  Slide("trackScaleX", 70);
  EXPECT_FLOAT_EQ(Layer->Scale().Y(), -800);
  SetChecked("check3D", false);
  EXPECT_FLOAT_EQ(Slider("trackRotate")->Value(), 0);
  EXPECT_FLOAT_EQ(Slider("trackCurving")->Value(), 0);
  EXPECT_FLOAT_EQ(Slider("trackScaleX")->Value(), 100);
  // Each slider's own handler reset the layer.
  EXPECT_FLOAT_EQ(Layer->RotateAngle().Z(), 0);
  EXPECT_FLOAT_EQ(Layer->Scale().Y(), 0.1f);
  EXPECT_FLOAT_EQ(Layer->Scale().X(), 1);
  SetChecked("check3D", true);
  EXPECT_FLOAT_EQ(Slider("trackRotate")->Value(), 0);
  EXPECT_FLOAT_EQ(Layer->Scale().Y(), 0.1f);
}

TEST_F(MainSettings, InvertRotate_NegatesTheSliderAndThroughItTheLayer) {
  Slide("trackRotate", 33);
  Form->invertRotateClick(nullptr);
  EXPECT_FLOAT_EQ(Slider("trackRotate")->Value(), -33);
  EXPECT_FLOAT_EQ(Layer->RotateAngle().Z(), -33);
}

TEST_F(MainSettings, ChoosingABackgroundColourSwitchesToSolid) {
  BackColorButton->SetColor("#FF2050C0");
  EXPECT_TRUE(BackColor->IsChecked());
  EXPECT_FALSE(BackTransparent->IsChecked());
  EXPECT_EQ(Scene->FillColorText(), "#FF2050C0");
  EXPECT_EQ(Layer->Fill().GetColor(), "#FF2050C0");
  EXPECT_FALSE(ImageBack->Visible());
  BackTransparent->SetIsChecked(true);
  EXPECT_FALSE(BackColor->IsChecked());
  EXPECT_EQ(Scene->FillColorText(), "#00909090");
  EXPECT_EQ(Layer->Fill().GetColor(), "#00909090");
  EXPECT_TRUE(ImageBack->Visible());
}

TEST_F(MainSettings, Corners_BoxesRebuildTheCornersAndTheSwitchSetsAllOrNone) {
  // All four boxes checked already: the switch still shapes all four corners.
  for (int i = 1; i <= 4; ++i) SetChecked("CheckBox" + std::to_string(i), true);
  EXPECT_EQ(Preview->Corners(), AllCorners);
  EXPECT_EQ(Glow->Corners(), AllCorners);
  SetChecked("checkCorners", false);
  EXPECT_EQ(Preview->Corners(), TvxCorners{});
  EXPECT_EQ(Glow->Corners(), TvxCorners{});
  for (int i = 1; i <= 4; ++i) EXPECT_FALSE(Checked("CheckBox" + std::to_string(i)));
  SetChecked("checkCorners", true);
  EXPECT_EQ(Preview->Corners(), AllCorners);
  EXPECT_EQ(Glow->Corners(), AllCorners);
  SetChecked("CheckBox2", false);
  SetChecked("CheckBox3", false);
  EXPECT_EQ(Preview->Corners(), (TvxCorners{vgCornerTopLeft, vgCornerBottomRight}));
  EXPECT_EQ(Glow->Corners(), Preview->Corners());

  Need<TvxHorzListBox>("cornerList")->SetItemIndex(2);
  EXPECT_EQ(Preview->CornerType(), vgCornerInnerRound);
  EXPECT_EQ(Glow->CornerType(), vgCornerInnerRound);
}

TEST_F(MainSettings, Switches_ShowAndHideTheGlowReflectionAndStroke) {
  SetChecked("checkGlow", false);
  EXPECT_FALSE(Glow->Visible());
  SetChecked("checkGlow", true);
  EXPECT_TRUE(Glow->Visible());

  SetChecked("checkReflection", false);
  EXPECT_FLOAT_EQ(PreviewLayout->Padding().Top(), 200);
  EXPECT_FALSE(Reflection->Enabled());
  SetChecked("checkReflection", true);
  EXPECT_FLOAT_EQ(PreviewLayout->Padding().Top(), 50);
  EXPECT_TRUE(Reflection->Enabled());

  // The card's stroke goes; the glow rectangle keeps its own.
  SetChecked("checkStroke", false);
  EXPECT_EQ(Preview->Stroke().Style(), vgBrushNone);
  EXPECT_EQ(Glow->Stroke().Style(), vgBrushSolid);
  SetChecked("checkStroke", true);
  EXPECT_EQ(Preview->Stroke().Style(), vgBrushSolid);
}

TEST_F(MainSettings, Colours_ReachTheStrokeAndTheGlowOnly) {
  ColorButton("strokeColor")->SetColor("#FF10E010");
  EXPECT_EQ(Preview->Stroke().GetColor(), "#FF10E010");
  EXPECT_EQ(Glow->Stroke().GetColor(), "#FF808080");
  ColorButton("glowColorBtn")->SetColor("#FFC02020");
  EXPECT_EQ(Form->GlowEffect()->GlowColor(), "#FFC02020");
}

// What the card looks like: the stroke drawn or not, the glow around it either way, its rectangle keeping the
// stroke width (the stroke lies inside the bounds, so the glow's reach stays).
TEST_F(MainSettings, StrokeOff_RemovesTheBorderButKeepsTheGlow) {
  ColorButton("glowColorBtn")->SetColor("#FFFF0000");
  Paint("card-stroke-on");
  // The card's rectangle inside the layout: its left edge, half-way down.
  const TvxRect card = Preview->GetAbsoluteRect();
  const int edgeX = int(card.Left) + 2, midY = int((card.Top + card.Bottom) / 2);
  const auto halo = [&] { return PaintHost->At(int(card.Left) - 8, midY); };
  EXPECT_EQ(PaintHost->At(edgeX, midY), 0xFF333333u);
  const uint32_t before = halo();
  EXPECT_GT(before >> 24, 40u) << std::hex << before;

  SetChecked("checkStroke", false);
  Slide("StrokeWidthTrack", 30);
  Paint("card-stroke-off-wide");
  // The card's fill (a gradient from top to bottom) reaches its edge now.
  const uint32_t fill = PaintHost->At(int(card.Left) + 60, midY);
  EXPECT_EQ(fill >> 24, 0xFFu);
  EXPECT_NE(fill, 0xFF333333u);
  EXPECT_EQ(PaintHost->At(edgeX, midY), fill);
  EXPECT_EQ(PaintHost->At(int(card.Left) + 20, midY), fill);
  EXPECT_NEAR(double(halo() >> 24), double(before >> 24), 8) << std::hex << halo();
  EXPECT_EQ(halo() & 0xFFFF, 0u) << std::hex << halo();
  EXPECT_FLOAT_EQ(Glow->StrokeThickness(), 30);
}

}  // namespace
