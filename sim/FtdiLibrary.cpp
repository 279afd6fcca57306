// The simulated board behind an FT232H/FT2232H adapter: a stand-in of libftdi1 with the
// calls tolbrun makes, for access=ftdi with ftdilib=PATH. The adapter is configured in
// simboard.cfg (ftdichip, ftdiserial, ftdirtt, ftdifail, ftdiunplug, ftdishort); the board
// opens with the device and closes with it.
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <memory>
#include <string>
#include <thread>

#include "sim/BoardLibrary.h"
#include "sim/MpsseAdapter.h"

// C linkage keeps the function names unmangled, so a program that loads the library can look them
// up by their libftdi names; the visibility attribute exports them even when the build hides
// symbols by default.
#define SIM_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kVendor = 0x0403;
constexpr int kBitmodeMpsse = 0x02;
// Compared as plain text, so a d: string has to match it character for character.
constexpr const char* kBus = "001/004";

// Sleeps to shortly before the time, then spins, so that short round trips keep their length.
void waitUntil(Clock::time_point when) {
    // A sleep may overrun, so it ends 200 microseconds early and the loop below spins out the
    // rest. A wait of 62 microseconds is spun entirely, and a time already past returns at once.
    const auto early = when - std::chrono::microseconds(200);
    if (Clock::now() < early) std::this_thread::sleep_until(early);
    while (Clock::now() < when) {
    }
}

// One answer byte with the earliest time a read may deliver it. The bytes of one write share a
// time and later writes are appended behind, so the front of the queue is the first to become
// ready.
struct Answer {
    uint8_t value;
    Clock::time_point ready;
};

}  // namespace

// The state of one adapter handle. A non-null board marks it as open. The adapter refers to the
// board, so it is declared after it and is destroyed before it.
struct ftdi_context {
    std::unique_ptr<SimBoard> board;
    std::unique_ptr<MpsseAdapter> adapter;
    SimConfig config;  // the adapter's settings, read at open
    bool unplugged = false;
    bool shortened = false;
    // Bytes the adapter has taken so far, compared with ftdiunplug and ftdishort. Closing leaves
    // this count and the two flags above as they are; a new context starts afresh.
    long written = 0;
    std::deque<Answer> answers;
    // Points at a string literal, so nothing is copied or freed.
    const char* error = "";
    std::string serial;
};

namespace {

// Returns the code it is given, so a caller can record the text and leave in one statement.
// Success does not clear the text, which stays that of the last failure.
int fail(ftdi_context* ftdi, int code, const char* text) {
    ftdi->error = text;
    return code;
}

// Any setting other than "ft2232h" counts as the FT232H.
int productOf(const SimConfig& c) { return c.ftdichip == "ft2232h" ? 0x6010 : 0x6014; }

// Opens the board behind the adapter that matched; the open fault comes first.
int attach(ftdi_context* ftdi) {
    // Both faults return before openLibraryBoard, so a refused open does not touch the board.
    if (ftdi->config.ftdifail == "permission") return fail(ftdi, -4, "usb_open() failed");
    if (ftdi->config.ftdifail == "busy")
        return fail(ftdi, -5, "unable to claim usb device. Make sure the default FTDI driver is not in use");
    ftdi->board = openLibraryBoard();
    if (!ftdi->board) return fail(ftdi, -4, "usb_open() failed");
    // The settings of the opened board replace those that present read for the match, and all
    // later calls use these.
    ftdi->config = ftdi->board->configuration();
    ftdi->adapter = std::make_unique<MpsseAdapter>(*ftdi->board);
    ftdi->serial = ftdi->config.ftdiserial;
    return 0;
}

// The board's settings decide which adapter is plugged in (product 0: any).
bool present(ftdi_context* ftdi, int vendor, int product, const char* serial) {
    // Storing the settings here is a needed side effect: attach reads its open faults from them,
    // so present has to run first.
    ftdi->config = libraryBoardSettings();
    const SimConfig& c = ftdi->config;
    // A null serial matches any adapter; otherwise the serial has to be equal to the configured
    // one.
    return c.ftdichip != "none" && vendor == kVendor && (product == 0 || product == productOf(c)) &&
           (!serial || c.ftdiserial == serial);
}

// The adapter goes before the board it refers to. On a context that is not open the resets do
// nothing, so ftdi_free may follow ftdi_usb_close.
void close(ftdi_context* ftdi) {
    ftdi->adapter.reset();
    if (ftdi->board) ftdi->board->close();
    ftdi->board.reset();
    ftdi->answers.clear();
}

}  // namespace

