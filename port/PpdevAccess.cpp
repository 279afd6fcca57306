/*
 * Works the port registers through the Linux ppdev driver, with one ioctl per register access on a
 * device opened and claimed beforehand. open takes the device named by setDevice, or else walks
 * the kernel's parport list; openDevice adds each claimed device to ports, where portAt later
 * finds the one that covers an address for readByte and writeByte, until close releases them all.
 * A failed open leaves its explanation in detail. System calls go through the function table
 * system; kernelPpdev holds the real ones, and on systems other than Linux its open reports
 * failure.
 */
#include "port/PpdevAccess.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#ifdef __linux__
#include <dirent.h>
#include <fcntl.h>
#include <grp.h>
#include <linux/ppdev.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include "port/StandardPorts.h"

namespace {

#ifdef __linux__
// open and ioctl take variable arguments in the C library; these wrappers give them the fixed
// signatures a table entry needs.
int sysOpen(const char* path, int flags) { return ::open(path, flags); }
int sysClose(int fd) { return ::close(fd); }
int sysIoctl(int fd, unsigned long request, void* argument) { return ::ioctl(fd, request, argument); }

bool sysReadText(const char* path, char* buf, size_t size) {
    int fd = ::open(path, O_RDONLY);
    if (fd < 0) return false;
    // One byte is kept for the terminator, so a longer text is cut to size - 1 characters.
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
    // snprintf returns the length the name needs, so a truncated name counts as unknown and never
    // gets into the advice.
    return snprintf(buf, size, "%s", owner->gr_name) < static_cast<int>(size);
}

bool sysAnyEntry(const char* dir, const char* prefix) {
    DIR* listing = opendir(dir);
    if (!listing) return false;
    bool found = false;
    while (const dirent* entry = readdir(listing))
        if (strncmp(entry->d_name, prefix, strlen(prefix)) == 0) found = true;
    closedir(listing);
    return found;
}

// Names of their own for the requests let the methods below compile where linux/ppdev.h does not
// exist.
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
// Here a search finds nothing listed and ends in failMissing, while a named device fails in
// openDevice with ENOSYS.
int sysOpen(const char*, int) { errno = ENOSYS; return -1; }
int sysClose(int) { return 0; }
int sysIoctl(int, unsigned long, void*) { errno = ENOSYS; return -1; }
bool sysReadText(const char*, char*, size_t) { return false; }
bool sysOwnerGroup(const char*, char*, size_t) { return false; }
bool sysAnyEntry(const char*, const char*) { return false; }
constexpr unsigned long kClaim = 0, kRelease = 0, kDataDirection = 0, kWriteData = 0, kReadData = 0,
                        kReadStatus = 0, kWriteControl = 0, kReadControl = 0;
constexpr int kReadWrite = 2;
#endif

constexpr char kProcDir[] = "/proc/sys/dev/parport";

}  // namespace

const PpdevSystem kernelPpdev = {sysOpen, sysClose, sysIoctl, sysReadText, sysOwnerGroup, sysAnyEntry};

void PpdevAccess::setDevice(const char* path) { snprintf(device, sizeof device, "%s", path); }

void PpdevAccess::setRoot(const char* path) { snprintf(root, sizeof root, "%s", path); }

// Puts root in front of a system path and returns out, so the call can stand as an argument.
// Messages show the path without root.
const char* PpdevAccess::rooted(const char* path, char (&out)[kPathLength * 2]) const {
    snprintf(out, sizeof out, "%s%s", root, path);
    return out;
}

// Base address the kernel lists for parportN (the first number of its base-addr), or -1.
int PpdevAccess::listedBase(int n) const {
    char path[64];
    char file[kPathLength * 2];
    char text[64];
    snprintf(path, sizeof path, "%s/parport%d/base-addr", kProcDir, n);
    if (!system->readText(rooted(path, file), text, sizeof text)) return -1;
    char* end = nullptr;
    // For the text "888 1912" strtol stops at the blank and gives 888, that is 0x378.
    long base = strtol(text, &end, 10);
    // No digits, a negative number or one beyond 16 bits counts as not listed.
    return end == text || base < 0 || base > 0xFFFF ? -1 : static_cast<int>(base);
}

// No device to open: a driver not loaded, or only a USB printer cable; else the devices
// exist but not the one wanted (text says which). A device named in fenwax.cfg is named.
bool PpdevAccess::failMissing(const char* text, const char* device) {
    char dir[kPathLength * 2];
    char named[kPathLength + 32] = "";
    if (device) snprintf(named, sizeof named, "%s does not exist. ", device);
    // Checked first, since a machine with parallel port devices may have a USB printer as well.
    if (system->anyEntry(rooted("/dev", dir), "parport"))
        snprintf(detail, sizeof detail, "%s: name one of the /dev/parport* devices (access=ppdev:/dev/parportN).",
                 text);
    else if (system->anyEntry(rooted("/dev/usb", dir), "lp"))
        snprintf(detail, sizeof detail,
                 "%sOnly a USB printer port (/dev/usb/lp*) here: a USB printer cable cannot drive the board's "
                 "lines; a PCI/PCIe parallel port card or a board-side USB adapter is needed.",
                 named);
    else
        snprintf(detail, sizeof detail,
                 "%sNo parallel port device (/dev/parport*): load the drivers (sudo modprobe -a parport_pc ppdev).",
                 named);
    return false;
}

