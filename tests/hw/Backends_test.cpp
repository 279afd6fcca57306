/*
 * Checks the backends that carry port reads and writes to a parallel port, without needing a real
 * one. The ppdev tests swap the system calls for lambdas that work on an in-memory kernel, reached
 * through one global pointer that must be set before the backend opens. The library tests load a
 * stub shared library and compare the log it keeps. The later tests check how a configuration
 * value picks a backend, that a process without capabilities is refused direct access, and that a
 * trace wrapper passes accesses on while it writes a value change dump, which is parsed back here.
 */
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <linux/ppdev.h>
#include <linux/capability.h>
#include <sys/ioctl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <map>
#include <set>
#include <sstream>
#include <string>

#include "board/BoardLines.h"
#include "port/DirectAccess.h"
#include "port/InpOutAccess.h"
#include "port/LibraryAccess.h"
#include "port/PortBackends.h"
#include "port/PpdevAccess.h"
#include "hw/RecordingPort.h"
#include "port/TraceAccess.h"
#include "support/Harness.h"

using testing_support::PortFixture;
using testing_support::RecordingPort;

namespace {

// A stand-in for the kernel's parallel-port devices: /proc base addresses, device files
// with their open errors, and the registers behind each open descriptor.
struct FakeKernel {
    std::map<std::string, std::string> proc;    // path -> contents
    std::map<std::string, int> openError;       // device -> errno (absent: opens)
    std::map<std::string, std::string> groups;  // device -> owning group
    std::set<std::string> files;                // /dev entries
    // Errno that a PPCLAIM fails with; 0 lets claims succeed. It applies to whichever device is
    // claimed, unlike openError, which is set per path.
    int claimError = 0;
    struct Device {
        std::string path;
        uint8_t data = 0, control = 0, status = 0x87;
        // Open and claimed are tracked apart: close clears the first, PPRELEASE the second. A
        // descriptor closed without a release therefore still shows as claimed.
        bool claimed = false, open = true, forward = false;
    };
    // Keyed by descriptor. Entries stay after close, so a test can still look at the final
    // registers and flags of a closed device.
    std::map<int, Device> fds;
    // Opens, closes, claims, releases and register writes in the order they came. Register reads
    // and PPDATADIR leave no entry, so expected lists do not mention them.
    std::vector<std::string> calls;
    // Counts up on successful opens alone, so the first device that opens is 10, the next 11,
    // whatever was refused in between.
    int nextFd = 10;

