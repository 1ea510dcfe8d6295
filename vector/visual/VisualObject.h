#pragma once
// The base of every vector object that takes room on screen: its geometry (position, scale, rotation about a
// centre given as a fraction of its size, width and height), the matrices to its parent's and the host's
// coordinates, the rectangles a repaint covers, and its absolute opacity and enabled state. Derived values are
// cached and recomputed on the next read after something marked them stale.
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "classlib/Cursors.h"
#include "classlib/Input.h"
#include "classlib/PopupMenu.h"
#include "foundation/Bitmap.h"
#include "foundation/Bounds.h"
#include "foundation/Geometry.h"
#include "model/Object.h"
#include "visual/Effect.h"
#include "visual/PaintBudget.h"

class TvxCanvas;
class TvxEffect;
class TvxRectangle;
// Fired after an object and its children were painted: the sender, the canvas and the sender's local rect.
using TOnPaintEvent = TEvent<TPersistent*, TvxCanvas*, const TvxRect&>;

// How the parent places the object among its siblings.
enum TvxAlign {
  vaNone,
  vaTopLeft,
  vaTopRight,
  vaBottomLeft,
  vaBottomRight,
  vaTop,
  vaLeft,
  vaRight,
  vaBottom,
  vaMostTop,
  vaMostBottom,
  vaMostLeft,
  vaMostRight,
  vaClient,
  vaContents,
  vaCenter,
  vaVertCenter,
  vaHorzCenter,
  vaHorizontal,
  vaVertical,
  vaScale,
  vaFit,
  vaFitLeft,
  vaFitRight
};
template <>
const TEnumNames& EnumNames<TvxAlign>();

// Which way a control or a layout runs: tracks, bars, grids.
enum TvxOrientation { vgHorizontal, vgVertical };
template <>
const TEnumNames& EnumNames<TvxOrientation>();

enum TvxDragMode { vgDragManual, vgDragAutomatic };
template <>
const TEnumNames& EnumNames<TvxDragMode>();

// What a drag carries; passed by reference to the drag operations and events.
struct TvxDragObject {
  TPersistent* Source = nullptr;      // the dragged object, not owned
  std::vector<std::u16string> Files;  // the paths of a drag of files from the desktop
  TVariant Data;                      // free for the application
};

// Mouse events give local coordinates; drag events give host coordinates. Key events carry no sender.
using TvxMouseEvent = TEvent<TPersistent*, TMouseButton, TShiftState, float, float>;
using TvxMouseMoveEvent = TEvent<TPersistent*, TShiftState, float, float, float, float>;
using TvxMouseWheelEvent = TEvent<TPersistent*, TShiftState, int32_t, TvxPoint, bool&>;
using TvxKeyEvent = TEvent<uint16_t&, char16_t&, TShiftState>;
using TvxDragEnterEvent = TEvent<TPersistent*, const TvxDragObject&, TvxPoint>;
using TvxDragOverEvent = TEvent<TPersistent*, const TvxDragObject&, TvxPoint, bool&>;
using TvxDragDropEvent = TvxDragEnterEvent;
using TvxDragLeaveEvent = TNotifyEvent;

// The object a drag hovers over, whichever host shows it (one drag exists at a time). It reads nil once that
// object is freed, so a drop never reaches freed memory.
TvxVisualObject* SceneDragTarget();
void SetSceneDragTarget(TvxVisualObject* Value);

class TvxVisualObject : public TvxObject {
  DECLARE_CLASS(TvxVisualObject, TvxObject)
  static void DescribeClass(TClassBuilder<TvxVisualObject>& c);

 public:
  explicit TvxVisualObject(TComponent* AOwner);

  // Geometry. Position, Scale and RotateCenter rebuild the local matrix whenever they change.
  TvxPosition& Position() const { return *FPosition; }
  void SetPosition(const TvxPosition& Value) { FPosition->Assign(&Value); }
  TvxPosition& Scale() const { return *FScale; }
  void SetScale(const TvxPosition& Value) { FScale->Assign(&Value); }
  // A fraction of (Width, Height).
  TvxPosition& RotateCenter() const { return *FRotateCenter; }
  void SetRotateCenter(const TvxPosition& Value) { FRotateCenter->Assign(&Value); }
  // Degrees, stored normalised; positive turns clockwise on screen.
  float RotateAngle() const { return FRotateAngle; }
  void SetRotateAngle(float Value);
  float Width() const { return FWidth; }
  virtual void SetWidth(float Value);
  float Height() const { return FHeight; }
  virtual void SetHeight(float Value);
  // The size at the last alignment.
  float LastWidth() const { return FLastWidth; }
  float LastHeight() const { return FLastHeight; }
  void SetBounds(float X, float Y, float AWidth, float AHeight);
  // Editors' resize: R in the object's own coordinates becomes its new extent.
  virtual void SetBoundsRect(const TvxRect& R);
  // Stores the size and nothing else: no repaint, realign or matrix rebuild.
  void SetSizeSilent(float AWidth, float AHeight);

