/*
 * Keeps the backend given to attach(), while open() reports failure, reads and bit tests give 0,
 * and writes and delays do nothing.
 */
#include "hw/ParallelPort.h"

ParallelPort parallelPort;

// Placeholder until port access lands.
void ParallelPort::attach(PortAccess* backend) { access = backend; }
bool ParallelPort::open() { return false; }
bool ParallelPort::close() { return true; }
int ParallelPort::readRegister(int) { return 0; }
void ParallelPort::writeRegister(int, int) {}
void ParallelPort::setBit(int, int) {}
void ParallelPort::clearBit(int, int) {}
int ParallelPort::testBit(int, int) { return 0; }
void delayMs(int) {}
