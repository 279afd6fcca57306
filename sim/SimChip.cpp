/*
 * Holds the memory of one simulated chip and answers for it by image address: words for the 14-bit
 * types, bytes for the PIC18. Reads through cell() show what the chip would return, with
 * unimplemented bits forced, while setCell() and stored() deal in the raw contents. The erase
 * methods set areas back to ones or to the type's erased values, and the protection methods read
 * the stored configuration, where a cleared bit protects. State goes to disk as Intel HEX:
 * saveState() collects a sorted byte map and writes it as records, and loadState() checks the
 * whole file before it changes a cell.
 */
#include "sim/SimChip.h"

#include <algorithm>
#include <cstdio>
#include <initializer_list>
#include <fstream>
#include <map>

namespace {

constexpr int kWord = 0x3FFF;
constexpr uint32_t kNotThere = 0xFFFFFFFF;

// 14-bit image address -> state file byte address of its low byte.
uint32_t fileAddress14(uint32_t address) {
    // Each word takes two bytes: word 0x2007 goes to 0x400E, and the fourth EEPROM cell to 0x4206.
    if (address >= kEepromBase14) return 0x4200 + 2 * (address - kEepromBase14);
    return 2 * address;
}

// The checksum makes all bytes of the record add up to 0 modulo 256: a type 4 record with data 00
// 30 sums to 0x36 and ends in CA. The 16 data bytes toHex() passes at most make 44 characters,
// well within the buffer.
std::string hexRecord(int type, uint32_t address, const uint8_t* bytes, int count) {
    char text[64];
    int sum = count + ((address >> 8) & 0xFF) + (address & 0xFF) + type;
    int length = snprintf(text, sizeof text, ":%02X%04X%02X", count, address & 0xFFFF, type);
    for (int i = 0; i < count; ++i) {
        length += snprintf(text + length, sizeof text - length, "%02X", bytes[i]);
        sum += bytes[i];
    }
    snprintf(text + length, sizeof text - length, "%02X\n", (-sum) & 0xFF);
    return text;
}

std::string toHex(const std::map<uint32_t, uint8_t>& bytes) {
    std::string out;
    // No 16-bit upper half equals this value, so the first byte always brings out an address
    // record, even for addresses below 0x10000.
    uint32_t upper = kNotThere;
    auto at = bytes.begin();
    while (at != bytes.end()) {
        uint32_t first = at->first;
        if ((first >> 16) != upper) {
            upper = first >> 16;
            uint8_t segment[2] = {static_cast<uint8_t>(upper >> 8), static_cast<uint8_t>(upper)};
            out += hexRecord(4, 0, segment, 2);
        }
        uint8_t line[16];
        int count = 0;
        // A record ends at a gap in the addresses, after 16 bytes or at a 64K border, because its
        // address field has 16 bits and the upper half comes from the last type 4 record.
        while (at != bytes.end() && count < 16 && at->first == first + count && (at->first >> 16) == upper)
            line[count++] = (at++)->second;
        out += hexRecord(0, first, line, count);
    }
    return out + ":00000001FF\n";
}

// Returns -1 for a character that is no hex digit and for a pair that runs past the end of the
// line, so callers need no length check.
int hexByte(const std::string& line, size_t at) {
    if (at + 2 > line.size()) return -1;
    int value = 0;
    for (size_t i = at; i < at + 2; ++i) {
        char c = line[i];
        int digit = c >= '0' && c <= '9' ? c - '0' : c >= 'A' && c <= 'F' ? c - 'A' + 10
                  : c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
        if (digit < 0) return -1;
        value = value * 16 + digit;
    }
    return value;
}

// On failure bytes may already hold the records before the bad line, so the caller must not use
// them. A file that stops without an end record is accepted, and a later record overwrites an
// earlier one at the same address.
bool fromHex(std::istream& in, std::map<uint32_t, uint8_t>& bytes, std::string& why) {
    std::string line;
    uint32_t base = 0;
    int number = 0;
    while (std::getline(in, line)) {
        ++number;
        while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) line.pop_back();
        if (line.empty()) continue;
        int count = hexByte(line, 1);
        // The 11 fixed characters are the colon, count, address, type and checksum. This test also
        // ensures that field gets count + 5 entries, which the indexing below relies on.
        if (line[0] != ':' || count < 0 || line.size() != 11 + 2 * static_cast<size_t>(count)) {
            why = "bad record in line " + std::to_string(number);
            return false;
        }
        int sum = 0;
        std::vector<int> field;
        for (size_t i = 1; i + 1 < line.size(); i += 2) {
            int value = hexByte(line, i);
            if (value < 0) {
                why = "bad digit in line " + std::to_string(number);
                return false;
            }
            field.push_back(value);
            sum += value;
        }
        // The checksum byte is part of the sum, so a good record gives 0 in the low eight bits.
        if (sum & 0xFF) {
            why = "bad checksum in line " + std::to_string(number);
            return false;
        }
        uint32_t offset = static_cast<uint32_t>(field[1] << 8 | field[2]);
        int type = field[3];
        if (type == 1) return true;
        // Type 4 gives address bits 16 to 31, so 0x0030 becomes 0x300000; type 2 gives a segment
        // in units of 16 bytes, so 0x1000 becomes 0x10000.
        if (type == 4 && count == 2) base = static_cast<uint32_t>(field[4] << 8 | field[5]) << 16;
        if (type == 2 && count == 2) base = static_cast<uint32_t>(field[4] << 8 | field[5]) << 4;
        if (type == 0)
            for (int i = 0; i < count; ++i) bytes[base + offset + i] = static_cast<uint8_t>(field[4 + i]);
    }
    return true;
}

