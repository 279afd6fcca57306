// Writes, then verifies, a full-size program (every program word, every EEPROM byte, the ID
// words and the configuration word) into a simulated 16F877 and 16F84A, in process, and
// reports how close each run comes to the waits the chip and board mandate.
#include <chrono>
#include <cstdio>
#include <memory>

#include "engine/SerialProgrammer.h"
#include "board/BoardConnection.h"
#include "port/ParallelPort.h"
#include "board/ProgrammerBoard.h"
#include "model/ChipDefinition.h"
#include "model/MemoryImage.h"
#include "model/Settings.h"
#include "ops/Operations.h"
#include "ops/Session.h"
#include "ops/ChipSession.h"
#include "sim/SimBoard.h"
#include "MeasuredBoard.h"

namespace {

constexpr int kProgrammingMs = 8;      // word and EEPROM byte time of both chips

using bench::kPotentiometerMs;
using bench::kPowerStepMs;
using bench::MeasuredPort;

struct Target {
    const char* name;
    const char* sim;
    int program;
    int eeprom;
    int mask;
    int configWord;
};

const Target kTargets[] = {
    {"16f877", "16f877", 0x1FFF, 0xFF, 0x3BFF, 0x3F72},
    {"16f84a", "16f84a", 0x3FF, 0x3F, 0x3FFF, 0x3FF1},
};

// The chip type pic.cfg would give for the target.
ChipDefinition chipFor(const Target& t) {
    ChipDefinition c{};
    snprintf(c.name, sizeof c.name, "%s", t.name);
    c.pinout = 1;
    c.family = familyFromCode(1);  // pic.cfg family 1
    c.delay[0] = c.delay[1] = kProgrammingMs;
    c.delay[2] = 10;
    c.program = t.program;
    c.eeprom = t.eeprom;
    c.config = 0x2007;
    c.count = 0x2003;
    c.mask[0] = t.mask;
    c.check = 5;
    return c;
}

// Values that differ from the erased ones, so that every cell is programmed.
void fillImages(const Target& t, MemoryImages& images) {
    images.clear();
    int n = 0;
    for (int a = 0; a <= t.program; ++a) images.put(images.program, n++, {1, a, (a * 7 + 1) % 0x3FFF});
    n = 0;
    for (int a = 0; a < 3; ++a) images.put(images.config, n++, {1, 0x2000 + a, a + 1});
    images.put(images.config, n++, {1, 0x2007, t.configWord});
    n = 0;
    for (int a = 0; a <= t.eeprom; ++a) images.put(images.eeprom, n++, {1, 0x2100 + a, (a * 13 + 1) % 0xFF});
}

struct Figures {
    double wallMs;
    double floorMs;
    uint64_t portReads;
    uint64_t portWrites;
    uint64_t words;
};

template <class Operation>
Figures measure(MeasuredPort& port, Operation operation) {
    const SimTotals before = port.board.totals();
    const long steps = port.powerSteps;
    const long frames = port.potentiometerFrames;
    const auto start = std::chrono::steady_clock::now();
    operation();
    const auto end = std::chrono::steady_clock::now();
    const SimTotals& after = port.board.totals();
    Figures f;
    f.wallMs = std::chrono::duration<double, std::milli>(end - start).count();
    f.words = after.wordsProgrammed - before.wordsProgrammed;
    f.floorMs = double(f.words) * kProgrammingMs + double(after.erases - before.erases) * 10 +
                double(port.powerSteps - steps) * kPowerStepMs +
                double(port.potentiometerFrames - frames) * kPotentiometerMs;
    f.portReads = after.portReads - before.portReads;
    f.portWrites = after.portWrites - before.portWrites;
    return f;
}

void report(const char* chipName, const char* what, const Figures& f, uint64_t cells) {
    fprintf(stderr, "%-7s %-6s wall %9.1f ms  floor %9.1f ms  ratio %5.3f  cells %5llu  programmed %5llu",
            chipName, what, f.wallMs, f.floorMs, f.floorMs > 0 ? f.wallMs / f.floorMs : 0.0,
            static_cast<unsigned long long>(cells), static_cast<unsigned long long>(f.words));
    // A verify programs nothing: its traffic is given per cell instead.
    const double per = double(f.words ? f.words : cells);
    fprintf(stderr, "  port reads/%s %.1f  writes/%s %.1f\n", f.words ? "word" : "cell", double(f.portReads) / per,
            f.words ? "word" : "cell", double(f.portWrites) / per);
}

bool run(const Target& t) {
    SimConfig config;
    config.chip = t.sim;
    SimBoard simBoard(config);
    MeasuredPort measured(simBoard);

    // The program's objects for one chip type, as a start-up with that configuration makes them.
    ProgrammerSettings settings = bench::settingsFor(config);
    const ChipDefinition chip = chipFor(t);
    auto images = std::make_unique<MemoryImages>();  // too large for the stack
    fillImages(t, *images);
    BoardConnection connection;
    connection.port.setBase(settings.port);
    if (!connection.open(measured)) {
        fprintf(stderr, "simulated board: %s\n", simBoard.failureDetail());
        return false;
    }
    connection.board.powerDown();
    ChipSession chipSession(settings, chip, *images, connection.lines, connection.board);
    Session& session = chipSession.session();

    const uint64_t cells = uint64_t(t.program + 1) + uint64_t(t.eeprom + 1) + 4;
    const Figures write = measure(measured, [&] { writeChip(session); });
    const Figures verify = measure(measured, [&] { verifyChip(session); });
    printf("\n");
    report(t.name, "write", write, cells);
    report(t.name, "verify", verify, cells);
    const bool clean = session.tally.errorTotal == 0 && simBoard.violations().empty();
    if (!clean)
        fprintf(stderr, "%s: %d mismatches, %zu violations\n", t.name, session.tally.errorTotal,
                simBoard.violations().size());
    return clean;
}

}  // namespace

int main() {
    bool clean = true;
    for (const Target& t : kTargets) clean = run(t) && clean;
    return clean ? 0 : 1;
}
