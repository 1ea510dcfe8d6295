/*
 * Binds one scene to one platform control, in both directions: the control reports paint, size,
 * input, hint and drop events to this client, and the scene reaches the control through it to
 * request repaints.
 */
#pragma once
// The scene's platform control and the adapter that hands its events to the scene.
#include "scene/Scene.h"
#include "ui/Control.h"

struct TvxSceneView final : plat::ui::ControlClient {
  explicit TvxSceneView(TvxCustomScene& AScene) : Scene(AScene), Control(*this) {}

  // Not owned; the scene must outlive this view.
  TvxCustomScene& Scene;
  // Receives this object while it is still under construction; Scene, declared first, is already
  // bound by then.
  plat::ui::Control Control;

  void Paint(plat::draw::Context& C, std::span<const plat::draw::Rect> Dirty) override;
  void ViewCreated() override;
  void SizeChanged(int Width, int Height) override;
  void MouseDown(const plat::ui::MouseEvent& E) override;
  void MouseMove(const plat::ui::MouseEvent& E) override;
  void MouseUp(const plat::ui::MouseEvent& E) override;
  void CaptureLost(const plat::ui::MouseEvent& E) override;
  void MouseWheel(const plat::ui::WheelEvent& E) override;
  void KeyDown(plat::ui::KeyEvent& E) override;
  void KeyUp(plat::ui::KeyEvent& E) override;
  void KeyChar(const std::string& Utf8) override;
  bool QueryHint(double X, double Y, std::string& Text, plat::draw::Rect& Area) override;
  bool DragMotion(const plat::ui::DropFiles& Files, double X, double Y) override;
  void DragLeave() override;
  bool DragDrop(const plat::ui::DropFiles& Files, double X, double Y) override;
};
