#pragma once
// A buffer layer that hosts a tree of vector objects: the objects lay themselves out in its buffer's pixels, their
// repaints queue dirty rectangles that the layer paints into its own vector canvas before the plane is drawn, and
// the pointer, wheel, keys and file drags that reach the layer in the 3D scene reach the vector object under the
// ray's hit. The layer in perspective is TdxObjectLayer, the one aligned with the screen TdxGUIObjectLayer.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "bitmaps/Bitmap.h"
#include "foundation/Brush.h"
#include "foundation/Canvas.h"
#include "foundation/Timer.h"
#include "objects/BufferLayer.h"
#include "scene/SceneHost.h"

class TdxCustomObjectLayer : public TdxCustomBufferLayer, public TvxSceneHost {
  DECLARE_CLASS(TdxCustomObjectLayer, TdxCustomBufferLayer)
  static void DescribeClass(TClassBuilder<TdxCustomObjectLayer>& c);

 public:
  explicit TdxCustomObjectLayer(TComponent* AOwner);

  // Both the 3D children's and the vector roots' entries are reached by name.
  using TdxCustomBufferLayer::AddObject;
  using TvxSceneHost::AddObject;
  using TdxCustomBufferLayer::RemoveObject;
  using TvxSceneHost::RemoveObject;

  // IvxScene: what the layer does its own way.
  // The lock ends and the queued rectangles are painted at once.
  void EndUpdate() override;
  void BeginWindowMove() override;
  void BeginWindowResize() override;
  // In buffer pixels: widened to whole pixels and queued unclipped when it meets the buffer; a frame is asked for.
  // Nothing while the lock is on, while the layer is freed or before the canvas has its pixels.
  void AddUpdateRect(const TvxRect& R) override;
  // The vector canvas; the 3D one is TdxVisualObject::GetCanvas.
  TvxCanvas* GetCanvas() override { return FCanvas.get(); }
  TComponent* GetOwner() override { return Owner(); }
  TComponent* GetComponent() override { return this; }
  bool GetTransparency() override { return false; }
  // The layer and every 3D object it hangs from are visible.
  bool GetShown() override;
  void Notification(TComponent* AComponent, TOperation Operation) override;
  // During a paint, its rectangles; otherwise the queue.
  int32_t GetUpdateRectsCount() override;
  TvxRect GetUpdateRects(int32_t Index) override;
  // The layer holds the 3D pointer while a vector object holds it.
  void SetCaptured(TvxVisualObject* Value) override;
  TvxPoint LocalToScreen(const TvxPoint& P) override;
  void BeginNativeDrag(TvxVisualObject* AObject) override;

  // Published.
  TvxControl* ActiveControl() const { return FActiveControl; }
  // Set outside loading, the control takes the focus at once; one that is read takes it when it is loaded.
  void SetActiveControl(TvxControl* Value);
  bool AnimatedCaret() const { return FAnimatedCaret; }
  void SetAnimatedCaret(bool Value) { FAnimatedCaret = Value; }
  // The buffer's background; a change repaints the whole layer. Setting it copies the settings.
  TvxBrush& Fill() const { return *FFill; }
  void SetFill(const TvxBrush& Value) { FFill->Assign(&Value); }
  TvxResources* Style() const { return FStyle; }
  TvxTextRendering TextRendering() const { return FTextRendering; }
  void SetTextRendering(TvxTextRendering Value);
  // A press on empty layer area moves the layer, and the whole layer takes the pointer.
  bool AllowDrag() const { return FAllowDrag; }
  void SetAllowDrag(bool Value) { FAllowDrag = Value; }

  bool DesignSnapToGrid() const { return FDesignSnapToGrid; }
  bool DesignSnapToLines() const { return FDesignSnapToLines; }
  bool DesignSnapGridShow() const { return FDesignSnapGridShow; }
  float GridStep() const { return FGridStep; }
  // The pointer in buffer pixels after snapping, the reference of a move, the state of a move or resize.
  TvxPoint DownPos() const { return FDownPos; }
  bool Moving() const { return FMoving; }
  bool Resizing() const { return FResizing; }
  TCursor LayerCursor() const { return FLayerCursor; }
  bool Painting() const { return FPainting; }
  // The first-paint timer that Loaded starts; nil before loading and after its one tick.
  TvxTimer* FirstPaintTimer() const { return FFirstPaintTimer; }

