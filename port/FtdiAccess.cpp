/*
 * Turns register accesses into MPSSE command batches and exchanges them with the adapter through
 * functions found in libftdi1. open loads the library, opens and synchronises the chip and puts
 * the lines at their resting levels. After that, accesses go through add into batch, and send
 * writes the batch out, reads its answers and has them delivered. usable tells whether the adapter
 * can still be talked to, and opening decides where a failure text goes. fail undoes a
 * half-finished open, while close powers the board down before it frees the context.
 */
#include "port/FtdiAccess.h"

#include <cstdlib>
#include <cstring>
#include <type_traits>

#include "port/DynamicLibrary.h"
#include "port/Formatted.h"
#include "port/ParallelPort.h"
#include "platform/Platform.h"

// The few functions of libftdi1 in use, declared from their documented behaviour: every
// call takes the library's context (opaque here) and returns 0 or a count on success, a
// negative code on failure.
struct ftdi_context;

// Filled by loadLibrary, so that the program itself needs no libftdi1 to link or start.
struct FtdiAccess::Library {
    using New = ftdi_context* (*)();
    using Context = int (*)(ftdi_context*);
    using WithInt = int (*)(ftdi_context*, int);
    using WithByte = int (*)(ftdi_context*, unsigned char);
    using WithSize = int (*)(ftdi_context*, unsigned int);
    using OpenString = int (*)(ftdi_context*, const char*);
    using OpenIndex = int (*)(ftdi_context*, int, int, const char*, const char*, unsigned int);
    using Bitmode = int (*)(ftdi_context*, unsigned char, unsigned char);
    using Write = int (*)(ftdi_context*, const unsigned char*, int);
    using Read = int (*)(ftdi_context*, unsigned char*, int);
    using ErrorString = const char* (*)(ftdi_context*);
    using Strings = int (*)(ftdi_context*, char*, int, char*, int, char*, int);

    void* handle = nullptr;
    New create = nullptr;
    void (*destroy)(ftdi_context*) = nullptr;
    WithInt setInterface = nullptr;
    OpenString openString = nullptr;
    OpenIndex openIndex = nullptr;
    Context closeDevice = nullptr;
    Context reset = nullptr;
    WithByte latency = nullptr;
    Bitmode bitmode = nullptr;
    Context purge = nullptr;  // ftdi_tcioflush, or ftdi_usb_purge_buffers of an older library
    WithSize readChunk = nullptr;
    WithSize writeChunk = nullptr;
    Write write = nullptr;
    Read read = nullptr;
    ErrorString error = nullptr;
    // For the serial number only; a library without them names no serial.
    Context readEeprom = nullptr;
    WithInt decodeEeprom = nullptr;
    Strings eepromStrings = nullptr;
};

namespace {

constexpr int kVendor = 0x0403;
constexpr int kFt232h = 0x6014;
constexpr int kFt2232h = 0x6010;
constexpr int kInterfaceA = 1;
constexpr unsigned char kBitmodeReset = 0x00;
constexpr unsigned char kBitmodeMpsse = 0x02;
constexpr int kChunk = 65536;
// Covers all the answers of one batch together, not each read.
constexpr int64_t kAnswerTimeoutMs = 1000;
constexpr int kPowerStepUs = 10000;
// libftdi's codes of the open calls.
constexpr int kNotFound = -3;
constexpr int kOpenFailed = -4;
constexpr int kNotClaimed = -5;
constexpr int kNoPermission = -8;
constexpr const char* kUnavailable = "USB device unavailable";

#ifdef _WIN32
constexpr const char* kDefaultLibrary = "libftdi1.dll";
constexpr const char* kInstallHint = "put libftdi1.dll and libusb-1.0.dll beside tolbrun.exe";
#else
constexpr const char* kDefaultLibrary = "libftdi1.so.2";
constexpr const char* kInstallHint = "install the package libftdi1-2";
#endif

int64_t nowMs() {
    const int64_t frequency = platform::counterFrequency();
    // A 10 MHz counter has 10000 ticks a millisecond, so a count of 25000000 gives 2500. The inner
    // test keeps a counter slower than 1 kHz from causing a division by zero.
    return frequency > 0 ? platform::counterNow() / (frequency / 1000 > 0 ? frequency / 1000 : 1) : 0;
}

// The product id a device string names (i:VENDOR:PRODUCT..., s:VENDOR:PRODUCT:SERIAL), or 0.
int productOf(const std::string& selector) {
    if (selector.size() < 2 || selector[1] != ':' || (selector[0] != 'i' && selector[0] != 's')) return 0;
    const size_t colon = selector.find(':', 2);
    if (colon == std::string::npos) return 0;
    // For i:0x0403:0x6010 the second colon is at index 8; strtol reads 0x6010 after it and stops
    // at a further colon or the end. Base 0 means that a number without 0x is taken as decimal.
    return static_cast<int>(strtol(selector.c_str() + colon + 1, nullptr, 0));
}

}  // namespace

