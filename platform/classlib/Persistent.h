#pragma once
// The persistent base: class information, assignment between objects, and named stream properties.
#include <memory>
#include <string>

#include "ClassInfo.h"
#include "Filer.h"

class TFiler;
template <class C>
class TClassBuilder;

// Declares a class's type information; the .cpp defines StaticClassInfo() as
//   const TClassInfo& TFoo::StaticClassInfo() { return ClassInfoOf<TFoo>("TFoo"); }
// and, when the class publishes anything, `static void DescribeClass(TClassBuilder<TFoo>& c)`.
#define DECLARE_CLASS(Self, Base)             \
 public:                                      \
  using inherited = Base;                     \
  static const TClassInfo& StaticClassInfo(); \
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