// An ID given in the settings wins as it stands, without the revision added. A type without an ID
// reads as kNoDeviceIdReads.
int readDeviceId(const ChipType& type, const FactoryValues& factory) {
    if (factory.deviceId >= 0) return factory.deviceId;
    return type.deviceId == kNoDeviceId ? kNoDeviceIdReads : type.deviceId | (factory.revision & type.revisionBits);
}

// Same part: the device IDs agree but for the revision bits.
bool samePart(int id, int other, const ChipType& type) {
    const int part = (type.pic18() ? 0xFFFF : 0x3FFF) & ~type.revisionBits;
    return (id & part) == (other & part);
}

}  // namespace

SimChip::SimChip(const ChipType& type, const FactoryValues& factory)
    : kind(&type), factory(factory), id(readDeviceId(type, factory)) {
    factoryReset();
}

// Program memory and EEPROM become blank and the factory's values are put back; the device ID in
// id is not touched. For 14-bit types config is indexed by address minus kConfigBase14, which
// makes config[7] the configuration word.
void SimChip::factoryReset() {
    eeprom.assign(kind->eepromSize, 0xFF);
    if (pic18()) {
        program.assign(kind->programSize, 0xFF);
        id18.assign(8, 0xFF);
        eraseConfig18();
        return;
    }
    program.assign(kind->programSize, kWord);
    config.assign(kLastConfig14 - kConfigBase14 + 1, kWord);
    if (kind->flash && kind->flash->calibration)
        config[kind->flash->calibration - kConfigBase14] = static_cast<uint16_t>(factory.calibration & kWord);
    if (kind->calibrated) {
        // Calibrated types carry osccal in the last program word and the bandgap in bits 12 and 13
        // of the configuration word: a bandgap of 0x1000 gives 0x1FFF.
        program.back() = static_cast<uint16_t>(factory.osccal & kWord);
        config[7] = static_cast<uint16_t>((kWord & ~0x3000) | (factory.bandgap & 0x3000));
    }
}

// Unlike cell(), gives the configuration words without the forced bits. loadState() merges half
// words into this value, so that bits which merely read as 1 are not stored as such.
int SimChip::stored(uint32_t address) const {
    if (pic18()) return cell(address);
    if (address < program.size()) return program[address];
    if (address >= kConfigBase14 && address <= kConfigWord14 && address != kDeviceId14)
        return config[address - kConfigBase14];
    if (extraWord14(address)) return config[address - kConfigBase14];
    return cell(address);
}

