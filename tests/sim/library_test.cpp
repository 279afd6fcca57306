// The simulated board as a port library: its four functions, its configuration file, and
// the real program finding the board through it.
#include <gtest/gtest.h>

#include <dlfcn.h>

#include <cstdint>
#include <cstdlib>

#include "support/Harness.h"

namespace {

using testing_support::Installation;
using testing_support::readFile;
using testing_support::TempDir;
using testing_support::writeFile;
namespace fs = std::filesystem;

// Loads the simulated board through dlopen, the way a program loads a port library, and checks its
// four entry points, its log and its choice of configuration. The first three tests copy the
// library into a temporary directory, resolve the functions with PortLibrary and call them
// directly; NamedConfiguration points the library at another file through the environment. The
// last two run the real program in an Installation and judge it by its output and the board's log.
// Configuration has to be in place before initialize, and the logs are read after shutdown or
// after the program has ended.
struct PortLibrary {
    // RTLD_NOW makes an unresolved symbol fail the load here instead of at a later call. On
    // failure the pointers keep their nullptr initialisers, so a test has to check handle before
    // calling through them.
    explicit PortLibrary(const fs::path& file) : handle(dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL)) {
        if (!handle) return;
        initialize = reinterpret_cast<bool (*)()>(dlsym(handle, "InitializeWinIo"));
        shutdown = reinterpret_cast<void (*)()>(dlsym(handle, "ShutdownWinIo"));
        get = reinterpret_cast<bool (*)(uint16_t, uint32_t*, uint8_t)>(dlsym(handle, "GetPortVal"));
        set = reinterpret_cast<bool (*)(uint16_t, uint32_t, uint8_t)>(dlsym(handle, "SetPortVal"));
    }
    ~PortLibrary() {
        if (handle) dlclose(handle);
    }
    uint32_t read(uint16_t port) {
        // EXPECT_TRUE does not stop the test, so a failed read still returns; 0xDEAD is too large
        // to be a one-byte port value.
        uint32_t value = 0xDEAD;
        EXPECT_TRUE(get(port, &value, 1));
        return value;
    }
    void* handle;
    bool (*initialize)() = nullptr;
    void (*shutdown)() = nullptr;
    bool (*get)(uint16_t, uint32_t*, uint8_t) = nullptr;
    bool (*set)(uint16_t, uint32_t, uint8_t) = nullptr;
};

// TOLBRUN_SIMBOARD set for one test, and gone again after it.
struct NamedConfiguration {
    // The 1 overwrites a value already set. The destructor removes the variable and does not bring
    // an earlier value back.
    explicit NamedConfiguration(const fs::path& file) { setenv("TOLBRUN_SIMBOARD", file.c_str(), 1); }
    ~NamedConfiguration() { unsetenv("TOLBRUN_SIMBOARD"); }
};

// The library copied into dir, so that it finds the simboard.cfg there.
fs::path libraryIn(const TempDir& dir) {
    fs::path copy = dir / fs::path(SIMBOARD_LIBRARY).filename().string();
    // Without options copy_file throws if the target exists, so a directory can take the library
    // once.
    fs::copy_file(SIMBOARD_LIBRARY, copy);
    return copy;
}

TEST(SimPortLibrary, FindsItsConfigurationBesideItself) {
    TempDir dir;
    writeFile(dir / "simboard.cfg", "chip=none\nport=278\n");
    PortLibrary library(libraryIn(dir));
    ASSERT_NE(library.handle, nullptr) << dlerror();
    ASSERT_TRUE(library.initialize && library.shutdown && library.get && library.set);
    uint32_t value = 0;
    EXPECT_FALSE(library.get(0x278, &value, 1));  // nothing before InitializeWinIo
    ASSERT_TRUE(library.initialize());
    // Control is base + 2 and status base + 1: bit 1 written to 0x27A comes back as bit 7 of
    // 0x279.
    EXPECT_TRUE(library.set(0x27A, 0x02, 1));
    EXPECT_EQ(library.read(0x279) & 0x80, 0x80u);
    EXPECT_TRUE(library.set(0x27A, 0x00, 1));
    EXPECT_EQ(library.read(0x279) & 0x80, 0x00u);
    // The board sits at 0x278, so nothing answers at 0x378 and the read gives 0xFF.
    EXPECT_EQ(library.read(0x378), 0xFFu);
    library.shutdown();
    std::string log = readFile(dir / "simboard.log");
    EXPECT_NE(log.find("board at 0x278, socket empty"), std::string::npos) << log;
    // Two reads of 0x279 and one of 0x378 make 3; the read refused before initialize is not
    // counted.
    EXPECT_NE(log.find("totals: port reads 3, port writes 2,"), std::string::npos) << log;
}

TEST(SimPortLibrary, EnvironmentNamesAnotherConfiguration) {
    TempDir dir, other;
    writeFile(dir / "simboard.cfg", "chip=16f84a\n");
    writeFile(other / "board.cfg", "chip=18f452\nwiring=2\nlog=mine.log\nstate=mine.hex\n");
    NamedConfiguration named(other / "board.cfg");
    PortLibrary library(libraryIn(dir));
    ASSERT_NE(library.handle, nullptr) << dlerror();
    ASSERT_TRUE(library.initialize());
    library.shutdown();
    EXPECT_NE(readFile(other / "mine.log").find("18f452 in socket wiring 2 (no state file)"), std::string::npos);
    // The relative log and state names resolve beside the named configuration, not beside the
    // library.
    EXPECT_TRUE(fs::exists(other / "mine.hex"));
    EXPECT_FALSE(fs::exists(dir / "simboard.log"));
}

TEST(SimPortLibrary, UnusableConfigurationRefusesToInitialize) {
    TempDir dir;
    writeFile(dir / "bad.cfg", "chip=16f84a\nwiring=7\n");
    NamedConfiguration named(dir / "bad.cfg");
    PortLibrary library(libraryIn(dir));
    ASSERT_NE(library.handle, nullptr) << dlerror();
    EXPECT_FALSE(library.initialize());
    // Same loaded library, now pointed at a file that was not created; the destructor of named
    // still clears the variable.
    setenv("TOLBRUN_SIMBOARD", (dir / "missing.cfg").c_str(), 1);
    EXPECT_FALSE(library.initialize());
}

TEST(SimPortLibrary, StartUpFindsTheSimulatedBoard) {
    Installation install;
    testing_support::RunResult run = install.run({});
    EXPECT_NE(run.output.find("Using port 0x378\n"), std::string::npos) << run.output;
    std::string log = readFile(install / "simboard.log");
    EXPECT_NE(log.find("16f84a in socket wiring 1"), std::string::npos) << log;
    EXPECT_EQ(log.find("VIOLATION"), std::string::npos) << log;
    EXPECT_NE(log.find("totals:"), std::string::npos) << log;
}

TEST(SimPortLibrary, EmptySocketStillAnswersThePresenceTest) {
    Installation install;
    // Replaces the installed configuration, so the port has to be found with no chip to answer.
    writeFile(install / "simboard.cfg", "chip=none\n");
    testing_support::RunResult run = install.run({});
    EXPECT_NE(run.output.find("Using port 0x378\n"), std::string::npos) << run.output;
}

}  // namespace
