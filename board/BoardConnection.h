// The board's objects wired together: the port access backends, the port, the board's lines
// and the board. The port is opened by open() and closed by the destructor at the latest.
#pragma once
#include "board/BoardLines.h"
#include "board/ProgrammerBoard.h"
#include "port/ParallelPort.h"
#include "port/PortAccess.h"
#include "port/PortBackends.h"

class BoardConnection {
public:
    BoardConnection() = default;
    ~BoardConnection() { release(); }
    BoardConnection(const BoardConnection&) = delete;
    BoardConnection& operator=(const BoardConnection&) = delete;

    enum class Opened { ok, noAccess, notOpened };
    // The access the choice names (traced with the board's lines when it asks for a trace),
    // opened. noAccess after the backends said why; notOpened when the access could not be
    // opened (its failureDetail() then says why).
    Opened open(PortChoice choice);
    // The same over an access made elsewhere (the simulated board in process).
    bool open(PortAccess& access);

    PortAccess* access() const { return chosen; }

    // The board powered down (as far as the port still lets it), then the port closed: the
    // one way the program lets go of a board it found.
    void release();

    PortBackends backends;
    ParallelPort port;
    BoardLines lines{port};
    ProgrammerBoard board{lines};

private:
    PortAccess* chosen = nullptr;
};
