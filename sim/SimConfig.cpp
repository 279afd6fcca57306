/*
 * Turns key=value text into the fields of a SimConfig. load reads a whole file, sets two default
 * paths and hands the text to parse, which cleans each line and passes its key and value to
 * applyKey, where the value is checked and stored. Values go straight into the caller's object, so
 * when a line is refused, the settings of the lines before it stay in place. A key that does not
 * appear leaves its field as it was; fault and preload lines add up, while other repeated keys
 * overwrite.
 */
#include "sim/SimConfig.h"

#include <cstdlib>
#include <fstream>
#include <sstream>

namespace {

// Text of blanks only gives an empty string. Carriage returns count as blanks, which lets files
// with Windows line ends parse.
std::string trim(const std::string& text) {
    const char* blanks = " \t\r\n";
    size_t first = text.find_first_not_of(blanks);
    if (first == std::string::npos) return "";
    return text.substr(first, text.find_last_not_of(blanks) - first + 1);
}

std::string lower(std::string text) {
    for (char& c : text)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return text;
}

// The whole text must be a number: strtol's end pointer has to reach the terminator, so "12x"
// fails. In base 16 a 0x prefix is optional. value may be overwritten even when the result is
// false.
bool scanNumber(const std::string& text, int base, long& value) {
    if (text.empty()) return false;
    char* end = nullptr;
    value = std::strtol(text.c_str(), &end, base);
    return *end == '\0';
}

bool scanVolts(const std::string& text, double& value) {
    if (text.empty()) return false;
    char* end = nullptr;
    value = std::strtod(text.c_str(), &end);
    return *end == '\0';
}

// "ADDR:REST" with ADDR hexadecimal.
bool splitAddress(const std::string& text, uint32_t& address, std::string& rest) {
    // Without a colon, substr(0, npos) takes the whole text as the address and rest comes back
    // empty; noprogram relies on this.
    size_t colon = text.find(':');
    long value = 0;
    if (!scanNumber(trim(text.substr(0, colon)), 16, value) || value < 0) return false;
    address = static_cast<uint32_t>(value);
    rest = colon == std::string::npos ? "" : trim(text.substr(colon + 1));
    return true;
}

// These names must match the ones sendSignal in SimSignal.cpp tells apart, because a name unknown
// there is sent as SIGINT.
bool isSignalName(const std::string& name) {
    for (const char* known : {"int", "term", "hup", "quit", "kill", "pipe"})
        if (name == known) return true;
    return false;
}

bool applyKey(const std::string& key, const std::string& value, const std::filesystem::path& baseDir,
              SimConfig& config) {
    long number = 0;
    std::string rest;
    SimFault fault{};
    if (key == "chip") {
        config.chip = lower(value);
        return !value.empty();
    }
    if (key == "wiring") {
        if (!scanNumber(value, 10, number) || (number != 1 && number != 2)) return false;
        config.wiring = static_cast<int>(number);
        return true;
    }
    if (key == "port") {
        // Hexadecimal with or without prefix, so "378" means 0x378. The upper bound keeps port + 2
        // within 16 bits.
        if (!scanNumber(value, 16, number) || number <= 0 || number > 0xFFFD) return false;
        config.port = static_cast<uint16_t>(number);
        return true;
    }
    if (key == "state" || key == "log" || key == "meter" || key == "socket") {
        if (value.empty()) return false;
        std::filesystem::path path = value;
        if (path.is_relative()) path = baseDir / path;
        (key == "state" ? config.state : key == "log" ? config.log : key == "meter" ? config.meter : config.socket) = path;
        return true;
    }
    if (key == "vdd") {
        std::stringstream list(value);
        std::string item;
        size_t count = 0;
        while (std::getline(list, item, ',')) {
            // The count is tested before the store, so a ninth value is refused instead of written
            // past the array. Fewer than eight values are refused after the loop.
            if (count == config.vdd.size() || !scanNumber(trim(item), 10, number) || number < 0 || number > 255)
                return false;
            config.vdd[count++] = static_cast<int>(number);
        }
        return count == config.vdd.size();
    }
    if (key == "osccal" || key == "bandgap" || key == "calword") {
        // 0x3FFF is the largest 14-bit word.
        if (!scanNumber(value, 16, number) || number < 0 || number > 0x3FFF) return false;
        (key == "osccal" ? config.osccal : key == "bandgap" ? config.bandgap : config.calword) = static_cast<int>(number);
        return true;
    }
    if (key == "driver") {
        // Any word but "open" clears the flag first; the return then accepts only "closed" besides
        // it.
        config.driverOpen = lower(value) == "open";
        return config.driverOpen || lower(value) == "closed";
    }
    if (key == "devid") {
        // Negative input is refused, so -1, meaning the chip type's own ID, can only come from the
        // default.
        if (!scanNumber(value, 16, number) || number < 0 || number > 0xFFFF) return false;
        config.devid = static_cast<int>(number);
        return true;
    }
    if (key == "revision") {
        // Five bits, written in hexadecimal: "10" sets revision 16.
        if (!scanNumber(value, 16, number) || number < 0 || number > 0x1F) return false;
        config.revision = static_cast<int>(number);
        return true;
    }
    // Zero is refused as well as negative factors, so chip times never scale to nothing by
    // setting.
    if (key == "timescale") return scanVolts(value, config.timescale) && config.timescale > 0;
    if (key == "pullafter" || key == "signalwrites" || key == "signalcycles") {
        // The fields are int, hence the INT32_MAX limit before the cast.
        if (!scanNumber(value, 10, number) || number < 0 || number > INT32_MAX) return false;
        (key == "pullafter" ? config.pullafter : key == "signalwrites" ? config.signalwrites : config.signalcycles) =
            static_cast<int>(number);
        return true;
    }
    if (key == "ftdichip") {
        config.ftdichip = lower(value);
        return config.ftdichip == "ft232h" || config.ftdichip == "ft2232h" || config.ftdichip == "none";
    }
    if (key == "ftdiserial") {
        config.ftdiserial = value;
        // At most 31 characters. Unlike the chip name, the serial keeps its case.
        return value.size() < 32;
    }
    if (key == "ftdifail") {
        config.ftdifail = lower(value);
        return config.ftdifail == "permission" || config.ftdifail == "busy" || config.ftdifail == "nosync";
    }
    if (key == "ftdirtt" || key == "ftdiunplug" || key == "ftdishort") {
        if (!scanNumber(value, 10, number) || number < 0 || number > INT32_MAX) return false;
        (key == "ftdirtt" ? config.ftdirtt : key == "ftdiunplug" ? config.ftdiunplug : config.ftdishort) =
            static_cast<int>(number);
        return true;
    }
    if (key == "signal") {
        config.signal = lower(value);
        return isSignalName(config.signal);
    }
    if (key == "preload") {
        uint32_t address = 0;
        // Both parts are hexadecimal: "2007:3FF1" adds the pair 0x2007, 0x3FF1. Pairs keep the
        // order of their lines.
        if (!splitAddress(value, address, rest) || !scanNumber(rest, 16, number) || number < 0 || number > 0xFFFF)
            return false;
        config.preload.emplace_back(address, static_cast<int>(number));
        return true;
    }
    // The three fault kinds fill the same local fault and share the push_back at the end; a key
    // that matches nothing reaches the last else and is refused.
    if (key == "stuck") {
        fault.kind = SimFault::Stuck;
        if (!splitAddress(value, fault.address, rest) || !scanNumber(rest, 16, number) || number < 0) return false;
        fault.value = static_cast<int>(number);
    } else if (key == "weak") {
        fault.kind = SimFault::Weak;
        // The address is hexadecimal but the voltage decimal: "10:4.5" makes cell 0x10 read wrong
        // below 4.5 V.
        if (!splitAddress(value, fault.address, rest) || !scanVolts(rest, fault.volts)) return false;
    } else if (key == "noprogram") {
        fault.kind = SimFault::NoProgram;
        // Only an address belongs here, so text after the colon makes the line invalid.
        if (!splitAddress(value, fault.address, rest) || !rest.empty()) return false;
    } else {
        return false;
    }
    config.faults.push_back(fault);
    return true;
}

}  // namespace

