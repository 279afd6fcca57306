/*
 * Attaches a port access before opening it, and powers the board down before closing.
 */
#include "board/BoardConnection.h"

BoardConnection::Opened BoardConnection::open(PortChoice choice) {
    choice.traceLayout = &line::kTraceLayout;
    chosen = backends.create(choice);
    if (!chosen) return Opened::noAccess;
    // On failure chosen stays set, so the caller can still ask access() for failureDetail().
    return open(*chosen) ? Opened::ok : Opened::notOpened;
}

bool BoardConnection::open(PortAccess& access) {
    chosen = &access;
    port.attach(&access);
    return port.open();
}

void BoardConnection::release() {
    if (port.isOpen()) board.powerDown();
    port.close();
}
