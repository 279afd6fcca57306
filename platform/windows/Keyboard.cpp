#include <windows.h>

#include "platform/Platform.h"

namespace platform {

namespace {

// Standard input when it is a console; null when it is redirected (a file or a pipe has no
// keyboard behind it, so no key is ever waiting there).
HANDLE consoleInput() {
    HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
    DWORD mode = 0;
    return input != INVALID_HANDLE_VALUE && input && GetConsoleMode(input, &mode) ? input
                                                                                   : nullptr;
}

bool isTypedKey(const INPUT_RECORD& record) {
    return record.EventType == KEY_EVENT && record.Event.KeyEvent.bKeyDown &&
           record.Event.KeyEvent.uChar.AsciiChar != 0;
}

}  // namespace

// The console needs no mode change: its input events can be looked at as they are.
void beginKeyWatch() {}
void endKeyWatch() {}

// Looks at the console's input events without taking the typed key out, so that it starts
// the next line read. Events that line input ignores anyway (key releases, modifier keys,
// mouse and focus events) are taken out, so that they cannot hide a key behind them.
bool keyPressed() {
    HANDLE input = consoleInput();
    if (!input) return false;
    INPUT_RECORD records[64];
    DWORD count = 0;
    while (PeekConsoleInputA(input, records, 64, &count) && count > 0) {
        for (DWORD i = 0; i < count; ++i)
            if (isTypedKey(records[i])) return true;
        DWORD dropped = 0;
        if (!ReadConsoleInputA(input, records, count, &dropped)) return false;
    }
    return false;
}

}  // namespace platform
