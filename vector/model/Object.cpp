#include "model/Object.h"

#include <algorithm>
#include <thread>

#include "foundation/Bitmap.h"
#include "model/Registry.h"
#include "ui/EventLoop.h"

static std::function<void()>& ProcessMessagesProc();

namespace {

const TClassInfo* FloatAnimationClass = nullptr;

// Runs the application's events while Waiting holds. Only an event loop can end a wait, so none runs without one;
// an application that is quitting ends every wait.
void WaitWhile(const std::function<bool()>& Waiting) {
  while (ProcessMessagesProc() && !plat::ui::QuitRequested() && Waiting()) {
    ProcessMessages();
    std::this_thread::yield();
  }
}

}  // namespace

const TClassInfo& TvxObject::StaticClassInfo() { return ClassInfoOf<TvxObject>("TvxObject"); }

void TvxObject::DescribeClass(TClassBuilder<TvxObject>& c) {
  // Parent is reachable by name but never written: the nesting of the stream carries the tree.
  c.Property("Parent", &TvxObject::Parent, &TvxObject::SetParent).Stored(false);
  c.Property("BindingName", &TvxObject::BindingName, &TvxObject::SetBindingName);
  c.Property("ResourceName", &TvxObject::ResourceName, &TvxObject::SetResourceName);
}

namespace {

// A child is listed once, so the first match is the only one: searched from both ends, as lists grow at the end
// and are emptied from either.
int32_t IndexOfChild(const TvxObjectList& AList, TvxObject* AObject) {
  for (int32_t lo = 0, hi = AList.Count(); lo < hi; ++lo) {
    if (AList.GetItem(lo) == AObject) return lo;
    if (AList.GetItem(--hi) == AObject) return hi;
  }
  return -1;
}

}  // namespace

TvxObject::TvxObject(TComponent* AOwner) : TComponent(AOwner), FSerial(NextObjectSerial()) { AddToObjectList(this); }

TvxObject::~TvxObject() { RemoveFromObjectList(this); }

void TvxObject::Teardown() {
  if (FScene) {
    FScene->Notification(this, opRemove);
    // Leaving the parent below clears the host link of the whole subtree before it is freed: the host hears of
    // the descendants now, or it could keep one of them as its focused or captured object.
    if (FParent) NotifySceneOfDescendants(FScene);
  }
  // Registrants are told in registration order; each is unlinked before it hears, so it may unregister others.
  while (!FFreeNotifyList.empty()) {
    IvxFreeNotify* r = FFreeNotifyList.front();
    FFreeNotifyList.erase(FFreeNotifyList.begin());
    if (auto* o = dynamic_cast<TvxObject*>(r)) {
      auto& t = o->FFreeNotifyTargets;
      t.erase(std::remove(t.begin(), t.end(), this), t.end());
    }
    r->FreeNotify(this);
  }
  // Objects this one registered with must not call it later.
  for (TvxObject* target : FFreeNotifyTargets) {
    auto& l = target->FFreeNotifyList;
    l.erase(std::remove(l.begin(), l.end(), static_cast<IvxFreeNotify*>(this)), l.end());
  }
  FFreeNotifyTargets.clear();
  RemoveFromObjectList(this);
  if (FParent)
    FParent->RemoveObject(this);
  else if (FScene)
    FScene->RemoveObject(this);
  FScene = nullptr;
  DeleteChildren();
  inherited::Teardown();
}

void TvxObject::FreeNotify(TvxObject* AObject) { Notification(AObject, opRemove); }

void TvxObject::AddFreeNotify(IvxFreeNotify* AObject) {
  if (!AObject || std::find(FFreeNotifyList.begin(), FFreeNotifyList.end(), AObject) != FFreeNotifyList.end()) return;
  FFreeNotifyList.push_back(AObject);
  if (auto* o = dynamic_cast<TvxObject*>(AObject)) o->FFreeNotifyTargets.push_back(this);
}

