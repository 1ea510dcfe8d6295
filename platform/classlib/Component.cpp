#include "Component.h"

#include <algorithm>
#include <typeinfo>

#include "ClassBuilder.h"
#include "Errors.h"
#include "StrUtils.h"

const TClassInfo& TComponent::StaticClassInfo() { return ClassInfoOf<TComponent>("TComponent"); }

void TComponent::DescribeClass(TClassBuilder<TComponent>& c) {
  c.Property("Name", &TComponent::Name, &TComponent::SetName).Stored(false);
  c.Property("Tag", &TComponent::Tag, &TComponent::SetTag).Default(0);
}

TComponent::TComponent(TComponent* AOwner) {
  if (AOwner) AOwner->InsertComponent(this);
}

TComponent::~TComponent() {
  // Only a subclass constructor that threw gets here without Free(): its owner must not keep the pointer.
  if (!FTornDown && FOwner) FOwner->RemoveComponent(this);
}

void TComponent::Free() {
  if (FTornDown) return;  // a Free from inside its own teardown: the outer one deletes
  FTornDown = true;
  MarkGoing();
  Destroying();
  Teardown();
  // Partners that asked while the owned components were being freed are told too.
  NotifyFreePartners();
  delete this;
}

void TComponent::Destroying() {
  if (FComponentState.Contains(csDestroying)) return;
  FComponentState.Include(csDestroying);
  for (auto* c : FComponents) c->Destroying();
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
  for (auto* c : FComponents)
    if (SameText(c->FName, AName)) return c;
  return nullptr;
}

void TComponent::IndexName(TComponent* AComponent) {
  if (!FNameIndex && FComponents.size() >= NameIndexFrom) {
    FNameIndex = std::make_unique<std::unordered_map<std::string, TComponent*>>();
    for (auto* c : FComponents)
      if (!c->FName.empty()) FNameIndex->emplace(LowerCase(c->FName), c);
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
  if (AComponent->FOwner) AComponent->FOwner->RemoveComponent(AComponent);
  FComponents.push_back(AComponent);
  if (!AComponent->FIgnoresOwner) {
    FListeners.push_back(AComponent);
    AComponent->FListening = true;
  }
  AComponent->FOwner = this;
  IndexName(AComponent);
  if (FComponents.size() == 1) Relisten();
  Notification(AComponent, opInsert);
}

namespace {
// The index of Item, or the size when absent; cheap for items near either end.
template <class List>
size_t IndexFromEnds(const List& Items, const TComponent* Item) {
  for (size_t lo = 0, hi = Items.size(); lo < hi; ++lo) {
    if (Items[lo] == Item) return lo;
    if (Items[--hi] == Item) return hi;
  }
  return Items.size();
}
}  // namespace

void TComponent::RemoveComponent(TComponent* AComponent) {
  // Searched from both ends at once: an owner frees from the last, a tree frees its children from the first.
  auto Find = [&] { return FComponents.begin() + std::ptrdiff_t(IndexFromEnds(FComponents, AComponent)); };
  if (Find() == FComponents.end()) return;
  UnindexName(AComponent);
  // A notification may free the component (its own teardown then unlists it) or move it to another owner.
  std::shared_ptr<TAliveToken> token = AComponent->AliveToken();
  Notification(AComponent, opRemove);
  if (auto it = Find(); it != FComponents.end()) {
    FComponents.erase(it);
    // Still listed, so still owned here and alive: the listening flag is this owner's.
    if (AComponent->FListening) {
      const size_t at = IndexFromEnds(FListeners, AComponent);
      if (at < FSettledListeners) --FSettledListeners;
      FListeners.erase(FListeners.begin() + std::ptrdiff_t(at));
      AComponent->FListening = false;
    }
  }
  if (token->Exists && AComponent->FOwner == this) AComponent->FOwner = nullptr;
}

void TComponent::IgnoreOwnerNotifications() {
  FIgnoresOwner = true;
  if (!FOwner || !FListening) return;
  // Usually just inserted, so found at the end.
  const size_t at = IndexFromEnds(FOwner->FListeners, this);
  if (at == FOwner->FListeners.size()) return;
  if (at < FOwner->FSettledListeners) --FOwner->FSettledListeners;
  FOwner->FListeners.erase(FOwner->FListeners.begin() + std::ptrdiff_t(at));
  FListening = false;
}

void TComponent::DestroyComponents() {
  SettleListeners();
  while (!FComponents.empty()) {
    TComponent* c = FComponents.back();
    std::shared_ptr<TAliveToken> token = c->AliveToken();
    RemoveComponent(c);
    if (token->Exists) c->Free();
  }
}

bool TComponent::ProvenQuiet() const {
  // A subclass without class information of its own may override Notification: only the exact type is known.
  const TClassInfo& info = ClassInfo();
  return !info.OverridesNotification() && info.NativeType() && *info.NativeType() == typeid(*this) &&
         FComponents.empty() && FFreeNotifies.empty();
}

void TComponent::SettleListeners() {
  size_t keep = FSettledListeners;
  for (size_t i = FSettledListeners; i < FListeners.size(); ++i) {
    TComponent* c = FListeners[i];
    if (c->ProvenQuiet())
      c->FListening = false;
    else
      FListeners[keep++] = c;
  }
  FListeners.resize(keep);
  FSettledListeners = keep;
}

void TComponent::Relisten() {
  if (!FOwner || FListening || FIgnoresOwner) return;
  // Left out by a settle, so every unsettled listener came later: the place is inside the settled part.
  size_t at = 0;
  for (TComponent* c : FOwner->FComponents) {
    if (c == this) break;
    if (c->FListening) ++at;
  }
  FOwner->FListeners.insert(FOwner->FListeners.begin() + static_cast<std::ptrdiff_t>(at), this);
  ++FOwner->FSettledListeners;
  FListening = true;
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
  // meanwhile: the walk goes on from wherever the one just told now stands.
  for (size_t i = FListeners.size(); i-- > 0;) {
    if (i >= FListeners.size()) {
      i = FListeners.size();
      continue;
    }
    TComponent* c = FListeners[i];
    c->Notification(AComponent, Operation);
    if (i < FListeners.size() && FListeners[i] == c) continue;
    const auto at = std::find(FListeners.begin(), FListeners.end(), c);
    if (at != FListeners.end()) i = static_cast<size_t>(at - FListeners.begin());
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
