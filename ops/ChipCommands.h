// The commands of the prompt and the batch switches that change the chip, each one call:
// the device-ID check, the recovery note, the counter kept across an erase, the operation
// and its read-backs.
#pragma once
#include "ops/Session.h"

// W and /P: the device-ID check and the protection check, then the write. False when a check
// refused the chip. A file that sets protection is written with it held: finishProtection
// (ops/Protection.h) sets it after the read-backs.
bool programChip(Session& s);

enum class EraseKind { program, data, all };
// EP, ED, EA after the device-ID check; EP and EA keep the cycle counter.
void eraseChip(Session& s, EraseKind kind);

// ZX: count (1 to 0x3FFE) becomes the chip's cycle counter after an erase of the whole chip.
void forceCycleCounter(Session& s, int count);

