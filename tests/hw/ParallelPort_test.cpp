/*
 * Checks the register layer of the parallel port against a port that records each access. The
 * register tests act through f.parallel and then compare what f.port recorded, so the number and
 * order of accesses count as well as the values. Writes come from shadow values kept in memory,
 * reads are masked by register, and the backend is told of each base address. The delay tests at
 * the end need no port and measure with the platform's counter.
 */
#include "port/ParallelPort.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "hw/RecordingPort.h"

using testing_support::PortFixture;

namespace {

TEST(ParallelPort, SetAndClearWriteTheShadowWithTheOneLineChanged) {
    PortFixture f;
    f.parallel.writeRegister(kDataRegister, 0x0F);
    f.parallel.setBit(kDataRegister, 6);
    EXPECT_EQ(f.parallel.dataShadow, 0x4F);
    f.parallel.clearBit(kDataRegister, 0);
    // 0x0F with bit 6 set is 0x4F, and without bit 0 it is 0x4E. Other lines keep their state
    // because the shadow supplies them, without a read of the port.
    EXPECT_EQ(f.port.writes(kDataRegister), (std::vector<int>{0x0F, 0x4F, 0x4E}));
    EXPECT_EQ(f.port.reads(), 0);
}

TEST(ParallelPort, ControlStartsFromZeroWhateverThePortHeld) {
    PortFixture f;
    f.port.control = 0xE5;
    // The shadow starts at 0, so this writes 0x00 and not 0xE5 with a bit cleared.
    f.parallel.clearBit(kControlRegister, 1);
    f.parallel.setBit(kControlRegister, 1);
    EXPECT_EQ(f.port.writes(kControlRegister), (std::vector<int>{0x00, 0x02}));
    EXPECT_EQ(f.port.events[0].address, 0x37A);
    EXPECT_EQ(f.port.reads(), 0);
}

TEST(ParallelPort, StatusRegisterIsNeverWritten) {
    PortFixture f;
    f.parallel.writeRegister(kDataRegister, 0x12);
    f.parallel.writeRegister(kControlRegister, 0x04);
    f.parallel.setBit(kStatusRegister, 3);
    f.parallel.clearBit(kStatusRegister, 3);
    f.parallel.writeRegister(kStatusRegister, 0xFF);
    // Just the two writes above count; the three attempts on the status register leave both
    // shadows as they were.
    EXPECT_EQ(f.port.writeCount(), 2);
    EXPECT_EQ(f.parallel.dataShadow, 0x12);
    EXPECT_EQ(f.parallel.controlShadow, 0x04);
}

TEST(ParallelPort, ShadowKeepsTheFullValueAndOnlyTheLowByteReachesThePort) {
    PortFixture f;
    f.parallel.writeRegister(kDataRegister, 0x1234);
    EXPECT_EQ(f.parallel.dataShadow, 0x1234);
    EXPECT_EQ(f.port.writes(kDataRegister), (std::vector<int>{0x34}));
}

// The status register loses its low three bits, 0x87 giving 0x80. The control register loses its
// high ones, so bit 7 of 0xE3 tests as 0; the data register comes back whole.
TEST(ParallelPort, ReadsAreMaskedByRegister) {
    struct Case {
        int reg;
        uint8_t raw;
        int value;
        int bit7;
    } cases[] = {{kStatusRegister, 0x87, 0x80, 1}, {kStatusRegister, 0x7F, 0x78, 0},
                 {kControlRegister, 0xE3, 0x03, 0}, {kDataRegister, 0xA5, 0xA5, 1}};
    for (const Case& c : cases) {
        PortFixture f;
        f.port.data = f.port.control = c.raw;
        f.port.status = [&](const auto&) { return c.raw; };
        EXPECT_EQ(f.parallel.readRegister(c.reg), c.value) << c.reg << " " << int(c.raw);
        EXPECT_EQ(f.parallel.testBit(c.reg, 7), c.bit7);
        EXPECT_EQ(f.port.events.back().address, 0x378 + c.reg);
    }
}

TEST(ParallelPort, EveryAccessReadsThePortAddressAfresh) {
    PortFixture f;
    f.parallel.setBit(kDataRegister, 0);
    // Takes effect with the next access: control is then at 0x278 + 2 and status at 0x278 + 1.
    f.parallel.setBase(0x278);
    f.parallel.setBit(kControlRegister, 0);
    f.parallel.testBit(kStatusRegister, 7);
    ASSERT_EQ(f.port.events.size(), 3u);
    EXPECT_EQ(f.port.events[0].address, 0x378);
    EXPECT_EQ(f.port.events[1].address, 0x27A);
    EXPECT_EQ(f.port.events[2].address, 0x279);
}

TEST(ParallelPort, BackendLearnsTheBaseAtAttachAndAtEachChange) {
    PortFixture f;
    EXPECT_EQ(f.port.selectedBases, (std::vector<int>{0x378}));
    f.parallel.setBase(0x3BC);
    EXPECT_EQ(f.parallel.base(), 0x3BC);
    EXPECT_EQ(f.port.selectedBases, (std::vector<int>{0x378, 0x3BC}));
    // Without a backend the new base is only remembered, and it is announced when one is attached
    // again.
    f.parallel.attach(nullptr);
    f.parallel.setBase(0x278);
    EXPECT_EQ(f.port.selectedBases.size(), 2u) << "no backend, nothing announced";
    f.parallel.attach(&f.port);
    EXPECT_EQ(f.port.selectedBases, (std::vector<int>{0x378, 0x3BC, 0x278}));
    EXPECT_TRUE(f.port.events.empty()) << "choosing the base touches no register";
}

TEST(ParallelPort, OpenAndCloseReachTheBackendOnce) {
    PortFixture f;
    EXPECT_TRUE(f.parallel.open());
    EXPECT_TRUE(f.parallel.isOpen());
    EXPECT_TRUE(f.parallel.close());
    // Closing a closed port succeeds without a second call to the backend, and the same holds
    // after a failed open.
    EXPECT_TRUE(f.parallel.close());
    EXPECT_EQ(f.port.opens, 1);
    EXPECT_EQ(f.port.closes, 1);
    f.port.openResult = false;
    EXPECT_FALSE(f.parallel.open());
    EXPECT_FALSE(f.parallel.isOpen());
    EXPECT_TRUE(f.parallel.close());
    EXPECT_EQ(f.port.closes, 1);
}

double elapsedMs(int ms) {
    const int64_t start = platform::counterNow();
    delayMs(ms);
    return static_cast<double>(platform::counterNow() - start) * 1000.0 /
           static_cast<double>(platform::counterFrequency());
}

TEST(DelayMs, NeverReturnsEarly) {
    const int64_t frequency = platform::counterFrequency();
    // The division drops the fraction of a tick, so one tick is added for each millisecond. At
    // 1,000,000 ticks a second, 2 ms must take at least 2 * 1001 = 2002 ticks.
    const int64_t ticksPerMs = frequency / 1000;
    for (int ms : {1, 2, 7, 20}) {
        const int64_t start = platform::counterNow();
        delayMs(ms);
        EXPECT_GE(platform::counterNow() - start, ms * (ticksPerMs + 1)) << ms;
    }
}

// The best of a few calls, so that a busy machine's preemption cannot fail it.
TEST(DelayMs, ZeroAndNegativeReturnAtOnce) {
    for (int ms : {0, -1, -1000}) {
        double best = elapsedMs(ms);
        for (int i = 0; i < 4; ++i) best = std::min(best, elapsedMs(ms));
        EXPECT_LT(best, 0.5) << ms;
    }
}

}  // namespace
