/*
 * Holds a list of 3D objects, draws them into a canvas and shows the frames in a window's control.
 * A paint goes from Tdx3DSceneView to PaintEvent, which renders a frame and presents it. In real
 * time an idle handler runs RealTimeFrame instead: it ticks the objects and the physics, renders,
 * and leaves the frame waiting for the next paint to present. CreateWnd makes the canvas, and
 * until then rendering and painting return at once. Handlers called during a frame may free the
 * scene, so the frame methods watch it through a weak reference.
 */
#include "scene/Scene3D.h"

#include <algorithm>
#include <chrono>
#include <thread>

#include "classlib/TickCount.h"
#include "scene/Form.h"
#include "scene/Scene3D_p.h"
#include "ui/EventLoop.h"
#include "ui/Window.h"
#include "values/Text3D.h"

const TClassInfo& Tdx3DScene::StaticClassInfo() { return ClassInfoOf<Tdx3DScene>("Tdx3DScene"); }

void Tdx3DScene::DescribeClass(TClassBuilder<Tdx3DScene>& c) {
  using S = Tdx3DScene;
  c.Property("Left", &S::Left, &S::SetLeft).Default(0);
  c.Property("Height", &S::Height, &S::SetHeight).NoDefault();
  c.Property("Top", &S::Top, &S::SetTop).Default(0);
  c.Property("Width", &S::Width, &S::SetWidth).NoDefault();
  c.Property("Align", &S::Align, &S::SetAlign).Default(alNone);
  c.Property("AlignRoot", &S::AlignRoot, &S::SetAlignRoot).Default(true);
  c.Property("AllowDrag", &S::AllowDrag, &S::SetAllowDrag).Default(false);
  c.Property("ActiveControl", &S::ActiveControl, &S::SetActiveControl);
  c.Property("Lighting", &S::Lighting, &S::SetLighting).Default(true);
  c.Property("Quality", &S::Quality, &S::SetQuality).NoDefault();
  // The two colours are published as text; their setters convert it and go through the numeric
  // ones, which drop unchanged values.
  c.Property("FillColor", &S::FillColorText, &S::SetFillColorText);
  c.Property("AmbientColor", &S::AmbientColorText, &S::SetAmbientColorText);
  c.Property("Camera", &S::Camera, &S::SetCamera);
  c.Property("Transparency", &S::Transparency, &S::SetTransparency).Default(false);
  c.Property("RealTime", &S::RealTime, &S::SetRealTime).Default(false);
  c.Property("RealTimeSleep", &S::RealTimeSleep, &S::SetRealTimeSleep).NoDefault();
  c.Property("InvisibleAtRuntime", &S::InvisibleAtRuntime, &S::SetInvisibleAtRuntime).Default(false);
  c.Property("UsingDesignCamera", &S::UsingDesignCamera, &S::SetUsingDesignCamera).Default(true);
  c.Property("TabStop", &S::TabStop, &S::SetTabStop).Default(false);
  c.Event("OnMouseMove", &S::OnMouseMove);
  c.Event("OnMouseDown", &S::OnMouseDown);
  c.Event("OnMouseUp", &S::OnMouseUp);
  c.Event("OnMouseWheel", &S::OnMouseWheel);
}

namespace {

// The rig's objects: part of the scene, never of what it stores.
template <class T>
T* MakeRigObject(Tdx3DScene* AScene) {
  T* o = new T(AScene);
  o->SetTag(SceneInternalTag);
  // Locked makes SceneRoot pass over the object, and not stored makes GetChildren leave it out.
  o->SetLocked(true);
  o->SetStored(false);
  return o;
}

}  // namespace

Tdx3DScene::Tdx3DScene(TComponent* AOwner) : TComponent(AOwner) {
  // The rig is a chain: the outer dummy turns about Z, the inner one tilts about X, and the camera
  // sits 20 units back on Y. Only the outer dummy is added to the list; the others hang from it.
  FDesignDummyZ = MakeRigObject<TdxDummy>(this);
  AddObject(FDesignDummyZ);
  FDesignDummyX = MakeRigObject<TdxDummy>(this);
  FDesignDummyX->SetParent(FDesignDummyZ);
  FDesignDummyX->RotateAngle().SetX(20);
  FDesignCamera = MakeRigObject<TdxCamera>(this);
  FDesignCamera->SetParent(FDesignDummyX);
  FDesignCamera->Position().SetPoint(Point3D(0, -20, 0));
}