// Tells whether the type has this word beyond the configuration word: its calibration word, or a
// second configuration word with implemented bits.
bool SimChip::extraWord14(uint32_t address) const {
    const FlashFacts* flash = kind->flash;
    if (!flash || address < kConfigWord2 || address > kLastConfig14) return false;
    return address == flash->calibration || (address == kConfigWord2 && flash->config2Implemented);
}

// True only when all bits of the codeProtect mask are 0. Types without flash facts give false
// here; isProtected() judges them by other rules.
bool SimChip::codeProtected() const {
    return kind->flash && !(config[kConfigWord14 - kConfigBase14] & kind->flash->codeProtect);
}


// Returns -1 where the chip has no memory; loadState() depends on that, through stored(), to pass
// over such addresses.
int SimChip::cell(uint32_t address) const {
    if (pic18()) {
        if (address < program.size()) return program[address];
        if (address >= kIdBase18 && address < kIdBase18 + 8) return id18[address - kIdBase18];
        if (address >= kConfigBase18 && address < kConfigBase18 + kPic18ConfigBytes)
            return config[address - kConfigBase18] & configImplemented18(address - kConfigBase18);
        if (address == kDeviceId18) return id & 0xFF;
        if (address == kDeviceId18 + 1) return (id >> 8) & 0xFF;
        if (address >= kEepromBase18 && address < kEepromBase18 + eeprom.size()) return eeprom[address - kEepromBase18];
        return -1;
    }
    if (address < program.size()) return program[address];
    if (address >= kConfigBase14 && address <= kConfigWord14) {
        int value = config[address - kConfigBase14];
        // Bits outside configImplemented read 0 unless configFixedOnes sets them; the stored word
        // keeps what was written.
        if (address == kConfigWord14) return (value & kind->configImplemented) | kind->configFixedOnes;
        if (address == 0x2004 || address == 0x2005) return kWord;
        if (address == kDeviceId14) return id;
        return value;
    }
    if (extraWord14(address)) {
        int value = config[address - kConfigBase14];
        if (address != kind->flash->calibration)  // unimplemented bits of the second word read 1
            return (value & kind->flash->config2Implemented) | (kWord & ~kind->flash->config2Implemented);
        return value;
    }
    if (address >= kEepromBase14 && address < kEepromBase14 + eeprom.size()) return eeprom[address - kEepromBase14];
    return -1;
}

// Stores the value cut to the cell's width but not to the implemented bits, which cell() applies
// on reading. Returns false, with nothing changed, where no writable cell exists; on 14-bit types
// that includes the device ID and words 0x2004 and 0x2005.
bool SimChip::setCell(uint32_t address, int value) {
    if (pic18()) {
        value &= 0xFF;
        if (address < program.size()) program[address] = static_cast<uint16_t>(value);
        else if (address >= kIdBase18 && address < kIdBase18 + 8) id18[address - kIdBase18] = static_cast<uint8_t>(value);
        else if (address >= kConfigBase18 && address < kConfigBase18 + kPic18ConfigBytes)
            config[address - kConfigBase18] = static_cast<uint16_t>(value);
        else if (address >= kEepromBase18 && address < kEepromBase18 + eeprom.size())
            eeprom[address - kEepromBase18] = static_cast<uint8_t>(value);
        else return false;
        return true;
    }
    if (address < program.size()) program[address] = static_cast<uint16_t>(value & kWord);
    else if (address >= kConfigBase14 && address <= kConfigWord14 && address != 0x2004 && address != 0x2005 &&
             address != kDeviceId14)
        config[address - kConfigBase14] = static_cast<uint16_t>(value & kWord);
    else if (extraWord14(address)) config[address - kConfigBase14] = static_cast<uint16_t>(value & kWord);
    else if (address >= kEepromBase14 && address < kEepromBase14 + eeprom.size())
        eeprom[address - kEepromBase14] = static_cast<uint8_t>(value);
    else return false;
    return true;
}

