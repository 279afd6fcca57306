// The simulated board's own settings: which chip sits in which socket wiring, where its
// state and log go, the supply calibration, and the faults to inject.
#pragma once
#include <array>
#include <cstdint>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

struct SimFault {
    enum Kind { Stuck, Weak, NoProgram };
    Kind kind;
    uint32_t address;  // programmer's image addressing
    int value = 0;     // Stuck: the value always read
    double volts = 0;  // Weak: reads wrong below this supply
};

struct SimConfig {
    std::string chip = "16f84a";  // "none" = empty socket
    int wiring = 1;
    uint16_t port = 0x378;
    std::filesystem::path state;  // empty = the chip lives only in memory
    std::filesystem::path log;    // empty = the log is kept in memory only
    std::filesystem::path meter;  // the socket's supply voltage, rewritten on each change; empty = none
    // The chip an operator puts in the socket: chip=, state=, devid=, osccal=, bandgap= and
    // faults, read each time power arrives; a changed text is another chip. Empty = none.
    std::filesystem::path socket;
    // Potentiometer values that give 2.0, 2.5 ... 5.5 V.
    std::array<int, 8> vdd = {58, 73, 88, 102, 117, 131, 146, 160};
    int osccal = 0x3430;
    int bandgap = 0x2000;
    int calword = 0x22BE;    // calibration word of a 12F683/16F684/16F688 or 16F88x
    int devid = -1;          // what the device-ID address reads; -1: the chip type's ID
    int revision = 0;        // silicon revision: the low bits of the type's own device ID
    double timescale = 1.0;  // factor on the chip's programming and erase times
    bool driverOpen = true;  // false: the InpOut stand-in reports its driver not open
    int pullafter = 0;       // chip leaves the socket after this many programming cycles; 0 never
    // The board signals the process after this many port writes, or programming and erase
    // cycles (0 never), with signal: int, term, hup, quit, kill or pipe.
    int signalwrites = 0;
    int signalcycles = 0;
    std::string signal = "int";
    std::vector<SimFault> faults;
    // A new chip (no state file yet) holds these values (programmer's image addressing),
    // e.g. a configuration word that protects it.
    std::vector<std::pair<uint32_t, int>> preload;
    // The FTDI stand-in (libsimftdi): the adapter's chip (ft232h, ft2232h, or none: no
    // adapter plugged in), its serial number, the round trip of a USB transfer in
    // microseconds, a failure at open (permission, busy: held by the kernel's driver,
    // nosync: no answer in MPSSE mode), and after how many bytes sent the adapter is pulled
    // out or drops one answer (0 never).
    std::string ftdichip = "ft232h";
    std::string ftdiserial = "FT6X9Q2B";
    int ftdirtt = 0;
    std::string ftdifail;
    int ftdiunplug = 0;
    int ftdishort = 0;

    // Settings from key=value text; relative state and log names count from baseDir.
    // False, with error set, on a line that cannot be understood.
    static bool parse(const std::string& text, const std::filesystem::path& baseDir, SimConfig& out,
                      std::string& error);
    // Reads a file: state and log default to simchip.hex and simboard.log beside it.
    static bool load(const std::filesystem::path& file, SimConfig& out, std::string& error);
};
