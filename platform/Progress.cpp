/*
 * Prints progress text according to one process-wide quiet flag, which starts off.
 */
#include "platform/Progress.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace {

bool quiet = false;

}  // namespace

void setQuietProgress(bool on) { quiet = on; }

bool quietProgress() { return quiet; }

void progress(const char* format, ...) {
    if (quiet) return;
    va_list arguments;
    va_start(arguments, format);
    vprintf(format, arguments);
    va_end(arguments);
}

void rewritableLine(const char* text) {
    if (!quiet) {
        printf("%s", text);
        return;
    }
    // Trims from the end only, so inner blanks stay; a text of nothing but blanks becomes an empty
    // line.
    size_t length = strlen(text);
    while (length > 0 && (text[length - 1] == ' ' || text[length - 1] == '\r')) --length;
    printf("%.*s\n", static_cast<int>(length), text);
}
