/*
 * Each box turns the input, focus and drag calls it gets into short text entries, so a test can
 * compare one ordered list with what it expects. An overridden handler writes its entry first and
 * then calls the inherited one, which keeps the order right if the inherited code triggers more
 * entries. DragOver is the exception: it only answers and logs nothing. Painting is not logged
 * either, but counted, with the update rectangles kept for the test to read.
 */
#pragma once
// Vector objects for the layer tests: boxes that fill their rectangle with a colour and log what reaches them, in
// the same log as the 3D boxes behind the layers.
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "foundation/Canvas.h"
#include "model/SceneIntf.h"
#include "visual/VisualObject.h"

namespace vglayertest {

class TVBox : public TvxVisualObject {
 public:
  TVBox(TComponent* AOwner, std::vector<std::string>& ALog, std::string AName, TvxColor AColor)
      : TvxVisualObject(AOwner), Log(ALog), Name(std::move(AName)), Color(AColor) {}

  void Paint() override {
    ++Paints;
    // Without a scene the rectangles of the previous paint stay; with one, the list is replaced,
    // so it describes the latest paint only.
    if (IvxScene* s = Scene()) {
      SeenRects.clear();
      for (int32_t i = 0; i < s->GetUpdateRectsCount(); ++i) SeenRects.push_back(s->GetUpdateRects(i));
    }
    if (OnPainting) {
      const auto handler = OnPainting;  // it may clear itself
      handler();
    }
    // A zero colour makes a box that draws nothing, yet the paint is already counted and
    // OnPainting has run.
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
    Note("enter");
    TvxVisualObject::MouseEnter();
  }
  void MouseLeave() override {
    Note("leave");
    TvxVisualObject::MouseLeave();
  }
  void MouseDown(TMouseButton Button, TShiftState Shift, float X, float Y) override {
    Note("down " + At(X, Y));
    TvxVisualObject::MouseDown(Button, Shift, X, Y);
  }
  void MouseMove(TShiftState Shift, float X, float Y, float Dx, float Dy) override {
    Note("move");
    TvxVisualObject::MouseMove(Shift, X, Y, Dx, Dy);
  }
  void MouseUp(TMouseButton Button, TShiftState Shift, float X, float Y) override {
    Note("up " + At(X, Y));
    TvxVisualObject::MouseUp(Button, Shift, X, Y);
  }
  void MouseWheel(TShiftState Shift, int32_t WheelDelta, bool& Handled) override {
    Note("wheel " + std::to_string(WheelDelta));
    TvxVisualObject::MouseWheel(Shift, WheelDelta, Handled);
    // Set after the inherited call, so that call cannot undo it. When TakesWheel is false, Handled
    // keeps whatever the inherited code left.
    if (TakesWheel) Handled = true;
  }
  void KeyDown(uint16_t& Key, char16_t& KeyChar, TShiftState Shift) override {
    // Logged before the inherited call because Key and KeyChar are references it may change. Key
    // 13 with no character gives "keydown 13 0".
    Note("keydown " + std::to_string(Key) + " " + std::to_string(int(KeyChar)));
    TvxVisualObject::KeyDown(Key, KeyChar, Shift);
  }
  void KeyUp(uint16_t& Key, char16_t& KeyChar, TShiftState Shift) override {
    Note("keyup " + std::to_string(Key));
    TvxVisualObject::KeyUp(Key, KeyChar, Shift);
  }
  void EnterFocus() override {
    Note("focus");
    TvxVisualObject::EnterFocus();
  }
  void KillFocus() override {
    Note("unfocus");
    TvxVisualObject::KillFocus();
  }
  void DragOver(const TvxDragObject&, const TvxPoint&, bool& Accept) override { Accept = AcceptDrops; }
  void DragEnter(const TvxDragObject& Data, const TvxPoint& Point) override {
    Note("dragenter");
    TvxVisualObject::DragEnter(Data, Point);
  }
  void DragLeave() override {
    Note("dragleave");
    TvxVisualObject::DragLeave();
  }
  void DragDrop(const TvxDragObject& Data, const TvxPoint& Point) override {
    Note("drop " + At(Point.X, Point.Y));
    Dropped = Data.Files;
    TvxVisualObject::DragDrop(Data, Point);
  }
  void Note(const std::string& What) { Log.push_back(Name + "." + What); }
  // Rounded: a point that came through a ray may miss the whole pixel by a rounding error.
  static std::string At(float X, float Y) {
    // 9.9998 and 20.0001 become "10,20", where plain truncation would give "9,20".
    return std::to_string(std::lround(X)) + "," + std::to_string(std::lround(Y));
  }

  // Held by reference, so the vector must outlive the box, and several boxes can share one
  // sequence.
  std::vector<std::string>& Log;
  std::string Name;
  TvxColor Color;
  bool Round = false;
  bool AcceptDrops = false;
  bool TakesWheel = false;
  int Paints = 0;
  int AfterPaints = 0;
  std::vector<TvxRect> SeenRects;
  std::function<void()> OnPainting;
  std::vector<std::u16string> Dropped;
};

// Behaves and logs as a plain box but can also be found as an IvxSizeGrip.
class TVGrip : public TVBox, public IvxSizeGrip {
 public:
  using TVBox::TVBox;
};

}  // namespace vglayertest
