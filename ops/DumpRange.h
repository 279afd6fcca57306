// First address and number of cells of one dump (count <= 0: no cell).
#pragma once
#include <cstdint>

struct DumpRange {
    int first;
    int64_t count;
};