  // The layer paints at Detail times its objects' own pixels: an export sets it with a root scaled by as much and a
  // buffer as many times larger, so that effects' blurs look as on screen. Within 1 .. TvxEffect::MaxDetail.
  float GetDetail() override { return FDetail; }
  void SetDetail(float Value);

  // The rectangles queued for the next paint, in buffer pixels.
  const std::vector<TvxRect>& QueuedRects() const { return FQueue; }
  // Paints the queued rectangles into the canvas and empties the queue; rectangles queued meanwhile wait for the
  // next paint. Nothing while a paint runs.
  virtual void PaintScene();
  // Brings the buffer to its wanted size (a step of its own) or else paints the top rows of what is queued, about
  // APixels of them, into the texture's pixels; the rest stays queued. A caller that must keep its window answering
  // while a large buffer is painted (an export) paints it in such steps and runs the event loop between them. True
  // while something is still queued.
  bool PaintQueuedPart(int64_t APixels);
  // The first root covers the buffer whatever its scale.
  void FitRootToBuffer();
  // The topmost vector object under the buffer point.
  TvxVisualObject* ObjectByPoint(float X, float Y) { return TvxSceneHost::ObjectByPoint(X, Y); }
  // A point of the layer's local 3D frame in buffer pixels, by the layer's projection.
  TvxPoint LocalToBuffer(const TdxVector& P) const;
  // The same the other way, on the layer's plane.
  TdxVector BufferToLocal(const TvxPoint& P) const;

  void Loaded() override;
  // "DesignSnapGridShow", "DesignSnapToGrid" and "DesignSnapToLines", always written.
  void DefineProperties(TFiler& Filer) override;
  // The 3D children, then the stored roots.
  void GetChildren(const std::function<void(TComponent*)>& Proc, TComponent* Root) override;
  void SetVisible(bool Value) override;
  // Queues the whole buffer when the texture's size changes and resizes the canvas when the wanted size changed.
  void BeforePaint() override;

  // Input.
  // The plane counts only where a vector object lies, unless the layer (or one of its objects) holds the pointer
  // or AllowDrag is on: the pointer passes through the rest to what is behind.
  bool RayCastIntersect(const TdxVector& RayPos, const TdxVector& RayDir, TdxVector& Intersection) override;
  // A release goes to the vector objects even off the plane while one of them holds the pointer.
  void MouseUp(TMouseButton Button, TShiftState Shift, float X, float Y, const TdxVector& RayPos,
               const TdxVector& RayDir) override;
  void LayerMouseDown(TMouseButton Button, TShiftState Shift, float X, float Y) override;
  void LayerMouseMove(TShiftState Shift, float X, float Y) override;
  void LayerMouseUp(TMouseButton Button, TShiftState Shift, float X, float Y) override;
  // Forty times the delta, to the captured object or up from the object under the pointer.
  void MouseWheel(TShiftState Shift, int32_t WheelDelta, bool& Handled) override;
  void MouseLeave() override;
  // To the focused vector object; the layer's own key events do not fire.
  void KeyDown(uint16_t& Key, char16_t& KeyChar, TShiftState Shift) override;
  void KeyUp(uint16_t& Key, char16_t& KeyChar, TShiftState Shift) override;
  // Focuses the first focusable control, unless one has the layer's focus already.
  void EnterFocus() override;
  void KillFocus() override;
  bool HintShow(TdxHintInfo& Info) override;
  void DragOver(const TdxDragObject& Data, const TdxPoint& Point, bool& Accept) override;
  void DragDrop(const TdxDragObject& Data, const TdxPoint& Point) override;
  // The vector object the drag was over leaves it too.
  void DragLeave() override;
  // The vector controls of the root, then the 3D children's entries.
  void GetTabOrderList(std::vector<TPersistent*>& AList) override;
  TPersistent* FocusedTabEntry() override { return FFocused; }

