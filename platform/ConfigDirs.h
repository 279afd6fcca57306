// Where the configuration files are looked for. Each file is looked for on its own, in the
// directories in this order, and the first directory that holds it wins.
#pragma once
#include <cstddef>

namespace platform {

constexpr int kConfigDirsMax = 3;
constexpr size_t kConfigDirLength = 4096;  // long executable paths included

// The directories in search order, each ending with the path separator.
struct ConfigDirs {
    int count = 0;
    char dir[kConfigDirsMax][kConfigDirLength] = {};
};

// True when TOLBRUN_CONFIG_DIR is set and not empty: that directory is then the only one.
bool configDirRestricted();

// The directories for an executable in executableDir: TOLBRUN_CONFIG_DIR alone when set;
// else executableDir, then on Linux $XDG_CONFIG_HOME/tolbrun/ (by default
// ~/.config/tolbrun/) and /etc/tolbrun/, on Windows %APPDATA%\tolbrun\.
// A directory whose path does not fit is left out.
ConfigDirs configDirs(const char* executableDir);

// Appends head, then tail when not empty, as one directory ending with the separator.
// Nothing is appended when head is null or empty, the list is full or the path does not fit.
void appendConfigDir(ConfigDirs& dirs, const char* head, const char* tail = "");

// Appends the directories that follow the executable's: the user's, then the system's.
void appendUserConfigDirs(ConfigDirs& dirs);

}  // namespace platform