void TvxObject::RemoveFreeNotify(IvxFreeNotify* AObject) {
  auto it = std::find(FFreeNotifyList.begin(), FFreeNotifyList.end(), AObject);
  if (it == FFreeNotifyList.end()) return;
  FFreeNotifyList.erase(it);
  if (auto* o = dynamic_cast<TvxObject*>(AObject)) {
    auto& t = o->FFreeNotifyTargets;
    auto j = std::find(t.begin(), t.end(), this);
    if (j != t.end()) t.erase(j);
  }
}

void TvxObject::SetVisualSelf(TvxVisualObject* ASelf) {
  if (FVisual) return;  // an object is visual from its construction on, and under one identity
  FVisual = ASelf;
  AddVisualToObjectList(this);
}

bool TvxObject::IsAncestorOf(const TvxObject* AObject) const {
  for (const TvxObject* p = AObject; p; p = p->FParent)
    if (p == this) return true;
  return false;
}

void TvxObject::SetParent(TvxObject* Value) {
  if (Value == FParent) return;
  // A move under itself or a descendant would make a cycle: refused.
  if (Value && IsAncestorOf(Value)) return;
  if (FParent)
    FParent->RemoveObject(this);
  else if (FScene)
    LeaveScene();
  // The new parent sets the field as it lists the object: a listed object always names its parent.
  FParent = nullptr;
  if (Value) {
    Value->AddObject(this);
    ChangeParent();
  }
}

void TvxObject::AddObject(TvxObject* AObject) {
  if (!AObject || AObject->IsAncestorOf(this)) return;        // itself or an ancestor: a cycle
  // Never listed twice; only an object that names this one as parent can be listed here.
  if (AObject->FParent == this && FChildren && FChildren->IndexOf(AObject) >= 0) return;
  // An object is in one place at a time: leave another parent, or the host it is a root of.
  if (AObject->FParent && AObject->FParent != this)
    AObject->FParent->RemoveObject(AObject);
  else if (!AObject->FParent && AObject->FScene)
    AObject->LeaveScene();
  if (!FChildren) FChildren = new TvxObjectList();
  FChildren->Add(AObject);
  if (!AObject->IsVisual()) ++FNonVisualChildren;
  AObject->FParent = this;
  AObject->FScene = FScene;
  AObject->FillSceneDown();
  AObject->ChangeParent();
  FHasEffectDirty = true;
  bool loading = IsLoading();
  if (IsVisual() && !loading) {
    InvalidateUpdateRect();
    if (HasEffect()) {
      SetEffectsDirty();
      Repaint();
    }
    if (AObject->IsVisual() && AObject->IsAligned()) Realign();
  }
  if (AObject->IsVisual() && !loading) AObject->RecalcOpacity();
  if (IsVisual() && AObject->IsVisual()) AddToTabList(AObject);
}

void TvxObject::FillSceneDown() {
  if (!FChildren) return;
  for (int i = 0; i < FChildren->Count(); ++i) {
    TvxObject* c = FChildren->GetItem(i);
    if (!c) continue;
    if (!c->FScene) c->FScene = FScene;
    c->FillSceneDown();
  }
}

void TvxObject::LeaveScene() {
  FScene->RemoveObject(this);
  // A host clears the reference on the root only; descendants that kept it would call a host that may die.
  ClearSceneDown();
}

void TvxObject::NotifySceneOfDescendants(IvxScene* AScene) {
  if (!FChildren) return;
  for (int i = 0; i < FChildren->Count(); ++i)
    if (TvxObject* c = FChildren->GetItem(i); c && c->FScene == AScene) {
      AScene->Notification(c, opRemove);
      c->NotifySceneOfDescendants(AScene);
    }
}

void TvxObject::ClearSceneDown() {
  FScene = nullptr;
  if (!FChildren) return;
  for (int i = 0; i < FChildren->Count(); ++i)
    if (TvxObject* c = FChildren->GetItem(i)) c->ClearSceneDown();
}

void TvxObject::RemoveObject(TvxObject* AObject) {
  int index = FChildren ? IndexOfChild(*FChildren, AObject) : -1;
  FHasEffectDirty = true;
  if (index < 0) return;  // not a child: its real parent keeps it
  if (IsVisual() && AObject->IsVisual()) RemoveFromTabList(AObject);
  AObject->FParent = nullptr;
  // The detached subtree forgets the host, so it can never reach a host that dies meanwhile.
  AObject->ClearSceneDown();
  FChildren->Delete(IndexOfChild(*FChildren, AObject));
  if (!AObject->IsVisual()) --FNonVisualChildren;
}