 protected:
  ~TdxCustomObjectLayer() override = default;
  void Teardown() override;
  void FitRoot() override { FitRootToBuffer(); }
  // The queued rectangles painted and the canvas copied into the texture.
  void PrepareBuffer() override;
  // A root went: the 3D view is drawn again.
  void InvalidateHost() override { Repaint(); }
  // A control took the focus: the layer takes the scene's.
  void FocusEntered(TvxVisualObject* Value) override;
  void FillChanged(TPersistent* Sender);
  // The fill clears the buffer (no fill, or a colour without alpha) rather than painting it.
  bool FillClears() const;
  // The fill sets every pixel it paints whatever was there: it clears, or is one opaque colour.
  bool FillCovers() const;
  void FirstPaintTick(TPersistent* Sender);

 private:
  // Grid snapping of one pointer coordinate.
  float SnapToGridValue(float V) const;
  // The buffer point the pointer at control pixel P of the scene falls on, through the layer's plane; false when
  // it misses (or the layer is in no scene).
  bool ControlToBuffer(const TdxPoint& P, TvxPoint& Buffer);
  // A hit off the plane, which a held pointer gets, moved onto the plane's flat extension along the ray.
  void OntoPlane(const TdxVector& RayPos, const TdxVector& RayDir, TdxVector& Intersection);
  void QueueWholeBuffer();
  void MoveLayer(float X, float Y);
  void ResizeLayer(float X, float Y);
  // Copies what was painted since the last copy from the canvas into the texture when both have the wanted size;
  // the whole canvas after a copy that could not be made.
  void CopyToBuffer();
  // Points the canvas at the buffer's present pixels (or, without any, at its own) before it draws.
  void BindCanvas();

  std::unique_ptr<TvxCanvas> FCanvas;
  std::unique_ptr<TvxBrush> FFill;
  std::vector<TvxRect> FQueue;
  // Painted into the canvas and not yet copied into the texture, in whole buffer pixels.
  std::vector<TdxBitmap::TPart> FPainted;
  bool FCopyWhole = true;
  bool FFillCleared = false;
  float FDetail = 1;
  TvxPoint FDownPos{};
  TvxPoint FResizeSize{};
  TvxPoint FResizeTopLeft{};
  bool FMoving = false;
  bool FResizing = false;
  bool FAllowDrag = false;
  bool FDesignSnapToGrid = false;
  bool FDesignSnapToLines = true;
  bool FDesignSnapGridShow = false;
  float FGridStep = 1;
  bool FPainting = false;
  TvxTimer* FFirstPaintTimer = nullptr;
  TCursor FLayerCursor = crDefault;
  // Whether the release of the current press reached the vector objects.
  bool FReleased = false;
};

// The layer in perspective: a plane through the scene camera, Resolution pixels per world unit.
class TdxObjectLayer : public TdxCustomObjectLayer {
  DECLARE_CLASS(TdxObjectLayer, TdxCustomObjectLayer)
  static void DescribeClass(TClassBuilder<TdxObjectLayer>& c);

 public:
  explicit TdxObjectLayer(TComponent* AOwner) : TdxCustomObjectLayer(AOwner) {}
};

// The layer aligned with the screen, a buffer pixel on each pixel of the scene control.
class TdxGUIObjectLayer : public TdxCustomObjectLayer {
  DECLARE_CLASS(TdxGUIObjectLayer, TdxCustomObjectLayer)
  static void DescribeClass(TClassBuilder<TdxGUIObjectLayer>& c);

 public:
  explicit TdxGUIObjectLayer(TComponent* AOwner);
};

// Older names the layouts may carry.
class TdxVGLayer : public TdxCustomObjectLayer {
  DECLARE_CLASS(TdxVGLayer, TdxCustomObjectLayer)

 public:
  explicit TdxVGLayer(TComponent* AOwner) : TdxCustomObjectLayer(AOwner) {}
};

class TdxScreenVGLayer : public TdxGUIObjectLayer {
  DECLARE_CLASS(TdxScreenVGLayer, TdxGUIObjectLayer)

 public:
  explicit TdxScreenVGLayer(TComponent* AOwner) : TdxGUIObjectLayer(AOwner) {}
};

// Registers the layers by name and category: TdxObjectLayer under "Shapes", TdxGUIObjectLayer under "GUI", and the
// older names for the streams alone.
void InitVGLayerModule();
