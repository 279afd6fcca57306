/*
 * Parses the key=value text of a serial file into a SerialFile and later writes the same text back
 * with only the number moved on. loadSerialFile keeps each line as read and remembers where next=
 * stood; advanceSerial swaps that one line and replaces the file through a temporary. So
 * advanceSerial needs a SerialFile that loadSerialFile has accepted, since only then is nextLine a
 * valid index.
 */
#include "app/SerialFile.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace {

std::string trim(const std::string& text) {
    const char* blanks = " \t\r\n";
    const size_t first = text.find_first_not_of(blanks);
    if (first == std::string::npos) return "";
    return text.substr(first, text.find_last_not_of(blanks) - first + 1);
}

std::string lower(std::string text) {
    for (char& c : text)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return text;
}

// A whole number, decimal or with 0x hexadecimal.
bool scanNumber(const std::string& text, unsigned long long& value) {
    // strtoull accepts a minus sign and wraps -1 to the largest value, so signs are refused before
    // it runs.
    if (text.empty() || text[0] == '-' || text[0] == '+') return false;
    errno = 0;
    char* end = nullptr;
    value = strtoull(text.c_str(), &end, 0);
    // errno, cleared beforehand, catches overflow; the end check refuses leftovers such as the x
    // in 12x.
    return errno == 0 && *end == '\0';
}

// False stands for an unknown key as well as a bad value. The two flags are needed because 0 is a
// valid at= and next=, so the numbers cannot show whether the key was given.
bool takeKey(const std::string& key, const std::string& value, SerialFile& file, bool& sawAt, bool& sawNext) {
    unsigned long long number = 0;
    if (key == "at") {
        if (!scanNumber(value, number) || number > 0xFFFFFFFFULL) return false;
        file.place.at = static_cast<long long>(number);
        sawAt = true;
        return true;
    }
    if (key == "bytes") {
        if (!scanNumber(value, number) || number < 1 || number > 8) return false;
        file.place.bytes = static_cast<int>(number);
        return true;
    }
    if (key == "order") {
        file.place.bigEndian = lower(value) == "big";
        return file.place.bigEndian || lower(value) == "little";
    }
    if (key == "form") {
        file.place.retlw = lower(value) == "retlw";
        return file.place.retlw;
    }
    if (key == "next") {
        sawNext = true;
        return scanNumber(value, file.next);
    }
    if (key == "step") return scanNumber(value, file.step) && file.step >= 1;
    return false;
}

}  // namespace

unsigned long long largestSerial(const SerialPlace& place) {
    // bytes=2 gives 65535. Eight bytes are handled apart because shifting a 64-bit value by 64 is
    // undefined.
    return place.bytes >= 8 ? ~0ULL : (1ULL << (8 * place.bytes)) - 1;
}

bool loadSerialFile(const std::string& path, SerialFile& file, std::string& why) {
    file = SerialFile{};
    file.path = path;
    file.place.bytes = 2;
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        why = path + ": cannot be read";
        return false;
    }
    bool sawAt = false;
    bool sawNext = false;
    std::string line;
    while (std::getline(in, line)) {
        file.lines.push_back(line);
        const std::string text = trim(line.substr(0, line.find_first_of(";#")));
        if (text.empty()) continue;
        const size_t equals = text.find('=');
        const std::string key = lower(trim(text.substr(0, equals)));
        const std::string value = equals == std::string::npos ? "" : trim(text.substr(equals + 1));
        // A repeated next= moves the index along, matching takeKey, where the last value wins.
        if (key == "next") file.nextLine = static_cast<int>(file.lines.size()) - 1;
        if (equals == std::string::npos || !takeKey(key, value, file, sawAt, sawNext)) {
            why = path + ": " + (key.empty() ? text : key) + "= cannot be '" + value + "'";
            return false;
        }
    }
    if (!sawAt || !sawNext) {
        why = path + ": " + (sawAt ? "next=" : "at=") + " is missing";
        return false;
    }
    // Checked after the loop because bytes= may follow next=: with bytes=1, 255 passes and 256 is
    // refused.
    if (file.next > largestSerial(file.place)) {
        why = path + ": next=" + std::to_string(file.next) + " does not fit in bytes=" + std::to_string(file.place.bytes);
        return false;
    }
    return true;
}

bool advanceSerial(SerialFile& file) {
    const unsigned long long largest = largestSerial(file.place);
    // Written even when it no longer fits: the next run then refuses it, never reusing one.
    const unsigned long long next = file.next > ~0ULL - file.step ? ~0ULL : file.next + file.step;
    // With bytes=1, next=250 and step=10 the sum 260 is written but does not fit. The second test
    // catches eight-byte numbers already at the maximum, where the capped sum cannot grow.
    const bool fits = next <= largest && next > file.next;
    file.lines[static_cast<size_t>(file.nextLine)] = "next=" + std::to_string(next);
    const std::string temporary = file.path + ".tmp";
    bool written = false;
    if (FILE* out = fopen(temporary.c_str(), "wb")) {
        for (const std::string& line : file.lines) fprintf(out, "%s\n", line.c_str());
        written = fflush(out) == 0;
        written = fclose(out) == 0 && written;
    }
    std::error_code failed;
    if (written) std::filesystem::rename(temporary, file.path, failed);
    if (!written || failed) {
        std::filesystem::remove(temporary, failed);
        printf("Serial file %s cannot be rewritten: run stopped, next= still says %llu\n", file.path.c_str(), file.next);
        return false;
    }
    // Moved on only after the rename, so the failure message above shows the number still in the
    // file.
    file.next = next;
    if (!fits) {
        printf("Serial numbers used up: next=%llu would not fit in %d bytes; run stopped\n", next, file.place.bytes);
        return false;
    }
    return true;
}
