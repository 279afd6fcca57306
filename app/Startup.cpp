#include "app/Startup.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "app/CommandLine.h"
#include "app/CommandLoop.h"
#include "app/ExamineFile.h"
#include "config/ConfigFiles.h"
#include "board/BoardConnection.h"
#include "board/Shutdown.h"
#include "image/HexLoader.h"
#include "ops/Errors.h"
#include "ops/ChipCommands.h"
#include "ops/Operations.h"
#include "ops/Recovery.h"
#include "ops/ChipSession.h"
#include "ops/algorithms/Registry.h"
#include "platform/Platform.h"

namespace {

// Everything that lives for the whole run.
struct Program {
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
    const bool portFailed = portAccessFailed(s);
    p.connection.port.close();
    return done && !portFailed ? kExitOk : kExitOperationFailed;
}

int runBatch(Program& p, Session& s) {
    InterruptDeferral deferral;
    startPortWatch(s);
    if (p.commandLine.batchWrite) {
        printf("Programming/Verifying...\n");
        programChip(s);
    }
    if (p.commandLine.batchVerify && !interruptStopRequested() && !portAccessFailed(s)) {
        printf("\nVerifying...\n");
        verifyVddRange(s);
    }
    portAccessFailed(s);
    p.connection.port.close();
    // A family the operations do not know leaves the chip untouched: no success either.
    return s.tally.errorTotal > 0 || !hasAlgorithm(s) ? kExitOperationFailed : kExitOk;
}

constexpr int kGoOn = -1;

// Port access, board search and the board-reset switch. kGoOn, or the status to end with
// (the port then closed again).
int openBoard(Program& p, int argc, char** argv) {
    const ProgrammerSettings& settings = p.settings;
    const std::string hexFile = hexFileOf(argc, argv);
    const std::string boardFile = std::string(p.configSources.fenwaxDir) + "fenwax.cfg";
    const std::string chipFile = std::string(p.configSources.picDir) + "pic.cfg";
    const BoardConnection::Opened opened = p.connection.open(
        {settings.access, settings.trace, settings.port, p.runningOnNT, {hexFile.c_str(), boardFile.c_str(), chipFile.c_str()}});
    if (opened == BoardConnection::Opened::noAccess) return kExitStartupFailed;
    if (opened == BoardConnection::Opened::notOpened) {
        printf("Can not open device driver!\n\n");
        const char* detail = p.connection.access()->failureDetail();
        if (*detail) printf("%s\n", detail);
        return kExitStartupFailed;
    }
    installInterruptShutdown(p.connection.port);
    if (!p.connection.board.findBoard(settings.port)) {
        p.connection.port.close();
        return kExitStartupFailed;
    }
    p.settings.port = p.connection.port.base();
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
    setRecoveryPath(p, p.configSources.fenwaxDir);
    printf("Fenwax Programmer - Version 5.1\n");
    printf("Last release - %s\n\n", "Dec 19 2002");
    p.runningOnNT = platform::isWindowsNT();
    printf("%s", platform::systemLine());
    if (examineRequested(argc, argv)) return runExamine(p.table, argc, argv);
    if (platform::counterFrequency() == 0) {
        printf("You hardware don't supports a high-resolution performance counter!\n");
        return kExitStartupFailed;
    }
    int status = openBoard(p, argc, argv);
    if (status != kGoOn) return status;
    printf("Using port 0x%03x\n", p.settings.port);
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
    CommandLine switches;
    readBatchSwitches(argc, argv, switches);
    const char* refusal = batchConflict(switches);
    if (refusal) printf("%s", refusal);
    return refusal != nullptr;
}

int run(Program& p, int argc, char** argv) {
    if (refuseBatchConflict(argc, argv)) return kExitStartupFailed;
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
    if (line.batchBlank || (line.batchRead && fileNamed)) return runReadBatch(p, session);
    const bool loaded = fileNamed && !line.batchRead && loadHexFile(line.hexFileName, chip, *p.images);
    const bool batch = line.batchWrite || line.batchVerify || line.batchRead;
    if (loaded && batch) return runBatch(p, session);
    // A batch run that was asked for and could not run never ends as a success.
    Shell shell{session, p.connection.port, loaded, {}};
    status = commandLoop(shell);
    return batch ? kExitOperationFailed : status;
}

}  // namespace

int runProgram(int argc, char** argv) {
    if (isFirstSwitch(argc, argv, '?')) {
        printUsage();
        return kExitOk;
    }
    Program program;
    return run(program, argc, argv);
}
