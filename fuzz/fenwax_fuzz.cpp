// Fuzz target: the fenwax.cfg parser on arbitrary text, read from memory. The path fields
// must stay terminated inside their arrays, and a calibration taken must be one tolbrun can
// use.
#include "config/ConfigFiles.h"
#include "fuzz/FuzzSupport.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::silenceStdout();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::FILE* file = fuzz::openInput(data, size);
    if (!file) return 0;
    ProgrammerSettings settings;
    readSettings(file, settings);
    std::fclose(file);
    fuzz::check(fuzz::terminated(settings.access, sizeof settings.access), "access field");
    fuzz::check(fuzz::terminated(settings.trace, sizeof settings.trace), "trace field");
    fuzz::check(!settings.vddvarDefined || vddvarUsable(settings.vddvar), "vddvar taken that is no calibration");
    return 0;
}