namespace {

constexpr uint32_t kCp5L = kConfigBase18 + 8;  // CONFIG5L: one bit a block
constexpr uint32_t kCp5H = kConfigBase18 + 9;  // CONFIG5H: bit 6 boot block, bit 7 EEPROM
constexpr int kCpdBit14 = 0x0100;

bool named(const ChipType& type, std::initializer_list<const char*> names) {
    for (const char* name : names)
        if (std::string(type.name) == name) return true;
    return false;
}

// The code-protection field of a 14-bit type's configuration word.
int codeField14(const ChipType& type) {
    if (type.family == 2) return 0x0010;
    if (type.family == 4) return 0x0080;
    if (named(type, {"16f83", "16f84", "16f84a"})) return 0x3FF0;
    if (named(type, {"16f627", "16f628"})) return 0x3C00;
    return 0x3030;  // 16F87x
}

bool hasDataProtection(const ChipType& type) {
    return type.family == 4 || (type.family == 1 && !named(type, {"16f83", "16f84", "16f84a"}));
}

}  // namespace

// Sets first and last, both inclusive, only when the code field has a cleared bit. Field values
// without a case of their own protect the whole program memory.
bool SimChip::protectedRange14(uint32_t& first, uint32_t& last) const {
    const int field = codeField14(*kind);
    const int value = config[7] & field;
    const uint32_t end = kind->programSize - 1;
    if (value == field) return false;
    first = 0;
    last = end;
    if (named(*kind, {"16f627", "16f628"})) {
        // Fixed boundaries: on the 1K-word 16F627 0x2800 protects nothing.
        if (value == 0x2800) first = 0x400;
        if (value == 0x1400) first = 0x200;
        last = std::min<uint32_t>(end, 0x7FF);
        return first <= last;
    }
    if (named(*kind, {"16f873", "16f874", "16f876", "16f877"})) {
        // With a programSize of 0x2000, field 0x2020 protects 0x1F00 to 0x1FFF and 0x1010 protects
        // the upper half from 0x1000.
        if (value == 0x2020) first = kind->programSize - 0x100;
        if (value == 0x1010) first = kind->programSize / 2;
    }
    return true;
}

// A cleared bit protects in all three layouts. A 14-bit type without such a bit gives false
// whatever its word holds.
bool SimChip::dataProtected() const {
    if (kind->flash) return !(config[kConfigWord14 - kConfigBase14] & kind->flash->dataProtect);
    if (pic18()) return !(config[kCp5H - kConfigBase18] & 0x80);
    return hasDataProtection(*kind) && !(config[7] & kCpdBit14);
}

bool SimChip::isProtected(uint32_t address) const {
    // Types that state a boot block size have their own block layout; the fixed one below is for
    // the other PIC18 types.
    if (pic18() && kind->bootBlock) return readProtected18(address);
    if (pic18()) {
        if (address >= kEepromBase18) return address < kEepromBase18 + eeprom.size() && dataProtected();
        if (address >= program.size()) return false;
        if (address < 0x200) return !(config[kCp5H - kConfigBase18] & 0x40);
        // Blocks are 0x2000 bytes, the first one starting behind the boot block: address 0x4100 is
        // in block 2 and depends on bit 0x04.
        const int block = static_cast<int>(address / 0x2000);
        return block < 4 && !(config[kCp5L - kConfigBase18] & (1 << block));
    }
    if (address >= kEepromBase14) return address < kEepromBase14 + eeprom.size() && dataProtected();
    uint32_t first = 0, last = 0;
    return address < program.size() && protectedRange14(first, last) && address >= first && address <= last;
}