void FtdiAccess::setLibrary(const char* path, bool named) {
    file = path && *path ? path : kDefaultLibrary;
    fileNamed = named;
}

// Returns false so that callers can end with it. The text is complete before the context is freed,
// which matters because messages built from lib->error read from that context. Clearing context
// also makes a later close do nothing.
bool FtdiAccess::fail(const std::string& text) {
    detail = text;
    if (context) {
        lib->closeDevice(static_cast<ftdi_context*>(context));
        lib->destroy(static_cast<ftdi_context*>(context));
    }
    context = nullptr;
    usable = false;
    opening = false;
    return false;
}

bool FtdiAccess::loadLibrary() {
    // A library once loaded is kept across close and the next open, so setLibrary has no effect
    // after the first success.
    if (lib) return true;
    if (file.empty()) setLibrary("", false);
    void* handle = dynlib::load(file.c_str());
    if (!handle) {
        if (fileNamed) return fail(formatted("FTDI library %s cannot be loaded.", file.c_str()));
        return fail(formatted("FTDI library %s cannot be loaded: %s.", file.c_str(), kInstallHint));
    }
    static Library loaded;
    Library& l = loaded;
    l = Library{};
    l.handle = handle;
    const char* missing = nullptr;
    // Takes the pointer type from the field it fills. It keeps only the first missing name, which
    // is the one the message gives.
    auto need = [&](auto& function, const char* symbol) {
        function = dynlib::function<std::remove_reference_t<decltype(function)>>(handle, symbol);
        if (!function && !missing) missing = symbol;
    };
    need(l.create, "ftdi_new");
    need(l.destroy, "ftdi_free");
    need(l.setInterface, "ftdi_set_interface");
    need(l.openString, "ftdi_usb_open_string");
    need(l.openIndex, "ftdi_usb_open_desc_index");
    need(l.closeDevice, "ftdi_usb_close");
    need(l.reset, "ftdi_usb_reset");
    need(l.latency, "ftdi_set_latency_timer");
    need(l.bitmode, "ftdi_set_bitmode");
    need(l.readChunk, "ftdi_read_data_set_chunksize");
    need(l.writeChunk, "ftdi_write_data_set_chunksize");
    need(l.write, "ftdi_write_data");
    need(l.read, "ftdi_read_data");
    need(l.error, "ftdi_get_error_string");
    l.purge = dynlib::function<Library::Context>(handle, "ftdi_tcioflush");
    // The older name is looked up only when the newer one is absent, and only then does its
    // absence count as a missing function.
    if (!l.purge) need(l.purge, "ftdi_usb_purge_buffers");
    l.readEeprom = dynlib::function<Library::Context>(handle, "ftdi_read_eeprom");
    l.decodeEeprom = dynlib::function<Library::WithInt>(handle, "ftdi_eeprom_decode");
    l.eepromStrings = dynlib::function<Library::Strings>(handle, "ftdi_eeprom_get_strings");
    if (missing) {
        dynlib::unload(handle);
        return fail(formatted("FTDI library %s has no function %s.", file.c_str(), missing));
    }
    // Set last, so that after a failure lib is still null and the next open tries to load again.
    lib = &l;
    return true;
}

