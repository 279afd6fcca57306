// The device-ID check before W, /P, EA, EP, ED and ZX, with the shipped pic.cfg: the right
// chip (any revision) is written as without the check, a wrong chip or an empty socket is
// refused and left as it was, and the reading commands still look at whatever is there.
#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

#include "support/Console.h"
#include "support/Harness.h"

namespace {

using testing_support::commandOutputs;
using testing_support::Installation;
using testing_support::readFile;
using testing_support::RunResult;
using testing_support::writeFile;

// The simulated board: a chip (or "none") in a socket wiring, extra settings after it.
void writeBoard(const Installation& inst, const std::string& chip, int wiring, const std::string& extra = "") {
    writeFile(inst / "simboard.cfg", "chip=" + chip + "\nwiring=" + std::to_string(wiring) +
                                         "\nport=378\nstate=simchip.hex\nlog=simboard.log\n"
                                         "vdd=58,73,88,102,117,131,146,160\n" + extra);
}

// Replaces the first occurrence of from in the installation's pic.cfg.
void editPicCfg(const Installation& inst, const std::string& from, const std::string& to) {
    std::string cfg = readFile(inst / "pic.cfg");
    const size_t at = cfg.find(from);
    ASSERT_NE(at, std::string::npos) << from;
    writeFile(inst / "pic.cfg", cfg.replace(at, from.size(), to));
}

std::string withoutTimes(const std::string& output) {
    static const std::regex time("Total (write|verify) time: [0-9]+ min [0-9]+ sec");
    return std::regex_replace(output, time, "Total $1 time: #");
}

// The board log's totals of the last run.
std::string lastTotals(const Installation& inst) {
    const std::string log = readFile(inst / "simboard.log");
    const size_t at = log.rfind("totals:");
    return at == std::string::npos ? "" : log.substr(at, log.find('\n', at) - at);
}

void expectChipUntouched(const Installation& inst) {
    const std::string totals = lastTotals(inst);
    EXPECT_NE(totals.find("words programmed 0, erases 0, violations 0"), std::string::npos) << totals;
}

const char* const kRefusedCommands = "w\nea\nep\ned\nzx5\nq\n";
const char* const kReadingCommands = "v\nr0,7\nd0,7\nc\ni\nq\n";

struct Refusal {
    const char* name;
    const char* type;       // selected chip type
    const char* fixture;    // the file, fit for that type
    const char* seedType;   // writes the chip first with this type (nullptr: a new chip)
    int seedWiring;         // the wiring of that type
    const char* chip;       // in the simulated socket
    int wiring;             // where it sits: the wiring of the selected type
    const char* board;      // further board settings
    const char* picFrom;    // an edit of the shipped pic.cfg (nullptr: none)
    const char* picTo;
    const char* line;       // the refusal
    bool hasCounter;        // ZX erases and writes (a count word), else it touches nothing
};

void PrintTo(const Refusal& r, std::ostream* os) { *os << r.name; }

const Refusal kRefusals[] = {
    {"WrongChip14", "16f877", "blink84", "16f84a", 1, "16f84a", 2, "", nullptr, nullptr,
     "Wrong chip: device ID 0x0560, 16f877 has 0x09A0\n", true},
    {"EmptySocket14", "16f877", "blink84", nullptr, 0, "none", 2, "", nullptr, nullptr,
     "No chip answers in the socket (device ID reads 0x3FFF)\n", true},
    {"IdReadsZero", "16f84a", "blink84", nullptr, 0, "16f84a", 1, "devid=0000\n", nullptr, nullptr,
     "No chip answers in the socket (device ID reads 0x0000)\n", true},
    {"MaskWithRevision", "16f84a", "blink84", nullptr, 0, "16f84a", 1, "devid=0563\n", "devid=0560\r\n",
     "devid=0560,3fff\r\n", "Wrong chip: device ID 0x0563, 16f84a has 0x0560\n", true},
    {"WrongChip18", "18f452", "blink452", "18f252", 2, "18f252", 2, "", nullptr, nullptr,
     "Wrong chip: device ID 0x0400, 18f452 has 0x0420\n", false},
    {"EmptySocket18", "18f452", "blink452", nullptr, 0, "none", 2, "", nullptr, nullptr,
     "No chip answers in the socket (device ID reads 0xFFFF)\n", false},
};

class DeviceIdRefusal : public ::testing::TestWithParam<Refusal> {
protected:
    void SetUp() override {
        const Refusal& r = GetParam();
        writeFile(inst / "prog.hex", readFile(testing_support::fixture(r.fixture)));
        if (r.picFrom) editPicCfg(inst, r.picFrom, r.picTo);
        if (r.seedType) {
            writeBoard(inst, r.chip, r.seedWiring);
            const RunResult seed = inst.run({"prog.hex", std::string("/") + r.seedType, "/P"});
            ASSERT_EQ(seed.status, 0) << seed.output;
        }
        writeBoard(inst, r.chip, r.wiring, r.board);
        if (std::filesystem::exists(inst / "simchip.hex")) chipBefore = readFile(inst / "simchip.hex");
    }

    RunResult run(const std::vector<std::string>& switches, const std::string& input = "") const {
        std::vector<std::string> args = {"prog.hex", std::string("/") + GetParam().type};
        args.insert(args.end(), switches.begin(), switches.end());
        return inst.run(args, input);
    }

