/*
 * Gives scene tests a real window and boxes that record what happens to them. A test adds boxes,
 * calls ShowAndSettle, and then drives the pointer and keyboard through xdotool in scene
 * coordinates; the events come back through the window and the scene to a box, which appends a
 * line to the shared Log before passing the call to its base class. SetUp empties the Log and
 * builds form, scene and root in that order, each owning the next, so freeing the form frees them
 * all.
 */
#pragma once
// A borderless form at a known place with a client-filling scene whose root logs what reaches its boxes.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "controls/Control.h"
#include "foundation/CanvasQuartz.h"
#include "scene/Form.h"
#include "scene/Scene.h"
#include "support/Display.h"
#include "ui/Window.h"

namespace scenetest {

using testsupport::RunLoopFor;
using testsupport::RunLoopUntil;
using testsupport::Xdotool;

inline std::vector<std::string> Log;

// Fills its local rect with its colour and logs what reaches it.
class TBox : public TvxVisualObject {
 public:
  TBox(TComponent* AOwner, std::string AName, TvxColor AColor) : TvxVisualObject(AOwner), Name(std::move(AName)), Color(AColor) {}
  void Paint() override {
    ++Paints;
    // The rectangles are copied while the paint is going on, so a test can read them afterwards;
    // they are those of the latest paint, not a running list.
    if (TvxCustomScene* s = dynamic_cast<TvxCustomScene*>(Scene())) {
      SeenRects.clear();
      for (int i = 0; i < s->GetUpdateRectsCount(); ++i) SeenRects.push_back(s->GetUpdateRects(i));
    }
    if (OnPainting) {
      const auto handler = OnPainting;  // it may clear itself
      handler();
    }
    // Colour 0 means that nothing is drawn. The root uses it, so the scene's white fill shows
    // through.
    if (!Color) return;
    TvxCanvas* c = GetCanvas();
    c->Fill().SetStyle(vgBrushSolid);
    c->Fill().SetColorValue(Color);
    if (Round)
      c->FillEllipse(GetLocalRect(), 1);
    else
      c->FillRect(GetLocalRect(), 0, 0, AllCorners, 1);
  }
  void AfterPaint() override { ++AfterPaints; }
  void MouseEnter() override {
    Log.push_back(Name + ".enter");
    TvxVisualObject::MouseEnter();
  }
  void MouseLeave() override {
    Log.push_back(Name + ".leave");
    TvxVisualObject::MouseLeave();
  }
  void MouseDown(TMouseButton Button, TShiftState Shift, float X, float Y) override {
    // The position is the box's own, cut to whole numbers: a press at scene point (30, 40) on a
    // box placed at (20, 20) logs "down 10,20".
    Log.push_back(Name + ".down " + std::to_string(int(X)) + "," + std::to_string(int(Y)));
    TvxVisualObject::MouseDown(Button, Shift, X, Y);
  }
  void MouseMove(TShiftState Shift, float X, float Y, float Dx, float Dy) override {
    Log.push_back(Name + ".move");
    TvxVisualObject::MouseMove(Shift, X, Y, Dx, Dy);
  }
  void MouseUp(TMouseButton Button, TShiftState Shift, float X, float Y) override {
    Log.push_back(Name + ".up " + std::to_string(int(X)) + "," + std::to_string(int(Y)));
    TvxVisualObject::MouseUp(Button, Shift, X, Y);
  }
  void KeyDown(uint16_t& Key, char16_t& KeyChar, TShiftState Shift) override {
    // Logged before the base call, which gets Key and KeyChar by reference and may change them.
    Log.push_back(Name + ".keydown " + std::to_string(Key) + " " + std::to_string(int(KeyChar)) +
                  (Shift.Contains(ssCtrl) ? " ctrl" : ""));
    TvxVisualObject::KeyDown(Key, KeyChar, Shift);
  }
  void KeyUp(uint16_t& Key, char16_t& KeyChar, TShiftState Shift) override {
    Log.push_back(Name + ".keyup " + std::to_string(Key) + " " + std::to_string(int(KeyChar)));
    TvxVisualObject::KeyUp(Key, KeyChar, Shift);
  }
  void DialogKey(uint16_t& Key, TShiftState Shift) override {
    // Plays a button that takes a dialog key. Key is set to 0 before the base call, so the key
    // counts as used from there on.
    if (Key == TakeKey) {
      Log.push_back(Name + ".dialogkey " + std::to_string(Key));
      Key = 0;
    }
    TvxVisualObject::DialogKey(Key, Shift);
  }
  void DragOver(const TvxDragObject&, const TvxPoint&, bool& Accept) override { Accept = AcceptDrops; }
  void DragEnter(const TvxDragObject& Data, const TvxPoint& Point) override {
    Log.push_back(Name + ".dragenter");
    TvxVisualObject::DragEnter(Data, Point);
  }
  void DragLeave() override {
    Log.push_back(Name + ".dragleave");
    TvxVisualObject::DragLeave();
  }
  void DragDrop(const TvxDragObject& Data, const TvxPoint& Point) override {
    // Unlike the mouse entries this point is in scene coordinates: a drop at (200, 100) on a box
    // placed at (150, 50) logs "drop 200,100".
    Log.push_back(Name + ".drop " + std::to_string(int(Point.X)) + "," + std::to_string(int(Point.Y)));
    Dropped = Data.Files;
    // A drop may carry files and no data; the text is then left empty without a conversion being
    // tried.
    DroppedData = Data.Data.IsEmpty() ? std::u16string() : Data.Data.AsWideString();
    TvxVisualObject::DragDrop(Data, Point);
  }

