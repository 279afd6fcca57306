// I and C: ID locations, configuration words and bytes, device ID, calibration values.
#include <cstdio>

#include "engine/Commands.h"
#include "model/AddressMap.h"
#include "ops/Display.h"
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
    // Digits go out first and are corrected by backspace: a masked one is overwritten at once, and
    // the quote printed after bit 0 is blanked at the end. Value 0xA5 with n 8 and mask 0xF0 shows
    // as 1010'----.
    for (int i = 1; i <= n; ++i) {
        const int bit = n - i;
        putchar((value >> bit) & 1 ? '1' : '0');
        if (!((mask >> bit) & 1)) printf("\b-");
        if (i > 1 && bit % 4 == 0) putchar('\'');
    }
    printf("\b ");
}

}  // namespace

void showConfiguration18(Session& s) {
    printf("Configuration bits:\r\n");
    s.engine().setTablePointer(map18::kConfigBase);
    // Each table read moves the pointer on one byte, so it is set once before the loop and i only
    // labels the byte and picks its mask.
    for (int i = 0; i < map18::kConfigBytes; ++i) {
        printf("%06X: ", map18::kConfigBase + i);
        const int v = pic18::readTableByte(s.engine());
        printf("%02x ", v);
        printMaskedBits(v, 8, s.chip.mask[i]);
        printf("\r\n");
    }
    printf("\n");
    // The device ID does not follow the configuration bytes, so the pointer is set again.
    s.engine().setTablePointer(map18::kDeviceId);
    for (int j = 1; j <= 2; ++j) {
        printf("DevID%1d: ", j);
        const int v = pic18::readTableByte(s.engine());
        printf("%02x ", v);
        printBits(v, 8);
        printf("\r\n");
    }
    printf("\n");
}

namespace {

// Data line, then clock line low, and the chip powered.
void startDisplay(Session& s) {
    // A PIC enters programming mode with clock and data low, so both lines are driven and left to
    // settle before power comes.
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
    printf("\n2000: ");
    int w = 0;
    for (int i = 0; i < map14::kConfigAreaWords; ++i) {
        w = read14::programWord(s.engine());
        printWord14(w);
        s.engine().incrementAddress();
    }
    // w still holds the last word of the loop, so the area must end at the configuration word. The
    // address counter already stands one past it.
    printf("\n\nConfig word (%04X): ", w);
    printMaskedBits(w, 14, s.chip.mask[0]);
    return w;
}

void showIdLocations18(Session& s) {
    printf("ID location:\r\n");
    s.engine().setTablePointer(map18::kIdBase);
    for (int i = 0; i < map18::kIdBytes; ++i) {
        const int v = pic18::readTableByte(s.engine());
        printf("%06X: %02x ", map18::kIdBase + i, v);
        // The hex column shows the whole byte, the binary one only its low four bits, which are
        // also what the checksum takes: 0xF5 prints f5 and 0101.
        printBits(v, 4);
        printf("b\r\n");
    }
}

void showIdLocations(Session& s) {
    // Tested before the lines or the supply are touched, so a family without this display leaves
    // the chip unpowered.
    if (!s.algorithm().hasIdDisplay()) return;
    startDisplay(s);
    s.algorithm().showIdLocations(s);
    s.board().powerDown();
    printf("\n");
}

void showConfiguration(Session& s) {
    startDisplay(s);
    // The algorithm's part relies on the chip being powered here and leaves the power-down to this
    // method.
    s.algorithm().showConfiguration(s);
    s.board().powerDown();
}
