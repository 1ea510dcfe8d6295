/*
 * Turns accessor pointers into type-erased property, event and method records at compile time.
 * ClassInfoOf leads to TClassAccess::Info, which creates the TClassInfo once, hands a
 * TClassBuilder to the class's DescribeClass and then seals the result. Each Property call derives
 * the kind and limits from the getter's type and wraps the accessors in lambdas that convert
 * through TVariant. The TPropBuilder it returns refines the same record, so chained calls such as
 * Default or Stored must run while the class is describing itself.
 */
#pragma once
// How a class describes itself: one line per published property, in declaration order.
//
//   void TvxRectangle::DescribeClass(TClassBuilder<TvxRectangle>& c) {
//     c.Property("XRadius", &TvxRectangle::XRadius, &TvxRectangle::SetXRadius).Default(0.0f);
//     c.Property("Corners", &TvxRectangle::Corners, &TvxRectangle::SetCorners).Default(AllCorners);
//     c.Event("OnClick", &TvxControl::OnClick);
//   }
//
// Kinds follow from the accessors' types; setters are the class's real setters (change events, repaint).
#include <limits>
#include <string>
#include <type_traits>

#include "Collection.h"
#include "Component.h"
#include "Errors.h"
#include "Method.h"

namespace classlib_detail {

// Depends on T so that the static_assert in KindOf fires only when an unsupported type is
// instantiated, not when the template is parsed.
template <class T>
inline constexpr bool AlwaysFalse = false;

// Takes a getter's class and result apart. Only const member functions without arguments match;
// noexcept is part of a function's type, hence the second specialisation.
template <class G>
struct TGetterTraits;
template <class B, class R>
struct TGetterTraits<R (B::*)() const> {
  using Class = B;
  using Result = R;
};
template <class B, class R>
struct TGetterTraits<R (B::*)() const noexcept> {
  using Class = B;
  using Result = R;
};

// The same for setters: one argument and a void result, with or without noexcept.
template <class S>
struct TSetterTraits;
template <class B, class V>
struct TSetterTraits<void (B::*)(V)> {
  using Class = B;
  using Arg = V;
};
template <class B, class V>
struct TSetterTraits<void (B::*)(V) noexcept> {
  using Class = B;
  using Arg = V;
};

// Enum exists only in the TSet specialisation, so code must test value before naming it.
template <class T>
struct IsTSet : std::false_type {};
template <class E>
struct IsTSet<TSet<E>> : std::true_type {
  using Enum = E;
};

// A reference to a persistent class is handled as a pointer; everything else by value.
template <class R>
using TValueOf = std::conditional_t<std::is_reference_v<R> && std::is_base_of_v<TPersistent, std::remove_cvref_t<R>>,
                                    std::remove_cvref_t<R>*, std::remove_cvref_t<R>>;

// Drops the pointer and then const, so that T* and const T* lead to the same class.
template <class V>
using TPointee = std::remove_const_t<std::remove_pointer_t<V>>;

// The order of the tests matters: bool is also an integral type, and a component is also a
// persistent object, so the narrower test must come first. Integers of up to four bytes are
// Integer, wider ones Int64.
template <class V>
constexpr TPropKind KindOf() {
  if constexpr (std::is_same_v<V, bool>)
    return TPropKind::Boolean;
  else if constexpr (std::is_enum_v<V>)
    return TPropKind::Enumeration;
  else if constexpr (IsTSet<V>::value)
    return TPropKind::Set;
  else if constexpr (std::is_integral_v<V> && sizeof(V) <= 4)
    return TPropKind::Integer;
  else if constexpr (std::is_integral_v<V>)
    return TPropKind::Int64;
  else if constexpr (std::is_same_v<V, float>)
    return TPropKind::Single;
  else if constexpr (std::is_same_v<V, double>)
    return TPropKind::Double;
  else if constexpr (std::is_same_v<V, std::string>)
    return TPropKind::String;
  else if constexpr (std::is_same_v<V, std::u16string>)
    return TPropKind::WideString;
  else if constexpr (std::is_same_v<V, TVariant>)
    return TPropKind::Variant;
  else if constexpr (std::is_pointer_v<V> && std::is_base_of_v<TComponent, TPointee<V>>)
    return TPropKind::Component;
  else if constexpr (std::is_pointer_v<V> && std::is_base_of_v<TPersistent, TPointee<V>>)
    return TPropKind::Object;
  else
    static_assert(AlwaysFalse<V>, "type cannot be published");
}

// Enumerations travel as ordinals and sets as bit masks. An object pointer loses its const because
// the variant takes a plain TPersistent*, so constness is not carried through a getter.
template <class V>
TVariant ToVariant(const V& Value) {
  if constexpr (std::is_same_v<V, bool>)
    return TVariant(Value);
  else if constexpr (std::is_enum_v<V>)
    return TVariant(static_cast<long long>(Value));
  else if constexpr (IsTSet<V>::value)
    return TVariant(static_cast<long long>(Value.Mask()));
  else if constexpr (std::is_integral_v<V>)
    return TVariant(static_cast<long long>(Value));
  else if constexpr (std::is_floating_point_v<V>)
    return TVariant(static_cast<double>(Value));
  else if constexpr (std::is_pointer_v<V>)
    return TVariant(const_cast<TPersistent*>(static_cast<const TPersistent*>(Value)));
  else
    return TVariant(Value);
}

int64_t EnumFromVariant(const TVariant& Value, const TPropInfo& Prop);
uint32_t SetFromVariant(const TVariant& Value, const TPropInfo& Prop);
int64_t IntegerFromVariant(const TVariant& Value, const TPropInfo& Prop);
[[noreturn]] void InvalidObject(const TPropInfo& Prop);

// The inverse of ToVariant, with checks: enumerations, sets and integers go through the
// range-checking helpers, and Prop supplies their limits and the name used in error messages.
template <class V>
V FromVariant(const TVariant& Value, const TPropInfo& Prop) {
  if constexpr (std::is_same_v<V, bool>)
    return Value.AsBoolean();
  else if constexpr (std::is_enum_v<V>)
    return static_cast<V>(EnumFromVariant(Value, Prop));
  else if constexpr (IsTSet<V>::value)
    return V::FromMask(SetFromVariant(Value, Prop));
  else if constexpr (std::is_integral_v<V>)
    return static_cast<V>(IntegerFromVariant(Value, Prop));
  else if constexpr (std::is_floating_point_v<V>)
    return static_cast<V>(Value.AsFloat());
  else if constexpr (std::is_same_v<V, std::string>)
    return Value.AsString();
  else if constexpr (std::is_same_v<V, std::u16string>)
    return Value.AsWideString();
  else if constexpr (std::is_same_v<V, TVariant>)
    return Value;
  else {
    TPersistent* o = Value.AsObject();
    auto* p = dynamic_cast<TPointee<V>*>(o);
    // A null object is passed on as a null pointer; only a non-null object of another class
    // raises.
    if (o && !p) InvalidObject(Prop);
    return p;
  }
}

// Fills in what follows from the type alone: the kind, element names, integer limits or the
// object's class. Defaults and storage rules are left to TPropBuilder.
template <class V>
void Describe(TPropInfo& P) {
  P.Kind = KindOf<V>();
  if constexpr (std::is_enum_v<V>) {
    P.Names = &EnumNames<V>();
  } else if constexpr (IsTSet<V>::value) {
    P.Names = &EnumNames<typename IsTSet<V>::Enum>();
  } else if constexpr (std::is_integral_v<V> && !std::is_same_v<V, bool>) {
    P.MinValue = static_cast<int64_t>(std::numeric_limits<V>::min());
    // MaxValue is an int64_t, so the limit of an unsigned 64-bit type is cut to the largest
    // int64_t. Smaller types keep their own, such as 255 for an unsigned 8-bit integer.
    P.MaxValue = std::numeric_limits<V>::max() > static_cast<uint64_t>(std::numeric_limits<int64_t>::max())
                     ? std::numeric_limits<int64_t>::max()
                     : static_cast<int64_t>(std::numeric_limits<V>::max());
  } else if constexpr (std::is_pointer_v<V>) {
    // Kept as a function and not called here: a class with a property of its own type would
    // otherwise re-enter its StaticClassInfo while that is still being initialised.
    P.ObjectClass = []() -> const TClassInfo& { return TPointee<V>::StaticClassInfo(); };
  }
}

}  // namespace classlib_detail

