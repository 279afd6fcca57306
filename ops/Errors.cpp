#include "ops/Errors.h"

#include <cstdio>

#include "app/Settings.h"
#include "hw/ProgrammerBoard.h"
#include "ops/Operations.h"

int errorCount = 0;
int errorTotal = 0;

void startErrorCount() { errorCount = 0; }

bool countMismatch(bool bellOnFirst) {
    ++errorCount;
    ++errorTotal;
    if (bellOnFirst && errorCount == 1) printf("\a");
    if (errorCount < settings.maxerr) return false;
    printf("\nToo many errors, operation break!\n");
    programmerBoard.powerDown();
    return true;
}

void finishVerify() {
    programmerBoard.powerDown();
    printf("Done.                     \r");
}

bool hasEeprom() {
    if (chip().eeprom != 0) return true;
    printf("\r\n\a%s don't have EEPROM!\r\n", chip().name);
    return false;
}
