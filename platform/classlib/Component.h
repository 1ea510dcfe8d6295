#pragma once
// Components: objects with an owner, a name and free notification, freed in two phases (a virtual teardown
// while the object is whole, then delete), so that teardown code may call virtual operations.
#include <cstdint>
#include <functional>
#include <memory>
#include <unordered_map>
#include <string>
#include <deque>
#include <vector>

#include "Persistent.h"

enum TComponentStateFlag { csLoading, csReading, csWriting, csDestroying, csDesigning, csUpdating };
using TComponentState = TSet<TComponentStateFlag>;

enum TOperation { opInsert, opRemove };

class TComponent : public TPersistent {
  DECLARE_CLASS(TComponent, TPersistent)
  static void DescribeClass(TClassBuilder<TComponent>& c);

 public:
  using TAliveToken = ::TAliveToken;

  explicit TComponent(TComponent* AOwner);

  // Tears the component down and deletes it. Components are never deleted any other way.
  void Free();

  TComponent* Owner() const { return FOwner; }
  int ComponentCount() const { return static_cast<int>(FComponents.size()); }
  TComponent* Components(int Index) const;
  TComponent* FindComponent(std::string_view AName) const;
  void InsertComponent(TComponent* AComponent);
  void RemoveComponent(TComponent* AComponent);
  // Frees the owned components, last first, as the class library always did.
  void DestroyComponents();
  // Leaves out of later notification walks the owned components added since the last call that cannot act on a
  // notification. Only valid once every one of them is fully constructed (a base constructor shows the base type).
  void SettleListeners();
  // Takes this component out of its owner's notification walks for good, wherever it is owned later too: for
  // components that act on no other component's coming or going, or watch what they refer to through free links.
  // An owner of thousands of them adds and frees each in constant time.
  void IgnoreOwnerNotifications();

  const std::string& Name() const { return FName; }
  // Raises EComponentError for a name that is not an identifier or is taken among the owner's components.
  virtual void SetName(const std::string& NewName);
  int64_t Tag() const { return FTag; }
  void SetTag(int64_t Value) { FTag = Value; }

  TComponentState ComponentState() const { return FComponentState; }
  bool IsLoading() const { return FComponentState.Contains(csLoading); }
  bool IsDestroying() const { return FComponentState.Contains(csDestroying); }
  void SetComponentState(TComponentStateFlag Flag, bool On);

  // Runs once after the component has been read from a stream.
  virtual void Loaded();
  // Sent to the owner (and on to all it owns) when a component is inserted or removed, and to free-notification
  // partners when one of them is destroyed.
  virtual void Notification(TComponent* AComponent, TOperation Operation);
  // Two-way: whichever of the two dies first tells the other, and the link is gone on both sides.
  void FreeNotification(TComponent* AComponent);
  void RemoveFreeNotification(TComponent* AComponent);

  // Streaming hooks.
  virtual void GetChildren(const std::function<void(TComponent*)>& Proc, TComponent* Root);
  virtual TComponent* GetParentComponent() const { return nullptr; }
  virtual void SetParentComponent(TComponent* /*Value*/) {}
  virtual bool HasParent() const { return false; }

  // Design-time position of a non-visual component: read and kept, no effect at run time.
  void DefineProperties(TFiler& Filer) override;

 protected:
  ~TComponent() override;
  // The virtual part of freeing, run after Destroying() has marked the whole owned tree: overrides do their own
  // teardown, then call inherited::Teardown().
  virtual void Teardown();
  virtual void Destroying();

 private:
  void RemoveFreeLink(TComponent* AComponent);
  void NotifyFreePartners();
  bool ProvenQuiet() const;
  // Back into the owner's walks when a component left out of them gains something to act on.
  void Relisten();

  TComponent* FOwner = nullptr;
  // A deque: an owner's children are often freed first to last, and each leaves from the front.
  std::deque<TComponent*> FComponents;
  // The owned components that notifications are forwarded to, in FComponents order: all but those proven quiet.
  // The first FSettledListeners have been examined; the rest were added since.
  std::vector<TComponent*> FListeners;
  size_t FSettledListeners = 0;
  bool FListening = false;  // in the owner's FListeners
  bool FIgnoresOwner = false;
  // Owned components by lower-cased name, kept once the list is long, so that names stay unique in constant time.
  std::unique_ptr<std::unordered_map<std::string, TComponent*>> FNameIndex;
  void IndexName(TComponent* AComponent);
  void UnindexName(TComponent* AComponent);
  std::vector<TComponent*> FFreeNotifies;
  std::string FName;
  int64_t FTag = 0;
  int64_t FDesignLeft = 0;
  int64_t FDesignTop = 0;
  TComponentState FComponentState;
  bool FTornDown = false;
};

// A reference that turns null when its object is freed (a component as soon as its teardown starts).
template <class T>
class TWeak {
 public:
  TWeak() = default;
  TWeak(T* Obj) { Reset(Obj); }
  void Reset(T* Obj = nullptr) {
    FObj = Obj;
    FToken = Obj ? static_cast<TPersistent*>(Obj)->AliveToken() : nullptr;
  }
  T* Get() const { return FToken && FToken->Alive ? FObj : nullptr; }
  T* operator->() const { return Get(); }
  explicit operator bool() const { return Get() != nullptr; }

 private:
  T* FObj = nullptr;
  std::shared_ptr<TAliveToken> FToken;
};

// Frees a component held in a variable and clears the variable first.
template <class T>
void FreeAndNil(T*& Obj) {
  T* o = Obj;
  Obj = nullptr;
  if (o) o->Free();
}
