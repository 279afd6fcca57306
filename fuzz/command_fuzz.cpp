// Fuzz target: the command line and the command loop's parsing on arbitrary lines. The
// input's lines are, at once, the arguments of a command line (up to six) and console lines
// as the loop reads them (cut at 79 characters): normalised, then parsed as an address
// range, a hex field and the ZX count.
#include <string>
#include <vector>

#include "app/CommandLine.h"
#include "app/CommandLoop.h"
#include "config/ConfigFiles.h"
#include "ops/algorithms/Registry.h"
#include "fuzz/FuzzSupport.h"

namespace {

constexpr int kMaxArgs = 6;  // beyond the four the command line takes

// A few chip types to select by name.
ChipTable table;
const char kTypes[] = "[16F84A]\r\nfamily=1\r\n[12F675]\r\nfamily=4\r\n[18F452]\r\nfamily=3\r\n[16F84A]\r\n";

void parseConsoleLine(const std::string& typed) {
    char line[kInputLineLength];
    std::snprintf(line, sizeof line, "%s", typed.c_str());
    const size_t length = std::strlen(line);
    normalizeLine(line);
    fuzz::check(std::strlen(line) <= length, "normalised line longer");
    for (const char* p = line; *p; ++p) fuzz::check(*p != ' ' && !(*p >= 'A' && *p <= 'Z'), "normalised line");
    int adr1 = 0;
    int adr2 = 0;
    if (parseAddressRange(line, adr1, adr2)) fuzz::check(line[0] != '\0' || (adr1 == -1 && adr2 == -1), "range");
    int value = 0;
    if (line[0] != '\0') parseHexField(line + 1, value);
    int count = 0;
    if (line[0] != '\0' && line[1] != '\0' && parseCycleCount(line + 2, count)) fuzz::check(count >= 1, "ZX count");
}

void parseArguments(std::vector<std::string>& lines) {
    std::vector<char*> argv = {const_cast<char*>("tolbrun")};
    for (std::string& l : lines)
        if (argv.size() <= kMaxArgs) argv.push_back(l.data());
    const int argc = static_cast<int>(argv.size());
    CommandLine line;
    readBatchSwitches(argc, argv.data(), line);
    batchConflict(line);
    CommandLine parsed;
    if (parseCommandLine(argc, argv.data(), table, parsed))
        fuzz::check(fuzz::terminated(parsed.hexFileName, sizeof parsed.hexFileName), "file name");
    fuzz::check(parsed.selectedChip >= 0 && parsed.selectedChip <= table.count, "selected chip");
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::silenceStdout();
    std::FILE* file = fuzz::openInput(reinterpret_cast<const uint8_t*>(kTypes), sizeof kTypes - 1);
    readChipTable(file, table, coreOfFamily);
    std::fclose(file);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Lines end at '\n' or '\0', as neither can stand inside an argument or a console line.
    std::vector<std::string> lines(1);
    for (size_t i = 0; i < size; ++i) {
        const char c = static_cast<char>(data[i]);
        if (c == '\n' || c == '\0') lines.emplace_back();
        else lines.back() += c;
    }
    for (const std::string& l : lines) parseConsoleLine(l);
    parseArguments(lines);
    return 0;
}
