#pragma once
// The base of everything that lives in a 3D scene: a component with owned, ordered children (the first is drawn
// first; ticks and picking run last to first), a parent, a link to its scene, a Stored flag and a resource name.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "classlib/classlib.h"
#include "foundation/Easing.h"
#include "foundation/Geometry.h"
#include "values/Math3D.h"

class TdxObject;
class TdxVisualObject;
class TdxAnimation;
class TdxCamera;
class TdxCanvas;
class TdxPhysics;

// What scene objects ask of the scene they belong to; the scene control implements it.
class IdxHost {
 public:
  // The scene's own list of top-level objects.
  virtual void AddObject(TdxObject* AObject) = 0;
  virtual void RemoveObject(TdxObject* AObject) = 0;
  // Asks for the next frame.
  virtual void Invalidate() = 0;
  // A RealTime scene draws continuously and ticks its objects itself.
  virtual bool RealTime() const = 0;
  virtual bool InvisibleAtRuntime() const = 0;
  virtual TdxCanvas* GetCanvas() = 0;
  // The scene's lighting switch and ambient colour, handed to every canvas a frame is drawn on.
  virtual bool Lighting() const = 0;
  virtual uint32_t AmbientColor() const = 0;
  // The camera the scene is seen through now; nil when the canvas's own view stands (no camera, or a host that
  // tells none).
  virtual TdxCamera* ViewCamera() const { return nullptr; }
  // The top-level objects, first drawn first.
  virtual int GetObjectCount() const = 0;
  virtual TdxObject* GetObject(int Index) const = 0;
  // The physics engine, nil until PhysicsNeeded makes one (and always nil without a physics class).
  virtual TdxPhysics* Physics() = 0;
  virtual void PhysicsNeeded() = 0;
  // The scene as a component: its lifetime, and the stream parent of top-level objects.
  virtual TComponent* GetComponent() = 0;
  // The scene control's client size in pixels: screen-projection layers dock inside it.
  virtual int GetWidth() const = 0;
  virtual int GetHeight() const = 0;

  // Input. A scene without a window takes none of it: these answer nothing there.
  // The object all pointer moves, releases and wheel turns go to while set; the control holds the pointer then.
  virtual void SetCaptured(TdxVisualObject* /*AObject*/) {}
  virtual TdxVisualObject* GetCaptured() const { return nullptr; }
  // The object keys go to: the old one is told it lost the focus, the new one that it has it.
  virtual void SetFocused(TdxVisualObject* /*AObject*/) {}
  virtual TdxVisualObject* GetFocused() const { return nullptr; }
  // The object under the pointer at the last move that no capture took.
  virtual TdxVisualObject* GetHovered() const { return nullptr; }
  // The object to focus once it has been read.
  virtual TdxVisualObject* GetActiveControl() const { return nullptr; }
  // The pointer at the last press or move, in control pixels (Z 0).
  virtual TdxPoint GetMousePos() const { return {}; }
  // Control pixels to screen pixels.
  virtual TvxPoint LocalToScreen(const TvxPoint& P) { return P; }
  // The pointer moves or sizes the window until its button is released.
  virtual void BeginWindowMove() {}
  virtual void BeginWindowResize() {}
  // A drag of AObject (a 3D or vector object) inside the program, until the button is released.
  virtual void BeginNativeDrag(TPersistent* /*AObject*/) {}

 protected:
  ~IdxHost() = default;
};

// What the object base asks of an animation child; the animation classes implement it.
class IdxAnimation {
 public:
  virtual void Start() = 0;
  virtual void Stop() = 0;
  virtual void StartTrigger(TPersistent* AInstance, const std::string& ATriggerName) = 0;
  virtual bool Running() const = 0;
  virtual const std::string& Trigger() const = 0;

 protected:
  ~IdxAnimation() = default;
};

// What StopPropertyAnimation asks of the float and colour animations.
class IdxPropertyAnimation {
 public:
  virtual const std::string& PropertyName() const = 0;

 protected:
  ~IdxPropertyAnimation() = default;
};

