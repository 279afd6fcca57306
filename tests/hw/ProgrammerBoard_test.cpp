/*
 * Checks the board's power switching, its potentiometer, the presence test and the search for the
 * port, by the register writes they cause. Each case drives f.board of a fresh fixture and then
 * reads the events recorded in f.port. The order of the events and the time between them matter as
 * much as the values, because the supplies must come and go in sequence. Two helpers decode the
 * recorded writes, one into the frames the potentiometer received and one into the addresses
 * searched.
 */
#include "board/ProgrammerBoard.h"

#include <gtest/gtest.h>

#include "hw/RecordingPort.h"

using testing_support::msBetween;
using testing_support::PortEvent;
using testing_support::PortFixture;
using testing_support::RecordingPort;

namespace {

// Keeps the whole events and not just their values, since the callers need the times. The address
// is that of the fixture's default base.
std::vector<PortEvent> dataWrites(const RecordingPort& port) {
    std::vector<PortEvent> out;
    for (const auto& e : port.events)
        if (e.write && e.address == 0x378) out.push_back(e);
    return out;
}

TEST(ProgrammerBoard, PowerUpAndDownByWiring) {
    struct Case {
        // Pinout 1 raises bit 0 and then bit 2, pinout 2 bit 1 and then bit 3. With other pinouts
        // the four writes leave the register at 0x40, so no supply is switched on.
        int pinout;
        std::vector<int> up;
    } cases[] = {{1, {0x41, 0x45}}, {2, {0x42, 0x4A}}, {0, {0x40, 0x40, 0x40, 0x40}}, {7, {0x40, 0x40, 0x40, 0x40}}};
    for (const Case& c : cases) {
        PortFixture f;
        f.parallel.writeRegister(kDataRegister, 0x40);
        f.board.setPinout(c.pinout);
        f.port.events.clear();
        f.board.powerUp();
        EXPECT_EQ(f.port.writes(kDataRegister), c.up) << c.pinout;
        EXPECT_EQ(f.port.writes(kControlRegister), std::vector<int>{}) << "power-up leaves the clock and data";
        auto up = dataWrites(f.port);
        // Group A comes on first and group B at least 10 ms later; the other pinouts switch
        // nothing that could be timed.
        if (c.pinout == 1 || c.pinout == 2) {
            EXPECT_GE(msBetween(up[0], up[1]), 10.0);
        }
        f.port.events.clear();
        f.board.powerDown();
        // A made-up event that carries the time of the return, so that the pause after the last
        // write can be measured too.
        const PortEvent end{true, 0, 0, platform::counterNow()};
        auto down = dataWrites(f.port);
        ASSERT_EQ(down.size(), 4u);
        EXPECT_EQ(down[0].value & 0x40, 0x40) << "the potentiometer's select stays";
        // Bits 2 and 3 are group B, bits 0 and 1 group A. Both bits of group B are off by the
        // second write, and group A waits another 10 ms.
        EXPECT_EQ(down[1].value & 0x0C, 0) << "group B off first";
        EXPECT_EQ(down[3].value, 0x40) << "then group A";
        EXPECT_GE(msBetween(down[1], down[2]), 10.0);
        EXPECT_GE(msBetween(down[3], end), 10.0);
    }
}

TEST(ProgrammerBoard, PowerDownFromPinout1WritesTheDocumentedValues) {
    PortFixture f;
    f.parallel.writeRegister(kDataRegister, 0x40);
    f.board.setPinout(1);
    f.board.powerUp();
    f.port.events.clear();
    f.board.powerDown();
    // From 0x45 the first write clears bit 2 and the third clears bit 0. The second and fourth
    // repeat the value, because the other line of each group is already off.
    EXPECT_EQ(f.port.writes(kDataRegister), (std::vector<int>{0x41, 0x41, 0x40, 0x40}));
    EXPECT_EQ(f.port.writes(kControlRegister), (std::vector<int>{0x02, 0x03}));
    ASSERT_EQ(f.port.events.size(), 6u);
    EXPECT_TRUE(f.port.events[0].address == 0x37A && f.port.events[1].address == 0x37A)
        << "data and clock low before any switch line";
}

// The 16 bits clocked into the potentiometer: data bit 7 at each rising edge of control bit 2,
// counted only while its select (data bit 6) is low.
std::vector<int> potentiometerFrames(const RecordingPort& port, std::vector<int>* selects = nullptr) {
    std::vector<int> frames;
    int data = 0, control = 0, frame = 0, bits = 0;
    for (const auto& e : port.events) {
        if (!e.write) continue;
        if (e.address == 0x378) {
            // A falling select starts a new frame and drops bits left from before.
            if ((data & 0x40) && !(e.value & 0x40)) frame = bits = 0;
            // A rising select ends the frame. A wrong length is returned as a negative count, so
            // 15 bits give -15 and cannot pass for a value.
            if (!(data & 0x40) && (e.value & 0x40) && bits > 0) frames.push_back(bits == 16 ? frame : -bits);
            if (selects && ((data ^ e.value) & 0x40)) selects->push_back((e.value >> 6) & 1);
            data = e.value;
        } else if (e.address == 0x37A) {
            // The first bit clocked in ends up highest. The data line is taken from the last data
            // write before the clock's rise, so it must be set before the clock moves.
            if (!(control & 0x04) && (e.value & 0x04) && !(data & 0x40)) frame = frame << 1 | (data >> 7 & 1), ++bits;
            control = e.value;
        }
    }
    return frames;
}

TEST(ProgrammerBoard, VddFrameIsCommandThenLowByteMostSignificantFirst) {
    struct Case {
        int value;
        int frame;
    } cases[] = {{0x80, 0x1180}, {0x1FF, 0x11FF}, {0xFF, 0x11FF}, {0x00, 0x1100}, {0x5A, 0x115A}};
    // The frame is 0x11 followed by the low byte of the value: 0x5A gives 0x115A, and 0x1FF loses
    // its ninth bit and gives the same 0x11FF as 0xFF.
    for (const Case& c : cases) {
        PortFixture f;
        std::vector<int> selects;
        const int64_t start = platform::counterNow();
        f.board.setVdd(c.value);
        const double took = msBetween({true, 0, 0, start}, {true, 0, 0, platform::counterNow()});
        EXPECT_EQ(potentiometerFrames(f.port, &selects), std::vector<int>{c.frame}) << std::hex << c.value;
        // The select is raised first, falls once for the frame and rises at its end; a further
        // change would mean a second frame.
        EXPECT_EQ(selects, (std::vector<int>{1, 0, 1}));
        EXPECT_GE(took, 51.0);
        EXPECT_EQ(f.port.control & 0x04, 0) << "clock rests low";
        EXPECT_EQ(f.port.data >> 7, c.value & 1) << "data keeps the last bit";
    }
}

TEST(ProgrammerBoard, VddChangesOnlyThePotentiometerLines) {
    PortFixture f;
    f.parallel.writeRegister(kDataRegister, 0x05);
    f.parallel.writeRegister(kControlRegister, 0x03);
    f.board.setVdd(0xFF);
    // The mask leaves out bits 6 and 7, the potentiometer's select and data; in the control
    // register below, bit 2 is left out as its clock.
    for (int v : f.port.writes(kDataRegister)) EXPECT_EQ(v & 0x3F, 0x05);
    for (int v : f.port.writes(kControlRegister)) EXPECT_EQ(v & 0x03, 0x03);
}

// Status bit 7 is set when the input is low. The test first lets the data line go high, so an
// input held low fails after one write; an input held high fails only at the second step, when the
// line is pulled low.
TEST(ProgrammerBoard, DetectNeedsTheInputToFollowBothStates) {
    struct Case {
        const char* input;
        std::function<uint8_t(const RecordingPort&)> status;
        bool present;
        int control1;
        size_t writes;
    } cases[] = {
        {"held low", [](const RecordingPort&) { return uint8_t{0x80}; }, false, 0, 1},
        {"held high", [](const RecordingPort&) { return uint8_t{0x00}; }, false, 1, 2},
        {"following", [](const RecordingPort& p) { return uint8_t((p.control & 2) ? 0x80 : 0); }, true, 1, 2},
    };
    for (const Case& c : cases) {
        PortFixture f;
        f.port.status = c.status;
        EXPECT_EQ(f.board.detect(), c.present) << c.input;
        EXPECT_EQ((f.parallel.controlShadow >> 1) & 1, c.control1) << c.input;
        EXPECT_EQ(f.port.writes(kControlRegister).size(), c.writes) << c.input;
        EXPECT_EQ(f.port.writes(kDataRegister).size(), 0u);
        ASSERT_FALSE(f.port.events.empty());
        // The first event is the control write and the second the sample of the input, so this is
        // the settling time between them.
        EXPECT_GE(msBetween(f.port.events.front(), f.port.events[1]), 1.0) << "1 ms before the sample";
    }
}

// Addresses at which the presence test ran (the control writes of its first step).
std::vector<int> probedPorts(const RecordingPort& port) {
    std::vector<int> out;
    // The first step has control bit 1 clear and the second has it set, so each address is counted
    // once. The bases are multiples of 4, which makes a remainder of 2 the control register:
    // 0xD012 gives 0xD010.
    for (const auto& e : port.events)
        if (e.write && (e.address & 3) == 2 && !(e.value & 2)) out.push_back(e.address - 2);
    return out;
}

struct SearchCase {
    // 0 searches all known addresses in order; another value is the only address tried, even if
    // the board answers elsewhere.
    int configured;
    int boardAt;  // 0: no board
    std::vector<int> probed;
    bool found;
    // The base stays at the last address tried, whether or not the board was found there.
    int portAfter;
    // An address that is also a standard one is not tried twice: with 0x278 and 0xD010 here, 0x278
    // appears once in probed.
    std::vector<int> extra = {};  // the backend's addresses beyond the standard ones
};

TEST(ProgrammerBoard, FindBoardSearchOrderAndItsSingleMessage) {
    const SearchCase cases[] = {
        {0x3BC, 0x378, {0x3BC}, false, 0x3BC},
        {0x3BC, 0x3BC, {0x3BC}, true, 0x3BC},
        {0, 0, {0x378, 0x278, 0x3BC}, false, 0x3BC},
        {0, 0x278, {0x378, 0x278}, true, 0x278},
        {0, 0x378, {0x378}, true, 0x378},
        // Add-in cards the backend knows come after the standard addresses, in its order.
        {0, 0xDC00, {0x378, 0x278, 0x3BC, 0xD010, 0xDC00}, true, 0xDC00, {0xD010, 0xDC00, 0xE800}},
        {0, 0, {0x378, 0x278, 0x3BC, 0xD010}, false, 0xD010, {0xD010}},
        {0, 0xD010, {0x378, 0x278, 0x3BC, 0xD010}, true, 0xD010, {0x278, 0xD010}},
        {0, 0x378, {0x378}, true, 0x378, {0xD010}},
        {0x378, 0xD010, {0x378}, false, 0x378, {0xD010}},
        {0xD010, 0xD010, {0xD010}, true, 0xD010, {0xD010}},
    };
    for (const SearchCase& c : cases) {
        PortFixture f;
        for (int base : c.extra) f.port.extra.base[f.port.extra.count++] = base;
        // The loop-back answers only at the board's own address.
        f.port.status = [&](const RecordingPort& p) {
            // Needs both the right base and control bit 1 set, so at other addresses the input
            // looks held high and the second step fails.
            return uint8_t(p.base() == c.boardAt && (p.control & 2) ? 0x80 : 0);
        };
        testing::internal::CaptureStdout();
        EXPECT_EQ(f.board.findBoard(c.configured), c.found);
        const std::string out = testing::internal::GetCapturedStdout();
        // The message comes once after the whole search, not once for each address, and a
        // successful search prints nothing.
        EXPECT_EQ(out, c.found ? "" : "Error: programmer not found !\n");
        EXPECT_EQ(probedPorts(f.port), c.probed);
        EXPECT_EQ(f.parallel.base(), c.portAfter);
    }
}

}  // namespace
