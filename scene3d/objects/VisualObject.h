#pragma once
// Objects that occupy space in a 3D scene: position, scale and orientation, the local and absolute matrices with
// their caches, size, opacity, visibility and the physics hooks. The local frame is centred on the position; the
// box spans -Width/2 .. Width/2 along X, and so on.
#include <functional>
#include <memory>
#include <string>

#include "classlib/Cursors.h"
#include "classlib/Input.h"
#include "classlib/PopupMenu.h"
#include "foundation/Geometry.h"
#include "objects/Object.h"
#include "values/Math3D.h"
#include "values/Position.h"
#include "visual/VisualObject.h"

enum TdxProjection { dxProjectionCamera, dxProjectionScreen };
enum TdxDragMode { dxDragManual, dxDragAutomatic };
enum TdxAlign {
  dxNone,
  dxScale,
  dxContents,
  dxTopLeft,
  dxTopRight,
  dxBottomLeft,
  dxBottomRight,
  dxTop,
  dxLeft,
  dxRight,
  dxBottom,
  dxMostLeft,
  dxMostRight,
  dxClient,
  dxCenter,
  dxVertCenter,
  dxHorzCenter,
  dxHorizontal,
  dxVertical
};
template <>
const TEnumNames& EnumNames<TdxProjection>();

class TvxBitmap;
class TdxBitmap;

// Sender, and the canvas the object draws on.
using TdxPaintEvent = TEvent<TPersistent*, TdxCanvas*>;

// What a drag carries, the same payload the vector objects take: the dragged object, the paths of files dragged in
// from another program (the first also in Data), a free value.
using TdxDragObject = TvxDragObject;

// Mouse events give the point as the scene hands it over and the pointer's ray in the object's own frame; the
// wheel gives the scene's last pointer position; key events carry no sender; drag events give local points.
using TdxMouseEvent = TEvent<TPersistent*, TMouseButton, TShiftState, float, float, TdxVector, TdxVector>;
using TdxMouseMoveEvent = TEvent<TPersistent*, TShiftState, float, float, TdxVector, TdxVector>;
using TdxMouseWheelEvent = TEvent<TPersistent*, TShiftState, int32_t, TdxPoint, bool&>;
using TdxKeyEvent = TEvent<uint16_t&, char16_t&, TShiftState>;
using TdxDragEnterEvent = TEvent<TPersistent*, const TdxDragObject&, TdxPoint>;
using TdxDragOverEvent = TEvent<TPersistent*, const TdxDragObject&, TdxPoint, bool&>;
using TdxDragDropEvent = TEvent<TPersistent*, const TdxDragObject&, TdxPoint>;
using TdxDragLeaveEvent = TNotifyEvent;

// A hint asked for at CursorPos (control pixels): the text to show and the area it stays up in.
// An auto-fitted render's second pass: the part of the screen rendered (in ScreenBounds pixels), the size it is
// rendered at, and its pixels per screen pixel.
struct TdxFitPlan {
  TvxRect Region{};
  int32_t Width = 0;
  int32_t Height = 0;
  float Scale = 0;
};

// A picture an auto-fitted render is drawn into, over its background colour.
struct TdxFitTarget {
  TvxBitmap* Bitmap = nullptr;
  uint32_t ClearColor = 0;
};

struct TdxHintInfo {
  std::u16string HintStr;
  TvxRect CursorRect{};
  TvxPoint CursorPos{};
};

// The object a drag of files or objects is over now, in any scene; nil once it is freed.
TdxVisualObject* SceneDragTarget3D();
void SetSceneDragTarget3D(TdxVisualObject* Value);
template <>
const TEnumNames& EnumNames<TdxDragMode>();
template <>
const TEnumNames& EnumNames<TdxAlign>();

class TdxVisualObject : public TdxObject {
  DECLARE_CLASS(TdxVisualObject, TdxObject)
  static void DescribeClass(TClassBuilder<TdxVisualObject>& c);

 public:
  explicit TdxVisualObject(TComponent* AOwner);

