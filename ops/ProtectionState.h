// Code and data protection of the chip in the socket, and what a command knows about it.
#pragma once

struct ProgramRange {
    int first;
    int last;
};

constexpr int kProtectedRanges = 6;

// What a configuration protects: program ranges (merged where they meet) and the EEPROM.
struct Protection {
    // The cells holding the protection bits as read (14-bit: the configuration word; PIC18:
    // CONFIG5H in the high byte, CONFIG5L in the low).
    int configuration = 0;
    int rangeCount = 0;
    ProgramRange ranges[kProtectedRanges] = {};
    bool data = false;

    bool code() const { return rangeCount > 0; }
    bool any() const { return code() || data; }
    bool covers(int address) const {
        for (int i = 0; i < rangeCount; ++i)
            if (address >= ranges[i].first && address <= ranges[i].last) return true;
        return false;
    }
    // Adds first..last, joined to the last range when they meet.
    void add(int first, int last) {
        if (first > last) return;
        if (rangeCount > 0 && ranges[rangeCount - 1].last + 1 == first) ranges[rangeCount - 1].last = last;
        else if (rangeCount < kProtectedRanges) ranges[rangeCount++] = {first, last};
    }
};

// Protection within and between commands.
struct ProtectionRun {
    // What the chip showed when the current command read its configuration.
    Protection found;
    // A write of a file that sets protection: everything goes on the chip with the
    // protection bits at 1; the file's bits follow after the read-backs.
    bool holdProtection = false;
    // For the erase of a code-protected chip whose OSCCAL cannot be read: the value given
    // (EA 34XX, /OSCCAL=34XX; -1 none), or an erase that drops it (EA !).
    int givenOsccal = -1;
    bool dropOsccal = false;
};
