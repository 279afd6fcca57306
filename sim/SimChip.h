// The memories of the chip in the simulated socket, addressed as the programmer's images
// are: 14-bit parts by word (program below 0x2000, configuration 0x2000..0x2007, on families
// 5 to 7 also a second configuration word or calibration word at 0x2008/0x2009, EEPROM
// 0x2100 + n), PIC18 parts by byte (program from 0, ID 0x200000, configuration 0x300000,
// device ID 0x3FFFFE, EEPROM 0xF00000). Kept between runs in an Intel HEX state file.
#pragma once
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "sim/ChipTypes.h"

constexpr uint32_t kConfigBase14 = 0x2000;
constexpr uint32_t kConfigWord14 = 0x2007;
constexpr uint32_t kDeviceId14 = 0x2006;
constexpr uint32_t kConfigWord2 = 0x2008;
constexpr uint32_t kLastConfig14 = 0x2009;
constexpr uint32_t kEepromBase14 = 0x2100;
constexpr uint32_t kIdBase18 = 0x200000;
constexpr uint32_t kConfigBase18 = 0x300000;
constexpr uint32_t kDeviceId18 = 0x3FFFFE;
constexpr uint32_t kEepromBase18 = 0xF00000;

// What a new chip of the board holds besides its type's values.
struct FactoryValues {
    int osccal = 0x3430;   // 12F629/675, 16F630/676: calibration word
    int bandgap = 0x2000;  // and bandgap bits
    int deviceId = -1;     // what the device-ID address reads; -1: the type's own ID
    int revision = 0;      // revision bits of the type's own ID
    int calibration = 0x22BE;  // families 5 to 7: the calibration word in configuration space
};

class SimChip {
public:
    SimChip(const ChipType& type, const FactoryValues& factory);

    const ChipType& type() const { return *kind; }
    bool pic18() const { return kind->pic18(); }
    // What the device-ID address reads (revision bits included).
    int deviceId() const { return id; }
    // Erased, with the factory values (calibration word, bandgap bits).
    void factoryReset();

    // What a read at a good supply returns (fixed bits applied); -1 where nothing exists.
    int cell(uint32_t address) const;
    // Stores a value as programming would leave it, masked to the cell; false where
    // nothing can be stored (no such cell, or a read-only one).
    bool setCell(uint32_t address, int value);
    // The stored value, for cells that program by clearing bits (-1 where none).
    int stored(uint32_t address) const;

    // Code and data protection as the configuration stands: a protected program or EEPROM
    // cell reads 0 through the programming interface and takes no writes.
    bool isProtected(uint32_t address) const;
    int readCell(uint32_t address) const { return isProtected(address) ? 0 : cell(address); }
    // A value programmed into a configuration cell: its protection bits can only go to 0
    // (only an erase sets them again).
    int keepProtection(uint32_t address, int value) const;

    void eraseProgram();             // 14-bit: program memory incl. calibration word
    void eraseConfigAndIds();        // 14-bit: configuration word(s) (bandgap bits too) and ID words
    // 14-bit: the configuration word's data-protection bits set again (family 4 keeps them
    // through the code erase; its data erase in configuration space lifts them).
    void liftDataProtection();
    // Family 4: the data-protection bits as they were before eraseConfigAndIds.
    void keepDataProtection(int previousWord);
    void eraseConfigWords();         // 14-bit: the configuration word(s)
    void eraseIds();
    void eraseCalibration();         // families 5 to 7: the calibration word in configuration space
    void eraseProgramRow(uint32_t first, uint32_t words);
    // Families 5 to 7: the configuration's protection bits are 0.
    bool codeProtected() const;
    bool dataProtected() const;
    void eraseData();
    void eraseRange18(uint32_t first, uint32_t last);  // PIC18 program bytes
    void eraseIdAndConfig18();
    void eraseConfig18();

    // Whether the programming interface reads 0 there: a code-protected block, or the EEPROM
    // with CPD, on the parts whose protection is modelled.
    bool readProtected18(uint32_t address) const;

    // Reads the state file; false (chip left as it was) when missing or when its device ID
    // names another part. The device ID itself always comes from the type or the board.
    bool loadState(const std::filesystem::path& file, std::string& why);
    bool saveState(const std::filesystem::path& file) const;

private:
    uint8_t configImplemented18(uint32_t offset) const { return kind->configBytes[offset]; }
    // The code-protect bit (byte 0x300008 or 0x300009, bit mask) of the block holding a program
    // address; false where none applies.
    bool protectionBit18(uint32_t address, uint32_t& byte, int& bit) const;
    // 0x2008/0x2009: a word this part has there.
    bool extraWord14(uint32_t address) const;
    // The program range the 14-bit configuration word protects: [first, last], or none.
    bool protectedRange14(uint32_t& first, uint32_t& last) const;

    const ChipType* kind;
    FactoryValues factory;
    int id;
    std::vector<uint16_t> program;  // words, or PIC18 bytes
    std::vector<uint16_t> config;   // 14-bit: 0x2000..0x2009; PIC18: 14 bytes
    std::vector<uint8_t> id18;
    std::vector<uint8_t> eeprom;
};
