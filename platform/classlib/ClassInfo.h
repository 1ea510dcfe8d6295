#pragma once
// Run-time type information: each class's name, parent, factory, published properties (in declaration order)
// and published methods, and the process-wide registry that creates classes by name.
#include <any>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <typeinfo>
#include <vector>

#include "Variant.h"

class TPersistent;
class TComponent;
class TClassInfo;
struct TMethodInfo;

enum class TPropKind {
  Integer,
  Int64,
  Enumeration,
  Set,
  Boolean,
  Single,
  Double,
  String,      // UTF-8 bytes
  WideString,  // UTF-16
  Object,      // an owned persistent value object, streamed through dotted names
  Component,   // a reference to a component, streamed by name
  Method,      // an event
  Variant
};

// The names of an enumeration's values in ordinal order; specialised beside each published enum.
using TEnumNames = std::vector<std::string>;
template <class E>
const TEnumNames& EnumNames();

// Names for particular values of an integer property (cursor identifiers): a stream writes a value that has a
// name as that identifier and reads the identifier back; plain numbers still read.
struct TIdentEntry {
  int64_t Value;
  const char* Name;
};
using TIdentTable = std::span<const TIdentEntry>;

// A set of up to 32 members of an enumeration with ordinals 0..31.
template <class E>
class TSet {
 public:
  constexpr TSet() = default;
  constexpr TSet(std::initializer_list<E> Members) {
    for (E m : Members) Include(m);
  }
  static constexpr TSet FromMask(uint32_t Mask) {
    TSet s;
    s.FBits = Mask;
    return s;
  }
  constexpr uint32_t Mask() const { return FBits; }
  constexpr bool Contains(E M) const { return (FBits >> static_cast<unsigned>(M)) & 1u; }
  constexpr void Include(E M) { FBits |= 1u << static_cast<unsigned>(M); }
  constexpr void Exclude(E M) { FBits &= ~(1u << static_cast<unsigned>(M)); }
  constexpr bool Empty() const { return FBits == 0; }
  constexpr TSet operator|(TSet O) const { return FromMask(FBits | O.FBits); }
  constexpr TSet operator&(TSet O) const { return FromMask(FBits & O.FBits); }
  constexpr TSet operator-(TSet O) const { return FromMask(FBits & ~O.FBits); }
  constexpr bool operator==(const TSet&) const = default;

 private:
  uint32_t FBits = 0;
};

// A method bound to an object: the object and which of its class's published methods.
struct TMethod {
  TPersistent* Data = nullptr;
  const TMethodInfo* Info = nullptr;
  explicit operator bool() const { return Info != nullptr; }
  bool operator==(const TMethod&) const = default;
};

struct TMethodInfo {
  std::string Name;
  const TClassInfo* Owner = nullptr;
  std::any Invoker;  // std::function<void(TPersistent*, Args...)>
  std::any Member;   // the member-function pointer, so a bound handler's name can be found back
};

class TPropInfo {
 public:
  std::string Name;
  TPropKind Kind = TPropKind::Integer;
  const TEnumNames* Names = nullptr;  // enumeration and set element names
  TIdentTable Idents;                 // integer kinds: named values
  int64_t MinValue = 0;
  int64_t MaxValue = 0;
  bool HasDefault = false;
  int64_t OrdDefault = 0;   // integer, enumeration (ordinal), set (mask), Boolean
  double FloatDefault = 0;  // floats: 0 unless declared
  bool StoredConst = true;
  std::function<bool(const TPersistent&)> StoredFn;
  std::function<const TClassInfo&()> ObjectClass;  // Object and Component kinds
  std::function<TVariant(const TPersistent&)> Getter;
  std::function<void(TPersistent&, const TVariant&)> Setter;
  std::function<TMethod(const TPersistent&)> MethodGetter;
  std::function<void(TPersistent&, const TMethod&)> MethodSetter;

  bool IsReadOnly() const { return Kind == TPropKind::Method ? !MethodSetter : !Setter; }
  bool IsStored(const TPersistent& Instance) const { return StoredFn ? StoredFn(Instance) : StoredConst; }
  // Whether a stream writes this property of Instance: the stored rule, then the declared default by kind.
  bool ShouldWrite(const TPersistent& Instance) const;
  // Enumeration and set element names; -1 when the name is not one of them (compared ignoring ASCII case).
  int64_t ValueOfName(std::string_view Name) const;
  std::string NameOfValue(int64_t Ordinal) const;
  // An integer kind's named values, through Idents (names compared ignoring ASCII case); false when none fits.
  bool IdentToInt(std::string_view Ident, int64_t& Value) const;
  bool IntToIdent(int64_t Value, std::string& Ident) const;
};

class TClassInfo {
 public:
  using TFactory = std::function<TPersistent*(TComponent* Owner)>;

  TClassInfo(std::string Name, const TClassInfo* Parent, TFactory Factory, bool IsComponent);
  TClassInfo(const TClassInfo&) = delete;
  TClassInfo& operator=(const TClassInfo&) = delete;

  const std::string& Name() const { return FName; }
  const TClassInfo* Parent() const { return FParent; }
  bool IsComponent() const { return FIsComponent; }
  bool IsAbstract() const { return !FFactory; }
  bool InheritsFrom(const TClassInfo& Ancestor) const;
  // The C++ type described, and whether it (or an ancestor below TComponent) overrides Notification: an owner
  // leaves out of its notification walks the components that cannot act on one.
  const std::type_info* NativeType() const { return FNativeType; }
  bool OverridesNotification() const { return FOverridesNotification; }
  void SetNativeType(const std::type_info& Type, bool OverridesNotification) {
    FNativeType = &Type;
    FOverridesNotification = OverridesNotification;
  }

  // Makes an instance with the given owner (ignored for non-components). Raises EClassNotFound when abstract.
  TPersistent* Create(TComponent* Owner) const;

  // Every published property, ancestors' first; a property re-declared keeps its ancestor's place.
  const std::vector<const TPropInfo*>& Properties() const { return FAllProps; }
  const TPropInfo* FindProperty(std::string_view Name) const;
  const TMethodInfo* FindMethod(std::string_view Name) const;
  // The published method whose member pointer equals Member (an std::any of the exact pointer type).
  template <class M>
  const TMethodInfo* FindMethodByMember(M Member) const {
    for (const TClassInfo* c = this; c; c = c->FParent)
      for (auto& m : c->FMethods)
        if (auto* p = std::any_cast<M>(&m->Member); p && *p == Member) return m.get();
    return nullptr;
  }

  // Used by TClassBuilder while the class describes itself.
  TPropInfo& AddProperty(std::string Name);
  TMethodInfo& AddMethod(std::string Name);
  void Seal();

 private:
  std::string FName;
  const TClassInfo* FParent;
  TFactory FFactory;
  bool FIsComponent;
  const std::type_info* FNativeType = nullptr;
  bool FOverridesNotification = true;
  std::vector<std::unique_ptr<TPropInfo>> FOwnProps;
  std::vector<std::unique_ptr<TMethodInfo>> FMethods;
  std::vector<const TPropInfo*> FAllProps;
};

// The class registry: creation by name for component streams. Registering a class also makes its
// ancestors known. Names are compared ignoring ASCII case.
void RegisterClass(const TClassInfo& Class);
void RegisterClasses(std::initializer_list<const TClassInfo*> Classes);
const TClassInfo* FindClass(std::string_view Name);
// Raises EClassNotFound.
const TClassInfo& GetClass(std::string_view Name);
void UnregisterAllClasses();