void TvxObject::DeleteChildren() {
  // The tab list goes first: it must never name a child that is being freed.
  FreeTabList();
  if (FChildren) {
    while (FChildren->Count() > 0) {
      TvxObject* c = FChildren->GetItem(0);
      FChildren->Delete(0);
      if (!c) continue;
      if (!c->IsVisual()) --FNonVisualChildren;
      c->FParent = nullptr;
      c->Free();
    }
    delete FChildren;
    FChildren = nullptr;
  }
}

TvxObject* TvxObject::GetChild(int Index) const {
  if (!FChildren || Index < 0 || Index >= FChildren->Count()) return nullptr;
  return FChildren->GetItem(Index);
}

void TvxObject::ForEachChild(const std::function<void(TvxObject*)>& Proc) const {
  if (!FChildren || FChildren->Count() == 0) return;
  // Indices shift when a visited child frees itself or a sibling: the walk follows the list as it started.
  TWeak<TvxObject> self(const_cast<TvxObject*>(this));
  const bool watchSelf = static_cast<bool>(self);  // a walk from inside its own teardown has nothing to watch
  std::vector<TWeak<TvxObject>> children;
  children.reserve(static_cast<size_t>(FChildren->Count()));
  for (int i = 0; i < FChildren->Count(); ++i)
    if (TvxObject* c = FChildren->GetItem(i)) children.emplace_back(c);
  for (const TWeak<TvxObject>& w : children) {
    if (watchSelf && !self) return;
    if (TvxObject* c = w.Get(); c && c->FParent == this) Proc(c);
  }
}

void TvxObject::BringToFront() {
  if (FParent && FParent->FChildren) {
    FParent->FChildren->Remove(this);
    FParent->FChildren->Add(this);
  }
  if (FParent && IsVisual()) Repaint();
}

void TvxObject::SendToBack() {
  if (FParent && FParent->FChildren) {
    FParent->FChildren->Remove(this);
    FParent->FChildren->Insert(0, this);
    if (FParent->IsVisual()) FParent->Realign();
  }
}

void TvxObject::SortChildren(const TvxListSortCompare& Compare) {
  if (FChildren) FChildren->Sort(Compare);
}

void TvxObject::SetScene(IvxScene* Value) {
  if (Value)
    FScene = Value;
  else
    ClearSceneDown();
}

void TvxObject::SetSceneRecursive(IvxScene* AScene) {
  FScene = AScene;
  ForEachChild([&](TvxObject* c) { c->SetSceneRecursive(AScene); });
}

void TvxObject::SetResourceName(const std::string& Value) {
  if (FResourceName != Value) FResourceName = Value;
}

void TvxObject::SetBindingName(const std::string& Value) {
  if (FBindingName != Value) FBindingName = Value;
}

TvxObject* TvxObject::FindResource(std::string_view AName) {
  if (AName.empty()) return nullptr;
  for (int i = 0; i < GetChildrenCount(); ++i) {
    TvxObject* c = GetChild(i);
    if (!c) continue;
    if (SameText(c->FResourceName, AName)) return c;
    if (TvxObject* r = c->FindResource(AName)) return r;
  }
  return nullptr;
}

TvxObject* TvxObject::FindBinding(std::string_view AName) {
  if (SameText(FBindingName, AName)) return this;
  for (int i = 0; i < GetChildrenCount(); ++i) {
    TvxObject* c = GetChild(i);
    if (!c) continue;
    if (SameText(c->FBindingName, AName)) return c;
    if (TvxObject* r = c->FindBinding(AName)) return r;
  }
  return nullptr;
}

TVariant TvxObject::GetBinding(std::string_view AName) {
  TvxObject* o = FindBinding(AName);
  return o ? o->GetData() : TVariant(std::string());
}

