// Write and verify in process: the program's own objects (settings and chip table from the
// shipped configuration, ParallelPort, BoardLines, ProgrammerBoard, SerialProgrammer, Session)
// over the simulated board as their port access, without starting the binary.
#include <gtest/gtest.h>

#include <strings.h>

#include <memory>
#include <stdexcept>
#include <string>

#include "board/BoardConnection.h"
#include "config/ConfigFiles.h"
#include "ops/ChipSession.h"
#include "ops/algorithms/Registry.h"
#include "image/HexLoader.h"
#include "model/Limits.h"
#include "ops/Operations.h"
#include "sim/SimBoard.h"
#include "support/Harness.h"
#include "support/HexBytes.h"

namespace {

using testing_support::HexBytes;

const ChipDefinition& chipNamed(const ChipTable& table, const std::string& name) {
    for (int i = 1; i <= table.count; ++i)
        if (strcasecmp(name.c_str(), table.slot[i].name) == 0) return table.slot[i];
    throw std::runtime_error("no chip type " + name + " in pic.cfg");
}

// The simulated board with a chip of the type in the socket wiring pic.cfg gives it, its
// supply calibrated as fenwax.cfg says; the chip lives in memory only.
SimConfig boardFor(const ChipDefinition& chip, const ProgrammerSettings& settings, const std::string& simChip) {
    SimConfig config;
    config.chip = simChip;
    config.wiring = chip.pinout;
    config.port = static_cast<uint16_t>(settings.port);
    for (size_t i = 0; i < config.vdd.size(); ++i) config.vdd[i] = settings.vddvar[i + 1];
    return config;
}

// The objects start-up builds, for one chip type and one HEX file.
struct InProcess {
    InProcess(const std::string& chipType, const std::string& simChip, const std::string& fixture) {
        const std::string dir = std::string(TOLBRUN_BUILD_DIR) + "/";
        if (!loadConfiguration(dir.c_str(), settings, table, coreOfFamily)) throw std::runtime_error("configuration not loaded");
        chip = &chipNamed(table, chipType);
        sim = std::make_unique<SimBoard>(boardFor(*chip, settings, simChip));
        board.port.setBase(settings.port);
        if (!board.open(*sim)) throw std::runtime_error(sim->failureDetail());
        images->clear();
        file = testing_support::readHexFile(testing_support::fixture(fixture));
        const std::string path = testing_support::fixture(fixture).string();
        if (!loadHexFile(path.c_str(), *chip, *images)) throw std::runtime_error("not loaded: " + path);
        chipSession = std::make_unique<ChipSession>(settings, *chip, *images, board.lines, board.board);
        board.board.powerDown();
        session = &chipSession->session();
    }

    // Runs an operation; gives what it printed.
    template <class Operation>
    std::string console(Operation operation) {
        testing::internal::CaptureStdout();
        operation(*session);
        fflush(stdout);
        return testing::internal::GetCapturedStdout();
    }

    ProgrammerSettings settings;
    ChipTable table;
    const ChipDefinition* chip = nullptr;
    std::unique_ptr<SimBoard> sim;
    BoardConnection board;
    std::unique_ptr<MemoryImages> images = std::make_unique<MemoryImages>();
    HexBytes file;
    std::unique_ptr<ChipSession> chipSession;
    Session* session = nullptr;
};

const std::string kDone = "Done.                     \r";

TEST(InProcess, Write16F84AThenVerify) {
    InProcess run("16F84A", "16f84a", "p14_f84a");
    const std::string write = run.console(writeChip);
    EXPECT_NE(write.find("Writing complete.      \r"), std::string::npos) << write;
    EXPECT_EQ(run.session->tally.errorCount, 0) << write;
    const std::string verify = run.console(verifyChip);
    EXPECT_TRUE(verify.ends_with(kDone)) << verify;
    EXPECT_EQ(verify.find("Error"), std::string::npos) << verify;

    // Image word addresses: program memory, ID and configuration words from 0x2000,
    // EEPROM byte n at 0x2100 + n.
    SimChip& chip = *run.sim->chip();
    int checked = 0;
    for (const auto& [byteAddress, value] : run.file) {
        const int word = testing_support::hexWord(run.file, byteAddress / 2);
        if (byteAddress % 2 != 0 || word < 0) continue;
        const int address = static_cast<int>(byteAddress / 2);
        const int mask = address >= 0x2100 ? 0xFF : address == run.chip->config ? run.chip->mask[0] : 0x3FFF;
        if (address == run.chip->count) continue;
        EXPECT_EQ(chip.cell(static_cast<uint32_t>(address)) & mask, word & mask) << std::hex << address;
        ++checked;
    }
    EXPECT_EQ(checked, 13) << "program, EEPROM, ID and configuration words of the fixture";
    EXPECT_EQ(chip.cell(static_cast<uint32_t>(run.chip->count)), 1) << "the first write's cycle count";
    EXPECT_TRUE(run.sim->violations().empty());
}

TEST(InProcess, Write18F452VerifiesAtItsEnd) {
    InProcess run("18F452", "18f452", "p18_full");
    const std::string write = run.console(writeChip);
    EXPECT_TRUE(write.ends_with(kDone)) << write;
    EXPECT_EQ(write.find("Error"), std::string::npos) << write;
    EXPECT_EQ(run.session->tally.errorCount, 0) << write;
    const std::string verify = run.console(verifyChip);
    EXPECT_TRUE(verify.ends_with(kDone)) << verify;
    EXPECT_EQ(verify.find("Error"), std::string::npos) << verify;

    // Byte addresses: program memory, ID bytes from 0x200000, configuration bytes from
    // 0x300000 under the chip type's masks, EEPROM from 0xF00000.
    SimChip& chip = *run.sim->chip();
    size_t eeprom = 0;
    for (const auto& [address, value] : run.file) {
        const long config = address - 0x300000;
        const int mask = config >= 0 && config < kMaskCount ? run.chip->mask[config] : 0xFF;
        EXPECT_EQ(chip.cell(static_cast<uint32_t>(address)) & mask, value & mask) << std::hex << address;
        if (address >= 0xF00000) ++eeprom;
    }
    EXPECT_EQ(eeprom, 4u) << "the fixture's EEPROM bytes";
    EXPECT_TRUE(run.sim->violations().empty());
}

}  // namespace
