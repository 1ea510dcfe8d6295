#include "controls/Panels.h"

#include "model/Registry.h"

const TClassInfo& TvxPanel::StaticClassInfo() { return ClassInfoOf<TvxPanel>("TvxPanel"); }
const TClassInfo& TvxHudPanel::StaticClassInfo() { return ClassInfoOf<TvxHudPanel>("TvxHudPanel"); }

void RegisterPanelClasses() {
  RegisterObjectClasses("Controls", {&TvxPanel::StaticClassInfo()});
  RegisterObjectClasses("HUD", {&TvxHudPanel::StaticClassInfo()});
}