  // Inner spacing for aligned children; outer spacing the parent keeps around the object.
  TvxBounds& Margins() const { return *FMargins; }
  void SetMargins(const TvxBounds& Value) { FMargins->Assign(&Value); }
  TvxBounds& Padding() const { return *FPadding; }
  void SetPadding(const TvxBounds& Value) { FPadding->Assign(&Value); }
  TvxAlign Align() const { return FAlign; }
  virtual void SetAlign(TvxAlign Value);
  bool DisableAlign() const { return FDisableAlign; }
  void LockRealign() { FDisableAlign = true; }
  void UnlockRealign() { FDisableAlign = false; }
  // Lays out the visual children by their Align in the size less the Margins, each child's outer rectangle
  // (size plus Padding) placed, then realigns every child whose size it changed.
  void Realign() override;

  // Matrices and coordinates.
  const TvxMatrix& LocalMatrix() const { return FLocalMatrix; }
  // Rebuilds the local matrix and repaints the area before and after; the change event of the geometry values.
  void MatrixChanged(TPersistent* Sender);
  virtual TvxMatrix GetAbsoluteMatrix();
  // Between this object and its children; the identity here.
  virtual TvxMatrix GetChildrenMatrix();
  // The identity when the absolute matrix is singular.
  TvxMatrix GetInverseAbsoluteMatrix();
  // The scales of the object and its visual ancestors multiplied; rotation is not taken into account.
  virtual TvxPoint GetAbsoluteScale();
  virtual void RecalcAbsolute();
  // Brings the absolute matrices of the whole subtree up to date.
  void UpdateAbsoluteMatrices();
  virtual TvxPoint LocalToAbsolute(const TvxPoint& P);
  virtual TvxPoint AbsoluteToLocal(const TvxPoint& P);
  // Directions: the translation does not apply.
  virtual TvxVector LocalToAbsoluteVector(const TvxVector& V);
  virtual TvxVector AbsoluteToLocalVector(const TvxVector& V);

  // Rectangles: own coordinates unless said otherwise.
  virtual TvxRect GetLocalRect();
  virtual TvxRect GetBoundsRect();
  virtual TvxRect GetClipRect();
  // The local rectangle offset by Position, in the parent's coordinates (neither scaled nor rotated).
  virtual TvxRect GetParentedRect();
  // The bounds of the four mapped corners, host coordinates.
  virtual TvxRect GetAbsoluteRect();
  // The local rectangle united with the room each enabled effect takes (the growths do not add up).
  virtual TvxRect GetEffectsRect();
  // What the object's own painting may cover, in its coordinates: its rectangle, unless it draws beyond.
  virtual TvxRect GetInkRect();
  // Host coordinates: the absolute rectangle and, unless ClipChildren, those of the visible children.
  TvxRect GetChildrenRect();
  // The area a repaint of the object must cover, host coordinates.
  virtual TvxRect GetUpdateRect();
  void InvalidateUpdateRect() override;

  // Opacity and enabled state.
  float Opacity() const { return FOpacity; }
  // Clamped to 0 .. 1.
  void SetOpacity(float Value);
  // The parent's times the own, dimmed by 0.8 at each level that is not absolutely enabled (the host's root
  // and its direct children excepted).
  virtual float GetAbsoluteOpacity();
  void RecalcOpacity() override;
  bool Enabled() const { return FEnabled; }
  void SetEnabled(bool Value);
  // False under a disabled visual ancestor. A focused object found disabled loses the focus.
  virtual bool GetAbsoluteEnabled();
  void RecalcEnabled();