void TvxObject::SetBinding(std::string_view AName, const TVariant& Value) {
  TvxObject* o = FindBinding(AName);
  if (!o) return;
  // A value a control cannot take leaves it as it is: binding writes report nothing.
  try {
    o->SetData(Value);
  } catch (const std::exception&) {
  }
}

TVariant TvxObject::GetData() { return TVariant(Name()); }

void TvxObject::SetData(const TVariant&) {}

void TvxObject::SetStored(bool Value) {
  if (FStored == Value) return;
  FStored = Value;
  ForEachChild([&](TvxObject* c) { c->SetStored(Value); });
}

void TvxObject::UpdateStyle() {
  if (IsLoading() || IsDestroying()) return;
  ForEachChild([](TvxObject* c) { c->UpdateStyle(); });
}

void TvxObject::StartAnimation(const std::u16string& AName) {
  std::string name = Utf16ToUtf8(AName);
  ForEachChild([&](TvxObject* c) {
    if (auto* a = dynamic_cast<IvxAnimationNode*>(c); a && SameText(c->Name(), name)) a->Start();
  });
}

void TvxObject::StopAnimation(const std::u16string& AName) {
  std::string name = Utf16ToUtf8(AName);
  ForEachChild([&](TvxObject* c) {
    if (auto* a = dynamic_cast<IvxAnimationNode*>(c); a && SameText(c->Name(), name)) a->Stop();
  });
}

void TvxObject::StopTriggerAnimation(TvxObject* AInstance) {
  ForEachChild([&](TvxObject* c) {
    // An animation may free itself when it stops (a finished self-freeing one does).
    TWeak<TvxObject> child(c);
    if (auto* a = dynamic_cast<IvxAnimationNode*>(c); a && !a->Trigger().empty()) a->Stop();
    if (child && c->EnteredByTriggerWalks()) c->StopTriggerAnimation(AInstance);
  });
}

void TvxObject::StartTriggerAnimation(TvxObject* AInstance, const std::string& ATrigger) {
  StopTriggerAnimation(AInstance);
  ForEachChild([&](TvxObject* c) {
    TWeak<TvxObject> child(c);
    if (auto* a = dynamic_cast<IvxAnimationNode*>(c)) a->StartTrigger(AInstance, ATrigger);
    if (child && c->EnteredByTriggerWalks()) c->StartTriggerAnimation(AInstance, ATrigger);
  });
}

void TvxObject::StartTriggerAnimationWait(TvxObject* AInstance, const std::string& ATrigger) {
  StopTriggerAnimation(AInstance);
  ForEachChild([&](TvxObject* c) {
    TWeak<TvxObject> child(c);
    if (auto* a = dynamic_cast<IvxAnimationNode*>(c)) {
      a->StartTrigger(AInstance, ATrigger);
      // The loop may free the animation or this object (and with it the animation): the child is watched.
      WaitWhile([&] { return child && a->Running(); });
    }
    if (child && c->EnteredByTriggerWalks()) c->StartTriggerAnimationWait(AInstance, ATrigger);
  });
}

void TvxObject::ApplyTriggerEffect(TvxObject* AInstance, const std::string& ATrigger) {
  ForEachChild([&](TvxObject* c) {
    TWeak<TvxObject> child(c);
    if (auto* e = dynamic_cast<IvxEffectNode*>(c)) e->ApplyTrigger(AInstance, ATrigger);
    if (child && c->EnteredByTriggerWalks()) c->ApplyTriggerEffect(AInstance, ATrigger);
  });
}

void TvxObject::SetFloatAnimationClass(const TClassInfo* AClass) { FloatAnimationClass = AClass; }

