// Serial programming protocol of the target chips, bit by bit over the board's lines.
#pragma once
#include "board/BoardLines.h"

enum class MemorySpace { none = 0, program = 1, data = 2, config = 3 };

// How the hold of a PIC18 programming NOP is timed.
enum class Hold {
    clockHigh,   // the fourth clock stays high for the whole time
    afterClock,  // the fourth clock pulses, then the time passes
};

// How commands and data are framed on the wire for one programming algorithm.
struct Framing {
    int commandBits = 6;          // 6 (14-bit core) or 4 (PIC18)
    bool byteReads = false;       // PIC18: 16 data bits as given, reads of 8 bits after 8 clocks
    bool endProgramming = false;  // programming ended by End Programming (14-bit)
};

class SerialProgrammer {
public:
    explicit SerialProgrammer(BoardLines& lines) : lines(lines) {}
    virtual ~SerialProgrammer() = default;
    void setDelay(int count);
    void setFraming(const Framing& value);
    void setSpace(MemorySpace value);
    void clockDelay(int n);
    void sendCommand(int command);
    void sendCommandWithData(int command, int data);
    int readData(int command);
    // Reads whose values are looked at later, so that a port that gathers its accesses sends
    // them together: read n (1 .. kLaterReads) of command now, its value afterwards (the
    // family's word or byte, as readData gives it).
    static constexpr int kLaterReads = 48;
    void readLater(int command, int n);
    int laterValue(int n);
    int readWord();
    int advanceAndRead(int n);
    void programWord(int value, int ms);
    void advanceAndProgram(int value, int ms, int n);
    void incrementAddress();
    void setTablePointer(int address);
    // From a pointer known to stand at from (-1: unknown), loads only the bytes of to that differ.
    void moveTablePointer(int from, int to);
    // lowUs: the clock stays low that long after a clockHigh hold, before the next clock.
    void programHold(Hold mode, int ms, int lowUs = 0);
    // PIC18: one core instruction.
    void core(int instruction);

    int delayCount = 2;
    Framing framing;
    MemorySpace space = MemorySpace::none;

private:
    // One bit cell out, one read cell in (its sample into slot), one clock pulse with data unchanged.
    void sendBit(int bit);
    static constexpr int kReadBits = 16;
    void readBit(int slot);
    void pulseClock();

    BoardLines& lines;
};