// Returns the value a write may really leave: protection bits can go from 1 to 0 but not back, and
// other bits pass unchanged. With 0x0D stored in kCp5L, writing 0x0F leaves 0x0D and writing 0x0E
// leaves 0x0C.
int SimChip::keepProtection(uint32_t address, int value) const {
    int bits = 0;
    if (pic18() && address == kCp5L) bits = 0x0F;
    else if (pic18() && address == kCp5H) bits = 0xC0;
    else if (!pic18() && address == kConfigWord14) bits = codeField14(*kind) | (hasDataProtection(*kind) ? kCpdBit14 : 0);
    if (bits == 0) return value;
    const int storedValue = pic18() ? config[address - kConfigBase18] : config[7];
    return (value & ~bits) | (value & storedValue & bits);
}

// Sets the bit, since 1 means unprotected. The code field of the word stays as it is.
void SimChip::liftDataProtection() { config[7] = static_cast<uint16_t>(config[7] | kCpdBit14); }

// Takes just the data protection bit from previousWord and leaves the rest of the present word, so
// the caller must fetch that word before changing it.
void SimChip::keepDataProtection(int previousWord) {
    config[7] = static_cast<uint16_t>((config[7] & ~kCpdBit14) | (previousWord & kCpdBit14));
}

// Covers the last word too, which holds osccal on calibrated types.
void SimChip::eraseProgram() { program.assign(program.size(), kWord); }

void SimChip::eraseConfigAndIds() {
    eraseIds();
    eraseConfigWords();
}

// The calibration word is left alone here; eraseCalibration() clears that one.
void SimChip::eraseConfigWords() {
    config[kConfigWord14 - kConfigBase14] = kWord;
    if (kind->flash && kind->flash->config2Implemented) config[kConfigWord2 - kConfigBase14] = kWord;
}

void SimChip::eraseIds() {
    for (int i = 0; i < 4; ++i) config[i] = kWord;
}

void SimChip::eraseCalibration() {
    if (kind->flash && kind->flash->calibration) config[kind->flash->calibration - kConfigBase14] = kWord;
}

// A row that reaches past the end of program memory is cut off there.
void SimChip::eraseProgramRow(uint32_t first, uint32_t words) {
    for (uint32_t a = first; a < first + words && a < program.size(); ++a) program[a] = kWord;
}

void SimChip::eraseData() { eeprom.assign(eeprom.size(), 0xFF); }

// Here last is inclusive, unlike the word count of eraseProgramRow(); addresses past the program
// memory are ignored.
void SimChip::eraseRange18(uint32_t first, uint32_t last) {
    for (uint32_t a = first; a <= last && a < program.size(); ++a) program[a] = 0xFF;
}

// Erased configuration bytes need not be 0xFF: they come from the type's table, or from its
// configBytes when it has no separate erased values.
void SimChip::eraseConfig18() {
    const uint8_t* erased = kind->configErased ? kind->configErased : kind->configBytes;
    config.assign(erased, erased + kPic18ConfigBytes);
}

// Finds the configuration byte and bit that guard a program address. Blocks are counted from
// address 0, not from the end of the boot block: with a codeBlock of 0x2000, address 0x4100 gives
// bit 0x04. Returns false, with byte and bit untouched, for types without a boot block size and
// for addresses past the program memory.
bool SimChip::protectionBit18(uint32_t address, uint32_t& byte, int& bit) const {
    if (!kind->bootBlock || address >= program.size()) return false;
    if (address < kind->bootBlock) {
        byte = kConfigBase18 + 9;  // CPB
        bit = 0x40;
        return true;
    }
    byte = kConfigBase18 + 8;  // CP0..CP3
    bit = 1 << (address / kind->codeBlock);
    return true;
}

// EEPROM has its own bit, 0x80 of the byte that also guards the boot block. IDs and configuration
// bytes count as readable.
bool SimChip::readProtected18(uint32_t address) const {
    if (!kind->bootBlock) return false;
    uint32_t byte = 0;
    int bit = 0;
    if (protectionBit18(address, byte, bit)) return !(cell(byte) & bit);
    if (address >= kEepromBase18 && address < kEepromBase18 + eeprom.size()) return !(cell(kConfigBase18 + 9) & 0x80);
    return false;
}

