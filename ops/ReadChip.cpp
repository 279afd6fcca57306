// S and /R: the chip's memories into a HEX file the loader reads back.
#include "ops/Errors.h"
#include "ops/ReadChip.h"

#include <cstdio>
#include <initializer_list>
#include <memory>

#include "image/HexWriter.h"
#include "model/AddressMap.h"
#include "ops/Operations.h"
#include "ops/Pic18.h"
#include "ops/Protection.h"
#include "ops/Read14.h"
#include "ops/Walk14.h"
#include "ops/Walks.h"
#include "ops/algorithms/Algorithm.h"
#include "platform/Progress.h"

namespace {

// A compacted image being filled in address order.
struct Fill {
    MemoryImages& images;
    MemoryCell* cells;
    int capacity;
    // Both the number of cells filled and the index of the next free one; starting at 0 and
    // growing by one keeps the image without gaps.
    int used;

    void add(int address, int value) {
        // Values beyond capacity are dropped, so put never gets an index past the array.
        if (used < capacity) images.put(cells, used++, {1, address, value});
    }
};

constexpr int kErasedByte14 = 0xFF;

void showProgress(int address) { progress("Reading at adress: %04x\r", address); }

// The last address of a memory that an image of capacity cells from 0 can hold.
int lastHeld(int last, int capacity) { return last < capacity ? last : capacity - 1; }

// Power-up puts the chip's address counter at 0, and each pass moves it by one, so the loop
// variable and the counter name the same cell. The increment must also follow a word that is not
// stored.
void readProgram14(Session& s, Fill& out) {
    s.board().powerUp();
    const int last = lastHeld(s.chip.program, out.capacity);
    for (int address = 0; address <= last; ++address) {
        showProgress(address);
        const int word = read14::programWord(s.engine());
        if (word != map14::kErasedWord) out.add(address, word);
        s.engine().incrementAddress();
    }
    s.board().powerDown();
}

// The configuration-area words a file carries: ID words, cycle counter, configuration word.
bool isSavedConfigWord(const ChipDefinition& chip, int address) {
    return address <= map14::kLastIdWord || address == chip.config || (chip.count != 0 && address == chip.count);
}

// The highest of them within the configuration area.
int lastSavedConfigWord(const ChipDefinition& chip) {
    int last = map14::kLastIdWord;
    // A count of 0, meaning no counter word, never exceeds last and so needs no test of its own.
    // Addresses beyond the configuration area are ignored, because the walk would otherwise run on
    // to them.
    for (int address : {chip.config, chip.count})
        if (address > last && address <= map14::kConfigLast) last = address;
    return last;
}

void readConfigArea14(Session& s, Fill& out) {
    const int last = lastSavedConfigWord(s.chip);
    s.board().powerUp();
    loadConfigurationAddress(s);
    for (int address = map14::kConfigBase; address <= last; ++address) {
        if (isSavedConfigWord(s.chip, address)) {
            showProgress(address);
            // Stored even when erased, unlike program words, so the image always states the ID and
            // configuration words it covers.
            out.add(address, read14::programWord(s.engine()));
        }
        // Outside the condition on purpose: words that are not saved must still be stepped over,
        // or later ones would be read from the wrong address.
        s.engine().incrementAddress();
    }
    s.board().powerDown();
}

void readEeprom14(Session& s, Fill& out) {
    if (s.chip.eeprom <= 0) return;
    s.board().powerUp();
    read14::enterEeprom(s.engine());
    for (int n = 0; n <= s.chip.eeprom; ++n) {
        // The chip counts EEPROM bytes from 0, while the image places them from kEepromBase.
        const int address = map14::kEepromBase + n;
        showProgress(address);
        const int byte = read14::eepromByte(s.engine());
        if (byte != kErasedByte14) out.add(address, byte);
        s.engine().incrementAddress();
    }
    s.board().powerDown();
}

}  // namespace

// Each memory is read in its own power cycle, because the address counter only moves forward and
// power-up is what returns it to 0.
bool readChip14(Session& s, MemoryImages& chip) {
    Fill program{chip, chip.program, kProgramCells, 0};
    Fill config{chip, chip.config, kConfigCells, 0};
    Fill eeprom{chip, chip.eeprom, kEepromCells, 0};
    readProgram14(s, program);
    readConfigArea14(s, config);
    readEeprom14(s, eeprom);
    return true;
}

