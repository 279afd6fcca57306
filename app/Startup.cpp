#include "app/Startup.h"

bool runningOnNT = false;
char hexFileName[kHexFileNameLength];
bool batchWrite = false;
bool batchVerify = false;
bool dataLoaded = false;
char inputLine[kInputLineLength];

// Placeholder until start-up lands.
bool parseCommandLine(int, char**) { return false; }
int runProgram(int, char**) { return kExitStartupFailed; }
