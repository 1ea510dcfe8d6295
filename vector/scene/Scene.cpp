/*
 * Ties a vector scene to the platform control in its view: it builds the canvas, brush and view,
 * then keeps size, transparency, cursor and focus in step with the hosting form. Much of the state
 * can be set before the control has a handle; it is stored then, and CreateWnd applies the size
 * and text rendering to the canvas, fits the root and marks the whole area for painting. Later
 * size changes come through Resize. Repaints are asked for either from the view as a whole or by
 * adding update rectangles.
 */
#include "scene/Scene.h"

#include <algorithm>
#include <cmath>

#include "controls/Control.h"
#include "controls/Resources.h"
#include "foundation/NumberText.h"
#include "foundation/Timer.h"
#include "model/Registry.h"
#include "scene/Form.h"
#include "scene/Scene_p.h"
#include "ui/Window.h"
#include "visual/Animation.h"
#include "visual/Layout.h"

const TClassInfo& TvxCustomScene::StaticClassInfo() {
  return ClassInfoOf<TvxCustomScene>("TvxCustomScene");
}
const TClassInfo& TvxScene::StaticClassInfo() { return ClassInfoOf<TvxScene>("TvxScene"); }

void TvxCustomScene::DescribeClass(TClassBuilder<TvxCustomScene>& c) {
  using S = TvxCustomScene;
  c.Property("AnimatedCaret", &S::AnimatedCaret, &S::SetAnimatedCaret).Default(true);
  c.Property("Fill", &S::Fill, &S::SetFill);
  c.Property("Transparency", &S::Transparency, &S::SetTransparency).Default(false);
  c.Property("TextRendering", &S::TextRendering, &S::SetTextRendering).Default(vgAntiAlias);
  c.Property("Style", &S::Style, &S::SetStyle);
  c.Property("TabStop", &S::TabStop, &S::SetTabStop).Default(false);
  c.Property("ActiveControl", &S::ActiveControl, &S::SetActiveControl);
  c.Event("OnKeyDown", &S::OnKeyDown);
  c.Event("OnKeyUp", &S::OnKeyUp);
  c.Event("OnMouseDown", &S::OnMouseDown);
  c.Event("OnMouseMove", &S::OnMouseMove);
  c.Event("OnMouseUp", &S::OnMouseUp);
  c.Event("OnMouseWheel", &S::OnMouseWheel);
}

TvxCustomScene::TvxCustomScene(TComponent* AOwner) : TCustomControl(AOwner) {
  FView = std::make_unique<TvxSceneView>(*this);
  // There may be no default canvas class, or one that cannot draw to a window; FCanvas then stays
  // null, which is why later uses test it.
  const TvxCanvasClass* canvasClass = DefaultCanvasClass();
  if (canvasClass && canvasClass->CreateFromWindow) FCanvas.reset(canvasClass->CreateFromWindow(FWidth, FHeight));
  FFill = std::make_unique<TvxBrush>(vgBrushNone, 0xFF000000);
  FFill->OnChanged.Bind(this, &TvxCustomScene::FillChanged);
}

// Defined here because the header only declares TvxSceneView, and the unique_ptr needs the full
// type to destroy it.
TvxCustomScene::~TvxCustomScene() = default;

// The order matters: the scene leaves its frame, host and parent while the view still exists,
// since PlatformControl answers null once FView is reset.
void TvxCustomScene::Teardown() {
  if (FFrame) FFrame->SetSceneObject(nullptr);
  ReleaseHost();
  SetParent(nullptr);
  FView.reset();
  FFill.reset();
  FCanvas.reset();
  TCustomControl::Teardown();
}

void TvxCustomScene::Loaded() {
  TCustomControl::Loaded();
  FSceneCursor = FCursor;
  FFirstPaintTimer = new TvxTimer(this);
  FFirstPaintTimer->SetInterval(1);
  FFirstPaintTimer->SetOnTimer(this, &TvxCustomScene::FirstPaintTick);
}