TvxObject* TvxObject::NewFloatAnimation(const std::string& APropertyName, float NewValue, float Duration,
                                        TvxAnimationType AType, TvxInterpolationType AInterpolation) {
  if (!FloatAnimationClass) return nullptr;
  TPersistent* made = FloatAnimationClass->Create(this);
  auto* a = dynamic_cast<TvxObject*>(made);
  if (!a || !dynamic_cast<IvxAnimationNode*>(made)) {
    if (auto* c = dynamic_cast<TComponent*>(made)) c->Free();
    return nullptr;
  }
  // A passing animation: a document saved while it runs must not keep it.
  a->SetStored(false);
  a->SetParent(this);
  try {
    SetPropValue(*a, "AnimationType", TVariant(static_cast<int>(AType)));
    SetPropValue(*a, "Interpolation", TVariant(static_cast<int>(AInterpolation)));
    SetPropValue(*a, "Duration", TVariant(Duration));
    SetPropValue(*a, "PropertyName", TVariant(APropertyName));
    SetPropValue(*a, "StartFromCurrent", TVariant(true));
    SetPropValue(*a, "StopValue", TVariant(NewValue));
  } catch (...) {
    a->Free();
    throw;
  }
  return a;
}

void TvxObject::DoAniFinished(TPersistent* Sender) {
  // The finish event is the last thing an animation does, and the clock and the walks hold animations weakly.
  if (auto* a = dynamic_cast<TvxObject*>(Sender)) a->Free();
}

void TvxObject::AnimateFloat(const std::string& APropertyName, float NewValue, float Duration, TvxAnimationType AType,
                             TvxInterpolationType AInterpolation) {
  TvxObject* made = NewFloatAnimation(APropertyName, NewValue, Duration, AType, AInterpolation);
  if (!made) return;
  auto* node = dynamic_cast<IvxAnimationNode*>(made);
  TNotifyEvent* finished = node->FinishEvent();
  // One that cannot tell its end could never free itself.
  if (!finished) {
    made->Free();
    return;
  }
  const TWeak<TvxObject> a(made);
  finished->Bind(this, &TvxObject::DoAniFinished);
  node->Start();
  // An animation of a hidden object does not start, and would never finish to free itself.
  if (a && !node->Running()) made->Free();
}

void TvxObject::AnimateFloatWait(const std::string& APropertyName, float NewValue, float Duration,
                                 TvxAnimationType AType, TvxInterpolationType AInterpolation) {
  TvxObject* made = NewFloatAnimation(APropertyName, NewValue, Duration, AType, AInterpolation);
  if (!made) return;
  auto* node = dynamic_cast<IvxAnimationNode*>(made);
  // Handlers run inside the loop may free the animation or this object, which frees the animation with it.
  const TWeak<TvxObject> a(made);
  node->Start();
  WaitWhile([&] { return a && node->Running(); });
  if (TvxObject* left = a.Get()) left->Free();
}

void TvxObject::GetChildren(const std::function<void(TComponent*)>& Proc, TComponent* Root) {
  inherited::GetChildren(Proc, Root);
  if (IsContent()) return;
  for (int i = 0; i < GetChildrenCount(); ++i) {
    TvxObject* c = GetChild(i);
    if (!c) continue;
    if (c->IsContent())
      for (int j = 0; j < c->GetChildrenCount(); ++j)
        if (TvxObject* cc = c->GetChild(j); cc && cc->FStored) Proc(cc);
    if (c->FStored) Proc(c);
  }
}

void TvxObject::SetParentComponent(TComponent* Value) {
  inherited::SetParentComponent(Value);
  if (FParent) FParent->RemoveObject(this);
  if (auto* o = dynamic_cast<TvxObject*>(Value))
    o->AddObject(this);
  else if (IvxScene* s = SceneOf(Value))
    s->AddObject(this);
}

TComponent* TvxObject::GetParentComponent() const {
  TvxObject* p = FParent;
  if (p && p->IsSkippedStreamParent()) p = p->FParent;
  if (p) return p;
  if (FScene) return FScene->GetComponent();
  return nullptr;
}

IvxScene* SceneOf(TComponent* AComponent) { return dynamic_cast<IvxScene*>(AComponent); }

static std::function<void()>& ProcessMessagesProc() {
  static std::function<void()> proc;
  return proc;
}

void SetProcessMessagesProc(std::function<void()> Proc) { ProcessMessagesProc() = std::move(Proc); }

void ProcessMessages() {
  // A copy: what it runs may take the loop away (quitting does).
  if (const std::function<void()> p = ProcessMessagesProc()) p();
}

