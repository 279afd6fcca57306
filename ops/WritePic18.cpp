#include "ops/Operations.h"

// Placeholder until the PIC18 write lands.
void writePic18() {}
