/*
 * Loads a HEX file into fresh memory images for the chip type named on the command line and prints
 * a summary, with start-up errors and refused files told apart by the exit status.
 */
#include "app/ExamineFile.h"

#include <cstdio>
#include <memory>

#include "app/CommandLine.h"
#include "image/HexLoader.h"
#include "ops/Examine.h"
#include "ops/algorithms/Registry.h"
#include "platform/ExitStatus.h"

bool examineRequested(int argc, char** argv) {
    CommandLine switches;
    readBatchSwitches(argc, argv, switches);
    return switches.batchExamine;
}

int runExamine(const ChipTable& table, int argc, char** argv) {
    CommandLine line;
    if (!parseCommandLine(argc, argv, table, line)) return kExitStartupFailed;
    // Table slots count from 1, so 0 means no chip was named.
    if (line.selectedChip == 0) {
        printf("/X needs a PIC type (/PICType)\n");
        return kExitStartupFailed;
    }
    const ChipDefinition& chip = table.slot[line.selectedChip];
    auto images = std::make_unique<MemoryImages>();
    images->clear();
    OutsideCells outside;
    if (!loadHexFileNotingOutside(line.hexFileName, chip, *images, outside)) return kExitFileRefused;
    printFileSummary(chip, *images, algorithmFor(chip.family), outside);
    // Cells outside the chip do not stop the summary, but they still make the status a refusal.
    return outside.count > 0 ? kExitFileRefused : kExitOk;
}
