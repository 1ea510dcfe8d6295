#pragma once
// Shared by the value classes: setters, assignments and the references to named resource objects.
#include <cmath>
#include <string_view>

#include "classlib/Method.h"
#include "model/Object.h"
#include "model/Registry.h"

// A setter stores only a different value; a NaN never counts as a change, so it is never stored.
inline bool SameSingle(float Old, float New) { return Old == New || std::isnan(New); }
// What a setter of several values stores for one of them: a NaN keeps the old value.
inline float KeepIfNaN(float Old, float New) { return std::isnan(New) ? Old : New; }

// Silences an event for a scope: a value object reports an assignment once, after it has ended well.
class TMutedEvent {
 public:
  explicit TMutedEvent(TNotifyEvent& AEvent) : FEvent(AEvent), FSaved(AEvent) { FEvent.Clear(); }
  ~TMutedEvent() { FEvent = FSaved; }
  TMutedEvent(const TMutedEvent&) = delete;
  TMutedEvent& operator=(const TMutedEvent&) = delete;

 private:
  TNotifyEvent& FEvent;
  TNotifyEvent FSaved;
};

// The newest stored object named AName whose class offers I (a resource interface); nil when there is none.
template <class I>
TvxObject* FindResourceOffering(std::string_view AName) {
  TvxObject* found = FindResourceObject(AName);
  return dynamic_cast<I*>(found) ? found : nullptr;
}

// Moves Holder's free-notification registration from the object in Field to Value and stores Value. Callers fire
// their change event only afterwards, so a handler that frees Value clears Field instead of leaving it dangling.
inline void RelinkResource(IvxFreeNotify* Holder, TvxObject*& Field, TvxObject* Value) {
  if (Field) Field->RemoveFreeNotify(Holder);
  Field = Value;
  if (Field) Field->AddFreeNotify(Holder);
}