Tdx3DScene::~Tdx3DScene() = default;

void Tdx3DScene::Teardown() {
  // The order matters: no idle frame may run once objects are going, and SetParentForm needs the
  // view still there to take its control out of the window.
  StopIdle();
  DeleteChildren();
  FDesignDummyZ = FDesignDummyX = nullptr;
  FDesignCamera = nullptr;
  if (FParentForm) SetParentForm(nullptr);
  // The canvas goes before the control whose window it drew for.
  FCanvas.reset();
  FView.reset();
  FPhysics.reset();
  TComponent::Teardown();
}

Tdx3DSceneView& Tdx3DScene::View() {
  // Made on first use: a scene that never gets a window needs no display.
  if (!FView) FView = std::make_unique<Tdx3DSceneView>(*this);
  return *FView;
}

bool Tdx3DScene::HandleAllocated() const { return FView && FView->Control.HasView(); }

void Tdx3DScene::RequestPaint() {
  if (HandleAllocated()) FView->Control.RequestPaintAll();
}

// Objects

void Tdx3DScene::AddObject(TdxObject* AObject) {
  // Listed twice, an object would be freed twice.
  if (!AObject || std::find(FObjects.begin(), FObjects.end(), AObject) != FObjects.end()) return;
  // An object leaves its parent, or the other scene's list, before it is listed here, so two
  // holders never both draw and free it.
  if (AObject->Parent())
    AObject->SetParent(nullptr);
  else if (IdxHost* other = AObject->Scene(); other && other != this)
    other->RemoveObject(AObject);
  FObjects.push_back(AObject);
  AObject->SetScene(this);
  AObject->UpdateScene(AObject);
  if (TdxVisualObject* v = AObject->AsVisual(); v && !IsDestroying()) v->Repaint();
}

// Only unlists: the object is not freed, and its scene pointer is left as it is. An object not in
// the list is ignored.
void Tdx3DScene::RemoveObject(TdxObject* AObject) {
  const auto it = std::find(FObjects.begin(), FObjects.end(), AObject);
  if (it == FObjects.end()) return;
  FObjects.erase(it);
  Invalidate();
}

TdxObject* Tdx3DScene::GetObject(int Index) const {
  return Index >= 0 && Index < GetObjectCount() ? FObjects[static_cast<size_t>(Index)] : nullptr;
}

void Tdx3DScene::DeleteChildren() {
  while (!FObjects.empty()) {
    TdxObject* o = FObjects.front();
    // Taken out of the list before it is freed, so a RemoveObject call during its destruction
    // finds nothing. Starting from the front each time also copes with a list that changes as
    // objects go.
    FObjects.erase(FObjects.begin());
    if (o->Parent()) o->SetParent(nullptr);
    o->SetScene(nullptr);
    o->Free();
  }
}

// The last unlocked visual object in the list is the root: after the rig, A and B, it is B.
// CreateWnd and Resize realign this one alone; null when there is none.
TdxVisualObject* Tdx3DScene::SceneRoot() const {
  for (auto it = FObjects.rbegin(); it != FObjects.rend(); ++it)
    if (TdxVisualObject* v = (*it)->AsVisual(); v && !v->Locked()) return v;
  return nullptr;
}

void Tdx3DScene::PhysicsNeeded() {
  // Without a physics module there is no class to make an engine from.
  if (!FPhysics && DefaultPhysicsClass() && DefaultPhysicsClass()->Create)
    FPhysics.reset(DefaultPhysicsClass()->Create(this));
}

void Tdx3DScene::GetChildren(const std::function<void(TComponent*)>& Proc, TComponent* Root) {
  TComponent::GetChildren(Proc, Root);
  for (TdxObject* o : FObjects)
    if (o->Stored()) Proc(o);
}

