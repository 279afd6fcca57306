/*
 * Finds the programming algorithm for a family number by a linear search of one constant table.
 * Callers always get a usable object, since a family missing from the table falls back to a
 * do-nothing algorithm.
 */
#include "ops/algorithms/Registry.h"

#include "ops/algorithms/Pic14Algorithm.h"

namespace {

struct Entry {
    Family family;
    // A function, not an object: the algorithm is reached only when its entry matches.
    const Algorithm& (*algorithm)();
};

constexpr Entry kAlgorithms[] = {
    {Family::bulkErase14, bulkErase14Algorithm},
    {Family::endCommand14, endCommand14Algorithm},
    {Family::pic18, pic18Algorithm},
    {Family::calibrated14, calibrated14Algorithm},
    {Family::configErase14, configErase14Algorithm},
    {Family::chipErase14, chipErase14Algorithm},
    {Family::endedRows14, endedRows14Algorithm},
    {Family::pic18Buffered, buffered18Algorithm},
};

// A family number no algorithm has: nothing is written, verified, erased or read; the dumps
// and the device-ID read go as on a 14-bit chip.
class NoAlgorithm : public Pic14Algorithm {
public:
    // The value by which callers of coreOfFamily recognise a family missing from the table.
    Core core() const override { return Core::none; }
    void write(Session&) const override {}
    void verifyPass(Session&) const override {}
    bool readChip(Session&, MemoryImages&) const override { return false; }
    void showConfiguration(Session&) const override {}
    void eraseProgram(Session&) const override {}
    void eraseData(Session&) const override {}
    void eraseAll(Session&) const override {}
};

}  // namespace

const Algorithm& algorithmFor(Family family) {
    for (const Entry& entry : kAlgorithms)
        if (entry.family == family) return entry.algorithm();
    // Built on the first failed lookup, then shared, so the returned reference stays valid.
    static const NoAlgorithm none;
    return none;
}

Core coreOfFamily(Family family) { return algorithmFor(family).core(); }
