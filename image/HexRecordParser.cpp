/*
 * Turns one text line into a checked record: trim, digits, length, checksum, type, and only then
 * the stored fields. The first check that fails writes its message and ends the parse. The base
 * address lives on between calls, so one parser must get a file's lines in order.
 */
#include "image/HexRecordParser.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "model/Hex.h"

namespace {

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// Byte i of a run of checked digits, high nibble first.
int byteOf(const char* digits, int i) { return hexDigitValue(digits[2 * i]) * 16 + hexDigitValue(digits[2 * i + 1]); }

}  // namespace

int HexRecordParser::fail(const char* format, ...) {
    va_list args;
    va_start(args, format);
    std::vsnprintf(problemText, sizeof problemText, format, args);
    va_end(args);
    return kHexBad;
}

// Record: ':' count(1) offset(2) type(1) data(count) checksum(1), each byte two digits.
int HexRecordParser::parse(const char* text, int length) {
    if (length < 0) length = 0;
    if (length > kHexLineLength) length = kHexLineLength;
    std::memcpy(line, text, length);
    line[length] = 0;
    while (length > 0 && isBlank(line[length - 1])) --length;
    if (length == 0) return kHexBlank;
    if (line[0] != ':') return fail("record does not begin with ':'");

    const char* digits = line + 1;
    const int count = length - 1;
    // Checked before any byteOf call, which would work a negative digit value into the byte.
    for (int i = 0; i < count; ++i)
        if (hexDigitValue(digits[i]) < 0) return fail("bad hexadecimal digit in column %d", i + 2);
    if (count < 2) return fail("record too short");
    const int bytes = byteOf(digits, 0);
    // The 10 digits are count, offset, type and checksum; 16 data bytes need 42 in all.
    const int needed = 2 * bytes + 10;
    if (count != needed) return fail("byte count 0x%02X needs %d digits, the record has %d", bytes, needed, count);

    int sum = 0;
    for (int i = 0; i < bytes + 4; ++i) sum += byteOf(digits, i);
    const int checksum = byteOf(digits, bytes + 4);
    // The whole record must sum to 0 modulo 256: bytes 00 00 00 01 sum to 1, so 0xFF is expected.
    const int expected = -sum & 0xFF;
    if (checksum != expected) return fail("bad checksum 0x%02X, expected 0x%02X", checksum, expected);

    const int type = byteOf(digits, 3);
    if (type > kHexStartLinear) return fail("unknown record type 0x%02X", type);
    if ((type == kHexSegmentAddress || type == kHexLinearAddress) && bytes != 2)
        return fail("record type 0x%02X needs 2 data bytes, has %d", type, bytes);

    // A bad or blank line never gets here and leaves the previous record and base in place.
    recordType = type;
    byteTotal = bytes;
    address = byteOf(digits, 1) * 256 + byteOf(digits, 2);
    for (int i = 0; i < bytes; ++i) data[i] = static_cast<unsigned char>(byteOf(digits, 4 + i));
    // Data bytes 00 30 give base 0x300000.
    if (type == kHexLinearAddress) baseAddress = std::int64_t(data[0] * 256 + data[1]) << 16;
    if (type == kHexSegmentAddress) baseAddress = std::int64_t(data[0] * 256 + data[1]) * 16;
    return kHexRecord;
}
