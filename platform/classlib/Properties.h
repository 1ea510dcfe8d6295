#pragma once
// Published properties by name and by dotted path ("Position.X", "Fill.Gradient.StopPosition.Y"): every segment
// but the last names an owned persistent object. Names are compared ignoring ASCII case.
#include <string_view>

#include "Persistent.h"

struct TPropTarget {
  TPersistent* Instance = nullptr;
  const TPropInfo* Prop = nullptr;
  explicit operator bool() const { return Prop != nullptr; }
};

// Empty result when the path does not resolve.
TPropTarget FindPropertyPath(TPersistent& Obj, std::string_view Path);
// Raise EPropertyError for an unknown path ("Unknown property: ..."), a read-only property or a bad value.
TVariant GetPropValue(TPersistent& Obj, std::string_view Path);
void SetPropValue(TPersistent& Obj, std::string_view Path, const TVariant& Value);
// A Boolean published property by name, as trigger texts ("IsMouseOver=true") test them; false when none.
bool GetBooleanProperty(const TPersistent& Obj, std::string_view Name, bool& Value);
