/*
 * Reaches parallel ports through Linux's ppdev devices. open() takes the named device, or else
 * goes through the ports the kernel lists and claims those at the wanted addresses; each claimed
 * one gets an entry in ports. readByte() and writeByte() look up the entry for an address through
 * portAt() and turn the register offset into an ioctl request. System calls made by the class go
 * through the PpdevSystem table, so another table can take the kernel's place. Outside Linux the
 * functions in that table fail or do nothing.
 */
#include "hw/PpdevAccess.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#ifdef __linux__
#include <fcntl.h>
#include <grp.h>
#include <linux/ppdev.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include "hw/ProgrammerBoard.h"

namespace {

#ifdef __linux__
int sysOpen(const char* path, int flags) { return ::open(path, flags); }
int sysClose(int fd) { return ::close(fd); }
int sysIoctl(int fd, unsigned long request, void* argument) { return ::ioctl(fd, request, argument); }

bool sysReadText(const char* path, char* buf, size_t size) {
    int fd = ::open(path, O_RDONLY);
    if (fd < 0) return false;
    // One byte is held back for the terminator, so buf[n] stays inside the buffer even when the
    // file is longer.
    ssize_t n = ::read(fd, buf, size - 1);
    ::close(fd);
    if (n < 0) return false;
    buf[n] = '\0';
    return true;
}

bool sysOwnerGroup(const char* path, char* buf, size_t size) {
    struct stat info {};
    if (::stat(path, &info) != 0) return false;
    const group* owner = getgrgid(info.st_gid);
    if (!owner) return false;
    // A cut group name counts as not found: failOpen() then leaves out the usermod command instead
    // of printing it with a wrong group.
    return snprintf(buf, size, "%s", owner->gr_name) < static_cast<int>(size);
}

constexpr unsigned long kClaim = PPCLAIM;
constexpr unsigned long kRelease = PPRELEASE;
constexpr unsigned long kDataDirection = PPDATADIR;
constexpr unsigned long kWriteData = PPWDATA;
constexpr unsigned long kReadData = PPRDATA;
constexpr unsigned long kReadStatus = PPRSTATUS;
constexpr unsigned long kWriteControl = PPWCONTROL;
constexpr unsigned long kReadControl = PPRCONTROL;
constexpr int kReadWrite = O_RDWR;
#else
// With these, a named device fails with ENOSYS, which failOpen() prints through strerror, and a
// search finds no listed port.
int sysOpen(const char*, int) { errno = ENOSYS; return -1; }
int sysClose(int) { return 0; }
int sysIoctl(int, unsigned long, void*) { errno = ENOSYS; return -1; }
bool sysReadText(const char*, char*, size_t) { return false; }
bool sysOwnerGroup(const char*, char*, size_t) { return false; }
constexpr unsigned long kClaim = 0, kRelease = 0, kDataDirection = 0, kWriteData = 0, kReadData = 0,
                        kReadStatus = 0, kWriteControl = 0, kReadControl = 0;
constexpr int kReadWrite = 2;
#endif

constexpr char kProcDir[] = "/proc/sys/dev/parport";
constexpr char kDefaultDevice[] = "/dev/parport0";

bool searched(int base) {
    for (int address : kBoardSearchPorts)
        if (address == base) return true;
    return false;
}

// Base address the kernel lists for parportN, or -1.
int listedBase(const PpdevSystem& system, int n) {
    char path[64];
    char text[64];
    snprintf(path, sizeof path, "%s/parport%d/base-addr", kProcDir, n);
    if (!system.readText(path, text, sizeof text)) return -1;
    char* end = nullptr;
    // The number is read as decimal, so the text 888 gives 0x378; whatever follows the first
    // number is ignored.
    long base = strtol(text, &end, 10);
    return end == text ? -1 : static_cast<int>(base);
}

}  // namespace

const PpdevSystem kernelPpdev = {sysOpen, sysClose, sysIoctl, sysReadText, sysOwnerGroup};

// An empty path makes open() search the listed ports instead.
void PpdevAccess::setDevice(const char* path) { snprintf(device, sizeof device, "%s", path); }

// Turns an errno value into advice in detail. The result is false in every case, so that callers
// can return it directly.
bool PpdevAccess::failOpen(const char* path, int error) {
    if (error == EACCES || error == EPERM) {
        char group[64];
        if (system->ownerGroup(path, group, sizeof group))
            snprintf(detail, sizeof detail,
                     "%s: permission denied; join the group %s that owns it "
                     "(sudo usermod -aG %s $USER) and log in again.",
                     path, group, group);
        else
            snprintf(detail, sizeof detail,
                     "%s: permission denied; join the group that owns it and log in again.", path);
    } else if (error == EBUSY) {
        snprintf(detail, sizeof detail,
                 "%s: the port is claimed by another driver or program (unload lp, close it).", path);
    } else if (error == ENOENT || error == ENODEV || error == ENXIO) {
        snprintf(detail, sizeof detail, "%s does not exist: load the ppdev module (sudo modprobe ppdev).",
                 path);
    } else {
        snprintf(detail, sizeof detail, "%s cannot be opened: %s.", path, strerror(error));
    }
    return false;
}

