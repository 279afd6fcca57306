// I and C: ID locations, configuration words and bytes, device ID, calibration values.
#include <cstdio>

#include "engine/Commands.h"
#include "model/AddressMap.h"
#include "ops/Display.h"
#include "ops/Errors.h"
#include "ops/Operations.h"
#include "ops/Pic18.h"
#include "ops/Read14.h"
#include "ops/Walk14.h"
#include "ops/Walks.h"
#include "ops/algorithms/Algorithm.h"

namespace {

constexpr int kLinesSettleMs = 1;

// The low n bits of value, most significant first, in groups of four from the least
// significant end; digits whose bit is 0 in mask are overwritten by '-'.
void printBitPattern(int value, int n, int mask) {
    for (int i = 1; i <= n; ++i) {
        const int bit = n - i;
        putchar((value >> bit) & 1 ? '1' : '0');
        if (!((mask >> bit) & 1)) printf("\b-");
        if (i > 1 && bit % 4 == 0) putchar('\'');
    }
    printf("\b ");
}

}  // namespace

namespace {

// count bytes by table reads from address; false when a read failed.
bool readTableBytes(Session& s, int address, int* bytes, int count) {
    s.engine().setTablePointer(address);
    for (int i = 0; i < count; ++i) bytes[i] = pic18::readTableByte(s.engine());
    return !portAccessFailed(s);
}

}  // namespace

void showConfiguration18(Session& s) {
    printf("Configuration bits:\r\n");
    int config[map18::kConfigBytes];
    if (!readTableBytes(s, map18::kConfigBase, config, map18::kConfigBytes)) return;
    for (int i = 0; i < map18::kConfigBytes; ++i) {
        printf("%06X: %02x ", map18::kConfigBase + i, config[i]);
        printMaskedBits(config[i], 8, s.chip.mask[i]);
        printf("\r\n");
    }
    printf("\n");
    int devid[2];
    if (!readTableBytes(s, map18::kDeviceId, devid, 2)) return;
    for (int j = 1; j <= 2; ++j) {
        printf("DevID%1d: %02x ", j, devid[j - 1]);
        printBits(devid[j - 1], 8);
        printf("\r\n");
    }
    printf("\n");
}

namespace {

// Data line, then clock line low, and the chip powered.
void startDisplay(Session& s) {
    s.device.lines.dataLow();
    s.device.lines.clockLow();
    s.device.lines.waitMs(kLinesSettleMs);
    s.board().powerUp();
}

}  // namespace

void printBits(int value, int n) { printBitPattern(value, n, ~0); }

void printMaskedBits(int value, int n, int mask) { printBitPattern(value, n, mask); }

void printWord14(int word) {
    if (word == map14::kErasedWord)
        printf(".... ");
    else
        printf("%04X ", word);
}

int listConfigArea(Session& s) {
    loadConfigurationAddress(s);
    int words[map14::kConfigAreaWords];
    for (int& word : words) {
        word = read14::programWord(s.engine());
        s.engine().incrementAddress();
    }
    if (portAccessFailed(s)) return -1;
    printf("\n2000: ");
    for (int word : words) printWord14(word);
    const int w = words[map14::kConfigAreaWords - 1];
    printf("\n\nConfig word (%04X): ", w);
    printMaskedBits(w, 14, s.chip.mask[0]);
    return w;
}

void showIdLocations18(Session& s) {
    printf("ID location:\r\n");
    int id[map18::kIdBytes];
    if (!readTableBytes(s, map18::kIdBase, id, map18::kIdBytes)) return;
    for (int i = 0; i < map18::kIdBytes; ++i) {
        printf("%06X: %02x ", map18::kIdBase + i, id[i]);
        printBits(id[i], 4);
        printf("b\r\n");
    }
}

void showIdLocations(Session& s) {
    if (!s.algorithm().hasIdDisplay()) return;
    startDisplay(s);
    s.algorithm().showIdLocations(s);
    s.board().powerDown();
    printf("\n");
}

void showConfiguration(Session& s) {
    startDisplay(s);
    s.algorithm().showConfiguration(s);
    s.board().powerDown();
}
