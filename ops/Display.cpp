// I and C: ID locations, configuration words and bytes, device ID, calibration values.
#include <cstdio>

#include "app/Settings.h"
#include "engine/SerialProgrammer.h"
#include "hw/BoardLines.h"
#include "hw/ParallelPort.h"
#include "hw/ProgrammerBoard.h"
#include "ops/Operations.h"
#include "ops/Pic18.h"
#include "ops/Walk14.h"

namespace {

constexpr int kDeviceIdBase = 0x3FFFFE;
constexpr int kIdCount = 8;
constexpr int kConfigCount = 14;
constexpr int kConfigAreaWords = 8;
constexpr int kBandgapBits = 0x3000;

// Data line, then clock line low, and the chip powered.
void startDisplay() {
    parallelPort.setBit(kControlRegister, line::kDataOut);
    parallelPort.setBit(kControlRegister, line::kClock);
    delayMs(1);
    programmerBoard.powerUp();
}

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

void showPic18Configuration() {
    printf("Configuration bits:\r\n");
    serialProgrammer.setTablePointer(pic18::kConfigBase);
    for (int i = 0; i < kConfigCount; ++i) {
        printf("%06X: ", pic18::kConfigBase + i);
        const int v = serialProgrammer.readData(pic18::kTableRead);
        printf("%02x ", v);
        printMaskedBits(v, 8, chip().mask[i]);
        printf("\r\n");
    }
    printf("\n");
    serialProgrammer.setTablePointer(kDeviceIdBase);
    for (int j = 1; j <= 2; ++j) {
        printf("DevID%1d: ", j);
        const int v = serialProgrammer.readData(pic18::kTableRead);
        printf("%02x ", v);
        printBits(v, 8);
        printf("\r\n");
    }
    printf("\n");
}

// The configuration area, then the calibration word at the last program address (reached
// from 0 after a power cycle) and the bandgap bits of the configuration word.
void showFamily4Configuration() {
    const int w = listConfigArea();
    programmerBoard.powerDown();
    programmerBoard.powerUp();
    serialProgrammer.setSpace(kProgramSpace);
    const int osccal = serialProgrammer.advanceAndRead(chip().program);
    printf("\n\nOSCCAL : %04X", osccal);
    printf("\nBANDGAP: ");
    printMaskedBits(w, 14, kBandgapBits);
    printf("\n");
}

}  // namespace

void printBits(int value, int n) { printBitPattern(value, n, ~0); }

void printMaskedBits(int value, int n, int mask) { printBitPattern(value, n, mask); }

int listConfigArea() {
    loadConfigurationAddress();
    printf("\n2000: ");
    int w = 0;
    for (int i = 0; i < kConfigAreaWords; ++i) {
        w = serialProgrammer.readData(kReadProgramData);
        if (w == kErasedWord)
            printf(".... ");
        else
            printf("%04X ", w);
        serialProgrammer.sendCommand(kIncrementAddress);
    }
    printf("\n\nConfig word (%04X): ", w);
    printMaskedBits(w, 14, chip().mask[0]);
    return w;
}

void showIdLocations() {
    startDisplay();
    printf("ID location:\r\n");
    serialProgrammer.setTablePointer(pic18::kIdBase);
    for (int i = 0; i < kIdCount; ++i) {
        const int v = serialProgrammer.readData(pic18::kTableRead);
        printf("%06X: %02x ", pic18::kIdBase + i, v);
        printBits(v, 4);
        printf("b\r\n");
    }
    programmerBoard.powerDown();
    printf("\n");
}

void showConfiguration() {
    startDisplay();
    switch (chip().family) {
    case 3:
        showPic18Configuration();
        break;
    case 4:
        showFamily4Configuration();
        break;
    case 1:
    case 2:
        listConfigArea();
        printf("\n");
        break;
    default:
        break;
    }
    programmerBoard.powerDown();
}
