/*
 * Gives scene tests an object with an exact hit shape and a written trace of its input. Picking
 * goes through RayHitsBox. The input overrides mostly share one path: note the event, let Fire run
 * the test's hook, and call the inherited handler only if the object survived it. Boxes can share
 * one log, so its order shows the order of events across objects.
 */
#pragma once
// What the scene tests pick and click: boxes that rays hit where they meet them, logging the input they get.
#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "objects/VisualObject.h"
#include "values/Text3D.h"

namespace scenetest {

// Where the ray (in AObject's frame) first meets its box of Width x Height x Depth around the origin; the hit in
// absolute coordinates. False when it misses or the box lies behind the ray's origin.
inline bool RayHitsBox(TdxVisualObject& AObject, const TdxVector& RayPos, const TdxVector& RayDir,
                       TdxVector& Intersection) {
  // The ray is inside the box for t between tNear and tFar. The range starts unbounded and each
  // axis cuts it down to the stretch between its two faces. RayDir needs at least one part that
  // isn't zero, or the range stays infinite.
  float tNear = -std::numeric_limits<float>::infinity(), tFar = std::numeric_limits<float>::infinity();
  const float origin[3] = {RayPos.X, RayPos.Y, RayPos.Z}, dir[3] = {RayDir.X, RayDir.Y, RayDir.Z};
  const float half[3] = {AObject.Width() / 2, AObject.Height() / 2, AObject.Depth() / 2};
  for (int a = 0; a < 3; ++a) {
    // A ray parallel to these faces can't be divided by its direction; it hits only if it already
    // runs between them. At a depth of 0 that means exactly in the plane.
    if (dir[a] == 0) {
      if (std::fabs(origin[a]) > half[a]) return false;
      continue;
    }
    const float t1 = (-half[a] - origin[a]) / dir[a], t2 = (half[a] - origin[a]) / dir[a];
    // The direction's sign decides which face comes first. With half 2, origin 10 and direction
    // -1, t1 is 12 and t2 is 8, so the ray enters at 8 and leaves at 12.
    tNear = std::max(tNear, std::min(t1, t2));
    tFar = std::min(tFar, std::max(t1, t2));
  }
  if (tFar < tNear || tFar < 0) return false;
  // A negative tNear means the ray starts inside the box, so the point where it leaves counts as
  // the hit.
  const float t = tNear >= 0 ? tNear : tFar;
  Intersection =
      AObject.LocalToAbsolute(Vector3D(origin[0] + dir[0] * t, origin[1] + dir[1] * t, origin[2] + dir[2] * t));
  return true;
}

// A box that logs what reaches it into Log as "Name.what ..." and can run a hook (say, one that frees it) there.
class TLogBox : public TdxVisualObject {
 public:
  // The log is kept by reference and must outlive the box.
  TLogBox(TComponent* AOwner, std::vector<std::string>& ALog) : TdxVisualObject(AOwner), Log(ALog) {}

