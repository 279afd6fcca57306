/*
 * Reads the device ID and turns away a chip that does not match its type. checkDeviceId reads
 * through the algorithm, keeps the ID in the tally even on a mismatch, and looks for an empty
 * socket only after the comparison failed.
 */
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

// A devidMask of 0 means the type sets none, and the algorithm's part bits are compared.
int comparedBits(const Session& s) {
    if (s.chip.devidMask != 0) return s.chip.devidMask;
    return s.algorithm().deviceIdPartBits();
}

}  // namespace

int readDeviceId14(Session& s) {
    s.board().powerUp();
    loadConfigurationAddress(s);
    // The counter is stepped, not set: six increments lead from 0x2000 to 0x2006.
    for (int address = map14::kConfigBase; address < map14::kDeviceId; ++address) s.engine().incrementAddress();
    const int id = s.engine().readData(pic14::kReadProgramData);
    s.board().powerDown();
    return id;
}

int readDeviceId18(Session& s) {
    s.board().powerUp();
    // The first read moves the pointer on to DEVID2: 0x20 then 0x0A give 0x0A20.
    s.engine().setTablePointer(map18::kDeviceId);
    const int devid1 = s.engine().readData(pic18::kTableRead);
    const int devid2 = s.engine().readData(pic18::kTableRead);
    s.board().powerDown();
    return devid2 << 8 | devid1;
}

int readDeviceId(Session& s) { return s.algorithm().readDeviceId(s); }

bool checkDeviceId(Session& s) {
    const ChipDefinition& c = s.chip;
    if (c.devid == 0 || s.algorithm().core() == Core::none) return true;
    const int id = readDeviceId(s);
    s.tally.deviceId = id;
    const int mask = comparedBits(s);
    // Under a mask of 0x3FE0, 0x1065 agrees with 0x1060.
    if ((id & mask) == (c.devid & mask)) return true;
    if (nobodyAnswers(s, id)) {
        printf("No chip answers in the socket (device ID reads 0x%04X)\n", id);
        noteCause(s, Cause::noChip);
    } else {
        printf("Wrong chip: device ID 0x%04X, %s has 0x%04X\n", id, c.name, c.devid);
        noteCause(s, Cause::wrongChip);
    }
    ++s.tally.errorTotal;
    return false;
}
