/*
 * Chooses the directory for the new fenwax.cfg and tells whether the old file would hide it.
 * findSettingsPlace loads the old settings, gets a short list of directories from candidates and
 * takes the first that passes canWriteIn. Directories are handled as indexes into ConfigDirs,
 * whose order is also the reading order, and -1 stands for none.
 */
#include "calibrate/SettingsPlace.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <vector>

#include "config/ConfigFiles.h"
#include "platform/ConfigDirs.h"
#include "platform/Platform.h"

namespace {

using platform::ConfigDirKind;

// A directory a file can be written in, made when it is missing.
bool canWriteIn(const std::string& directory) {
    // The result is ignored because opening the probe file decides. A directory made here stays.
    std::error_code ignored;
    std::filesystem::create_directories(directory, ignored);
    // The name is appended as it is, so directory has to end with a separator.
    const std::string probe = directory + ".tolbrun-calibrate-probe";
    std::FILE* file = std::fopen(probe.c_str(), "wb");
    if (!file) return false;
    std::fclose(file);
    std::remove(probe.c_str());
    return true;
}

// The directories the new file may go to, the first that may be written wins.
std::vector<int> candidates(const platform::ConfigDirs& dirs, int source, const char* executable) {
    if (platform::configDirRestricted()) return {0};
    // An installed program gets a single candidate: if that can't be written, the search fails
    // instead of falling back.
    if (platform::installedLayout(executable))
        return {dirs.indexOf(platform::runsAsRoot() ? ConfigDirKind::system : ConfigDirKind::user)};
    // source is -1 when there is no old file; the caller skips such entries.
    return {source, dirs.indexOf(ConfigDirKind::executable), dirs.indexOf(ConfigDirKind::user)};
}

int indexOfDir(const platform::ConfigDirs& dirs, const std::string& dir) {
    for (int i = 0; i < dirs.count; ++i)
        if (dir == dirs.dir[i]) return i;
    return -1;
}

}  // namespace

bool findSettingsPlace(SettingsPlace& place, ProgrammerSettings& settings) {
    std::string executable;
    if (!platform::executableDirectory(executable)) {
        printf("Can't find the directory of the program: the system does not give its path\n");
        return false;
    }
    const platform::ConfigDirs dirs = platform::configDirs(executable.c_str());
    char found[platform::kConfigDirLength] = {};
    if (loadSettings(dirs, settings, found)) place.source = found;
    const int source = indexOfDir(dirs, place.source);
    const std::vector<int> wanted = candidates(dirs, source, executable.c_str());
    std::string refused;
    std::vector<int> tried;
    for (int i : wanted) {
        // The old file often lies beside the program, which gives the same index twice; trying it
        // once also keeps it from being named twice in the message.
        if (i < 0 || std::find(tried.begin(), tried.end(), i) != tried.end()) continue;
        tried.push_back(i);
        if (!canWriteIn(dirs.dir[i])) {
            refused += refused.empty() ? dirs.dir[i] : std::string(", ") + dirs.dir[i];
            continue;
        }
        place.target = dirs.dir[i];
        // A lower index is read first: source 0 with target 1 hides the new file, source 1 with
        // target 0 doesn't, and equal indexes mean the old file is replaced.
        place.shadowed = source >= 0 && source < i;
        return true;
    }
    // Nothing was refused, so every candidate was -1 and no directory was tried.
    if (refused.empty()) printf("No directory to write fenwax.cfg in: the user's directory is unknown (no HOME).\n");
    else printf("No directory to write fenwax.cfg in: %s may not be written.\n", refused.c_str());
    return false;
}

void printShadowed(const SettingsPlace& place, bool written) {
    const std::string old = place.source + "fenwax.cfg";
    if (written)
        printf("tolbrun reads %s before the new file: remove %s to use the new calibration.\n", old.c_str(),
               old.c_str());
    else
        printf("tolbrun reads %s before %sfenwax.cfg, where the new calibration goes: it would not be used. "
               "Remove %s, or write the new file anyway with --force.\n",
               old.c_str(), place.target.c_str(), old.c_str());
}
