// The settings panel's handlers on the main window: each control's value reaches the card, its glow, its
// reflection, the 3D layer, the light or the background as the panel promises, driven through the controls'
// own change events. The panel's controls and the two scene objects whose classes are made elsewhere are stood in
// for by small classes publishing the same properties.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "MainForm.h"
#include "PreviewObjects.h"
#include "controls/Buttons.h"
#include "controls/TrackBar.h"
#include "foundation/FilterQuartz.h"
#include "objects/BufferLayer.h"
#include "objects/Camera.h"
#include "scene/Scene3D.h"
#include "support/PaintScene.h"
#include "support/TempDir.h"
#include "ui/Window.h"
#include "visual/Effects.h"
#include "visual/Image.h"
#include "visual/Layout.h"
#include "visual/Rectangle.h"

namespace {

// The object layer: a buffer layer with a fill.
class TTestObjectLayer : public TdxBufferLayer {
  DECLARE_CLASS(TTestObjectLayer, TdxBufferLayer)
  static void DescribeClass(TClassBuilder<TTestObjectLayer>& c) {
    c.Property("Fill", &TTestObjectLayer::Fill, &TTestObjectLayer::SetFill);
  }

 public:
  using TdxBufferLayer::TdxBufferLayer;
  TvxBrush& Fill() const { return *FFill; }
  void SetFill(const TvxBrush& Value) { FFill->Assign(&Value); }

 private:
  std::unique_ptr<TvxBrush> FFill = std::make_unique<TvxBrush>(vgBrushSolid, 0xFFFFFFFF);
};
const TClassInfo& TTestObjectLayer::StaticClassInfo() { return ClassInfoOf<TTestObjectLayer>("TTestObjectLayer"); }

// The screen-aligned checkerboard image: only its wrap mode matters here.
class TTestGUIImage : public TdxVisualObject {
  DECLARE_CLASS(TTestGUIImage, TdxVisualObject)
  static void DescribeClass(TClassBuilder<TTestGUIImage>& c) {
    c.Property("WrapMode", &TTestGUIImage::WrapMode, &TTestGUIImage::SetWrapMode).Default(vgImageFit);
  }

 public:
  using TdxVisualObject::TdxVisualObject;
  TvxImageWrap WrapMode() const { return FWrapMode; }
  void SetWrapMode(TvxImageWrap Value) { FWrapMode = Value; }

 private:
  TvxImageWrap FWrapMode = vgImageFit;
};
const TClassInfo& TTestGUIImage::StaticClassInfo() { return ClassInfoOf<TTestGUIImage>("TTestGUIImage"); }

// A compound slider: a track bar with the value label's suffix.
class TTestSlider : public TvxTrackBar {
  DECLARE_CLASS(TTestSlider, TvxTrackBar)
  static void DescribeClass(TClassBuilder<TTestSlider>& c) {
    c.Property("Suffix", &TTestSlider::Suffix, &TTestSlider::SetSuffix);
  }

 public:
  using TvxTrackBar::TvxTrackBar;
  const std::u16string& Suffix() const { return FSuffix; }
  void SetSuffix(const std::u16string& Value) { FSuffix = Value; }

 private:
  std::u16string FSuffix;
};
const TClassInfo& TTestSlider::StaticClassInfo() { return ClassInfoOf<TTestSlider>("TTestSlider"); }

// A colour button: its colour text, whose change fires OnChange.
class TTestColorButton : public TComponent {
  DECLARE_CLASS(TTestColorButton, TComponent)
  static void DescribeClass(TClassBuilder<TTestColorButton>& c) {
    c.Property("Color", &TTestColorButton::Color, &TTestColorButton::SetColor);
    c.Event("OnChange", &TTestColorButton::OnChange);
  }

 public:
  using TComponent::TComponent;
  const std::string& Color() const { return FColor; }
  void SetColor(const std::string& Value) {
    if (Value == FColor) return;
    FColor = Value;
    OnChange(this);
  }
  TNotifyEvent OnChange;

