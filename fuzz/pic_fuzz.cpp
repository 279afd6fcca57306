// Fuzz target: the pic.cfg parser on arbitrary text, read from memory. The table must stay
// inside its slots, every name terminated inside its array, and no type offered without the
// times it needs.
#include "config/ConfigFiles.h"
#include "ops/algorithms/Registry.h"
#include "fuzz/FuzzSupport.h"

namespace {

// Kept for the whole run, as reading fills it from scratch.
ChipTable table;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::silenceStdout();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::FILE* file = fuzz::openInput(data, size);
    if (!file) return 0;
    readChipTable(file, table, coreOfFamily);
    std::fclose(file);
    fuzz::check(table.count >= 0 && table.count < kChipSlots, "chip count");
    for (const ChipDefinition& c : table.slot) fuzz::check(fuzz::terminated(c.name, sizeof c.name), "chip name");
    for (int slot = 1; slot <= table.count; ++slot) {
        const ChipDefinition& c = table.slot[slot];
        for (const int d : c.delay) fuzz::check(d >= 0 && d <= 10000, "delay out of range");
        if (c.core == Core::none) continue;
        fuzz::check(c.delay[0] > 0 && c.delay[2] > 0 && (c.eeprom == 0 || c.delay[1] > 0), "a time of 0 ms offered");
    }
    return 0;
}
