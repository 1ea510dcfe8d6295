#pragma once
// The 3D scene's platform control and the adapter that hands its events to the scene.
#include "scene/Scene3D.h"
#include "ui/Control.h"

struct Tdx3DSceneView final : plat::ui::ControlClient {
  explicit Tdx3DSceneView(Tdx3DScene& AScene) : Scene(AScene), Control(*this) {}

  Tdx3DScene& Scene;
  plat::ui::Control Control;

  void Paint(plat::draw::Context& C, std::span<const plat::draw::Rect> Dirty) override;
  void ViewCreated() override;
  void SizeChanged(int Width, int Height) override;
  void MouseDown(const plat::ui::MouseEvent& E) override;
  void MouseMove(const plat::ui::MouseEvent& E) override;
  void MouseUp(const plat::ui::MouseEvent& E) override;
  void MouseWheel(const plat::ui::WheelEvent& E) override;
  void KeyDown(plat::ui::KeyEvent& E) override;
  void KeyUp(plat::ui::KeyEvent& E) override;
  void KeyChar(const std::string& Utf8) override;
  bool QueryHint(double X, double Y, std::string& Text, plat::draw::Rect& Area) override;
  void DragEnter() override;
  bool DragMotion(const plat::ui::DropFiles& Files, double X, double Y) override;
  void DragLeave() override;
  bool DragDrop(const plat::ui::DropFiles& Files, double X, double Y) override;
  // The capture goes without a release: no click follows.
  void CaptureLost(const plat::ui::MouseEvent& Release) override;
};
