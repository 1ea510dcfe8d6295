#pragma once
// The window-bound vector scene: a control that hosts a tree of vector objects straight in a window. It paints
// on demand only the rectangles the display asks for, and turns the window's pointer, wheel, key and file-drop
// events into calls on the objects, moving and sizing its window for presses on empty area and size grips.
#include <cstdint>
#include <memory>
#include <vector>

#include "classlib/Cursors.h"
#include "classlib/Input.h"
#include "foundation/Timer.h"
#include "foundation/Brush.h"
#include "foundation/Canvas.h"
#include "model/Object.h"
#include "scene/CustomControl.h"
#include "scene/SceneHost.h"
#include "visual/VisualObject.h"

class TCustomForm;
struct TvxSceneView;

class TvxCustomScene : public TCustomControl, public TvxSceneHost {
  DECLARE_CLASS(TvxCustomScene, TCustomControl)
  static void DescribeClass(TClassBuilder<TvxCustomScene>& c);

 public:
  explicit TvxCustomScene(TComponent* AOwner);

  // IvxScene: what the window-bound scene does its own way.
  void EndUpdate() override;
  void BeginWindowMove() override;
  void BeginWindowResize() override;
  void AddUpdateRect(const TvxRect& R) override;
  TvxCanvas* GetCanvas() override { return FCanvas.get(); }
  TComponent* GetOwner() override { return Owner(); }
  TComponent* GetComponent() override { return this; }
  bool GetTransparency() override { return FTransparency; }
  void Notification(TComponent* AComponent, TOperation Operation) override;
  void SetCaptured(TvxVisualObject* Value) override;
  TvxPoint LocalToScreen(const TvxPoint& P) override;
  void BeginNativeDrag(TvxVisualObject* AObject) override;
  TvxFrameLink* GetFrameLink() override { return &FFrameLink; }

  // The control's size (100 × 100 until its window sizes it); a shown scene that fills its form sizes the form.
  void SetSize(int AWidth, int AHeight);
  // The scene fills the form's client area from now on (client-aligned).
  void SetParentForm(TCustomForm* Value);
  // Whether the scene's control has the keyboard.
  bool Focused() const;
  TCursor Cursor() const { return FCursor; }
  void SetCursor(TCursor Value);
  // The cursor the display shows over the control now.
  TCursor ShownCursor() const;
  bool ShowHint() const { return FShowHint; }
  void SetShowHint(bool Value) { FShowHint = Value; }
  bool TabStop() const { return FTabStop; }
  void SetTabStop(bool Value) { FTabStop = Value; }

  // Published.
  bool AnimatedCaret() const { return FAnimatedCaret; }
  void SetAnimatedCaret(bool Value) { FAnimatedCaret = Value; }
  // The scene's own brush: setting it copies the settings.
  TvxBrush& Fill() const { return *FFill; }
  void SetFill(const TvxBrush& Value) { FFill->Assign(&Value); }
  bool Transparency() const { return FTransparency; }
  void SetTransparency(bool Value);
  TvxTextRendering TextRendering() const { return FTextRendering; }
  void SetTextRendering(TvxTextRendering Value);
  TvxResources* Style() const { return FStyle; }
  // The control to focus; set outside loading, it takes the focus at once.
  TvxControl* ActiveControl() const { return FActiveControl; }
  void SetActiveControl(TvxControl* Value);

  // The frame that shows this scene's root in another tree, and the copy of the scene's window made for one;
  // both belong to the frame, which keeps them.
  TvxFrame* Frame() const { return FFrameLink.Frame; }
  void SetFrame(TvxFrame* Value) { FFrameLink.Frame = Value; }
  TComponent* FrameFormCopy() const { return FFrameLink.FormCopy; }
  void SetFrameFormCopy(TComponent* Value) { FFrameLink.FormCopy = Value; }

  // Keeps a visual first root at (0, 0), covering the client area whatever its scale.
  void FitRootToClient();
  // Paints the dirty rectangles of the paint in progress.
  virtual void Draw();

  // The control's own input events, fired before the objects hear of the input; the key events may change Key.
  TEvent<TPersistent*, TMouseButton, TShiftState, int32_t, int32_t> OnMouseDown;
  TEvent<TPersistent*, TShiftState, int32_t, int32_t> OnMouseMove;
  TEvent<TPersistent*, TMouseButton, TShiftState, int32_t, int32_t> OnMouseUp;
  TEvent<TPersistent*, TShiftState, int32_t, TvxPoint, bool&> OnMouseWheel;
  TEvent<TPersistent*, uint16_t&, TShiftState> OnKeyDown;
  TEvent<TPersistent*, uint16_t&, TShiftState> OnKeyUp;

