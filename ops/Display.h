// Printing pieces shared by the dumps and the displays.
#pragma once

// A 14-bit word as "%04X ", or "...." and a blank when it reads erased.
void printWord14(int word);
