// Family 2 (16F7x): Bulk Erase Program Memory (command 9), programming ended by End
// Programming (command 14); no data memory erase. The write erases program memory first.
#include "engine/Commands.h"
#include "ops/Operations.h"
#include "ops/algorithms/Pic14Algorithm.h"
#include "ops/algorithms/Registry.h"

using namespace pic14;

namespace {

constexpr int kEraseAllMs = 100;

class EndCommand14 : public Pic14Algorithm {
public:
    Framing framing() const override {
        Framing f;
        f.endProgramming = true;
        return f;
    }

    void eraseProgram(Session& s) const override {
        s.engine().sendCommand(kBulkEraseProgram);
        s.device.lines.waitMs(s.chip.delay[2]);
    }
    void eraseData(Session&) const override {}
    void eraseAll(Session& s) const override {
        s.engine().sendCommand(kBulkEraseProgram);
        s.device.lines.waitMs(kEraseAllMs);
    }

    void prepareWrite(Session& s) const override { eraseProgramMemory(s); }
    bool erasesBeforeWrite() const override { return true; }

protected:
    // Bit 4: all program memory.
    ProtectionBits protectionDefaults() const override { return {0x0010, 0, {}, 0}; }
};

}  // namespace

const Algorithm& endCommand14Algorithm() {
    static const EndCommand14 algorithm;
    return algorithm;
}
