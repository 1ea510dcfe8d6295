#pragma once
// The window-bound 3D scene: a control that owns the 3D canvas drawing for its window, keeps the ordered list of
// top-level 3D objects with the camera rig it makes for itself, renders one whole frame for every paint the display
// asks for (or continuously in RealTime mode), and hands the window's pointer, wheel, key, hint and drag events to
// the objects.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "canvas/Canvas.h"
#include "classlib/Cursors.h"
#include "classlib/Input.h"
#include "objects/Camera.h"
#include "objects/Object.h"
#include "objects/Physics.h"
#include "objects/VisualObject.h"
#include "scene/CustomControl.h"

class TCustomForm;
struct Tdx3DSceneView;

// The component tag of the scene's own objects (the camera rig): they are never written, picked, made the root or
// focused by Tab.
inline constexpr int64_t SceneInternalTag = 0xFFFE;
// The distance a ray search starts from: anything nearer replaces it.
inline constexpr float PickStartDistance = 65535;

class Tdx3DScene : public TComponent, public IdxHost {
  DECLARE_CLASS(Tdx3DScene, TComponent)
  static void DescribeClass(TClassBuilder<Tdx3DScene>& c);

 public:
  explicit Tdx3DScene(TComponent* AOwner);

  // IdxHost. AddObject lists an object once; one listed already stays where it is.
  void AddObject(TdxObject* AObject) override;
  void RemoveObject(TdxObject* AObject) override;
  // Marks the whole view for a new frame; nothing before the view exists or while loading.
  void Invalidate() override;
  bool RealTime() const override { return FRealTime; }
  bool InvisibleAtRuntime() const override { return FInvisibleAtRuntime; }
  TdxCanvas* GetCanvas() override { return FCanvas.get(); }
  bool Lighting() const override { return FLighting; }
  uint32_t AmbientColor() const override { return FAmbientColor; }
  // The design rig's camera while UsingDesignCamera is on, else Camera.
  TdxCamera* ViewCamera() const override;
  int GetObjectCount() const override { return static_cast<int>(FObjects.size()); }
  // Nil outside 0 .. count - 1.
  TdxObject* GetObject(int Index) const override;
  TdxPhysics* Physics() override { return FPhysics.get(); }
  // Makes the engine from the installed physics class, once; nothing without one.
  void PhysicsNeeded() override;
  TComponent* GetComponent() override { return this; }
  int GetWidth() const override { return FWidth; }
  int GetHeight() const override { return FHeight; }
  // Input targets, held weakly: an object freed meanwhile is forgotten.
  void SetCaptured(TdxVisualObject* AObject) override;
  TdxVisualObject* GetCaptured() const override { return FCaptured.Get(); }
  void SetFocused(TdxVisualObject* AObject) override;
  TdxVisualObject* GetFocused() const override { return FFocused.Get(); }
  TdxVisualObject* GetHovered() const override { return FHovered.Get(); }
  TdxVisualObject* GetActiveControl() const override { return FActiveControl.Get(); }
  TdxPoint GetMousePos() const override { return FMousePos; }
  // Truncated to whole pixels first; unchanged without a view.
  TvxPoint LocalToScreen(const TvxPoint& P) override;
  void BeginWindowMove() override { FMoving = true; }
  void BeginWindowResize() override;
  // The capture goes; the pointer's moves offer the object to what is under it until the release.
  void BeginNativeDrag(TPersistent* AObject) override;