  TdxVisualObject* AsVisual() override { return this; }
  void Loaded() override;
  // "Quanternion": the orientation, written whenever any part is non-zero.
  void DefineProperties(TFiler& Filer) override;
  void ProcessTick(float time, float deltaTime) override;

  // Geometry.
  TdxPosition& Position() const { return *FPosition; }
  void SetPosition(const TdxPosition& Value) { FPosition->Assign(&Value); }
  TdxPosition& Scale() const { return *FScale; }
  void SetScale(const TdxPosition& Value) { FScale->Assign(&Value); }
  // Degrees about X, Y and Z. Each change turns the orientation by the difference; angles set all at once turn it
  // about X, then Y, then Z.
  TdxPosition& RotateAngle() const { return *FRotateAngle; }
  void SetRotateAngle(const TdxPosition& Value) { FRotateAngle->Assign(&Value); }
  TdxPosition& Velocity() const { return *FVelocity; }
  void SetVelocity(const TdxPosition& Value) { FVelocity->Assign(&Value); }
  const TdxQuaternion& Quaternion() const { return FQuaternion; }
  void SetQuaternion(const TdxQuaternion& Value) { FQuaternion = Value; }
  const TdxMatrix& LocalMatrix() const { return FLocalMatrix; }

  virtual void MatrixChanged(TPersistent* Sender);
  virtual void RotateXChanged(TPersistent* Sender);
  virtual void RotateYChanged(TPersistent* Sender);
  virtual void RotateZChanged(TPersistent* Sender);
  // Marks this object's absolute matrix and its visual descendants' stale.
  virtual void RecalcAbsolute();
  virtual const TdxMatrix& GetAbsoluteMatrix();
  bool AbsoluteMatrixStale() const { return FAbsoluteMatrixStale; }
  // Writes the cache as it is, without making it stale: a proxy draws its source in its own place so.
  void PutAbsoluteMatrix(const TdxMatrix& M) { FAbsoluteMatrix = M; }
  TdxMatrix GetInverseAbsoluteMatrix();
  TdxVector GetAbsoluteXAxis() { return Row(0); }
  TdxVector GetAbsoluteYAxis() { return Row(1); }
  TdxVector GetAbsoluteZAxis() { return Row(2); }
  TdxVector GetAbsolutePosition() { return Row(3); }
  // All four components are used: a direction (W = 0) is not translated.
  virtual TdxVector LocalToAbsolute(const TdxVector& V);
  virtual TdxVector AbsoluteToLocal(const TdxVector& V);
  virtual TdxPoint LocalToAbsolutePoint(const TdxPoint& P);
  virtual TdxPoint AbsoluteToLocalPoint(const TdxPoint& P);

  // Size.
  float Width() const { return FWidth; }
  virtual void SetWidth(float Value);
  float Height() const { return FHeight; }
  virtual void SetHeight(float Value);
  float Depth() const { return FDepth; }
  virtual void SetDepth(float Value);
  // Stores the sizes directly: nothing realigns, repaints or rebuilds a body.
  void PutSize(float AWidth, float AHeight, float ADepth);

  // Opacity.
  float Opacity() const { return FOpacity; }
  void SetOpacity(float Value);
  virtual void RecalcOpacity();
  virtual float GetAbsoluteOpacity();