// Takes the error as a value, because the calls made here may change errno before it is used. The
// result is false in each case, so openDevice can return it directly.
bool PpdevAccess::failOpen(const char* path, int error) {
    if (error == EACCES || error == EPERM) {
        char file[kPathLength * 2];
        char group[64];
        // Joining root is no advice: then only the udev rule gives the port to a user.
        const bool known = system->ownerGroup(rooted(path, file), group, sizeof group);
        if (known && strcmp(group, "root") == 0)
            snprintf(detail, sizeof detail,
                     "%s: permission denied; it belongs to the group root: install the udev rule of the packages "
                     "(60-tolbrun-parport.rules), which gives the port to the user logged in at the machine.",
                     path);
        else if (known)
            snprintf(detail, sizeof detail,
                     "%s: permission denied; join the group %s that owns it (sudo usermod -aG %s $USER) and log "
                     "in again, or install the udev rule of the packages.",
                     path, group, group);
        else
            snprintf(detail, sizeof detail,
                     "%s: permission denied; join the group that owns it and log in again, or install the udev "
                     "rule of the packages.",
                     path);
    } else if (error == EBUSY) {
        snprintf(detail, sizeof detail,
                 "%s is busy: another program has claimed the port (stop the printer service, or sudo rmmod lp).",
                 path);
    } else if (error == ENOENT || error == ENODEV || error == ENXIO) {
        char text[kPathLength + 32];
        snprintf(text, sizeof text, "%s does not exist", path);
        return failMissing(text, device[0] ? path : nullptr);
    } else {
        snprintf(detail, sizeof detail, "%s cannot be opened: %s.", path, strerror(error));
    }
    return false;
}

// Opens and claims one device, in forward (output) mode.
bool PpdevAccess::openDevice(const char* path, int base) {
    char file[kPathLength * 2];
    const int fd = system->open(rooted(path, file), kReadWrite);
    if (fd < 0) return failOpen(path, errno);
    // The driver accepts register requests only from a file that has claimed its port.
    if (system->ioctl(fd, kClaim, nullptr) != 0) {
        // Saved because close may overwrite errno.
        const int error = errno;
        system->close(fd);
        // The file opened, but the parallel-port driver does not know it.
        if (error == ENOTTY || error == EINVAL) {
            snprintf(detail, sizeof detail,
                     "%s is no parallel port device: name one of the /dev/parport* devices "
                     "(access=ppdev:/dev/parportN).",
                     path);
            return false;
        }
        return failOpen(path, error);
    }
    // Zero selects the forward direction, in which the port drives the data lines.
    int forward = 0;
    system->ioctl(fd, kDataDirection, &forward);
    // Room relies on open, which starts with no entries and adds at most one in each of its
    // kMaxPorts passes.
    ports[portCount].fd = fd;
    ports[portCount].base = base;
    ++portCount;
    return true;
}

// The configured address, or every port the kernel lists when none is configured. A port
// at a standard address must open; another one that does not is left out of the search.
bool PpdevAccess::open() {
    detail[0] = '\0';
    clearAccessFailure();
    portCount = 0;
    // A named device has no known address: base -1 makes portAt go by the low two address bits.
    if (device[0] != '\0') return openDevice(device, -1);
    // The two flags tell apart three ways to end without a port: nothing listed, ports listed at
    // other addresses only, and ports that would not open.
    bool listed = false;
    bool skipped = false;
    for (int n = 0; n < kMaxPorts; ++n) {
        const int base = listedBase(n);
        if (base < 0) continue;
        listed = true;
        if (port != 0 && base != port) continue;
        char path[32];
        snprintf(path, sizeof path, "/dev/parport%d", n);
        if (openDevice(path, base)) continue;
        if (port != 0 || isStandardPort(base)) {
            // Releases the ports claimed in earlier passes; detail keeps the reason from
            // openDevice.
            close();
            return false;
        }
        skipped = true;
    }
    if (portCount > 0) {
        // A port skipped on the way has left its reason here, which must not outlive a successful
        // open.
        detail[0] = '\0';
        return true;
    }
    if (skipped) return false;
    if (!listed) return failMissing("No parallel port listed in /proc/sys/dev/parport");
    snprintf(detail, sizeof detail,
             "No parallel port at 0x%03x in %s; set port in fenwax.cfg, or name the device "
             "(access=ppdev:/dev/parportN).",
             port, kProcDir);
    return false;
}

ExtraBases PpdevAccess::extraBases() const {
    ExtraBases extra;
    // Devices of unknown address are left out, and entries beyond kMax are dropped.
    for (int i = 0; i < portCount && extra.count < ExtraBases::kMax; ++i)
        if (ports[i].base >= 0 && !isStandardPort(ports[i].base)) extra.base[extra.count++] = ports[i].base;
    return extra;
}

void PpdevAccess::close() {
    for (int i = 0; i < portCount; ++i) {
        system->ioctl(ports[i].fd, kRelease, nullptr);
        system->close(ports[i].fd);
    }
    // From here on portAt finds nothing: reads give 0xFF, writes are dropped, and a second close
    // does nothing.
    portCount = 0;
}

PpdevAccess::Port* PpdevAccess::portAt(uint16_t address, int& reg) {
    for (int i = 0; i < portCount; ++i) {
        // At base 0x378 the address 0x37A gives register 2, while 0x278 gives a negative number
        // and the search goes on. With an unknown base 0x379 gives 1, which holds for bases that
        // are multiples of four.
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
    // The status register is read-only, so a write to it is dropped like one to an address without
    // a port.
    if (!port || reg == 1) return;
    unsigned char byte = value;
    if (system->ioctl(port->fd, reg == 0 ? kWriteData : kWriteControl, &byte) != 0)
        noteAccessFailure("writing port 0x%03X through ppdev failed: %s", address, strerror(errno));
}
