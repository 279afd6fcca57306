// Key test for the dumps. On a terminal the line discipline is switched to single keys
// (canonical input off, echo as it was) while a dump runs, and a waiting key is only looked
// at, never read: the command loop's next line read then begins with it. Standard input that
// is no terminal (a script, a pipe) never reports a key, so scripted dumps run to their end.
#include <poll.h>
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <cstdlib>

#include "platform/Platform.h"

namespace platform {

namespace {

termios savedMode;
volatile sig_atomic_t watching = 0;
bool restoreAtExit = false;

}  // namespace

void beginKeyWatch() {
    if (watching || !isatty(STDIN_FILENO)) return;
    termios mode;
    if (tcgetattr(STDIN_FILENO, &mode) != 0) return;
    savedMode = mode;
    if (!restoreAtExit) restoreAtExit = std::atexit(endKeyWatch) == 0;
    mode.c_lflag &= ~static_cast<tcflag_t>(ICANON);
    mode.c_cc[VMIN] = 1;
    mode.c_cc[VTIME] = 0;
    watching = 1;  // before the switch, so an interrupt arriving meanwhile restores
    // TCSANOW: pending input must survive the switch (TCSAFLUSH would drop it).
    if (tcsetattr(STDIN_FILENO, TCSANOW, &mode) != 0) watching = 0;
}

bool keyPressed() {
    if (!watching) return false;
    pollfd input{STDIN_FILENO, POLLIN, 0};
    return poll(&input, 1, 0) > 0 && (input.revents & POLLIN) != 0;
}

// Safe to call at any time, also from a signal handler (tcsetattr is async-signal-safe).
void endKeyWatch() {
    if (!watching) return;
    watching = 0;
    tcsetattr(STDIN_FILENO, TCSANOW, &savedMode);
}

}  // namespace platform
