/*
 * Maintains the tree of scene objects: who owns whom, in what order, and which scene they belong
 * to. Adding an object takes it from its old place, appends it and passes the scene link down its
 * subtree; tearing one down detaches it first and then frees its children. The scene pointer
 * travels with a token that tells whether the scene still lives. Animations are ordinary children,
 * found by interface casts; since finishing can free one, the trigger walks and the property
 * animation code hold them by weak references.
 */
#include "objects/Object.h"

#include <algorithm>

#include "objects/Animation.h"
#include "objects/VisualObject.h"
#include "ui/EventLoop.h"

namespace {
const TClassInfo* GFloatAnimationClass = nullptr;
}  // namespace

void SetFloatAnimationClass(const TClassInfo* AClass) { GFloatAnimationClass = AClass; }
const TClassInfo* FloatAnimationClass() { return GFloatAnimationClass; }

const TClassInfo& TdxObject::StaticClassInfo() { return ClassInfoOf<TdxObject>("TdxObject"); }

void TdxObject::DescribeClass(TClassBuilder<TdxObject>& c) {
  // Reachable by name, never written: the nesting of the stream carries the tree.
  c.Property("Parent", &TdxObject::Parent, &TdxObject::SetParent).Stored(false);
  c.Property("ResourceName", &TdxObject::ResourceName, &TdxObject::SetResourceName);
  c.Event("OnTick", &TdxObject::OnTick);
}

TdxObject::TdxObject(TComponent* AOwner) : TComponent(AOwner) {}

void TdxObject::Teardown() {
  // Detaching comes first, while the object is still whole, so no list keeps a pointer to it. Only
  // an object without a parent asks the scene to remove it.
  if (FParent)
    FParent->RemoveObject(this);
  else if (IdxHost* s = Scene())
    s->RemoveObject(this);
  FScene = nullptr;
  FSceneAlive.reset();
  DeleteChildren();
  inherited::Teardown();
}

// The host interface says nothing about its own lifetime, so the token of its component is kept
// beside the pointer. Without a component there is no token, and Scene() answers nil even though
// FScene is set.
void TdxObject::SetScene(IdxHost* Value) {
  FScene = Value;
  TComponent* c = Value ? Value->GetComponent() : nullptr;
  FSceneAlive = c ? c->AliveToken() : nullptr;
}

// Pointer and token must be copied together, as Scene() judges the one by the other.
void TdxObject::CopyScene(const TdxObject& From) {
  FScene = From.FScene;
  FSceneAlive = From.FSceneAlive;
}

void TdxObject::LeaveScene() {
  if (IdxHost* s = Scene()) s->RemoveObject(this);
}

// An object counts as its own ancestor, which lets SetParent and AddObject refuse self-parenting
// with the same test. Nil gives false.
bool TdxObject::IsAncestorOf(const TdxObject* AObject) const {
  for (const TdxObject* p = AObject; p; p = p->FParent)
    if (p == this) return true;
  return false;
}

TdxObject* TdxObject::GetChild(int Index) const {
  if (Index < 0 || Index >= GetChildrenCount()) return nullptr;
  return FChildren[static_cast<size_t>(Index)];
}

void TdxObject::SetResourceName(const std::string& Value) { FResourceName = Value; }

void TdxObject::SetParent(TdxObject* Value) {
  // Under itself or a descendant the tree would become a cycle.
  if (Value && IsAncestorOf(Value)) return;
  // The old place must be left here: FParent is set to the new parent before AddObject runs, and
  // AddObject then takes the object as already detached. Setting the same parent again therefore
  // moves the object to the end: A in A, B, C gives B, C, A.
  if (FParent)
    FParent->RemoveObject(this);
  else
    LeaveScene();
  FParent = Value;
  if (Value) {
    Value->AddObject(this);
    UpdateScene(this);
  }
}

void TdxObject::AddObject(TdxObject* AObject) {
  if (!AObject || AObject->IsAncestorOf(this)) return;
  // Listed twice, or under two parents, an object would be freed twice.
  if (std::find(FChildren.begin(), FChildren.end(), AObject) != FChildren.end()) return;
  // Neither branch runs when SetParent is the caller, since it has detached the object and set
  // FParent already.
  if (AObject->FParent && AObject->FParent != this)
    AObject->FParent->RemoveObject(AObject);
  else if (!AObject->FParent)
    AObject->LeaveScene();
  FChildren.push_back(AObject);
  AObject->FParent = this;
  AObject->CopyScene(*this);
  // Reaches the descendants of the new child, which CopyScene above did not touch.
  UpdateScene(this);
  TdxVisualObject* self = AsVisual();
  TdxVisualObject* child = AObject->AsVisual();
  // Screen projection is passed on to the child, but a parent in camera projection leaves the
  // child's own setting alone.
  if (self && child && self->Projection() == dxProjectionScreen) child->SetProjection(dxProjectionScreen);
  if (self && !IsLoading()) {
    self->RecalcAbsolute();
    self->Realign();
    self->Repaint();
  }
}

