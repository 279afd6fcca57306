// The board on a USB port: an FT232H, or channel A of an FT2232H, in MPSSE mode, through
// libftdi1 loaded at run time. The port's registers are emulated on the adapter's pins (see
// MpsseBatch.h); accesses are gathered and sent as one batch when a value is needed, when
// the lines must have changed (settle) or when the chip's FIFO would overflow.
#pragma once
#include <string>

#include "port/MpsseBatch.h"
#include "port/PortAccess.h"

class FtdiAccess : public PortAccess {
public:
    // The library to load at open, and libftdi's device string (empty: the first FT232H,
    // else the first FT2232H).
    void setLibrary(const char* path, bool named);
    void setSelector(const char* text) { selector = text; }
    bool open() override;
    void close() override;
    uint8_t readByte(uint16_t address) override;
    void writeByte(uint16_t address, uint8_t value) override;
    const char* failureDetail() const override { return detail.c_str(); }
    void selectBase(uint16_t address) override { base = address; }
    const char* adapterName() const override { return name.empty() ? nullptr : name.c_str(); }

    void timingReads(uint16_t address, int count) override;
    void sample(uint16_t address, int slot) override;
    uint8_t sampled(int slot) override;
    void flush() override;
    void settle() override;
    bool gathers() const override { return true; }
    void watch(AccessWatcher* w) override { watcher = w; }

    struct Library;

private:
    bool fail(const std::string& text);
    bool loadLibrary();
    bool openDevice();
    bool setUp();
    bool synchronise();
    // The batch out and its answers in; false after a failure (noted, or put in detail while
    // opening).
    bool send(bool fence);
    bool writeAll(const uint8_t* bytes, size_t size);
    bool readAnswers(uint8_t* into, size_t size);
    void lose(const char* reason);
    void powerDown();
    template <typename Add>
    void add(Add add);

    Library* lib = nullptr;
    void* context = nullptr;
    std::string file;
    bool fileNamed = false;
    std::string selector;
    std::string detail;
    std::string name;
    MpsseBatch batch;
    AccessWatcher* watcher = nullptr;
    uint16_t base = 0;
    bool opening = false;
    bool usable = false;
    std::vector<uint8_t> answers;
};
