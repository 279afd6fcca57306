// The PC's standard parallel-port addresses, in the order a search tries them.
#pragma once

constexpr int kStandardPorts[] = {0x378, 0x278, 0x3BC};

constexpr bool isStandardPort(int address) {
    for (int standard : kStandardPorts)
        if (standard == address) return true;
    return false;
}
