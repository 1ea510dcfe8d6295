/*
 * Holds the run-time side of class descriptions: deciding what a stream writes, translating names
 * and values, creating instances, and looking classes up by name. A TClassInfo first gathers its
 * own properties and methods, and Seal then merges the properties with the parent's into one flat
 * list. Methods are not merged; looking one up walks the parent chain. The registry is one
 * mutex-guarded map that points to descriptions without owning them.
 */
#include "ClassInfo.h"

#include <mutex>
#include <unordered_map>

#include "Errors.h"
#include "Persistent.h"
#include "StrUtils.h"

bool TPropInfo::ShouldWrite(const TPersistent& Instance) const {
  if (!IsStored(Instance)) return false;
  switch (Kind) {
    case TPropKind::Integer:
    case TPropKind::Enumeration:
    case TPropKind::Set:
    case TPropKind::Boolean:
      if (!Setter) return false;
      // Without a declared default every value is written, zero included.
      return !HasDefault || Getter(Instance).AsInteger() != OrdDefault;
    case TPropKind::Int64:
      if (!Setter) return false;
      // Unlike the smaller integers, an Int64 without a declared default is compared with 0, so 0
      // is not written.
      return Getter(Instance).AsInteger() != (HasDefault ? OrdDefault : 0);
    // HasDefault is not consulted: FloatDefault is 0 unless declared, so a 0 is skipped even
    // without a declared default.
    case TPropKind::Single:
    case TPropKind::Double:
      if (!Setter) return false;
      // Compared as singles, as the stream writer always did.
      return static_cast<float>(Getter(Instance).AsFloat()) != static_cast<float>(FloatDefault);
    case TPropKind::String:
    case TPropKind::WideString:
      if (!Setter) return false;
      // Only emptiness counts for strings; a declared default plays no part.
      return !Getter(Instance).AsString().empty();
    case TPropKind::Variant:
      if (!Setter) return false;
      return !Getter(Instance).IsEmpty();
    case TPropKind::Object:
      // No Setter is required, because the owned object's own properties are what gets streamed.
      return Getter(Instance).AsObject() != nullptr;
    case TPropKind::Component:
      return Setter && Getter(Instance).AsObject() != nullptr;
    case TPropKind::Method:
      return MethodSetter && static_cast<bool>(MethodGetter(Instance));
  }
  return false;
}

int64_t TPropInfo::ValueOfName(std::string_view Name) const {
  if (!Names) return -1;
  for (size_t i = 0; i < Names->size(); ++i)
    if (SameText((*Names)[i], Name)) return static_cast<int64_t>(i);
  return -1;
}

std::string TPropInfo::NameOfValue(int64_t Ordinal) const {
  // A value without a name comes back as digits: with three names, 5 gives "5".
  if (!Names || Ordinal < 0 || Ordinal >= static_cast<int64_t>(Names->size())) return IntToStr(Ordinal);
  return (*Names)[static_cast<size_t>(Ordinal)];
}

bool TPropInfo::IdentToInt(std::string_view Ident, int64_t& Value) const {
  for (const TIdentEntry& e : Idents)
    if (SameText(e.Name, Ident)) {
      Value = e.Value;
      return true;
    }
  return false;
}

bool TPropInfo::IntToIdent(int64_t Value, std::string& Ident) const {
  // If several entries share a value, the first in the table supplies the name.
  for (const TIdentEntry& e : Idents)
    if (e.Value == Value) {
      Ident = e.Name;
      return true;
    }
  return false;
}

TClassInfo::TClassInfo(std::string Name, const TClassInfo* Parent, TFactory Factory, bool IsComponent)
    : FName(std::move(Name)), FParent(Parent), FFactory(std::move(Factory)), FIsComponent(IsComponent) {}

bool TClassInfo::InheritsFrom(const TClassInfo& Ancestor) const {
  // Starts at this class, so a class counts as inheriting from itself.
  for (const TClassInfo* c = this; c; c = c->FParent)
    if (c == &Ancestor) return true;
  return false;
}

TPersistent* TClassInfo::Create(TComponent* Owner) const {
  if (!FFactory) throw EClassNotFound(FormatMessage("Cannot create an instance of the abstract class %s", {FName}));
  return FFactory(Owner);
}

const TPropInfo* TClassInfo::FindProperty(std::string_view Name) const {
  // Searches the merged list, which is empty until Seal has run.
  for (const TPropInfo* p : FAllProps)
    if (SameText(p->Name, Name)) return p;
  return nullptr;
}

const TMethodInfo* TClassInfo::FindMethod(std::string_view Name) const {
  // The nearest class is searched first, so a method published again hides its ancestor's.
  for (const TClassInfo* c = this; c; c = c->FParent)
    for (auto& m : c->FMethods)
      if (SameText(m->Name, Name)) return m.get();
  return nullptr;
}

TPropInfo& TClassInfo::AddProperty(std::string Name) {
  // Allocated one by one, so the returned reference survives later growth of the vector.
  FOwnProps.push_back(std::make_unique<TPropInfo>());
  FOwnProps.back()->Name = std::move(Name);
  return *FOwnProps.back();
}

TMethodInfo& TClassInfo::AddMethod(std::string Name) {
  FMethods.push_back(std::make_unique<TMethodInfo>());
  FMethods.back()->Name = std::move(Name);
  FMethods.back()->Owner = this;
  return *FMethods.back();
}

// Needs a parent that is already sealed. A parent list of Left, Width with own properties Width,
// Color gives Left, the new Width, Color.
void TClassInfo::Seal() {
  FAllProps.clear();
  if (FParent) FAllProps = FParent->FAllProps;
  for (auto& p : FOwnProps) {
    bool replaced = false;
    for (auto& q : FAllProps)
      if (SameText(q->Name, p->Name)) {
        q = p.get();
        replaced = true;
        break;
      }
    if (!replaced) FAllProps.push_back(p.get());
  }
}

namespace {
struct TRegistry {
  std::mutex Lock;
  std::unordered_map<std::string, const TClassInfo*, TextHash, TextEqual> ByName;
};
TRegistry& Registry() {
  // Created on first use, so classes can register during static initialisation in any order.
  static TRegistry r;
  return r;
}
}  // namespace

void RegisterClass(const TClassInfo& Class) {
  auto& r = Registry();
  std::lock_guard g(r.Lock);
  // emplace keeps an existing entry, so the first class registered under a name stays until the
  // registry is cleared.
  for (const TClassInfo* c = &Class; c; c = c->Parent()) r.ByName.emplace(c->Name(), c);
}

void RegisterClasses(std::initializer_list<const TClassInfo*> Classes) {
  for (auto* c : Classes) RegisterClass(*c);
}

const TClassInfo* FindClass(std::string_view Name) {
  auto& r = Registry();
  std::lock_guard g(r.Lock);
  auto it = r.ByName.find(std::string(Name));
  return it == r.ByName.end() ? nullptr : it->second;
}

const TClassInfo& GetClass(std::string_view Name) {
  if (auto* c = FindClass(Name)) return *c;
  throw EClassNotFound(FormatMessage("Class \"%s\" not found", {std::string(Name)}));
}

void UnregisterAllClasses() {
  auto& r = Registry();
  std::lock_guard g(r.Lock);
  r.ByName.clear();
}
