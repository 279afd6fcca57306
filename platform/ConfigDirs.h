// Where the configuration files are looked for. Each file is looked for on its own, in the
// directories in this order, and the first directory that holds it wins.
#pragma once
#include <cstddef>

namespace platform {

constexpr int kConfigDirsMax = 3;
constexpr size_t kConfigDirLength = 4096;  // long executable paths included

// What a directory of the search is.
enum class ConfigDirKind { named, executable, user, system };

// The directories in search order, each ending with the path separator.
struct ConfigDirs {
    int count = 0;
    char dir[kConfigDirsMax][kConfigDirLength] = {};
    ConfigDirKind kind[kConfigDirsMax] = {};
    // The first directory of that kind, -1 when there is none.
    int indexOf(ConfigDirKind wanted) const;
};

// True when TOLBRUN_CONFIG_DIR is set and not empty: that directory is then the only one.
bool configDirRestricted();

// True for an installed layout, where the programs lie in PREFIX/lib/tolbrun/ (the Debian
// package: /usr/lib/tolbrun/). Its configuration is never read or written beside the
// programs. A build directory and the Windows zip are portable: they use their own.
bool installedLayout(const char* executableDir);

// The directories for an executable in executableDir: TOLBRUN_CONFIG_DIR alone when set;
// else executableDir (not in an installed layout), then on Linux $XDG_CONFIG_HOME/tolbrun/
// (by default ~/.config/tolbrun/) and the system's directory, on Windows
// %APPDATA%\tolbrun\. The system's directory is /etc/tolbrun/; for an installed layout in
// another prefix PREFIX/etc/tolbrun/ (ROOT/usr/ counts as ROOT/ with /usr/, as for an
// unpacked package). A directory whose path does not fit is left out.
ConfigDirs configDirs(const char* executableDir);

// Appends head, then tail when not empty, as one directory ending with the separator.
// Nothing is appended when head is null or empty, the list is full or the path does not fit.
void appendConfigDir(ConfigDirs& dirs, const char* head, const char* tail = "",
                     ConfigDirKind kind = ConfigDirKind::named);

// Appends the directories that follow the executable's: the user's, then the system's.
void appendUserConfigDirs(ConfigDirs& dirs, const char* executableDir);

}  // namespace platform
