// What a chip's run came to: the cause that failed it and the exit status and log result
// each cause stands for.
#pragma once

// In the order of their exit statuses: the worse cause has the higher one.
enum class Cause { none, mismatch, wrongChip, noChip, protectedChip, file, port, interrupted };

int exitStatusOf(Cause cause);
// "pass", "mismatch", "wrong-chip", "no-chip", "protected", "file", "port", "interrupted".
const char* resultName(Cause cause);
// The worse of the two.
Cause worseCause(Cause a, Cause b);
