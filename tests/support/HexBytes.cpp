/*
 * Decodes Intel HEX text into a map of bytes and joins pairs of them into words; checksums are not
 * compared.
 */
#include "support/HexBytes.h"

#include <sstream>

#include "support/Harness.h"

namespace testing_support {

HexBytes hexBytes(const std::string& text) {
    HexBytes bytes;
    long upper = 0;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        // The shortest record, ":00000001FF", has 11 characters. In byteAt, 0 is the count, 1 and
        // 2 the offset, 3 the type, and data starts at 4.
        if (line.size() < 11 || line[0] != ':') continue;
        auto byteAt = [&](size_t i) { return std::stoi(line.substr(1 + 2 * i, 2), nullptr, 16); };
        const int count = byteAt(0);
        const long offset = byteAt(1) * 256L + byteAt(2);
        const int type = byteAt(3);
        // Data bytes 00 30 give the base 0x300000 for the records that follow.
        if (type == 4) upper = (byteAt(4) * 256L + byteAt(5)) << 16;
        if (type == 0)
            for (int i = 0; i < count; ++i) bytes[upper + offset + i] = byteAt(4 + static_cast<size_t>(i));
    }
    return bytes;
}

HexBytes readHexFile(const std::filesystem::path& file) { return hexBytes(readFile(file)); }

int hexWord(const HexBytes& bytes, long wordAddress) {
    const auto low = bytes.find(2 * wordAddress), high = bytes.find(2 * wordAddress + 1);
    if (low == bytes.end() || high == bytes.end()) return -1;
    // The shift binds tighter than the or: 0xBC and 0x0A give 0x0ABC.
    return low->second | high->second << 8;
}

int chipStateWord(const std::filesystem::path& stateFile, int address) {
    return hexWord(readHexFile(stateFile), address);
}

}  // namespace testing_support