  // Published. Where the scene sits in its form's client area: a client-aligned scene (the main window's) fills it
  // and follows the form's size; otherwise it sits at Left, Top and its size, or along an edge.
  TAlign Align() const { return FAlign; }
  void SetAlign(TAlign Value);
  int Left() const { return FLeft; }
  void SetLeft(int Value);
  int Top() const { return FTop; }
  void SetTop(int Value);
  void SetWidth(int Value) { SetSize(Value, FHeight); }
  void SetHeight(int Value) { SetSize(FWidth, Value); }
  bool AlignRoot() const { return FAlignRoot; }
  void SetAlignRoot(bool Value) { FAlignRoot = Value; }
  bool AllowDrag() const { return FAllowDrag; }
  void SetAllowDrag(bool Value) { FAllowDrag = Value; }
  // The object to focus; set outside loading, it takes the focus at once. Nil once that object is freed.
  TdxVisualObject* ActiveControl() const { return FActiveControl.Get(); }
  void SetActiveControl(TdxVisualObject* Value);
  void SetLighting(bool Value);
  TdxQuality Quality() const { return FQuality; }
  void SetQuality(TdxQuality Value);
  // The clear colour of every frame (its alpha is never used by the renderer), and its "#AARRGGBB" text.
  uint32_t FillColor() const { return FFillColor; }
  void SetFillColor(uint32_t Value);
  std::string FillColorText() const;
  void SetFillColorText(const std::string& Value);
  void SetAmbientColor(uint32_t Value);
  std::string AmbientColorText() const;
  void SetAmbientColorText(const std::string& Value);
  // The camera rendered through while UsingDesignCamera is off; nil once it is freed.
  TdxCamera* Camera() const { return FCamera.Get(); }
  void SetCamera(TdxCamera* Value);
  // A see-through window showing each frame with its alpha; read when the view is made and at every size change.
  bool Transparency() const { return FTransparency; }
  void SetTransparency(bool Value);
  // Continuous frames from an idle source of this scene's own, removed when RealTime goes off or the scene dies.
  void SetRealTime(bool Value);
  int32_t RealTimeSleep() const { return FRealTimeSleep; }
  void SetRealTimeSleep(int32_t Value) { FRealTimeSleep = Value; }
  void SetInvisibleAtRuntime(bool Value) { FInvisibleAtRuntime = Value; }
  bool UsingDesignCamera() const { return FUsingDesignCamera; }
  void SetUsingDesignCamera(bool Value);
  bool TabStop() const { return FTabStop; }
  void SetTabStop(bool Value) { FTabStop = Value; }

  // The control's own mouse events, fired before the objects hear of the input; integer pixels.
  TEvent<TPersistent*, TShiftState, int32_t, int32_t> OnMouseMove;
  TEvent<TPersistent*, TMouseButton, TShiftState, int32_t, int32_t> OnMouseDown;
  TEvent<TPersistent*, TMouseButton, TShiftState, int32_t, int32_t> OnMouseUp;
  TEvent<TPersistent*, TShiftState, int32_t, TvxPoint, bool&> OnMouseWheel;

  // The camera rig: an outer dummy turning about Z, an inner one about X, and the camera 20 units out.
  TdxDummy* DesignDummyZ() const { return FDesignDummyZ; }
  TdxDummy* DesignDummyX() const { return FDesignDummyX; }
  TdxCamera* DesignCamera() const { return FDesignCamera; }
  bool DesignSnapGridShow() const { return FDesignSnapGridShow; }
  bool DesignSnapToGrid() const { return FDesignSnapToGrid; }
  bool DesignSnapToLines() const { return FDesignSnapToLines; }

  // The top-level objects.
  int GetCount() const { return GetObjectCount(); }
  // The last top-level visual object that is not Locked (the rig is), or nil.
  TdxVisualObject* SceneRoot() const;
  // Frees every top-level object, first to last, the rig included.
  void DeleteChildren();

  // The control: its size (100 x 100 until its window sizes it), its cursor, the form it fills.
  int Width() const { return FWidth; }
  int Height() const { return FHeight; }
  // In a shown window a client-aligned scene sizes the window and follows it; otherwise the scene takes the size at
  // once (and in a shown window is placed again at it).
  void SetSize(int AWidth, int AHeight);
  TCursor Cursor() const { return FCursor; }
  void SetCursor(TCursor Value);
  // The cursor the display shows over the control now.
  TCursor ShownCursor() const;
  TCursor SavedCursor() const { return FSavedCursor; }
  bool ShowHint() const { return FShowHint; }
  void SetShowHint(bool Value) { FShowHint = Value; }
  TCustomForm* ParentForm() const { return FParentForm; }
  // The scene fills the form's window from now on.
  void SetParentForm(TCustomForm* Value);
  // Whether the control has its place on the display.
  bool HandleAllocated() const;