 private:
  std::string FColor = "#FF000000";
};
const TClassInfo& TTestColorButton::StaticClassInfo() { return ClassInfoOf<TTestColorButton>("TTestColorButton"); }

// The corner list: only its item index.
class TTestChoice : public TComponent {
  DECLARE_CLASS(TTestChoice, TComponent)
  static void DescribeClass(TClassBuilder<TTestChoice>& c) {
    c.Property("ItemIndex", &TTestChoice::ItemIndex, &TTestChoice::SetItemIndex).Default(-1);
    c.Event("OnChange", &TTestChoice::OnChange);
  }

 public:
  using TComponent::TComponent;
  int32_t ItemIndex() const { return FItemIndex; }
  void SetItemIndex(int32_t Value) {
    if (Value == FItemIndex) return;
    FItemIndex = Value;
    OnChange(this);
  }
  TNotifyEvent OnChange;

 private:
  int32_t FItemIndex = 0;
};
const TClassInfo& TTestChoice::StaticClassInfo() { return ClassInfoOf<TTestChoice>("TTestChoice"); }

using Handler = void (TfrmMain::*)(TPersistent*);

// The main window with the preview's scene objects and the panel's controls as its layout names them, in their
// start state, and FormCreate run. The card's vector tree is painted by a test host 300 x 260.
class MainSettings : public ::testing::Test {
 public:
  void SetUp() override {
    Form = new TfrmMain(nullptr);
    Scene = Named<Tdx3DScene>(new Tdx3DScene(Form), "dx3DScene1");
    auto* root = Named<TdxVisualObject>(new TdxVisualObject(Form), "Root1");
    Scene->AddObject(root);
    ImageBack = Named<TTestGUIImage>(new TTestGUIImage(Form), "ImageBack");
    ImageBack->SetParent(root);
    Layer = Named<TTestObjectLayer>(new TTestObjectLayer(Form), "PreviewLayer");
    Layer->SetParent(root);
    Layer->Scale().SetY(1);
    LightZ = Named<TdxDummy>(new TdxDummy(Form), "lightz");
    LightZ->SetParent(root);

    PreviewRoot = Named<TvxLayout>(new TvxLayout(Form), "PreviewRoot");
    PreviewRoot->SetBounds(0, 0, 300, 260);
    Host->AddObject(PreviewRoot);
    PreviewLayout = Named<TvxLayout>(new TvxLayout(Form), "PreviewLayout");
    PreviewLayout->SetParent(PreviewRoot);
    PreviewLayout->SetBounds(40, 40, 220, 180);
    PreviewLayout->Padding().SetTop(40);
    Preview = Named<TvxRectangle>(new TvxRectangle(Form), "Preview");
    Preview->SetParent(PreviewLayout);
    Preview->SetAlign(vaFit);
    Preview->SetBounds(0, 0, 220, 180);
    Preview->Fill().SetColor("#FF717171");
    Preview->Stroke().SetColor("#FF333333");
    Preview->SetStrokeThickness(10);
    Preview->SetxRadius(30);
    Preview->SetyRadius(30);
    Preview->SetCorners({vgCornerTopLeft, vgCornerBottomRight});
    Reflection = Named<TvxReflectionEffect>(new TvxReflectionEffect(Form), "PreviewReflection");
    Reflection->SetParent(Preview);

    Panel = new TvxLayout(Form);
    BackTransparent = Control<TvxRadioButton>("backTransparent", &TfrmMain::backTransparentChange);
    BackTransparent->SetIsChecked(true);
    BackColor = Control<TvxRadioButton>("backColor", &TfrmMain::backTransparentChange);
    BackColorButton = Control<TTestColorButton>("backColorButton", &TfrmMain::Button1Click);
    for (auto [name, handler] :
         std::initializer_list<std::pair<const char*, Handler>>{{"check3D", &TfrmMain::check3DChange},
                                                                {"checkStroke", &TfrmMain::checkStrokeChange},
                                                                {"checkCorners", &TfrmMain::checkCornersChange},
                                                                {"checkGlow", &TfrmMain::checkShadowChange},
                                                                {"checkReflection", &TfrmMain::checkReflectionChange},
                                                                {"checkShadow", nullptr}})
      Control<TvxCheckBox>(name, handler)->SetIsChecked(true);
    const bool boxes[] = {true, false, false, true};
    for (int i = 0; i < 4; ++i)
      Control<TvxCheckBox>("CheckBox" + std::to_string(i + 1), &TfrmMain::CheckBox1Change)->SetIsChecked(boxes[i]);
    struct {
      const char* Name;
      float Min, Max, Value;
      Handler Change;
    } const sliders[] = {
        {"trackRotate", -85, 85, 0, &TfrmMain::trackRotateChange},
        {"trackCurving", -100, 100, 0, &TfrmMain::trackCurvingChange},
        {"trackScaleX", 50, 150, 100, &TfrmMain::trackScaleX1Change},
        {"StrokeWidthTrack", 0, 30.999998f, 10, &TfrmMain::StrokeWidthTrackChange},
        {"trackRadius", 0, 100, 30, &TfrmMain::trackRadiusChange},
        {"glowTrack", 0, 15, 5, &TfrmMain::glowTrackChange},
        {"trackReflectionLength", 0, 100, 50, &TfrmMain::trackReflectionLengthChange},
        {"trackReflectionOpacity", 0, 100, 50, &TfrmMain::trackReflectionOpacityChange},
        {"trackReflectionOffset", -50, 50, 0, &TfrmMain::trackReflectionOffsetChange},
        {"shadowRotate", -30, 30, 0, &TfrmMain::shadowRotateChange},
        {"shadowOpacity", 0, 100, 50, &TfrmMain::shadowOpacityChange},
        {"shadowBlur", 0, 15, 8, &TfrmMain::shadowBlurChange},
    };
    for (const auto& s : sliders) {
      auto* slider = Control<TTestSlider>(s.Name, s.Change);
      slider->SetMin(s.Min);
      slider->SetMax(s.Max);
      slider->SetValue(s.Value);
    }
    Control<TTestColorButton>("strokeColor", &TfrmMain::strokeColorChange)->SetColor("#FF828282");
    Control<TTestColorButton>("glowColorBtn", &TfrmMain::glowColorBtnChange)->SetColor("#FF151515");
    Control<TTestColorButton>("shadowColor", &TfrmMain::shadowColorChange)->SetColor("#FF202020");
    Control<TTestChoice>("cornerList", &TfrmMain::cornerListChange);

    for (const auto& bind : Bindings) bind();
    Form->FormCreate(Form);
    Glow = Form->GlowRect();
    ASSERT_TRUE(Glow);
  }
  void TearDown() override {
    Host->Free();
    Form->Free();
  }

