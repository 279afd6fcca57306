// Interrupts in the middle of port traffic: the board is powered down from the shadows.
#include "board/Shutdown.h"

#include <gtest/gtest.h>
#include <signal.h>

#include <cstdio>

#include "port/ParallelPort.h"
#include "port/PortBackends.h"

namespace {

// Prints every access on standard error; can raise a signal from inside a write, as if it
// arrived while the backend was busy.
class Printing : public PortAccess {
public:
    int raiseAt = -1;  // the write (counted from 0) that is interrupted
    bool open() override { return true; }
    void close() override { fprintf(stderr, "close "); }
    uint8_t readByte(uint16_t) override { return 0; }
    void writeByte(uint16_t address, uint8_t value) override {
        fprintf(stderr, "W%03x=%02x ", address, value);
        if (writes++ == raiseAt) {
            raise(SIGINT);
            fprintf(stderr, "returned ");
        }
    }

private:
    int writes = 0;
};

// A powered chip (pinout 1, potentiometer select high), clock and data lines high.
void poweredBoard(Printing& port, ParallelPort& parallel) {
    parallel.setBase(0x378);
    parallel.attach(&port);
    ASSERT_TRUE(parallel.open());
    parallel.dataShadow = 0x45;
    parallel.controlShadow = 0x00;
    installInterruptShutdown(parallel);
}

// The clock goes low before the data line.
const char kPowerDown[] = "W37a=01 W37a=03 W378=41 W378=41 W378=40 W378=40 close ";

TEST(InterruptShutdown, SignalDuringABackendCallWaitsForItsEnd) {
    EXPECT_EXIT(
        {
            Printing port;
            ParallelPort parallel;
            port.raiseAt = 0;
            poweredBoard(port, parallel);
            parallel.setBit(kControlRegister, 0);
            fprintf(stderr, "went on");
            _exit(0);
        },
        testing::ExitedWithCode(kExitInterrupted),
        std::string("^W37a=01 returned W37a=01 W37a=03 W378=41 W378=41 W378=40 W378=40 close $"));
}

TEST(InterruptShutdown, SignalBetweenCallsActsAtOnce) {
    EXPECT_EXIT(
        {
            Printing port;
            ParallelPort parallel;
            poweredBoard(port, parallel);
            raise(SIGTERM);
            fprintf(stderr, "went on");
            _exit(0);
        },
        testing::ExitedWithCode(kExitInterrupted), std::string("^") + kPowerDown + "$");
}

TEST(InterruptShutdown, AfterTheCloseNothingIsWritten) {
    EXPECT_EXIT(
        {
            Printing port;
            ParallelPort parallel;
            poweredBoard(port, parallel);
            parallel.close();
            raise(SIGHUP);
            _exit(0);
        },
        testing::ExitedWithCode(kExitInterrupted), "^close $");
}

}  // namespace
