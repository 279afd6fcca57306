// Writes a full 18F4550 (every byte of its 32 KB of program memory, its 256 EEPROM bytes, the
// ID and configuration bytes) on the simulated board, in process, with the chip type of the
// shipped pic.cfg, and reports the time taken against the waits that section asks for: P9 for
// each 32-byte row, the ID row and each configuration byte, the EEPROM time for each EEPROM
// byte, the erase time, and the board's own supply and potentiometer waits.
#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "board/BoardConnection.h"
#include "config/ConfigFiles.h"
#include "model/AddressMap.h"
#include "model/ChipDefinition.h"
#include "model/MemoryImage.h"
#include "model/Settings.h"
#include "ops/ChipSession.h"
#include "ops/Operations.h"
#include "ops/Session.h"
#include "ops/algorithms/Registry.h"
#include "sim/SimBoard.h"
#include "MeasuredBoard.h"

namespace {

constexpr int kRowBytes = 32;
constexpr double kGoal = 1.2;

// The 18F4550 section of the shipped pic.cfg.
bool shippedType(const char* path, ChipDefinition& chip) {
    std::FILE* file = std::fopen(path, "rb");
    if (!file) return false;
    static ChipTable table;  // too large for the stack
    readChipTable(file, table, coreOfFamily);
    std::fclose(file);
    for (int slot = 1; slot <= table.count; ++slot) {
        if (std::strcmp(table.slot[slot].name, "18f4550") != 0) continue;
        chip = table.slot[slot];
        return true;
    }
    return false;
}

// Every cell, none of them erased; the configuration at its erased bytes (nothing protected).
void fillImages(const ChipDefinition& chip, MemoryImages& images) {
    images.clear();
    for (int a = 0; a <= chip.program; ++a) {
        const int value = (a * 7 + 1) & 0xFF;
        images.put(images.program, a, {1, a, value == 0xFF ? 0 : value});
    }
    for (int k = 0; k < map18::kIdBytes; ++k) images.put(images.id, k, {1, map18::kIdBase + k, 0x10 + k});
    for (int j = 0; j < map18::kConfigBytes; ++j) images.put(images.config, j, {1, map18::kConfigBase + j, chip.erased[j]});
    for (int e = 0; e <= chip.eeprom; ++e) images.put(images.eeprom, e, {1, map18::kEepromBase + e, (e * 13 + 1) % 0xFF});
}

}  // namespace

int main(int argc, char** argv) {
    const std::string path = argc > 1 ? argv[1] : std::string(TOLBRUN_SOURCE_DIR) + "/examples/pic.cfg";
    ChipDefinition chip{};
    if (!shippedType(path.c_str(), chip)) {
        fprintf(stderr, "%s: no [18F4550] section\n", path.c_str());
        return 1;
    }
    SimConfig config;
    config.chip = "18f4550";
    config.wiring = chip.pinout;
    SimBoard simBoard(config);
    bench::MeasuredPort measured(simBoard);
    ProgrammerSettings settings = bench::settingsFor(config);
    auto images = std::make_unique<MemoryImages>();
    fillImages(chip, *images);

    BoardConnection connection;
    connection.port.setBase(settings.port);
    if (!connection.open(measured)) {
        fprintf(stderr, "simulated board: %s\n", simBoard.failureDetail());
        return 1;
    }
    connection.board.powerDown();
    ChipSession chipSession(settings, chip, *images, connection.lines, connection.board);
    Session& session = chipSession.session();

    const auto start = std::chrono::steady_clock::now();
    writeChip(session);
    const auto end = std::chrono::steady_clock::now();
    printf("\n");

    // One P9 a row, one for the ID row, one a configuration byte.
    const long programmings = (chip.program + 1) / kRowBytes + 1 + map18::kConfigBytes;
    const double asked = double(programmings) * chip.delay[0] + double(chip.eeprom + 1) * chip.delay[1] + chip.delay[2] +
                         measured.boardWaitMs();
    const double taken = std::chrono::duration<double, std::milli>(end - start).count();
    const double ratio = taken / asked;
    fprintf(stderr,
            "18f4550 write (with its verify): taken %.1f ms, waits asked %.1f ms (%ld programmings x %d ms, %d EEPROM "
            "bytes x %d ms, erase %d ms, %ld supply steps, %ld potentiometer frames), ratio %.3f (goal <= %.1f)\n",
            taken, asked, programmings, chip.delay[0], chip.eeprom + 1, chip.delay[1], chip.delay[2], measured.powerSteps,
            measured.potentiometerFrames, ratio, kGoal);
    const bool clean = session.tally.errorTotal == 0 && simBoard.violations().empty();
    if (!clean)
        fprintf(stderr, "18f4550: %d mismatches, %zu violations\n", session.tally.errorTotal, simBoard.violations().size());
    return clean && ratio <= kGoal ? 0 : 1;
}
