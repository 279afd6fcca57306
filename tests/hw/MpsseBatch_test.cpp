// The encoder of the FTDI backend: register writes, timing reads and samples against the
// MPSSE bytes they become; the answers against the slot values and the accesses seen.
#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "port/MpsseBatch.h"

namespace {

constexpr uint16_t kBase = 0x378;

struct Access {
    char kind;  // 'w' write, 't' timing read, 's' sample, 'r' read of a written register
    int reg;
    int value;  // written value, or the slot
};

struct Case {
    const char* name;
    std::vector<Access> accesses;
    bool fence;
    std::vector<uint8_t> bytes;
};

void add(MpsseBatch& batch, const Access& a) {
    if (a.kind == 'w') ASSERT_TRUE(batch.write(a.reg, static_cast<uint8_t>(a.value)));
    else if (a.kind == 's') ASSERT_TRUE(batch.read(a.reg, a.value));
    else ASSERT_TRUE(batch.read(a.reg, MpsseBatch::kNoSlot));
}

TEST(MpsseBatch, AccessesBecomeTheseBytes) {
    const Case cases[] = {
        {"clock and data pins high: control bits clear", {{'w', 2, 0x00}}, false, {0x80, 0x03, 0x1B}},
        {"clock and data pins low", {{'w', 2, 0x03}}, false, {0x80, 0x00, 0x1B}},
        {"potentiometer clock follows its bit", {{'w', 2, 0x07}}, false, {0x80, 0x08, 0x1B}},
        {"clock low, data high", {{'w', 2, 0x01}}, false, {0x80, 0x02, 0x1B}},
        {"switch lines on ACBUS0..3", {{'w', 0, 0x05}}, false, {0x82, 0x05, 0x3F}},
        {"potentiometer select and data on ACBUS4, 5", {{'w', 0, 0xCA}}, false, {0x82, 0x3A, 0x3F}},
        {"data bits 4, 5 reach no pin", {{'w', 0, 0x30}}, false, {0x82, 0x00, 0x3F}},
        {"timing reads and a sample, then send immediate",
         {{'t', 1, 0}, {'t', 1, 0}, {'s', 1, 7}},
         false,
         {0x81, 0x81, 0x81, 0x87}},
        {"a fence after the last write", {{'w', 2, 0x02}}, true, {0x80, 0x01, 0x1B, 0x83, 0x87}},
        {"no fence after a read", {{'w', 2, 0x02}, {'t', 1, 0}}, true, {0x80, 0x01, 0x1B, 0x81, 0x87}},
        {"a read of a written register sends nothing",
         {{'w', 0, 0x01}, {'r', 0, 0}, {'r', 2, 0}},
         false,
         {0x82, 0x01, 0x3F}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MpsseBatch batch;
        batch.bufferOn = true;
        for (const Access& a : c.accesses) add(batch, a);
        batch.finish(c.fence);
        EXPECT_EQ(batch.commands(), c.bytes);
    }
}

TEST(MpsseBatch, TheBufferLineAndTheReleaseOfEveryPin) {
    MpsseBatch batch;
    batch.control = 0x03;
    ASSERT_TRUE(batch.write(0, 0x00));
    ASSERT_TRUE(batch.setBuffer(true));
    ASSERT_TRUE(batch.setBuffer(false));
    ASSERT_TRUE(batch.releasePins());
    batch.finish(false);
    const std::vector<uint8_t> expected = {0x82, 0x00, 0x3F, 0x80, 0x00, 0x1B, 0x80, 0x10, 0x1B,
                                           0x80, 0x00, 0x00, 0x82, 0x00, 0x00};
    EXPECT_EQ(batch.commands(), expected);
}

class Seen : public AccessWatcher {
public:
    void accessed(uint16_t address, uint8_t value) override { order.emplace_back(address, value); }
    std::vector<std::pair<uint16_t, uint8_t>> order;
};

// ADBUS2 high is data in high: status bit 7 clear; bits 3 to 6 read high as on a port.
TEST(MpsseBatch, AnswersBecomeSlotValuesAndTheAccessesInOrder) {
    MpsseBatch batch;
    batch.bufferOn = true;
    ASSERT_TRUE(batch.write(2, 0x00));
    ASSERT_TRUE(batch.read(1, 0));
    ASSERT_TRUE(batch.read(1, MpsseBatch::kNoSlot));
    ASSERT_TRUE(batch.read(1, 5));
    ASSERT_TRUE(batch.write(0, 0x41));
    ASSERT_TRUE(batch.read(0, 6));
    batch.finish(true);
    ASSERT_EQ(batch.answersDue(), 4u);  // three status reads and the fence
    const uint8_t answers[] = {0x07, 0x03, 0x1C, 0x11};
    uint8_t slots[8] = {};
    Seen seen;
    batch.deliver(answers, slots, 8, &seen, kBase);
    EXPECT_EQ(slots[0], 0x78);
    EXPECT_EQ(slots[5], 0x78);
    EXPECT_EQ(slots[6], 0x41);
    const std::vector<std::pair<uint16_t, uint8_t>> expected = {
        {0x37A, 0x00}, {0x379, 0x78}, {0x379, 0xF8}, {0x379, 0x78}, {0x378, 0x41}, {0x378, 0x41}};
    EXPECT_EQ(seen.order, expected);
    EXPECT_EQ(batch.lastRead(), 0x41);
    EXPECT_TRUE(batch.empty());
}

// Without answers (the adapter is gone) every read gives 0xFF.
TEST(MpsseBatch, NoAnswersGiveOpenLines) {
    MpsseBatch batch;
    ASSERT_TRUE(batch.read(1, 2));
    batch.finish(false);
    uint8_t slots[4] = {};
    batch.deliver(nullptr, slots, 4, nullptr, kBase);
    EXPECT_EQ(slots[2], 0xFF);
}

// The answers stay below the chip's FIFO; commands without answers go up to one write.
TEST(MpsseBatch, AnswersStayBelowTheFifo) {
    for (size_t fifo : {1024u, 4096u}) {
        MpsseBatch reads(fifo), writes(fifo);
        size_t n = 0;
        while (reads.read(1, MpsseBatch::kNoSlot)) ++n;
        reads.finish(true);
        EXPECT_LT(reads.answersDue(), fifo);
        EXPECT_GT(n, fifo - 8);
        EXPECT_TRUE(reads.write(2, 0x01)) << "a write asks for no answer";
        while (writes.write(2, 0x01)) {
        }
        writes.finish(true);
        EXPECT_LE(writes.commands().size(), MpsseBatch::kStreamBytes);
        EXPECT_GT(writes.commands().size(), MpsseBatch::kStreamBytes - 8);
        EXPECT_EQ(writes.answersDue(), 1u);
    }
}

}  // namespace
