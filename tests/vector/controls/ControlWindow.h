#pragma once
// A real window for the ready-made controls under the X server: a form at (100, 80) whose scene shows a root
// layout over a plain backdrop, and what a user does to the controls in it with the display's pointer and keys.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "scene/Form.h"
#include "scene/Scene.h"
#include "support/Display.h"
#include "ui/Window.h"
#include "visual/Layout.h"

namespace testsupport {

class TControlWindow {
 public:
  // The form, its scene and the root, not yet shown.
  void MakeWindow(int AWidth, int AHeight, uint32_t ABackdrop) {
    Form = new TCustomForm(nullptr, true);
    Form->SetBounds(100, 80, AWidth, AHeight);
    Scene = new TvxScene(Form);
    Scene->SetParentForm(Form);
    Scene->Fill().SetStyle(vgBrushSolid);
    Scene->Fill().SetColorValue(ABackdrop);
    Root = new TvxLayout(Scene);
    Root->SetBounds(0, 0, float(AWidth), float(AHeight));
    Scene->AddObject(Root);
  }
  // Shows the form and gives it the keyboard once it has drawn.
  void ShowWindow() {
    Form->Show();
    ASSERT_TRUE(RunLoopUntil([&] { return Scene->DrawCount() > 0 && Form->Window().NativeId() != 0; }));
    RunLoopFor(100);
    Xdotool({"windowfocus", "--sync", std::to_string(Form->Window().NativeId())});
    RunLoopFor(50);
  }
  // Lets go of a button a failed step left held, and frees the form with all it holds.
  void FreeWindow() {
    Xdotool({"mouseup", "1"});
    if (Form) Form->Free();
    Form = nullptr;
  }

  template <class T>
  T* Place(float X, float Y, float AWidth, float AHeight) {
    auto* c = new T(Scene);
    c->SetBounds(X, Y, AWidth, AHeight);
    c->SetParent(Root);
    return c;
  }
  // The screen point of a point of AObject.
  static TvxPoint OnScreen(TvxVisualObject* AObject, float X, float Y) {
    return AObject->Scene()->LocalToScreen(AObject->LocalToAbsolute({X, Y}));
  }
  void MoveTo(TvxVisualObject* AObject, float X, float Y) {
    const TvxPoint p = OnScreen(AObject, X, Y);
    ASSERT_EQ(Xdotool({"mousemove", std::to_string(int(p.X)), std::to_string(int(p.Y))}), 0);
    RunLoopFor(60);
  }
  void ClickAt(TvxVisualObject* AObject, float X, float Y) {
    PauseBeyondDoubleClick();
    MoveTo(AObject, X, Y);
    ASSERT_EQ(Xdotool({"click", "1"}), 0);
    RunLoopFor(120);
  }
  void ClickMiddle(TvxVisualObject* AObject) { ClickAt(AObject, AObject->Width() / 2, AObject->Height() / 2); }
  void Key(const char* AKey) {
    ASSERT_EQ(Xdotool({"key", AKey}), 0);
    RunLoopFor(80);
  }

  TCustomForm* Form = nullptr;
  TvxScene* Scene = nullptr;
  TvxLayout* Root = nullptr;
};

}  // namespace testsupport
