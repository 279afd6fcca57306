// Where the memories of both families lie in image addressing, and what erased cells read.
#pragma once

// 14-bit families: word addresses.
namespace map14 {
constexpr int kConfigBase = 0x2000;     // ID words, configuration word, cycle counter
constexpr int kConfigLast = 0x20FF;
constexpr int kLastIdWord = 0x2003;
constexpr int kDeviceId = 0x2006;
constexpr int kConfigAreaWords = 8;     // 0x2000..0x2007
constexpr int kEepromBase = 0x2100;     // EEPROM byte n at 0x2100 + n
constexpr int kWordMask = 0x3FFF;       // the 14 bits of a word
constexpr int kErasedWord = 0x3FFF;
constexpr int kBandgapBits = 0x3000;    // family 4: bits 13:12 of the configuration word
constexpr int kConfigWordStep = 7;      // increments from 0x2000 to the configuration word
constexpr int kFirstExtraWord = 0x2008; // second configuration word, calibration word (newer parts)
constexpr int kLastExtraWord = 0x200F;
constexpr int kMaxLatchWords = 32;      // the longest row a programming cycle writes
}  // namespace map14

// PIC18: byte addresses.
namespace map18 {
constexpr int kIdBase = 0x200000;
constexpr int kIdBytes = 8;
constexpr int kIdLast = kIdBase + kIdBytes - 1;
constexpr int kConfigBase = 0x300000;
constexpr int kConfigBytes = 14;
constexpr int kConfigLast = kConfigBase + kConfigBytes - 1;
constexpr int kDeviceId = 0x3FFFFE;     // DEVID1, then DEVID2
constexpr int kEepromBase = 0xF00000;
constexpr int kLastEepromByte = 0xFF;   // one MOVLW carries the EEPROM address
constexpr int kErasedByte = 0xFF;
constexpr int kPanelBytes = 8192;
constexpr int kMaxBufferBytes = 64;    // the largest write buffer of a part
}  // namespace map18
