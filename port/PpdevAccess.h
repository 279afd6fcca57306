// Port access through the Linux kernel's user-space parallel-port devices (/dev/parportN).
// An I/O address belongs to the device whose base address the kernel lists in
// /proc/sys/dev/parport/parportN/base-addr; a device named outright serves every address.
#pragma once
#include <cstddef>

#include "model/Limits.h"
#include "port/PortAccess.h"

// The system calls the backend makes, replaceable by a stand-in for the kernel.
struct PpdevSystem {
    int (*open)(const char* path, int flags);
    int (*close)(int fd);
    int (*ioctl)(int fd, unsigned long request, void* argument);
    // Contents of a small text file into buf (terminated); false when it cannot be read.
    bool (*readText)(const char* path, char* buf, size_t size);
    // Name of the group owning path into buf; false when unknown.
    bool (*ownerGroup)(const char* path, char* buf, size_t size);
    // Whether directory dir holds an entry whose name begins with prefix.
    bool (*anyEntry)(const char* dir, const char* prefix);
};

// The real system calls (on Linux; elsewhere every call fails).
extern const PpdevSystem kernelPpdev;

class PpdevAccess : public PortAccess {
public:
    // Empty: find the devices by base address; else this device for every address.
    void setDevice(const char* path);
    // The configured base address the devices are matched with (0: the board search's).
    void setPort(int configuredPort) { port = configuredPort; }
    void useSystem(const PpdevSystem& calls) { system = &calls; }
    // A directory standing in for / (the /proc and /dev files are looked up below it); tests only.
    void setRoot(const char* path);
    bool open() override;
    void close() override;
    uint8_t readByte(uint16_t address) override;
    void writeByte(uint16_t address, uint8_t value) override;
    const char* failureDetail() const override { return detail; }
    // The opened ports at other than the standard addresses, in the kernel's order.
    ExtraBases extraBases() const override;

    static constexpr int kMaxPorts = 8;

private:
    struct Port {
        int fd = -1;
        int base = -1;  // -1: the named device, at every address
    };
    bool openDevice(const char* path, int base);
    bool failOpen(const char* path, int error);
    bool failMissing(const char* text, const char* device = nullptr);
    int listedBase(int n) const;
    const char* rooted(const char* path, char (&out)[kPathLength * 2]) const;
    Port* portAt(uint16_t address, int& reg);

    const PpdevSystem* system = &kernelPpdev;
    char device[kPathLength] = {};
    char root[kPathLength] = {};
    int port = 0;
    Port ports[kMaxPorts];
    int portCount = 0;
    char detail[kPathLength * 3] = {};
};