void Tdx3DScene::Notification(TComponent* AComponent, TOperation Operation) {
  TComponent::Notification(AComponent, Operation);
  if (Operation != opRemove || !AComponent) return;
  // SetParentForm asked the form for this notice. Without it a form freed first would leave a
  // dangling pointer for Place and Teardown to use.
  if (AComponent == FParentForm) FParentForm = nullptr;
  if (FActiveControl.Get() == AComponent) FActiveControl.Reset();
  if (FCamera.Get() == AComponent) FCamera.Reset();
}

// Published properties

void Tdx3DScene::SetLighting(bool Value) {
  if (FLighting == Value) return;
  FLighting = Value;
  Invalidate();
}

void Tdx3DScene::SetQuality(TdxQuality Value) {
  if (FQuality == Value) return;
  FQuality = Value;
  // Without a canvas the value waits in FQuality, which CreateWnd hands to the new one.
  if (FCanvas) FCanvas->SetQuality(Value);
  Invalidate();
}

void Tdx3DScene::SetFillColor(uint32_t Value) {
  if (FFillColor == Value) return;
  FFillColor = Value;
  Invalidate();
}

std::string Tdx3DScene::FillColorText() const { return ColorToString3D(FFillColor); }
void Tdx3DScene::SetFillColorText(const std::string& Value) { SetFillColor(StringToColor3D(Value)); }

void Tdx3DScene::SetAmbientColor(uint32_t Value) {
  if (FAmbientColor == Value) return;
  FAmbientColor = Value;
  Invalidate();
}

std::string Tdx3DScene::AmbientColorText() const { return ColorToString3D(FAmbientColor); }
void Tdx3DScene::SetAmbientColorText(const std::string& Value) { SetAmbientColor(StringToColor3D(Value)); }

void Tdx3DScene::SetCamera(TdxCamera* Value) {
  if (FCamera.Get() == Value) return;
  FCamera.Reset(Value);
  Invalidate();
}

TdxCamera* Tdx3DScene::ViewCamera() const {
  // As a frame sees: the rig's camera replaces the scene's.
  if (FUsingDesignCamera && FDesignCamera) return FDesignCamera;
  return Camera();
}

void Tdx3DScene::SetTransparency(bool Value) {
  if (FTransparency == Value) return;
  FTransparency = Value;
  // The see-through set-up belongs to the window's first showing: it picks the window's pixel format.
  if (Value && FParentForm && !FParentForm->Window().Visible()) FParentForm->Window().SetTransparent(true);
  Invalidate();
}

void Tdx3DScene::SetUsingDesignCamera(bool Value) {
  if (FUsingDesignCamera == Value) return;
  FUsingDesignCamera = Value;
  Invalidate();
}

void Tdx3DScene::SetRealTime(bool Value) {
  if (FRealTime == Value) return;
  FRealTime = Value;
  if (!Value) {
    StopIdle();
    Invalidate();
    return;
  }
  // Zero means no handler is installed; the check keeps a second one from running beside the
  // first.
  if (!FIdle) FIdle = plat::ui::InstallIdle([this] { return DoIdle(); });
}

void Tdx3DScene::StopIdle() {
  if (FIdle) plat::ui::RemoveIdle(FIdle);
  FIdle = 0;
}

// Streaming