// Only unlists the object, without freeing it. A visual parent is realigned and repainted even if
// the object was not listed.
void TdxObject::RemoveObject(TdxObject* AObject) {
  auto it = std::find(FChildren.begin(), FChildren.end(), AObject);
  if (it != FChildren.end()) FChildren.erase(it);
  if (TdxVisualObject* self = AsVisual()) {
    self->Realign();
    self->Repaint();
  }
}

// Works from the top down, so each object copies a link its parent has already received. An object
// without a parent keeps its own.
void TdxObject::UpdateScene(TdxObject* AObject) {
  if (AObject->FParent) AObject->CopyScene(*AObject->FParent);
  for (int i = 0; i < AObject->GetChildrenCount(); ++i) UpdateScene(AObject->GetChild(i));
}

void TdxObject::DeleteChildren() {
  while (!FChildren.empty()) {
    TdxObject* c = FChildren.front();
    // The child is unlisted and its FParent cleared before Free; otherwise its Teardown would call
    // RemoveObject on this object, which may itself be going away. The loop starts from the front
    // each time because freeing one child may change the list.
    FChildren.erase(FChildren.begin());
    c->FParent = nullptr;
    c->Free();
  }
  FChildren.shrink_to_fit();
}

// Lists a parent before its children, depth first: P with children A and B, where A holds A1,
// gives P, A, A1, B.
void TdxObject::AddObjectsToList(std::vector<TdxObject*>& AList) {
  AList.push_back(this);
  for (int i = 0; i < GetChildrenCount(); ++i) GetChild(i)->AddObjectsToList(AList);
}

void TdxObject::BringToFront() {
  if (!FParent) return;
  // Edits the list in place instead of removing and adding, so nothing is realigned. The last
  // child is drawn last and ticked first, so the tick order changes as well.
  auto& l = FParent->FChildren;
  l.erase(std::remove(l.begin(), l.end(), this), l.end());
  l.push_back(this);
  if (TdxVisualObject* v = AsVisual()) v->Repaint();
}

void TdxObject::SendToBack() {
  if (!FParent) return;
  auto& l = FParent->FChildren;
  l.erase(std::remove(l.begin(), l.end(), this), l.end());
  l.insert(l.begin(), this);
  if (TdxVisualObject* v = AsVisual()) v->Repaint();
}

void TdxObject::ProcessTick(float time, float deltaTime) {
  // A child's tick may free it or others: the index is checked against the current count each step.
  for (int i = GetChildrenCount() - 1; i >= 0; --i)
    if (TdxObject* c = GetChild(i)) c->ProcessTick(time, deltaTime);
  // Fires after the children have had their tick.
  OnTick(this, time, deltaTime);
}

namespace {
// Either name will do, so several children can answer to one name.
bool NamedAs(TdxObject* AObject, const std::string& AName) {
  return SameText(AObject->Name(), AName) || SameText(AObject->ResourceName(), AName);
}
}  // namespace

void TdxObject::StartAnimation(const std::u16string& AName) {
  const std::string name = Utf16ToUtf8(AName);
  // Only direct children are searched, and each match is started.
  for (int i = 0; i < GetChildrenCount(); ++i)
    if (auto* a = dynamic_cast<IdxAnimation*>(GetChild(i)); a && NamedAs(GetChild(i), name)) a->Start();
}

void TdxObject::StopAnimation(const std::u16string& AName) {
  const std::string name = Utf16ToUtf8(AName);
  for (int i = 0; i < GetChildrenCount(); ++i)
    if (auto* a = dynamic_cast<IdxAnimation*>(GetChild(i)); a && NamedAs(GetChild(i), name)) a->Stop();
}

void TdxObject::StartTriggerAnimation(TPersistent* AInstance, const std::string& ATrigger) {
  // Ends the triggered animations of the whole walk, whatever their trigger, so that those of an
  // earlier state do not run against the new ones.
  StopTriggerAnimation(AInstance);
  for (int i = 0; i < GetChildrenCount(); ++i) {
    TdxObject* c = GetChild(i);
    // StartTrigger may end in the child being freed, so it is checked again before the walk goes
    // into it.
    TWeak<TdxObject> child(c);
    if (auto* a = dynamic_cast<IdxAnimation*>(c)) a->StartTrigger(AInstance, ATrigger);
    if (child && c->EnteredByTriggerWalks()) c->StartTriggerAnimation(AInstance, ATrigger);
  }
}

void TdxObject::StopTriggerAnimation(TPersistent* AInstance) {
  for (int i = 0; i < GetChildrenCount(); ++i) {
    TdxObject* c = GetChild(i);
    // A stopped animation may free itself from its OnFinish.
    TWeak<TdxObject> child(c);
    // An animation without a trigger was started some other way and keeps running.
    if (auto* a = dynamic_cast<IdxAnimation*>(c); a && !a->Trigger().empty()) a->Stop();
    if (child && c->EnteredByTriggerWalks()) c->StopTriggerAnimation(AInstance);
  }
}

