#pragma once
// What every host of a vector tree does alike, whether it paints straight into a window or into the texture of a
// 3D layer: it keeps the roots and the state the tree shares (focus, capture, hover, style, the update lock, the
// dirty rectangles of a paint), paints the roots, and hands pointer, wheel and drag events to the objects. Each
// host keeps what differs (its surface, where its events come from, its window) in its own file.
#include <cstdint>
#include <string>
#include <vector>

#include "classlib/Cursors.h"
#include "classlib/Input.h"
#include "foundation/Canvas.h"
#include "model/SceneIntf.h"
#include "visual/VisualObject.h"

class TvxSceneHost : public IvxScene {
 public:
  // The roots become the host's whole trees: a tree built apart and added here repaints through this host down to
  // its leaves, as one built in place does.
  void AddObject(TvxObject* AObject) override;
  void RemoveObject(TvxObject* AObject) override;
  void BeginUpdate() override { FDisableUpdate = true; }
  void EndUpdateNoInvalidate() override { FDisableUpdate = false; }
  void InsertObject(const std::string&) override {}
  TvxControl* GetActiveControl() override { return FActiveControl; }
  bool GetDisableUpdate() override { return FDisableUpdate; }
  void SetDisableUpdate(bool Value) override { FDisableUpdate = Value; }
  bool GetDesignTime() override { return false; }
  TvxObject* GetRoot() override { return FRoots.empty() ? nullptr : FRoots.front(); }
  TvxResources* GetStyle() override { return FStyle; }
  // Leaves the old container's list of hosts, joins the new one's and styles the tree again.
  void SetStyle(TvxResources* Value) override;
  void UpdateStyle() override;
  TvxTextRendering GetTextRendering() override { return FTextRendering; }
  TvxVisualObject* GetSelected() override { return nullptr; }
  TvxVisualObject* GetDesignPlaceObject() override { return nullptr; }
  int32_t GetUpdateRectsCount() override { return int32_t(FUpdateRects.size()); }
  // An index outside the rectangles answers an empty rectangle.
  TvxRect GetUpdateRects(int32_t Index) override;
  TvxVisualObject* GetCaptured() override { return FCaptured; }
  // The old object's KillFocus before the new one's EnterFocus.
  void SetFocused(TvxVisualObject* Value) override;
  TvxVisualObject* GetFocused() override { return FFocused; }
  void SetDesignDblClickObject(TvxVisualObject*) override {}
  TvxPoint GetMousePos() override { return FMousePos; }
  void SetSelected(TvxVisualObject*) override {}
  bool GetAnimatedCaret() override { return FAnimatedCaret; }

  int GetRootCount() const { return int(FRoots.size()); }
  TvxObject* GetRootObject(int Index) const;
  // The topmost object under the host point: roots last to first, ending at a root that is not visual.
  TvxVisualObject* ObjectByPoint(float X, float Y);
  TvxVisualObject* GetHovered() const { return FHovered; }

  // A press on a size grip moves no object: it resizes the host's window.
  static bool IsSizeGrip(TvxVisualObject* AObject);
  // What a drag of files carries to the objects: the paths, the first also as its data.
  static TvxDragObject FilesPayload(const std::vector<std::u16string>& Files);
  // R in whole pixels: left and top truncated toward zero, right and bottom truncated and grown by one (edges
  // beyond 2^30 brought to it first, so no integer overflows). False when it misses the host's AWidth x AHeight
  // (touching counts); what meets it is not clipped.
  static bool WidenUpdateRect(const TvxRect& R, int32_t AWidth, int32_t AHeight, TvxRect& Widened);

 protected:
  // Joins the process-wide list of hosts.
  TvxSceneHost();
  // Leaves the list also when a host's constructor failed after this one's.
  ~TvxSceneHost();

  // The first root is sized to cover the host.
  virtual void FitRoot() = 0;
  // The whole host is to be shown again.
  virtual void InvalidateHost() = 0;
  // Value took the focus (its EnterFocus has run).
  virtual void FocusEntered(TvxVisualObject* /*Value*/) {}

  // The host's end: the animation clock when it is the last host, the roots first to last, the style container's
  // list, the list of hosts. Nothing of the tree can reach the host afterwards.
  void ReleaseHost();
  void FreeRoots();
  // A component going away: forgotten as captured, hovered, focused or active object, drag target and style.
  void ForgetComponent(TComponent* AComponent);

  // More than twenty rectangles are painted as their union: clipping and the roots' tests stay cheap. A rectangle
  // inside another (an object asking twice in a frame) is dropped, so no area is cleared twice.
  static void MergeUpdateRects(std::vector<TvxRect>& Rects);
  // The stroke defaults, then every visible visual root that meets a dirty rectangle, in list order. A window
  // runs each root's AfterPaint hook between its Paint and its children; a layer does not. False when a handler
  // freed the host meanwhile (nothing of it may be touched then).
  enum class TRootAfterPaint { Call, Skip };
  bool PaintRoots(TvxCanvas& ACanvas, TRootAfterPaint AAfterPaint);

  // The objects' side of the pointer. P is in host pixels. A press reaches the object (a drag it starts by itself
  // follows); a move goes to the captured object alone, else to the object under it with hover leave before
  // enter, and answers the cursor to show (false when the capture took it); a release goes to the captured object
  // or the one under MousePos, at MousePos.
  void PressObject(TvxVisualObject* AObject, TMouseButton Button, TShiftState Shift, const TvxPoint& P);
  bool MoveToObjects(TShiftState Shift, const TvxPoint& P, TCursor EmptyCursor, TCursor& Cursor);
  void ReleaseToObjects(TMouseButton Button, TShiftState Shift);
  // The captured object alone, else the object under MousePos and its visual parents until one takes it.
  void WheelToObjects(TShiftState Shift, int32_t WheelDelta, bool& Handled);
  void LeaveHovered();
  // The object a drag is over changes: the old one leaves before the new one enters.
  void SwitchDragTarget(TvxVisualObject* ATarget, const TvxDragObject& Data, const TvxPoint& P);
  // The drag ends over no object: the one it was over leaves.
  void LeaveDragTarget();

  std::vector<TvxObject*> FRoots;
  TvxVisualObject* FCaptured = nullptr;
  TvxVisualObject* FHovered = nullptr;
  TvxVisualObject* FFocused = nullptr;
  TvxPoint FMousePos{};
  bool FDisableUpdate = false;
  TvxResources* FStyle = nullptr;
  TvxTextRendering FTextRendering = vgAntiAlias;
  TvxControl* FActiveControl = nullptr;
  bool FAnimatedCaret = true;
  // The rectangles of the paint in progress.
  std::vector<TvxRect> FUpdateRects;
};