  // The view exists: makes the canvas (unless InvisibleAtRuntime) at the control's size. The display calls it when
  // the window is first shown; a scene without a window (tests, tools) calls it itself.
  void CreateWnd();
  // The control's size changed: the canvas follows (buffered as Transparency says) and the root realigns, whatever
  // AlignRoot says. Nothing but the size without a canvas.
  void Resize(int AWidth, int AHeight);
  // One frame into the canvas. A call during a frame (from a loop nested in it) and a scene without a canvas draw
  // nothing.
  void RenderScene();
  // A paint from the display: renders a frame and shows it through C. One during a frame shows the last frame shown
  // and asks for another paint.
  void PaintEvent(plat::draw::Context& C);
  bool Rendering() const { return FRendering; }
  // While held, paints show the last frame and no frame is rendered for the window: an off-screen render that
  // changes the scene for itself, and runs the event loop meanwhile to keep the program answering, shows nothing
  // of that on screen. The last EndHold asks for the frame the window missed. Holds nest.
  void BeginHold() { ++FHolds; }
  void EndHold();
  bool Held() const { return FHolds > 0; }
  // Frames rendered and paints served, for whoever checks that drawing happens on demand.
  int RenderCount() const { return FRenderCount; }
  int PaintCount() const { return FPaintCount; }

  // Real-time timing, in seconds.
  float LastTime() const { return FLastTime; }
  float DeltaTime() const { return FDeltaTime; }
  float FPS() const { return FFPS; }
  // One real-time step: ticks, physics, a frame, then RealTimeSleep milliseconds of sleep.
  void RealTimeFrame();
  // Whether the scene's idle source is installed.
  bool Idling() const { return FIdle != 0; }

  // Picking: the object under the control pixel, screen-aligned objects first, the root for empty space unless
  // AllowDrag is on; nil when nothing takes part.
  TdxVisualObject* ObjectByPoint(float X, float Y);

  // Input, in control pixels: the control's own events fire first, then the object that gets the input (a press
  // the one under the pointer; moves, releases and wheel turns the captured one, else the one under the pointer).
  // The window's events come here; tests may call them directly.
  void MouseDown(TMouseButton Button, TShiftState Shift, float X, float Y);
  void MouseMove(TShiftState Shift, float X, float Y);
  // The object and point are those of the last press or move, not the release's.
  void MouseUp(TMouseButton Button, TShiftState Shift, float X, float Y);
  // Offered up the parent chain until one takes it; true when taken.
  bool MouseWheel(TShiftState Shift, int32_t WheelDelta);
  // Tab and Shift+Tab move the focus; Command+C, V, X and Z become Ctrl+c, v, x and z; other keys go to the focus.
  void KeyDown(uint16_t& Key, TShiftState Shift);
  void KeyUp(uint16_t& Key, TShiftState Shift);
  // One typed character as UTF-8, as a press and release with key 0; the control codes of Ctrl+C, V, X and Z come
  // as their letters. Any other character is consumed (the string emptied).
  void UTF8KeyPress(std::string& UTF8Key);
  void KeyDownChar(uint16_t& Key, char16_t& KeyChar, TShiftState Shift);
  void KeyUpChar(uint16_t& Key, char16_t& KeyChar, TShiftState Shift);
  // The hint for the control point: the object's own or its Hint, staying up within 10 pixels of the point.
  bool HintShow(float X, float Y, std::u16string& Text, TvxRect& Area);
  // The pointer was taken from the control before its release: the captured object holds it no more, and the
  // press (and any drag of an object it began) ends without a click or a drop.
  void CaptureLost();
  // A drag of files from another program, in control pixels: it enters, moves, leaves or drops. Within and drop
  // answer whether an object takes the files; the drop goes to the target of the last move.
  void DragFilesEnter();
  bool DragFilesWithin(const std::vector<std::u16string>& Files, float X, float Y);
  void DragFilesLeave();
  bool DragFilesDrop(const std::vector<std::u16string>& Files, float X, float Y);
  // A drag begun by BeginNativeDrag: over the control (whether the object under it takes the drop) and onto it.
  bool SceneDragOver(float X, float Y);
  void SceneDragDrop(float X, float Y);
  void NativeDragEnd();
  // The object a drag inside the program carries; nil when none runs.
  TPersistent* NativeDragObject() const { return FDragObject.Get(); }
  bool Moving() const { return FMoving; }
  bool Resizing() const { return FResizing; }
  TdxPoint PointerPos() const { return FPointerPos; }