namespace {
// The root of a stream carries no name; the object's own comes back however the write ends.
class TUnnamedDuring {
 public:
  explicit TUnnamedDuring(TvxObject& O) : FObject(O), FName(O.Name()) { FObject.SetName(""); }
  ~TUnnamedDuring() {
    try {
      FObject.SetName(FName);
    } catch (const std::exception&) {
      // The name was valid before the write and nothing else took it meanwhile.
    }
  }

 private:
  TvxObject& FObject;
  std::string FName;
};

void EmptyName(TComponent*, std::string& Name) { Name.clear(); }
}  // namespace

void TvxObject::SaveToBinStream(TStream& AStream) {
  TUnnamedDuring unnamed(*this);
  WriteComponentBinary(AStream, *this);
}

void TvxObject::SaveToStream(TStream& AStream) {
  TMemoryStream bin;
  SaveToBinStream(bin);
  bin.SetPosition(0);
  ObjectBinaryToText(bin, AStream);
}

namespace {
// Adds up the sizes the picture files among Value's binary data declare, nested lists and collections included.
void AddDeclaredPixels(const plat::classlib::StreamValue& Value, int64_t& Sum) {
  using plat::classlib::ValueType;
  switch (Value.Type) {
    case ValueType::Binary:
      Sum += DeclaredPicturePixels(Value.BinaryData());
      return;
    case ValueType::List:
      for (const auto& item : Value.ListItems()) AddDeclaredPixels(item, Sum);
      return;
    case ValueType::Collection:
      for (const auto& item : Value.Items())
        for (const auto& p : item.Properties) AddDeclaredPixels(p.Value, Sum);
      return;
    default:
      return;
  }
}

void AddDeclaredPixels(const plat::classlib::StreamNode& Node, int64_t& Sum) {
  for (const auto& p : Node.Properties) AddDeclaredPixels(p.Value, Sum);
  for (const auto& c : Node.Children) AddDeclaredPixels(c, Sum);
}

// Reads a binary stream into Root. A few kilobytes of compressed pictures can claim gigabytes of pixels, so their
// declared sizes are added up before anything is made.
void ReadWithinPictureBudget(TStream& AStream, TvxObject& Root, const TReadHooks& Hooks) {
  const int64_t start = AStream.Position();
  const std::vector<uint8_t> bytes = AStream.ReadRest();
  size_t consumed = 0;
  plat::classlib::StreamNode tree = plat::classlib::BinaryToTree(bytes, &consumed);
  AStream.SetPosition(start + static_cast<int64_t>(consumed));
  int64_t pixels = 0;
  AddDeclaredPixels(tree, pixels);
  if (pixels > MaxReadPicturePixels)
    throw EReadError("The pictures of the stream declare " + IntToStr(pixels) + " pixels, more than " +
                     IntToStr(MaxReadPicturePixels));
  TreeToComponent(tree, Root, Hooks);
}
}  // namespace

void TvxObject::LoadFromBinStream(TStream& AStream) {
  TReadHooks hooks;
  hooks.OnSetName = EmptyName;
  hooks.OnError = [](const std::exception&, bool& Handled) { Handled = true; };
  TWeak<TvxObject> self(this);
  const int kept = GetChildrenCount();
  try {
    ReadWithinPictureBudget(AStream, *this, hooks);
  } catch (...) {
    // What this read appended goes again; children that were there before stay.
    while (self && GetChildrenCount() > kept) GetChild(GetChildrenCount() - 1)->Free();
    throw;
  }
}

TvxObject* TvxObject::Clone(TComponent* AOwner) {
  // The copy's pictures share the original's pixels: no copy, no decoding, and nothing of the read budget.
  TvxPictureShare pictures;
  TMemoryStream bin;
  SaveToBinStream(bin);
  bin.SetPosition(0);
  auto* made = static_cast<TvxObject*>(ClassInfo().Create(AOwner));
  TWeak<TvxObject> alive(made);
  try {
    TReadHooks hooks;
    hooks.OnSetName = EmptyName;
    ReadWithinPictureBudget(bin, *made, hooks);
  } catch (...) {
    // A half-read copy must not stay findable as a resource.
    if (alive) made->Free();
    throw;
  }
  return alive.Get();
}
