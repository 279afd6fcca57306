#include "ops/DeviceId.h"

#include <cstdio>

#include "engine/Commands.h"
#include "model/AddressMap.h"
#include "ops/Walk14.h"

namespace {

// The part's bits of the ID; the low five are the revision.
constexpr int kPartBits14 = 0x3FE0;
constexpr int kPartBits18 = 0xFFE0;
constexpr int kAllOnes18 = 0xFFFF;

int readDeviceId14(Session& s) {
    loadConfigurationAddress(s);
    for (int address = map14::kConfigBase; address < map14::kDeviceId; ++address) s.engine.incrementAddress();
    return s.engine.readData(pic14::kReadProgramData);
}

int readDeviceId18(Session& s) {
    s.engine.setTablePointer(map18::kDeviceId);
    const int devid1 = s.engine.readData(pic18::kTableRead);
    const int devid2 = s.engine.readData(pic18::kTableRead);
    return devid2 << 8 | devid1;
}

// What a line nobody drives reads: every bit the same.
bool nobodyAnswers(const Session& s, int id) {
    const int allOnes = s.chip.family == Family::pic18 ? kAllOnes18 : map14::kWordMask;
    return id == 0 || id == allOnes;
}

int comparedBits(const ChipDefinition& c) {
    if (c.devidMask != 0) return c.devidMask;
    return c.family == Family::pic18 ? kPartBits18 : kPartBits14;
}

}  // namespace

int readDeviceId(Session& s) {
    s.board.powerUp();
    const int id = s.chip.family == Family::pic18 ? readDeviceId18(s) : readDeviceId14(s);
    s.board.powerDown();
    return id;
}

bool checkDeviceId(Session& s) {
    const ChipDefinition& c = s.chip;
    if (c.devid == 0 || !isKnownFamily(c.family)) return true;
    const int id = readDeviceId(s);
    const int mask = comparedBits(c);
    if ((id & mask) == (c.devid & mask)) return true;
    if (nobodyAnswers(s, id))
        printf("No chip answers in the socket (device ID reads 0x%04X)\n", id);
    else
        printf("Wrong chip: device ID 0x%04X, %s has 0x%04X\n", id, c.name, c.devid);
    ++s.errorTotal;
    return false;
}
