#pragma once
// The persistent base: class information, assignment between objects, and named stream properties.
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>

#include "ClassInfo.h"
#include "Filer.h"

class TFiler;
template <class C>
class TClassBuilder;

namespace classlib_detail {
// Builds each class's information; DECLARE_CLASS befriends it, so private declarations are reached too.
struct TClassAccess;
// Never defined: reaching it while a class name is checked at compile time is the error.
void ClassNameDiffersFromTheClass();
// The name a class's .cpp passes to ClassInfoOf, checked against the class's own at compile time.
template <class T>
struct TCheckedClassName {
  consteval TCheckedClassName(const char* Name) {
    if (std::string_view(Name) != T::DeclaredClassName) ClassNameDiffersFromTheClass();
  }
};
}  // namespace classlib_detail

// The class information of T, built once on first use; its name is T's own (as DECLARE_CLASS spells it).
// T::DescribeClass, when T declares one, lists its published properties and methods.
template <class T>
const TClassInfo& ClassInfoOf();
template <class T>
const TClassInfo& ClassInfoOf(classlib_detail::TCheckedClassName<T> Name);

// Declares a class's type information; the .cpp defines StaticClassInfo() as
//   const TClassInfo& TFoo::StaticClassInfo() { return ClassInfoOf<TFoo>("TFoo"); }   // or ClassInfoOf<TFoo>()
// and, when the class publishes anything, `static void DescribeClass(TClassBuilder<TFoo>& c)`.
// A wrong class or base here, a name that differs from the class, a DescribeClass of another shape or a component
// without a constructor taking its owner fail to compile.
#define DECLARE_CLASS(Self, Base)                                               \
 private:                                                                       \
  friend struct ::classlib_detail::TClassAccess;                                \
  void CheckClassDeclaration() const {                                          \
    static_assert(std::is_same_v<Self, std::remove_cvref_t<decltype(*this)>>,   \
                  "DECLARE_CLASS must name the class it is in");                \
    static_assert(std::is_base_of_v<Base, Self> && !std::is_same_v<Base, Self>, \
                  "DECLARE_CLASS must name the class's base");                  \
  }                                                                             \
                                                                                \
 public:                                                                        \
  using inherited = Base;                                                       \
  using TDeclaredClass = Self;                                                  \
  static constexpr std::string_view DeclaredClassName = #Self;                  \
  static const TClassInfo& StaticClassInfo();                                   \
  const TClassInfo& ClassInfo() const override { return StaticClassInfo(); }

// Shared by weak references and bound events. Alive turns false when the object starts to go (a component's
// teardown, any other object's destructor); Exists only once its memory is released.
struct TAliveToken {
  bool Alive = true;
  bool Exists = true;
};

class TPersistent {
 public:
  TPersistent() = default;
  virtual ~TPersistent();
  TPersistent(const TPersistent&) = delete;
  TPersistent& operator=(const TPersistent&) = delete;

  static const TClassInfo& StaticClassInfo();
  virtual const TClassInfo& ClassInfo() const { return StaticClassInfo(); }
  const std::string& ClassName() const { return ClassInfo().Name(); }
  bool InheritsFrom(const TClassInfo& Class) const { return ClassInfo().InheritsFrom(Class); }
  const std::shared_ptr<TAliveToken>& AliveToken();

  // Copies Source's state; the base asks Source to assign itself, which raises
  // "Cannot assign a <source> to a <target>." when neither side knows the other.
  virtual void Assign(const TPersistent* Source);
  // Declares the named properties a class streams for itself (text or binary).
  virtual void DefineProperties(TFiler& Filer);

 protected:
  virtual void AssignTo(TPersistent* Dest) const;
  [[noreturn]] void AssignError(const TPersistent* Source) const;
  // Marks the token not alive while the object is still whole (components do so when their teardown starts).
  void MarkGoing();

 private:
  std::shared_ptr<TAliveToken> FAlive;
  bool FGoing = false;
};