    // Lists port n the way the proc file does, in decimal with a tab: listPort(0, 0x378) stores
    // "888\t1912\n", where 1912 is 0x378 + 0x400.
    void listPort(int n, int base) {
        proc["/proc/sys/dev/parport/parport" + std::to_string(n) + "/base-addr"] =
            std::to_string(base) + "\t" + std::to_string(base + 0x400) + "\n";
    }
};

// The lambdas below capture nothing, so they find their state through this pointer. It has to name
// a living FakeKernel whenever a backend using fakeCalls opens, reads, writes or closes.
FakeKernel* kernel = nullptr;

// The entries are positional: open, close, ioctl, read a proc file, name the owning group of a
// device, and tell whether a directory has an entry with a given prefix.
const PpdevSystem fakeCalls = {
    [](const char* path, int) {
        // Logged before the error lookup, so a refused open shows up in calls too.
        kernel->calls.push_back(std::string("open ") + path);
        auto error = kernel->openError.find(path);
        if (error != kernel->openError.end()) {
            errno = error->second;
            return -1;
        }
        // Indexing the map creates the Device with its default registers, and the number is then
        // used up by the return.
        kernel->fds[kernel->nextFd].path = path;
        return kernel->nextFd++;
    },
    [](int fd) {
        // at() throws for a descriptor that was not handed out, so a stray close ends the test
        // instead of passing unnoticed.
        kernel->calls.push_back("close " + kernel->fds.at(fd).path);
        kernel->fds.at(fd).open = false;
        return 0;
    },
    [](int fd, unsigned long request, void* argument) {
        auto& d = kernel->fds.at(fd);
        // The register requests pass a single byte; PPDATADIR passes an int and casts the argument
        // for itself.
        auto* byte = static_cast<unsigned char*>(argument);
        char text[64];
        if (request == PPCLAIM) {
            snprintf(text, sizeof text, "claim %s", d.path.c_str());
            kernel->calls.push_back(text);
            // The attempt is already logged here and claimed stays false, so later register
            // requests on this descriptor fail as well.
            if (kernel->claimError) {
                errno = kernel->claimError;
                return -1;
            }
            d.claimed = true;
        } else if (request == PPRELEASE) {
            kernel->calls.push_back("release " + d.path);
            d.claimed = false;
        } else if (request == PPDATADIR) {
            // For ppdev a direction of 0 means forward, with the computer driving the data lines;
            // any other value means reverse.
            d.forward = *static_cast<int*>(argument) == 0;
        } else if (!d.claimed) {
            // Register access needs a claim first. The branches below are reached with a claimed
            // descriptor only, so a backend that skips PPCLAIM gets EINVAL here.
            errno = EINVAL;
            return -1;
        } else if (request == PPWDATA) {
            d.data = *byte;
            snprintf(text, sizeof text, "data %02x", *byte);
            kernel->calls.push_back(text);
        } else if (request == PPWCONTROL) {
            d.control = *byte;
            snprintf(text, sizeof text, "control %02x", *byte);
            kernel->calls.push_back(text);
        } else if (request == PPRDATA) {
            *byte = d.data;
        } else if (request == PPRCONTROL) {
            *byte = d.control;
        } else if (request == PPRSTATUS) {
            *byte = d.status;
        } else {
            // A request without a branch above fails even on a claimed descriptor. A backend that
            // starts to use another ioctl needs a branch for it here.
            errno = EINVAL;
            return -1;
        }
        return 0;
    },
    [](const char* path, char* buf, size_t size) {
        auto it = kernel->proc.find(path);
        if (it == kernel->proc.end()) return false;
        // Cuts the text to the caller's buffer and terminates it, so a long entry cannot run past
        // size.
        snprintf(buf, size, "%s", it->second.c_str());
        return true;
    },
    [](const char* path, char* buf, size_t size) {
        auto it = kernel->groups.find(path);
        // A device without an entry in groups has an unknown owner; the "no rights, group unknown"
        // case relies on this.
        if (it == kernel->groups.end()) return false;
        snprintf(buf, size, "%s", it->second.c_str());
        return true;
    },
    [](const char* dir, const char* prefix) {
        // Joins directory and prefix and compares from position 0: "/dev" with "parport" gives
        // "/dev/parport", which "/dev/parport0" matches. Only files is consulted, so a device may
        // be openable and yet not be found here.
        const std::string start = std::string(dir) + "/" + prefix;
        for (const std::string& file : kernel->files)
            if (file.rfind(start, 0) == 0) return true;
        return false;
    },
};

struct PpdevFixture {
    // Declared before access and so destroyed after it: the fake outlives the backend that calls
    // into it.
    FakeKernel fake;
    PpdevAccess access;
    explicit PpdevFixture(int port, const char* device = "") {
        // Comes first so that the calls installed below already have a kernel to work on. Tests
        // fill in ports and errors after construction, before they call open().
        kernel = &fake;
        access.setPort(port);
        access.useSystem(fakeCalls);
        access.setDevice(device);
    }
};

// Two ports are listed, but just the one whose base matches the configured 0x278 is opened. It is
// the first successful open, hence descriptor 10.
TEST(PpdevAccess, ConfiguredAddressUsesTheListedDeviceWithRawRegisters) {
    PpdevFixture f(0x278);
    f.fake.listPort(0, 0x378);
    f.fake.listPort(1, 0x278);
    ASSERT_TRUE(f.access.open()) << f.access.failureDetail();
    f.access.writeByte(0x278, 0x5A);
    f.access.writeByte(0x27A, 0x0B);
    f.access.writeByte(0x279, 0x11);  // status: not writable
    EXPECT_EQ(f.access.readByte(0x279), 0x87);
    EXPECT_EQ(f.access.readByte(0x27A), 0x0B);
    EXPECT_EQ(f.access.readByte(0x278), 0x5A);
    EXPECT_EQ(f.access.readByte(0x379), 0xFF) << "a port not opened is an empty bus";
    EXPECT_TRUE(f.fake.fds.at(10).forward);
    f.access.close();
    // The 0x11 written to the status register has left no entry, and the release comes before the
    // close.
    EXPECT_EQ(f.fake.calls, (std::vector<std::string>{"open /dev/parport1", "claim /dev/parport1", "data 5a",
                                                      "control 0b", "release /dev/parport1",
                                                      "close /dev/parport1"}));
}

// The descriptors 10, 11 and 12 follow the parport numbers. Addresses are routed by base: 0x37A is
// 0x378 + 2 and reaches parport2, 0x3BE is 0x3BC + 2 and reaches parport0, even after selectBase
// chose another port.
TEST(PpdevAccess, WithoutAConfiguredPortEveryListedPortIsOpened) {
    PpdevFixture f(0);
    f.fake.listPort(0, 0x3BC);
    f.fake.listPort(1, 0xD000);
    f.fake.listPort(2, 0x378);
    ASSERT_TRUE(f.access.open());
    f.access.selectBase(0x378);  // the board search settled on 0x378
    f.access.writeByte(0x37A, 0x03);
    f.access.writeByte(0x3BE, 0x01);
    EXPECT_EQ(f.fake.fds.at(10).path, "/dev/parport0");
    EXPECT_EQ(f.fake.fds.at(10).control, 0x01);
    EXPECT_EQ(f.fake.fds.at(11).path, "/dev/parport1");
    // Nothing was written near 0xD000, so this control register keeps its initial 0.
    EXPECT_EQ(f.fake.fds.at(11).control, 0x00);
    EXPECT_EQ(f.fake.fds.at(12).path, "/dev/parport2");
    EXPECT_EQ(f.fake.fds.at(12).control, 0x03);
    f.access.close();
    // Close has to release and close the ports that were not selected as well.
    for (auto& [fd, d] : f.fake.fds) EXPECT_FALSE(d.open || d.claimed) << d.path;
}

// No port is listed in proc here: the name alone picks the device, and the registers are counted
// from the configured base, so 0x3BD is status and 0x3BE control.
TEST(PpdevAccess, NamedDeviceServesEveryAddress) {
    PpdevFixture f(0x3BC, "/dev/parport7");
    ASSERT_TRUE(f.access.open());
    f.access.writeByte(0x3BC, 0x0F);
    f.access.writeByte(0x3BE, 0x02);
    f.fake.fds.at(10).status = 0x78;
    EXPECT_EQ(f.access.readByte(0x3BD), 0x78);
    EXPECT_EQ(f.fake.fds.at(10).data, 0x0F);
    EXPECT_EQ(f.fake.fds.at(10).control, 0x02);
    EXPECT_EQ(f.fake.calls.front(), "open /dev/parport7");
}

TEST(PpdevAccess, ThroughTheParallelPortOneIoctlPerLineChange) {
    PpdevFixture f(0x378);
    f.fake.listPort(0, 0x378);
    ParallelPort parallel;
    parallel.setBase(0x378);
    parallel.attach(&f.access);
    // Bits are changed in these shadow copies before the whole byte is written. Starting from 0
    // gives exact bytes: control bit 1 makes 02, adding bit 0 makes 03, and data bit 6 makes 40.
    parallel.controlShadow = parallel.dataShadow = 0;
    ASSERT_TRUE(parallel.open());
    parallel.setBit(kControlRegister, 1);
    parallel.setBit(kControlRegister, 0);
    parallel.setBit(kDataRegister, 6);
    // The fake's status is 0x87, whose bit 7 is set. The read is not logged, so it does not appear
    // in the list below.
    EXPECT_EQ(parallel.testBit(kStatusRegister, 7), 1);
    parallel.close();
    parallel.attach(nullptr);
    EXPECT_EQ(f.fake.calls, (std::vector<std::string>{"open /dev/parport0", "claim /dev/parport0", "control 02",
                                                      "control 03", "data 40", "release /dev/parport0",
                                                      "close /dev/parport0"}));
}

// A refused port at a non-standard address is skipped without failing the open or leaving a
// failure text. Of the two extra addresses, 0xD010 opens and 0xE800 does not, so one extra base
// remains.
TEST(PpdevAccess, KernelPortsBeyondTheStandardOnesJoinTheSearch) {
    PpdevFixture f(0);
    f.fake.listPort(0, 0xD010);
    f.fake.listPort(1, 0x378);
    f.fake.listPort(2, 0xE800);
    f.fake.proc["/proc/sys/dev/parport/parport3/base-addr"] = "65536 0\n";  // no I/O address
    f.fake.openError["/dev/parport2"] = EACCES;  // not a standard address: left out
    ASSERT_TRUE(f.access.open()) << f.access.failureDetail();
    EXPECT_STREQ(f.access.failureDetail(), "");
    const ExtraBases extra = f.access.extraBases();
    ASSERT_EQ(extra.count, 1);
    EXPECT_EQ(extra.base[0], 0xD010);
    f.access.writeByte(0xD012, 0x02);
    f.access.writeByte(0x378, 0x41);
    EXPECT_EQ(f.fake.fds.at(10).path, "/dev/parport0");
    // 0xD012 is 0xD010 + 2, the control register of the extra port.
    EXPECT_EQ(f.fake.fds.at(10).control, 0x02);
    EXPECT_EQ(f.fake.fds.at(11).data, 0x41);
    f.access.close();
}

TEST(PpdevAccess, FailuresNameTheCauseAndWhatToDo) {
    const std::string noDriver =
        "No parallel port device (/dev/parport*): load the drivers (sudo modprobe -a parport_pc ppdev).";
    // Like noDriver, this text is used on its own or behind "... does not exist. " when a device
    // was named.
    const std::string usbOnly =
        "Only a USB printer port (/dev/usb/lp*) here: a USB printer cable cannot drive the board's lines; a "
        "PCI/PCIe parallel port card or a board-side USB adapter is needed.";
    struct Case {
        const char* what;
        int port;
        // Runs after the fixture is built and before open(), and changes the fake alone.
        std::function<void(FakeKernel&)> setUp;
        std::string detail;
        // Last and with a default, so cases that name no device can leave it out.
        const char* device = "";
    } cases[] = {
        {"no parport listed, no device", 0, [](FakeKernel&) {}, noDriver},
        {"only a USB printer cable", 0, [](FakeKernel& k) { k.files.insert("/dev/usb/lp0"); }, usbOnly},
        {"named device, only a USB printer cable", 0,
         [](FakeKernel& k) { k.files.insert("/dev/usb/lp0"), k.openError["/dev/parport0"] = ENOENT; },
         "/dev/parport0 does not exist. " + usbOnly, "/dev/parport0"},
        {"named device, no driver", 0, [](FakeKernel& k) { k.openError["/dev/parport3"] = ENOENT; },
         "/dev/parport3 does not exist. " + noDriver, "/dev/parport3"},
        {"parport_pc loaded, ppdev not", 0x378,
         [](FakeKernel& k) { k.listPort(0, 0x378), k.openError["/dev/parport0"] = ENOENT; }, noDriver},
        {"devices, but not in /proc", 0, [](FakeKernel& k) { k.files.insert("/dev/parport0"); },
         "No parallel port listed in /proc/sys/dev/parport: name one of the /dev/parport* devices "
         "(access=ppdev:/dev/parportN)."},
        {"named device missing among others", 0,
         [](FakeKernel& k) { k.files.insert("/dev/parport0"), k.openError["/dev/parport5"] = ENOENT; },
         "/dev/parport5 does not exist: name one of the /dev/parport* devices (access=ppdev:/dev/parportN).",
         "/dev/parport5"},
        {"device refuses", 0x378, [](FakeKernel& k) { k.listPort(0, 0x378), k.openError["/dev/parport0"] = EIO; },
         "/dev/parport0 cannot be opened: Input/output error."},
        {"no rights", 0x378,
         [](FakeKernel& k) {
             // The group found for the device goes into the advice. The comma operator keeps the
             // three settings in one statement.
             k.listPort(0, 0x378), k.openError["/dev/parport0"] = EACCES, k.groups["/dev/parport0"] = "lp";
         },
         "/dev/parport0: permission denied; join the group lp that owns it (sudo usermod -aG lp $USER) and log "
         "in again, or install the udev rule of the packages."},
        {"no rights, the node root's", 0x378,
         [](FakeKernel& k) {
             // With root as the owning group, the advice is the udev rule rather than joining the
             // group.
             k.listPort(0, 0x378), k.openError["/dev/parport0"] = EACCES, k.groups["/dev/parport0"] = "root";
         },
         "/dev/parport0: permission denied; it belongs to the group root: install the udev rule of the packages "
         "(60-tolbrun-parport.rules), which gives the port to the user logged in at the machine."},
        {"no rights, group unknown", 0x378,
         [](FakeKernel& k) { k.listPort(0, 0x378), k.openError["/dev/parport0"] = EPERM; },
         "/dev/parport0: permission denied; join the group that owns it and log in again, or install the udev "
         "rule of the packages."},
        {"a file that is no port", 0, [](FakeKernel& k) { k.claimError = ENOTTY; },
         "/dev/null is no parallel port device: name one of the /dev/parport* devices (access=ppdev:/dev/parportN).",
         "/dev/null"},
        {"claimed elsewhere", 0x378, [](FakeKernel& k) { k.listPort(0, 0x378), k.claimError = EBUSY; },
         "/dev/parport0 is busy: another program has claimed the port (stop the printer service, or sudo rmmod "
         "lp)."},
        {"a card claimed elsewhere, nothing else", 0, [](FakeKernel& k) { k.listPort(0, 0xD010), k.claimError = EBUSY; },
         "/dev/parport0 is busy: another program has claimed the port (stop the printer service, or sudo rmmod "
         "lp)."},
        {"a standard port fails beside a card", 0,
         [](FakeKernel& k) {
             // A standard address that is refused fails the whole open, although the card could be
             // used. This is the opposite of a refused non-standard port, which is left out.
             k.listPort(0, 0xD010), k.listPort(1, 0x378), k.openError["/dev/parport1"] = EACCES,
                 k.groups["/dev/parport1"] = "lp";
         },
         "/dev/parport1: permission denied; join the group lp that owns it (sudo usermod -aG lp $USER) and log "
         "in again, or install the udev rule of the packages."},
        {"configured address not listed", 0x3BC, [](FakeKernel& k) { k.listPort(0, 0x378); },
         "No parallel port at 0x3bc in /proc/sys/dev/parport; set port in fenwax.cfg, or name the device "
         "(access=ppdev:/dev/parportN)."},
    };
    for (const auto& c : cases) {
        PpdevFixture f(c.port, c.device);
        c.setUp(f.fake);
        EXPECT_FALSE(f.access.open()) << c.what;
        EXPECT_EQ(f.access.failureDetail(), c.detail) << c.what;
        // A claim fails after its device was opened, and one port may be refused after another was
        // opened; either way the descriptors must be closed again.
        for (auto& [fd, d] : f.fake.fds) EXPECT_FALSE(d.open) << c.what << ": descriptor left open";
    }
}

// The stub library's own log, read through the same loaded copy LibraryAccess uses.
struct Stub {
    // Loading the same path again yields the copy already in memory, so its log is shared. This
    // handle also keeps the stub loaded after the backend closes, so that the log can still be
    // read.
    void* handle = dlopen(PORT_STUB, RTLD_NOW);
    std::string log() const { return reinterpret_cast<const char* (*)()>(dlsym(handle, "portStubLog"))(); }
    void reset() const { reinterpret_cast<void (*)()>(dlsym(handle, "portStubReset"))(); }
    ~Stub() { dlclose(handle); }
};

TEST(LibraryAccess, MovesOneByteThroughTheFourFunctions) {
    Stub stub;
    ASSERT_NE(stub.handle, nullptr);
    // The log lives in the library, not in this object, so calls from an earlier test could
    // otherwise still be in it.
    stub.reset();
    LibraryAccess access;
    access.setPath(PORT_STUB);
    ASSERT_TRUE(access.open()) << access.failureDetail();
    access.writeByte(0x37A, 0x1C3 & 0xFF);
    EXPECT_EQ(access.readByte(0x37A), 0xC3);
    EXPECT_EQ(access.readByte(0x379), 0xFF);
    access.close();
    EXPECT_EQ(stub.log(), "init\nset 37a c3 size 1\nget 37a size 1\nget 379 size 1\nshutdown\n");
}

TEST(LibraryAccess, FailuresNameWhatIsMissing) {
    struct Case {
        std::string file;
        const char* env;
        std::string detail;
    } cases[] = {
        {"/nonexistent/libnothing.so", nullptr, "Port library /nonexistent/libnothing.so cannot be loaded."},
        {PORT_STUB_PARTIAL, nullptr, std::string("Port library ") + PORT_STUB_PARTIAL + " has no function SetPortVal."},
        {PORT_STUB, "PORT_STUB_INIT_FAILS=1", std::string("Port library ") + PORT_STUB + ": InitializeWinIo failed."},
    };
    for (const auto& c : cases) {
        // putenv keeps the pointer instead of copying the text, which works because the strings
        // are literals that last as long as the program.
        if (c.env) putenv(const_cast<char*>(c.env));
        LibraryAccess access;
        access.setPath(c.file.c_str());
        EXPECT_FALSE(access.open());
        EXPECT_EQ(access.failureDetail(), c.detail);
        EXPECT_EQ(access.readByte(0x378), 0xFF) << "no access after a failed open";
        // Must simply return, although no library function is available after the failed open.
        access.writeByte(0x378, 0);
        // Spelled out because c.env holds "NAME=1", while unsetenv takes the bare name. Left set,
        // it would make later opens of the stub fail.
        if (c.env) unsetenv("PORT_STUB_INIT_FAILS");
    }
}

TEST(InpOutAccess, MovesOneByteWithTheAddressAsAShort) {
    Stub stub;
    ASSERT_NE(stub.handle, nullptr);
    stub.reset();
    InpOutAccess access;
    // The second file does not exist, so the open succeeds by falling back to the third.
    access.setFiles("stub", "/nonexistent/inpoutx64.dll", PORT_STUB);
    ASSERT_TRUE(access.open()) << access.failureDetail();
    // 0xD012 has its top bit set and is negative as a 16-bit short (-12270). The log must still
    // show d012, without a widened sign.
    access.writeByte(0xD012, 0xC3);
    EXPECT_EQ(access.readByte(0xD012), 0xC3);
    EXPECT_EQ(access.readByte(0x379), 0xFF);
    access.close();
    EXPECT_EQ(stub.log(), "driver open?\nout d012 c3\ninp d012\ninp 0379\n");
}

TEST(InpOutAccess, FailuresSayWhatToDo) {
    struct Case {
        const char* file;
        const char* env;
        std::string detail;
    } cases[] = {
        {"/nonexistent/inpoutx64.dll", nullptr,
         "InpOut library inpoutx64.dll cannot be loaded: access=inpout is a Windows access; on Linux use "
         "access=ppdev (the default) or direct."},
        {PORT_STUB_PARTIAL, nullptr, "InpOut library inpoutx64.dll has no function Out32."},
        {PORT_STUB, "PORT_STUB_DRIVER_CLOSED=1",
         "InpOut library inpoutx64.dll cannot open its driver: run tolbrun once as administrator so that it can "
         "install it (on Windows 11 with memory integrity (HVCI) or the vulnerable driver blocklist on, the "
         "driver may be blocked)."},
    };
    for (const auto& c : cases) {
        if (c.env) putenv(const_cast<char*>(c.env));
        InpOutAccess access;
        // The first argument is the name that appears in the messages; the second is the file that
        // is tried.
        access.setFiles("inpoutx64.dll", c.file, "");
        EXPECT_FALSE(access.open()) << c.file;
        EXPECT_EQ(access.failureDetail(), c.detail);
        EXPECT_EQ(access.readByte(0x378), 0xFF) << "no access after a failed open";
        access.writeByte(0x378, 0);
        if (c.env) unsetenv("PORT_STUB_DRIVER_CLOSED");
    }
}

// Paths have no fixed cap: a long one is kept whole and named whole when it fails.
TEST(LibraryAccess, LongPathIsKeptWhole) {
    LibraryAccess access;
    // Four times kPathLength, so a buffer of that size anywhere on the way would cut the path and
    // fail one of the comparisons.
    const std::string path = "/nonexistent/" + std::string(kPathLength * 4, 'x') + "/lib.so";
    access.setPath(path.c_str());
    EXPECT_EQ(access.path(), path);
    EXPECT_FALSE(access.open());
    EXPECT_EQ(std::string(access.failureDetail()), "Port library " + path + " cannot be loaded.");
}

// Directory of the running test program with a closing slash, the expected base for relative
// library paths: for /a/b/test it gives "/a/b/".
std::string executableDir() {
    char exe[kPathLength * 2];
    EXPECT_TRUE(platform::executablePath(exe, sizeof exe));
    return std::filesystem::path(exe).parent_path().string() + "/";
}

TEST(CreatePortAccess, ChoosesByTheAccessKey) {
    // The rows show that the keyword ignores case and surrounding white space, that the path keeps
    // its case and inner spaces, and that a relative path is taken from the program's directory
    // while an absolute one stays as it is.
    struct Case {
        const char* access;
        const char* kind;
        std::string library;  // the path a library access loads
    } cases[] = {
        {"", "ppdev", ""},
        {"ppdev", "ppdev", ""},
        {"PPDEV:/dev/parport1", "ppdev", ""},
        {"direct", "direct", ""},
        {" Direct \r\n", "direct", ""},
        {"library:/opt/Board/LibPort.so", "library", "/opt/Board/LibPort.so"},
        {"library:libsimboard.so", "library", executableDir() + "libsimboard.so"},
        {"Library:sub/My Board.so", "library", executableDir() + "sub/My Board.so"},
        {"inpout", "inpout", executableDir() + kInpOutLibrary},
        {"InpOut:/opt/port/inpout.so", "inpout", "/opt/port/inpout.so"},
        {"inpout:port.so", "inpout", executableDir() + "port.so"},
    };
    for (const auto& c : cases) {
        PortBackends backends;
        PortAccess* access = backends.create(PortChoice{c.access, "", 0, false});
        ASSERT_NE(access, nullptr) << c.access;
        // The concrete type is the only thing that tells the backends apart here; "?" stands for a
        // type not in the chain and fails the comparison below.
        const std::string kind = dynamic_cast<PpdevAccess*>(access)     ? "ppdev"
                                 : dynamic_cast<DirectAccess*>(access)  ? "direct"
                                 : dynamic_cast<LibraryAccess*>(access) ? "library"
                                 : dynamic_cast<InpOutAccess*>(access)  ? "inpout"
                                                                        : "?";
        EXPECT_EQ(kind, c.kind) << c.access;
        if (auto* library = dynamic_cast<LibraryAccess*>(access)) {
            EXPECT_EQ(library->path(), c.library);
        }
        if (auto* inpout = dynamic_cast<InpOutAccess*>(access)) {
            EXPECT_EQ(inpout->path(), c.library);
        }
    }
}

TEST(CreatePortAccess, UnknownValuesAreRefusedWithAMessage) {
    // "directx" and "ftdix" make sure that a keyword is matched whole and not as a prefix. A bare
    // "ppdev:" or "ftdi:" gets its own message, while a bare "library:" or "inpout:" gets the
    // general one.
    struct Case {
        const char* access;
        std::string message;
    } cases[] = {
        {"parport", "Unknown port access in fenwax.cfg: access=parport (use ppdev, ppdev:DEVICE, direct, "
                    "library:PATH, inpout, inpout:PATH, ftdi or ftdi:DEVICE)\n"},
        {"library:", "Unknown port access in fenwax.cfg: access=library: (use ppdev, ppdev:DEVICE, direct, "
                     "library:PATH, inpout, inpout:PATH, ftdi or ftdi:DEVICE)\n"},
        {"inpout:", "Unknown port access in fenwax.cfg: access=inpout: (use ppdev, ppdev:DEVICE, direct, "
                    "library:PATH, inpout, inpout:PATH, ftdi or ftdi:DEVICE)\n"},
        {"directx", "Unknown port access in fenwax.cfg: access=directx (use ppdev, ppdev:DEVICE, direct, "
                    "library:PATH, inpout, inpout:PATH, ftdi or ftdi:DEVICE)\n"},
        {"ppdev:", "No device after ppdev: in fenwax.cfg (e.g. access=ppdev:/dev/parport0)\n"},
        {"ftdi:", "No device after ftdi: in fenwax.cfg (e.g. access=ftdi:i:0x0403:0x6014)\n"},
        {"ftdix", "Unknown port access in fenwax.cfg: access=ftdix (use ppdev, ppdev:DEVICE, direct, "
                  "library:PATH, inpout, inpout:PATH, ftdi or ftdi:DEVICE)\n"},
    };
    for (const auto& c : cases) {
        PortBackends backends;
        // Capturing has to start before create(), which prints the message itself; the comparison
        // includes the newline.
        testing::internal::CaptureStdout();
        EXPECT_EQ(backends.create(PortChoice{c.access, "", 0, false}), nullptr) << c.access;
        EXPECT_EQ(testing::internal::GetCapturedStdout(), c.message);
    }
}

TEST(CreatePortAccess, TheConfiguredPortChoosesThePpdevDevice) {
    for (const char* access : {"", "ppdev"}) {
        PortBackends backends;
        auto* ppdev = dynamic_cast<PpdevAccess*>(backends.create(PortChoice{access, "", 0x3BC, false}));
        ASSERT_NE(ppdev, nullptr) << access;
        // Destroyed before backends at the end of the round, so the port is closed below while the
        // fake still exists.
        FakeKernel fake;
        kernel = &fake;
        fake.listPort(0, 0x378);
        ppdev->useSystem(fakeCalls);
        EXPECT_FALSE(ppdev->open()) << access;
        EXPECT_EQ(std::string(ppdev->failureDetail()),
                  "No parallel port at 0x3bc in /proc/sys/dev/parport; set port in fenwax.cfg, or name the device "
                  "(access=ppdev:/dev/parportN).")
            << access;
        // The same object is opened again after its failure. The first attempt opened no device,
        // so the descriptor is still 10.
        fake.listPort(1, 0x3BC);
        ASSERT_TRUE(ppdev->open()) << access;
        EXPECT_EQ(fake.fds.at(10).path, "/dev/parport1") << access;
        ppdev->close();
    }
}

// Runs without any capability (so also under root): ioperm and iopl are refused.
void dropCapabilities() {
    // Process id 0 means the caller itself. Version 3 spreads the capability sets over two
    // structures, hence the array of two below; all zero clears the effective, permitted and
    // inheritable sets.
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct data[2] = {};
    // Its own exit code, so that a failed drop is not taken for one of the results of the test.
    // The drop cannot be undone, so this belongs in a child process.
    if (syscall(SYS_capset, &header, data) != 0) _exit(3);
}

TEST(DirectAccess, RefusedWithoutRootRights) {
    // The block runs in a child process. Exit code 1 means the open succeeded, 2 that a read after
    // the refusal was not 0xFF, 3 that the capabilities could not be dropped; 0 is the expected
    // end. The brackets around the text let the pattern check the message from start to end.
    EXPECT_EXIT(
        {
            dropCapabilities();
            DirectAccess access;
            const bool opened = access.open();
            fprintf(stderr, "[%s]", access.failureDetail());
            _exit(opened ? 1 : access.readByte(0x378) != 0xFF ? 2 : 0);
        },
        testing::ExitedWithCode(0),
        "\\[Direct port access (refused \\(ioperm: .*\\): it needs root rights \\(CAP_SYS_RAWIO\\); run as "
        "root, or use access=ppdev|is not available here \\(ioperm: .*\\); use access=ppdev)\\.\\]");
}

// Value changes of the dump after its header: "<time> <line> <level>" per change.
struct Change {
    long long time;
    std::string line;
    char level;
};

// Splits the dump at white space and fills names with identifier -> line name from the header.
// Tokens that are neither a time nor a change of a known line are skipped.
std::vector<Change> changes(const std::string& vcd, std::map<char, std::string>& names) {
    std::vector<Change> out;
    std::istringstream in(vcd);
    std::string token;
    // Below any real time, so that a first "#0" counts as a rise.
    long long time = -1;
    bool body = false;
    while (in >> token) {
        if (token == "$var") {
            std::string type, width, id, name;
            in >> type >> width >> id >> name;
            // Uses the first character of the identifier, so the dump must give its lines
            // one-character identifiers.
            names[id[0]] = name;
        } else if (token == "$enddefinitions") {
            body = true;
        } else if (body && token[0] == '#') {
            const long long next = std::stoll(token.substr(1));
            EXPECT_GT(next, time) << "times rise strictly";
            time = next;
        } else if (body && token.size() == 2 && names.count(token[1])) {
            // A change is a level followed by the identifier: "1!" is level 1 for the line
            // declared as "!".
            out.push_back({time, names[token[1]], token[0]});
        }
    }
    return out;
}

TEST(TraceAccess, RecordsTheProgrammingLinesAsAValueChangeDump) {
    testing_support::TempDir dir;
    PortFixture f;
    TraceAccess trace;
    trace.wrap(&f.port, (dir / "board.vcd").c_str(), line::kTraceLayout);
    f.parallel.attach(&trace);
    ASSERT_TRUE(f.parallel.open());
    f.parallel.setBit(kControlRegister, 1);    // data out low
    f.parallel.setBit(kControlRegister, 0);    // clock low
    f.parallel.testBit(kStatusRegister, 7);    // loop-back: data in low
    f.parallel.setBit(kDataRegister, 0);       // switch a1 on
    f.parallel.setBit(kDataRegister, 2);       // switch b1 on
    f.parallel.setBit(kDataRegister, 2);       // no change, nothing recorded
    f.parallel.clearBit(kControlRegister, 0);  // clock high
    f.parallel.setBit(kControlRegister, 2);    // potentiometer clock
    f.parallel.writeRegister(kDataRegister, 0xC5);
    f.parallel.close();
    f.parallel.attach(nullptr);
    // Seven bit changes and one whole register. The repeated setBit counts too: it reaches the
    // port and is left out of the dump alone. The status read is not a write.
    EXPECT_EQ(f.port.writeCount(), 8) << "every access reaches the wrapped backend";
    EXPECT_EQ(f.port.closes, 1);

    std::map<char, std::string> names;
    const auto seen = changes(testing_support::readFile(dir / "board.vcd"), names);
    std::vector<std::string> lines;
    // The map is sorted by identifier, so this order shows that identifiers are given out in the
    // order of the layout.
    for (auto& [id, name] : names) lines.push_back(name);
    EXPECT_EQ(lines, (std::vector<std::string>{"clock", "data_out", "data_in", "switch_a1", "switch_a2",
                                               "switch_b1", "switch_b2", "pot_select", "pot_clock", "pot_data"}));
    std::vector<std::string> got;
    // Times are dropped here; changes() has already checked that they rise, so this compares order
    // and levels.
    for (const auto& c : seen) got.push_back(c.line + "=" + c.level);
    // Clock and data out are inverted: setting their control bit gives 0, clearing it gives 1. The
    // final 0xC5 has bits 0, 2, 6 and 7 set; 0 and 2 were set before, so just two lines change.
    EXPECT_EQ(got, (std::vector<std::string>{
                       "clock=x", "data_out=x", "data_in=x", "switch_a1=x", "switch_a2=x", "switch_b1=x",
                       "switch_b2=x", "pot_select=x", "pot_clock=x", "pot_data=x",
                       // first control write: both lines from unknown to their levels
                       "clock=1", "data_out=0", "pot_clock=0", "clock=0", "data_in=0",
                       // first data write brings every data line in
                       "switch_a1=1", "switch_a2=0", "switch_b1=0", "switch_b2=0", "pot_select=0", "pot_data=0",
                       "switch_b1=1", "clock=1", "pot_clock=1", "pot_select=1", "pot_data=1"}));
    // Ten entries are the initial unknown levels, so more than ten means real changes followed. It
    // also guards the index below.
    ASSERT_GT(seen.size(), 10u);
    EXPECT_EQ(seen[0].time, 0);
}

TEST(TraceAccess, UnwritableFileFailsTheOpenAndReleasesThePort) {
    PortFixture f;
    TraceAccess trace;
    trace.wrap(&f.port, "/nonexistent/dir/board.vcd", line::kTraceLayout);
    EXPECT_FALSE(trace.open());
    EXPECT_EQ(std::string(trace.failureDetail()), "Trace file /nonexistent/dir/board.vcd cannot be created.");
    // The wrapped port is opened before the trace file is created, so the failure has to close it
    // again, exactly once.
    EXPECT_EQ(f.port.opens, 1);
    EXPECT_EQ(f.port.closes, 1);
}

TEST(CreatePortAccess, TraceKeyWrapsTheChosenAccess) {
    PortBackends backends;
    // Checks the type of the outer object only; nothing is opened. The file name asks for the
    // trace, and the layout says which lines it records.
    EXPECT_NE(dynamic_cast<TraceAccess*>(backends.create(PortChoice{"direct", "capture.vcd", 0, false, {}, &line::kTraceLayout})), nullptr);
}

}  // namespace
