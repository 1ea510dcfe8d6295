/*
 * Describes the timer to the property system, with declared defaults of enabled and 1000
 * milliseconds.
 */
#include "scene/Timer.h"

const TClassInfo& TTimer::StaticClassInfo() { return ClassInfoOf<TTimer>("TTimer"); }

void TTimer::DescribeClass(TClassBuilder<TTimer>& c) {
  c.Property("Enabled", &TTimer::Enabled, &TTimer::SetEnabled).Default(true);
  c.Property("Interval", &TTimer::Interval, &TTimer::SetInterval).Default(1000);
  c.Event("OnTimer", &TTimer::FOnTimer);
}