// The class AnimateFloat makes (it publishes PropertyName, StartFromCurrent and StopValue); the animation module
// installs it at start-up. Without one AnimateFloat animates nothing.
void SetFloatAnimationClass(const TClassInfo* AClass);
const TClassInfo* FloatAnimationClass();

using TdxProcessTickEvent = TEvent<TPersistent*, float, float>;

class TdxObject : public TComponent {
  DECLARE_CLASS(TdxObject, TComponent)
  static void DescribeClass(TClassBuilder<TdxObject>& c);

 public:
  explicit TdxObject(TComponent* AOwner);

  TdxObject* Parent() const { return FParent; }
  virtual void SetParent(TdxObject* Value);
  // The scene, or nil once the scene has been freed.
  IdxHost* Scene() const { return FSceneAlive && FSceneAlive->Alive ? FScene : nullptr; }
  // Called by the scene when it takes or drops a top-level object.
  void SetScene(IdxHost* Value);
  bool Stored() const { return FStored; }
  void SetStored(bool Value) { FStored = Value; }
  const std::string& ResourceName() const { return FResourceName; }
  virtual void SetResourceName(const std::string& Value);

  // Nil outside 0 .. count - 1.
  TdxObject* GetChild(int Index) const;
  int GetChildrenCount() const { return static_cast<int>(FChildren.size()); }
  virtual TdxVisualObject* AsVisual() { return nullptr; }
  bool IsVisual() { return AsVisual() != nullptr; }

  // An object already listed is left where it is; one under another parent (or top-level in a scene) leaves it.
  virtual void AddObject(TdxObject* AObject);
  // Leaves AObject's Parent field as it is.
  virtual void RemoveObject(TdxObject* AObject);
  void UpdateScene(TdxObject* AObject);
  virtual void DeleteChildren();
  virtual void AddObjectsToList(std::vector<TdxObject*>& AList);
  void BringToFront();
  void SendToBack();

  virtual void ProcessTick(float time, float deltaTime);

  virtual void StartAnimation(const std::u16string& AName);
  virtual void StopAnimation(const std::u16string& AName);
  virtual void StartTriggerAnimation(TPersistent* AInstance, const std::string& ATrigger);
  virtual void StopTriggerAnimation(TPersistent* AInstance);
  // Stops every float or colour animation child of that property (ASCII case ignored).
  void StopPropertyAnimation(const std::string& APropertyName);
  // Animates a published float property (dotted paths allowed) to NewValue with a child animation that frees
  // itself when it ends or is stopped; an earlier one on the same property is stopped first.
  void AnimateFloat(const std::string& APropertyName, float NewValue, float Duration = 0.2f,
                    TvxAnimationType AType = vgAnimationIn,
                    TvxInterpolationType AInterpolation = vgInterpolationLinear);
  // The same, running the event loop until the animation ends, it is freed, or this object is.
  void AnimateFloatWait(const std::string& APropertyName, float NewValue, float Duration = 0.2f,
                        TvxAnimationType AType = vgAnimationIn,
                        TvxInterpolationType AInterpolation = vgInterpolationLinear);

  void GetChildren(const std::function<void(TComponent*)>& Proc, TComponent* Root) override;
  void SetParentComponent(TComponent* Value) override;
  TComponent* GetParentComponent() const override;
  bool HasParent() const override { return true; }

  TdxProcessTickEvent OnTick;

 protected:
  void Teardown() override;
  // Takes From's scene link, as a renderer does for each child it draws.
  void CopyScene(const TdxObject& From);
  // Whether the trigger walks enter this child: visual objects say so when locked and not hit-tested.
  virtual bool EnteredByTriggerWalks() { return false; }

 private:
  bool IsAncestorOf(const TdxObject* AObject) const;
  TdxAnimation* NewFloatAnimation(const std::string& APropertyName, float NewValue, float Duration,
                                  TvxAnimationType AType, TvxInterpolationType AInterpolation);
  void DoAniFinished(TPersistent* Sender);
  void LeaveScene();

  TdxObject* FParent = nullptr;
  IdxHost* FScene = nullptr;
  std::shared_ptr<TComponent::TAliveToken> FSceneAlive;
  bool FStored = true;
  std::string FResourceName;
  std::vector<TdxObject*> FChildren;
};
