// Intel HEX text read back by the tests: HEX fixtures, files they write, the simulated
// board's state file.
#pragma once
#include <filesystem>
#include <map>
#include <string>

namespace testing_support {

// Byte address -> byte.
using HexBytes = std::map<long, int>;

// The bytes of records 00 (data) under records 04 (extended linear address); every other
// line and record is passed over. A later record overwrites an earlier one's bytes.
HexBytes hexBytes(const std::string& text);
HexBytes readHexFile(const std::filesystem::path& file);

// The 16-bit word at a word address (low byte first), -1 unless both bytes are there.
int hexWord(const HexBytes& bytes, long wordAddress);

// The 14-bit word at a word address of the simulated board's state file, -1 when the file
// does not give both bytes.
int chipStateWord(const std::filesystem::path& stateFile, int address);

}  // namespace testing_support
