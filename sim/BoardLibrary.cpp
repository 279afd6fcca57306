/*
 * Finds the configuration of a simulated board and builds the board from it. boardFile picks the
 * file, if any; createBoard hands it to SimBoard or falls back on defaults whose state and log
 * files lie beside the library. openLibraryBoard gives the board out only once it has opened.
 */
#include "sim/BoardLibrary.h"

#include <cstdio>
#include <cstdlib>

#ifdef _WIN32
#include <windows.h>
#else
#include <dlfcn.h>
#endif

namespace {

std::filesystem::path libraryDirectory() {
#ifdef _WIN32
    HMODULE module = nullptr;
    char path[MAX_PATH] = "";
    // The address of a function in this module finds the library rather than the host program; the
    // reference count is unchanged, so no release is due.
    if (GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                           reinterpret_cast<LPCSTR>(&libraryDirectory), &module))
        GetModuleFileNameA(module, path, sizeof path);
    return std::filesystem::path(path).parent_path();
#else
    Dl_info info{};
    if (!dladdr(reinterpret_cast<void*>(&libraryDirectory), &info) || !info.dli_fname) return {};
    return std::filesystem::absolute(info.dli_fname).parent_path();
#endif
}

// The configuration file; empty when there is none.
std::filesystem::path boardFile() {
    // A named file is taken without checking that it exists; an empty variable counts as unset.
    if (const char* named = getenv("TOLBRUN_SIMBOARD"); named && *named) return named;
    std::filesystem::path file = libraryDirectory() / "simboard.cfg";
    return std::filesystem::exists(file) ? file : std::filesystem::path();
}

SimConfig defaultSettings() {
    SimConfig defaults;
    std::filesystem::path dir = libraryDirectory();
    defaults.state = dir / "simchip.hex";
    defaults.log = dir / "simboard.log";
    return defaults;
}

std::unique_ptr<SimBoard> createBoard() {
    const std::filesystem::path file = boardFile();
    if (!file.empty()) return std::make_unique<SimBoard>(file);
    return std::make_unique<SimBoard>(defaultSettings());
}

}  // namespace

SimConfig libraryBoardSettings() {
    const std::filesystem::path file = boardFile();
    SimConfig settings = defaultSettings();
    std::string ignored;
    // Fresh defaults are returned on failure, so nothing a broken-off load left in settings gets
    // out.
    if (!file.empty() && !SimConfig::load(file, settings, ignored)) return defaultSettings();
    return settings;
}

std::unique_ptr<SimBoard> openLibraryBoard() {
    std::unique_ptr<SimBoard> board = createBoard();
    if (board->open()) return board;
    fprintf(stderr, "%s\n", board->failureDetail());
    return nullptr;
}
