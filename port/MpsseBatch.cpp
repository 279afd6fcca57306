/*
 * Gathers register accesses as MPSSE commands in stream and turns the chip's answers back into
 * register values. write and read check the room with fits, append their bytes and record an
 * entry; finish closes the batch, and deliver walks the entries in the same order, taking the next
 * answer byte for each one that asked the chip. The values written last live in data, control and
 * bufferOn, from which the pin levels are built.
 */
#include "port/MpsseBatch.h"

#include "port/ParallelPort.h"

namespace mpsse {

// For control 0x04 with the buffer on the result is 0x0B: the zeros in bits 0 and 1 raise their
// inverted pins, and bit 2 raises its own.
uint8_t lowPins(uint8_t control, bool bufferOn) {
    uint8_t pins = 0;
    if (!(control & 0x01)) pins |= kClockPin;
    if (!(control & 0x02)) pins |= kDataOutPin;
    if (control & 0x04) pins |= kPotClockPin;
    if (!bufferOn) pins |= kBufferOffPin;
    return pins;
}

// Data 0xC5 gives 0x35: the low four bits stay, bits 6 and 7 move to 4 and 5, and data bits 4 and
// 5 have no pin.
uint8_t highPins(uint8_t data) { return static_cast<uint8_t>((data & 0x0F) | (data & 0xC0) >> 2); }

uint8_t statusOf(uint8_t lowPins) { return static_cast<uint8_t>(0x78 | (lowPins & kDataInPin ? 0x00 : 0x80)); }

}  // namespace mpsse

namespace {

// Kept free at the end of a batch: the fence and send immediate.
constexpr size_t kReserve = 2;

}  // namespace

// A 1024-byte FIFO allows 1021 answers, so that the fence's extra one still stays below the FIFO's
// size.
void MpsseBatch::setFifo(size_t fifoBytes) { answerLimit = fifoBytes > 16 ? fifoBytes - 1 - kReserve : 8; }

void MpsseBatch::clear() {
    stream.clear();
    entries.clear();
    answers = 0;
}

bool MpsseBatch::fits(size_t commandBytes, size_t answerBytes) const {
    // finish appends its bytes unchecked, so their room is held back here.
    return stream.size() + commandBytes <= kStreamBytes - kReserve && answers + answerBytes <= answerLimit;
}

void MpsseBatch::put(std::initializer_list<uint8_t> bytes) { stream.insert(stream.end(), bytes); }

bool MpsseBatch::lowCommand() {
    if (!fits(3, 0)) return false;
    put({mpsse::kSetLowPins, mpsse::lowPins(control, bufferOn), mpsse::kLowOutputs});
    return true;
}

bool MpsseBatch::write(int reg, uint8_t value) {
    if (reg == kDataRegister) {
        if (!fits(3, 0)) return false;
        data = value;
        put({mpsse::kSetHighPins, mpsse::highPins(data), mpsse::kHighOutputs});
    } else if (reg == kControlRegister) {
        const uint8_t before = control;
        // lowCommand reads the member, so the new value goes in first and is taken back if the
        // batch is full.
        control = value;
        if (!lowCommand()) {
            control = before;
            return false;
        }
    }
    entries.push_back({Kind::write, static_cast<uint8_t>(reg), value, kNoSlot});
    return true;
}

bool MpsseBatch::read(int reg, int slot) {
    const auto slotValue = static_cast<int16_t>(slot >= 0 && slot < PortAccess::kSlots ? slot : kNoSlot);
    if (reg != kStatusRegister) {
        // Fixed now, as a later write in this batch may change the shadow before deliver runs.
        const uint8_t value = reg == kDataRegister ? data : reg == kControlRegister ? control : 0xFF;
        entries.push_back({Kind::registerRead, static_cast<uint8_t>(reg), value, slotValue});
        return true;
    }
    if (!fits(1, 1)) return false;
    put({mpsse::kReadLowPins});
    ++answers;
    entries.push_back({Kind::read, static_cast<uint8_t>(reg), 0, slotValue});
    return true;
}

bool MpsseBatch::setBuffer(bool on) {
    const bool before = bufferOn;
    bufferOn = on;
    if (lowCommand()) return true;
    bufferOn = before;
    return false;
}

bool MpsseBatch::releasePins() {
    if (!fits(6, 0)) return false;
    put({mpsse::kSetLowPins, 0x00, 0x00, mpsse::kSetHighPins, 0x00, 0x00});
    return true;
}

void MpsseBatch::finish(bool fence) {
    if (fence && (stream.empty() || entries.empty() || entries.back().kind != Kind::read)) {
        put({mpsse::kReadHighPins});
        ++answers;
        entries.push_back({Kind::fence, 0, 0, kNoSlot});
    }
    if (answers > 0) put({mpsse::kSendImmediate});
}

void MpsseBatch::deliver(const uint8_t* answer, uint8_t* slots, int slotCount, AccessWatcher* watcher, uint16_t base) {
    size_t next = 0;
    for (const Entry& e : entries) {
        uint8_t value = e.value;
        // The fence uses up an answer byte too, but reaches neither slots nor watcher.
        if (e.kind == Kind::read || e.kind == Kind::fence) value = answer ? answer[next++] : 0xFF;
        if (e.kind == Kind::fence) continue;
        if (e.kind == Kind::read) value = answer ? mpsse::statusOf(value) : 0xFF;
        if (e.kind != Kind::write) {
            lastValue = value;
            if (e.slot >= 0 && e.slot < slotCount) slots[e.slot] = value;
        }
        if (watcher) watcher->accessed(static_cast<uint16_t>(base + e.reg), value);
    }
    clear();
}
