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
};
