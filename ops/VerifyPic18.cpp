#include "ops/Operations.h"

// Placeholder until the PIC18 verify lands.
void verifyPic18() {}
