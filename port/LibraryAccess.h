// Port access through a shared library exporting InitializeWinIo, ShutdownWinIo, GetPortVal
// and SetPortVal (WINIO.dll on Windows; the simulated board and other adapters elsewhere).
#pragma once
#include <string>

#include "port/PortAccess.h"

class LibraryAccess : public PortAccess {
public:
    // The library file to load at open.
    void setPath(const char* path) { file = path; }
    const char* path() const { return file.c_str(); }
    bool open() override;
    void close() override;
    uint8_t readByte(uint16_t address) override;
    void writeByte(uint16_t address, uint8_t value) override;
    const char* failureDetail() const override { return detail.c_str(); }

#if defined(_WIN32) && !defined(_WIN64)
    using InitializeFn = bool(__stdcall*)();
    using ShutdownFn = void(__stdcall*)();
    using GetPortValFn = bool(__stdcall*)(uint16_t, uint32_t*, uint8_t);
    using SetPortValFn = bool(__stdcall*)(uint16_t, uint32_t, uint8_t);
#else
    using InitializeFn = bool (*)();
    using ShutdownFn = void (*)();
    using GetPortValFn = bool (*)(uint16_t, uint32_t*, uint8_t);
    using SetPortValFn = bool (*)(uint16_t, uint32_t, uint8_t);
#endif

private:
    bool fail(const char* format, const char* a, const char* b = "");
    void* handle = nullptr;
    InitializeFn initialize = nullptr;
    ShutdownFn shutdown = nullptr;
    GetPortValFn getPortVal = nullptr;
    SetPortValFn setPortVal = nullptr;
    std::string file;
    std::string detail;
};