  void Loaded() override;
  void Notification(TComponent* AComponent, TOperation Operation) override;
  // The six design values, always, in their fixed order.
  void DefineProperties(TFiler& Filer) override;
  // The stored top-level objects, after the component's own children.
  void GetChildren(const std::function<void(TComponent*)>& Proc, TComponent* Root) override;

 protected:
  ~Tdx3DScene() override;
  void Teardown() override;

 private:
  friend struct Tdx3DSceneView;
  void RequestPaint();
  // Puts the view in the form's client area as Align, Left, Top and the size say.
  void Place();
  bool DoIdle();
  void StopIdle();
  Tdx3DSceneView& View();
  // The point handed to an object: the pixel in the object's frame, and the pixel's ray in it.
  void HandOver(TdxVisualObject* AObject, float X, float Y, float& LocalX, float& LocalY, TdxVector& RayPos,
                TdxVector& RayDir);
  void NavigateTab(bool Backwards);
  TdxVisualObject* DragTargetAt(const TdxPoint& P, const TdxDragObject& Data);
  void SetDragTarget(TdxVisualObject* Target, const TdxDragObject& Data, const TdxPoint& P);

  std::unique_ptr<Tdx3DSceneView> FView;
  std::unique_ptr<TdxCanvas> FCanvas;
  TdxPresentBuffer FFrame;
  std::vector<TdxObject*> FObjects;
  std::unique_ptr<TdxPhysics> FPhysics;
  TdxDummy* FDesignDummyZ = nullptr;
  TdxDummy* FDesignDummyX = nullptr;
  TdxCamera* FDesignCamera = nullptr;

  TAlign FAlign = alNone;
  int FLeft = 0;
  int FTop = 0;
  bool FAlignRoot = true;
  bool FAllowDrag = false;
  TWeak<TdxVisualObject> FActiveControl;
  bool FLighting = true;
  TdxQuality FQuality = dxLowQuality;
  uint32_t FFillColor = 0xFF303030;
  uint32_t FAmbientColor = 0xFF202020;
  TWeak<TdxCamera> FCamera;
  bool FTransparency = false;
  bool FRealTime = false;
  int32_t FRealTimeSleep = 0;
  bool FInvisibleAtRuntime = false;
  bool FUsingDesignCamera = true;
  bool FTabStop = false;
  bool FDesignSnapGridShow = true;
  bool FDesignSnapToGrid = false;
  bool FDesignSnapToLines = true;

  int FWidth = 100;
  int FHeight = 100;
  TCursor FCursor = crDefault;
  TCursor FSavedCursor = crDefault;
  bool FShowHint = true;
  TCustomForm* FParentForm = nullptr;

  TWeak<TdxVisualObject> FCaptured;
  TWeak<TdxVisualObject> FHovered;
  TWeak<TdxVisualObject> FFocused;
  // The object the last press went to: a release that reaches another ends its press.
  TWeak<TdxVisualObject> FPressed;
  TdxPoint FPointerPos{};
  TdxPoint FMousePos{};
  TdxPoint FLastMousePos{};
  bool FMoving = false;
  bool FResizing = false;
  int32_t FResizeWidth = 0;
  int32_t FResizeHeight = 0;
  TShiftState FKeyShift;
  TWeak<TPersistent> FDragObject;
  bool FDragAccepted = false;

  bool FRendering = false;
  int FHolds = 0;
  bool FMissedFrame = false;
  // A real-time frame rendered and not yet shown: the next paint shows it instead of rendering another.
  bool FFrameWaiting = false;
  int FRenderCount = 0;
  int FPaintCount = 0;
  unsigned FIdle = 0;
  float FLastTime = 0;
  float FDeltaTime = 0;
  float FFrameTime = 0;
  float FFrameCount = 0;
  float FFPS = 0;
};