SIM_EXPORT ftdi_context* ftdi_new() { return new ftdi_context; }

SIM_EXPORT void ftdi_free(ftdi_context* ftdi) {
    if (!ftdi) return;
    close(ftdi);
    delete ftdi;
}

// Accepts 0 (any) and 1 (channel A) and stores nothing. It works before the device is open, which
// is when libftdi expects the choice.
SIM_EXPORT int ftdi_set_interface(ftdi_context* ftdi, int interface) {
    if (interface < 0 || interface > 1) return fail(ftdi, -1, "Unknown interface");
    return 0;
}

SIM_EXPORT int ftdi_usb_open_desc_index(ftdi_context* ftdi, int vendor, int product, const char* description,
                                        const char* serial, unsigned int index) {
    // One adapter is simulated, so only index 0 can match, and a search by description finds
    // nothing. These tests come first, so such a call fails without reading the settings.
    if (description || index != 0 || !present(ftdi, vendor, product, serial)) return fail(ftdi, -3, "device not found");
    return attach(ftdi);
}

// i:VENDOR:PRODUCT[:INDEX], s:VENDOR:PRODUCT:SERIAL or d:BUS/DEVICE.
SIM_EXPORT int ftdi_usb_open_string(ftdi_context* ftdi, const char* text) {
    // Three characters are the letter, the colon and at least one more, so text + 2 below never
    // points at an empty string.
    if (!text || strlen(text) < 3 || text[1] != ':') return fail(ftdi, -11, "illegal description format");
    if (text[0] == 'd') {
        if (strcmp(text + 2, kBus) != 0 || !present(ftdi, kVendor, 0, nullptr)) return fail(ftdi, -3, "device not found");
        return attach(ftdi);
    }
    if (text[0] != 'i' && text[0] != 's') return fail(ftdi, -11, "illegal description format");
    char* end = nullptr;
    // Base 0 takes hexadecimal and decimal alike: "i:0x0403:0x6014" and "i:1027:24596" name the
    // same adapter.
    const long vendor = strtol(text + 2, &end, 0);
    if (*end != ':') return fail(ftdi, -11, "illegal description format");
    const long product = strtol(end + 1, &end, 0);
    unsigned int index = 0;
    const char* serial = nullptr;
    if (text[0] == 's') {
        if (*end != ':') return fail(ftdi, -11, "illegal description format");
        // The serial is the whole rest of the text, further colons included, which is why the
        // check for trailing characters below leaves it out.
        serial = end + 1;
    } else if (*end == ':') {
        index = static_cast<unsigned int>(strtoul(end + 1, &end, 0));
    }
    // Refuses leftovers of an i: string, such as the z in "i:0x0403:0x6014:0z".
    if (*end != '\0' && !serial) return fail(ftdi, -11, "illegal description format");
    return ftdi_usb_open_desc_index(ftdi, static_cast<int>(vendor), static_cast<int>(product), nullptr, serial, index);
}

SIM_EXPORT int ftdi_usb_close(ftdi_context* ftdi) {
    close(ftdi);
    return 0;
}

namespace {

// The guard of the calls that need the device: 0 when it is open and plugged in, else a negative
// code with the error text set. Calls that report plain -1 fold both codes into one.
int device(ftdi_context* ftdi) {
    if (!ftdi->board) return fail(ftdi, -2, "USB device unavailable");
    if (ftdi->unplugged) return fail(ftdi, -1, "usb bulk transfer failed");
    return 0;
}

}  // namespace

SIM_EXPORT int ftdi_usb_reset(ftdi_context* ftdi) { return device(ftdi); }
SIM_EXPORT int ftdi_set_latency_timer(ftdi_context* ftdi, unsigned char latency) {
    return latency < 1 ? fail(ftdi, -1, "latency out of range. Only valid for 1-255") : device(ftdi);
}
// The chunk size is not kept; the call only reports whether the device is there.
SIM_EXPORT int ftdi_read_data_set_chunksize(ftdi_context* ftdi, unsigned int) { return device(ftdi) < 0 ? -1 : 0; }
SIM_EXPORT int ftdi_write_data_set_chunksize(ftdi_context* ftdi, unsigned int) { return device(ftdi) < 0 ? -1 : 0; }

// Drops the answers waiting to be read. A command whose operands are still to come stays in the
// adapter.
SIM_EXPORT int ftdi_tcioflush(ftdi_context* ftdi) {
    if (device(ftdi) < 0) return -1;
    ftdi->answers.clear();
    return 0;
}

