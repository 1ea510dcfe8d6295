#include "Component.h"

#include <algorithm>
#include <typeinfo>

#include "ClassBuilder.h"
#include "Component_p.h"
#include "Errors.h"
#include "StrUtils.h"

namespace {
thread_local uint64_t listenerVisits = 0;

// Frees nested deeper than this are left to the outermost one, so that a long ownership chain cannot exhaust the
// stack: each waits, already out of its owner's list, until the frees above it have returned.
constexpr int MaxFreeDepth = 128;
thread_local int freeDepth = 0;
thread_local bool freeingLeft = false;
struct TLeftFree {
  TComponent* Component;
  std::shared_ptr<TAliveToken> Token;
};
thread_local std::vector<TLeftFree> leftFrees;
}  // namespace

uint64_t plat::classlib::detail::ListenerVisits() { return listenerVisits; }

const TClassInfo& TComponent::StaticClassInfo() { return ClassInfoOf<TComponent>("TComponent"); }

void TComponent::DescribeClass(TClassBuilder<TComponent>& c) {
  c.Property("Name", &TComponent::Name, &TComponent::SetName).Stored(false);
  c.Property("Tag", &TComponent::Tag, &TComponent::SetTag).Default(0);
}

TComponent::TComponent(TComponent* AOwner) {
  if (!AOwner) return;
  FConstructing = true;
  AOwner->InsertComponent(this);
  FConstructing = false;
}

TComponent::~TComponent() {
  // Only a subclass constructor that threw gets here without Free(): its owner must not keep the pointer.
  if (!FTornDown && FOwner) FOwner->RemoveComponent(this);
}

void TComponent::Free() {
  if (FTornDown) return;  // a Free from inside its own teardown: the outer one deletes
  FTornDown = true;
  struct TDepth {
    TDepth() { ++freeDepth; }
    ~TDepth() { --freeDepth; }
  };
  {
    const TDepth depth;
    MarkGoing();
    Destroying();
    Teardown();
    // Partners that asked while the owned components were being freed are told too.
    NotifyFreePartners();
    delete this;
  }
  if (freeDepth > 0 || freeingLeft) return;
  freeingLeft = true;
  while (!leftFrees.empty()) {
    const TLeftFree left = std::move(leftFrees.back());
    leftFrees.pop_back();
    if (left.Token->Exists) left.Component->Free();
  }
  freeingLeft = false;
}

void TComponent::Destroying() {
  if (FComponentState.Contains(csDestroying)) return;
  FComponentState.Include(csDestroying);
  // A stack rather than recursion: ownership may run deep.
  std::vector<TComponent*> owners{this};
  while (!owners.empty()) {
    TComponent* o = owners.back();
    owners.pop_back();
    for (size_t i = 0; i < o->FComponents.Size(); ++i) {
      TComponent* c = o->FComponents[i];
      if (c->FComponentState.Contains(csDestroying)) continue;
      c->FComponentState.Include(csDestroying);
      if (!c->FComponents.Empty()) owners.push_back(c);
    }
  }
}

void TComponent::Teardown() {
  NotifyFreePartners();
  DestroyComponents();
  if (FOwner) FOwner->RemoveComponent(this);
}

void TComponent::NotifyFreePartners() {
  // Each partner is unlinked before it hears, so none is told twice and a partner may free others meanwhile.
  while (!FFreeNotifies.empty()) {
    TComponent* c = FFreeNotifies.back();
    FFreeNotifies.pop_back();
    c->RemoveFreeLink(this);
    c->Notification(this, opRemove);
  }
}

TComponent* TComponent::Components(int Index) const {
  if (Index < 0 || Index >= ComponentCount()) throw EListError("List index error");
  return FComponents[static_cast<size_t>(Index)];
}

namespace {
// Below this many owned components a scan is as quick as the index.
constexpr size_t NameIndexFrom = 32;
}  // namespace

TComponent* TComponent::FindComponent(std::string_view AName) const {
  if (AName.empty()) return nullptr;
  if (FNameIndex) {
    const auto it = FNameIndex->find(LowerCase(AName));
    return it == FNameIndex->end() ? nullptr : it->second;
  }
  for (size_t i = 0; i < FComponents.Size(); ++i)
    if (SameText(FComponents[i]->FName, AName)) return FComponents[i];
  return nullptr;
}

