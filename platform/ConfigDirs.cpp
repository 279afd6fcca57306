#include "platform/ConfigDirs.h"

#include <cstdlib>
#include <cstring>

#include "platform/Platform.h"

namespace platform {

namespace {

bool endsWithSeparator(const char* path, size_t length) {
    return length > 0 && (path[length - 1] == pathSeparator() || path[length - 1] == '/');
}

// Adds a separator unless the path of length n is empty or ends with one, then text.
// False when the result does not fit.
bool join(char* path, size_t& n, const char* text) {
    if (n > 0 && !endsWithSeparator(path, n)) {
        if (n + 1 >= kConfigDirLength) return false;
        path[n++] = pathSeparator();
    }
    const size_t length = strlen(text);
    if (n + length >= kConfigDirLength) return false;
    memcpy(path + n, text, length + 1);
    n += length;
    return true;
}

}  // namespace

bool configDirRestricted() {
    const char* dir = getenv("TOLBRUN_CONFIG_DIR");
    return dir && *dir;
}

int ConfigDirs::indexOf(ConfigDirKind wanted) const {
    for (int i = 0; i < count; ++i)
        if (kind[i] == wanted) return i;
    return -1;
}

void appendConfigDir(ConfigDirs& dirs, const char* head, const char* tail, ConfigDirKind kind) {
    if (!head || !*head || dirs.count == kConfigDirsMax) return;
    char* path = dirs.dir[dirs.count];
    size_t n = 0;
    // The last join with nothing leaves the separator at the end.
    const bool fits = join(path, n, head) && join(path, n, tail) && join(path, n, "");
    if (!fits) {
        path[0] = '\0';
        return;
    }
    dirs.kind[dirs.count++] = kind;
}

ConfigDirs configDirs(const char* executableDir) {
    ConfigDirs dirs;
    if (configDirRestricted()) {
        appendConfigDir(dirs, getenv("TOLBRUN_CONFIG_DIR"));
        return dirs;
    }
    if (!installedLayout(executableDir)) appendConfigDir(dirs, executableDir, "", ConfigDirKind::executable);
    appendUserConfigDirs(dirs, executableDir);
    return dirs;
}

}  // namespace platform
