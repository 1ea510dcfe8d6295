#pragma once
// The class library's pseudo-random numbers: one process-wide generator, seeded from the system at its first use
// unless a seed was given. Seeding makes the sequence repeat, which tests rely on.
#include <cstdint>

void RandSeed(uint32_t ASeed);
// A number from 0 to ARange - 1; 0 when ARange is 0.
uint32_t Random(uint32_t ARange);
