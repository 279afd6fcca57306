#include "platform/ConfigDirs.h"

#include <cstdlib>

namespace platform {

ConfigDirs configDirs(const char* executableDir) {
    ConfigDirs dirs;
    if (configDirRestricted()) {
        appendConfigDir(dirs, getenv("TOLBRUN_CONFIG_DIR"));
        return dirs;
    }
    appendConfigDir(dirs, executableDir);
    // A relative or empty XDG_CONFIG_HOME counts as unset.
    const char* xdg = getenv("XDG_CONFIG_HOME");
    if (xdg && xdg[0] == '/') appendConfigDir(dirs, xdg, "tolbrun");
    else appendConfigDir(dirs, getenv("HOME"), ".config/tolbrun");
    appendConfigDir(dirs, "/etc/tolbrun");
    return dirs;
}

}  // namespace platform