void TComponent::IndexName(TComponent* AComponent) {
  if (!FNameIndex && FComponents.Size() >= NameIndexFrom) {
    FNameIndex = std::make_unique<std::unordered_map<std::string, TComponent*>>();
    for (size_t i = 0; i < FComponents.Size(); ++i)
      if (TComponent* c = FComponents[i]; !c->FName.empty()) FNameIndex->emplace(LowerCase(c->FName), c);
  } else if (FNameIndex && !AComponent->FName.empty()) {
    FNameIndex->emplace(LowerCase(AComponent->FName), AComponent);
  }
}

void TComponent::UnindexName(TComponent* AComponent) {
  if (!FNameIndex || AComponent->FName.empty()) return;
  const auto it = FNameIndex->find(LowerCase(AComponent->FName));
  if (it != FNameIndex->end() && it->second == AComponent) FNameIndex->erase(it);
}

void TComponent::InsertComponent(TComponent* AComponent) {
  if (!AComponent || AComponent->FOwner == this) return;
  if (!AComponent->FName.empty() && FindComponent(AComponent->FName))
    throw EComponentError(FormatMessage("Duplicate component name: \"%s\"", {AComponent->FName}));
  if (AComponent->FOwner) {
    // The old owner's notification may free the component or hand it to another owner: then it stays as it was left.
    std::shared_ptr<TAliveToken> token = AComponent->AliveToken();
    const std::shared_ptr<TAliveToken> self = AliveToken();
    AComponent->FOwner->RemoveComponent(AComponent);
    // Nor does it join this owner when that notification freed this one.
    if (!token->Exists || AComponent->FOwner || !self->Exists) return;
  }
  AComponent->FOwnedAt = FNextOwnedAt++;
  FComponents.PushBack(AComponent);
  AComponent->FOwner = this;
  AComponent->FSettled = false;
  if (!AComponent->FIgnoresOwner) AddListener(AComponent);
  if (!AComponent->FIgnoresOwner || !AComponent->FUnsettled.empty()) AComponent->Queue();
  IndexName(AComponent);
  Notification(AComponent, opInsert);
}

void TComponent::AddListener(TComponent* AComponent) {
  const bool first = FListeners.empty();
  // Its number is the largest so far.
  FListeners.emplace_hint(FListeners.end(), AComponent->FOwnedAt, AComponent);
  AComponent->FListening = true;
  if (first) Relisten();
}

void TComponent::DropListener(TComponent* AComponent) {
  FListeners.erase(AComponent->FOwnedAt);
  AComponent->FListening = false;
  if (FListeners.empty()) LeaveIfQuiet();
}

void TComponent::Queue() {
  for (TComponent* c = this; c->FOwner && !c->FQueued; c = c->FOwner) {
    c->FQueued = true;
    std::vector<uint64_t>& queue = c->FOwner->FUnsettled;
    // Numbers of components that left, or that a walk has examined since, are dropped once the queue is full, and
    // the queue grows when most of it is still wanted: each number is looked at a bounded number of times.
    if (queue.size() >= 64 && queue.size() == queue.capacity()) {
      TComponent* owner = c->FOwner;
      std::erase_if(queue, [owner](uint64_t At) {
        ++listenerVisits;
        TComponent* q = owner->FComponents.Find(At);
        if (!q || !q->FQueued) return true;
        if (!q->FSettled || !q->FUnsettled.empty()) return false;
        q->FQueued = false;
        return true;
      });
      if (queue.size() > queue.capacity() / 2) queue.reserve(2 * queue.capacity());
    }
    queue.push_back(c->FOwnedAt);
  }
}

size_t TComponent::TOwnedList::IndexOf(uint64_t At) const {
  // The list is in the order of the numbers its components were given.
  const auto first = FItems.begin() + std::ptrdiff_t(FFirst);
  const auto it =
      std::lower_bound(first, FItems.end(), At, [](const TComponent* C, uint64_t N) { return C->FOwnedAt < N; });
  return it != FItems.end() && (*it)->FOwnedAt == At ? size_t(it - first) : Size();
}

size_t TComponent::TOwnedList::IndexOf(const TComponent* AComponent) const {
  const size_t at = IndexOf(AComponent->FOwnedAt);
  return at < Size() && (*this)[at] == AComponent ? at : Size();
}

TComponent* TComponent::TOwnedList::Find(uint64_t At) const {
  const size_t at = IndexOf(At);
  return at < Size() ? (*this)[at] : nullptr;
}