  std::string Name;
  TvxColor Color;
  bool Round = false;
  bool AcceptDrops = false;
  uint16_t TakeKey = 0xFFFF;
  int Paints = 0;
  int AfterPaints = 0;
  std::vector<TvxRect> SeenRects;
  std::function<void()> OnPainting;
  std::vector<std::u16string> Dropped;
  std::u16string DroppedData;
};

// Adds the size-grip interface to a logging box, so the scene can treat a press on it as sizing
// the window.
class TGrip : public TBox, public IvxSizeGrip {
 public:
  using TBox::TBox;
};

inline bool Logged(const std::string& Entry) { return std::find(Log.begin(), Log.end(), Entry) != Log.end(); }
// Answers Log.size() for a missing entry, so a comparison of two positions should go with a check
// that both were logged.
inline size_t IndexOf(const std::string& Entry) {
  return size_t(std::find(Log.begin(), Log.end(), Entry) - Log.begin());
}

class SceneFixture : public ::testing::Test {
 protected:
  static constexpr int Left = 120, Top = 90, W = 300, H = 200;

  void SetUp() override {
    InstallQuartzCanvas();
    Log.clear();
    Form = new TCustomForm(nullptr, true);
    Form->SetBounds(Left, Top, W, H);
    Scene = new TvxScene(Form);
    Scene->SetParentForm(Form);
    Scene->Fill().SetStyle(vgBrushSolid);
    Scene->Fill().SetColorValue(0xFFFFFFFF);
    Root = new TBox(Scene, "root", 0);
    // The root takes no hits, so a press beside the boxes reaches the scene itself, as the
    // window-moving tests need.
    Root->SetHitTest(false);
    Scene->AddObject(Root);
  }
  void TearDown() override {
    // Null when a test has freed the form itself.
    if (Form) Form->Free();
  }

  // R holds edges, not a size: {20, 20, 80, 80} is a box of 60 × 60. The edges are relative to the
  // parent, which is the root when none is given.
  TBox* Add(const std::string& Name, TvxRect R, TvxColor Color, TvxObject* Parent = nullptr) {
    TBox* b = new TBox(Scene, Name, Color);
    b->SetBounds(R.Left, R.Top, R.Right - R.Left, R.Bottom - R.Top);
    b->SetParent(Parent ? Parent : Root);
    return b;
  }
  void ShowAndSettle() {
    Form->Show();
    // Waits for a first drawn frame as well as the window, so paint counts taken later do not race
    // with it.
    ASSERT_TRUE(RunLoopUntil([&] { return Scene->DrawCount() > 0 && Form->Window().NativeId() != 0; }));
    RunLoopFor(80);
  }
  // Screen coordinates of a scene point.
  std::string SX(double X) const { return std::to_string(int(Scene->LocalToScreen({float(X), 0}).X)); }
  std::string SY(double Y) const { return std::to_string(int(Scene->LocalToScreen({0, float(Y)}).Y)); }
  void MoveTo(double X, double Y) {
    ASSERT_EQ(Xdotool({"mousemove", SX(X), SY(Y)}), 0);
    testsupport::RunLoopAfterInput(60);
  }
  void Focus() {
    Xdotool({"windowfocus", "--sync", std::to_string(Form->Window().NativeId())});
    testsupport::RunLoopAfterInput(50);
  }

  // A member initialiser runs while the fixture is constructed, before SetUp, so the display is
  // open by the time the form is made.
  bool Opened = testsupport::OpenTestDisplayOrAbort();
  TCustomForm* Form = nullptr;
  TvxScene* Scene = nullptr;
  TBox* Root = nullptr;
};

}  // namespace scenetest
