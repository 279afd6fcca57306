/*
 * Takes the program from its arguments to an exit status. runProgram strips the long options and
 * answers help, version and usage at once; run then refuses impossible combinations, has startUp
 * load the configuration and open the board, and only afterwards parses the slash switches and
 * settles the chip. From there control goes to a read or blank check, a write or verify batch, or
 * the command loop. All of them work on the one Program object. Once openBoard has returned kGoOn,
 * an early exit has to close the port itself.
 */
#include "app/Startup.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "app/Batch.h"
#include "app/ChipLog.h"
#include "app/CommandLine.h"
#include "app/CommandLoop.h"
#include "app/Options.h"
#include "app/SerialFile.h"
#include "config/ConfigFiles.h"
#include "board/BoardConnection.h"
#include "board/Shutdown.h"
#include "image/HexLoader.h"
#include "ops/Errors.h"
#include "ops/ChipCommands.h"
#include "ops/Operations.h"
#include "ops/Protection.h"
#include "ops/Recovery.h"
#include "ops/ChipSession.h"
#include "ops/algorithms/Registry.h"
#include "platform/Platform.h"
#include "platform/Progress.h"

namespace {

// Everything that lives for the whole run.
struct Program {
    // The member initialiser has already created images when this body runs, so the pointer is
    // valid here.
    Program() { images->clear(); }

