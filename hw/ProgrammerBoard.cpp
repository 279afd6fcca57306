#include "hw/ProgrammerBoard.h"

ProgrammerBoard programmerBoard;

// Placeholder until board control lands.
void ProgrammerBoard::setPinout(int value) { pinout = value; }
void ProgrammerBoard::switchGroupA(bool) {}
void ProgrammerBoard::switchGroupB(bool) {}
void ProgrammerBoard::powerUp() {}
void ProgrammerBoard::powerDown() {}
void ProgrammerBoard::setVdd(int) {}
bool ProgrammerBoard::detect() { return false; }
bool ProgrammerBoard::findBoard() { return false; }
