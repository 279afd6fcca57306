// The ports the kernel lists under a fake root: a parallel-port card at 0xD010 is searched
// after the standard addresses and a 16F84A is written through it; the usual failures read
// from the fake /proc and /dev.
#include <gtest/gtest.h>
#include <linux/ppdev.h>
#include <sys/ioctl.h>
#include <strings.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "config/ConfigFiles.h"
#include "ops/ChipSession.h"
#include "ops/algorithms/Registry.h"
#include "port/PpdevAccess.h"
#include "image/HexLoader.h"
#include "ops/Operations.h"
#include "sim/SimBoard.h"
#include "support/Harness.h"

using namespace testing_support;

namespace {

// Outside the three standard addresses, so the search can reach it only through the base address
// listed under the fake root.
constexpr int kCardBase = 0xD010;

// A fake / with the kernel's files for the ports listed (base addresses), and device files.
struct FakeRoot {
    TempDir dir;
    // Writes the two numbers in decimal with a tab between them: 0xD010 becomes "53264", tab,
    // "53256".
    void listPort(int n, int base) {
        const fs::path proc = dir / ("proc/sys/dev/parport/parport" + std::to_string(n));
        fs::create_directories(proc);
        writeFile(proc / "base-addr", std::to_string(base) + "\t" + std::to_string(base - 8) + "\n");
    }
    // The path is relative to the fake root. The file is an ordinary empty one, so with the real
    // calls it can be opened but does not answer as a parallel port.
    void addFile(const std::string& path) {
        fs::create_directories((dir / path).parent_path());
        writeFile(dir / path, "");
    }
};

// The ppdev calls answered by a simulated board on the card's /dev/parport0; the files are
// the fake root's.
struct CardKernel {
    SimBoard* board = nullptr;
    std::string device;
    uint16_t base = kCardBase;
};
// The functions in cardCalls capture nothing and find the board through this pointer. It must be
// set before the access is opened, and it points to a local of the test, so it is valid only while
// that test runs.
CardKernel* card = nullptr;

// A made-up descriptor with no open file behind it; it must not reach a real system call.
constexpr int kCardFd = 7;

// Turns each ppdev request into an access to the simulated board at the register's offset: data at
// the base, status at base + 1, control at base + 2. A PPWCONTROL thus writes to 0xD012.
int cardIoctl(int fd, unsigned long request, void* argument) {
    auto* byte = static_cast<unsigned char*>(argument);
    // The comma expression sets errno and yields -1, the way a failed ioctl reports itself.
    if (fd != kCardFd) return errno = EBADF, -1;
    if (request == PPWDATA) card->board->writeByte(card->base, *byte);
    else if (request == PPWCONTROL) card->board->writeByte(card->base + 2, *byte);
    else if (request == PPRDATA) *byte = card->board->readByte(card->base);
    else if (request == PPRSTATUS) *byte = card->board->readByte(card->base + 1);
    else if (request == PPRCONTROL) *byte = card->board->readByte(card->base + 2);
    return 0;  // claim, release, data direction
}

// Opening, closing and ioctl are simulated, while the last three entries stay the kernel's own and
// read the files under the fake root. The path must match in full, so the device opens only if the
// access puts the root in front of it.
const PpdevSystem cardCalls = {
    [](const char* path, int) { return path == card->device ? kCardFd : (errno = ENOENT, -1); },
    [](int) { return 0; },
    cardIoctl,
    kernelPpdev.readText,
    kernelPpdev.ownerGroup,
    kernelPpdev.anyEntry,
};

// The slots count from 1 up to and including count. Case is ignored, and the result points into
// the table, which must outlive it; null means no such chip.
const ChipDefinition* chipNamed(const ChipTable& table, const char* name) {
    for (int slot = 1; slot <= table.count; ++slot)
        if (strcasecmp(table.slot[slot].name, name) == 0) return &table.slot[slot];
    return nullptr;
}

// Runs the whole path from the listed port to the chip's cells: the access finds the device, the
// board search finds the base address, and the write goes through the simulated ioctl calls.
TEST(KernelPorts, BoardOnACardIsFoundAndAChipWritten) {
    FakeRoot root;
    root.listPort(0, kCardBase);
    root.addFile("dev/parport0");
    SimConfig config;
    config.port = kCardBase;
    SimBoard board(config);
    ASSERT_TRUE(board.open()) << board.failureDetail();
    CardKernel kernel{&board, (root.dir / "dev/parport0").string()};
    card = &kernel;

    PpdevAccess access;
    // The root and the calls have to be in place before open(), which already looks for the
    // device.
    access.setRoot(root.dir.path().c_str());
    access.useSystem(cardCalls);
    ParallelPort port;
    port.attach(&access);
    BoardLines lines{port};
    ProgrammerBoard programmer{lines};
    ASSERT_TRUE(port.open()) << access.failureDetail();
    // 0 means no configured port: the standard addresses are tried first and find nothing, then
    // the card's address follows.
    ASSERT_TRUE(programmer.findBoard(0));
    EXPECT_EQ(port.base(), kCardBase);
    programmer.powerDown();  // as start-up leaves the lines

    ProgrammerSettings settings;
    ChipTable table;
    ASSERT_TRUE(loadConfiguration((std::string(TOLBRUN_BUILD_DIR) + "/").c_str(), settings, table, coreOfFamily));
    const ChipDefinition* chip = chipNamed(table, "16F84A");
    ASSERT_NE(chip, nullptr);
    MemoryImages images;
    images.clear();
    ASSERT_TRUE(loadHexFile(fixture("blink84").c_str(), *chip, images));
    ChipSession chipSession(settings, *chip, images, lines, programmer);
    Session& session = chipSession.session();
    // Writing and verifying report on standard output, which is collected for the check of the
    // closing message and for the failure texts.
    testing::internal::CaptureStdout();
    writeChip(session);
    verifyChip(session);
    const std::string out = testing::internal::GetCapturedStdout();
    port.close();
    port.attach(nullptr);

    EXPECT_NE(out.find("Writing complete."), std::string::npos) << out;
    EXPECT_EQ(session.tally.errorTotal, 0) << out;
    // Counts the compared cells, because an image without any would otherwise pass the loop
    // unnoticed.
    int programmed = 0;
    for (const MemoryCell& cell : images.program)
        if (cell.present) {
            // Compares with the simulated chip's own memory, so the result does not depend on what
            // verifyChip read back over the lines.
            EXPECT_EQ(board.chip()->cell(static_cast<uint32_t>(cell.address)), cell.value) << cell.address;
            ++programmed;
        }
    EXPECT_GT(programmed, 0);
    EXPECT_TRUE(board.violations().empty()) << testing::PrintToString(board.violations());
}

// Uses the real system calls, with only the root replaced. A listed port without its device file
// gives the same advice as no port at all.
TEST(KernelPorts, FailuresReadFromTheFakeRoot) {
    const std::string noDriver =
        "No parallel port device (/dev/parport*): load the drivers (sudo modprobe -a parport_pc ppdev).";
    struct Case {
        const char* what;
        std::vector<int> listed;
        std::vector<std::string> files;
        std::string detail;
    } cases[] = {
        {"nothing at all", {}, {}, noDriver},
        {"parport_pc without ppdev", {kCardBase}, {}, noDriver},
        {"a USB printer cable", {}, {"dev/usb/lp0"},
         "Only a USB printer port (/dev/usb/lp*) here: a USB printer cable cannot drive the board's lines; a "
         "PCI/PCIe parallel port card or a board-side USB adapter is needed."},
        {"a device file that is no port", {0x378}, {"dev/parport0"},
         "/dev/parport0 is no parallel port device: name one of the /dev/parport* devices "
         "(access=ppdev:/dev/parportN)."},
    };
    for (const Case& c : cases) {
        FakeRoot root;
        // The position in the list becomes the parport number, so a single entry is parport0.
        for (size_t n = 0; n < c.listed.size(); ++n) root.listPort(static_cast<int>(n), c.listed[n]);
        for (const std::string& file : c.files) root.addFile(file);
        PpdevAccess access;
        access.setRoot(root.dir.path().c_str());
        EXPECT_FALSE(access.open()) << c.what;
        // Only the beginning is compared, which leaves room for further text after the advice.
        EXPECT_EQ(std::string(access.failureDetail()).substr(0, c.detail.size()), c.detail) << c.what;
    }
}

// /dev/null opens, but the parallel-port driver does not know it.
TEST(KernelPorts, ADeviceThatIsNoPortIsSaidSo) {
    PpdevAccess access;
    access.setDevice("/dev/null");
    EXPECT_FALSE(access.open());
    EXPECT_STREQ(access.failureDetail(), "/dev/null is no parallel port device: name one of the /dev/parport* "
                                         "devices (access=ppdev:/dev/parportN).");
}

}  // namespace
