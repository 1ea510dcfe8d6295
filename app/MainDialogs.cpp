// The main window's dialogs live inside its 3D scene: showing one dims the other GUI layers and flies the dialog
// layer from the top-right corner to the middle while it grows from a speck; hiding plays it backwards. The About
// panel is the dialog shown this way.
#include "MainForm.h"
#include "objects/VisualObject.h"
#include "scene/Application.h"
#include "ui/Desktop.h"

namespace {

constexpr float Dimmed = 0.7f;
constexpr float FadeTime = 0.2f;
constexpr float FlyTime = 0.5f;
constexpr float Speck = 0.01f;

constexpr const char* MakerAddress = "https://lumitrope.example.org/";
constexpr const char* EngineAddress = "https://lumitrope.example.org/engine/?from=lumitrope";

}  // namespace

bool TfrmMain::FadeLayers(std::initializer_list<const char*> Layers, float Opacity) {
  const TWeak<TfrmMain> alive(this);
  auto* editor = Part<TdxVisualObject>("PropEdit");
  // The comment editor takes part only while it is shown.
  if (editor && editor->Visible()) editor->AnimateFloat("Opacity", Opacity, FadeTime);
  TdxVisualObject* last = nullptr;
  for (const char* name : Layers) {
    if (last) last->AnimateFloat("Opacity", Opacity, FadeTime);
    last = &Need<TdxVisualObject>(name);
  }
  if (last) last->AnimateFloatWait("Opacity", Opacity, FadeTime);
  // A wait ends early when the program is quitting or the window is gone; then nothing more is touched.
  return alive && !Application().Terminated();
}

void TfrmMain::ShowDialog(TvxVisualObject& Panel) {
  auto& root = Need<TvxObject>("DialogRoot");
  for (int i = 0; i < root.GetChildrenCount(); ++i)
    if (auto* child = dynamic_cast<TvxVisualObject*>(root.GetChild(i))) child->SetVisible(false);
  Panel.SetVisible(true);
  if (!FadeLayers({"ToolLayer", "SetupLayer", "StatusLayer", "ImageLayer"}, Dimmed)) return;

  auto& dialog = Need<TdxVisualObject>("DialogLayout");
  const TWeak<TdxVisualObject> alive(&dialog);
  const float width = float(ClientWidth()), height = float(ClientHeight());
  dialog.SetVisible(true);
  dialog.Scale().SetPoint({Speck, Speck, 1});
  dialog.Position().SetPoint({width, Need<TdxVisualObject>("ToolLayer").Height(), 0});
  dialog.AnimateFloat("Scale.X", 1, FlyTime, vgAnimationIn, vgInterpolationLinear);
  dialog.AnimateFloat("Scale.Y", 1, FlyTime, vgAnimationIn, vgInterpolationLinear);
  dialog.AnimateFloat("Position.X", width / 2, FlyTime, vgAnimationOut, vgInterpolationBack);
  dialog.AnimateFloatWait("Position.Y", height / 2, FlyTime, vgAnimationOut, vgInterpolationBack);
}

void TfrmMain::HideDialog() {
  auto& dialog = Need<TdxVisualObject>("DialogLayout");
  const TWeak<TdxVisualObject> alive(&dialog);
  const float width = float(ClientWidth());
  dialog.AnimateFloat("Scale.X", Speck, FlyTime, vgAnimationIn, vgInterpolationLinear);
  dialog.AnimateFloat("Scale.Y", Speck, FlyTime, vgAnimationIn, vgInterpolationLinear);
  dialog.AnimateFloat("Position.X", width, FlyTime, vgAnimationIn, vgInterpolationBack);
  dialog.AnimateFloatWait("Position.Y", Need<TdxVisualObject>("ToolLayer").Height(), FlyTime, vgAnimationIn,
                          vgInterpolationBack);
  if (!alive || Application().Terminated()) return;
  dialog.SetVisible(false);
  FadeLayers({"ToolLayer", "StatusLayer", "SetupLayer", "ImageLayer"}, 1);
}

void TfrmMain::btnAboutClick(TPersistent*) { ShowDialog(Need<TvxVisualObject>("About")); }

void TfrmMain::aboutBtnOkClick(TPersistent*) { HideDialog(); }

void TfrmMain::Label13MouseUp(TPersistent*, TMouseButton, TShiftState, float, float) { OpenURL(MakerAddress); }

void TfrmMain::Label15MouseUp(TPersistent*, TMouseButton, TShiftState, float, float) { OpenURL(EngineAddress); }

void TfrmMain::OpenURL(const std::string& Address) { plat::ui::OpenUrl(Address); }