  // Flags.
  bool Visible() const { return FVisible; }
  virtual void SetVisible(bool Value);
  bool ZWrite() const { return FZWrite; }
  void SetZWrite(bool Value);
  bool HitTest() const { return FHitTest; }
  void SetHitTest(bool Value) { FHitTest = Value; }
  bool Locked() const { return FLocked; }
  void SetLocked(bool Value) { FLocked = Value; }
  bool DesignHide() const { return FDesignHide; }
  void SetDesignHide(bool Value) { FDesignHide = Value; }
  bool TwoSide() const { return FTwoSide; }
  void SetTwoSide(bool Value) { FTwoSide = Value; }
  bool ShowHint() const { return FShowHint; }
  void SetShowHint(bool Value) { FShowHint = Value; }
  const std::u16string& Hint() const { return FHint; }
  void SetHint(const std::u16string& Value) { FHint = Value; }
  TdxDragMode DragMode() const { return FDragMode; }
  void SetDragMode(TdxDragMode Value) { FDragMode = Value; }
  bool DragDisableHighlight() const { return FDragDisableHighlight; }
  void SetDragDisableHighlight(bool Value) { FDragDisableHighlight = Value; }
  TCursor Cursor() const { return FCursor; }
  void SetCursor(TCursor Value) { FCursor = Value; }
  bool CanFocused() const { return FCanFocused; }
  void SetCanFocused(bool Value) { FCanFocused = Value; }
  bool IsVisible() const { return FVisible; }
  bool IsMouseOver() const { return FIsMouseOver; }
  bool IsFocused() const { return FIsFocused; }
  bool IsDragOver() const { return FIsDragOver; }
  TdxAlign Align() const { return FAlign; }
  void SetAlign(TdxAlign Value);
  TdxProjection Projection() const { return FProjection; }
  void SetProjection(TdxProjection Value);
  TdxBounds& Margins() const { return *FMargins; }
  void SetMargins(const TdxBounds& Value) { FMargins->Assign(&Value); }
  TdxBounds& Padding() const { return *FPadding; }
  void SetPadding(const TdxBounds& Value) { FPadding->Assign(&Value); }

  // Physics: the engine is reached through the scene only, and everything is skipped without one.
  bool Dynamic() const { return FDynamic; }
  void SetDynamic(bool Value);
  bool Collider() const { return FCollider; }
  void SetCollider(bool Value);
  bool ColliseTrack() const { return FColliseTrack; }
  void SetColliseTrack(bool Value) { FColliseTrack = Value; }
  int32_t Body() const { return FBody; }
  virtual void CreateBody();
  virtual void DestroyBody();
  void RecreateBody();
  void CreateBodies();
  virtual void DoCollision(TdxVisualObject* CollisionObject, const TdxVector& Point, const TdxVector& Normal);
  TEvent<TPersistent*, TdxVisualObject*, TdxVector, TdxVector> OnCollision;

