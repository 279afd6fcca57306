// The exit statuses of tolbrun and tolbrun-calibrate.
#pragma once

constexpr int kExitOk = 0;
// A mismatch, a verify or blank-check failure, a broken-off or refused operation.
constexpr int kExitOperationFailed = 1;
// Start-up or usage: the program could not go on.
constexpr int kExitStartupFailed = 2;
// The device-ID check refused the chip: a wrong chip, or no chip answers.
constexpr int kExitWrongChip = 3;
// The chip is code-protected.
constexpr int kExitProtected = 4;
// The HEX file was refused or could not be read.
constexpr int kExitFileRefused = 5;
// Port or USB access lost during an operation.
constexpr int kExitPortLost = 6;
// Standard output went away during an operation.
constexpr int kExitOutputLost = 1;
// Ended by an interrupt (Ctrl-C and the like).
constexpr int kExitInterrupted = 130;

// tolbrun-calibrate: fenwax.cfg written; refused or stopped (the old file stays); bad usage.
constexpr int kCalibrateWritten = 0;
constexpr int kCalibrateRefused = 1;
constexpr int kCalibrateBadUsage = 2;