void SimChip::eraseIdAndConfig18() {
    id18.assign(8, 0xFF);
    eraseConfig18();
}

// Writes the values as cell() returns them, including the device ID, by which loadState()
// recognises a file from another chip type.
bool SimChip::saveState(const std::filesystem::path& file) const {
    std::map<uint32_t, uint8_t> bytes;
    if (pic18()) {
        auto put = [&](uint32_t first, uint32_t count) {
            for (uint32_t a = first; a < first + count; ++a) bytes[a] = static_cast<uint8_t>(cell(a));
        };
        put(0, static_cast<uint32_t>(program.size()));
        put(kIdBase18, 8);
        put(kConfigBase18, kPic18ConfigBytes);
        put(kDeviceId18, 2);
        put(kEepromBase18, static_cast<uint32_t>(eeprom.size()));
    } else {
        auto put = [&](uint32_t first, uint32_t count) {
            for (uint32_t a = first; a < first + count; ++a) {
                int value = cell(a);
                // Low byte first, at the even address; EEPROM cells also take two bytes, the
                // second being 0.
                bytes[fileAddress14(a)] = static_cast<uint8_t>(value & 0xFF);
                bytes[fileAddress14(a) + 1] = static_cast<uint8_t>(value >> 8);
            }
        };
        put(0, static_cast<uint32_t>(program.size()));
        put(kConfigBase14, 8);
        for (uint32_t a = kConfigWord2; a <= kLastConfig14; ++a)
            if (extraWord14(a)) put(a, 1);
        put(kEepromBase14, static_cast<uint32_t>(eeprom.size()));
    }
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out << toHex(bytes);
    return static_cast<bool>(out);
}

// The file is parsed and its device ID compared before the first cell changes, so a refused file
// leaves the chip as it was. Cells the file does not mention keep their present value.
bool SimChip::loadState(const std::filesystem::path& file, std::string& why) {
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        why = "no state file";
        return false;
    }
    std::map<uint32_t, uint8_t> bytes;
    if (!fromHex(in, bytes, why)) return false;
    auto byteAt = [&](uint32_t a, int otherwise) {
        auto found = bytes.find(a);
        return found == bytes.end() ? otherwise : found->second;
    };
    if (pic18()) {
        // Without the high byte of the ID the result is negative and the comparison is skipped, so
        // a file without an ID is accepted.
        int fileId = byteAt(kDeviceId18 + 1, -1) << 8 | byteAt(kDeviceId18, 0);
        if (fileId >= 0 && !samePart(fileId, id, *kind)) {
            why = "state file holds another chip type";
            return false;
        }
        for (const auto& [address, value] : bytes)
            if (address < kDeviceId18 || address > kDeviceId18 + 1) setCell(address, value);
        return true;
    }
    int fileId = byteAt(0x400D, -1) << 8 | byteAt(0x400C, 0);
    if (fileId >= 0 && !samePart(fileId, id, *kind)) {
        why = "state file holds another chip type";
        return false;
    }
    // Works from the low bytes: 0xFF at 0x400E and 0x3F at 0x400F give 0x3FFF for word 0x2007. A
    // missing high byte is taken from the stored word.
    for (const auto& [address, value] : bytes) {
        if (address & 1) continue;
        uint32_t word = address >= 0x4200 ? kEepromBase14 + (address - 0x4200) / 2 : address / 2;
        int current = stored(word);
        // The type has no memory at this address, so the byte is dropped without an error.
        if (current < 0) continue;
        setCell(word, byteAt(address + 1, current >> 8) << 8 | value);
    }
    for (const auto& [address, value] : bytes) {  // high bytes without their low byte
        if (!(address & 1) || bytes.count(address - 1)) continue;
        uint32_t word = (address - 1) >= 0x4200 ? kEepromBase14 + (address - 1 - 0x4200) / 2 : (address - 1) / 2;
        int current = stored(word);
        if (current >= 0) setCell(word, value << 8 | (current & 0xFF));
    }
    return true;
}
