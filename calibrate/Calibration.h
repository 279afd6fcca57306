// tolbrun-calibrate: finds the board, measures the bit-clock delay, calibrates the socket's
// supply with the user's meter and writes fenwax.cfg where tolbrun reads it.
#pragma once

// Runs the whole program; returns the exit status (kCalibrate... of Options.h).
int runCalibrate(int argc, char** argv);