void TComponent::TOwnedList::Erase(size_t Index) {
  // The shorter side moves: a list freed from near its front (its first few components staying) moves few.
  if (Index >= Size() / 2) {
    FItems.erase(FItems.begin() + std::ptrdiff_t(FFirst + Index));
    if (Empty()) {
      FItems = {};
      FFirst = 0;
    }
    return;
  }
  const auto first = FItems.begin() + std::ptrdiff_t(FFirst);
  std::move_backward(first, first + std::ptrdiff_t(Index), first + std::ptrdiff_t(Index) + 1);
  FItems[FFirst] = nullptr;
  ++FFirst;
  // The slots given up are taken back once they are most of the list.
  if (FFirst == FItems.size()) {
    FItems = {};
    FFirst = 0;
  } else if (FFirst >= 16 && 2 * FFirst >= FItems.size()) {
    FItems.erase(FItems.begin(), FItems.begin() + std::ptrdiff_t(FFirst));
    FFirst = 0;
  }
}

void TComponent::RemoveComponent(TComponent* AComponent) {
  if (!AComponent || AComponent->FOwner != this || FComponents.IndexOf(AComponent) == FComponents.Size()) return;
  UnindexName(AComponent);
  // A notification may free the component (its own teardown then unlists it) or move it to another owner.
  std::shared_ptr<TAliveToken> token = AComponent->AliveToken();
  Notification(AComponent, opRemove);
  if (!token->Exists || AComponent->FOwner != this) return;
  if (const size_t at = FComponents.IndexOf(AComponent); at < FComponents.Size()) FComponents.Erase(at);
  AComponent->FOwner = nullptr;
  AComponent->FQueued = false;  // its number here is stale now
  if (FComponents.Empty()) FUnsettled = {};
  if (AComponent->FListening) DropListener(AComponent);
}

void TComponent::IgnoreOwnerNotifications() {
  FIgnoresOwner = true;
  if (FOwner && FListening) FOwner->DropListener(this);
}

void TComponent::DestroyComponents() {
  SettleListeners();
  while (!FComponents.Empty()) {
    TComponent* c = FComponents.Back();
    std::shared_ptr<TAliveToken> token = c->AliveToken();
    RemoveComponent(c);
    if (!token->Exists) continue;
    if (freeDepth < MaxFreeDepth)
      c->Free();
    else
      leftFrees.push_back({c, std::move(token)});
  }
}

bool TComponent::ProvenQuiet() const {
  // A subclass without class information of its own may override Notification: only the exact type is known.
  const TClassInfo& info = ClassInfo();
  return !info.OverridesNotification() && info.NativeType() && *info.NativeType() == typeid(*this) &&
         FListeners.empty() && FFreeNotifies.empty();
}

void TComponent::SettleListeners() {
  SettleQueued();
  // Examined before, by its own owner, and nothing left to tell: it need not be told either.
  LeaveIfQuiet();
}

void TComponent::SettleQueued() {
  // What a component owns is settled before the component is examined: one owning a listener listens itself.
  // A stack rather than recursion: ownership may run deep. Each queue is compacted in place to what must wait: a
  // component still in its base constructor shows no class of its own yet.
  struct TFrame {
    TComponent* Owner;
    size_t Next;
    size_t Kept;
  };
  std::vector<TFrame> stack{{this, 0, 0}};
  while (!stack.empty()) {
    TFrame& f = stack.back();
    TComponent* o = f.Owner;
    if (f.Next < o->FUnsettled.size()) {
      ++listenerVisits;
      const uint64_t at = o->FUnsettled[f.Next++];
      TComponent* c = o->FComponents.Find(at);
      if (!c || !c->FQueued) continue;
      if (c->FConstructing) {
        o->FUnsettled[f.Kept++] = at;
        continue;
      }
      c->FQueued = false;
      stack.push_back({c, 0, 0});
      continue;
    }
    o->FUnsettled.resize(f.Kept);
    if (o->FUnsettled.empty() && o->FUnsettled.capacity() > 64) o->FUnsettled = {};
    stack.pop_back();
    if (stack.empty()) break;
    TFrame& up = stack.back();
    if (!o->FUnsettled.empty()) {
      o->FQueued = true;
      up.Owner->FUnsettled[up.Kept++] = o->FOwnedAt;
    }
    o->FSettled = true;
    if (o->FListening && o->ProvenQuiet()) {
      up.Owner->FListeners.erase(o->FOwnedAt);
      o->FListening = false;
    }
  }
}

bool TComponent::LeftOutQuiet(TComponent* AComponent) {
  if (!AComponent->FUnsettled.empty()) AComponent->SettleQueued();
  AComponent->FSettled = true;
  if (!AComponent->ProvenQuiet()) return false;
  FListeners.erase(AComponent->FOwnedAt);
  AComponent->FListening = false;
  if (FListeners.empty()) LeaveIfQuiet();
  return true;
}

