#include "platform/ConfigDirs.h"

#include <cstdlib>

namespace platform {

void appendUserConfigDirs(ConfigDirs& dirs) { appendConfigDir(dirs, getenv("APPDATA"), "tolbrun"); }

}  // namespace platform
