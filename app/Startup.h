// Program entry: start-up, command line, batch run.
#pragma once

constexpr int kHexFileNameLength = 128;
constexpr int kInputLineLength = 80;  // 79 characters and terminator

// Exit statuses.
constexpr int kExitOk = 0;
constexpr int kExitOperationFailed = 1;
constexpr int kExitStartupFailed = 2;

extern bool runningOnNT;
extern char hexFileName[kHexFileNameLength];
extern bool batchWrite;
extern bool batchVerify;
extern bool dataLoaded;
extern char inputLine[kInputLineLength];

bool parseCommandLine(int argc, char** argv);
// Runs the whole program; returns the process exit status.
int runProgram(int argc, char** argv);