void TdxObject::GetChildren(const std::function<void(TComponent*)>& Proc, TComponent* Root) {
  inherited::GetChildren(Proc, Root);
  // A child with Stored off is not handed to Proc.
  for (int i = 0; i < GetChildrenCount(); ++i)
    if (TdxObject* c = GetChild(i); c->FStored) Proc(c);
}

void TdxObject::SetParentComponent(TComponent* Value) {
  inherited::SetParentComponent(Value);
  if (FParent) FParent->RemoveObject(this);
  if (auto* o = dynamic_cast<TdxObject*>(Value))
    o->AddObject(this);
  else if (auto* s = dynamic_cast<IdxHost*>(Value))
    s->AddObject(this);
}

TComponent* TdxObject::GetParentComponent() const {
  // The parent object comes first; a top-level object answers with the scene's component, or nil
  // once the scene is gone.
  if (FParent) return FParent;
  IdxHost* s = Scene();
  return s ? s->GetComponent() : nullptr;
}

void TdxObject::StopPropertyAnimation(const std::string& APropertyName) {
  // Stopped animations may free themselves: the matches are collected first, then stopped while still alive.
  std::vector<TWeak<TdxAnimation>> matches;
  for (int i = 0; i < GetChildrenCount(); ++i) {
    auto* a = dynamic_cast<TdxAnimation*>(GetChild(i));
    auto* p = dynamic_cast<IdxPropertyAnimation*>(GetChild(i));
    // Both casts are needed: one gives the property name, the other the object that can be held
    // weakly and stopped.
    if (a && p && SameText(p->PropertyName(), APropertyName)) matches.emplace_back(a);
  }
  for (const TWeak<TdxAnimation>& m : matches)
    if (TdxAnimation* a = m.Get()) a->Stop();
}

// Returns the animation set up but not started, so that callers can prepare for its end first.
// Earlier animations of the property are stopped even if no class is installed and nil is
// returned.
TdxAnimation* TdxObject::NewFloatAnimation(const std::string& APropertyName, float NewValue, float Duration,
                                           TvxAnimationType AType, TvxInterpolationType AInterpolation) {
  StopPropertyAnimation(APropertyName);
  if (!GFloatAnimationClass) return nullptr;
  TPersistent* made = GFloatAnimationClass->Create(this);
  auto* a = dynamic_cast<TdxAnimation*>(made);
  if (!a) {
    // The installed class made something that is no animation; it is freed here, as no caller
    // would see it.
    if (auto* c = dynamic_cast<TComponent*>(made)) c->Free();
    return nullptr;
  }
  // As a child the animation gets this object's ticks and is freed along with it.
  a->SetParent(this);
  a->SetDuration(Duration);
  a->SetAnimationType(AType);
  a->SetInterpolation(AInterpolation);
  // These are set by name because the concrete class is known here only through its class info.
  SetPropValue(*a, "PropertyName", TVariant(APropertyName));
  SetPropValue(*a, "StartFromCurrent", TVariant(true));
  SetPropValue(*a, "StopValue", TVariant(NewValue));
  return a;
}

void TdxObject::DoAniFinished(TPersistent* Sender) {
  // OnFinish is the last thing an animation does in its tick, Start and Stop, and every walk over animations holds
  // them weakly, so the finished one can be freed right here.
  if (auto* a = dynamic_cast<TdxAnimation*>(Sender)) a->Free();
}

void TdxObject::AnimateFloat(const std::string& APropertyName, float NewValue, float Duration, TvxAnimationType AType,
                             TvxInterpolationType AInterpolation) {
  TdxAnimation* a = NewFloatAnimation(APropertyName, NewValue, Duration, AType, AInterpolation);
  if (!a) return;
  // Bound before Start, because an animation can finish within Start itself.
  a->OnFinish.Bind(this, &TdxObject::DoAniFinished);
  a->Start();
}

void TdxObject::AnimateFloatWait(const std::string& APropertyName, float NewValue, float Duration,
                                 TvxAnimationType AType, TvxInterpolationType AInterpolation) {
  // OnFinish is left unbound here, so the animation stays after its end and is freed below.
  TdxAnimation* made = NewFloatAnimation(APropertyName, NewValue, Duration, AType, AInterpolation);
  if (!made) return;
  const TWeak<TdxAnimation> a(made);
  made->Start();
  // Handlers run inside the loop may free the animation or this object (and with it the animation); blocking
  // for the next event instead of spinning: the clock's 25 ms timer wakes the loop while the animation runs.
  while (a && a->Running() && !plat::ui::QuitRequested()) plat::ui::IterateMainLoop(true);
  // From the loop on, only the weak reference is used, as this object may be gone by now.
  if (TdxAnimation* left = a.Get()) left->Free();
}