// V: the property's value type (void for events).
template <class C, class V = void>
class TPropBuilder {
 public:
  explicit TPropBuilder(TPropInfo& P) : FProp(P) {}

  // The argument is converted by its own type T, but the property's Kind decides where it is kept:
  // FloatDefault for Single and Double, OrdDefault for the rest. A set's default is thus stored as
  // its mask.
  template <class T>
  TPropBuilder& Default(const T& Value) {
    FProp.HasDefault = true;
    TVariant v = classlib_detail::ToVariant<T>(Value);
    if (FProp.Kind == TPropKind::Single || FProp.Kind == TPropKind::Double)
      FProp.FloatDefault = v.AsFloat();
    else
      FProp.OrdDefault = v.AsInteger();
    return *this;
  }
  // Written whatever its value (a property declared without a default).
  TPropBuilder& NoDefault() {
    FProp.HasDefault = false;
    // Float properties are compared with FloatDefault whatever HasDefault says, so an earlier
    // value must not linger here.
    FProp.FloatDefault = 0;
    return *this;
  }
  TPropBuilder& Stored(bool Value) {
    FProp.StoredConst = Value;
    // IsStored prefers a predicate to the constant, so a predicate set earlier has to go for Value
    // to count.
    FProp.StoredFn = nullptr;
    return *this;
  }
  // The predicate is asked for each instance at writing time and overrides StoredConst. It may be
  // declared in C or in a base of C.
  template <class B>
  TPropBuilder& Stored(bool (B::*Pred)() const) {
    static_assert(std::is_base_of_v<B, C>);
    FProp.StoredFn = [Pred](const TPersistent& O) { return (static_cast<const C&>(O).*Pred)(); };
    return *this;
  }
  // Names for some of an integer property's values (a static table, such as CursorIdents).
  TPropBuilder& Idents(TIdentTable Table) {
    static_assert(std::is_integral_v<V> && !std::is_same_v<V, bool>, "only an integer property takes identifiers");
    FProp.Idents = Table;
    return *this;
  }

