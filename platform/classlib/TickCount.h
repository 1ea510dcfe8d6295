#pragma once
#include <cstdint>

// Milliseconds from a monotonic clock. 64 bits: a 32-bit count would wrap after 49.7 days.
uint64_t TickCount();