// The first FT232H, else the first FT2232H; or the device the string names.
bool FtdiAccess::openDevice() {
    auto* ftdi = static_cast<ftdi_context*>(context);
    int product = kFt232h;
    int result = 0;
    if (selector.empty()) {
        result = lib->openIndex(ftdi, kVendor, kFt232h, nullptr, nullptr, 0);
        // Only "not found" leads on to the second model. An FT232H that is present but refused
        // keeps its own error, which would otherwise be replaced by the result of the second
        // search.
        if (result == kNotFound) {
            product = kFt2232h;
            result = lib->openIndex(ftdi, kVendor, kFt2232h, nullptr, nullptr, 0);
        }
    } else {
        product = productOf(selector);
        result = lib->openString(ftdi, selector.c_str());
    }
    if (result >= 0) {
        name = product == kFt232h ? "FT232H" : product == kFt2232h ? "FT2232H" : "FTDI adapter " + selector;
        // An adapter whose product the selector does not tell (productOf gave 0) gets the smaller
        // size as well.
        batch.setFifo(product == kFt2232h ? 4096 : 1024);
        return true;
    }
    // Copied into a string here, since fail frees the context that the library's text belongs to.
    const std::string why = formatted("%s, error %d", lib->error(ftdi), result);
    if (result == kNotFound && selector.empty())
        return fail("No FT232H/FT2232H found (0403:6014, 0403:6010): is the adapter plugged in?");
    if (result == kNotFound) return fail("No FTDI adapter matches ftdi:" + selector + ": is the adapter plugged in?");
    if (result == kOpenFailed || result == kNoPermission)
        return fail("No permission to use the FTDI adapter (" + why +
                    "): install the udev rule of the package or join the group plugdev, then plug the adapter in "
                    "again.");
    if (result == kNotClaimed)
        return fail("The FTDI adapter is claimed by the kernel's serial driver, which did not release it (" + why +
                    "): unload it with 'sudo rmmod ftdi_sio' and try again.");
    return fail("The FTDI adapter cannot be opened: " + why + ".");
}

bool FtdiAccess::setUp() {
    auto* ftdi = static_cast<ftdi_context*>(context);
    struct Step {
        const char* call;
        int result;
    };
    // The calls are made while the array is initialised, from top to bottom, so their order here
    // is the order the chip sees: buffers emptied, mode reset, then MPSSE entered. All of them run
    // before the first result is checked. A latency timer of 1 ms makes the chip send a short
    // answer soon instead of waiting for a fuller packet.
    const Step steps[] = {
        {"ftdi_usb_reset", lib->reset(ftdi)},
        {"ftdi_set_latency_timer", lib->latency(ftdi, 1)},
        {"ftdi_read_data_set_chunksize", lib->readChunk(ftdi, kChunk)},
        {"ftdi_write_data_set_chunksize", lib->writeChunk(ftdi, kChunk)},
        {"ftdi_tcioflush", lib->purge(ftdi)},
        {"ftdi_set_bitmode", lib->bitmode(ftdi, 0, kBitmodeReset)},
        {"ftdi_set_bitmode", lib->bitmode(ftdi, 0, kBitmodeMpsse)},
    };
    for (const Step& step : steps)
        if (step.result < 0)
            return fail(formatted("The FTDI adapter cannot be set up: %s failed (%s).", step.call, lib->error(ftdi)));
    return true;
}

// After entering MPSSE: an opcode the chip does not know comes back as FA and the opcode.
bool FtdiAccess::synchronise() {
    // One unknown opcode must bring exactly two bytes back. Any other outcome ends in the same
    // message, which replaces the reason that lose put in detail.
    const uint8_t probe[] = {mpsse::kBadCommand};
    uint8_t answer[2] = {};
    if (!writeAll(probe, sizeof probe) || !readAnswers(answer, sizeof answer) ||
        answer[0] != mpsse::kBadCommandReply || answer[1] != mpsse::kBadCommand)
        return fail("The FTDI adapter does not answer in MPSSE mode (synchronisation failed): unplug it, plug it "
                    "in again and retry.");
    return true;
}

void FtdiAccess::lose(const char* reason) {
    // While opening, the caller reads the reason through failureDetail; later there is no open to
    // fail, so it is noted as an access failure.
    if (opening) detail = reason;
    else noteAccessFailure(reason);
}

bool FtdiAccess::writeAll(const uint8_t* bytes, size_t size) {
    auto* ftdi = static_cast<ftdi_context*>(context);
    size_t done = 0;
    while (done < size) {
        const int n = lib->write(ftdi, bytes + done, static_cast<int>(size - done));
        // Zero counts as a failure too, as a write that takes nothing would keep this loop running
        // for ever. Fewer bytes than asked for is normal, and the rest goes out in the next round.
        if (n <= 0) {
            usable = false;
            lose(kUnavailable);
            return false;
        }
        done += static_cast<size_t>(n);
    }
    return true;
}

