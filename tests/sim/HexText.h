// Intel HEX text for the tests: bytes by absolute address, both ways.
#pragma once
#include <cstdint>
#include <cstdio>
#include <map>
#include <sstream>
#include <string>

// The bytes of an Intel HEX text by absolute address (records 00 and 04).
inline std::map<uint32_t, int> hexBytes(const std::string& text) {
    std::map<uint32_t, int> bytes;
    std::istringstream in(text);
    std::string line;
    uint32_t upper = 0;
    while (std::getline(in, line)) {
        if (line.size() < 11 || line[0] != ':') continue;
        auto at = [&](size_t i) { return std::stoi(line.substr(1 + 2 * i, 2), nullptr, 16); };
        int count = at(0), type = at(3);
        uint32_t offset = static_cast<uint32_t>(at(1) << 8 | at(2));
        if (type == 4) upper = static_cast<uint32_t>(at(4) << 8 | at(5)) << 16;
        if (type == 0)
            for (int i = 0; i < count; ++i) bytes[upper + offset + i] = at(4 + i);
    }
    return bytes;
}

// One record per byte run, as INHX32.
inline std::string hexText(const std::map<uint32_t, int>& bytes) {
    std::string out;
    uint32_t upper = 0xFFFFFFFF;
    char line[80];
    for (auto at = bytes.begin(); at != bytes.end();) {
        if ((at->first >> 16) != upper) {
            upper = at->first >> 16;
            snprintf(line, sizeof line, ":02000004%04X%02X\n", upper, (-(2 + 4 + (upper >> 8) + (upper & 0xFF))) & 0xFF);
            out += line;
        }
        uint32_t first = at->first;
        std::string data;
        int sum = 0, count = 0;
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
