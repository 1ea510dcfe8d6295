#pragma once
// The forms reach their controls' values through published properties, whichever kind of control holds them.
#include <string>

#include "classlib/Component.h"
#include "classlib/Properties.h"

inline bool CheckedOf(TComponent& Control) { return GetPropValue(Control, "IsChecked").AsBoolean(); }
inline void SetCheckedOf(TComponent& Control, bool Value) { SetPropValue(Control, "IsChecked", Value); }
inline std::string ColorOf(TComponent& Control) { return GetPropValue(Control, "Color").AsString(); }
inline void SetColorOf(TComponent& Control, const std::string& Value) { SetPropValue(Control, "Color", Value); }