  // Drawing and picking hooks; the renderer of a subtree drives them.
  virtual void ApplyLights();
  // Fires OnBeforePaint; layers prepare their buffers here.
  virtual void BeforePaint();
  // Draws the object in its local frame (the canvas matrix is already its absolute matrix).
  virtual void Render() {}
  virtual void AfterPaint() {}
  // Draws the visible children and their subtrees, first to last, each with its own depth-write, projection and
  // culling states, and the drag highlight around a child something is dragged over.
  virtual void RenderChildren();
  // A hook for subclasses that walk their visual children.
  virtual void VisitVisualChildren();
  // The pixels of the object's own box (children not included) on the canvas it draws with; empty (Left above
  // Right) without a canvas.
  TvxRect ScreenBounds();
  // Renders this object and its subtree, as the scene's camera sees it, into ABitmap sized so that the object's
  // on-screen extent fills at most AWidth x AHeight (each side within MaxTextureSize). An object not on screen
  // leaves ABitmap as it was. Rows come out bottom row first.
  void RenderToBitmap(TdxBitmap& ABitmap, int32_t AWidth, int32_t AHeight, uint32_t AClearColor);
  // The same into a vector bitmap, rows top to bottom. AAutoFit fits the visible pixels into exactly
  // AWidth x AHeight, centred on AClearColor; nothing visible (or a single pixel) leaves ABitmap untouched.
  // ATarget, when given, is rendered through and kept by the caller: its canvas, GL context and the textures
  // uploaded into it serve the next render too, so a batch pays for them once. Without it each render makes its own.
  void PaintToBitmap(TvxBitmap& ABitmap, int32_t AWidth, int32_t AHeight, uint32_t AClearColor, bool AAutoFit,
                     TdxBitmap* ATarget = nullptr);
  // The auto-fitted PaintToBitmap in its two steps, so that a caller may prepare the scene for the size the
  // picture is rendered at (APlan.Scale) before it is. PlanFit renders the extent small to find what shows;
  // false when nothing (or a single pixel) does. PaintFitted renders APlan into ABitmap, AWidth x AHeight.
  // The picture is rendered in bands of at most BandPixels, AStep running between them: a caller keeps its
  // window answering through a large render, whose read-back is never whole at once. AScratch, when given, holds
  // the render before it is fitted, and is kept for the next one: a batch takes no fresh pages for it per picture.
  // PlanFit runs AStep too once the target's canvas is made and once its framebuffer has the probe's size.
  static constexpr int32_t ProbeSide = 1024;
  static constexpr int64_t BandPixels = int64_t(1) << 20;
  bool PlanFit(int32_t AWidth, int32_t AHeight, TdxFitPlan& APlan, TdxBitmap* ATarget = nullptr,
               const std::function<void()>& AStep = {});
  void PaintFitted(const TdxFitPlan& APlan, TvxBitmap& ABitmap, int32_t AWidth, int32_t AHeight,
                   uint32_t AClearColor, TdxBitmap* ATarget = nullptr, const std::function<void()>& AStep = {},
                   TvxBitmap* AScratch = nullptr);
  // PaintFitted's two steps, for a render fitted over more than one background: RenderFitted renders APlan into
  // AScratch and answers the part of it that shows (no area when nothing does); FitRendered draws that part fitted
  // into each target, AWidth x AHeight, a band at a time, telling ABand each band's rows [Top, Bottom) once all
  // targets hold them. The scratch's rows are let go of as the bands pass them: its pixels serve that one fitting.
  TvxRect RenderFitted(const TdxFitPlan& APlan, int32_t AWidth, int32_t AHeight, TdxBitmap& ATarget,
                       TvxBitmap& AScratch, const std::function<void()>& AStep = {});
  // Gives ATarget's framebuffer the size RenderFitted's first band of APlan takes, which later bands keep: the
  // driver clears a larger framebuffer's storage as it makes it, which a caller can have done while it waits.
  void PrepareRenderFitted(const TdxFitPlan& APlan, TdxBitmap& ATarget);
  static void FitRendered(TvxBitmap& AScratch, const TvxRect& ASource, const std::vector<TdxFitTarget>& ATargets,
                          int32_t AWidth, int32_t AHeight, const std::function<void()>& AStep = {},
                          const std::function<void(int32_t Top, int32_t Bottom)>& ABand = {});
  // ARegion rendered fitted into AWidth x AHeight, its proportions kept (as RenderRegionToBitmap renders it), into
  // AOut, top row first, band by band.
  void RenderInBands(TdxBitmap& ATarget, const TvxRect& ARegion, int32_t AWidth, int32_t AHeight, TvxBitmap& AOut,
                     const std::function<void()>& AStep = {});
  // RenderToBitmap of a part of the screen (in the pixels ScreenBounds gives) in place of the object's extent.
  void RenderRegionToBitmap(TdxBitmap& ABitmap, const TvxRect& ARegion, int32_t AWidth, int32_t AHeight,
                            uint32_t AClearColor);
  TdxPaintEvent OnBeforePaint;
  TdxPaintEvent OnPaint;
  // The ray in local coordinates, its direction of length 1; the hit in absolute ones. In the base every ray hits,
  // at the object's absolute position; objects with a shape answer by it.
  virtual bool RayCastIntersect(const TdxVector& RayPos, const TdxVector& RayDir, TdxVector& Intersection);
  // Whether the object takes part in picking: its HitTest.
  virtual bool CheckHitTest() { return FHitTest; }
  // The nearest object of this subtree with AProjection hit by the ray through pixel (X, Y) of the canvas it draws
  // with, nearer than Distance, which is lowered to the hit's distance (from the ray's origin for the screen
  // projection, from the camera for the camera projection). Any hit in the subtree wins over the object itself;
  // an object that is not Visible hides its subtree. Nil when nothing nearer is hit.
  TdxVisualObject* FindObjectByRay(TdxProjection AProjection, float X, float Y, float& Distance);
  // The same walk for a drag at pixel P: an object hit nearer than Distance lowers it, and is the answer only when
  // its DragOver accepts Data; a nearer object that refuses still hides those behind it.
  TdxVisualObject* FindDragTargetByRay(const TdxPoint& P, TdxProjection AProjection, const TdxDragObject& Data,
                                       float& Distance);

