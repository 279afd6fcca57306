/*
 * Hands the arguments to runCalibrate, whose result becomes the exit status.
 */
#include "calibrate/Calibration.h"

int main(int argc, char** argv) { return runCalibrate(argc, argv); }