 private:
  TPropInfo& FProp;
};

// Collects the description of C into a TClassInfo it does not own. The lambdas made here downcast
// to C without a run-time check, so a record may only be used with instances of C or its
// descendants.
template <class C>
class TClassBuilder {
 public:
  explicit TClassBuilder(TClassInfo& Info) : FInfo(Info) {}
  const TClassInfo& Info() const { return FInfo; }

  // Registers a readable and writable property. The setter's argument type controls the conversion
  // from the variant, while the kind and limits come from the getter, so the two must describe the
  // same sort of value.
  template <class G, class S>
  auto Property(const char* Name, G Get, S Set) {
    using namespace classlib_detail;
    using SV = TValueOf<typename TSetterTraits<S>::Arg>;
    static_assert(std::is_base_of_v<typename TSetterTraits<S>::Class, C>);
    TPropInfo& p = ReadOnlyProp(Name, Get);
    // The setter may keep this address because AddProperty allocates each record separately;
    // properties added later do not move it.
    TPropInfo* pp = &p;
    p.Setter = [Set, pp](TPersistent& O, const TVariant& V) {
      using Arg = typename TSetterTraits<S>::Arg;
      SV value = FromVariant<SV>(V, *pp);
      // True for a setter that takes a persistent object by reference. The value was converted to
      // a pointer, so null must raise here, before it is dereferenced.
      if constexpr (std::is_reference_v<Arg> && std::is_pointer_v<SV> && !std::is_pointer_v<std::remove_cvref_t<Arg>>) {
        if (!value) InvalidObject(*pp);
        (static_cast<C&>(O).*Set)(*value);
      } else {
        (static_cast<C&>(O).*Set)(value);
      }
    };
    return TPropBuilder<C, TValueOf<typename TGetterTraits<G>::Result>>(p);
  }

