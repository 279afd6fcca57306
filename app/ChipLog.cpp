/*
 * Turns a chip's record into one line of JSON and appends it to the log file. recordJson joins the
 * object by hand from helpers that each return finished JSON text, with negative "not known"
 * values becoming null. append adds the time, writes the line and flushes it before reporting
 * success. It uses the file handle as it is, so open must have succeeded first.
 */
#include "app/ChipLog.h"

#include <cerrno>
#include <cstring>
#include <ctime>

namespace {

// A name such as C:\a.hex comes out as "C:\\a.hex"; bytes from 0x80 up pass unchanged.
std::string jsonString(const std::string& text) {
    std::string out = "\"";
    for (const char c : text) {
        // Where plain char is signed, a byte above 0x7F would be negative and wrongly pass the
        // control character test.
        const unsigned char u = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (u < 0x20) {
            char escaped[8];
            snprintf(escaped, sizeof escaped, "\\u%04x", u);
            out += escaped;
        } else {
            out += c;
        }
    }
    return out + "\"";
}

// Quoted because JSON has no hexadecimal numbers; format must take exactly one int.
std::string hexOrNull(int value, const char* format) {
    if (value < 0) return "null";
    char text[16];
    snprintf(text, sizeof text, format, value);
    return "\"" + std::string(text) + "\"";
}

std::string numberOrNull(long long value) { return value < 0 ? "null" : std::to_string(value); }

// The value goes in as it stands, so it must already be valid JSON; last leaves out the comma.
std::string field(const char* name, const std::string& value, bool last = false) {
    return "\"" + std::string(name) + "\":" + value + (last ? "" : ",");
}

bool localAndUtc(std::time_t now, std::tm& local, std::tm& utc) {
#ifdef _WIN32
    // The Windows calls take the result first and return 0 on success; the POSIX ones take the
    // time first and return a null pointer on failure.
    return localtime_s(&local, &now) == 0 && gmtime_s(&utc, &now) == 0;
#else
    return localtime_r(&now, &local) && gmtime_r(&now, &utc);
#endif
}

}  // namespace

std::string isoTimeNow() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    std::tm utc{};
    if (!localAndUtc(now, local, utc)) return "";
    int days = local.tm_yday - utc.tm_yday;
    // Across New Year the day numbers differ by hundreds (0 against 364), so the year decides the
    // sign of the one-day step.
    if (local.tm_year != utc.tm_year) days = local.tm_year > utc.tm_year ? 1 : -1;
    // Local 00:30 on 2 May against 22:30 UTC on 1 May gives 1440 - 1320 + 0 = 120 minutes, written
    // as +02:00.
    const int minutes = days * 1440 + (local.tm_hour - utc.tm_hour) * 60 + (local.tm_min - utc.tm_min);
    char text[40];
    strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S", &local);
    char zone[24];
    // The sign is printed separately, so -210 minutes gives -03:30 without a second minus in the
    // minutes.
    const int offset = minutes < 0 ? -minutes : minutes;
    snprintf(zone, sizeof zone, "%c%02d:%02d", minutes < 0 ? '-' : '+', offset / 60, offset % 60);
    return std::string(text) + zone;
}

std::string recordJson(const ChipRecord& r, const std::string& time) {
    std::string operations = "[";
    for (size_t i = 0; i < r.operations.size(); ++i) operations += (i ? ",\"" : "\"") + std::string(r.operations[i]) + "\"";
    operations += "]";
    std::string voltages = "[";
    for (size_t i = 0; i < r.voltages.size(); ++i) {
        char volts[16];
        snprintf(volts, sizeof volts, "%.1f", r.voltages[i]);
        voltages += (i ? "," : "") + std::string(volts);
    }
    voltages += "]";
    std::string calibration = "null";
    if (r.calibrationRead)
        calibration = "{" + field("osccal", hexOrNull(r.osccal, "0x%04X")) +
                      field("bandgap", hexOrNull(r.bandgap, "0x%04X"), true) + "}";
    // The revision is the low five bits of the device ID: 0x1065 gives 5. The status is this
    // chip's own, not the worst of the run.
    return "{" + field("time", jsonString(time)) + field("chip", jsonString(r.chip)) +
           field("devid", hexOrNull(r.deviceId, "0x%04X")) +
           field("revision", r.deviceId < 0 ? "null" : std::to_string(r.deviceId & 0x1F)) +
           field("file", jsonString(r.file)) + field("file_checksum", hexOrNull(r.fileChecksum, "0x%04X")) +
           field("operations", operations) + field("voltages", voltages) +
           field("mismatches", std::to_string(r.mismatches)) + field("cycle_counter", numberOrNull(r.cycleCounter)) +
           field("calibration", calibration) + field("serial", r.hasSerial ? std::to_string(r.serial) : "null") +
           field("chip_checksum", hexOrNull(r.chipChecksum, "0x%04X")) +
           field("result", jsonString(resultName(r.cause))) +
           field("status", std::to_string(exitStatusOf(r.cause)), true) + "}";
}

ChipLog::~ChipLog() {
    if (file) std::fclose(file);
}

bool ChipLog::open(const std::string& name) {
    path = name;
    // Append mode keeps earlier lines, and binary mode keeps the line end a bare \n on Windows
    // too.
    file = std::fopen(name.c_str(), "ab");
    if (file) return true;
    std::printf("Log file %s cannot be written: %s\n", name.c_str(), std::strerror(errno));
    return false;
}

bool ChipLog::append(const ChipRecord& record) {
    const std::string line = recordJson(record, isoTimeNow()) + "\n";
    // fputs may only fill the buffer, so a full disk can first show up in the flush.
    if (std::fputs(line.c_str(), file) >= 0 && std::fflush(file) == 0) return true;
    std::printf("Log file %s cannot be written: run stopped\n", path.c_str());
    return false;
}
