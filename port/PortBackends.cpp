#include "port/PortBackends.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <strings.h>

#include "platform/Platform.h"

namespace {

// The value without surrounding blanks, in out (of the size of a settings field).
void trimmed(const char* text, char (&out)[kPathLength]) {
    while (*text == ' ' || *text == '\t') ++text;
    size_t n = strnlen(text, kPathLength - 1);
    while (n > 0 && strchr(" \t\r\n", text[n - 1])) --n;
    memcpy(out, text, n);
    out[n] = '\0';
}

bool isAbsolute(const char* path) {
    if (path[0] == '/' || path[0] == '\\') return true;
    return platform::pathSeparator() == '\\' && path[0] != '\0' && path[1] == ':';
}

// path as is when absolute, else joined to the executable's directory; false when the
// system does not give that directory.
bool besideExecutable(const char* path, std::string& out) {
    out = path;
    if (isAbsolute(path)) return true;
    std::string directory;
    if (!platform::executableDirectory(directory)) return false;
    out = directory + path;
    return true;
}

// "name" alone, or "name:argument" (argument may be empty); case-insensitive name.
const char* argumentOf(const char* value, const char* name) {
    const size_t n = strlen(name);
    if (strncasecmp(value, name, n) != 0) return nullptr;
    if (value[n] == '\0') return value + n;
    if (value[n] == ':') return value + n + 1;
    return nullptr;
}

// Relative paths count from the executable's directory: without it there is no access.
PortAccess* unknownDirectory() {
    printf("Can't find the directory of the program: the system does not give its path\n");
    return nullptr;
}

}  // namespace

PortAccess* PortBackends::libraryAt(const char* path) {
    std::string file;
    if (!besideExecutable(path, file)) return unknownDirectory();
    library.setPath(file.c_str());
    return &library;
}

// The file beside the executable (or the absolute path), then the name on the system's
// search path.
PortAccess* PortBackends::inpoutAt(const char* path) {
    std::string file;
    if (!besideExecutable(path, file)) return unknownDirectory();
    inpout.setFiles(path, file.c_str(), isAbsolute(path) ? "" : path);
    return &inpout;
}

// The library beside the executable when named (or at its absolute path), else libftdi1's
// own name on the system's search path.
PortAccess* PortBackends::ftdiWith(const char* selector, const char* library) {
    char named[kPathLength];
    trimmed(library, named);
    std::string file;
    if (named[0] && !besideExecutable(named, file)) return unknownDirectory();
    ftdi.setLibrary(file.c_str(), named[0] != '\0');
    ftdi.setSelector(selector);
    return &ftdi;
}

PortAccess* PortBackends::platformDefault(bool runningOnNT) {
#ifdef _WIN32
    if (runningOnNT) return libraryAt("WINIO.dll");
    return &direct;
#else
    (void)runningOnNT;
    return &ppdev;
#endif
}

PortAccess* PortBackends::chosenAccess(const PortChoice& choice) {
    char value[kPathLength];
    trimmed(choice.access, value);
    if (value[0] == '\0') return platformDefault(choice.runningOnNT);
    if (strcasecmp(value, "direct") == 0) return &direct;
    if (const char* device = argumentOf(value, "ppdev")) {
        if (device[-1] == ':' && *device == '\0') {
            printf("No device after ppdev: in fenwax.cfg (e.g. access=ppdev:/dev/parport0)\n");
            return nullptr;
        }
        ppdev.setDevice(device);
        return &ppdev;
    }
    if (const char* path = argumentOf(value, "inpout"); path && (path[-1] != ':' || *path))
        return inpoutAt(*path ? path : kInpOutLibrary);
    if (const char* selector = argumentOf(value, "ftdi")) {
        if (selector[-1] == ':' && *selector == '\0') {
            printf("No device after ftdi: in fenwax.cfg (e.g. access=ftdi:i:0x0403:0x6014)\n");
            return nullptr;
        }
        return ftdiWith(selector, choice.ftdilib);
    }
    const char* path = argumentOf(value, "library");
    if (path && *path) return libraryAt(path);
    printf("Unknown port access in fenwax.cfg: access=%s (use ppdev, ppdev:DEVICE, direct, library:PATH, "
           "inpout, inpout:PATH, ftdi or ftdi:DEVICE)\n",
           value);
    return nullptr;
}

PortAccess* PortBackends::create(const PortChoice& choice) {
    ppdev.setPort(choice.port);
    PortAccess* access = chosenAccess(choice);
    if (!access) return nullptr;
    char traceFile[kPathLength];
    trimmed(choice.trace, traceFile);
    if (traceFile[0] == '\0' || !choice.traceLayout) return access;
    std::string file;
    if (!besideExecutable(traceFile, file)) return unknownDirectory();
    for (const char* kept : choice.keep) {
        if (kept && platform::sameFile(file.c_str(), kept)) {
            printf("Trace file %s is an input file of the program, no trace written\n", traceFile);
            return access;
        }
    }
    trace.wrap(access, file.c_str(), *choice.traceLayout);
    return &trace;
}
