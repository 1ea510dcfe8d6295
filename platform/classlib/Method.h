#pragma once
// Events: a callback bound to an object and one of its methods, sender first. An event bound by method name
// (as stored layouts do) keeps that name so the stream writer can write it back.
#include <functional>
#include <memory>

#include "Component.h"
#include "Errors.h"

template <class... A>
class TEvent {
 public:
  using TInvoker = std::function<void(TPersistent*, A...)>;

  TEvent() = default;

  // Binds a published method of M.Data's class (no object: unbinds). Raises EPropertyError on a signature mismatch.
  void Bind(const TMethod& M) {
    // A method without its object could only be called on nothing.
    if (!M || !M.Data) {
      Clear();
      return;
    }
    auto* inv = std::any_cast<TInvoker>(&M.Info->Invoker);
    if (!inv) throw EPropertyError("Method " + M.Info->Name + " does not fit the event");
    FMethod = M;
    FFn = std::make_shared<TFn>([inv = *inv, data = M.Data](A... Args) { inv(data, Args...); });
    FTarget = WatchOf(M.Data);
  }

  // Binds a member function; when the class publishes it, the event also knows its name.
  template <class C>
  void Bind(C* Obj, void (C::*Fn)(A...)) {
    if (!Obj || !Fn) {
      Clear();
      return;
    }
    FMethod = TMethod{Obj, Obj ? Obj->ClassInfo().FindMethodByMember(Fn) : nullptr};
    FFn = std::make_shared<TFn>([Obj, Fn](A... Args) { (Obj->*Fn)(Args...); });
    FTarget = WatchOf(Obj);
  }

  // A plain handler: callable, but not written to streams.
  TEvent& operator=(std::function<void(A...)> Fn) {
    FMethod = {};
    FFn = Fn ? std::make_shared<TFn>(std::move(Fn)) : nullptr;
    FTarget.reset();
    return *this;
  }

  void Clear() {
    FMethod = {};
    FFn = nullptr;
    FTarget.reset();
  }

  explicit operator bool() const { return FFn && (!FTarget || FTarget->Alive); }
  const TMethod& Method() const { return FMethod; }

  // Calls the handler unless its object has been freed. The handler may free the sender (and the event's owner):
  // the call holds its own reference to the handler, which costs no allocation (events fire in every frame).
  void operator()(A... Args) const {
    if (!*this) return;
    const std::shared_ptr<const TFn> fn = FFn;
    (*fn)(Args...);
  }

 private:
  // Every bound object is watched, component or not: a handler never runs on freed memory.
  static std::shared_ptr<TAliveToken> WatchOf(TPersistent* P) { return P->AliveToken(); }

  using TFn = std::function<void(A...)>;

  TMethod FMethod;
  std::shared_ptr<const TFn> FFn;  // never changed in place: replaced whole
  std::shared_ptr<TAliveToken> FTarget;
};

using TNotifyEvent = TEvent<TPersistent*>;