  // Input, as the scene hands it over: the pointer's point, and its ray in the object's own frame. Handlers may
  // free the object; nothing touches it after that.
  virtual void MouseDown(TMouseButton Button, TShiftState Shift, float X, float Y, const TdxVector& RayPos,
                         const TdxVector& RayDir);
  // Dx and Dy are the movement since the last move; the scene passes 0 for both.
  virtual void MouseMove(TShiftState Shift, float X, float Y, float Dx, float Dy, const TdxVector& RayPos,
                         const TdxVector& RayDir);
  virtual void MouseUp(TMouseButton Button, TShiftState Shift, float X, float Y, const TdxVector& RayPos,
                       const TdxVector& RayDir);
  virtual void MouseWheel(TShiftState Shift, int32_t WheelDelta, bool& Handled);
  virtual void KeyDown(uint16_t& Key, char16_t& KeyChar, TShiftState Shift);
  virtual void KeyUp(uint16_t& Key, char16_t& KeyChar, TShiftState Shift);
  virtual void MouseEnter();
  virtual void MouseLeave();
  virtual void EnterFocus();
  virtual void KillFocus();
  virtual void Click();
  virtual void DblClick();
  // Pops the PopupMenu up at the screen point P, for this object.
  virtual void ContextMenu(const TvxPoint& P);
  virtual void DragEnter(const TdxDragObject& Data, const TdxPoint& Point);
  virtual void DragOver(const TdxDragObject& Data, const TdxPoint& Point, bool& Accept);
  virtual void DragDrop(const TdxDragObject& Data, const TdxPoint& Point);
  virtual void DragLeave();
  // True when the object filled in the hint itself; otherwise the scene shows Hint.
  virtual bool HintShow(TdxHintInfo& Info);
  // Appends this object, when Visible, and the tab order of its visible visual children; a vector layer appends
  // its vector controls instead. Entries are 3D or vector objects.
  virtual void GetTabOrderList(std::vector<TPersistent*>& AList);
  // The entry of the tab-order list that holds the keyboard focus while this object has the scene's: the object
  // itself; a vector layer answers its focused vector object (nil for none).
  virtual TPersistent* FocusedTabEntry() { return this; }
  void SetCapture();
  void ReleaseCapture();
  // Asks the scene for the keyboard focus, when the object may take it.
  void SetFocus();

  bool AutoCapture() const { return FAutoCapture; }
  void SetAutoCapture(bool Value) { FAutoCapture = Value; }
  // Not owned; nil once the menu is freed.
  TPopupMenu* PopupMenu() const { return FPopupMenu.Get(); }
  void SetPopupMenu(TPopupMenu* Value) { FPopupMenu.Reset(Value); }
  // A left press is waiting for its release (a click), or the press of a double click was seen.
  bool Pressed() const { return FPressed; }
  bool DoubleClicked() const { return FDoubleClicked; }
  // The button went up elsewhere: the press ends without a click.
  void CancelPress() {
    FPressed = false;
    FDoubleClicked = false;
  }

  TdxMouseEvent OnMouseDown;
  TdxMouseMoveEvent OnMouseMove;
  TdxMouseEvent OnMouseUp;
  TdxMouseWheelEvent OnMouseWheel;
  TNotifyEvent OnClick;
  TNotifyEvent OnDblClick;
  TdxKeyEvent OnKeyDown;
  TdxKeyEvent OnKeyUp;
  TdxDragEnterEvent OnDragEnter;
  TdxDragOverEvent OnDragOver;
  TdxDragDropEvent OnDragDrop;
  TdxDragLeaveEvent OnDragLeave;
  // The canvas drawn on: the off-screen one while set, else the scene's.
  TdxCanvas* GetCanvas();
  TdxCanvas* OverrideCanvas() const { return FOverrideCanvas; }
  // On this object and every visual descendant; nil gives them back to the scene's canvas.
  void SetOverrideCanvas(TdxCanvas* Value);

