// Family 1 (16F84A, 16F628, 16F87x, ...): the erases by Bulk Erase Setup 1 and 2 around
// Begin Programming, internally timed programming.
#include "engine/Commands.h"
#include "model/AddressMap.h"
#include "ops/Walk14.h"
#include "ops/algorithms/Pic14Algorithm.h"
#include "ops/algorithms/Registry.h"

using namespace pic14;

namespace {

class BulkErase14 : public Pic14Algorithm {
public:
    void eraseProgram(Session& s) const override { erase(s, kLoadProgramData); }
    void eraseData(Session& s) const override { erase(s, kLoadDataMemory); }

    // With the counter at the configuration word the erase takes program memory,
    // configuration and ID words; then data memory.
    void eraseAll(Session& s) const override {
        s.engine().sendCommandWithData(kLoadConfiguration, map14::kErasedWord);
        for (int i = 0; i < map14::kConfigWordStep; ++i) s.engine().sendCommand(kIncrementAddress);
        bulkEraseSetup(s.engine());
        s.engine().sendCommand(kBeginProgramming);
        s.device.lines.waitMs(s.chip.delay[2]);
        bulkEraseSetup(s.engine());
        s.device.lines.waitMs(s.chip.delay[2]);
        erase(s, kLoadDataMemory);
    }

private:
    // Load 0x3FFF with loadCommand (program or data memory), then the erase cycle.
    static void erase(Session& s, int loadCommand) {
        s.engine().sendCommandWithData(loadCommand, map14::kErasedWord);
        bulkEraseSetup(s.engine());
        s.engine().sendCommand(kBeginProgramming);
        s.device.lines.waitMs(s.chip.delay[2]);
        bulkEraseSetup(s.engine());
    }
};

}  // namespace

const Algorithm& bulkErase14Algorithm() {
    static const BulkErase14 algorithm;
    return algorithm;
}
