// A batch run over one chip or, with --repeat, chip after chip: the device-ID check and
// write (/P), the verify over the supply range (/V), the serial number, the log line.
#pragma once
#include "app/ChipLog.h"
#include "app/Options.h"
#include "app/SerialFile.h"
#include "model/MemoryImage.h"
#include "ops/Session.h"

struct Batch {
    bool write = false;
    bool verify = false;
    bool erase = false;  // /E: the whole chip erased as EA does before the write
    const RunOptions& options;
    MemoryImages& images;  // the session's images: the serial number goes into them
    const char* hexFile;
    ChipLog* log;          // nullptr: no log
    SerialFile* serial;    // nullptr: no serial numbers
};

// Runs the batch; returns the exit status (with --repeat: 0 only when every chip passed).
int runBatchChips(Session& s, Batch& batch);