// Reads until every answer is in. A short answer leaves the stream out of step: what came is
// dropped with the chip's buffers, and the next batch starts afresh.
bool FtdiAccess::readAnswers(uint8_t* into, size_t size) {
    auto* ftdi = static_cast<ftdi_context*>(context);
    size_t got = 0;
    const int64_t deadline = nowMs() + kAnswerTimeoutMs;
    while (got < size) {
        const int n = lib->read(ftdi, into + got, static_cast<int>(size - got));
        // Only a negative result means that the device is lost. Zero just says that nothing has
        // arrived yet, and the loop asks again until the deadline.
        if (n < 0) {
            usable = false;
            lose(kUnavailable);
            return false;
        }
        got += static_cast<size_t>(n);
        // Answers that are complete are accepted even when late. Unlike a failed read, a timeout
        // leaves usable set, so that later batches are still tried.
        if (got < size && nowMs() > deadline) {
            lib->purge(ftdi);
            lose(formatted("USB adapter sent %lu of %lu answers", static_cast<unsigned long>(got),
                           static_cast<unsigned long>(size))
                     .c_str());
            return false;
        }
    }
    return true;
}

bool FtdiAccess::send(bool fence) {
    // A fence is sent even with nothing gathered, so callers that want none in that case must test
    // for it, as settle does.
    if (batch.empty() && !fence) return true;
    batch.finish(fence);
    bool ok = usable;
    // Sized after finish, when the batch is closed and its number of answers is settled.
    answers.resize(batch.answersDue());
    if (ok) ok = writeAll(batch.commands().data(), batch.commands().size());
    if (ok && !answers.empty()) ok = readAnswers(answers.data(), answers.size());
    // Called after a failure too, with nullptr in place of the answers, so the batch is handed
    // over either way. The watcher is left out while opening, so it does not see the set-up
    // accesses.
    batch.deliver(ok ? answers.data() : nullptr, slots, kSlots, opening ? nullptr : watcher, base);
    return ok;
}

template <typename Add>
void FtdiAccess::add(Add addTo) {
    // addTo returns false when the batch does not take the access; the batch is then sent and the
    // same access is offered again. The callable can therefore run twice and must do nothing but
    // add.
    if (addTo(batch)) return;
    send(false);
    addTo(batch);
}

bool FtdiAccess::open() {
    detail.clear();
    name.clear();
    clearAccessFailure();
    if (!loadLibrary()) return false;
    context = lib->create();
    if (!context) return fail(formatted("FTDI library %s: ftdi_new failed.", file.c_str()));
    // Set before the first call that can fail, so that the reason ends up in detail.
    opening = true;
    // libftdi accepts the choice of interface only while no device is open, so this comes before
    // openDevice.
    if (lib->setInterface(static_cast<ftdi_context*>(context), kInterfaceA) < 0)
        return fail(formatted("The FTDI adapter cannot be set up: ftdi_set_interface failed (%s).",
                              lib->error(static_cast<ftdi_context*>(context))));
    if (!openDevice() || !setUp()) return false;
    // send transmits nothing while this is false, so it must be set before the first batch below.
    usable = true;
    if (!synchronise()) return false;
    // The serial number is optional: if a function is absent or a step fails, the name stays as
    // openDevice set it and the open goes on.
    if (lib->eepromStrings && lib->readEeprom(static_cast<ftdi_context*>(context)) >= 0 &&
        lib->decodeEeprom(static_cast<ftdi_context*>(context), 0) >= 0) {
        char serial[64] = "";
        if (lib->eepromStrings(static_cast<ftdi_context*>(context), nullptr, 0, nullptr, 0, serial, sizeof serial) >= 0 &&
            serial[0])
            name += std::string(", serial ") + serial;
    }
    // Every line at its power-down level before the buffer lets the board see them.
    batch.clear();
    // These are the levels powerDown ends at: the two low control bits set and the four low data
    // bits clear.
    batch.control = 0x03;
    batch.data = 0x00;
    batch.bufferOn = false;
    // The divisor follows its opcode low byte first, so it is 0x001D, or 29. With the divide-by-5
    // off, the clock is 60 MHz / ((1 + 29) * 2) = 1 MHz.
    const uint8_t setUpCommands[] = {mpsse::kDivideBy5Off, mpsse::kAdaptiveClockOff, mpsse::kThreePhaseOff,
                                     mpsse::kLoopbackOff, mpsse::kClockDivisor, 0x1D, 0x00};
    // These commands bring no answers, so they are written directly, without a batch. writeAll has
    // left its reason in detail, which is copied into the new text before fail overwrites it.
    if (!writeAll(setUpCommands, sizeof setUpCommands)) return fail("The FTDI adapter cannot be set up: " + detail);
    batch.write(kControlRegister, batch.control);
    batch.write(kDataRegister, batch.data);
    batch.setBuffer(true);
    if (!send(true)) return fail("The FTDI adapter cannot be set up: " + detail);
    // From here on failures are noted as access failures and the watcher sees the batches.
    opening = false;
    return true;
}