// Runs once: the field is cleared first, so FirstPaintTimer answers nil from here on, and the
// timer is stopped before the paint request and freed last.
void TvxCustomScene::FirstPaintTick(TPersistent*) {
  TvxTimer* timer = FFirstPaintTimer;
  FFirstPaintTimer = nullptr;
  if (timer) timer->SetEnabled(false);
  if (HandleAllocated()) FView->Control.RequestPaintAll();
  if (timer) timer->Free();
}

void TvxCustomScene::DefineProperties(TFiler& Filer) {
  TCustomControl::DefineProperties(Filer);
  // Kept for the layouts' designer; they change nothing while the program runs.
  Filer.DefineProperty(
      "DesignSnapGridShow", [this](TReader& R) { FDesignSnapGridShow = R.ReadBoolean(); },
      [this](TWriter& W) { W.WriteBoolean(FDesignSnapGridShow); }, true);
  Filer.DefineProperty(
      "DesignSnapToGrid", [this](TReader& R) { FDesignSnapToGrid = R.ReadBoolean(); },
      [this](TWriter& W) { W.WriteBoolean(FDesignSnapToGrid); }, true);
  Filer.DefineProperty(
      "DesignSnapToLines", [this](TReader& R) { FDesignSnapToLines = R.ReadBoolean(); },
      [this](TWriter& W) { W.WriteBoolean(FDesignSnapToLines); }, true);
}

void TvxCustomScene::GetChildren(const std::function<void(TComponent*)>& Proc, TComponent* Root) {
  TCustomControl::GetChildren(Proc, Root);
  // Roots not marked as stored are left out of the enumeration.
  for (TvxObject* root : FRoots)
    if (root->Stored()) Proc(root);
}

void TvxCustomScene::InvalidateHost() {
  if (HandleAllocated()) FView->Control.RequestPaintAll();
}

void TvxCustomScene::EndUpdate() {
  // This is a flag and not a count, so a single call turns updates on again, and it is cleared
  // before the repaint is requested.
  FDisableUpdate = false;
  if (HandleAllocated()) FView->Control.RequestPaintAll();
}

void TvxCustomScene::SetActiveControl(TvxControl* Value) {
  if (Value == FActiveControl) return;
  FActiveControl = Value;
  // While a layout loads only the reference is kept; no focus moves.
  if (Value && !IsLoading()) Value->SetFocus();
}

void TvxCustomScene::Notification(TComponent* AComponent, TOperation Operation) {
  TCustomControl::Notification(AComponent, Operation);
  if (Operation != opRemove || !AComponent) return;
  ForgetComponent(AComponent);
  // Clears the link when the frame goes first, so that Teardown does not call into a freed frame.
  if (FFrame && static_cast<TComponent*>(FFrame) == AComponent) FFrame = nullptr;
}

void TvxCustomScene::SetCaptured(TvxVisualObject* Value) {
  FCaptured = Value;
  // The platform capture follows the object: null releases the pointer.
  FView->Control.SetCapture(Value != nullptr);
}

void TvxCustomScene::BeginWindowMove() {
  FWindowMoving = true;
  const plat::draw::Point p = FView->Control.PointerPosition();
  FMoveAnchor = {float(p.X), float(p.Y)};
}

void TvxCustomScene::BeginWindowResize() {
  FWindowResizing = true;
  const plat::draw::Point p = FView->Control.PointerPosition();
  FMoveAnchor = {float(p.X), float(p.Y)};
  // The starting size is taken only when the scene's owner is a form.
  if (TCustomForm* form = OwnerForm()) {
    FResizeWidth = form->Width();
    FResizeHeight = form->Height();
  }
}

TvxPoint TvxCustomScene::LocalToScreen(const TvxPoint& P) {
  const plat::draw::Point s =
      FView->Control.ToScreen(SaturatingTrunc<int32_t>(P.X), SaturatingTrunc<int32_t>(P.Y));
  return {float(s.X), float(s.Y)};
}

TCustomForm* TvxCustomScene::OwnerForm() const { return dynamic_cast<TCustomForm*>(Owner()); }

