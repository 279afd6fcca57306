// The serial-number file of --serial: key=value lines at=, bytes=, order=big|little, next=,
// step=, form=retlw. next is rewritten (temporary file and rename) after each good chip.
#pragma once
#include <string>
#include <vector>

#include "ops/SerialNumber.h"

struct SerialFile {
    std::string path;
    SerialPlace place;
    unsigned long long next = 0;
    unsigned long long step = 1;
    std::vector<std::string> lines;  // the file as read, for the rewrite
    int nextLine = -1;               // index of the next= line
};

// Reads path. False, with why naming the file and the key, when it cannot be read or a
// value is missing or impossible.
bool loadSerialFile(const std::string& path, SerialFile& file, std::string& why);
// The largest number the place holds.
unsigned long long largestSerial(const SerialPlace& place);
// next advanced by step and written back. False, after printing why, when the file cannot be
// rewritten or the number would no longer fit.
bool advanceSerial(SerialFile& file);
