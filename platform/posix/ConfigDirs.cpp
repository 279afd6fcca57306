#include "platform/ConfigDirs.h"

#include <cstdlib>

namespace platform {

void appendUserConfigDirs(ConfigDirs& dirs) {
    // A relative or empty XDG_CONFIG_HOME counts as unset.
    const char* xdg = getenv("XDG_CONFIG_HOME");
    if (xdg && xdg[0] == '/') appendConfigDir(dirs, xdg, "tolbrun");
    else appendConfigDir(dirs, getenv("HOME"), ".config/tolbrun");
    appendConfigDir(dirs, "/etc/tolbrun");
}

}  // namespace platform