// Opens and claims one device, in forward (output) mode.
bool PpdevAccess::openDevice(const char* path, int base) {
    const int fd = system->open(path, kReadWrite);
    if (fd < 0) return failOpen(path, errno);
    if (system->ioctl(fd, kClaim, nullptr) != 0) {
        // errno is saved first, as the close below may overwrite it and failOpen() needs the
        // reason the claim failed.
        const int error = errno;
        system->close(fd);
        return failOpen(path, error);
    }
    // Direction 0 is forward: the computer drives the data lines.
    int forward = 0;
    system->ioctl(fd, kDataDirection, &forward);
    // An entry counts only once its device is open and claimed, so close() can release everything
    // below portCount.
    ports[portCount].fd = fd;
    ports[portCount].base = base;
    ++portCount;
    return true;
}

// The configured address, or all addresses of the board search when none is configured.
bool PpdevAccess::open() {
    detail[0] = '\0';
    clearAccessFailure();
    portCount = 0;
    // Base -1 marks a device whose address is not known; portAt() then goes by the low address
    // bits alone.
    if (device[0] != '\0') return openDevice(device, -1);
    bool listed = false;
    for (int n = 0; n < kMaxPorts; ++n) {
        const int base = listedBase(*system, n);
        if (base < 0) continue;
        listed = true;
        // A configured port accepts its own base only: with 0x278 set, a listed 0x378 is passed
        // over. listed is set before this test, so that the messages below can tell no ports at
        // all from none at a wanted address.
        if (port != 0 ? base != port : !searched(base)) continue;
        char path[32];
        snprintf(path, sizeof path, "/dev/parport%d", n);
        // One port that cannot be had fails the whole open. close() gives back those claimed so
        // far and leaves the message in detail alone.
        if (!openDevice(path, base)) {
            close();
            return false;
        }
    }
    if (portCount > 0) return true;
    if (!listed) return failOpen(kDefaultDevice, ENODEV);
    char addresses[32];
    if (port != 0) snprintf(addresses, sizeof addresses, "0x%03x", port);
    else snprintf(addresses, sizeof addresses, "0x378, 0x278 or 0x3bc");
    snprintf(detail, sizeof detail,
             "No parallel port at %s in %s; set port in fenwax.cfg, or name the device "
             "(access=ppdev:/dev/parportN).",
             addresses, kProcDir);
    return false;
}

void PpdevAccess::close() {
    for (int i = 0; i < portCount; ++i) {
        system->ioctl(ports[i].fd, kRelease, nullptr);
        system->close(ports[i].fd);
    }
    portCount = 0;
}

// Finds the port an address belongs to and sets reg to 0 for data, 1 for status or 2 for control.
// With base 0x378, address 0x37A gives 2, while 0x278 gives -256 and the search goes on. With an
// unknown base the low two bits decide, which works because the standard bases are multiples of 4:
// 0x379 gives 1. When nullptr is returned, reg has no meaning.
PpdevAccess::Port* PpdevAccess::portAt(uint16_t address, int& reg) {
    for (int i = 0; i < portCount; ++i) {
        reg = ports[i].base < 0 ? address & 3 : address - ports[i].base;
        if (reg >= 0 && reg <= 2) return &ports[i];
    }
    return nullptr;
}

uint8_t PpdevAccess::readByte(uint16_t address) {
    int reg = 0;
    Port* port = portAt(address, reg);
    unsigned char value = 0xFF;  // no port there: an empty bus
    if (port) {
        const unsigned long request = reg == 0 ? kReadData : reg == 1 ? kReadStatus : kReadControl;
        if (system->ioctl(port->fd, request, &value) != 0)
            noteAccessFailure("reading port 0x%03X through ppdev failed: %s", address, strerror(errno));
    }
    return value;
}

void PpdevAccess::writeByte(uint16_t address, uint8_t value) {
    int reg = 0;
    Port* port = portAt(address, reg);
    // The status register is input only, so a write to it is dropped, as is one to an address
    // without a port.
    if (!port || reg == 1) return;
    unsigned char byte = value;
    if (system->ioctl(port->fd, reg == 0 ? kWriteData : kWriteControl, &byte) != 0)
        noteAccessFailure("writing port 0x%03X through ppdev failed: %s", address, strerror(errno));
}