void TvxCustomScene::SetSize(int AWidth, int AHeight) {
  // A client-aligned scene takes its size from the form, so the form's client area is sized
  // instead of the control.
  if (HandleAllocated() && Align() == alClient) {
    FParentForm->Window().SetClientSize(AWidth, AHeight);
    return;
  }
  SetBounds(Left(), Top(), AWidth, AHeight);
  // Without a handle the new size is reported by a direct call.
  if (!HandleAllocated()) ControlResized(AWidth, AHeight);
}

void TvxCustomScene::SetParentForm(TCustomForm* Value) {
  // Alignment is set before the parent, so the scene is already client-aligned when it is placed.
  // A null form only detaches the scene.
  if (Value) SetAlign(alClient);
  SetParent(Value);
}

plat::ui::Control* TvxCustomScene::PlatformControl() const { return FView ? &FView->Control : nullptr; }

void TvxCustomScene::BeforePlacing(TCustomForm& Form) {
  // The see-through set-up belongs to the window's first showing: it picks the window's pixel format.
  if (FTransparency && !Form.Window().Visible()) Form.Window().SetTransparent(true);
}

bool TvxCustomScene::Focused() const { return FView && FView->Control.HasFocus(); }

void TvxCustomScene::SetCursor(TCursor Value) {
  FCursor = Value;
  FView->Control.SetCursor(Value);
}

TCursor TvxCustomScene::ShownCursor() const { return FView->Control.Cursor(); }

void TvxCustomScene::SetTransparency(bool Value) {
  if (Value == FTransparency) return;
  FTransparency = Value;
  // Covers a parent form that is known before the control has its handle; BeforePlacing covers a
  // window not yet shown. Turning transparency off is not passed to the window.
  if (FParentForm && Value && !HandleAllocated()) FParentForm->Window().SetTransparent(true);
  AddUpdateRect(MakeRect(0, 0, 10000, 10000));
}

void TvxCustomScene::SetTextRendering(TvxTextRendering Value) {
  if (Value == FTextRendering) return;
  FTextRendering = Value;
  if (FCanvas) FCanvas->SetTextRendering(Value);
  if (HandleAllocated()) FView->Control.RequestPaintAll();
}

void TvxCustomScene::FillChanged(TPersistent*) {
  // The pending rectangles are dropped because the full client rectangle added next covers them.
  FUpdateRects.clear();
  AddUpdateRect(MakeRect(0, 0, float(FWidth), float(FHeight)));
}

void TvxCustomScene::FitRootToClient() {
  TvxVisualObject* root = GetRoot() ? GetRoot()->GetVisual() : nullptr;
  if (!root) return;
  // A zero scale would give an endless root: that side keeps the client size.
  const float sx = root->Scale().X(), sy = root->Scale().Y();
  // Dividing by the scale makes the scaled root cover the client area: at 800 × 600 with scales 2
  // and 1.5 the root gets 400 × 400.
  root->SetBounds(0, 0, sx != 0 ? float(FWidth) / sx : float(FWidth), sy != 0 ? float(FHeight) / sy : float(FHeight));
}

void TvxCustomScene::CreateWnd() {
  // A view that has no size yet reports 0 or less, and the scene then keeps the size it had.
  FWidth = FView->Control.Width() > 0 ? FView->Control.Width() : FWidth;
  FHeight = FView->Control.Height() > 0 ? FView->Control.Height() : FHeight;
  if (FCanvas) {
    FCanvas->ResizeBuffer(FWidth, FHeight);
    FCanvas->SetTextRendering(FTextRendering);
  }
  // Must follow the size assignments above, as it reads FWidth and FHeight.
  FitRootToClient();
  AddUpdateRect(MakeRect(0, 0, float(FWidth), float(FHeight)));
}

// Before the handle exists this does nothing, since CreateWnd takes the size then. The arguments
// size only the canvas buffer; the root is fitted from FWidth and FHeight, so these must hold the
// new size before this is called.
void TvxCustomScene::Resize(int AWidth, int AHeight) {
  if (!FCanvas || !HandleAllocated()) return;
  FCanvas->ResizeBuffer(AWidth, AHeight);
  FCanvas->SetTextRendering(FTextRendering);
  FitRootToClient();
}