  // Input, in client pixels; the window's events come here and tests may call them directly.
  void MouseDown(TMouseButton Button, TShiftState Shift, float X, float Y);
  void MouseMove(TShiftState Shift, float X, float Y);
  void MouseUp(TMouseButton Button, TShiftState Shift, float X, float Y);
  bool MouseWheel(TShiftState Shift, int32_t WheelDelta);
  void KeyDown(uint16_t& Key, TShiftState Shift);
  void KeyUp(uint16_t& Key, TShiftState Shift);
  // Typed text as UTF-8, always consumed: each of its UTF-16 units in turn goes to the focused object, so a
  // character beyond the first plane comes as both halves of its pair and a composed text comes whole.
  void UTF8KeyPress(std::string& UTF8Key);
  void ProcessKeyDown(uint16_t& Key, char16_t& KeyChar, TShiftState Shift);
  void ProcessKeyUp(uint16_t& Key, char16_t& KeyChar, TShiftState Shift);
  // A drag of files from another program, in client pixels: answers whether an object under the pointer takes them.
  bool DragFilesWithin(const std::vector<std::u16string>& Files, float X, float Y);
  void DragFilesLeave();
  // Answers whether an object took the drop.
  bool DragFilesDrop(const std::vector<std::u16string>& Files, float X, float Y);
  // A drag of a vector object started by BeginNativeDrag, over and onto this scene.
  bool DragOverHandler(float X, float Y);
  void DragDropHandler(float X, float Y);
  // The object a vector-object drag carries, nil when none runs.
  TvxVisualObject* NativeDragObject() const { return FDragObject.Get(); }

  // A paint from the display: Dirty are the rectangles of its region, C its drawing context. One that arrives
  // while a paint runs (from a nested loop) is asked for again instead of disturbing it.
  void PaintEvent(plat::draw::Context& C, std::span<const plat::draw::Rect> Dirty);

  // The hint for the client point: the object under it only, not its ancestors.
  bool HintAt(float X, float Y, std::u16string& Text, TvxRect& Area);

  void Loaded() override;
  void DefineProperties(TFiler& Filer) override;
  void GetChildren(const std::function<void(TComponent*)>& Proc, TComponent* Root) override;

  // The first-paint timer that Loaded makes; nil before loading and after its one tick.
  TvxTimer* FirstPaintTimer() const { return FFirstPaintTimer; }
  // Counts the draw events served, for whoever checks that painting happens only on demand.
  int DrawCount() const { return FDrawCount; }

 protected:
  ~TvxCustomScene() override;
  void Teardown() override;
  // The display made the control's view / changed its size.
  void CreateWnd();
  void Resize(int AWidth, int AHeight) override;
  plat::ui::Control* PlatformControl() const override;
  void BeforePlacing(TCustomForm& Form) override;
  void FillChanged(TPersistent* Sender);
  void FirstPaintTick(TPersistent* Sender);
  void FitRoot() override { FitRootToClient(); }
  void InvalidateHost() override;

 private:
  friend struct TvxSceneView;
  void NavigateTab(bool Backwards);
  TCustomForm* OwnerForm() const;

  std::unique_ptr<TvxSceneView> FView;
  TShiftState FKeyShift;
  std::unique_ptr<TvxCanvas> FCanvas;
  TvxPoint FPrevMousePos{};
  TvxPoint FMoveAnchor{};
  int32_t FResizeWidth = 0;
  int32_t FResizeHeight = 0;
  bool FWindowMoving = false;
  bool FWindowResizing = false;
  std::unique_ptr<TvxBrush> FFill;
  bool FTransparency = false;
  TvxFrameLink FFrameLink;
  bool FDrawing = false;
  TvxTimer* FFirstPaintTimer = nullptr;
  TCursor FSceneCursor = crDefault;
  TWeak<TvxVisualObject> FDragObject;
  bool FDragAccepted = false;

  TCursor FCursor = crDefault;
  bool FShowHint = true;
  bool FTabStop = false;
  bool FDesignSnapGridShow = false;
  bool FDesignSnapToGrid = false;
  bool FDesignSnapToLines = true;
  int FDrawCount = 0;
};

// The published form the window layouts name.
class TvxScene : public TvxCustomScene {
  DECLARE_CLASS(TvxScene, TvxCustomScene)

 public:
  using TvxCustomScene::TvxCustomScene;
};
