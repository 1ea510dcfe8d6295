#pragma once
// The host interface: what every host of a vector tree (the window-bound scene, the 3D vector layer) offers
// the objects of that tree. Objects hold their host by a plain pointer that neither owns nor counts; a host
// lives until its owner frees it and clears the host pointer of its roots when it frees them.
#include <cstdint>
#include <string>

#include "classlib/Component.h"
#include "foundation/CanvasTypes.h"
#include "foundation/Geometry.h"

class TvxObject;
class TvxVisualObject;
class TvxControl;
class TvxResources;
class TvxCanvas;
class TvxFrame;

// The frame (an object of another tree) that shows a host's root, and the copy of the host's window made for a
// second frame; the frame keeps both up to date.
struct TvxFrameLink {
  TvxFrame* Frame = nullptr;
  TComponent* FormCopy = nullptr;
};

// {16DB110E-DA7D-4E75-BC2D-999FA12E45F5}; the stream reader asks a component whether it is a host through
// SceneOf().
class IvxScene {
 public:
  virtual void AddObject(TvxObject* AObject) = 0;
  virtual void RemoveObject(TvxObject* AObject) = 0;
  virtual void BeginUpdate() = 0;
  virtual void EndUpdate() = 0;
  virtual void EndUpdateNoInvalidate() = 0;
  virtual void BeginWindowMove() = 0;
  virtual void BeginWindowResize() = 0;
  virtual void AddUpdateRect(const TvxRect& R) = 0;
  virtual void InsertObject(const std::string& AClassName) = 0;  // design mode only; never called at run time
  virtual TvxControl* GetActiveControl() = 0;
  virtual bool GetDisableUpdate() = 0;
  virtual void SetDisableUpdate(bool Value) = 0;
  virtual bool GetDesignTime() = 0;
  virtual TvxCanvas* GetCanvas() = 0;
  virtual TvxObject* GetRoot() = 0;
  virtual TComponent* GetOwner() = 0;
  virtual TComponent* GetComponent() = 0;
  virtual TvxResources* GetStyle() = 0;
  virtual void SetStyle(TvxResources* Value) = 0;
  virtual bool GetTransparency() = 0;
  virtual void UpdateStyle() = 0;
  // A host's component notification: on removal it forgets every reference to AComponent.
  virtual void Notification(TComponent* AComponent, TOperation Operation) = 0;
  virtual TvxTextRendering GetTextRendering() = 0;
  virtual TvxVisualObject* GetSelected() = 0;           // design mode: nil at run time
  virtual TvxVisualObject* GetDesignPlaceObject() = 0;  // design mode: nil at run time
  virtual int32_t GetUpdateRectsCount() = 0;
  virtual TvxRect GetUpdateRects(int32_t Index) = 0;
  virtual void SetCaptured(TvxVisualObject* Value) = 0;
  virtual TvxVisualObject* GetCaptured() = 0;
  virtual void SetFocused(TvxVisualObject* Value) = 0;
  virtual TvxVisualObject* GetFocused() = 0;
  virtual void SetDesignDblClickObject(TvxVisualObject* Value) = 0;  // design mode only
  virtual TvxPoint GetMousePos() = 0;
  virtual TvxPoint LocalToScreen(const TvxPoint& P) = 0;
  virtual void BeginNativeDrag(TvxVisualObject* AObject) = 0;
  virtual void SetSelected(TvxVisualObject* Value) = 0;  // design mode only
  virtual bool GetAnimatedCaret() = 0;
  // Nil from a host that cannot be shown in a frame; only the window-bound scene can.
  virtual TvxFrameLink* GetFrameLink() { return nullptr; }
  // Whether the host shows its tree at all; the controls of a tree hidden so are styled when they first paint.
  virtual bool GetShown() { return true; }
  // How many of its canvas's pixels the host paints for each pixel of its objects' own design: 1, but for a render
  // at more detail than the screen's, whose root is scaled by as much. Sizes counted in pixels (an effect's blur)
  // take it into account, so that the picture looks as on screen.
  virtual float GetDetail() { return 1; }

 protected:
  ~IvxScene() = default;
};

// {1C939FB5-0F3D-44CB-963B-213C8D2FBF9A}: a marker a size grip implements; a press on one resizes the host's
// window instead of reaching the grip.
class IvxSizeGrip {
 public:
  virtual ~IvxSizeGrip() = default;
};

// Whether a component is a host: hosts derive from this mix-in beside TComponent.
IvxScene* SceneOf(TComponent* AComponent);
