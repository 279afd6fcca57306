// Millisecond waits: how late they end and how much processor time they take.
// For each length: the median overshoot past the requested time and the process's CPU time
// as a share of the wall time spent waiting.
#include <time.h>

#include <algorithm>
#include <cstdio>
#include <vector>

#include "port/ParallelPort.h"
#include "platform/Platform.h"

namespace {

double cpuSeconds() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

double wallSeconds() {
    return static_cast<double>(platform::counterNow()) / static_cast<double>(platform::counterFrequency());
}

}  // namespace

int main() {
    struct Run {
        int ms;
        int count;
    } runs[] = {{1, 300}, {5, 100}, {10, 60}, {100, 10}};
    printf("%8s %8s %18s %10s\n", "wait ms", "count", "median over (us)", "CPU share");
    for (const Run& run : runs) {
        std::vector<double> over;
        const double cpu0 = cpuSeconds(), wall0 = wallSeconds();
        for (int i = 0; i < run.count; ++i) {
            const double start = wallSeconds();
            delayMs(run.ms);
            over.push_back((wallSeconds() - start) * 1e6 - run.ms * 1000.0);
        }
        const double cpu = cpuSeconds() - cpu0, wall = wallSeconds() - wall0;
        std::sort(over.begin(), over.end());
        printf("%8d %8d %18.1f %9.1f%%\n", run.ms, run.count, over[over.size() / 2], 100.0 * cpu / wall);
    }
    return 0;
}
