#pragma once
// Shared by the value classes' setters.
#include <cmath>

// A setter stores only a different value; a NaN never counts as a change, so it is never stored.
inline bool SameSingle(float Old, float New) { return Old == New || std::isnan(New); }
