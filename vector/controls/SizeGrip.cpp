#include "controls/SizeGrip.h"

#include "model/Registry.h"

const TClassInfo& TvxSizeGrip::StaticClassInfo() { return ClassInfoOf<TvxSizeGrip>("TvxSizeGrip"); }
const TClassInfo& TvxHudSizeGrip::StaticClassInfo() { return ClassInfoOf<TvxHudSizeGrip>("TvxHudSizeGrip"); }

void RegisterSizeGripClasses() {
  RegisterObjectClasses("Windows", {&TvxSizeGrip::StaticClassInfo()});
  RegisterObjectClasses("HUD", {&TvxHudSizeGrip::StaticClassInfo()});
}
