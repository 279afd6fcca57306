// The board behind an FT232H with a USB round trip of 250 us (or the microseconds the first
// argument gives), through the stand-in of libftdi1:
// a full 16F84A write against the waits its pic.cfg section and the board ask for, and a
// full 18F452 write and verify against the same through the port library.
//   goals: 16F84A ratio to the waits at most 1.10; 18F452 ratio to the port library at most 1.5
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include <strings.h>
#include <unistd.h>

#include "board/BoardConnection.h"
#include "board/ProgrammerBoard.h"
#include "config/ConfigFiles.h"
#include "engine/SerialProgrammer.h"
#include "image/HexLoader.h"
#include "model/ChipDefinition.h"
#include "model/MemoryImage.h"
#include "model/Settings.h"
#include "ops/Operations.h"
#include "ops/ChipSession.h"
#include "ops/Session.h"
#include "ops/algorithms/Registry.h"
#include "port/FtdiAccess.h"
#include "port/LibraryAccess.h"
#include "port/ParallelPort.h"

namespace fs = std::filesystem;

namespace {

constexpr int kBase = 0x378;
int roundTripUs = 250;  // or the first argument
constexpr int kPowerStepMs = 10;
constexpr int kPotentiometerMs = 51;

// Counts the waits the board's lines ask for: each change of the supply switch lines (data
// bits 0..3) and each potentiometer frame (select falling).
class BoardWaits : public AccessWatcher {
public:
    void accessed(uint16_t address, uint8_t value) override {
        if (address != kBase) return;
        if ((value ^ data) & 0x0F) ++powerSteps;
        if ((data & 0x40) && !(value & 0x40)) ++frames;
        data = value;
    }
    double ms() const { return double(powerSteps) * kPowerStepMs + double(frames) * kPotentiometerMs; }

private:
    uint8_t data = 0;
    long powerSteps = 0;
    long frames = 0;
};

// A port library that tells the counter of every access, as the adapter does.
class WatchedLibrary : public LibraryAccess {
public:
    explicit WatchedLibrary(AccessWatcher& watcher) : watcher(watcher) {}
    void writeByte(uint16_t address, uint8_t value) override {
        LibraryAccess::writeByte(address, value);
        watcher.accessed(address, value);
    }

private:
    AccessWatcher& watcher;
};

// One Intel HEX data record.
void record(std::ostream& out, int address, const uint8_t* bytes, int n, int type = 0) {
    int sum = n + (address >> 8) + (address & 0xFF) + type;
    char text[80];
    snprintf(text, sizeof text, ":%02X%04X%02X", n, address & 0xFFFF, type);
    out << text;
    for (int i = 0; i < n; ++i) {
        snprintf(text, sizeof text, "%02X", bytes[i]);
        out << text;
        sum += bytes[i];
    }
    snprintf(text, sizeof text, "%02X\n", (-sum) & 0xFF);
    out << text;
}

// bytes at a byte address of the file, in records of 16 within 64 KiB segments.
void put(std::ostream& out, long address, const std::string& bytes) {
    long segment = -1;
    for (size_t i = 0; i < bytes.size(); i += 16) {
        const long at = address + static_cast<long>(i);
        if (at >> 16 != segment) {
            segment = at >> 16;
            const uint8_t upper[] = {static_cast<uint8_t>(segment >> 8), static_cast<uint8_t>(segment)};
            record(out, 0, upper, 2, 4);
        }
        const int n = static_cast<int>(std::min<size_t>(16, bytes.size() - i));
        record(out, static_cast<int>(at & 0xFFFF), reinterpret_cast<const uint8_t*>(bytes.data() + i), n);
    }
}

// Every cell with a value that differs from the erased one, so that every cell is written.
std::string fullImage(bool pic18) {
    std::ostringstream out;
    std::string program, eeprom;
    if (pic18) {
        for (int a = 0; a < 0x8000; ++a) program += static_cast<char>((a * 7 + 1) % 0xFF);
        for (int a = 0; a < 0x100; ++a) eeprom += static_cast<char>((a * 13 + 1) % 0xFF);
        put(out, 0, program);
        put(out, 0xF00000, eeprom);
    } else {
        for (int a = 0; a < 0x400; ++a) {
            const int word = (a * 7 + 1) % 0x3FFF;
            program += static_cast<char>(word & 0xFF);
            program += static_cast<char>(word >> 8);
        }
        for (int a = 0; a < 0x40; ++a) eeprom += static_cast<char>((a * 13 + 1) % 0xFF), eeprom += '\0';
        put(out, 0, program);
        put(out, 0x4200, eeprom);
        put(out, 0x400E, std::string("\xF1\x3F", 2));
    }
    out << ":00000001FF\n";
    return out.str();
}

const ChipDefinition* chipNamed(const ChipTable& table, const char* name) {
    for (int i = 1; i <= table.count; ++i)
        if (strcasecmp(table.slot[i].name, name) == 0) return &table.slot[i];
    return nullptr;
}

// A count from the last totals line of the board's log.
long logTotal(const fs::path& log, const char* name) {
    std::ifstream in(log);
    std::stringstream text;
    text << in.rdbuf();
    const std::string all = text.str();
    const size_t totals = all.rfind("totals:");
    const size_t at = totals == std::string::npos ? std::string::npos : all.find(name, totals);
    return at == std::string::npos ? -1 : atol(all.c_str() + at + strlen(name) + 1);
}

struct Run {
    double wallMs = 0;
    double waitsMs = 0;  // what pic.cfg and the board ask for
    int mismatches = 0;
    long violations = 0;
};

// writeChip on a new chip of that type, through the adapter or through the port library.
Run run(const ChipDefinition& chip, const char* simChip, bool adapter) {
    const fs::path dir = fs::temp_directory_path() /
                         ("tolbrun-bench-ftdi-" + std::to_string(getpid()) + (adapter ? "-adapter-" : "-port-") + simChip);
    fs::remove_all(dir);
    fs::create_directories(dir);
    std::ofstream(dir / "simboard.cfg") << "chip=" << simChip << "\nwiring=" << chip.pinout
                                        << "\nport=378\nlog=simboard.log\nftdirtt=" << roundTripUs << "\n";
    std::ofstream(dir / "prog.hex") << fullImage(chip.core == Core::pic18);
    setenv("TOLBRUN_SIMBOARD", (dir / "simboard.cfg").c_str(), 1);

    ProgrammerSettings settings;
    settings.port = kBase;
    const int vdd[] = {58, 73, 88, 102, 117, 131, 146, 160};
    for (int i = 0; i < 8; ++i) settings.vddvar[i + 1] = vdd[i];
    settings.vddvarDefined = true;
    auto images = std::make_unique<MemoryImages>();
    Run result;
    if (!loadHexFile((dir / "prog.hex").c_str(), chip, *images)) return result;

    BoardWaits waits;
    FtdiAccess ftdi;
    ftdi.setLibrary(SIMFTDI_LIBRARY, true);
    ftdi.watch(&waits);
    WatchedLibrary library(waits);
    library.setPath(SIMBOARD_LIBRARY);
    BoardConnection connection;
    connection.port.setBase(kBase);
    if (!connection.open(adapter ? static_cast<PortAccess&>(ftdi) : library)) {
        fprintf(stderr, "%s\n", adapter ? ftdi.failureDetail() : library.failureDetail());
        return result;
    }
    connection.board.powerDown();
    ChipSession chipSession(settings, chip, *images, connection.lines, connection.board);
    Session& session = chipSession.session();
    const auto start = std::chrono::steady_clock::now();
    writeChip(session);
    const auto end = std::chrono::steady_clock::now();
    connection.port.close();
    const fs::path log = dir / "simboard.log";
    result.wallMs = std::chrono::duration<double, std::milli>(end - start).count();
    result.mismatches = session.tally.errorTotal;
    result.violations = logTotal(log, "violations");
    // A 14-bit chip: each word and EEPROM byte its own wait (of one length on the 16F84A).
    const long words = logTotal(log, "words programmed"), erases = logTotal(log, "erases");
    result.waitsMs = waits.ms() + double(erases) * chip.delay[2] + double(words) * chip.delay[0];
    fs::remove_all(dir);
    return result;
}

void report(const char* what, const Run& r) {
    fprintf(stderr, "%-30s wall %9.1f ms  mismatches %d  violations %ld\n", what, r.wallMs, r.mismatches, r.violations);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc > 1) roundTripUs = atoi(argv[1]);
    ChipTable table;
    FILE* file = fopen(TOLBRUN_SOURCE_DIR "/examples/pic.cfg", "r");
    if (!file) return 2;
    readChipTable(file, table, coreOfFamily);
    fclose(file);
    if (!freopen("/dev/null", "w", stdout)) return 2;  // the operations' progress lines
    const ChipDefinition* f84 = chipNamed(table, "16F84A");
    const ChipDefinition* f452 = chipNamed(table, "18F452");
    if (!f84 || !f452) return 2;

    const Run smallPort = run(*f84, "16f84a", false);
    report("16F84A write, port", smallPort);
    const Run small = run(*f84, "16f84a", true);
    report("16F84A write, adapter", small);
    const Run portRun = run(*f452, "18f452", false);
    report("18F452 write+verify, port", portRun);
    const Run adapterRun = run(*f452, "18f452", true);
    report("18F452 write+verify, adapter", adapterRun);
    fprintf(stderr, "16F84A write through the port library / its waits: %.3f (waits %.1f ms)\n",
            smallPort.wallMs / smallPort.waitsMs, smallPort.waitsMs);
    fprintf(stderr, "16F84A write over the adapter / its waits:         %.3f (goal at most 1.10)\n",
            small.wallMs / small.waitsMs);
    fprintf(stderr, "18F452 write+verify, adapter / port library:       %.3f (goal at most 1.5)\n",
           adapterRun.wallMs / portRun.wallMs);
    bool clean = true;
    for (const Run* r : {&smallPort, &small, &portRun, &adapterRun}) clean = clean && !r->mismatches && !r->violations;
    return clean ? 0 : 1;
}
