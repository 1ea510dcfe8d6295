/*
 * Sets the main window up from its layout and registers its event handlers by name. Loaded binds
 * the 3D scene to the window; FormCreate then gives the controls their starting look, runs some of
 * the handlers so the scene agrees with the controls, and adds what the layout does not hold: the
 * glow behind the card and the curved mesh. Parts looked up with Part may be absent and their step
 * is skipped, while those fetched with Need raise EComponentError. The glow must exist before its
 * slider and swatch are dealt with.
 */
#include "MainForm.h"

#include "PreviewMesh.h"
#include "PreviewObjects.h"
#include "bitmaps/Bitmap.h"
#include "classlib/Properties.h"
#include "controls/Labels.h"
#include "controls/Resources.h"
#include "objects/BufferLayer.h"
#include "scene/Scene3D.h"
#include "ui/Window.h"
#include "visual/Effects.h"
#include "visual/Rectangle.h"

const TClassInfo& TfrmMain::StaticClassInfo() { return ClassInfoOf<TfrmMain>("TfrmMain"); }

// Pairs each handler with the name it can be found by. The compiler checks the member pointer but
// not the string, so a misspelt or stale name still builds; when renaming a handler, change both
// and whatever refers to it by name.
void TfrmMain::DescribeClass(TClassBuilder<TfrmMain>& c) {
  using F = TfrmMain;
  c.Method("FormCreate", &F::FormCreate);
  c.Method("FormDestroy", &F::FormDestroy);
  c.Method("MenuItem6Click", &F::MenuItem6Click);
  c.Method("backTransparentChange", &F::backTransparentChange);
  c.Method("Button1Click", &F::Button1Click);
  c.Method("check3DChange", &F::check3DChange);
  c.Method("trackRotateChange", &F::trackRotateChange);
  c.Method("invertRotateClick", &F::invertRotateClick);
  c.Method("trackCurvingChange", &F::trackCurvingChange);
  c.Method("trackScaleX1Change", &F::trackScaleX1Change);
  c.Method("checkStrokeChange", &F::checkStrokeChange);
  c.Method("StrokeWidthTrackChange", &F::StrokeWidthTrackChange);
  c.Method("strokeColorChange", &F::strokeColorChange);
  c.Method("checkCornersChange", &F::checkCornersChange);
  c.Method("trackRadiusChange", &F::trackRadiusChange);
  c.Method("cornerListChange", &F::cornerListChange);
  c.Method("CheckBox1Change", &F::CheckBox1Change);
  c.Method("checkShadowChange", &F::checkShadowChange);
  c.Method("glowTrackChange", &F::glowTrackChange);
  c.Method("glowColorBtnChange", &F::glowColorBtnChange);
  c.Method("checkReflectionChange", &F::checkReflectionChange);
  c.Method("trackReflectionLengthChange", &F::trackReflectionLengthChange);
  c.Method("trackReflectionOpacityChange", &F::trackReflectionOpacityChange);
  c.Method("trackReflectionOffsetChange", &F::trackReflectionOffsetChange);
  c.Method("shadowRotateChange", &F::shadowRotateChange);
  c.Method("shadowOpacityChange", &F::shadowOpacityChange);
  c.Method("shadowBlurChange", &F::shadowBlurChange);
  c.Method("shadowColorChange", &F::shadowColorChange);
  // The picture list, the camera and the shadow.
  c.Method("Open1Click", &F::Open1Click);
  c.Method("clickRectDragOver", &F::clickRectDragOver);
  c.Method("clickRectDragDrop", &F::clickRectDragDrop);
  c.Method("Clear1Click", &F::Clear1Click);
  c.Method("ImageListChange", &F::ImageListChange);
  c.Method("dx3DScene1MouseDown", &F::dx3DScene1MouseDown);
  c.Method("dx3DScene1MouseMove", &F::dx3DScene1MouseMove);
  c.Method("dx3DScene1MouseUp", &F::dx3DScene1MouseUp);
  c.Method("dx3DScene1MouseWheel", &F::dx3DScene1MouseWheel);
  c.Method("HudButton2Click", &F::HudButton2Click);
  c.Method("PreviewLayerBeforePaint", &F::PreviewLayerBeforePaint);
  // Comments and their editor.
  c.Method("btnAddTextClick", &F::btnAddTextClick);
  c.Method("btnAddImageCommentClick", &F::btnAddImageCommentClick);
  c.Method("CommentMouseDown", &F::CommentMouseDown);
  c.Method("PreviewMouseDown", &F::PreviewMouseDown);
  c.Method("SelectionTrack", &F::SelectionTrack);
  c.Method("SelectionChange", &F::SelectionChange);
  c.Method("btnDeleteClick", &F::btnDeleteClick);
  c.Method("textCommentChange", &F::textCommentChange);
  c.Method("textFontSizeChange", &F::textFontSizeChange);
  c.Method("textFontColorChange", &F::textFontColorChange);
  c.Method("textFontBoldClick", &F::textFontBoldClick);
  c.Method("textFontSelectClick", &F::textFontSelectClick);
  c.Method("propImageListChange", &F::propImageListChange);
  c.Method("imageEditChange", &F::imageEditChange);
  // Rendering and exporting.
  c.Method("Button2Click", &F::Button2Click);
  // Project documents.
  c.Method("btnSaveClick", &F::btnSaveClick);
  c.Method("btnLoadClick", &F::btnLoadClick);
  // The in-scene dialogs and the About panel.
  c.Method("btnAboutClick", &F::btnAboutClick);
  c.Method("aboutBtnOkClick", &F::aboutBtnOkClick);
  c.Method("Label13MouseUp", &F::Label13MouseUp);
  c.Method("Label15MouseUp", &F::Label15MouseUp);
  // The crop window.
  c.Method("btnCropClick", &F::btnCropClick);
}