void Tdx3DScene::DefineProperties(TFiler& Filer) {
  TComponent::DefineProperties(Filer);
  // The rig's objects are not stored themselves, so the camera's Y and the two angles are written
  // as properties of the scene, and read straight back into the rig.
  Filer.DefineProperty(
      "DesignCameraPos", [this](TReader& R) { FDesignCamera->Position().SetY(static_cast<float>(R.ReadFloat())); },
      [this](TWriter& W) { W.WriteFloat(FDesignCamera->Position().Y()); }, true);
  Filer.DefineProperty(
      "DesignCameraZAngle",
      [this](TReader& R) { FDesignDummyZ->RotateAngle().SetZ(static_cast<float>(R.ReadFloat())); },
      [this](TWriter& W) { W.WriteFloat(FDesignDummyZ->RotateAngle().Z()); }, true);
  Filer.DefineProperty(
      "DesignCameraXAngle",
      [this](TReader& R) { FDesignDummyX->RotateAngle().SetX(static_cast<float>(R.ReadFloat())); },
      [this](TWriter& W) { W.WriteFloat(FDesignDummyX->RotateAngle().X()); }, true);
  // Kept for the layouts' designer: the grid is never shown while the program runs.
  Filer.DefineProperty(
      "DesignSnapGridShow",
      [this](TReader& R) {
        // The value is dropped but must still be read, or the reader would stand before it when it
        // looks for the next property.
        R.ReadBoolean();
        FDesignSnapGridShow = false;
      },
      [this](TWriter& W) { W.WriteBoolean(FDesignSnapGridShow); }, true);
  Filer.DefineProperty(
      "DesignSnapToGrid", [this](TReader& R) { FDesignSnapToGrid = R.ReadBoolean(); },
      [this](TWriter& W) { W.WriteBoolean(FDesignSnapToGrid); }, true);
  Filer.DefineProperty(
      "DesignSnapToLines", [this](TReader& R) { FDesignSnapToLines = R.ReadBoolean(); },
      [this](TWriter& W) { W.WriteBoolean(FDesignSnapToLines); }, true);
}

void Tdx3DScene::Loaded() {
  TComponent::Loaded();
  FSavedCursor = FCursor;
  // A layout may set both, in either order, so the choice waits until everything is read: snapping
  // to lines wins.
  if (FDesignSnapToLines) FDesignSnapToGrid = false;
}

// The control

void Tdx3DScene::SetSize(int AWidth, int AHeight) {
  // A scene that fills its form takes its size from it, so the form is resized instead, and the
  // scene's own size follows through SizeChanged.
  if (HandleAllocated() && FParentForm && FAlign == alClient) {
    FParentForm->SetBounds(FParentForm->Left(), FParentForm->Top(), AWidth, AHeight);
    return;
  }
  Resize(AWidth, AHeight);
  Place();
}

void Tdx3DScene::SetAlign(TAlign Value) {
  if (Value == FAlign) return;
  FAlign = Value;
  Place();
}

void Tdx3DScene::SetLeft(int Value) {
  if (Value == FLeft) return;
  FLeft = Value;
  Place();
}

void Tdx3DScene::SetTop(int Value) {
  if (Value == FTop) return;
  FTop = Value;
  Place();
}

// Without a form the bounds are only kept; SetParentForm calls this again to apply them. With one,
// View() makes the control if it is not there yet.
void Tdx3DScene::Place() {
  if (FParentForm)
    FParentForm->Window().PlaceControl(&View().Control, PlatformAlign(FAlign), FLeft, FTop, FWidth, FHeight);
}

void Tdx3DScene::SetCursor(TCursor Value) {
  FCursor = Value;
  if (FView) FView->Control.SetCursor(Value);
}

TCursor Tdx3DScene::ShownCursor() const { return FView ? FView->Control.Cursor() : FCursor; }

void Tdx3DScene::SetParentForm(TCustomForm* Value) {
  if (Value == FParentForm) return;
  if (FParentForm) {
    FParentForm->RemoveFreeNotification(this);
    if (FView) FParentForm->Window().RemoveControl(&FView->Control);
  }
  FParentForm = Value;
  if (!Value) return;
  Value->FreeNotification(this);
  if (FTransparency && !Value->Window().Visible()) Value->Window().SetTransparent(true);
  Place();
}

