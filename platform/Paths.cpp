#include "platform/Platform.h"

namespace platform {

bool executableDirectory(std::string& directory) {
    if (!executablePath(directory)) return false;
    // Windows paths may use either separator.
    const size_t cut = directory.find_last_of(pathSeparator() == '\\' ? "\\/" : "/");
    if (cut == std::string::npos) return false;
    directory.resize(cut + 1);
    return true;
}

}  // namespace platform
