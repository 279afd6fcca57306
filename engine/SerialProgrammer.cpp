#include "engine/SerialProgrammer.h"

SerialProgrammer serialProgrammer;

// Placeholder until the engine lands.
void SerialProgrammer::setDelay(int count) { delayCount = count; }
void SerialProgrammer::setFamily(int value) { family = value; }
void SerialProgrammer::setSpace(int value) { space = value; }
void SerialProgrammer::clockDelay(int) {}
void SerialProgrammer::sendCommand(int) {}
void SerialProgrammer::sendCommandWithData(int, int) {}
int SerialProgrammer::readData(int) { return 0; }
int SerialProgrammer::readWord() { return 0; }
int SerialProgrammer::advanceAndRead(int) { return 0; }
void SerialProgrammer::programWord(int, int) {}
void SerialProgrammer::advanceAndProgram(int, int, int) {}
void SerialProgrammer::incrementAddress() {}
void SerialProgrammer::setTablePointer(int) {}
void SerialProgrammer::programHold(int, int) {}