void Tdx3DScene::CreateWnd() {
  // A control with a side of 1 or less counts as not laid out yet, so the size already set stands:
  // a 1 x 1 control leaves 400 x 300 unchanged.
  if (FView && FView->Control.Width() > 1 && FView->Control.Height() > 1) {
    FWidth = FView->Control.Width();
    FHeight = FView->Control.Height();
  }
  // A scene invisible at run time gets no canvas and so never draws. A second call keeps the
  // canvas it has.
  if (FInvisibleAtRuntime || FCanvas) return;
  const TdxCanvasClass* canvasClass = Default3DCanvasClass();
  if (!canvasClass || !canvasClass->CreateFromWindow) return;
  FCanvas.reset(canvasClass->CreateFromWindow(FView ? &FView->Control : nullptr, FWidth, FHeight, FTransparency,
                                              FQuality));
  // Sizes taken before there was a canvas realigned nothing: the screen layers dock to the window's size now.
  if (TdxVisualObject* root = SceneRoot()) root->Realign();
  Invalidate();
}

void Tdx3DScene::Resize(int AWidth, int AHeight) {
  // Negative sides count as 0. Before there is a canvas only the size is kept, for CreateWnd to
  // use.
  FWidth = std::max(AWidth, 0);
  FHeight = std::max(AHeight, 0);
  if (!FCanvas) return;
  FCanvas->Buffered = FTransparency;
  FCanvas->ResizeBuffer(FWidth, FHeight);
  if (TdxVisualObject* root = SceneRoot()) root->Realign();
  Invalidate();
}

void Tdx3DScene::Invalidate() {
  // While loading, setters run for one property after another; their paint requests are dropped.
  if (IsLoading()) return;
  RequestPaint();
}

// Frames

void Tdx3DScene::RenderScene() {
  // A handler inside a frame may cause another render, which would reset the canvas under the
  // frame being drawn.
  if (FRendering || !FCanvas) return;
  const TWeak<Tdx3DScene> self(this);
  FRendering = true;
  // Also when an exception passes, and not once a handler inside the frame freed the scene.
  struct TEnd {
    const TWeak<Tdx3DScene>& Self;
    ~TEnd() {
      if (Tdx3DScene* s = Self.Get()) s->FRendering = false;
    }
  } end{self};
  ++FRenderCount;
  TdxCanvas& canvas = *FCanvas;
  canvas.ResetScene();
  canvas.Lighting = FLighting;
  canvas.AmbientColor = FAmbientColor;
  if (TdxCamera* camera = Camera()) canvas.SetCamera(*camera);
  // The rig's camera replaces the scene's.
  if (FUsingDesignCamera && FDesignCamera) canvas.SetCamera(*FDesignCamera);
  // By index: a handler may add or free top-level objects, or the scene.
  for (size_t i = 0; i < FObjects.size(); ++i) {
    TdxVisualObject* v = FObjects[i]->AsVisual();
    if (!v || !v->Visible()) continue;
    canvas.SetMatrix(v->GetAbsoluteMatrix());
    // Lights get a pass of their own before anything is drawn, so one listed last is already set
    // when the first object renders.
    v->ApplyLights();
    if (!self) return;
  }
  if (canvas.BeginScene()) {
    // Each frame starts from the same states, whatever the last object drawn had set.
    for (TdxRenderState s :
         {dxRsGouraud, dxRsCameraProjection, dxRsDepthWriteOn, dxRsLightingOn, dxRsTexLinear, dxRsCullBack})
      canvas.SetRenderState(s);
    canvas.ClearScene(FFillColor);
    for (size_t i = 0; i < FObjects.size(); ++i) {
      TdxVisualObject* v = FObjects[i]->AsVisual();
      if (!v || !v->Visible()) continue;
      // Painting may free the object itself, so it is checked again before each further call on
      // it.
      const TWeak<TdxVisualObject> alive(v);
      canvas.SetMatrix(v->GetAbsoluteMatrix());
      v->BeforePaint();
      if (alive) v->Render();
      if (alive) v->RenderChildren();
      // The canvas went with the scene, so not even EndScene may be called on it.
      if (!self) return;
    }
  }
  canvas.EndScene();
}

