#pragma once
// The vector object tree: every vector object is a component with owned, ordered children (list order is
// paint order, the last on top), a parent, a plain reference to the tree's host, a resource name, a binding
// name, a Stored flag and free notifications.
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "classlib/classlib.h"
#include "foundation/Easing.h"
#include "foundation/ObjectList.h"
#include "model/SceneIntf.h"

class TvxObject;
class TvxVisualObject;

// Whatever wants to hear that an object it names is freed (value objects naming a resource, visual references,
// other objects). Registrants unregister themselves when they die first.
class IvxFreeNotify {
 public:
  virtual void FreeNotify(TvxObject* AObject) = 0;

 protected:
  ~IvxFreeNotify() = default;
};

// What the trigger walks ask of an animation child; the animation classes implement it.
class IvxAnimationNode {
 public:
  virtual void Start() = 0;
  virtual void Stop() = 0;
  virtual void StartTrigger(TvxObject* AInstance, const std::string& ATrigger) = 0;
  virtual bool Running() const = 0;
  virtual const std::string& Trigger() const = 0;
  // Fired as the last thing a run does, so its handler may free the animation; nil from an animation that reports
  // no end.
  virtual TNotifyEvent* FinishEvent() { return nullptr; }

 protected:
  ~IvxAnimationNode() = default;
};

// What the trigger walks ask of an effect child; the effect classes implement it.
class IvxEffectNode {
 public:
  virtual void ApplyTrigger(TvxObject* AInstance, const std::string& ATrigger) = 0;

 protected:
  ~IvxEffectNode() = default;
};

class TvxObject : public TComponent, public IvxFreeNotify {
  DECLARE_CLASS(TvxObject, TComponent)
  static void DescribeClass(TClassBuilder<TvxObject>& c);

 public:
  explicit TvxObject(TComponent* AOwner);

  // Tree.
  TvxObject* Parent() const { return FParent; }
  virtual void SetParent(TvxObject* Value);
  virtual void AddObject(TvxObject* AObject);
  virtual void RemoveObject(TvxObject* AObject);
  virtual void DeleteChildren();
  // Nil outside 0 .. count - 1.
  TvxObject* GetChild(int Index) const;
  int GetChildrenCount() const { return FChildren ? FChildren->Count() : 0; }
  // The children that are no visual objects, such as effects; the others need not be searched for those.
  int NonVisualChildrenCount() const { return FNonVisualChildren; }
  void BringToFront();
  void SendToBack();
  void SortChildren(const TvxListSortCompare& Compare);
  // Visits the children listed when the walk starts, each once, skipping those freed or taken away meanwhile;
  // stops when this object is freed.
  void ForEachChild(const std::function<void(TvxObject*)>& Proc) const;

  IvxScene* Scene() const { return FScene; }
  // Clearing the host clears it in the whole subtree: a host removing a root only clears the root.
  void SetScene(IvxScene* Value);
  void SetSceneRecursive(IvxScene* AScene);
  // A number no other object of this process ever had; reference texts name objects by it.
  uint64_t Serial() const { return FSerial; }

  bool IsVisual() const { return FVisual != nullptr; }
  // The object as a visual object; nil unless it is one.
  TvxVisualObject* GetVisual() const { return FVisual; }

  // Names.
  const std::string& ResourceName() const { return FResourceName; }
  void SetResourceName(const std::string& Value);
  const std::string& BindingName() const { return FBindingName; }
  void SetBindingName(const std::string& Value);
  virtual TvxObject* FindResource(std::string_view AName);
  TvxObject* FindBinding(std::string_view AName);
  virtual TVariant GetBinding(std::string_view AName);
  virtual void SetBinding(std::string_view AName, const TVariant& Value);
  virtual TVariant GetData();
  virtual void SetData(const TVariant& Value);
  virtual std::string ItemClass() const { return ""; }

  bool Stored() const { return FStored; }
  void SetStored(bool Value);
  TPersistent* TagObject() const { return FTagObject; }
  void SetTagObject(TPersistent* Value) { FTagObject = Value; }
  const std::string& TagString() const { return FTagString; }
  void SetTagString(const std::string& Value) { FTagString = Value; }
  bool DisableEffect() const { return FDisableEffect; }
  void SetDisableEffect(bool Value) { FDisableEffect = Value; }
  bool HasEffectDirty() const { return FHasEffectDirty; }
  void SetHasEffectDirty(bool Value) { FHasEffectDirty = Value; }
  bool HasEffectCached() const { return FHasEffectCached; }
  void SetHasEffectCached(bool Value) { FHasEffectCached = Value; }

  // Free notification: registered once; told in registration order when this object is freed.
  void AddFreeNotify(IvxFreeNotify* AObject);
  void RemoveFreeNotify(IvxFreeNotify* AObject);
  void FreeNotify(TvxObject* AObject) override;