// The switch lines off in the board's order (the supply last), as far as the adapter
// still answers.
void FtdiAccess::powerDown() {
    // With the four low data bits already clear there is nothing to switch off, and both waits are
    // saved.
    if ((batch.data & 0x0F) == 0) return;
    add([&](MpsseBatch& b) { return b.write(kControlRegister, batch.control | 0x03); });
    // Bits 2 and 3 go first, bits 0 and 1 after the wait, and the upper four are kept: 0x5F
    // becomes 0x53, then 0x50.
    add([&](MpsseBatch& b) { return b.write(kDataRegister, batch.data & ~0x0C); });
    // Sent before the wait; a write still gathered in the batch would let the time pass with the
    // lines unchanged.
    send(true);
    platform::sleepMicroseconds(kPowerStepUs);
    add([&](MpsseBatch& b) { return b.write(kDataRegister, batch.data & ~0x0F); });
    send(true);
    platform::sleepMicroseconds(kPowerStepUs);
}

void FtdiAccess::close() {
    // Covers a second close and a close after a failed open, where fail has already freed the
    // context.
    if (!context) return;
    if (usable) {
        powerDown();
        // The buffer is switched off before the pins are released, so that the board does not see
        // them floating.
        add([](MpsseBatch& b) { return b.setBuffer(false); });
        add([](MpsseBatch& b) { return b.releasePins(); });
        send(true);
    }
    batch.clear();
    auto* ftdi = static_cast<ftdi_context*>(context);
    // Tested again, because the adapter may have been lost during the power-down above.
    if (usable) lib->bitmode(ftdi, 0, kBitmodeReset);
    lib->closeDevice(ftdi);
    lib->destroy(ftdi);
    context = nullptr;
    usable = false;
}

uint8_t FtdiAccess::readByte(uint16_t address) {
    // The register is the offset from the selected base: with base 0x378, address 0x37A is
    // register 2.
    const int reg = address - base;
    add([&](MpsseBatch& b) { return b.read(reg, MpsseBatch::kNoSlot); });
    // Sends everything gathered so far, so earlier writes reach the board before this read.
    send(false);
    return batch.lastRead();
}

void FtdiAccess::writeByte(uint16_t address, uint8_t value) {
    const int reg = address - base;
    // Returns before the write has gone out; a failure shows only when the batch is sent.
    add([&](MpsseBatch& b) { return b.write(reg, value); });
}

void FtdiAccess::timingReads(uint16_t address, int count) {
    const int reg = address - base;
    // The values go to no slot; the reads are there for the time they take in the stream. A large
    // count spreads over several batches, as add sends one whenever it takes no more.
    for (int i = 0; i < count; ++i) add([&](MpsseBatch& b) { return b.read(reg, MpsseBatch::kNoSlot); });
}

void FtdiAccess::sample(uint16_t address, int slot) {
    const int reg = address - base;
    // The value reaches its slot only when the batch is sent, so it must be fetched with sampled.
    add([&](MpsseBatch& b) { return b.read(reg, slot); });
}

uint8_t FtdiAccess::sampled(int slot) {
    // The first call sends the batch; for further slots it is empty and send returns at once, so
    // several samples cost one transfer.
    send(false);
    return PortAccess::sampled(slot);
}

void FtdiAccess::flush() { send(false); }

void FtdiAccess::settle() {
    // Without this test an empty batch would still send a fence and cost a transfer.
    if (!batch.empty()) send(true);
}