  // Without a Setter the property is read-only. ShouldWrite then skips it, except for the Object
  // kind, where a non-null object still counts as written.
  template <class G>
  auto Property(const char* Name, G Get) {
    using namespace classlib_detail;
    return TPropBuilder<C, TValueOf<typename TGetterTraits<G>::Result>>(ReadOnlyProp(Name, Get));
  }

  // Events bypass the variant: they leave Getter and Setter empty and exchange a TMethod with the
  // event field directly, so code handling properties must check for the Method kind first.
  template <class B, class... A>
  TPropBuilder<C> Event(const char* Name, TEvent<A...> B::*Field) {
    static_assert(std::is_base_of_v<B, C>);
    TPropInfo& p = FInfo.AddProperty(Name);
    p.Kind = TPropKind::Method;
    p.MethodGetter = [Field](const TPersistent& O) { return (static_cast<const C&>(O).*Field).Method(); };
    p.MethodSetter = [Field](TPersistent& O, const TMethod& M) { (static_cast<C&>(O).*Field).Bind(M); };
    return TPropBuilder<C>(p);
  }

  // A published method: stored layouts bind events to it by name.
  template <class B, class... A>
  void Method(const char* Name, void (B::*Fn)(A...)) {
    static_assert(std::is_base_of_v<B, C>);
    TMethodInfo& m = FInfo.AddMethod(Name);
    // The std::any remembers the exact invoker type, so it can be taken out again only with the
    // same argument list A.
    m.Invoker =
        typename TEvent<A...>::TInvoker([Fn](TPersistent* Self, A... Args) { (static_cast<C*>(Self)->*Fn)(Args...); });
    // Stored as a pointer to a member of B, the type FindMethodByMember must be given to find it.
    m.Member = Fn;
  }

 private:
  // The shared first half of both Property overloads: adds the record, describes its type and
  // installs the getter.
  template <class G>
  TPropInfo& ReadOnlyProp(const char* Name, G Get) {
    using namespace classlib_detail;
    using R = typename TGetterTraits<G>::Result;
    using V = TValueOf<R>;
    static_assert(std::is_base_of_v<typename TGetterTraits<G>::Class, C>);
    TPropInfo& p = FInfo.AddProperty(Name);
    Describe<V>(p);
    p.Getter = [Get](const TPersistent& O) -> TVariant {
      // A getter returning a reference to a persistent object yields that object's address, so the
      // variant refers to the live object and not to a copy.
      if constexpr (std::is_reference_v<R> && std::is_pointer_v<V>)
        return ToVariant<V>(&(static_cast<const C&>(O).*Get)());
      else
        return ToVariant<V>((static_cast<const C&>(O).*Get)());
    };
    return p;
  }

  TClassInfo& FInfo;
};

namespace classlib_detail {

struct TClassAccess {
  // Whether T itself declares a DescribeClass, of whatever shape, rather than inheriting its base's.
  template <class T>
  static constexpr bool DeclaresDescribeClass() {
    // No DescribeClass at all means false, and one that the base lacks means true. If both have
    // one, a different function type or a different address shows that T declares its own.
    if constexpr (!requires { &T::DescribeClass; })
      return false;
    else if constexpr (!requires { &T::inherited::DescribeClass; })
      return true;
    else if constexpr (!std::is_same_v<decltype(&T::DescribeClass), decltype(&T::inherited::DescribeClass)>)
      return true;
    else
      return &T::DescribeClass != &T::inherited::DescribeClass;
  }