    void expectChipAsBefore() const {
        expectChipUntouched(inst);
        if (!chipBefore.empty()) {
            EXPECT_EQ(readFile(inst / "simchip.hex"), chipBefore);
        }
    }

    Installation inst;
    std::string chipBefore;
};

TEST_P(DeviceIdRefusal, EveryWriteAndEraseIsRefusedAndTheChipKept) {
    const Refusal& r = GetParam();
    const RunResult result = run({}, kRefusedCommands);
    EXPECT_EQ(result.status, 3) << result.output;
    const std::vector<std::string> outputs = commandOutputs(result.output);
    ASSERT_EQ(outputs.size(), 5u) << result.output;
    for (size_t i = 0; i < 4; ++i) EXPECT_EQ(outputs[i], r.line) << "command " << i << "\n" << result.output;
    EXPECT_EQ(outputs[4], r.hasCounter ? r.line : "OK!");
    expectChipAsBefore();
}

TEST_P(DeviceIdRefusal, BatchWriteIsRefusedWithStatusThree) {
    const Refusal& r = GetParam();
    const RunResult result = run({"/P"});
    EXPECT_EQ(result.status, 3) << result.output;
    const std::string expectedEnd = std::string("Programming/Verifying...\n") + r.line;
    ASSERT_GE(result.output.size(), expectedEnd.size()) << result.output;
    EXPECT_EQ(result.output.substr(result.output.size() - expectedEnd.size()), expectedEnd);
    expectChipAsBefore();
}

// V, R, D, C and I read whatever chip is there, without a check.
TEST_P(DeviceIdRefusal, ReadingCommandsDoNotCheck) {
    const Refusal& r = GetParam();
    const RunResult result = run({}, kReadingCommands);
    EXPECT_EQ(commandOutputs(result.output).size(), 5u) << result.output;
    EXPECT_EQ(result.output.find(r.line), std::string::npos) << result.output;
    EXPECT_NE(result.output.find("Verifying PIC memory:\n"), std::string::npos) << result.output;
    expectChipAsBefore();
}

INSTANTIATE_TEST_SUITE_P(Shipped, DeviceIdRefusal, ::testing::ValuesIn(kRefusals),
                         [](const auto& info) { return std::string(info.param.name); });

struct Accepted {
    const char* name;
    const char* type;
    const char* fixture;
    const char* chip;
    int wiring;
    const char* board;
    const char* devidLine;  // the type's devid line in the shipped pic.cfg
};

void PrintTo(const Accepted& a, std::ostream* os) { *os << a.name; }

const Accepted kAccepted[] = {
    {"OtherRevision14", "16f84a", "blink84", "16f84a", 1, "devid=0563\n", "devid=0560\r\n"},
    {"Calibrated14", "12f675", "blink675", "12f675", 1, "", "devid=0fc0\r\n"},
    {"OtherRevision18", "18f452", "blink452", "18f452", 2, "devid=0423\n", "devid=0420\r\n"},
};

// The same sessions with and without the type's devid: the same console bytes, the same chip.
class DeviceIdAccepted : public ::testing::TestWithParam<Accepted> {
protected:
    struct Outcome {
        RunResult batch;
        RunResult commands;
        std::string chip;
    };

    Outcome runSessions(bool withDevid) const {
        const Accepted& a = GetParam();
        Installation inst;
        if (!withDevid) editPicCfg(inst, a.devidLine, "");
        writeBoard(inst, a.chip, a.wiring, a.board);
        writeFile(inst / "prog.hex", readFile(testing_support::fixture(a.fixture)));
        const std::vector<std::string> args = {"prog.hex", std::string("/") + a.type};
        Outcome s;
        s.batch = inst.run({args[0], args[1], "/P", "/V"});
        s.commands = inst.run(args, "ep\ned\nea\nzx5\nw\nv\nq\n");
        s.chip = readFile(inst / "simchip.hex");
        expectNoViolation(inst);
        return s;
    }

    static void expectNoViolation(const Installation& inst) {
        EXPECT_NE(lastTotals(inst).find("violations 0"), std::string::npos) << lastTotals(inst);
    }
};

TEST_P(DeviceIdAccepted, WritesAndErasesAsWithoutTheCheck) {
    const Outcome checked = runSessions(true);
    const Outcome unchecked = runSessions(false);
    EXPECT_EQ(checked.batch.status, 0) << checked.batch.output;
    EXPECT_EQ(withoutTimes(checked.batch.output), withoutTimes(unchecked.batch.output));
    EXPECT_EQ(checked.commands.status, 0) << checked.commands.output;
    EXPECT_EQ(commandOutputs(checked.commands.output).size(), 6u) << checked.commands.output;
    EXPECT_EQ(withoutTimes(checked.commands.output), withoutTimes(unchecked.commands.output));
    EXPECT_EQ(checked.commands.output.find("Error"), std::string::npos) << checked.commands.output;
    EXPECT_EQ(checked.chip, unchecked.chip);
}

INSTANTIATE_TEST_SUITE_P(Shipped, DeviceIdAccepted, ::testing::ValuesIn(kAccepted),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
