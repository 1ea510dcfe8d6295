// Camera control: a Shift-drag in the middle of the window turns the camera rig around the card, the wheel over
// the scene between the panels moves the camera nearer or farther, and "Reset Camera" turns it back to the front.
// These are the scene control's own mouse events: they fire before the objects hear of the input and take nothing
// from them.
#include <algorithm>

#include "MainForm.h"
#include "objects/VisualObject.h"
#include "scene/Scene3D.h"

namespace {

// The camera's distance along its rig's Y axis stays between these.
constexpr float NearestCameraY = -6;
constexpr float FarthestCameraY = -40;

}  // namespace

void TfrmMain::dx3DScene1MouseDown(TPersistent*, TMouseButton Button, TShiftState, int32_t X, int32_t Y) {
  FDownPos = Point3D(float(X), float(Y), 0);
  // Presses near the edges belong to the panels there.
  if (Button == mbLeft && X > 200 && Y > 100 && X < Need<Tdx3DScene>("dx3DScene1").Width() - 200) FCameraDrag = true;
}

void TfrmMain::dx3DScene1MouseMove(TPersistent*, TShiftState Shift, int32_t X, int32_t Y) {
  // Shift may come after the press: the first move with it turns by the whole way from the press.
  if (!FCameraDrag || !Shift.Contains(ssShift)) return;
  TdxPosition& turnZ = Need<TdxVisualObject>("cameraz").RotateAngle();
  TdxPosition& turnX = Need<TdxVisualObject>("camerax").RotateAngle();
  turnZ.SetZ(turnZ.Z() + (float(X) - FDownPos.X));
  turnX.SetX(turnX.X() + (float(Y) - FDownPos.Y));
  FDownPos = Point3D(float(X), float(Y), 0);
}

void TfrmMain::dx3DScene1MouseUp(TPersistent*, TMouseButton, TShiftState, int32_t, int32_t) { FCameraDrag = false; }

void TfrmMain::dx3DScene1MouseWheel(TPersistent*, TShiftState, int32_t WheelDelta, TvxPoint MousePos,
                                    bool& Handled) {
  const int32_t width = Need<Tdx3DScene>("dx3DScene1").Width();
  Handled = MousePos.X > Need<TdxVisualObject>("ImageLayer").Width() &&
            MousePos.Y > Need<TdxVisualObject>("ToolLayer").Height() &&
            MousePos.X < float(width) - Need<TdxVisualObject>("SetupLayer").Width();
  if (!Handled) return;
  TdxPosition& position = Need<TdxVisualObject>("Camera1").Position();
  position.SetY(std::clamp(position.Y() + float(WheelDelta) / 30 * 0.1f, FarthestCameraY, NearestCameraY));
}

void TfrmMain::HudButton2Click(TPersistent*) {
  Need<TdxVisualObject>("cameraz").RotateAngle().SetZ(0);
  Need<TdxVisualObject>("camerax").RotateAngle().SetX(0);
}
