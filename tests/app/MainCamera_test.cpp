// Camera control on the main window: the scene control's own mouse events turn the camera rig by a Shift-drag
// started in the middle of the window, move the camera along its axis by the wheel between the panels, and
// "Reset Camera" turns it back to the front. The rig and the panels are the layout's; the handlers are driven
// as the scene control fires them.
#include <gtest/gtest.h>

#include "MainForm.h"
#include "objects/Camera.h"
#include "objects/VisualObject.h"
#include "scene/Scene3D.h"

namespace {

class MainCamera : public ::testing::Test {
 public:
  void SetUp() override {
    Form = new TfrmMain(nullptr);
    Scene = Named(new Tdx3DScene(Form), "dx3DScene1");
    Scene->SetSize(1079, 659);
    auto* root = Named(new TdxVisualObject(Form), "Root1");
    Scene->AddObject(root);
    CameraZ = Named(new TdxDummy(Form), "cameraz");
    CameraZ->SetParent(root);
    CameraZ->Position().SetZ(0.8f);
    CameraX = Named(new TdxDummy(Form), "camerax");
    CameraX->SetParent(CameraZ);
    Camera = Named(new TdxCamera(Form), "Camera1");
    Camera->SetParent(CameraX);
    Camera->Position().SetY(-10);
    // The panels' layers as they start: the list 150 wide, the tool bar 60 high, the settings 227 wide.
    const struct {
      const char* Name;
      float W, H;
    } layers[] = {{"ImageLayer", 150, 561}, {"ToolLayer", 1079, 60}, {"SetupLayer", 227, 561}};
    for (const auto& l : layers) {
      auto* layer = Named(new TdxVisualObject(Form), l.Name);
      layer->SetParent(root);
      layer->SetWidth(l.W);
      layer->SetHeight(l.H);
    }
    Scene->OnMouseDown.Bind(Form, &TfrmMain::dx3DScene1MouseDown);
    Scene->OnMouseMove.Bind(Form, &TfrmMain::dx3DScene1MouseMove);
    Scene->OnMouseUp.Bind(Form, &TfrmMain::dx3DScene1MouseUp);
    Scene->OnMouseWheel.Bind(Form, &TfrmMain::dx3DScene1MouseWheel);
  }
  void TearDown() override { Form->Free(); }
  template <class T>
  T* Named(T* C, const std::string& Name) {
    C->SetName(Name);
    return C;
  }
  void Press(int X, int Y, TMouseButton Button = mbLeft) { Scene->OnMouseDown(Scene, Button, {}, X, Y); }
  void Move(int X, int Y, TShiftState Shift = {ssShift, ssLeft}) { Scene->OnMouseMove(Scene, Shift, X, Y); }
  void Release(int X, int Y, TMouseButton Button = mbLeft) { Scene->OnMouseUp(Scene, Button, {}, X, Y); }
  bool Wheel(float X, float Y, int32_t Delta) {
    bool handled = false;
    Scene->OnMouseWheel(Scene, {}, Delta, TvxPoint{X, Y}, handled);
    return handled;
  }

  TfrmMain* Form = nullptr;
  Tdx3DScene* Scene = nullptr;
  TdxDummy* CameraZ = nullptr;
  TdxDummy* CameraX = nullptr;
  TdxCamera* Camera = nullptr;
};

TEST_F(MainCamera, ALeftPressInTheMiddleStartsADrag_OneNearAnEdgeOrOfAnotherButtonDoesNot) {
  struct {
    int X, Y;
    TMouseButton Button;
    bool Drags;
  } const cases[] = {
      {201, 101, mbLeft, true},   {200, 300, mbLeft, false},  {400, 100, mbLeft, false},
      {878, 300, mbLeft, true},   {879, 300, mbLeft, false},  {400, 658, mbLeft, true},
      {400, 300, mbRight, false}, {400, 300, mbMiddle, false},
  };
  for (const auto& c : cases) {
    Press(c.X, c.Y, c.Button);
    EXPECT_EQ(Form->CameraDrag(), c.Drags) << c.X << ", " << c.Y;
    Release(c.X, c.Y, c.Button);
    EXPECT_FALSE(Form->CameraDrag());
  }
}

TEST_F(MainCamera, AShiftDragTurnsTheRigADegreeAPixel_MovesWithoutShiftCountFromTheLastTurn) {
  Press(400, 300);
  Move(415, 305);
  Move(430, 310);
  EXPECT_FLOAT_EQ(CameraZ->RotateAngle().Z(), 30);
  EXPECT_FLOAT_EQ(CameraX->RotateAngle().X(), 10);
  // Without Shift nothing turns and the reference stays; Shift again turns by the whole way since.
  Move(500, 400, {ssLeft});
  EXPECT_FLOAT_EQ(CameraZ->RotateAngle().Z(), 30);
  Move(420, 300);
  EXPECT_FLOAT_EQ(CameraZ->RotateAngle().Z(), 20);
  EXPECT_FLOAT_EQ(CameraX->RotateAngle().X(), 0);
  // Only the rig turns: the camera keeps its place on it.
  EXPECT_FLOAT_EQ(Camera->Position().Y(), -10);
  EXPECT_FLOAT_EQ(CameraZ->RotateAngle().X(), 0);
  EXPECT_FLOAT_EQ(CameraX->RotateAngle().Z(), 0);

  // After the release, and for a press that started no drag, Shift moves turn nothing.
  Release(420, 300);
  Move(500, 300);
  Press(100, 300);
  Move(200, 400);
  EXPECT_FLOAT_EQ(CameraZ->RotateAngle().Z(), 20);

  // "Reset Camera": the front view at the same distance.
  Camera->Position().SetY(-12);
  Form->HudButton2Click(Form);
  EXPECT_FLOAT_EQ(CameraZ->RotateAngle().Z(), 0);
  EXPECT_FLOAT_EQ(CameraX->RotateAngle().X(), 0);
  EXPECT_FLOAT_EQ(Camera->Position().Y(), -12);
}

TEST_F(MainCamera, TheWheelBetweenThePanelsMovesTheCameraWithinItsRange) {
  struct {
    float X, Y;
    float From;
    int32_t Delta;
    bool Handled;
    float To;
  } const cases[] = {
      {500, 300, -10, 120, true, -9.6f},    // a notch towards the card
      {500, 300, -10, -120, true, -10.4f},  // and away
      {500, 300, -6.2f, 120, true, -6},     // no nearer than -6
      {500, 300, -39.9f, -240, true, -40},  // no farther than -40
      {500, 300, -10, 15, true, -9.95f},    // a fine step of a smooth wheel
      {151, 61, -10, 120, true, -9.6f},     // just inside the central area
      {150, 300, -10, 120, false, -10},     // over the picture list
      {500, 60, -10, 120, false, -10},      // over the tool bar
      {852, 300, -10, 120, false, -10},     // over the settings panel (1079 - 227)
  };
  for (const auto& c : cases) {
    Camera->Position().SetY(c.From);
    EXPECT_EQ(Wheel(c.X, c.Y, c.Delta), c.Handled) << c.X << ", " << c.Y;
    EXPECT_NEAR(Camera->Position().Y(), c.To, 1e-5f) << c.X << ", " << c.Y << " from " << c.From;
    EXPECT_FLOAT_EQ(CameraZ->RotateAngle().Z(), 0);
  }
}

}  // namespace