  // Repaint.
  bool Visible() const { return FVisible; }
  // Virtual for objects that keep their own wish apart from what they show (a tree item under a collapsed one).
  virtual void SetVisible(bool Value);
  // Stores the flag and nothing else: no triggers, no repaint.
  void SetVisibleSilently(bool Value) { FVisible = Value; }
  // False when the object or a visual ancestor is hidden.
  bool IsVisibleWithParents() const;
  // Asks the host to paint the update rectangle again.
  void Repaint() override;
  // Asks the host to paint again only where a change within AParts (own coordinates) shows: those parts, and the
  // parts of the object's effect pictures that they alter. The whole object when an ancestor's effect picture
  // holds it too.
  void RepaintParts(std::span<const TvxRect> AParts);
  // The first child that is visual and clips its parent.
  TvxVisualObject* FindClipParentChild() const;
  bool EffectsDirty() const { return FEffectsDirty; }
  void SetEffectsDirty() override { FEffectsDirty = true; }
  // Something this object or its subtree shows may have changed: the pictures are rendered again at the next
  // paint, and filtered again only when what their effects draw from turns out changed.
  bool EffectSourcesStale() const { return FEffectSourcesStale; }

  // Painting, clipping and the effect caches. Paint and its neighbours draw in local coordinates on GetCanvas, its
  // matrix already the absolute matrix; a parent's PaintChildren runs them, applying the effects around them.
  TOnPaintEvent OnPaint;
  // Styles the controls below, children first. Children that this object clips away entirely are left for their
  // first paint: a long list styles the items it shows, not all it holds.
  virtual void ApplyResource();
  // Whether an ancestor that clips its children shows nothing of this object: one scrolled out of view.
  bool ClippedOut();
  virtual void BeforePaint() {}
  virtual void Paint() {}
  virtual void AfterPaint() {}
  virtual void PaintChildren();
  // The canvas PaintTo hands down, else the host's, else nil.
  TvxCanvas* GetCanvas() const;
  TvxCanvas* TempCanvas() const { return FTempCanvas; }
  // Both set the whole visual subtree.
  void SetTempCanvas(TvxCanvas* Value);
  // Set while the object is painted into another canvas: matrix changes then request no repaint.
  bool PaintingToCanvas() const { return FPaintingToCanvas; }
  void SetPaintingToCanvas(bool Value);
  // Renders the object and its subtree into ACanvas so that its local rect fills ARect, AParent standing in as its
  // parent; the object's own effects are not drawn. Every temporary change is undone, also when painting throws.
  void PaintTo(TvxCanvas* ACanvas, const TvxRect& ARect, TvxObject* AParent = nullptr);
  // Marks this object's effect cache stale and those of its ancestors that have effects of their own; an object
  // without effects marks nothing.
  void UpdateEffects();
  // Frees the cached pictures of this object's effects and its descendants', which the next paint makes again: for
  // a painting whose pictures serve nothing more (a layer painted whole at an export's detail).
  void ForgetEffectPictures();
  // Draws each enabled effect's picture, from its cache while that is valid and covers what the target shows.
  // Pictures are made only of the part the target shows, grown by how far the effect reaches.
  void ApplyEffects();
  // Some effect child is enabled or has a trigger; cached.
  bool HasEffect() override;
  bool HasDisablePaintEffect() const;
  bool HasDrawAfterEffect() const;
  // The cached picture of AEffect, nil before its first rebuild; each effect has its own.
  TvxBitmap* EffectBitmap(const TvxEffect* AEffect) const;
  // Which part of the whole picture of AEffect the cached picture is, in the whole picture's pixels.
  TvxPixelRect EffectBitmapPart(const TvxEffect* AEffect) const;