namespace {

// count bytes from first through table reads, every one taken.
void readTableBytes(Session& s, int first, int count, Fill& out) {
    // Set once, since every table read moves the pointer on by one byte.
    s.engine().setTablePointer(first);
    for (int address = first; address < first + count; ++address) {
        showProgress(address);
        out.add(address, pic18::readTableByte(s.engine()));
    }
}

void readPic18Program(Session& s, MemoryImages& chip) {
    s.engine().setTablePointer(0);
    const int last = lastHeld(s.chip.program, kProgramCells);
    for (int address = 0; address <= last; ++address) {
        showProgress(address);
        const int byte = pic18::readTableByte(s.engine());
        // Stored at the index equal to its address, not packed: byte 0x10 goes to cell 0x10 and
        // erased bytes leave gaps. This is why lastHeld limits the address itself and why
        // programCells must scan the whole array.
        if (byte != map18::kErasedByte) chip.put(chip.program, address, {1, address, byte});
    }
}

void readPic18Eeprom(Session& s, Fill& out) {
    if (s.chip.eeprom <= 0) return;
    pic18::selectDataEeprom(s.engine());
    // The address travels in one MOVLW, so the walk ends at kLastEepromByte even when chip.eeprom
    // is higher.
    const int last = s.chip.eeprom < map18::kLastEepromByte ? s.chip.eeprom : map18::kLastEepromByte;
    for (int e = 0; e <= last; ++e) {
        showProgress(map18::kEepromBase + e);
        const int byte = pic18::readEepromByte(s.engine(), e);
        if (byte != map18::kErasedByte) out.add(map18::kEepromBase + e, byte);
    }
}

}  // namespace

// One power cycle serves all four memories, as each reader sets the table pointer or EEADR itself.
bool readChip18(Session& s, MemoryImages& chip) {
    Fill id{chip, chip.id, kIdCells, 0};
    Fill config{chip, chip.config, kConfigCells, 0};
    Fill eeprom{chip, chip.eeprom, kEepromCells, 0};
    s.board().powerUp();
    readPic18Program(s, chip);
    readTableBytes(s, map18::kIdBase, map18::kIdBytes, id);
    readTableBytes(s, map18::kConfigBase, map18::kConfigBytes, config);
    readPic18Eeprom(s, eeprom);
    s.board().powerDown();
    return true;
}

namespace {

int programCells(const Session& s, const MemoryImages& chip) {
    // Packed images can be counted up to the first absent cell; images stored by address have gaps
    // and need the full scan.
    if (!s.algorithm().traits().programByAddress) return presentCells(chip.program, kProgramCells);
    int n = 0;
    for (const MemoryCell& cell : chip.program) n += cell.present;
    return n;
}

}  // namespace

// Counts only the leading run: present flags 1, 1, 0, 1 give 2. Use it for packed images.
int presentCells(const MemoryCell* cells, int capacity) {
    int n = 0;
    while (n < capacity && cells[n].present) ++n;
    return n;
}

bool readChip(Session& s, MemoryImages& chip) {
    // The readers store only what they find, so cells left from an earlier read would otherwise
    // pass for this chip's.
    chip.clear();
    if (!s.algorithm().readChip(s, chip)) return false;
    printf("Reading complete.\n");
    return true;
}

bool saveChip(Session& s, const char* fileName) {
    auto chip = std::make_unique<MemoryImages>();
    // Read before the memories, so that s.protection.found is filled for the range lines printed
    // at the end.
    const bool protectedChip = readChipProtection(s);
    if (!readChip(s, *chip)) return false;
    // Comes before the file is written, so the algorithm gets the images even when writing fails.
    s.algorithm().noteRead(s, *chip);
    if (!writeHexFile(fileName, s.algorithm().core(), *chip)) return false;
    printf("Saved %d %s of program memory, %d of EEPROM to %s\n", programCells(s, *chip),
           s.algorithm().traits().programUnit, presentCells(chip->eeprom, kEepromCells), fileName);
    // A protected chip still gives a complete file and a true result; the limitation shows in the
    // printed ranges and the noted cause.
    if (protectedChip) {
        printProtectedRanges(s, "saved as it reads (zeros)");
        noteProtected(s);
    }
    return true;
}
