/*
 * Gives the two panel classes their runtime class information by name.
 */
#include "controls/Panels.h"

const TClassInfo& TvxPanel::StaticClassInfo() { return ClassInfoOf<TvxPanel>("TvxPanel"); }
const TClassInfo& TvxHudPanel::StaticClassInfo() { return ClassInfoOf<TvxHudPanel>("TvxHudPanel"); }