 private:
  // Where an effect's whole picture lies: D in local units, at the absolute scale S, Whole pixels large.
  struct TEffectGeometry {
    TvxRect D;
    TvxPoint S;
    TvxPixelRect Whole;
    // The host's detail the picture is made at.
    float Detail = 1;
  };
  struct TEffectCache {
    TvxEffect* Effect = nullptr;  // compared only: an entry for a removed effect is dropped at the next rebuild
    std::unique_ptr<TvxBitmap> Bitmap;
    TPaintPixels Pixels;
    TEffectGeometry Geometry;
    TvxPixelRect Shown;   // the part the picture was made for
    TvxPixelRect Source;  // the part rendered
    TvxPixelRect Result;  // the part the filtered bitmap is
    uint64_t SourceHash = 0;  // of what the effect draws from in the rendering
    uint64_t EffectChanges = 0;  // the effect's change count the picture was filtered at
    // The rendering the picture was filtered from, kept once a picture is made again at the same geometry (a
    // setting being dragged): the next rebuild filters again only where the rendering changed.
    std::unique_ptr<TvxBitmap> Rendering;
    TPaintPixels RenderingPixels;
    // The rendering before that one, which the next step renders into.
    std::unique_ptr<TvxBitmap> Spare;
    TPaintPixels SparePixels;
  };
  // A change of what this object shows changes the pictures of its own effects and its ancestors'.
  void MarkEffectSourcesStale();
  // False when the effect's picture would have no pixels.
  bool GetEffectGeometry(TvxEffect* AEffect, TEffectGeometry& AGeometry);
  // The part of the whole picture that falls on ACanvas's target.
  TvxPixelRect ShownPart(const TEffectGeometry& AGeometry, TvxCanvas* ACanvas);
  const TEffectCache* FindEffectCache(const TvxEffect* AEffect) const;
  // Every enabled effect has a picture for what the target shows.
  bool EffectCachesCover(TvxCanvas* ACanvas);
  // Draws the cached pictures as they are; the rebuild renders each one anew, and filters it unless only its
  // sources were stale and it drew from the same pixels as before.
  void DrawEffectCaches(TvxCanvas* ACanvas);
  void DrawEffectCache(TvxCanvas* ACanvas, const TEffectCache& ACache);
  void RebuildEffectCaches(TvxCanvas* ACanvas);
  // Filters ACache's picture again where ARendering differs from the rendering kept in it, and keeps ARendering.
  // False when the changed parts would cost about as much as the whole; the caller then filters it whole.
  bool RefilterChangedParts(TEffectCache& ACache, TvxEffect& AEffect, std::unique_ptr<TvxBitmap>& ARendering,
                            TPaintPixels& APixels, TvxCanvas* ACanvas);
  // Filters ACache's picture again from ARendering where a change within AChanged (whole picture pixels) alters
  // it. False when that would cost about as much as the whole, or memory ran out (the picture may then be half
  // made).
  bool RefilterParts(TEffectCache& ACache, TvxEffect& AEffect, const std::vector<TvxPixelRect>& AChanged,
                     const TvxBitmap& ARendering, TvxCanvas* ACanvas);
  enum class TKnownParts { NotUsed, Made, Dropped };
  // Only the parts that RepaintParts named changed since the picture was made: those alone are rendered into the
  // kept rendering and filtered again. NotUsed leaves the cache as it was; Dropped means it could not be made.
  TKnownParts RemakeKnownParts(TEffectCache& ACache, TvxEffect& AEffect);
  // Marks the update rects of the subtree and the parent stale, also those already read while it was painted.
  void ForceUpdateRectsStale();
  // Writes Position and Scale without their change events; the caller rebuilds the matrix.
  void SetGeometrySilently(const TvxPoint& APosition, const TvxPoint& AScale);
  void PaintChild(TvxVisualObject* AChild, TvxCanvas* ACanvas);
  void DrawDragHighlight(TvxCanvas* ACanvas);

  std::vector<TEffectCache> FEffectCaches;
  TvxCanvas* FTempCanvas = nullptr;

 public:
  // Plain flags.
  bool ClipChildren() const { return FClipChildren; }
  void SetClipChildren(bool Value);
  bool ClipParent() const { return FClipParent; }
  void SetClipParent(bool Value) { FClipParent = Value; }
  bool CanClipped() const { return FCanClipped; }
  void SetCanClipped(bool Value) { FCanClipped = Value; }
  bool HitTest() const { return FHitTest; }
  void SetHitTest(bool Value) { FHitTest = Value; }
  bool Locked() const { return FLocked; }
  void SetLocked(bool Value) { FLocked = Value; }
  void SetLockedRecursive();
  // Kept with the layout; without effect while the system runs.
  bool DesignHide() const { return FDesignHide; }
  void SetDesignHide(bool Value) { FDesignHide = Value; }
  void SetDesignHideRecursive(bool Value);
  // A platform cursor identifier; 0 is the default cursor.
  TCursor Cursor() const { return FCursor; }
  void SetCursor(TCursor Value);
  TvxDragMode DragMode() const { return FDragMode; }
  void SetDragMode(TvxDragMode Value) { FDragMode = Value; }
  bool DragDisableHighlight() const { return FDragDisableHighlight; }
  void SetDragDisableHighlight(bool Value) { FDragDisableHighlight = Value; }
  const std::u16string& Hint() const { return FHint; }
  void SetHint(const std::u16string& Value) { FHint = Value; }
  bool ShowHint() const { return FShowHint; }
  void SetShowHint(bool Value) { FShowHint = Value; }
  bool CanFocused() const { return FCanFocused; }
  void SetCanFocused(bool Value) { FCanFocused = Value; }
  bool AutoCapture() const { return FAutoCapture; }
  void SetAutoCapture(bool Value) { FAutoCapture = Value; }
  bool IsMouseOver() const { return FIsMouseOver; }
  bool IsFocused() const { return FIsFocused; }
  bool IsDragOver() const { return FIsDragOver; }

