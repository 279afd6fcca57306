#include <cstdio>

#include "port/ParallelPort.h"
#include "platform/Platform.h"

namespace {

// The last stretch of every wait is spun, not slept, so that a late wake-up of the
// scheduler does not show in the length of the wait.
constexpr int64_t kSpinMicroseconds = 200;

}  // namespace

// Waits at least ms * (ticks per millisecond + 1) counter ticks: sleeps through all but the
// final stretch, then spins to the end.
void delayMs(int ms) {
    if (ms < 1) return;
    fflush(stdout);
    const int64_t frequency = platform::counterFrequency();
    const int64_t ticksPerMs = frequency / 1000;
    const int64_t start = platform::counterNow();
    const int64_t length = static_cast<int64_t>(ms) * (ticksPerMs + 1);
    if (frequency > 0) {
        const int64_t us = length / frequency * 1000000 + length % frequency * 1000000 / frequency;
        platform::sleepMicroseconds(us - kSpinMicroseconds);
    }
    while (platform::counterNow() - start < length) {
    }
}

void delayMicroseconds(int us) {
    if (us < 1) return;
    const int64_t frequency = platform::counterFrequency();
    const int64_t start = platform::counterNow();
    // One tick more than the time asks for, as a count begun between two ticks loses one.
    const int64_t length = frequency > 0 ? static_cast<int64_t>(us) * frequency / 1000000 + 1 : 0;
    if (length == 0) {
        platform::sleepMicroseconds(us);
        return;
    }
    while (platform::counterNow() - start < length) {
    }
}