  // Lays out the visual children: the 3D pass places them by Align in this object's box, the layer pass docks
  // screen layers by LayerAlign in this layer or in the scene's pixels. The scene calls it on its root when resized.
  virtual void Realign();
  // Asks the scene for a frame, unless hidden, detached, being freed or in a scene that draws continuously.
  void Repaint();

 protected:
  void Teardown() override;
  bool EnteredByTriggerWalks() override { return FLocked && !FHitTest; }
  // The body CreateBody asks the engine for: a box of ASize; round solids ask for their own shape.
  virtual int32_t CreatePhysicsBody(TdxPhysics& APhysics, const TdxVector& ASize);
  // Layers docked inside their parent realign it when shown.
  virtual bool IsDockedLayer() const { return false; }
  void SetIsMouseOver(bool Value) { FIsMouseOver = Value; }
  void SetIsFocused(bool Value) { FIsFocused = Value; }
  void SetIsDragOver(bool Value) { FIsDragOver = Value; }

 private:
  TdxVector Row(int R);
  void RotateAxisChanged(int Axis);
  // All angles set at once (a vector, a point text, Assign): turns as if X, Y and Z had been set in turn. While
  // loading it waits for Loaded, where an orientation read from the stream holds over the angles.
  void RotateAngleChanged();
  void TurnToAngles();
  void SizeChanged();
  void ReadQuanternion(const std::string& Text);
  std::string WriteQuanternion() const;
  void PaddingChanged(TPersistent* Sender);
  void MarginsChanged(TPersistent* Sender);
  // Depth write, projection and culling as this object asks for them.
  void ApplyOwnRenderStates(TdxCanvas& ACanvas);
  // The two passes of Realign.
  void AlignChildren3D();
  void DockLayers();
  // The object's own ray test for pixel (X, Y) in its projection: its distance along the rules of the ray search.
  bool OwnRayHit(float X, float Y, float& Distance);
  // IsMouseOver, IsFocused or IsDragOver changed: its trigger animations, and a frame.
  void StateChanged(const char* ATrigger);

  bool FVisible = true;
  bool FHitTest = true;
  TdxAlign FAlign = dxNone;
  bool FLocked = false;
  TdxCanvas* FOverrideCanvas = nullptr;
  std::unique_ptr<TdxPosition> FPosition;
  TdxQuaternion FQuaternion = IdentityQuaternion;
  std::unique_ptr<TdxPosition> FRotateAngle;
  bool FAnglesReadWhole = false;
  bool FOrientationRead = false;
  TdxVector FAnglesBeforeRead{0, 0, 0, 1};
  std::unique_ptr<TdxPosition> FScale;
  bool FCanFocused = false;
  bool FIsMouseOver = false;
  bool FIsFocused = false;
  bool FZWrite = true;
  TdxProjection FProjection = dxProjectionCamera;
  std::unique_ptr<TdxPosition> FVelocity;
  bool FDynamic = false;
  bool FCollider = false;
  bool FColliseTrack = false;
  std::unique_ptr<TdxBounds> FMargins;
  std::unique_ptr<TdxBounds> FPadding;
  bool FDesignHide = false;
  bool FTwoSide = false;
  TdxDragMode FDragMode = dxDragManual;
  bool FDragDisableHighlight = false;
  bool FIsDragOver = false;
  bool FShowHint = false;
  std::u16string FHint;
  bool FAutoCapture = false;
  TWeak<TPopupMenu> FPopupMenu;
  bool FPressed = false;
  bool FDoubleClicked = false;
  TCursor FCursor = crDefault;
  float FHeight = 1;
  float FWidth = 1;
  float FDepth = 1;
  // The sizes the last 3D pass (or loading) saw: corner and scale children follow the change since.
  float FLastWidth = 1;
  float FLastHeight = 1;
  float FLastDepth = 1;
  bool FRealigning = false;
  TdxMatrix FLocalMatrix = IdentityMatrix3D;
  TdxMatrix FAbsoluteMatrix = IdentityMatrix3D;
  bool FAbsoluteMatrixStale = true;
  int32_t FBody = 0;
  float FOpacity = 1;
  float FAbsoluteOpacity = 1;
  bool FAbsoluteOpacityStale = true;
};