  // Input. X and Y of the mouse operations are local coordinates; points named absolute are host coordinates.
  // Handlers may free the object: nothing touches it after a handler that did.
  // Strictly inside: a point on the edge is outside.
  virtual bool PointInObject(float X, float Y);
  // The topmost visible object under the absolute point, children first; nil when none.
  virtual TvxVisualObject* ObjectAtPoint(float X, float Y);
  // The innermost object under the absolute point whose DragOver accepts Data.
  TvxVisualObject* FindDragTarget(const TvxPoint& P, const TvxDragObject& Data);
  virtual void MouseDown(TMouseButton Button, TShiftState Shift, float X, float Y);
  virtual void MouseMove(TShiftState Shift, float X, float Y, float Dx, float Dy);
  virtual void MouseUp(TMouseButton Button, TShiftState Shift, float X, float Y);
  virtual void MouseWheel(TShiftState Shift, int32_t WheelDelta, bool& Handled);
  virtual void MouseEnter();
  virtual void MouseLeave();
  virtual void Click();
  virtual void DblClick();
  virtual void KeyDown(uint16_t& Key, char16_t& KeyChar, TShiftState Shift);
  virtual void KeyUp(uint16_t& Key, char16_t& KeyChar, TShiftState Shift);
  // Offers the key to the visible, enabled children until one takes it (sets it to 0).
  virtual void DialogKey(uint16_t& Key, TShiftState Shift);
  // P in screen pixels.
  virtual void ContextMenu(const TvxPoint& P);
  void SetCapture();
  void ReleaseCapture();
  void SetFocus();
  virtual void ChildFocused(TvxVisualObject* AObject);
  virtual void EnterFocus();
  virtual void KillFocus();
  virtual void BeginAutoDrag();
  virtual void DragEnter(const TvxDragObject& Data, const TvxPoint& Point);
  // Accept is left as the caller set it when no handler is assigned.
  virtual void DragOver(const TvxDragObject& Data, const TvxPoint& Point, bool& Accept);
  virtual void DragDrop(const TvxDragObject& Data, const TvxPoint& Point);
  virtual void DragLeave();
  // Nil once the menu is freed.
  TPopupMenu* PopupMenu() const { return FPopupMenu.Get(); }
  void SetPopupMenu(TPopupMenu* Value) { FPopupMenu.Reset(Value); }
  // Focus changes then run no "IsFocused" triggers.
  bool DisableFocusEffect() const { return FDisableFocusEffect; }
  void SetDisableFocusEffect(bool Value) { FDisableFocusEffect = Value; }
  // A left press waits for its release to become a click; the second press of a double click gives none.
  bool ClickPressed() const { return FClickPressed; }
  bool DblClickPressed() const { return FDblClickPressed; }

  TvxDragEnterEvent OnDragEnter;
  TvxDragLeaveEvent OnDragLeave;
  TvxDragOverEvent OnDragOver;
  TvxDragDropEvent OnDragDrop;
  TvxKeyEvent OnKeyDown;
  TvxKeyEvent OnKeyUp;
  TNotifyEvent OnClick;
  TNotifyEvent OnDblClick;
  TvxMouseEvent OnMouseDown;
  TvxMouseMoveEvent OnMouseMove;
  TvxMouseEvent OnMouseUp;
  TvxMouseWheelEvent OnMouseWheel;
  TNotifyEvent OnMouseEnter;
  TNotifyEvent OnMouseLeave;

  // Tab order: the visual children in the order the keyboard focus visits them.
  // Depth first, each object before its children; visibility and the enabled state are the hosts' to test.
  void GetTabOrderList(std::vector<TvxVisualObject*>& AList, bool AChildren) const;
  // The place in the parent's tab list, -1 when not listed or under a non-visual parent.
  int16_t GetTabOrder() const;
  // While loading only remembered, and applied by the parent's Loaded.
  void SetTabOrder(int16_t Value);
  // Clamped to the list.
  void MoveInTabList(int16_t Value);
  // Values out of range are ignored; of two children with the same value the later wins.
  void ApplyTabOrders();