void TComponent::Relisten() {
  for (TComponent* c = this; c->FOwner && !c->FListening && !c->FIgnoresOwner;) {
    TComponent* owner = c->FOwner;
    const bool first = owner->FListeners.empty();
    owner->FListeners.emplace(c->FOwnedAt, c);
    c->FListening = true;
    if (!first) break;
    c = owner;
  }
}

void TComponent::LeaveIfQuiet() {
  for (TComponent* c = this; c->FOwner && c->FListening && c->FSettled && c->ProvenQuiet();) {
    TComponent* owner = c->FOwner;
    owner->FListeners.erase(c->FOwnedAt);
    c->FListening = false;
    if (!owner->FListeners.empty()) break;
    c = owner;
  }
}

void TComponent::SetName(const std::string& NewName) {
  if (NewName == FName) return;
  if (!NewName.empty() && !IsValidIdent(NewName))
    throw EComponentError(FormatMessage("\"%s\" is not a valid component name", {NewName}));
  if (FOwner && !NewName.empty()) {
    TComponent* other = FOwner->FindComponent(NewName);
    if (other && other != this) throw EComponentError(FormatMessage("Duplicate component name: \"%s\"", {NewName}));
  }
  if (FOwner) FOwner->UnindexName(this);
  FName = NewName;
  if (FOwner && FOwner->FNameIndex && !FName.empty()) FOwner->FNameIndex->emplace(LowerCase(FName), this);
}

void TComponent::SetComponentState(TComponentStateFlag Flag, bool On) {
  if (On)
    FComponentState.Include(Flag);
  else
    FComponentState.Exclude(Flag);
}

void TComponent::Loaded() { FComponentState.Exclude(csLoading); }

void TComponent::Notification(TComponent* AComponent, TOperation Operation) {
  if (Operation == opRemove) RemoveFreeNotification(AComponent);
  // Forwarded to what this component owns that can act on it, from the last. A listener may remove or add others
  // meanwhile: the walk goes on below the number of the one just told, with whoever listens there now. One not
  // examined yet is examined on the way, once past its base constructor, and left out when it proves quiet: telling
  // it would have done nothing. So each is examined once, settled or not, and walks stay linear.
  if (FListeners.empty()) return;
  // A listener may free this component, or the one leaving: the walk ends there. Freeing the one leaving told
  // every listener of its going, through its own removal.
  const std::shared_ptr<TAliveToken> self = AliveToken();
  const std::shared_ptr<TAliveToken> leaving = Operation == opRemove && AComponent ? AComponent->AliveToken() : nullptr;
  for (uint64_t below = FNextOwnedAt;;) {
    auto it = FListeners.lower_bound(below);
    if (it == FListeners.begin()) break;
    --it;
    below = it->first;
    TComponent* c = it->second;
    ++listenerVisits;
    if (!c->FSettled && !c->FConstructing && LeftOutQuiet(c)) continue;
    c->Notification(AComponent, Operation);
    if (!self->Exists || (leaving && !leaving->Exists)) break;
  }
}

void TComponent::FreeNotification(TComponent* AComponent) {
  if (!AComponent || AComponent == this) return;
  if (std::find(FFreeNotifies.begin(), FFreeNotifies.end(), AComponent) == FFreeNotifies.end())
    FFreeNotifies.push_back(AComponent);
  if (std::find(AComponent->FFreeNotifies.begin(), AComponent->FFreeNotifies.end(), this) ==
      AComponent->FFreeNotifies.end())
    AComponent->FFreeNotifies.push_back(this);
  Relisten();
  AComponent->Relisten();
}

void TComponent::RemoveFreeNotification(TComponent* AComponent) {
  if (!AComponent) return;
  RemoveFreeLink(AComponent);
  AComponent->RemoveFreeLink(this);
}

void TComponent::RemoveFreeLink(TComponent* AComponent) {
  auto it = std::find(FFreeNotifies.begin(), FFreeNotifies.end(), AComponent);
  if (it != FFreeNotifies.end()) FFreeNotifies.erase(it);
}

void TComponent::GetChildren(const std::function<void(TComponent*)>&, TComponent*) {}

void TComponent::DefineProperties(TFiler& Filer) {
  Filer.DefineProperty(
      "left", [this](TReader& R) { FDesignLeft = R.ReadInteger(); },
      [this](TWriter& W) { W.WriteInteger(FDesignLeft); }, FDesignLeft != 0);
  Filer.DefineProperty(
      "top", [this](TReader& R) { FDesignTop = R.ReadInteger(); }, [this](TWriter& W) { W.WriteInteger(FDesignTop); },
      FDesignTop != 0);
}
