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
    appendConfigDir(dirs, getenv("APPDATA"), "tolbrun");
    return dirs;
}

}  // namespace platform
