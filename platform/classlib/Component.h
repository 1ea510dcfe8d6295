#pragma once
// Components: objects with an owner, a name and free notification, freed in two phases (a virtual teardown
// while the object is whole, then delete), so that teardown code may call virtual operations.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <unordered_map>
#include <string>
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
  int ComponentCount() const { return static_cast<int>(FComponents.Size()); }
  TComponent* Components(int Index) const;
  TComponent* FindComponent(std::string_view AName) const;
  void InsertComponent(TComponent* AComponent);
  void RemoveComponent(TComponent* AComponent);
  // Frees the owned components, last first, as the class library always did.
  void DestroyComponents();
  // Leaves out of later notification walks the components owned here, and below them, added since the last call
  // that cannot act on a notification: those that do not override Notification, have no free link and own no
  // component that can act. A component so found quiet, with nothing left to tell, leaves its own owner's walks too.
  // Walks examine the components they reach in the same way, once each: settling does it sooner, in one pass. Both
  // take a component as the class it is then, past TComponent's constructor: a base class's constructor that makes a
  // walk reach it (adds, moves or frees a component beside it or above it) has it examined as that base, and a
  // subclass that overrides Notification then misses what comes later.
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
  // Back into the owner's walks when a component left out of them gains something to act on, and out again when
  // a settled one has nothing left.
  void Relisten();
  void LeaveIfQuiet();
  void AddListener(TComponent* AComponent);
  void DropListener(TComponent* AComponent);
  // Puts this component, unsettled or with unsettled components below it, in its owner's queue, and so on up.
  void Queue();
  // Settles the queued components below this one, not this one itself.
  void SettleQueued();
  // Examines a listener of this component; true when it proved quiet and was left out of the walks.
  bool LeftOutQuiet(TComponent* AComponent);

  // The owned components in order. An owner's children are often freed first to last: a component leaving near the
  // front moves those before it up and gives up the first slot, so the rest stay where they are. Unlike a deque, an
  // owner of nothing holds no memory for the list.
  class TOwnedList {
   public:
    size_t Size() const { return FItems.size() - FFirst; }
    bool Empty() const { return Size() == 0; }
    TComponent* operator[](size_t Index) const { return FItems[FFirst + Index]; }
    TComponent* Back() const { return FItems.back(); }
    void PushBack(TComponent* AComponent) { FItems.push_back(AComponent); }
    // AComponent's index, found by its number; Size() when it is not listed.
    size_t IndexOf(const TComponent* AComponent) const;
    size_t IndexOf(uint64_t At) const;
    TComponent* Find(uint64_t At) const;
    void Erase(size_t Index);

   private:
    std::vector<TComponent*> FItems;
    size_t FFirst = 0;
  };

  TComponent* FOwner = nullptr;
  TOwnedList FComponents;
  // Each component taken gets a larger number than the ones before it, so the numbers follow FComponents' order:
  // the list and the walks find a component by it without a scan.
  uint64_t FOwnedAt = 0;
  uint64_t FNextOwnedAt = 0;
  // The owned components that notifications are forwarded to, by their numbers: all but those proven quiet.
  std::map<uint64_t, TComponent*> FListeners;
  // The numbers of the owned components added since the last settle, or with such components below them: the ones
  // a settle visits. Some may have left or been examined by a walk since.
  std::vector<uint64_t> FUnsettled;
  bool FListening = false;     // in the owner's FListeners
  bool FSettled = false;       // examined by its owner since it joined it
  bool FQueued = false;        // in the owner's FUnsettled
  bool FConstructing = false;  // in TComponent's constructor, so showing no class of its own yet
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

// Frees a component made for one use (a dialog shown once) when the scope ends, however it ends, unless something
// run meanwhile freed it first.
template <class T>
class TFreeAtScopeEnd {
 public:
  explicit TFreeAtScopeEnd(T* Obj) : FObj(Obj) {}
  ~TFreeAtScopeEnd() {
    if (T* o = FObj.Get()) o->Free();
  }
  TFreeAtScopeEnd(const TFreeAtScopeEnd&) = delete;
  TFreeAtScopeEnd& operator=(const TFreeAtScopeEnd&) = delete;
  T* Get() const { return FObj.Get(); }
  explicit operator bool() const { return FObj.Get() != nullptr; }

 private:
  TWeak<T> FObj;
};