void Tdx3DScene::PaintEvent(plat::draw::Context& C) {
  if (!FCanvas) return;
  // The frame in the canvas is half drawn: the last one shown stands in, and a whole one follows.
  if (FRendering) {
    FCanvas->PresentFrame(C, FFrame, !FTransparency, false);
    RequestPaint();
    return;
  }
  if (FHolds > 0) {
    FCanvas->PresentFrame(C, FFrame, !FTransparency, false);
    // Only noted, not requested again: a new request would be answered the same way until the hold
    // ends. EndHold makes up for it.
    FMissedFrame = true;
    return;
  }
  const TWeak<Tdx3DScene> self(this);
  // RealTimeFrame has already drawn a waiting frame, so it is presented as it is. Clearing the
  // flag below lets DoIdle make the next one.
  if (!FFrameWaiting) RenderScene();
  if (!self || !FCanvas) return;
  FFrameWaiting = false;
  ++FPaintCount;
  FCanvas->PresentFrame(C, FFrame, !FTransparency);
}

void Tdx3DScene::EndHold() {
  // Holds nest: with two open, the first call leaves 1 and returns, and the second reaches 0 and
  // repaints if a paint was missed. A call without a hold does nothing.
  if (FHolds == 0 || --FHolds > 0) return;
  if (FMissedFrame) Invalidate();
  FMissedFrame = false;
}

// Real time

bool Tdx3DScene::DoIdle() {
  if (!FRealTime) {
    // False gives the handler up, so its id is cleared for SetRealTime to install a new one.
    FIdle = 0;
    return false;
  }
  // A frame waits for its paint before the next is made; a scene without a window never waits.
  if ((FFrameWaiting && HandleAllocated()) || FHolds > 0) return true;
  const TWeak<Tdx3DScene> self(this);
  RealTimeFrame();
  if (!self) return false;
  return FRealTime;
}

void Tdx3DScene::RealTimeFrame() {
  const TWeak<Tdx3DScene> self(this);
  // Zero means no frame has run yet; starting from the present keeps the time since the system's
  // start out of the first step.
  if (FLastTime == 0) FLastTime = static_cast<float>(TickCount()) / 1000;
  const float now = static_cast<float>(TickCount()) / 1000;
  FDeltaTime = now - FLastTime;
  // Two frames within one tick give 0, and tick handlers and physics are given a step above zero,
  // here a millisecond.
  if (!(FDeltaTime > 0)) FDeltaTime = 0.001f;
  FLastTime = now;
  FFrameTime += FDeltaTime;
  FFrameCount += 1;
  // The rate is an average over a little more than a second: 61 frames in 1.02 s give 59.8.
  if (FFrameTime > 1) {
    FFPS = FFrameCount / FFrameTime;
    FFrameTime = 0;
    FFrameCount = 0;
  }
  // Objects move first, then physics, and the frame drawn afterwards shows both. The loop goes by
  // index because a tick may change the list.
  for (size_t i = 0; i < FObjects.size(); ++i) {
    FObjects[i]->ProcessTick(FLastTime, FDeltaTime);
    if (!self) return;
  }
  if (FPhysics) {
    if (FPhysics->World1) FPhysics->UpdateWorld(FPhysics->World1, FDeltaTime);
    if (FPhysics->World2) FPhysics->UpdateWorld(FPhysics->World2, FDeltaTime);
  }
  RenderScene();
  if (!self) return;
  if (HandleAllocated() && FCanvas) {
    // Set only where a paint can follow to clear it. PaintEvent then presents without rendering
    // again.
    FFrameWaiting = true;
    RequestPaint();
  }
  // Caps the rate by blocking the thread the idle handler runs on: 10 ms allows fewer than 100
  // frames a second, and that thread handles nothing else meanwhile.
  if (FRealTimeSleep > 0) std::this_thread::sleep_for(std::chrono::milliseconds(FRealTimeSleep));
}

// The view

void Tdx3DSceneView::Paint(plat::draw::Context& C, std::span<const plat::draw::Rect>) { Scene.PaintEvent(C); }

// The canvas is made for a window, so it waits for this event; a size that comes earlier is merely
// kept by Resize.
void Tdx3DSceneView::ViewCreated() { Scene.CreateWnd(); }

void Tdx3DSceneView::SizeChanged(int Width, int Height) { Scene.Resize(Width, Height); }
