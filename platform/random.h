#pragma once

#include <cstdint>

namespace quillpost {

// The process-wide pseudo-random generator behind boundaries and content ids.
// It follows the Microsoft C runtime's rand(): the same seed gives the same
// values, each from 0 to 32767.
constexpr int kRandomMax = 32767;

// Starts the sequence again from the given seed.
void SeedRandom(std::uint32_t seed);

// Seeds the generator from the calendar time in seconds times the milliseconds
// since the system started (unsigned 32-bit, wrapping), once per process; later
// calls do nothing.
void SeedRandomOnce();

// The next value, 0 to 32767. An unseeded generator seeds itself first.
int NextRandom();

}  // namespace quillpost
