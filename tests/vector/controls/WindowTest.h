#pragma once
// A real window under the X server holding a vector scene, for tests that work controls with the display's own
// pointer and keyboard (xdotool) and read the window's pixels back.
#include <gtest/gtest.h>

#include <functional>

#include "scene/Form.h"
#include "scene/Scene.h"
#include "support/Display.h"
#include "visual/Layout.h"

namespace testsupport {

class TWindowTest : public ::testing::Test {
 public:
  static void SetUpTestSuite();
  static void TearDownTestSuite();
  void SetUp() override;
  void TearDown() override;

  // A control of class T on the window's root layout.
  template <class T>
  T* Place(float X, float Y, float AWidth, float AHeight) {
    auto* c = new T(Scene);
    c->SetBounds(X, Y, AWidth, AHeight);
    c->SetParent(Root);
    return c;
  }
  // Shows the window with what was placed on it and gives it the keyboard.
  void Show();
  // The screen point of a point of AObject.
  static TvxPoint OnScreen(TvxVisualObject* AObject, float X, float Y);
  void MoveTo(TvxVisualObject* AObject, float X, float Y);
  void ClickAt(TvxVisualObject* AObject, float X, float Y);
  void ClickMiddle(TvxVisualObject* AObject) { ClickAt(AObject, AObject->Width() / 2, AObject->Height() / 2); }
  // A key by its xdotool name.
  void Key(const char* AKey);
  // The window's pixels, taken until ACheck passes or the time is up; ACheck reads them at points of AObject.
  void ExpectPixels(const std::function<void(const std::function<uint32_t(TvxVisualObject*, float, float)>&)>& ACheck);

  bool Opened = OpenTestDisplayOrAbort();
  TCustomForm* Form = nullptr;
  TvxScene* Scene = nullptr;
  TvxLayout* Root = nullptr;
  // Where the window stands and how large it is.
  int Left = 100, Top = 80, Width = 420, Height = 300;
};

}  // namespace testsupport
