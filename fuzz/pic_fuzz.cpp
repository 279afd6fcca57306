// Fuzz target: the pic.cfg parser on arbitrary text, read from memory. The table must stay
// inside its slots and every name terminated inside its array.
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
    return 0;
}
