// Sizes of the fixed tables and text fields shared by every layer.
#pragma once

constexpr int kLineLength = 79;     // longest line piece read from a file or the console
constexpr int kVddCount = 9;        // VddTable indices 0..8
constexpr int kWorkingVdd = 7;      // 5.0 V
constexpr int kChipSlots = 256;     // slot 0 never used
constexpr int kNameLength = 20;     // 19 characters and terminator
constexpr int kDelayCount = 4;     // program word, EEPROM byte, erase, configuration word
constexpr int kMaskCount = 20;
constexpr int kProtectionSettings = 4;  // partial code-protection settings of a chip type
constexpr int kPathLength = 260;
