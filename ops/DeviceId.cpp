#include "ops/DeviceId.h"

#include <cstdio>

#include "engine/Commands.h"
#include "model/AddressMap.h"
#include "ops/Errors.h"
#include "ops/Walk14.h"
#include "ops/Walks.h"
#include "ops/algorithms/Algorithm.h"

namespace {

// What a line nobody drives reads: every bit the same.
bool nobodyAnswers(const Session& s, int id) { return id == 0 || id == s.algorithm().deviceIdAllOnes(); }

// The refusal of an operation whose read only the board's loop-back answered.
void sayNoChip(Session& s, const char* what, int value) {
    printf("No chip answers in the socket (%s reads 0x%04X)\n", what, value);
    noteCause(s, Cause::noChip);
    ++s.tally.errorTotal;
}

// A 14-bit data memory read in a power cycle of its own: a chip drives bits 13:8 low, the
// loop-back alone gives all ones.
int readDataMemoryWord(Session& s) {
    s.board().powerUp();
    const int word = s.engine().readData(pic14::kReadDataMemory);
    s.board().powerDown();
    return word;
}

int comparedBits(const Session& s) {
    if (s.chip.devidMask != 0) return s.chip.devidMask;
    return s.algorithm().deviceIdPartBits();
}

}  // namespace

int readDeviceId14(Session& s) {
    s.board().powerUp();
    loadConfigurationAddress(s);
    for (int address = map14::kConfigBase; address < map14::kDeviceId; ++address) s.engine().incrementAddress();
    const int id = s.engine().readData(pic14::kReadProgramData);
    s.board().powerDown();
    return id;
}

int readDeviceId18(Session& s) {
    s.board().powerUp();
    s.engine().setTablePointer(map18::kDeviceId);
    const int devid1 = s.engine().readData(pic18::kTableRead);
    const int devid2 = s.engine().readData(pic18::kTableRead);
    s.board().powerDown();
    return devid2 << 8 | devid1;
}

int readDeviceId(Session& s) { return s.algorithm().readDeviceId(s); }

int deviceIdRevision(const Session& s, int id) { return id & ~comparedBits(s) & s.algorithm().deviceIdAllOnes(); }

bool checkDeviceId(Session& s) {
    const ChipDefinition& c = s.chip;
    if (c.devid == 0 || s.algorithm().core() == Core::none) return true;
    const int id = readDeviceId(s);
    if (portAccessFailed(s)) return false;
    s.tally.deviceId = id;
    const int mask = comparedBits(s);
    if ((id & mask) == (c.devid & mask)) return true;
    if (nobodyAnswers(s, id)) {
        sayNoChip(s, "device ID", id);
        return false;
    }
    printf("Wrong chip: device ID 0x%04X, %s has 0x%04X\n", id, c.name, c.devid);
    noteCause(s, Cause::wrongChip);
    ++s.tally.errorTotal;
    return false;
}

bool chipAnswers(Session& s) {
    const Core core = s.algorithm().core();
    if (core == Core::none) return true;
    if (s.chip.devid != 0) {
        const int id = readDeviceId(s);
        if (portAccessFailed(s)) return false;
        if (!nobodyAnswers(s, id)) return true;
        sayNoChip(s, "device ID", id);
        return false;
    }
    // No device ID word (16F83, 16F84): the data memory read tells a chip from the loop-back.
    if (core != Core::pic14 || s.chip.eeprom == 0) return true;
    const int word = readDataMemoryWord(s);
    if (portAccessFailed(s)) return false;
    if (word != map14::kWordMask) return true;
    sayNoChip(s, "data memory", word);
    return false;
}