  // Text caret: a thin rectangle child, hidden until shown, blinking when the host asks for animated carets.
  TvxRectangle* Caret() const { return FCaret.Get(); }
  void CreateCaret();
  // Starts the blink only when it is not running already.
  void ShowCaret();
  // The blink stops by itself at its next tick, since its caret is hidden.
  void HideCaret();
  // Local coordinates, rounded to whole pixels (halves to even).
  void SetCaretPos(const TvxPoint& P);
  void SetCaretSize(const TvxPoint& S);
  void SetCaretColor(TvxColor AColor);

  void Loaded() override;
  // A child that leaves keeps no absolute value computed under this object.
  void RemoveObject(TvxObject* AObject) override;

 protected:
  ~TvxVisualObject() override = default;
  bool IsAligned() const override { return FAlign != vaNone; }
  bool EnteredByTriggerWalks() const override { return FLocked && !FHitTest; }
  // Controls take no pointer input while disabled; other visual objects are hit whether enabled or not.
  virtual bool IsControl() const { return false; }
  // A scroll box's content: a child's new size changes the scroll range, so it realigns even unaligned.
  virtual bool IsScrollContent() const { return false; }
  // A new parent, or none, changes every absolute value of the subtree.
  void ChangeParent() override;
  void AddToTabList(TvxObject* AObject) override;
  void RemoveFromTabList(TvxObject* AObject) override;
  void FreeTabList() override { FTabList.clear(); }

  // Set by the input handling as the pointer, the focus and a drag move.
  bool FIsMouseOver = false;
  bool FIsFocused = false;
  bool FIsDragOver = false;

 private:
  // The host takes repaint requests now.
  bool MayRepaint() const;
  void MarkAbsoluteStale();
  void SizeChanged();
  // Alignment of one kind of children, and of one child.
  void AlignKind(TvxAlign Kind, TvxRect& A);
  void AlignChild(TvxVisualObject* C, TvxAlign Kind, TvxRect& A);
  // Runs the trigger walks for a changed input state.
  void InputTriggers(const char* ATrigger);

  bool FHitTest = true;
  bool FClipChildren = false;
  bool FAutoCapture = false;
  std::unique_ptr<TvxBounds> FMargins;
  TvxAlign FAlign = vaNone;
  std::unique_ptr<TvxBounds> FPadding;
  float FRotateAngle = 0;
  std::unique_ptr<TvxPosition> FPosition;
  std::unique_ptr<TvxPosition> FScale;
  std::unique_ptr<TvxPosition> FRotateCenter;
  bool FCanFocused = false;
  bool FClipParent = false;
  bool FDesignHide = false;
  bool FCanClipped = true;
  TCursor FCursor = crDefault;
  TvxDragMode FDragMode = vgDragManual;
  bool FDragDisableHighlight = false;
  std::u16string FHint;
  bool FShowHint = false;
  bool FAbsoluteEnabledDirty = true;
  bool FEnabled = true;
  bool FAbsoluteEnabledCached = true;
  float FHeight = 50;
  float FLastHeight = 50;
  float FWidth = 50;
  float FLastWidth = 50;
  bool FVisible = true;
  TvxMatrix FLocalMatrix = IdentityMatrix;
  TvxMatrix FAbsoluteMatrix = IdentityMatrix;
  bool FAbsoluteMatrixDirty = true;
  bool FDisableAlign = false;
  bool FEffectsDirty = true;
  bool FEffectSourcesStale = false;
  // While set, the sources are stale only within FStaleParts (own coordinates), as RepaintParts named them.
  bool FStalePartsKnown = false;
  std::vector<TvxRect> FStaleParts;
  // The rebuild pass this object's pictures were last made in.
  uint64_t FEffectsBuiltIn = 0;
  bool FLocked = false;
  float FOpacity = 1;
  float FAbsoluteOpacity = 1;
  bool FAbsoluteOpacityDirty = true;
  bool FPaintingToCanvas = false;
  TvxRect FUpdateRect;
  bool FUpdateRectDirty = true;
  bool FClickPressed = false;
  bool FDblClickPressed = false;
  bool FDisableFocusEffect = false;
  TWeak<TPopupMenu> FPopupMenu;
  std::vector<TvxVisualObject*> FTabList;
  int16_t FTabOrderValue = -1;
  TWeak<TvxRectangle> FCaret;
};
