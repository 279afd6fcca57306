#include "platform/ConfigDirs.h"

#include <cstdlib>

namespace platform {

// The zip is portable wherever it is unpacked.
bool installedLayout(const char*) { return false; }

void appendUserConfigDirs(ConfigDirs& dirs, const char*) {
    appendConfigDir(dirs, getenv("APPDATA"), "tolbrun", ConfigDirKind::user);
}

}  // namespace platform
