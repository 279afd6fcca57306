// Port access through a shared library exporting InitializeWinIo, ShutdownWinIo, GetPortVal
// and SetPortVal (WINIO.dll on Windows; the simulated board and other adapters elsewhere).
#pragma once
#include "model/Limits.h"
#include "hw/PortAccess.h"

class LibraryAccess : public PortAccess {
public:
    // The library file to load at open (copied; at most kPathLength * 2 - 1 characters).
    bool setPath(const char* path);
    const char* path() const { return file; }
    bool open() override;
    void close() override;
    uint8_t readByte(uint16_t address) override;
    void writeByte(uint16_t address, uint8_t value) override;
    const char* failureDetail() const override { return detail; }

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
    char file[kPathLength * 2] = {};
    char detail[kPathLength * 3] = {};
};
