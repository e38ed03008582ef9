/*
 * Holds one generator state for the whole process behind a mutex, so threads draw from a single
 * shared sequence.
 */
#include "platform/random.h"

#include <ctime>
#include <mutex>

#include "platform/system_info.h"

namespace quillpost {
namespace {

std::mutex generatorMutex;
std::uint32_t generatorState = 1;
bool generatorSeeded = false;

// The caller must hold generatorMutex, which can't be locked twice by one thread.
void SeedFromClockLocked() {
    const auto seconds = static_cast<std::uint32_t>(std::time(nullptr));
    generatorState = seconds * TickCount();
    generatorSeeded = true;
}

}  // namespace

void SeedRandom(std::uint32_t seed) {
    const std::lock_guard lock(generatorMutex);
    generatorState = seed;
    generatorSeeded = true;
}

void SeedRandomOnce() {
    const std::lock_guard lock(generatorMutex);
    if (!generatorSeeded) SeedFromClockLocked();
}

int NextRandom() {
    const std::lock_guard lock(generatorMutex);
    if (!generatorSeeded) SeedFromClockLocked();
    // Unsigned arithmetic wraps as the sequence requires. From seed 1 the state becomes 2745024,
    // and its upper half gives 41.
    generatorState = generatorState * 214013u + 2531011u;
    return static_cast<int>((generatorState >> 16) & 0x7FFFu);
}

}  // namespace quillpost