bool SimConfig::parse(const std::string& text, const std::filesystem::path& baseDir, SimConfig& out,
                      std::string& error) {
    std::stringstream lines(text);
    std::string line;
    int number = 0;
    while (std::getline(lines, line)) {
        // Blank and comment lines count too, so the number in an error message is the line's place
        // in the text.
        ++number;
        // A ; or # starts a comment anywhere in the line, so no value, paths included, can contain
        // either character.
        line = trim(line.substr(0, line.find_first_of(";#")));
        if (line.empty()) continue;
        size_t equals = line.find('=');
        std::string key = equals == std::string::npos ? line : lower(trim(line.substr(0, equals)));
        // Only the first = separates; later ones stay part of the value.
        std::string value = equals == std::string::npos ? "" : trim(line.substr(equals + 1));
        if (equals == std::string::npos || !applyKey(key, value, baseDir, out)) {
            error = "line " + std::to_string(number) + ": cannot use '" + line + "'";
            return false;
        }
    }
    return true;
}

bool SimConfig::load(const std::filesystem::path& file, SimConfig& out, std::string& error) {
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        error = "cannot read " + file.string();
        return false;
    }
    std::stringstream text;
    text << in.rdbuf();
    std::filesystem::path dir = file.parent_path();
    // Set before parsing so that state= and log= lines can replace them. Text given to parse
    // directly gets no such defaults.
    out.state = dir / "simchip.hex";
    out.log = dir / "simboard.log";
    if (!parse(text.str(), dir, out, error)) {
        // The parse error already starts with the line number, so the message reads as file name,
        // line, then the refused text.
        error = file.string() + " " + error;
        return false;
    }
    return true;
}
