// Progress lines that are rewritten in place: left out in quiet mode (--quiet), where a
// finished line that would be overwritten ends with a line end instead.
#pragma once

void setQuietProgress(bool quiet);
bool quietProgress();
// printf, unless quiet.
void progress(const char* format, ...) __attribute__((format(printf, 1, 2)));
// A result line written to be overwritten ("Done.      \r"): as it is, or in quiet mode
// without its trailing blanks and carriage return and with a line end.
void rewritableLine(const char* text);
