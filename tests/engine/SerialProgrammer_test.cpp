/*
 * Runs the serial programming engine against a recording port and checks the order of port
 * accesses, the bits clocked out and the waits. Engine brings both lines low and clears the log,
 * so the events of a test start with its own first access. The log is then read in two ways:
 * tokens() gives a string to compare with one built from bit cells, and sentBits() keeps the data
 * level at falling clock edges, which valueOf() and commands14() turn back into numbers. Where a
 * read result matters, answer() must be called before the engine runs.
 */
#include "engine/SerialProgrammer.h"

#include <gtest/gtest.h>

#include <string>

#include "hw/RecordingPort.h"
#include "ops/algorithms/Registry.h"

using testing_support::msBetween;
using testing_support::PortEvent;
using testing_support::PortFixture;
using testing_support::RecordingPort;

namespace {

// The lines at the connector: clock high when control bit 0 is clear, data 1 when bit 1 is.
int clockLevel(int control) { return !(control & 1); }
// Both control bits are inverted at the connector: 0x03 is both lines low ("w00"), 0x01 is clock
// low with data 1 ("w01"), and 0x00 is both high ("w11").
int dataLevel(int control) { return !(control & 2); }

// One token per access: "wCD" for a control write (levels after it), "r" for a read.
std::string tokens(const RecordingPort& port) {
    std::string out;
    for (const auto& e : port.events) {
        if (!out.empty()) out += ' ';
        if (!e.write) out += 'r';
        else out += "w" + std::to_string(clockLevel(e.value)) + std::to_string(dataLevel(e.value));
    }
    return out;
}

// Gives an empty string for n = 0; join() skips empty parts, so the two combine without doubled
// blanks.
std::string repeat(const std::string& text, int n) {
    std::string out;
    for (int i = 0; i < n; ++i) out += (out.empty() ? "" : " ") + text;
    return out;
}

std::string join(std::initializer_list<std::string> parts) {
    std::string out;
    for (const auto& p : parts)
        if (!p.empty()) out += (out.empty() ? "" : " ") + p;
    return out;
}

// With delayCount 2: data set, delay, clock high, delay, clock low, delay.
std::string bitCell(int bit) {
    const std::string d = std::to_string(bit);
    return "w0" + d + " r r w1" + d + " r r w0" + d + " r r";
}

// Bits go out lowest first, so command 1 in four bits is the cells 1, 0, 0, 0. The closing write
// brings the data line low again, whatever the last bit was.
std::string commandCells(int command, int width) {
    std::string out;
    for (int i = 0; i < width; ++i) out = join({out, bitCell((command >> i) & 1)});
    return join({out, "w00 r r"});
}

// Data levels at every falling clock edge: the bits the chip takes.
std::vector<int> sentBits(const RecordingPort& port) {
    std::vector<int> bits;
    // Must equal the state Engine leaves behind. If it stood for a high clock, the first write
    // with the clock low would count as an edge and add a bit.
    int control = 0x03;
    for (const auto& e : port.events) {
        if (!e.write) continue;
        // Clocks of a read count as well: there the data line is released, so they show up as bits
        // of value 1 in a 14-bit read.
        if (clockLevel(control) && !clockLevel(e.value)) bits.push_back(dataLevel(e.value));
        control = e.value;
    }
    return bits;
}

int valueOf(const std::vector<int>& bits, size_t from, int width) {
    int v = 0;
    // The first bit sent is the lowest. at() throws when the stream is too short, so a missing bit
    // fails the test instead of reading past the end.
    for (int i = 0; i < width; ++i) v |= bits.at(from + i) << i;
    return v;
}

int risingEdges(const RecordingPort& port) {
    int n = 0, control = 0x03;
    for (const auto& e : port.events) {
        if (!e.write) continue;
        n += !clockLevel(control) && clockLevel(e.value);
        control = e.value;
    }
    return n;
}

// The engine at the start of an operation: both lines low, delay count 2.
struct Engine : PortFixture {
    SerialProgrammer engine{lines};
    explicit Engine(int family, MemorySpace space = MemorySpace::program) {
        // Two status reads per delay, which is where each "r r" in the expected strings comes
        // from.
        engine.setDelay(2);
        engine.setFraming(algorithmFor(familyFromCode(family)).framing());
        engine.setSpace(space);
        // This write has to come before the log is cleared, or each expected string would need an
        // extra leading token.
        parallel.writeRegister(kControlRegister, 0x03);
        port.events.clear();
    }
    // The chip answers read cell i (counted from the first rising edge after skip edges)
    // with bit(i); status bit 7 is set while the line is low, i.e. for a 0.
    void answer(int skip, std::function<int(int)> bit) {
        // The position is worked out from the log at each status read, so no counter needs
        // resetting. With skip 6, the seventh rising edge gives i = 0; up to then i is negative
        // and the chip answers 0. The captures are copies because the function outlives this call.
        port.status = [skip, bit](const RecordingPort& p) {
            const int i = risingEdges(p) - skip - 1;
            return uint8_t(i >= 0 && bit(i) ? 0x00 : 0x80);
        };
    }
};

TEST(SerialProgrammer, BitCellsOfACommand) {
    Engine e(3);
    e.engine.sendCommand(0x1);
    EXPECT_EQ(tokens(e.port), commandCells(0x1, 4));
}

TEST(SerialProgrammer, CommandWidthsByFamily) {
    struct Case {
        int family;  // of pic.cfg
        int command;
        // In the order sent, lowest bit first: command 6 in six bits is 0, 1, 1, 0, 0, 0. Bits
        // above the width are dropped, so 0xF5 in four bits goes out as 5, and 0x7F in six bits as
        // six ones.
        std::vector<int> bits;
    } cases[] = {
        {1, 6, {0, 1, 1, 0, 0, 0}},
        {3, 9, {1, 0, 0, 1}},
        {0, 6, {0, 1, 1, 0, 0, 0}},  // a family pic.cfg does not know
        {2, 0x7F, {1, 1, 1, 1, 1, 1}},
        {4, 14, {0, 1, 1, 1, 0, 0}},
        {3, 0xF5, {1, 0, 1, 0}},
    };
    for (const auto& c : cases) {
        Engine e(c.family);
        e.engine.sendCommand(c.command);
        EXPECT_EQ(sentBits(e.port), c.bits) << c.family << " " << c.command;
        EXPECT_EQ(tokens(e.port), commandCells(c.command, static_cast<int>(c.bits.size())));
    }
}

TEST(SerialProgrammer, DataFrames) {
    struct Case {
        int family;  // of pic.cfg
        int command;
        int data;
        int width;
        // The 16 bits as clocked out. With six-bit commands the data sits between a start and a
        // stop bit of 0, so 0x3FFF becomes 0x3FFF << 1 = 0x7FFE; family 3 sends all 16 bits
        // unframed.
        int frame;
    } cases[] = {{1, 2, 0x3FFF, 6, 0x7FFE},
                 {2, 3, 0x0155, 6, 0x02AA},
                 {3, 0, 0x6EF8, 4, 0x6EF8}};
    for (const auto& c : cases) {
        Engine e(c.family);
        e.engine.sendCommandWithData(c.command, c.data);
        std::string frame;
        for (int i = 0; i < 16; ++i) frame = join({frame, bitCell((c.frame >> i) & 1)});
        // The extra "r r" is a pause between command and data, on top of the delay that ends the
        // command.
        EXPECT_EQ(tokens(e.port), join({commandCells(c.command, c.width), "r r", frame, "w00 r r"}))
            << c.family << " " << std::hex << c.data;
    }
}

TEST(SerialProgrammer, FourteenBitReadCellsAndResult) {
    struct Case {
        const char* chip;
        // Cell 0 is the start bit and cell 15 the stop bit. Neither may reach the result, so ones
        // in just those two cells still read as 0.
        std::function<int(int)> bit;
        int result;
    } cases[] = {
        {"all ones", [](int) { return 1; }, 0x3FFF},
        {"start and stop only", [](int i) { return i == 0 || i == 15; }, 0},
        {"0x1234 framed", [](int i) { return ((0x1234 << 1) >> i) & 1; }, 0x1234},
    };
    // Data stays at 1 through the whole cell, which leaves the line to the chip. Five status reads
    // fall in the high phase of the clock and two in the low phase.
    const std::string readCell = "w11 r r r r r w01 r r";
    for (const auto& c : cases) {
        Engine e(1);
        // Six rising edges belong to the command, so the answer starts with the start bit.
        e.answer(6, c.bit);
        EXPECT_EQ(e.engine.readData(4), c.result) << c.chip;
        EXPECT_EQ(tokens(e.port), join({commandCells(4, 6), "r r", "w01 r r", repeat(readCell, 16), "w00"}));
    }
}

TEST(SerialProgrammer, Pic18ReadSkipsEightClocksAndLeavesTheLineReleased) {
    for (int value : {0xFF, 0xA5, 0x00}) {
        Engine e(3);
        // Four command clocks and eight more with the data line held low pass before the chip's
        // first bit. The eight bits that follow arrive lowest first and have no start or stop bit.
        e.answer(4 + 8, [value](int i) { return (value >> i) & 1; });
        EXPECT_EQ(e.engine.readData(9), value);
        EXPECT_EQ(tokens(e.port), join({commandCells(9, 4), "r r", "w00", repeat("w10 r r w00 r r", 8), "w01",
                                        repeat("w11 r r r r r w01 r r", 8)}));
        // Unlike the 14-bit read, this one does not pull data low at the end.
        EXPECT_EQ(dataLevel(e.port.control), 1);
        EXPECT_EQ(clockLevel(e.port.control), 0);
    }
}

TEST(SerialProgrammer, ReadWordChoosesTheCommandBySpace) {
    struct Case {
        MemorySpace space;
        int command;
    } cases[] = {{MemorySpace::program, 4}, {MemorySpace::config, 4}, {MemorySpace::data, 5}};
    for (const auto& c : cases) {
        Engine e(1, c.space);
        // No answer is set up, because only the command in the first six bits is checked, not the
        // value read.
        e.engine.readWord();
        EXPECT_EQ(valueOf(sentBits(e.port), 0, 6), c.command);
    }
}

// Commands and 14-bit data words a 14-bit family sent (no reads among them).
std::vector<std::pair<int, int>> commands14(const RecordingPort& port) {
    const auto bits = sentBits(port);
    std::vector<std::pair<int, int>> out;
    for (size_t at = 0; at < bits.size();) {
        const int command = valueOf(bits, at, 6);
        at += 6;
        int data = -1;
        if (command == 0 || command == 2 || command == 3) data = valueOf(bits, at, 16) >> 1 & 0x3FFF, at += 16;
        out.push_back({command, data});
    }
    return out;
}

TEST(SerialProgrammer, ProgramWordByFamilyAndSpace) {
    using Commands = std::vector<std::pair<int, int>>;
    struct Case {
        int family;  // of pic.cfg
        MemorySpace space;
        // The data space loads with command 3, program and config with command 2. Family 2 also
        // ends the write with command 14 after the wait; families 1 and 4 send nothing more.
        Commands sent;
    } cases[] = {
        {2, MemorySpace::data, {{3, 0x2A}, {8, -1}, {14, -1}}},
        {1, MemorySpace::data, {{3, 0x2A}, {8, -1}}},
        {4, MemorySpace::program, {{2, 0x2A}, {8, -1}}},
        {2, MemorySpace::config, {{2, 0x2A}, {8, -1}, {14, -1}}},
    };
    for (const auto& c : cases) {
        Engine e(c.family, c.space);
        // A wait longer than any preemption of a busy machine, so it is the longest gap.
        e.engine.programWord(0x2A, 30);
        EXPECT_EQ(commands14(e.port), c.sent) << c.family << " " << static_cast<int>(c.space);
        // The wait follows the last edge of command 8: the longest gap, after 28 bits.
        auto events = e.port.events;
        // Marks the time of return, so that a wait with no port access after it still shows as a
        // gap. It is the last event and so never part of the accesses copied to before.
        events.push_back({true, 0, 0, platform::counterNow()});
        // Index of the event that ends the longest gap; the events before it are those sent ahead
        // of the wait.
        size_t gap = 1;
        for (size_t i = 1; i < events.size(); ++i)
            if (msBetween(events[i - 1], events[i]) > msBetween(events[gap - 1], events[gap])) gap = i;
        EXPECT_GE(msBetween(events[gap - 1], events[gap]), 30.0);
        RecordingPort before;
        before.events.assign(events.begin(), events.begin() + static_cast<long>(gap));
        // 6 bits of the load command, 16 of its data and 6 of command 8 make 28. With fewer the
        // wait came too early, and with 34 it came after command 14.
        EXPECT_EQ(sentBits(before).size(), 28u);
    }
}

TEST(SerialProgrammer, AdvanceSendsNIncrementsFirst) {
    for (int n : {0, 1, 3}) {
        Engine e(1);
        e.engine.advanceAndProgram(0x155, 0, n);
        std::vector<std::pair<int, int>> expected(n, {6, -1});
        expected.push_back({2, 0x155});
        expected.push_back({8, -1});
        EXPECT_EQ(commands14(e.port), expected) << n;

        Engine r(1, MemorySpace::data);
        r.engine.advanceAndRead(n);
        const auto bits = sentBits(r.port);
        for (int i = 0; i < n; ++i) EXPECT_EQ(valueOf(bits, 6 * i, 6), 6);
        EXPECT_EQ(valueOf(bits, 6 * n, 6), 5);
        // n increments and the read command take six bits each, and the 16 clocks of the read
        // itself are counted too.
        EXPECT_EQ(bits.size(), 6u * (n + 1) + 16);
    }
}

TEST(SerialProgrammer, ClockDelayIsStatusReads) {
    // Zero and negative counts must give no access at all, not a very long loop.
    for (int n : {0, -4, 1, 5}) {
        Engine e(1);
        e.engine.clockDelay(n);
        EXPECT_EQ(e.port.reads(), std::max(n, 0)) << n;
        EXPECT_EQ(e.port.writeCount(), 0);
        for (const auto& ev : e.port.events) EXPECT_EQ(ev.address, 0x379);
    }
}

TEST(SerialProgrammer, SetTablePointerLoadsThreeBytes) {
    struct Case {
        int address;
        // The address goes out as three bytes, highest first, each as a word 0x0E00 plus the byte
        // and then a fixed word. 0x3C0004 splits into 3C, 00 and 04; zero bytes are sent like the
        // others.
        std::vector<int> words;
    } cases[] = {
        {0x3C0004, {0x0E3C, 0x6EF8, 0x0E00, 0x6EF7, 0x0E04, 0x6EF6}},
        {0x3FFFFE, {0x0E3F, 0x6EF8, 0x0EFF, 0x6EF7, 0x0EFE, 0x6EF6}},
        {0x200000, {0x0E20, 0x6EF8, 0x0E00, 0x6EF7, 0x0E00, 0x6EF6}},
        {0x0000FF, {0x0E00, 0x6EF8, 0x0E00, 0x6EF7, 0x0EFF, 0x6EF6}},
    };
    for (const auto& c : cases) {
        Engine e(3);
        e.engine.setTablePointer(c.address);
        const auto bits = sentBits(e.port);
        // Six words of 4 command bits and 16 data bits. The loop below steps by 20 and would throw
        // on a shorter stream, so the test stops here instead.
        ASSERT_EQ(bits.size(), 6u * 20);
        std::vector<int> words;
        for (size_t at = 0; at < bits.size(); at += 20) {
            EXPECT_EQ(valueOf(bits, at, 4), 0);
            words.push_back(valueOf(bits, at + 4, 16));
        }
        EXPECT_EQ(words, c.words) << std::hex << c.address;
    }
}

TEST(SerialProgrammer, ProgramHoldModes) {
    const std::string pulse = "r r w10 r r w00 r r";
    struct Case {
        Hold mode;
        int ms;
        // With Hold::clockHigh the clock rises and falls with no delay reads between, as the hold
        // itself is the high time. With Hold::afterClock it is an ordinary pulse and the hold
        // follows it.
        std::string fourth;  // tokens of the fourth clock
    } cases[] = {{Hold::clockHigh, 5, "w10 w00"},
                 {Hold::afterClock, 10, "w10 r r w00 r r"},
                 {Hold::afterClock, 4, "w10 r r w00 r r"}};
    for (const auto& c : cases) {
        Engine e(3);
        e.engine.programHold(c.mode, c.ms);
        // Four clocks of command and sixteen of data, all with data low. The single "r" after the
        // fourth clock is the first access after the hold in the afterClock cases.
        EXPECT_EQ(tokens(e.port), join({"w00", repeat(pulse, 3), c.fourth, "r", repeat(pulse, 16), "w00 r r"}));
        EXPECT_EQ(sentBits(e.port), std::vector<int>(20, 0)) << "a NOP";
        // Where the hold lies: the clock high for Hold::clockHigh, after the falling edge otherwise.
        const auto& ev = e.port.events;
        const size_t fourthHigh = 1 + 3 * 8;  // after the data write and three pulses
        // Index of the access that ends the hold: the falling edge at 26 for clockHigh, or the
        // lone read at 31, after the six accesses of a full pulse, otherwise.
        const size_t heldUntil = c.mode == Hold::clockHigh ? fourthHigh + 1 : fourthHigh + 6;
        EXPECT_GE(msBetween(ev[heldUntil - 1], ev[heldUntil]), c.ms) << static_cast<int>(c.mode);
        if (c.mode != Hold::clockHigh) {
            // From the rising edge to the falling edge three accesses later: the high time must
            // stay below the hold, or the wait would lie inside the pulse.
            EXPECT_LT(msBetween(ev[fourthHigh], ev[fourthHigh + 3]), c.ms) << "falls before the hold";
        }
    }
}

TEST(SerialProgrammer, LinesAfterEachOperation) {
    struct Case {
        const char* name;
        int family;  // of pic.cfg
        std::function<void(SerialProgrammer&)> run;
        // Data level the engine leaves on the line: low after each operation but the PIC18 read,
        // which ends with the line released.
        int data;
    } cases[] = {
        {"sendCommand", 1, [](SerialProgrammer& s) { s.sendCommand(6); }, 0},
        {"sendCommandWithData", 1, [](SerialProgrammer& s) { s.sendCommandWithData(2, 0x3FFF); }, 0},
        {"incrementAddress", 4, [](SerialProgrammer& s) { s.incrementAddress(); }, 0},
        {"programWord", 2, [](SerialProgrammer& s) { s.programWord(0x3FFF, 0); }, 0},
        {"advanceAndProgram", 1, [](SerialProgrammer& s) { s.advanceAndProgram(0, 0, 2); }, 0},
        {"readWord", 1, [](SerialProgrammer& s) { s.readWord(); }, 0},
        {"advanceAndRead", 2, [](SerialProgrammer& s) { s.advanceAndRead(1); }, 0},
        {"setTablePointer", 3, [](SerialProgrammer& s) { s.setTablePointer(0x123456); }, 0},
        {"programHold", 3, [](SerialProgrammer& s) { s.programHold(Hold::clockHigh, 0); }, 0},
        {"readData 14-bit", 1, [](SerialProgrammer& s) { s.readData(4); }, 0},
        {"readData PIC18", 3, [](SerialProgrammer& s) { s.readData(2); }, 1},
    };
    for (const auto& c : cases) {
        Engine e(c.family);
        // The chip answers 1 from the first clock on. The levels checked below come from the
        // control register, so they show what the engine drives and not the answer.
        e.answer(0, [](int) { return 1; });
        c.run(e.engine);
        EXPECT_EQ(clockLevel(e.port.control), 0) << c.name;
        EXPECT_EQ(dataLevel(e.port.control), c.data) << c.name;
        EXPECT_EQ(e.port.writes(kDataRegister).size(), 0u) << c.name << " touches only clock and data";
    }
}

}  // namespace