  template <class T>
  T* Named(T* C, const std::string& Name) {
    C->SetName(Name);
    return C;
  }
  // A panel control of the form, its change event bound to Change (none for nullptr).
  // Bound once every start value is set: a layout's values are read before its handlers run.
  template <class T>
  T* Control(const std::string& Name, Handler Change) {
    T* c = Named(new T(Form), Name);
    if constexpr (std::is_base_of_v<TvxObject, T>) c->SetParent(Panel);
    if (Change) Bindings.push_back([this, c, Change] { c->OnChange.Bind(Form, Change); });
    return c;
  }
  std::vector<std::function<void()>> Bindings;
  TTestSlider* Slider(const char* Name) const { return Form->Component<TTestSlider>(Name); }
  TvxCheckBox* Switch(const std::string& Name) const { return Form->Component<TvxCheckBox>(Name); }
  // Moves the slider to V as a user would; an equal value is left first, so the handler always runs.
  void Slide(const char* Name, float V) {
    TTestSlider* s = Slider(Name);
    if (s->Value() == V) s->SetValue(V == s->Max() ? s->Min() : s->Max());
    s->SetValue(V);
  }
  void Paint(const std::string& Name) {
    PaintHost->Dirty.clear();
    std::fill(PaintHost->Screen.GetScanline(0), PaintHost->Screen.GetScanline(0) + 300 * 260, 0u);
    PaintHost->PaintRoot(*PreviewRoot, {0, 0, 300, 260});
    InstallQuartzFilter();
    PaintHost->Screen.SaveToFile((testsupport::OutputDir("app") / (Name + ".png")).string());
  }