// A chip that does not take MPSSE mode leaves every command unanswered.
SIM_EXPORT int ftdi_set_bitmode(ftdi_context* ftdi, unsigned char, unsigned char mode) {
    if (device(ftdi) < 0) return -1;
    // Any other mode switches MPSSE off, after which the adapter ignores written bytes and reads
    // return 0.
    ftdi->adapter->setMpsse(mode == kBitmodeMpsse && ftdi->config.ftdifail != "nosync");
    return 0;
}

// The round trip is split: the first half passes before the bytes act, the second before their
// answers are ready. With ftdirtt 125 that is 62 and 63 microseconds.
SIM_EXPORT int ftdi_write_data(ftdi_context* ftdi, const unsigned char* buffer, int size) {
    if (device(ftdi) < 0) return -1;
    const int rtt = ftdi->config.ftdirtt;
    if (rtt > 0) waitUntil(Clock::now() + std::chrono::microseconds(rtt / 2));
    int taken = size;
    const int unplug = ftdi->config.ftdiunplug;
    // Only the bytes before the unplug point still act. With ftdiunplug 100, 90 bytes written and
    // a write of 20, taken is 10. A write that ends exactly at 100 succeeds, and the next one
    // fails with nothing taken.
    if (unplug > 0 && ftdi->written + size >= unplug) taken = static_cast<int>(unplug - ftdi->written);
    std::vector<uint8_t> out;
    ftdi->adapter->run(buffer, static_cast<size_t>(taken), out);
    ftdi->written += taken;
    const int shortAfter = ftdi->config.ftdishort;
    // Loses one answer byte, once per context, in the first write that reaches the limit and has
    // answers; written already includes this write.
    if (shortAfter > 0 && !ftdi->shortened && ftdi->written >= shortAfter && !out.empty()) {
        out.pop_back();
        ftdi->shortened = true;
    }
    const Clock::time_point ready = Clock::now() + std::chrono::microseconds(rtt - rtt / 2);
    for (uint8_t value : out) ftdi->answers.push_back({value, ready});
    // The cut comes after the taken bytes have run, so the board sees their effect before the
    // switch lines fall.
    if (taken < size) {
        ftdi->adapter->unplug();
        ftdi->unplugged = true;
        return fail(ftdi, -1, "usb bulk write failed");
    }
    return size;
}

SIM_EXPORT int ftdi_read_data(ftdi_context* ftdi, unsigned char* buffer, int size) {
    // Replaces the code and text that device set, so a closed device is reported as a failed read
    // too.
    if (device(ftdi) < 0) return fail(ftdi, -1, "usb bulk read failed");
    if (ftdi->answers.empty() || size <= 0) return 0;
    // Waits for the first answer only. The read then takes whatever else is ready by that time, so
    // it may return fewer bytes than asked for; with no answer queued it returns 0 without
    // waiting.
    waitUntil(ftdi->answers.front().ready);
    int n = 0;
    const Clock::time_point now = Clock::now();
    while (n < size && !ftdi->answers.empty() && ftdi->answers.front().ready <= now) {
        buffer[n++] = ftdi->answers.front().value;
        ftdi->answers.pop_front();
    }
    return n;
}

SIM_EXPORT const char* ftdi_get_error_string(ftdi_context* ftdi) { return ftdi ? ftdi->error : "no context"; }

// No EEPROM content is held: reading and decoding only check the device, and the strings below
// come from the settings.
SIM_EXPORT int ftdi_read_eeprom(ftdi_context* ftdi) { return device(ftdi); }
SIM_EXPORT int ftdi_eeprom_decode(ftdi_context* ftdi, int) { return device(ftdi); }

SIM_EXPORT int ftdi_eeprom_get_strings(ftdi_context* ftdi, char* manufacturer, int manufacturerLength, char* product,
                                       int productLength, char* serial, int serialLength) {
    if (device(ftdi) < 0) return -1;
    const char* chip = ftdi->config.ftdichip == "ft2232h" ? "FT2232H" : "FT232H";
    // Each string is optional: a null pointer or a length of 0 skips it. snprintf cuts a long text
    // to the buffer and still terminates it.
    if (manufacturer && manufacturerLength > 0) snprintf(manufacturer, static_cast<size_t>(manufacturerLength), "FTDI");
    if (product && productLength > 0) snprintf(product, static_cast<size_t>(productLength), "%s", chip);
    if (serial && serialLength > 0) snprintf(serial, static_cast<size_t>(serialLength), "%s", ftdi->serial.c_str());
    return 0;
}
