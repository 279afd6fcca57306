#include "platform/ConfigDirs.h"

#include <cstdlib>
#include <string>

namespace platform {

namespace {

constexpr char kInstalledTail[] = "/lib/tolbrun/";

// The directory with its separator at the end.
std::string withSeparator(const char* dir) {
    std::string path = dir ? dir : "";
    if (!path.empty() && path.back() != '/') path += '/';
    return path;
}

bool endsWith(const std::string& text, const std::string& tail) {
    return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

// /etc/tolbrun/, or for an installed layout in PREFIX/lib/tolbrun/ the prefix's own.
std::string systemConfigDir(const char* executableDir) {
    if (!installedLayout(executableDir)) return "/etc/tolbrun/";
    std::string prefix = withSeparator(executableDir);
    prefix.resize(prefix.size() - (sizeof kInstalledTail - 2));  // keeps the prefix's '/'
    if (endsWith(prefix, "/usr/")) prefix.resize(prefix.size() - 4);
    return prefix + "etc/tolbrun/";
}

}  // namespace

bool installedLayout(const char* executableDir) { return endsWith(withSeparator(executableDir), kInstalledTail); }

void appendUserConfigDirs(ConfigDirs& dirs, const char* executableDir) {
    // A relative or empty XDG_CONFIG_HOME counts as unset.
    const char* xdg = getenv("XDG_CONFIG_HOME");
    if (xdg && xdg[0] == '/') appendConfigDir(dirs, xdg, "tolbrun", ConfigDirKind::user);
    else appendConfigDir(dirs, getenv("HOME"), ".config/tolbrun", ConfigDirKind::user);
    appendConfigDir(dirs, systemConfigDir(executableDir).c_str(), "", ConfigDirKind::system);
}

}  // namespace platform
