// The serial programming protocol of the 14-bit parts of families 5 to 7 (16F627A/628A/648A,
// 12F683/16F684/16F688, 16F88x; 16F87xA; 16F87/88, 16F818/819): row latches, program-only and
// erase-and-program cycles, programming ended by a command, bulk, row and chip erases,
// calibration words and code protection.
#pragma once
#include "sim/Pic14Serial.h"

class Pic14FlashProtocol : public Pic14Serial {
public:
    using Pic14Serial::Pic14Serial;

private:
    static constexpr int kMaxLatch = 8;

    int family() const { return socket.chip.type().family; }
    const FlashFacts& facts() const { return *socket.chip.type().flash; }
    void reset() override;
    void command(SimClock::time_point now, int code) override;
    void loaded(int code, int value) override;
    bool knows(int code) const;
    int readValue(int code) const override;
    // Command 8 (timed false) or 24 (timed true).
    void beginProgramming(SimClock::time_point now, bool timed);
    void programData(SimClock::time_point now, int endCode);
    void programWords(SimClock::time_point now, bool timed, int endCode);
    void bulkErase(SimClock::time_point now, int code, int endCode);
    void rowErase(SimClock::time_point now);
    void chipErase(SimClock::time_point now);
    void startErase(SimClock::time_point now, double ms, const char* what, std::function<void()> erase,
                    int endCode = -1);
    // Stores a word as a cycle leaves it, unless protection or the address forbids it.
    void writeWord(uint32_t address, int value);

    int latch[kMaxLatch] = {};
    bool latched[kMaxLatch] = {};
    int dataLatch = 0xFF;
    bool lastLoadData = false;
    int armedErase = -1;  // families 6, 7: Bulk Erase 9 or 11 waiting for its Begin Programming
};