  // Styles, animations and triggers.
  virtual void UpdateStyle();
  virtual void StartAnimation(const std::u16string& AName);
  virtual void StopAnimation(const std::u16string& AName);
  virtual void StartTriggerAnimation(TvxObject* AInstance, const std::string& ATrigger);
  virtual void StartTriggerAnimationWait(TvxObject* AInstance, const std::string& ATrigger);
  virtual void StopTriggerAnimation(TvxObject* AInstance);
  virtual void ApplyTriggerEffect(TvxObject* AInstance, const std::string& ATrigger);
  // Animates a published float property (dotted paths such as "Position.Y" allowed) from its current value to
  // NewValue with a child animation that frees itself when it ends; animations of the property already running
  // go on.
  void AnimateFloat(const std::string& APropertyName, float NewValue, float Duration = 0.2f,
                    TvxAnimationType AType = vgAnimationIn,
                    TvxInterpolationType AInterpolation = vgInterpolationLinear);
  // The same, processing the application's events until the animation stops, it is freed, this object is, or the
  // application quits.
  void AnimateFloatWait(const std::string& APropertyName, float NewValue, float Duration = 0.2f,
                        TvxAnimationType AType = vgAnimationIn,
                        TvxInterpolationType AInterpolation = vgInterpolationLinear);
  // The class AnimateFloat makes (an animation publishing PropertyName, StartFromCurrent and StopValue), installed
  // with the engine; without one AnimateFloat animates nothing.
  static void SetFloatAnimationClass(const TClassInfo* AClass);

  // Component streams. The root is written without a name; only stored descendants are written.
  void SaveToStream(TStream& AStream);
  void SaveToBinStream(TStream& AStream);
  // Reads properties into this object and appends read children; unknown properties and bad values are skipped.
  // Pictures declaring more than MaxReadPicturePixels together fail the read with EReadError before anything is
  // read; a failure frees the children this read appended.
  void LoadFromBinStream(TStream& AStream);
  // A copy of this object and its stored descendants, owned by AOwner, unattached, every name empty. Read
  // errors reach the caller, and leave nothing behind; nil when the copy freed itself while it was read.
  TvxObject* Clone(TComponent* AOwner);

  // Streaming hooks.
  void GetChildren(const std::function<void(TComponent*)>& Proc, TComponent* Root) override;
  void SetParentComponent(TComponent* Value) override;
  TComponent* GetParentComponent() const override;
  bool HasParent() const override { return true; }

 protected:
  // Only reached without a teardown when a constructor failed: the object must not stay listed as live.
  ~TvxObject() override;
  void Teardown() override;

  // Called after AObject was attached under a new parent; empty here.
  virtual void ChangeParent() {}
  // Visual bookkeeping that AddObject and RemoveObject ask for; visual objects give them substance.
  virtual void InvalidateUpdateRect() {}
  virtual bool HasEffect() { return false; }
  virtual void SetEffectsDirty() {}
  virtual void Repaint() {}
  virtual void Realign() {}
  virtual bool IsAligned() const { return false; }
  virtual void RecalcOpacity() {}
  virtual void AddToTabList(TvxObject*) {}
  virtual void RemoveFromTabList(TvxObject*) {}
  virtual void FreeTabList() {}
  // Whether the trigger walks enter this child: visual, locked and not taking the pointer.
  virtual bool EnteredByTriggerWalks() const { return false; }
  // A content object is transparent in streams: its stored children are written as its parent's.
  virtual bool IsContent() const { return false; }
  // Parents a child skips when asked for its stream parent (content objects and combo lists).
  virtual bool IsSkippedStreamParent() const { return IsContent(); }
  // A visual class names itself once, in its constructor (with its own this), so that nothing has to know where
  // the object lies inside a visual object.
  void SetVisualSelf(TvxVisualObject* ASelf);
  // Stands AParent in as the parent without joining its list or telling anyone: painting into another canvas
  // borrows a parent for the matrices and gives the real one back.
  void SetParentField(TvxObject* AParent) { FParent = AParent; }

 private:
  bool IsAncestorOf(const TvxObject* AObject) const;
  // A stopped float animation under this object, set up for AnimateFloat; nil without an installed class.
  TvxObject* NewFloatAnimation(const std::string& APropertyName, float NewValue, float Duration, TvxAnimationType AType,
                               TvxInterpolationType AInterpolation);
  void DoAniFinished(TPersistent* Sender);
  // Leaves the host this object is a root of.
  void LeaveScene();
  void ClearSceneDown();
  void NotifySceneOfDescendants(IvxScene* AScene);
  void FillSceneDown();

  bool FStored = true;
  std::string FResourceName;
  bool FHasEffectDirty = true;
  bool FHasEffectCached = false;
  std::vector<IvxFreeNotify*> FFreeNotifyList;
  std::vector<TvxObject*> FFreeNotifyTargets;  // objects this one registered with, unlinked when it dies
  TPersistent* FTagObject = nullptr;
  std::string FTagString;
  std::string FBindingName;
  TvxObjectList* FChildren = nullptr;
  int FNonVisualChildren = 0;
  TvxObject* FParent = nullptr;
  IvxScene* FScene = nullptr;
  TvxVisualObject* FVisual = nullptr;
  bool FDisableEffect = false;
  uint64_t FSerial = 0;
};

// Processes the application's pending events once; the waiting walks and waits call it. The application installs
// its event loop here at start-up; without one it does nothing. Every wait ends when no loop is installed or the
// application asks to quit.
void SetProcessMessagesProc(std::function<void()> Proc);
void ProcessMessages();