  testsupport::TPaintScene* PaintHost = new testsupport::TPaintScene(300, 260);
  testsupport::TTestScene* Host = PaintHost;
  TfrmMain* Form = nullptr;
  Tdx3DScene* Scene = nullptr;
  TTestGUIImage* ImageBack = nullptr;
  TTestObjectLayer* Layer = nullptr;
  TdxDummy* LightZ = nullptr;
  TvxLayout* PreviewRoot = nullptr;
  TvxLayout* PreviewLayout = nullptr;
  TvxRectangle* Preview = nullptr;
  TvxReflectionEffect* Reflection = nullptr;
  TvxLayout* Panel = nullptr;
  TvxRadioButton* BackTransparent = nullptr;
  TvxRadioButton* BackColor = nullptr;
  TTestColorButton* BackColorButton = nullptr;
  TvxGlowRect* Glow = nullptr;
};

TEST_F(MainSettings, FormCreate_LeavesTheDocumentedStartState) {
  EXPECT_EQ(Slider("trackRotate")->Suffix(), u"\u00B0");
  EXPECT_EQ(Slider("shadowRotate")->Suffix(), u"\u00B0");
  EXPECT_TRUE(Slider("trackCurving")->Suffix().empty());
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
  // The glow's colour is FormCreate's, not the button's; its softness the Blur slider's.
  TvxGlowEffect* effect = Form->GlowEffect();
  ASSERT_TRUE(effect);
  EXPECT_EQ(effect->Parent(), Glow);
  EXPECT_EQ(effect->GlowColor(), "#FF202020");
  EXPECT_FLOAT_EQ(effect->Softness(), 5);
  EXPECT_FLOAT_EQ(effect->Opacity(), 1);
  // No other handler ran: the stored values stay.
  EXPECT_FLOAT_EQ(Layer->Scale().Y(), 1);
  EXPECT_FLOAT_EQ(PreviewLayout->Padding().Top(), 40);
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
  Switch("check3D")->SetIsChecked(false);
  EXPECT_FLOAT_EQ(Slider("trackRotate")->Value(), 0);
  EXPECT_FLOAT_EQ(Slider("trackCurving")->Value(), 0);
  EXPECT_FLOAT_EQ(Slider("trackScaleX")->Value(), 100);
  // Each slider's own handler reset the layer.
  EXPECT_FLOAT_EQ(Layer->RotateAngle().Z(), 0);
  EXPECT_FLOAT_EQ(Layer->Scale().Y(), 0.1f);
  EXPECT_FLOAT_EQ(Layer->Scale().X(), 1);
  Switch("check3D")->SetIsChecked(true);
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
  for (int i = 1; i <= 4; ++i) Switch("CheckBox" + std::to_string(i))->SetIsChecked(true);
  EXPECT_EQ(Preview->Corners(), AllCorners);
  EXPECT_EQ(Glow->Corners(), AllCorners);
  Switch("checkCorners")->SetIsChecked(false);
  EXPECT_EQ(Preview->Corners(), TvxCorners{});
  EXPECT_EQ(Glow->Corners(), TvxCorners{});
  for (int i = 1; i <= 4; ++i) EXPECT_FALSE(Switch("CheckBox" + std::to_string(i))->IsChecked());
  Switch("checkCorners")->SetIsChecked(true);
  EXPECT_EQ(Preview->Corners(), AllCorners);
  EXPECT_EQ(Glow->Corners(), AllCorners);
  Switch("CheckBox2")->SetIsChecked(false);
  Switch("CheckBox3")->SetIsChecked(false);
  EXPECT_EQ(Preview->Corners(), (TvxCorners{vgCornerTopLeft, vgCornerBottomRight}));
  EXPECT_EQ(Glow->Corners(), Preview->Corners());

  Form->Component<TTestChoice>("cornerList")->SetItemIndex(2);
  EXPECT_EQ(Preview->CornerType(), vgCornerInnerRound);
  EXPECT_EQ(Glow->CornerType(), vgCornerInnerRound);
}

TEST_F(MainSettings, Switches_ShowAndHideTheGlowReflectionAndStroke) {
  Switch("checkGlow")->SetIsChecked(false);
  EXPECT_FALSE(Glow->Visible());
  Switch("checkGlow")->SetIsChecked(true);
  EXPECT_TRUE(Glow->Visible());

  Switch("checkReflection")->SetIsChecked(false);
  EXPECT_FLOAT_EQ(PreviewLayout->Padding().Top(), 200);
  EXPECT_FALSE(Reflection->Enabled());
  Switch("checkReflection")->SetIsChecked(true);
  EXPECT_FLOAT_EQ(PreviewLayout->Padding().Top(), 50);
  EXPECT_TRUE(Reflection->Enabled());

  // The card's stroke goes; the glow rectangle keeps its own.
  Switch("checkStroke")->SetIsChecked(false);
  EXPECT_EQ(Preview->Stroke().Style(), vgBrushNone);
  EXPECT_EQ(Glow->Stroke().Style(), vgBrushSolid);
  Switch("checkStroke")->SetIsChecked(true);
  EXPECT_EQ(Preview->Stroke().Style(), vgBrushSolid);
}

TEST_F(MainSettings, Colours_ReachTheStrokeAndTheGlowOnly) {
  Form->Component<TTestColorButton>("strokeColor")->SetColor("#FF10E010");
  EXPECT_EQ(Preview->Stroke().GetColor(), "#FF10E010");
  EXPECT_EQ(Glow->Stroke().GetColor(), "#FF808080");
  Form->Component<TTestColorButton>("glowColorBtn")->SetColor("#FFC02020");
  EXPECT_EQ(Form->GlowEffect()->GlowColor(), "#FFC02020");
}

// What the card looks like: the stroke drawn or not, the glow around it either way, its rectangle keeping the
// stroke width (the stroke lies inside the bounds, so the glow's reach stays).
TEST_F(MainSettings, StrokeOff_RemovesTheBorderButKeepsTheGlow) {
  Form->Component<TTestColorButton>("glowColorBtn")->SetColor("#FFFF0000");
  Paint("card-stroke-on");
  // The card's rectangle inside the layout: its left edge, half-way down.
  const TvxRect card = Preview->GetAbsoluteRect();
  const int edgeX = int(card.Left) + 2, midY = int((card.Top + card.Bottom) / 2);
  const auto halo = [&] { return PaintHost->At(int(card.Left) - 8, midY); };
  EXPECT_EQ(PaintHost->At(edgeX, midY), 0xFF333333u);
  const uint32_t before = halo();
  EXPECT_GT(before >> 24, 40u) << std::hex << before;

  Switch("checkStroke")->SetIsChecked(false);
  Slide("StrokeWidthTrack", 30);
  Paint("card-stroke-off-wide");
  EXPECT_EQ(PaintHost->At(edgeX, midY), 0xFF717171u);
  EXPECT_EQ(PaintHost->At(int(card.Left) + 20, midY), 0xFF717171u);
  EXPECT_NEAR(double(halo() >> 24), double(before >> 24), 8) << std::hex << halo();
  EXPECT_EQ(halo() & 0xFFFF, 0u) << std::hex << halo();
  EXPECT_FLOAT_EQ(Glow->StrokeThickness(), 30);
}

}  // namespace
