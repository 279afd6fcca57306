// One Intel HEX record: decoded and checked line by line.
#pragma once
#include <cstdint>

constexpr int kHexLineLength = 1024;  // longest line kept; a full record needs 521 characters
constexpr int kHexMaxBytes = 255;
constexpr int kHexProblemLength = 96;

// Record types.
constexpr int kHexData = 0x00;
constexpr int kHexEndOfFile = 0x01;
constexpr int kHexSegmentAddress = 0x02;
constexpr int kHexStartSegment = 0x03;
constexpr int kHexLinearAddress = 0x04;
constexpr int kHexStartLinear = 0x05;

// What parse() found.
constexpr int kHexBlank = 0;    // nothing but blanks: no record
constexpr int kHexRecord = 1;   // a sound record; the fields hold it
constexpr int kHexBad = 2;      // a damaged record; problem() says what is wrong

class HexRecordParser {
public:
    virtual ~HexRecordParser() {}

    // Checks and decodes one line of length characters (line end included or not).
    // Extended address records (02, 04) set the base of the records after them.
    int parse(const char* text, int length);

    // Linear byte address of the record's first data byte.
    std::int64_t fullAddress() const { return baseAddress + address; }
    int type() const { return recordType; }
    int byteCount() const { return byteTotal; }
    int wordCount() const { return byteTotal / 2; }
    int byteAt(int i) const { return data[i]; }
    // Data word i, low byte first.
    int wordAt(int i) const { return data[2 * i] + 256 * data[2 * i + 1]; }
    const char* problem() const { return problemText; }

private:
    int fail(const char* format, ...);

    char line[kHexLineLength + 1] = {};
    int recordType = 0;
    int byteTotal = 0;
    int address = 0;
    std::int64_t baseAddress = 0;  // from the last extended address record
    unsigned char data[kHexMaxBytes] = {};
    char problemText[kHexProblemLength] = {};
};