    ProgrammerSettings settings;
    ChipTable table;
    ConfigSources configSources;
    CommandLine commandLine;
    bool runningOnNT = false;
    BoardConnection connection;
    std::unique_ptr<MemoryImages> images = std::make_unique<MemoryImages>();
    // The recovery file in the configuration directory.
    std::string recoveryPath;
    RunOptions options;
    ChipLog log;
    SerialFile serial;
};

// Directory of the executable, separator included, however long.
bool findConfigDir(std::string& directory) {
    if (platform::executableDirectory(directory)) return true;
    printf("Can't find the directory of the program: the system does not give its path\n");
    return false;
}

// The recovery file beside the configuration.
void setRecoveryPath(Program& p, const char* directory) { p.recoveryPath = std::string(directory) + kRecoveryFileName; }

// Lists the chip types and reads replies until one names a slot. False at end of input.
bool runSelectionMenu(Program& p) {
    const ChipTable& table = p.table;
    if (table.count < 1) {
        printf("No PIC type defined in pic.cfg!\n");
        return false;
    }
    char reply[kInputLineLength];
    // A reference into the command line, so the reply sets the field that run later uses to pick
    // the slot.
    int& selected = p.commandLine.selectedChip;
    while (selected < 1 || selected > table.count) {
        printf("\nSelect and insert PIC chip:\n");
        for (int slot = 1; slot <= table.count; ++slot) {
            printf("%2d - %-8s", slot, table.slot[slot].name);
            if (slot % 4 == 0) printf("\n");
        }
        printf("\n");
        if (!readConsoleLine(reply)) {
            printf("\nNo PIC selected, end of input!\n");
            return false;
        }
        char* end = nullptr;
        long number = strtol(reply, &end, 10);
        // Without leading digits the old value stays and the list is shown again. The range is
        // tested while the number is still a long, so a huge reply cannot narrow into a valid
        // slot. Only the leading number counts: 3x selects slot 3.
        if (end != reply) selected = (number >= 1 && number <= table.count) ? static_cast<int>(number) : 0;
    }
    selectChip(table, selected, p.commandLine);
    return true;
}

// /R and /B: the chip read into the command line's file, or checked for blank.
int runReadBatch(Program& p, Session& s) {
    const CommandLine& line = p.commandLine;
    startPortWatch(s);
    const bool done = line.batchRead ? saveChip(s, line.hexFileName) : checkBlank(s);
    // Asked before the port is closed, and stronger than the other results: a port failure ends as
    // kExitOperationFailed even if the operation reported success or stopped at protection.
    const bool portFailed = portAccessFailed(s);
    p.connection.port.close();
    if (portFailed || (!done && !s.tally.protectionStopped)) return kExitOperationFailed;
    // A protection stop gets its own status whether or not the operation reported success.
    return s.tally.protectionStopped ? kExitProtected : kExitOk;
}

// /P and /V, for one chip or with --repeat chip after chip.
int runBatch(Program& p, Session& s) {
    const CommandLine& line = p.commandLine;
    // The log and the serial file are passed as null pointers when they were not asked for.
    // Otherwise the pointers lead into Program, which outlives the batch.
    Batch batch{line.batchWrite, line.batchVerify, line.batchErase, p.options, *p.images, line.hexFileName,
                p.log.isOpen() ? &p.log : nullptr, p.options.serialFile.empty() ? nullptr : &p.serial};
    const int status = runBatchChips(s, batch);
    p.connection.port.close();
    return status;
}

// Shares the int return value with the exit statuses, so it must stay different from all of them.
constexpr int kGoOn = -1;

// Port access, board search and the board-reset switch. kGoOn, or the status to end with
// (the port then closed again).
int openBoard(Program& p, int argc, char** argv) {
    const ProgrammerSettings& settings = p.settings;
    // The command line is not parsed until the board is open, so the HEX file name is taken
    // straight from argv.
    const std::string hexFile = hexFileOf(argc, argv);
    const std::string boardFile = std::string(p.configSources.fenwaxDir) + "fenwax.cfg";
    const std::string chipFile = std::string(p.configSources.picDir) + "pic.cfg";
    const BoardConnection::Opened opened = p.connection.open(
        {settings.access, settings.trace, settings.port, p.runningOnNT, {hexFile.c_str(), boardFile.c_str(), chipFile.c_str()},
         nullptr, settings.ftdilib});
    if (opened == BoardConnection::Opened::noAccess) return kExitStartupFailed;
    if (opened == BoardConnection::Opened::notOpened) {
        printf("Can not open device driver!\n\n");
        const char* detail = p.connection.access()->failureDetail();
        if (*detail) printf("%s\n", detail);
        return kExitStartupFailed;
    }
    // Installed as soon as the port is open, before the board search starts to use it.
    installInterruptShutdown(p.connection.port);
    if (!p.connection.board.findBoard(settings.port)) {
        p.connection.port.close();
        return kExitStartupFailed;
    }
    // The base address actually in use replaces the configured one; startUp prints it from the
    // settings.
    p.settings.port = p.connection.port.base();
    // The reset ends the run with kExitOk instead of kGoOn, before the calibration check in
    // startUp and before a chip is chosen, so it needs neither.
    if (isFirstSwitch(argc, argv, 's')) {
        printf("Reset programer board.\n\n");
        p.connection.board.powerDown();
        p.connection.port.close();
        return kExitOk;
    }
    return kGoOn;
}

// Configuration, banner, platform checks and the board. kGoOn, or the status to end with.
int startUp(Program& p, int argc, char** argv) {
    std::string directory;
    if (!findConfigDir(directory)) return kExitStartupFailed;
    if (!loadConfiguration(platform::configDirs(directory.c_str()), p.settings, p.table, p.configSources,
                           coreOfFamily))
        return kExitStartupFailed;
    // Uses the directory that loadConfiguration recorded for fenwax.cfg, so it has to follow the
    // load; announceRecoveryFile below needs the result.
    setRecoveryPath(p, p.configSources.fenwaxDir);
    printf("Fenwax Programmer - Version 5.1\n");
    printf("Last release - %s\n\n", "Dec 19 2002");
    p.runningOnNT = platform::isWindowsNT();
    printf("%s", platform::systemLine());
    if (platform::counterFrequency() == 0) {
        printf("You hardware don't supports a high-resolution performance counter!\n");
        return kExitStartupFailed;
    }
    int status = openBoard(p, argc, argv);
    // This also passes on kExitOk, which openBoard returns after a board reset.
    if (status != kGoOn) return status;
    if (const char* adapter = p.connection.port.adapterName()) printf("Using %s\n", adapter);
    else printf("Using port 0x%03x\n", p.settings.port);
    // The board is already open at this point, so unlike the refusals above this one must close
    // the port.
    if (!p.settings.vddvarDefined) {
        printf("Vdd variation constant not define, run calibrate program!\n");
        p.connection.port.close();
        return kExitStartupFailed;
    }
    p.connection.board.powerDown();
    announceRecoveryFile(p.recoveryPath.c_str());
    return kGoOn;
}

// Batch switches that cannot run together end the program before the port is opened.
bool refuseBatchConflict(int argc, char** argv) {
    // A throwaway object that holds just the batch switches: the full parse needs the chip table,
    // which is not loaded yet.
    CommandLine switches;
    readBatchSwitches(argc, argv, switches);
    const char* refusal = batchConflict(switches);
    if (refusal) printf("%s", refusal);
    return refusal != nullptr;
}

// What the long options ask that the slash switches do not allow, refused before anything
// else is done; then the log opened and the serial file read.
bool refuseOptions(Program& p, int argc, char** argv) {
    const RunOptions& o = p.options;
    CommandLine switches;
    readBatchSwitches(argc, argv, switches);
    const bool writeOrVerify = switches.batchWrite || switches.batchVerify;
    const char* refusal = nullptr;
    // The first conflict found is the one reported. --serial is stricter than the other two: /V
    // alone satisfies --repeat and --log, but not --serial.
    if (o.repeat && !writeOrVerify) refusal = "--repeat needs /P or /V\n";
    else if (!o.logFile.empty() && !writeOrVerify) refusal = "--log needs /P or /V\n";
    else if (!o.serialFile.empty() && !switches.batchWrite) refusal = "--serial needs /P\n";
    if (refusal) {
        printf("%s", refusal);
        return true;
    }
    std::string why;
    // Read before the log is opened, so a serial file that is refused leaves the log unopened.
    if (!o.serialFile.empty() && !loadSerialFile(o.serialFile, p.serial, why)) {
        printf("%s\n", why.c_str());
        return true;
    }
    return !o.logFile.empty() && !p.log.open(o.logFile);
}

// The serial number's cells must lie in the chip chosen.
bool refuseSerialPlace(Program& p, const Session& s) {
    // Depends on the chip and its algorithm, so it cannot join the checks in refuseOptions and
    // waits until the session exists.
    if (p.options.serialFile.empty()) return false;
    const std::string why = serialPlaceRefusal(s.chip, s.algorithm(), p.serial.place);
    if (why.empty()) return false;
    printf("%s: %s\n", p.serial.path.c_str(), why.c_str());
    return true;
}

int run(Program& p, int argc, char** argv) {
    // Both refusals come before startUp, so nothing has to be closed on this return.
    if (refuseBatchConflict(argc, argv) || refuseOptions(p, argc, argv)) return kExitStartupFailed;
    int status = startUp(p, argc, argv);
    if (status != kGoOn) return status;

    CommandLine& line = p.commandLine;
    const bool fileNamed = parseCommandLine(argc, argv, p.table, line);
    if (line.selectedChip == 0 && !runSelectionMenu(p)) {
        p.connection.port.close();
        return kExitStartupFailed;
    }
    const ChipDefinition& chip = p.table.slot[line.selectedChip];
    ChipSession chipSession(p.settings, chip, *p.images, p.connection.lines, p.connection.board);
    Session& session = chipSession.session();
    session.recovery.recoveryPath = p.recoveryPath.c_str();
    session.protection.givenOsccal = line.osccal;
    // /B needs no file, /R needs a name to save to. This must stay ahead of the load below,
    // because for /R the named file is the output. /R without a name falls through to the command
    // loop.
    if (line.batchBlank || (line.batchRead && fileNamed)) return runReadBatch(p, session);
    if (refuseSerialPlace(p, session)) {
        p.connection.port.close();
        return kExitStartupFailed;
    }
    const bool loaded = fileNamed && !line.batchRead && loadHexFile(line.hexFileName, chip, *p.images);
    const bool batch = line.batchWrite || line.batchVerify || line.batchRead || line.batchErase;
    // A batch runs only with a loaded file. With a file but no batch switch, the command loop
    // starts with the images already filled.
    if (loaded && batch) return runBatch(p, session);
    Shell shell{session, p.connection.port, loaded, {}};
    status = commandLoop(shell);
    // A file that could not be loaded, or a batch run that was asked for and could not run,
    // never ends as a success.
    if (fileNamed && !loaded && !line.batchRead) return std::max(status, kExitFileRefused);
    // max keeps a higher status from the loop and lifts a lower one, so /P without a file name
    // cannot end as kExitOk.
    return batch ? std::max(status, kExitOperationFailed) : status;
}

}  // namespace

int runProgram(int argc, char** argv) {
    auto program = std::make_unique<Program>();
    std::vector<char*> rest;
    if (!takeLongOptions(argc, argv, program->options, rest)) return kExitStartupFailed;
    if (program->options.help || program->options.version) {
        program->options.help ? printOptionHelp() : printVersion();
        return kExitOk;
    }
    // Set before run, so it is in force from start-up on.
    setQuietProgress(program->options.quiet);
    const int count = static_cast<int>(rest.size());
    // Keeps the argv convention of a null entry after the last argument. count is taken first so
    // as not to include it, and data() is fetched afterwards because push_back may move the array.
    rest.push_back(nullptr);
    if (isFirstSwitch(count, rest.data(), '?')) {
        printUsage();
        return kExitOk;
    }
    return run(*program, count, rest.data());
}
