#pragma once
// Shared by the value classes' setters.
#include <cmath>

// A setter stores only a different value; a NaN never counts as a change, so it is never stored.
inline bool SameSingle(float Old, float New) { return Old == New || std::isnan(New); }
// What a setter of several values stores for one of them: a NaN keeps the old value.
inline float KeepIfNaN(float Old, float New) { return std::isnan(New) ? Old : New; }