// Masks keep bytes 1 and 3 in place while bytes 0 and 2 trade positions: 0xFF112233 becomes
// 0xFF332211. Applying it twice gives the first value back, so the same call converts in either
// direction.
uint32_t ExchangeRedBlue(uint32_t AColor) {
  return (AColor & 0xFF00FF00) | ((AColor & 0xFF) << 16) | ((AColor >> 16) & 0xFF);
}

TfrmMain::TfrmMain(TComponent* AOwner) : TForm(AOwner) {}

// Defined here rather than in the header because FRenderTarget is a unique_ptr to TdxBitmap, which
// the header only declares; deleting it needs the complete type.
TfrmMain::~TfrmMain() = default;

void TfrmMain::Loaded() {
  // Comes before the inherited step, so the scene already has its form when the rest of loading
  // runs. A layout without the scene stops here with an exception.
  Need<Tdx3DScene>("dx3DScene1").SetParentForm(this);
  inherited::Loaded();
}

// Must never return: Need has no return statement after calling it, so coming back would leave the
// caller with an invalid reference.
void TfrmMain::MissingComponent(std::string_view Name) {
  throw EComponentError("The main window's layout has no component \"" + std::string(Name) + "\"");
}

// The layout is read in stages as the window's panels are built: each step runs once the components it works on
// are part of the layout.
void TfrmMain::FormCreate(TPersistent*) {
  // The style tree lives beside the layout as a resource of its own.
  if (auto* skin = Part<TvxResources>("skinResource")) skin->ReadProgramResource("skinresource");
  if (auto* version = Part<TvxLabel>("labelVersion")) version->SetText(u"Version 2.20");
  // Both sliders hold angles, so a degree sign follows their value. It is set through the
  // property's name, which spares this code the slider's class.
  for (const char* slider : {"trackRotate", "shadowRotate"})
    if (auto* c = Part<TComponent>(slider)) SetPropValue(*c, "Suffix", std::u16string(u"\u00B0"));
  // Called directly, with the window as sender, to apply the control's starting value without
  // waiting for a change.
  if (Part<TComponent>("backTransparent")) backTransparentChange(this);
  // CreateGlow fetches both of these with Need and would throw if either were absent, hence the
  // test first.
  if (Part<TvxVisualObject>("PreviewLayout") && Part<TvxRectangle>("Preview")) {
    CreateGlow();
    if (Part<TComponent>("glowTrack")) glowTrackChange(this);
    // The swatches show the colours the card starts with: a document records the swatches, and one saved before
    // they are touched must bring back this card, not one never shown.
    if (auto* stroke = Part<TComponent>("strokeColor"))
      SetPropValue(*stroke, "Color", Need<TvxRectangle>("Preview").Stroke().GetColor());
    // Reads back the colour CreateGlow has just set, #FF202020, so the swatch cannot drift from
    // the effect if that starting colour is edited.
    if (auto* glow = Part<TComponent>("glowColorBtn")) SetPropValue(*glow, "Color", NeedGlowEffect().GlowColor());
  }
  if (auto* grip = Part<TvxVisualObject>("SizeGrip")) grip->SetOpacity(1);
  if (Part<TdxCustomBufferLayer>("PreviewLayer")) BuildPreviewMesh();
}

// Makes a rectangle with the card's outline and hangs the glow effect on it, leaving the card
// itself without one. Size, corners and radii are copied once; nothing here ties them to the card
// afterwards, so code that changes the card's corners has to update this rectangle too.
void TfrmMain::CreateGlow() {
  auto& preview = Need<TvxRectangle>("Preview");
  auto* glow = new TvxGlowRect(this);
  // FGlowRect is a weak reference: the window, passed as owner to the constructor, is what keeps
  // the rectangle, and the same goes for the effect.
  FGlowRect = glow;
  glow->SetParent(&Need<TvxVisualObject>("PreviewLayout"));
  glow->Padding().SetRect({1, 1, 1, 1});
  glow->SetWidth(preview.Width());
  glow->SetHeight(preview.Height());
  glow->Stroke().SetColor("#FF808080");
  glow->Fill().SetColor("#FF808080");
  glow->SetAlign(vaFit);
  glow->SetCorners(preview.Corners());
  glow->SetxRadius(preview.xRadius());
  glow->SetyRadius(preview.yRadius());
  // Drawn before the card, so the card covers all but the glow.
  glow->SendToBack();

  auto* effect = new TvxGlowEffect(this);
  FGlowEffect = effect;
  effect->SetParent(glow);
  effect->SetGlowColor("#FF202020");
  effect->SetSoftness(1);
  effect->SetOpacity(1);
}

// Lets the bitmap go before the window's destructor runs; Bitmap() answers nil from then on.
// Harmless when none was made.
void TfrmMain::FormDestroy(TPersistent*) { FBitmap.reset(); }

// The leading :: is needed: inside the class the plain name finds this method, which takes no
// mesh, and hides the free function that does the work.
void TfrmMain::BuildPreviewMesh() { ::BuildPreviewMesh(Need<TdxCustomBufferLayer>("PreviewLayer").Mesh()); }

void TfrmMain::MenuItem6Click(TPersistent*) { Close(); }