  bool RayCastIntersect(const TdxVector& RayPos, const TdxVector& RayDir, TdxVector& Intersection) override {
    return RayHitsBox(*this, RayPos, RayDir, Intersection);
  }
  void MouseDown(TMouseButton Button, TShiftState Shift, float X, float Y, const TdxVector& RayPos,
                 const TdxVector& RayDir) override {
    // Reads like "a.down double -10,-10". Rounding keeps float noise from the ray arithmetic out
    // of the compared text.
    Note(std::string("down") + (Button == mbRight ? " right" : "") + (Shift.Contains(ssDouble) ? " double" : "") +
         " " + FloatToText3D(std::round(X)) + "," + FloatToText3D(std::round(Y)));
    // Stored before Fire, because the hook may free this object and its fields with it.
    LastRayPos = RayPos;
    LastRayDir = RayDir;
    if (Fire("down")) TdxVisualObject::MouseDown(Button, Shift, X, Y, RayPos, RayDir);
  }
  void MouseMove(TShiftState Shift, float X, float Y, float Dx, float Dy, const TdxVector& RayPos,
                 const TdxVector& RayDir) override {
    Note("move");
    if (Fire("move")) TdxVisualObject::MouseMove(Shift, X, Y, Dx, Dy, RayPos, RayDir);
  }
  void MouseUp(TMouseButton Button, TShiftState Shift, float X, float Y, const TdxVector& RayPos,
               const TdxVector& RayDir) override {
    Note("up " + FloatToText3D(std::round(X)) + "," + FloatToText3D(std::round(Y)));
    if (Fire("up")) TdxVisualObject::MouseUp(Button, Shift, X, Y, RayPos, RayDir);
  }
  void MouseWheel(TShiftState Shift, int32_t WheelDelta, bool& Handled) override {
    Note("wheel " + std::to_string(WheelDelta));
    if (!Fire("wheel")) return;
    TdxVisualObject::MouseWheel(Shift, WheelDelta, Handled);
    // Set after the inherited handler so that its answer can't undo this one; when TakesWheel is
    // off, that answer stands.
    if (TakesWheel) Handled = true;
  }
  void MouseEnter() override {
    Note("enter");
    if (Fire("enter")) TdxVisualObject::MouseEnter();
  }
  void MouseLeave() override {
    Note("leave");
    if (Fire("leave")) TdxVisualObject::MouseLeave();
  }
  void Click() override {
    Note("click");
    if (Fire("click")) TdxVisualObject::Click();
  }
  void DblClick() override {
    Note("dblclick");
    if (Fire("dblclick")) TdxVisualObject::DblClick();
  }
  void KeyDown(uint16_t& Key, char16_t& KeyChar, TShiftState Shift) override {
    // Key code first, then the character as a number: "a.keydown 0 99 ctrl" is a typed c with
    // Ctrl. It is noted before the inherited handler gets the chance to change either.
    Note("keydown " + std::to_string(Key) + " " + std::to_string(int(KeyChar)) + (Shift.Contains(ssCtrl) ? " ctrl" : ""));
    if (Fire("keydown")) TdxVisualObject::KeyDown(Key, KeyChar, Shift);
  }
  void KeyUp(uint16_t& Key, char16_t& KeyChar, TShiftState Shift) override {
    Note("keyup " + std::to_string(Key) + " " + std::to_string(int(KeyChar)) + (Shift.Contains(ssCtrl) ? " ctrl" : ""));
    if (Fire("keyup")) TdxVisualObject::KeyUp(Key, KeyChar, Shift);
  }
  void EnterFocus() override {
    Note("focus");
    if (Fire("focus")) TdxVisualObject::EnterFocus();
  }
  void KillFocus() override {
    Note("unfocus");
    if (Fire("unfocus")) TdxVisualObject::KillFocus();
  }
  void DragEnter(const TdxDragObject& Data, const TdxPoint& Point) override {
    Note("dragenter");
    if (Fire("dragenter")) TdxVisualObject::DragEnter(Data, Point);
  }
  void DragOver(const TdxDragObject& Data, const TdxPoint& Point, bool& Accept) override {
    // Unlike the other events this one leaves no log line; a test sees it through Accept or a
    // hook.
    if (!Fire("dragover")) return;
    TdxVisualObject::DragOver(Data, Point, Accept);
    if (AcceptsDrops) Accept = true;
  }
  void DragDrop(const TdxDragObject& Data, const TdxPoint& Point) override {
    Note("drop " + FloatToText3D(std::round(Point.X)) + "," + FloatToText3D(std::round(Point.Y)));
    // The drop's contents are copied out before the hook can free the box. Data without a value
    // becomes an empty string instead of being converted.
    Dropped = Data.Files;
    DroppedData = Data.Data.IsEmpty() ? std::u16string() : Data.Data.AsWideString();
    DroppedSource = Data.Source;
    if (Fire("drop")) TdxVisualObject::DragDrop(Data, Point);
  }
  void DragLeave() override {
    Note("dragleave");
    if (Fire("dragleave")) TdxVisualObject::DragLeave();
  }

  // Runs Hook at the named step, before the object's own handling; false when the object died in it.
  bool Fire(const std::string& AStep) {
    // The step must match the name passed to Fire, not the logged text: "down" covers both left
    // and right presses.
    if (!Hook || AStep != HookAt) return true;
    // The weak reference lives on the stack, so it can still be asked after the hook has destroyed
    // the object. Nothing may read a member from there on, and callers return at once on false.
    const TWeak<TdxVisualObject> self(this);
    Hook(this);
    return static_cast<bool>(self);
  }
  void Note(const std::string& What) { Log.push_back(Name() + "." + What); }

  std::vector<std::string>& Log;
  bool AcceptsDrops = false;
  bool TakesWheel = false;
  std::string HookAt;
  std::function<void(TLogBox*)> Hook;
  // Ray of the latest MouseDown; the other events don't update it.
  TdxVector LastRayPos{}, LastRayDir{};
  std::vector<std::u16string> Dropped;
  std::u16string DroppedData;
  // Not owned, and not cleared if the source is freed later.
  TPersistent* DroppedSource = nullptr;
};

}  // namespace scenetest