  // Picks how instances are made. An empty factory marks the class as abstract for IsAbstract and
  // makes Create raise; that covers abstract C++ types and plain classes that cannot be built
  // without arguments.
  template <class T>
  static TClassInfo::TFactory Factory() {
    if constexpr (std::is_abstract_v<T>) {
      return nullptr;
    } else if constexpr (std::is_base_of_v<TComponent, T>) {
      // Streams create components by class name, with their owner.
      static_assert(
          requires(TComponent * o) { new T(o); },
          "a component class needs a constructor taking its owner: explicit T(TComponent* AOwner)");
      return [](TComponent* Owner) -> TPersistent* { return new T(Owner); };
    } else if constexpr (std::is_base_of_v<TCollectionItem, T>) {
      static_assert(
          requires { new T(); }, "a collection item class needs a constructor without arguments");
      // The owner is ignored: a collection item is attached to its collection by
      // TCollection::Insert after creation.
      return [](TComponent*) -> TPersistent* { return new T(); };
    } else if constexpr (requires { new T(); }) {
      return [](TComponent*) -> TPersistent* { return new T(); };
    } else {
      return nullptr;
    }
  }

  // Unknown (an override out of reach) counts as overriding.
  template <class T>
  static constexpr bool OverridesNotification() {
    // The type of &T::Notification names the class that declares the function. It is a pointer to
    // a member of TComponent only when no class between TComponent and T declares its own.
    if constexpr (requires { &T::Notification; })
      return !std::is_same_v<decltype(&T::Notification), void (TComponent::*)(TComponent*, TOperation)>;
    else
      return true;
  }

  template <class T>
  static const TClassInfo& Info() {
    static_assert(std::is_same_v<typename T::TDeclaredClass, T>, "the class needs a DECLARE_CLASS of its own");
    // Initialising a function-local static runs once even with several threads. The description is
    // never deleted, so pointers to it and its properties stay valid until the process ends.
    static const TClassInfo* info = [] {
      // The parent's StaticClassInfo is evaluated as an argument, so the parent's description is
      // finished before Seal copies its property list.
      auto* i = new TClassInfo(std::string(T::DeclaredClassName), &T::inherited::StaticClassInfo(), Factory<T>(),
                               std::is_base_of_v<TComponent, T>);
      if constexpr (std::is_base_of_v<TComponent, T>) i->SetNativeType(typeid(T), OverridesNotification<T>());
      // An inherited DescribeClass expects the base's builder type and does not match, so
      // ancestors' properties are not added a second time.
      if constexpr (requires(TClassBuilder<T> & b) { T::DescribeClass(b); }) {
        TClassBuilder<T> b(*i);
        T::DescribeClass(b);
      } else {
        // Turns a DescribeClass with the wrong signature into a compile error; otherwise its
        // properties would silently be left out.
        static_assert(!DeclaresDescribeClass<T>(),
                      "DescribeClass must be declared as static void DescribeClass(TClassBuilder<ThisClass>& c)");
      }
      // Must follow DescribeClass: Seal builds the list that Properties and FindProperty read.
      i->Seal();
      return i;
    }();
    return *info;
  }
};

}  // namespace classlib_detail

template <class T>
const TClassInfo& ClassInfoOf() {
  return classlib_detail::TClassAccess::Info<T>();
}

// The argument is not read; the name recorded is T::DeclaredClassName.
template <class T>
const TClassInfo& ClassInfoOf(classlib_detail::TCheckedClassName<T>) {
  return classlib_detail::TClassAccess::Info<T>();
}
