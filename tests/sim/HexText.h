// Intel HEX text written from bytes by absolute address (read back with hexBytes).
#pragma once
#include <cstdint>
#include <cstdio>
#include <map>
#include <string>

#include "support/HexBytes.h"

using testing_support::hexBytes;

// One record per byte run, as INHX32.
inline std::string hexText(const testing_support::HexBytes& bytes) {
    std::string out;
    // No 16-bit upper half equals this start value, so the first run always writes an extended
    // address record, even at address 0.
    uint32_t upper = 0xFFFFFFFF;
    char line[80];
    for (auto at = bytes.begin(); at != bytes.end();) {
        if ((at->first >> 16) != upper) {
            upper = static_cast<uint32_t>(at->first >> 16);
            // The checksum brings the record's byte sum to 0 modulo 256: for upper 0x0030 the sum
            // is 2 + 4 + 0x30 = 0x36, giving CA.
            snprintf(line, sizeof line, ":02000004%04X%02X\n", upper, (-(2 + 4 + (upper >> 8) + (upper & 0xFF))) & 0xFF);
            out += line;
        }
        const uint32_t first = static_cast<uint32_t>(at->first);
        std::string data;
        int sum = 0, count = 0;
        // A run ends after 16 bytes, at a gap, or where the upper half changes, so a record's
        // 16-bit offset cannot wrap.
        while (at != bytes.end() && count < 16 && at->first == first + count && (at->first >> 16) == upper) {
            snprintf(line, sizeof line, "%02X", at->second);
            data += line;
            sum += at->second;
            ++count;
            ++at;
        }
        sum += count + ((first >> 8) & 0xFF) + (first & 0xFF);
        snprintf(line, sizeof line, ":%02X%04X00%s%02X\n", count, first & 0xFFFF, data.c_str(), (-sum) & 0xFF);
        out += line;
    }
    return out + ":00000001FF\n";
}
