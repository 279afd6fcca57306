// The simulated board as a port library with the four WinIo functions, so the real
// program drives it through access=library:PATH (or as WINIO.dll on Windows); built with
// SIM_INPOUT, with InpOut's three functions instead (access=inpout, inpoutx64.dll).
// Its configuration is simboard.cfg beside the library, or the file TOLBRUN_SIMBOARD names.
#include <cstdint>
#include <cstdio>
#include <memory>

#include "sim/BoardLibrary.h"

#ifdef _WIN32
#define SIM_EXPORT extern "C" __declspec(dllexport)
#define SIM_CALL __stdcall
#else
#define SIM_EXPORT extern "C" __attribute__((visibility("default")))
#define SIM_CALL
#endif

namespace {

std::unique_ptr<SimBoard> board;

bool openBoard() {
    if (!board) board = openLibraryBoard();
    return board != nullptr;
}

}  // namespace

#ifdef SIM_INPOUT

// The board opens at the first call and closes when the library is unloaded.
SIM_EXPORT int SIM_CALL IsInpOutDriverOpen() { return openBoard() && board->configuration().driverOpen; }

SIM_EXPORT short SIM_CALL Inp32(short port) {
    if (!IsInpOutDriverOpen()) return 0;
    return board->readByte(static_cast<uint16_t>(port));
}

SIM_EXPORT void SIM_CALL Out32(short port, short data) {
    if (IsInpOutDriverOpen()) board->writeByte(static_cast<uint16_t>(port), static_cast<uint8_t>(data));
}

#else

SIM_EXPORT bool SIM_CALL InitializeWinIo() { return openBoard(); }

SIM_EXPORT void SIM_CALL ShutdownWinIo() {
    if (!board) return;
    board->close();
    board.reset();
}

SIM_EXPORT bool SIM_CALL GetPortVal(uint16_t port, uint32_t* value, uint8_t size) {
    if (!board || !value || (size != 1 && size != 2 && size != 4)) return false;
    uint32_t result = 0;
    for (int i = 0; i < size; ++i) result |= static_cast<uint32_t>(board->readByte(static_cast<uint16_t>(port + i))) << (8 * i);
    *value = result;
    return true;
}

SIM_EXPORT bool SIM_CALL SetPortVal(uint16_t port, uint32_t value, uint8_t size) {
    if (!board || (size != 1 && size != 2 && size != 4)) return false;
    for (int i = 0; i < size; ++i) board->writeByte(static_cast<uint16_t>(port + i), static_cast<uint8_t>(value >> (8 * i)));
    return true;
}

#endif
